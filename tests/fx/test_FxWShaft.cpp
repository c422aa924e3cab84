// Sprite shafts: sprites laid at even spacing along the path, their colour and size over their
// life, the end after Stop, faulty spacings and lives, and the sprites drawn through the device.
#include "core/engine/DisplayTestUtil.h"

#include <cmath>

#include "FxKindTestUtil.h"
#include "FxTestUtil.h"
#include "core/engine/Display.h"
#include "core/engine/MaterialState.h"
#include "fx/FxFactory.h"
#include "fx/FxHandle.h"
#include "fx/FxList.h"
#include "fx/FxWShaft.h"
#include "graphics/TextureRegistry.h"

using displaytest::DisplayFixture;

namespace {

using fxkind::Effect;
using fxkind::WriteEffect;

// Checks effects that lay sprites along the path they are moved over. A test writes an effect
// file, loads it, calls Start to fix the beginning of the path and then SetPosition, which is what
// lays sprites; UpdateEffect ages them by the global actFrameTime and reports when the effect is
// over. The loader hands over ownership after a successful cast and returns null for any other
// kind. The last fixture renders the sprites into an open scene and compares pixels.
std::unique_ptr<FxWShaft> LoadShaft(const std::string& file)
{
    std::unique_ptr<Fx> fx = MakeFx(file);
    auto* shaft = dynamic_cast<FxWShaft*>(fx.get());
    if (!shaft) return nullptr;
    fx.release();
    return std::unique_ptr<FxWShaft>(shaft);
}

class FxWShaftTest : public fxtest::FxTest {
protected:
    void TearDown() override
    {
        // The global registry is emptied after the base class has finished, so that textures
        // loaded by one test do not stay for the next.
        fxtest::FxTest::TearDown();
        textureRegistry.Clear();
    }
};

// The paths in these tests run along x, so x alone identifies a sprite. The order is that of
// laying, oldest first.
std::vector<float> Xs(const FxWShaft& shaft)
{
    std::vector<float> xs;
    for (const ShaftSprite& s : shaft.Sprites()) xs.push_back(s.position.x);
    return xs;
}

TEST_F(FxWShaftTest, SpritesAreLaidEverySpacingAndTheRemainderCarriesOver)
{
    WriteEffect(Effect("s", "fxwshaft").Key("distance", {"10"}).Key("lifeTime", {"5"}));
    auto shaft = LoadShaft("s.fxwshaft");
    ASSERT_NE(shaft, nullptr);
    shaft->Start(Vector3(), Vector3(), nullptr);
    EXPECT_TRUE(shaft->Sprites().empty()) << "nothing laid at the start";
    // 35 units at a spacing of 10 lay three sprites and leave 5 over. The move to 41 adds 6, which
    // makes 11: one sprite at 40 and 1 left over.
    shaft->SetPosition(Vector3(35, 0, 0));
    EXPECT_EQ(Xs(*shaft), (std::vector<float>{10, 20, 30}));
    shaft->SetPosition(Vector3(41, 0, 0));
    EXPECT_EQ(Xs(*shaft), (std::vector<float>{10, 20, 30, 40}));
    // The rest grows from 1 to 5 and then to 9, still short of 10. The move to 52 makes it 12, and
    // the sprite goes to 50, where the spacing was reached, not to 52.
    for (float x : {45.0f, 49.0f}) shaft->SetPosition(Vector3(x, 0, 0));
    EXPECT_EQ(shaft->Sprites().size(), 4u) << "short moves lay nothing";
    shaft->SetPosition(Vector3(52, 0, 0));
    EXPECT_EQ(Xs(*shaft).back(), 50.0f) << "until together they pass a spacing";

    // Spacings that give no sprites, and a jump too far to lay every sprite of.
    struct Case {
        const char* distance;
        std::size_t most;
    };
    // A spacing of zero or less could never use up the distance, so it lays nothing. The tiny one
    // is cut off at the limit for one move, and what is kept is the end of the path nearest the
    // new position.
    const Case cases[] = {{"0", 0}, {"-5", 0}, {"0.001", FxWShaft::kMaxLaidPerMove}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        WriteEffect(Effect("f", "fxwshaft").Key("distance", {c.distance}).Key("lifeTime", {"5"}));
        auto faulty = LoadShaft("f.fxwshaft");
        faulty->Start(Vector3(), Vector3(), nullptr);
        faulty->SetPosition(Vector3(1000, 0, 0)); // a million spacings at 0.001
        EXPECT_LE(faulty->Sprites().size(), c.most);
        // Needed for the cases that lay nothing: c.most - 2 is unsigned and would wrap round to a
        // huge number, and back() must not be called on an empty list.
        if (c.most) {
            EXPECT_GT(faulty->Sprites().size(), c.most - 2);
            EXPECT_NEAR(faulty->Sprites().back().position.x, 1000.0f, 0.5f) << "the newest reach the point";
        }
    }
    WriteEffect(Effect("n", "fxwshaft").Key("lifeTime", {"5"}));
    auto none = LoadShaft("n.fxwshaft");
    none->Start(Vector3(), Vector3(), nullptr);
    none->SetPosition(Vector3(100, 0, 0));
    EXPECT_TRUE(none->Sprites().empty()) << "no distance keyword: nothing laid";
}

TEST_F(FxWShaftTest, SpritesChangeColourAndSizeOverTheirLifeAndAZeroLifeStaysFinite)
{
    WriteEffect(Effect("s", "fxwshaft")
                    .Key("distance", {"10"})
                    .Key("lifeTime", {"1"})
                    .Key("sourceSize", {"2"})
                    .Key("destSize", {"4"})
                    .Key("sourceColor", {"1", "0", "0", "1"})
                    .Key("destColor", {"0", "0", "1", "0"}));
    auto shaft = LoadShaft("s.fxwshaft");
    shaft->Start(Vector3(), Vector3(), nullptr);
    shaft->SetPosition(Vector3(15, 0, 0));
    actFrameTime = 0.5;
    EXPECT_TRUE(shaft->UpdateEffect());
    ASSERT_EQ(shaft->Sprites().size(), 1u);
    EXPECT_FLOAT_EQ(shaft->Sprites()[0].size, 3.0f);
    // Alpha and red fall from 1 to 0 while blue rises from 0 to 1. At half life each is 127.5, cut
    // to 0x7F, and green stays 0.
    EXPECT_EQ(shaft->Sprites()[0].colour, 0x7F7F007Fu) << "half way, each channel truncated";
    // The 5 units left from the first move put these two at x 20 and 30.
    shaft->SetPosition(Vector3(35, 0, 0)); // two more
    EXPECT_TRUE(shaft->UpdateEffect());    // the first is at its end of life now
    EXPECT_TRUE(shaft->UpdateEffect());    // it goes; the others age in the same frame
    ASSERT_EQ(shaft->Sprites().size(), 2u);
    // Both are at 0.5 + 0.5. A lower age would mean that taking out the first sprite made the loop
    // pass over the one that moved into its place.
    EXPECT_FLOAT_EQ(shaft->Sprites()[0].age, 1.0f);

    // Without lifeTime the life is 0, so the share of life used has nothing to divide by. Size and
    // colour must not pick up an undefined value from that.
    WriteEffect(Effect("z", "fxwshaft")
                    .Key("distance", {"10"})
                    .Key("sourceSize", {"2"})
                    .Key("destSize", {"4"})
                    .Key("destColor", {"0", "1", "0", "1"}));
    auto zero = LoadShaft("z.fxwshaft");
    zero->Start(Vector3(), Vector3(), nullptr);
    zero->SetPosition(Vector3(15, 0, 0));
    ASSERT_EQ(zero->Sprites().size(), 1u);
    EXPECT_EQ(zero->Sprites()[0].colour, 0u) << "laid in its source colour";
    EXPECT_TRUE(std::isfinite(zero->Sprites()[0].size));
    EXPECT_FALSE(zero->UpdateEffect()) << "no life: gone at the next update, and the effect with it";
    EXPECT_TRUE(zero->Sprites().empty());
}

TEST_F(FxWShaftTest, AfterStopNothingIsLaidAndTheListDeletesItWithItsLastSprite)
{
    WriteEffect(Effect("s", "fxwshaft").Key("distance", {"10"}).Key("lifeTime", {"0.25"}));
    actFrameTime = 0.1;
    FxList list;
    auto* shaft = dynamic_cast<FxWShaft*>(list.Create("s.fxwshaft"));
    ASSERT_NE(shaft, nullptr);
    const FxHandle holder = list.HandleOf(shaft);
    shaft->Start(Vector3(), Vector3(), nullptr);
    shaft->SetPosition(Vector3(25, 0, 0));
    EXPECT_TRUE(shaft->Stop());
    shaft->SetPosition(Vector3(100, 0, 0));
    EXPECT_EQ(shaft->Sprites().size(), 2u) << "stopped: nothing more laid";
    int updates = 0;
    // The two sprites have a life of 0.25 s and reach 0.1, 0.2 and 0.3 in three updates. The
    // fourth removes them, and the list deletes the effect with them. The bound of 100 keeps a
    // failure from hanging.
    while (holder.Get() && updates < 100) {
        list.Update();
        ++updates;
    }
    EXPECT_EQ(updates, 4) << "three frames of life, then the update that finds none";
    EXPECT_THROW(MakeFx("missing.fxwshaft"), Exception);
    // A colour with a single value is an error that stops the whole load, unlike the refused mask
    // below, which still gives a usable effect.
    WriteEffect(Effect("bad", "fxwshaft").Raw("(sourceColor 1)"));
    EXPECT_THROW(MakeFx("bad.fxwshaft"), Exception);
    WriteEffect(Effect("mask", "fxwshaft").Key("fileNameMask", {"x%s", "3"}).Key("distance", {"1"}));
    EXPECT_EQ(LoadShaft("mask.fxwshaft")->FrameCount(), 0) << "a refused mask loses only its frames";
}

// Sprites seen from the front: pixel units, y up.
class FxWShaftDrawTest : public DisplayFixture {
protected:
    FxWShaftDrawTest() : cwd_(dir_.path()) {}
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
    void TearDown() override
    {
        // Done while the base class has not yet been torn down, unlike in the fixture above.
        textureRegistry.Clear();
        DisplayFixture::TearDown();
    }
    // Turns a height counted from the bottom into an image row counted from the top.
    int Row(int y) const { return kHeight - 1 - y; }
    static constexpr std::uint32_t kGrey = 0x404040u;
    // Declared before cwd_, which needs its path while being built.
    testutil::TempDir dir_;
    testutil::ScopedCwd cwd_;
};

TEST_F(FxWShaftDrawTest, EachSpriteIsASquareOfItsSizeAndColourAtItsPlace)
{
    WriteEffect(Effect("s", "fxwshaft")
                    .Key("distance", {"40"})
                    .Key("lifeTime", {"1"})
                    .Key("sourceSize", {"16"})
                    .Key("destSize", {"16"})
                    .Key("sourceColor", {"1", "1", "0", "1"})
                    .Key("destColor", {"1", "1", "0", "1"}));
    auto shaft = LoadShaft("s.fxwshaft");
    shaft->Start(Vector3(0, 60, -0.5f), Vector3(), nullptr);
    // The path starts at x 0 with a spacing of 40, so the last 10 units lay nothing. No update
    // follows: a sprite has its source size and colour as soon as it is laid.
    shaft->SetPosition(Vector3(130, 60, -0.5f)); // sprites at x 40, 80 and 120
    ASSERT_EQ(shaft->Sprites().size(), 3u);
    shaft->Render(1, 0);
    renderDevice->EndScene();
    const auto img = ReadBack();
    ASSERT_FALSE(img.empty());
    for (int x : {40, 80, 120}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(Pixel(img, x, Row(60)), 0xFFFF00u);
        // Sprites are centred on their position, so a size of 16 reaches 8 units each way. An
        // offset of 6 is inside, even towards the corner, and 12 is outside.
        EXPECT_EQ(Pixel(img, x + 6, Row(66)), 0xFFFF00u);
        EXPECT_EQ(Pixel(img, x + 12, Row(60)), kGrey) << "beyond half the size";
        EXPECT_EQ(Pixel(img, x, Row(72)), kGrey);
    }
    EXPECT_EQ(Pixel(img, 60, Row(60)), kGrey) << "nothing between the sprites";
}

} // namespace
