// Spirals of effects: the ring laid at start, members turning both ways, radius and height
// swinging between their limits, the end, moving, faulty quantities, a ring naming itself, and
// rings and groups drawing their members through the real device.
#include "core/engine/DisplayTestUtil.h"

#include <cmath>

#include "FxKindTestUtil.h"
#include "FxTestUtil.h"
#include "core/engine/Display.h"
#include "fx/FxFactory.h"
#include "fx/FxHandle.h"
#include "fx/FxList.h"
#include "fx/FxNesting.h"
#include "fx/FxStech.h"

using displaytest::DisplayFixture;

namespace {

using fxkind::Effect;
using fxkind::WriteEffect;
using fxtest::AsTest;
using fxtest::Count;

// Checks that ring effects lay, turn, resize, nest and delete their members, then reads back
// pixels to see where members are drawn. A test builds an effect description, writes it to disk,
// loads it through MakeFx or a live list, calls Start and then steps it with UpdateEffect or the
// list's Update. The file must be written before the load, and the global actFrameTime sets how
// far one update goes. The second fixture skips the stepping: it opens a scene, renders a group
// and a ring once and compares pixels.
class FxStechTest : public fxtest::FxTest {
protected:
    // Ownership moves only after the cast has succeeded. If the file holds another kind, the local
    // pointer still owns the object and deletes it, and the caller gets null; after release() the
    // returned pointer is the sole owner.
    std::unique_ptr<FxStech> Load(const std::string& file)
    {
        std::unique_ptr<Fx> fx = MakeFx(file);
        auto* ring = dynamic_cast<FxStech*>(fx.get());
        if (!ring) return nullptr;
        fx.release();
        return std::unique_ptr<FxStech>(ring);
    }
    // Writes the member file at once but only returns the ring's description, so the caller must
    // still pass it to WriteEffect. Equal start and end radii keep the members 10 from the centre
    // while they turn. The order of the keys matters: a later test removes quantity by its index.
    fxgen::EffectFileDescription Ring(const std::string& quantity)
    {
        Write("m.fxtest", "(life 100)");
        return Effect("ring", "fxstech")
            .Key("lifeTime", {"2"})
            .Key("Fx", {"m.fxtest"})
            .Key("quantity", {quantity})
            .Key("rotateSpeed", {"90"})
            .Key("startRadius", {"10"})
            .Key("endRadius", {"10"});
    }
};

// Angle in the horizontal x-z plane, in degrees from -180 to 180, so a member laid at 270 degrees
// reads as -90.
float AngleOf(const Vector3& p, const Vector3& centre)
{
    return std::atan2(p.z - centre.z, p.x - centre.x) * 180.0f / 3.14159265f;
}

TEST_F(FxStechTest, MembersAreLaidRoundTheRingAndTurnBothWays)
{
    WriteEffect(Ring("4"));
    auto ring = Load("ring.fxstech");
    ASSERT_NE(ring, nullptr);
    const Vector3 centre(100, 5, 50);
    ring->Start(centre, Vector3(0, 0, 1), nullptr);
    ASSERT_EQ(ring->Members().size(), 4u);
    const float angles[] = {0, 90, 180, -90};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto* m = AsTest(ring->Members()[i].fx.get());
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->started);
        EXPECT_FALSE(m->autoRemove);
        EXPECT_NEAR(AngleOf(m->position, centre), angles[i], 1e-3f);
        EXPECT_NEAR((m->position - centre).Length(), 10.0f, 1e-4f);
    }
    // At a rotateSpeed of 90 degrees a second, 0.1 s gives 9 degrees.
    actFrameTime = 0.1; // 9 degrees a step
    EXPECT_TRUE(ring->UpdateEffect());
    const float turned0 = AngleOf(ring->Members()[0].current, centre);
    const float turned1 = AngleOf(ring->Members()[1].current, centre);
    EXPECT_NEAR(std::fabs(turned0), 9.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(turned1 - 90.0f), 9.0f, 1e-3f);
    // The sign of the product tells whether the turns are opposed: +9 and -9 give -81, while two
    // turns the same way would give +81. Which parity goes which way is left open.
    EXPECT_LT(turned0 * (turned1 - 90.0f), 0.0f) << "even and odd members turn opposite ways";
    const auto* m0 = AsTest(ring->Members()[0].fx.get());
    EXPECT_EQ(m0->updates, 1);
    EXPECT_NEAR(m0->direction.Length(), 1.0f, 1e-5f) << "the member travels along its path";
    EXPECT_NEAR(m0->position.y, 5.0f, 1e-5f);

    ring->Translate(Vector3(1, 0, 0));
    EXPECT_EQ(ring->GetPosition(), centre + Vector3(1, 0, 0));
    EXPECT_NEAR(AngleOf(ring->Members()[0].current, ring->GetPosition()), turned0, 1e-3f) << "moved, not turned";
}

TEST_F(FxStechTest, QuantityGivesWholeDegreeStepsAndFaultyQuantitiesGiveNoMembers)
{
    struct Case {
        const char* quantity;
        std::size_t members;
        float step;
    };
    // The step is 360 divided by the quantity in whole numbers, and members are laid while the
    // angle stays below 360. For 7 the step is 51, and 7 * 51 = 357 still leaves room for an
    // eighth member. Above 360 the division gives 0, which would never get round the ring, so no
    // member is laid.
    const Case cases[] = {{"1", 1, 360}, {"4", 4, 90}, {"7", 8, 51},  {"360", 360, 1},
                          {"0", 0, 0},   {"-3", 0, 0}, {"361", 0, 0}, {"100000", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quantity);
        WriteEffect(Ring(c.quantity));
        auto ring = Load("ring.fxstech");
        ASSERT_NE(ring, nullptr);
        EXPECT_FLOAT_EQ(ring->AngleStep(), c.step);
        ring->Start(Vector3(), Vector3(), nullptr);
        EXPECT_EQ(ring->Members().size(), c.members);
        EXPECT_TRUE(ring->UpdateEffect()) << "the ring still runs its time";
    }
    auto d = Ring("1");
    // Index 2 is the quantity, after lifeTime and Fx in Ring().
    d.entries.erase(d.entries.begin() + 2); // no quantity at all
    WriteEffect(d);
    auto none = Load("ring.fxstech");
    none->Start(Vector3(), Vector3(), nullptr);
    EXPECT_TRUE(none->Members().empty());
}

TEST_F(FxStechTest, RadiusAndHeightSwingBetweenTheirLimits)
{
    Write("m.fxtest", "(life 100)");
    WriteEffect(Effect("ring", "fxstech")
                    .Key("lifeTime", {"100"})
                    .Key("Fx", {"m.fxtest"})
                    .Key("quantity", {"2"})
                    .Key("startRadius", {"10"})
                    .Key("endRadius", {"20"})
                    .Key("radiusSpeed", {"5"})
                    .Key("startHeight", {"4"})
                    .Key("endHeight", {"0"})
                    .Key("heightSpeed", {"2"}));
    auto ring = Load("ring.fxstech");
    ring->Start(Vector3(), Vector3(), nullptr);
    // Half a second at radiusSpeed 5 moves the radius 2.5 a step: 12.5, 15, 17.5, 20, 22.5. The
    // limit is acted on one update after it is passed, so the sixth update starts again from 20
    // and goes down to 17.5.
    actFrameTime = 0.5;
    float most = 0.0f;
    for (int i = 0; i < 5; ++i) {
        ring->UpdateEffect();
        most = std::max(most, ring->Radius());
    }
    EXPECT_FLOAT_EQ(most, 22.5f) << "one step beyond the limit";
    EXPECT_FLOAT_EQ(ring->Radius(), 22.5f);
    ring->UpdateEffect();
    EXPECT_FLOAT_EQ(ring->Radius(), 17.5f) << "clamped to 20 and on its way back";
    EXPECT_NEAR((ring->Members()[0].current).Length(), 17.5f, 1e-3f) << "members follow the radius";
    // The height: first above 4 once, then back down.
    EXPECT_LT(ring->Height(), 4.0f);
}

TEST_F(FxStechTest, TheRingEndsAfterItsLifeTimeAndTheListDeletesItWithItsMembers)
{
    WriteEffect(Ring("4"));
    actFrameTime = 0.5;
    FxList list;
    Fx* ring = list.Create("ring.fxstech");
    ASSERT_NE(ring, nullptr);
    // The list owns the ring, so the raw pointer dangles once the list deletes it. The handle
    // turns null at that moment and is what the loop can safely ask.
    const FxHandle holder = list.HandleOf(ring);
    ring->Start(Vector3(), Vector3(), nullptr);
    int steps = 0;
    // The bound of 100 makes a ring that never ends fail the count below instead of hanging the
    // test.
    while (holder.Get() && steps < 100) {
        list.Update();
        ++steps;
    }
    EXPECT_EQ(steps, 6) << "four steps use the two seconds, one more reaches below 0, then the end";
    EXPECT_EQ(Count().destroyed, 4);
    EXPECT_FALSE(FxStech().IsSaved());
    EXPECT_THROW(MakeFx("missing.fxstech"), Exception);
}

TEST_F(FxStechTest, ARingNamingItselfStopsAtItsLimits)
{
    WriteEffect(Effect("self", "fxstech").Key("lifeTime", {"1"}).Key("Fx", {"self.fxstech"}).Key("quantity", {"360"}));
    auto ring = Load("self.fxstech");
    ring->Start(Vector3(), Vector3(), nullptr);
    std::size_t total = 0;
    // A std::function, captured by reference, because the lambda has to call itself for rings
    // found inside rings.
    std::function<void(const FxStech&)> count = [&](const FxStech& r) {
        for (const auto& m : r.Members()) {
            ++total;
            if (const auto* inner = dynamic_cast<const FxStech*>(m.fx.get())) count(*inner);
        }
    };
    count(*ring);
    EXPECT_LE(total, static_cast<std::size_t>(FxNesting::kMaxMembers));
    // The outer ring alone accounts for at most 360 members, so a larger total proves that inner
    // rings were filled too before the limit stopped them.
    EXPECT_GT(total, 360u);
    EXPECT_TRUE(ring->UpdateEffect());
}

} // namespace

namespace {

// Groups and rings draw their members where those stand: seen from the front, pixel units, y up.
class FxMembersDrawTest : public DisplayFixture {
protected:
    FxMembersDrawTest() : cwd_(dir_.path()) {}
    void SetUp() override
    {
        DisplayFixture::SetUp();
        OpenWindowed();
        renderDevice->BeginScene();
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u | kGrey, 1.0f, 0);
        renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        const float eye[3] = {0.0f, 0.0f, 1.0f};
        renderDevice->SetProjection(1, -kWidth / 2.0f, -kHeight / 2.0f, kWidth / 2.0f, kHeight / 2.0f, 0.01f, -1.01f,
                                    eye);
        const float pos[3] = {kWidth / 2.0f, kHeight / 2.0f, 0.0f}, d[3] = {0, 0, 1}, up[3] = {0, 1, 0};
        renderDevice->SetCamera(pos, d, up);
    }
    // The tests count y upwards from the bottom, the image counts rows from the top: y 0 is row
    // kHeight - 1.
    int Row(int y) const { return kHeight - 1 - y; }
    static constexpr std::uint32_t kGrey = 0x404040u;
    // Must stay declared before cwd_, which is built from its path; destruction runs the other way
    // round, so cwd_ goes first.
    testutil::TempDir dir_;
    testutil::ScopedCwd cwd_;
};

TEST_F(FxMembersDrawTest, AGroupAndARingDrawTheirMembersAtTheirPlaces)
{
    // Upright untextured squares 20 wide and high, standing on their positions.
    auto square = [](const char* name, const char* r, const char* g, const char* b) {
        return WriteEffect(Effect(name, "fxanim")
                               .Key("width", {"20"})
                               .Key("height", {"20"})
                               .Key("lifeTime", {"5"})
                               .Key("twosided", {"1"})
                               .Key("color", {r, g, b, "1"}));
    };
    square("blue", "0", "0", "1");
    square("green", "0", "1", "0");
    WriteEffect(Effect("g", "fxgroup").Key("lifeTime", {"5"}).Key("Fx", {"blue.fxanim"}));
    WriteEffect(Effect("ring", "fxstech")
                    .Key("lifeTime", {"5"})
                    .Key("Fx", {"green.fxanim"})
                    .Key("quantity", {"2"})
                    .Key("startRadius", {"30"})
                    .Key("endRadius", {"30"}));
    std::unique_ptr<Fx> group = MakeFx("g.fxgroup");
    std::unique_ptr<Fx> ring = MakeFx("ring.fxstech");
    ASSERT_NE(group, nullptr);
    ASSERT_NE(ring, nullptr);
    // The depth of -0.5 lies inside the projection's range of 0.01 to -1.01. The ring's two
    // members stand at 0 and 180 degrees, which shifts them along x alone and keeps them at that
    // depth.
    group->Start(Vector3(30, 70, -0.5f), Vector3(0, 0, 1), nullptr);
    ring->Start(Vector3(95, 20, -0.5f), Vector3(0, 0, 1), nullptr); // members at x 65 and 125
    group->Render(1, 0);
    ring->Render(1, 0);
    // The scene opened in SetUp has to be closed before the pixels are read.
    renderDevice->EndScene();
    const auto img = ReadBack();
    ASSERT_FALSE(img.empty());
    // The blue square reaches from y 70 to 90, so 80 is inside and 95 above it. The green ones
    // reach from 20 to 40 and are sampled at 30.
    EXPECT_EQ(Pixel(img, 30, Row(80)), 0x0000FFu);
    EXPECT_EQ(Pixel(img, 30, Row(95)), kGrey);
    EXPECT_EQ(Pixel(img, 65, Row(30)), 0x00FF00u);
    EXPECT_EQ(Pixel(img, 125, Row(30)), 0x00FF00u);
    EXPECT_EQ(Pixel(img, 95, Row(30)), kGrey) << "nothing at the centre of the ring";
}

} // namespace
