// Ribbon shafts: the segment laid across the direction of travel, colours, moving without new
// segments, the fade and end a holder sees, and the ribbon drawn through the real device.
#include "core/engine/DisplayTestUtil.h"

#include "FxKindTestUtil.h"
#include "FxTestUtil.h"
#include "core/engine/Display.h"
#include "core/engine/MaterialState.h"
#include "fx/FxFactory.h"
#include "fx/FxHandle.h"
#include "fx/FxList.h"
#include "fx/FxWShaftEx.h"

using displaytest::DisplayFixture;

namespace {

using fxkind::Effect;
using fxkind::WriteEffect;

// The base fixture is taken to make the working directory one that WriteEffect's files can be read
// from, so the tests name effects by bare file name.
class FxWShaftExTest : public fxtest::FxTest {
protected:
    // Gives the caller sole ownership of the shaft, or null if the file made another kind of
    // effect. On null, fx still owns the object and destroys it on return.
    std::unique_ptr<FxWShaftEx> Load(const std::string& file)
    {
        std::unique_ptr<Fx> fx = MakeFx(file);
        auto* shaft = dynamic_cast<FxWShaftEx*>(fx.get());
        if (!shaft) return nullptr;
        // Given up just once the cast has succeeded. Without this, two unique_ptrs would delete
        // the same object.
        fx.release();
        return std::unique_ptr<FxWShaftEx>(shaft);
    }
};

TEST_F(FxWShaftExTest, EachPlaceLaysTwoPointsAcrossTheDirection)
{
    // left and right are the expected points 0 and 1. They lie width to either side of the place,
    // so width is half the ribbon: width 2 along +x gives z = -2 and z = 2, four units across. The
    // height of the place is kept.
    struct Case {
        float width;
        Vector3 at, direction, left, right;
    };
    // clang-format off
    const Case cases[] = {
        {2, {0, 0, 0}, {1, 0, 0},  {0, 0, -2}, {0, 0, 2}},
        {1, {5, 3, 5}, {0, 0, 1},  {6, 3, 5},  {4, 3, 5}},
        {1, {0, 0, 0}, {0, 0, 3},  {1, 0, 0},  {-1, 0, 0}},  // any length
        {2, {0, 0, 0}, {0, 0, 0},  {0, 0, -2}, {0, 0, 2}},   // no direction: across the x axis
        {2, {0, 1, 0}, {0, -4, 0}, {0, 1, -2}, {0, 1, 2}},   // straight down: the same
    };
    // clang-format on
    for (const Case& c : cases) {
        WriteEffect(Effect("r", "fxwshaftEx")
                        .Key("colorLeft", {"1", "0", "0", "1"})
                        .Key("colorRight", {"0", "0", "1", "0.5"})
                        .Key("lifeTime", {"1"})
                        .Key("width", {fxgen::Num(c.width)}));
        auto shaft = Load("r.fxwshaftEx");
        ASSERT_NE(shaft, nullptr);
        shaft->Start(c.at, c.direction, nullptr);
        ASSERT_EQ(shaft->Points().size(), 2u);
        EXPECT_EQ(shaft->Points()[0].position, c.left);
        EXPECT_EQ(shaft->Points()[1].position, c.right);
        // The keys give red, green, blue, alpha as fractions, and the point packs them with alpha
        // on top. An alpha of 0.5 is 127.5 of 255 and is cut to 0x7F.
        EXPECT_EQ(shaft->Points()[0].colour, 0xFFFF0000u);
        EXPECT_EQ(shaft->Points()[1].colour, 0x7F0000FFu);
    }
    WriteEffect(Effect("plain", "fxwshaftEx").Key("width", {"1"}));
    auto plain = Load("plain.fxwshaftEx");
    plain->Start(Vector3(), Vector3(1, 0, 0), nullptr);
    // 1 has a zero alpha byte, which is what makes it transparent.
    EXPECT_EQ(plain->Points()[0].colour, 1u) << "no colour keyword: transparent";
    // The false result just reports that the life is over. The effect does not stop itself, as the
    // next check shows.
    EXPECT_FALSE(plain->UpdateEffect()) << "no lifeTime: 0, gone at the next update";
    EXPECT_TRUE(plain->IsRunning()) << "the holder decides when to let it go";
}

TEST_F(FxWShaftExTest, MoveToShiftsTheRibbonAndThePointsFadeUntilTheListDeletesIt)
{
    WriteEffect(Effect("r", "fxwshaftEx").Key("lifeTime", {"0.3"}).Key("width", {"1"}));
    actFrameTime = 0.1;
    FxList list;
    auto* shaft = dynamic_cast<FxWShaftEx*>(list.Create("r.fxwshaftEx"));
    ASSERT_NE(shaft, nullptr);
    // The handle turns null when the list deletes the shaft, whereas the raw pointer would dangle.
    // The checks after each update therefore go through it.
    const FxHandle holder = list.HandleOf(shaft);
    // Keeps the list from deleting the shaft once its points have faded, so the empty ribbon can
    // still be looked at.
    shaft->SetAutoRemove(false);
    shaft->Start(Vector3(), Vector3(1, 0, 0), nullptr);
    shaft->SetPosition(Vector3(1, 0, 0));
    shaft->SetPosition(Vector3(2, 0, 0));
    // Start and the two SetPosition calls laid three pairs. MoveTo adds none: it shifts the six
    // points by the step from the last place, here (0, 5, 0), taking point 0 from (0, 0, -1) to
    // (0, 5, -1).
    shaft->MoveTo(Vector3(2, 5, 0));
    ASSERT_EQ(shaft->Points().size(), 6u);
    EXPECT_EQ(shaft->Points()[0].position, Vector3(0, 5, -1));
    EXPECT_EQ(shaft->Points()[5].position, Vector3(2, 5, 1));
    shaft->SetPosition(Vector3(3, 5, 0));
    EXPECT_EQ(shaft->Points().back().position, Vector3(3, 5, 1)) << "continues from the new place";

    // Five updates make 0.5 s, well past the life of 0.3 s.
    for (int i = 0; i < 5; ++i) list.Update();
    ASSERT_EQ(holder.Get(), shaft) << "held";
    EXPECT_TRUE(shaft->Points().empty());
    EXPECT_TRUE(shaft->IsRunning());
    shaft->SetAutoRemove(true);
    list.Update();
    EXPECT_EQ(holder.Get(), nullptr);

    // Three numbers where a colour needs four.
    WriteEffect(Effect("broken", "fxwshaftEx").Raw("(colorLeft 1 0 0)"));
    EXPECT_THROW(MakeFx("broken.fxwshaftEx"), Exception) << "a missing colour part";
    EXPECT_THROW(MakeFx("missing.fxwshaftEx"), Exception) << "the file is required";
}

// The ribbon seen from above: a camera looking straight down the y axis at the plane y = 0.
class FxWShaftExDrawTest : public DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        OpenWindowed();
        renderDevice->BeginScene();
        // The clear colour needs its alpha byte, while the pixel checks compare colours without
        // one, so alpha is added here and not in kGrey.
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u | kGrey, 1.0f, 0);
        // Unlit, so the ribbon's own colours reach the image unchanged.
        renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        const float eye[3] = {0.0f, 0.0f, 1.0f}; // in view space
        // The bounds are half the window each way, so world units on the plane count as pixels
        // from the window's centre. The pixel checks rely on this.
        renderDevice->SetProjection(1, -kWidth / 2.0f, -kHeight / 2.0f, kWidth / 2.0f, kHeight / 2.0f, 0.01f, -1.01f,
                                    eye);
        // The line of sight is the y axis, so up has to be another axis; z serves.
        const float pos[3] = {0.0f, 0.5f, 0.0f}, d[3] = {0, 1, 0}, up[3] = {0, 0, -1};
        renderDevice->SetCamera(pos, d, up);
    }
    // Ends the one scene SetUp began, so a test calls it once, after its drawing. The image may
    // come back empty, which callers must check before reading pixels.
    std::vector<std::uint32_t> Finish()
    {
        renderDevice->EndScene();
        return ReadBack();
    }
    static constexpr std::uint32_t kGrey = 0x404040u;
};

TEST_F(FxWShaftExDrawTest, TheRibbonCoversItsPathTwoWidthsWide)
{
    testutil::TempDir dir;
    // Destroyed before dir, so the working directory is left before it is deleted.
    testutil::ScopedCwd cwd(dir.path());
    // Both edges have the same opaque green, so blending across the ribbon gives one exact colour
    // to compare.
    WriteEffect(Effect("r", "fxwshaftEx")
                    .Key("colorLeft", {"0", "1", "0", "1"})
                    .Key("colorRight", {"0", "1", "0", "1"})
                    .Key("lifeTime", {"1"})
                    .Key("width", {"20"}));
    std::unique_ptr<Fx> fx = MakeFx("r.fxwshaftEx");
    ASSERT_NE(fx, nullptr);
    fx->Start(Vector3(-60, 0, 0), Vector3(1, 0, 0), nullptr);
    // Twelve moves after the start make 13 pairs from x = -60 to 60. No update runs in between, so
    // nothing has faded when it is drawn.
    for (int x = -50; x <= 60; x += 10) fx->SetPosition(Vector3(static_cast<float>(x), 0, 0));
    renderStateWord &= ~kStateTwoSided; // whatever an earlier test left, culling is switched off
    fx->Render(1, 0);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    const int cx = kWidth / 2, cy = kHeight / 2;
    EXPECT_EQ(Pixel(img, cx, cy), 0x00FF00u);
    // 15 is within the half width of 20 and 55 within the path's 60. The grey checks lie just
    // outside, at 25 and 70.
    EXPECT_EQ(Pixel(img, cx - 55, cy + 15), 0x00FF00u);
    EXPECT_EQ(Pixel(img, cx + 55, cy - 15), 0x00FF00u);
    EXPECT_EQ(Pixel(img, cx, cy + 25), kGrey) << "beyond the width";
    EXPECT_EQ(Pixel(img, cx, cy - 25), kGrey);
    EXPECT_EQ(Pixel(img, cx + 70, cy), kGrey) << "beyond the path";
}

} // namespace
