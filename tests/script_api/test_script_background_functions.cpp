/*
 * Runs the background, bitmap, camera, gamma and screen-copy script functions and checks both what
 * scripts get back and what changes in the engine's global background, screen and
 * fullScreenBitmap. One fixture works on a recording device of 640 by 480 and plugs the graphics
 * subsystem and a counting effects object into the ports; the other reads back a real device.
 * Because the globals and ports outlive a test, teardown has to release and unplug them, and tests
 * that change further settings restore them themselves.
 */
#include <string>

#include "ScriptApiTestUtil.h"
#include "TestUtil.h"
#include "core/engine/EffectsPort.h"
#include "graphics/Background.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/TextureRegistry.h"
#include "tests/graphics/BackgroundFixtures.h"
#include "tests/graphics/GraphicsDeviceFixture.h"
#include "tests/graphics/RecordingDevice.h"

namespace {

using scriptapitest::ScriptApiFixture;

// Replaces the particle system with a counter, so a test can tell how often the drawing functions
// ask for the buffers to be filled.
class CountingEffects : public EffectsPort {
public:
    void FillParticleBuffers() override { ++fills; }
    int fills = 0;
};

class BackgroundFunctions : public ScriptApiFixture {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        ports::SetGraphicsPort(&GraphicsSubsystem());
        ports::SetEffectsPort(&effects);
        screen.Init(64, 64);
        // The picture is 12 by 10 pixels, two different numbers, so swapped width and height would
        // be noticed. The camera file gives sx but no sy, which leaves the height to the default.
        testutil::WriteFile(dir.path() / "pic.tga", bkgfix::ColourTga(12, 10, [](int, int) { return 0x112233u; }));
        testutil::WriteFile(dir.path() / "bkg.txt", "bitmap pic.tga\n");
        testutil::WriteFile(dir.path() / "cam.txt", "sx 320\ncamera\npos 0 0 10\naim 0 0 0\nend\n");
    }
    void TearDown() override
    {
        // The script state goes first, then the global background and screen, and the ports last.
        // The effects object is a member of the fixture, so its port must not stay set after the
        // test.
        ScriptApiFixture::TearDown();
        background.Free();
        background.cs.Reset();
        screen.Free();
        ports::SetEffectsPort(nullptr);
        ports::SetGraphicsPort(nullptr);
    }
    RecordingDevice device{8, 640, 480};
    CountingEffects effects;
};

TEST_F(BackgroundFunctions, BkgLoadLoadsADescriptionOnlyOnce)
{
    ASSERT_EQ(Run("BkgLoad('bkg.txt')"), 0);
    EXPECT_EQ(background.descPath, "bkg.txt");
    EXPECT_EQ(Eval("BkgBitmapWidth()"), "12");
    EXPECT_EQ(Eval("BkgBitmapHeight()"), "10");
    background.cs.sx = 99; // a second load of the same name would reset it
    ASSERT_EQ(Run("BkgLoad('bkg.txt')"), 0);
    EXPECT_EQ(background.cs.sx, 99);
    // The stored description name is compared exactly, including case. The reload is visible
    // because sx returns from 99 to the bitmap width, 12.
    ASSERT_EQ(Run("BkgLoad('BKG.txt')"), 0) << "another spelling loads again";
    EXPECT_EQ(background.cs.sx, 12);
    ASSERT_EQ(Run("BkgFree()"), 0);
    EXPECT_FALSE(background.bitmap);
    EXPECT_TRUE(background.descPath.empty());
    ExpectArgErrors({{"BkgLoad()", "BkgLoad", 1}, {"BkgLoad({})", "BkgLoad", 1}});
}

TEST_F(BackgroundFunctions, ViewportsDefaultToTheScreenSize)
{
    // Right and bottom default to the corner plus the screen size: 10 + 640 = 650 and 20 + 480 =
    // 500.
    ASSERT_EQ(Run("BkgSetViewport(10, 20) t = BkgGetViewport({})"), 0);
    EXPECT_EQ(Eval("t.x0 .. ',' .. t.y0 .. ',' .. t.x1 .. ',' .. t.y1"), "10,20,650,500");
    // Truncation goes towards zero, so -64.7 becomes -64, where rounding down would give -65.
    ASSERT_EQ(Run("BkgSetViewport(-64.7, 0, 576, 480)"), 0);
    EXPECT_EQ(background.cs.left, -64) << "truncated";
    EXPECT_EQ(screen.firstX, -2);
    ExpectArgErrors({
        {"BkgSetViewport(1)", "BkgSetViewport", 2},
        {"BkgSetViewport(1, 2, 'x')", "BkgSetViewport", 3},
        {"BkgGetViewport(5)", "BkgGetViewport", 1},
    });
}

TEST_F(BackgroundFunctions, TilePassesNeedTilesButTheParticlesAreFilledAlways)
{
    // The description holds a bitmap and no tiles. Both drawing passes run, yet together they must
    // fill the particle buffers exactly once.
    ASSERT_EQ(Run("BkgLoad('bkg.txt') SetBkgBitmap(LoadBitmap('pic.tga')) BkgDraw1() BkgDraw2()"), 0);
    EXPECT_EQ(effects.fills, 1);
    EXPECT_TRUE(device.bound.empty()) << "no tile was drawn";
}

TEST_F(BackgroundFunctions, BitmapsLoadMeasureAndSave)
{
    ASSERT_EQ(Run("b = LoadBitmap('pic.tga')"), 0);
    ExpectValues({{"BitmapWidth(b)", "12"}, {"BitmapHeight(b)", "10"}});
    ASSERT_EQ(Run("SaveBitmap('copy.tga', b) c = LoadBitmap('copy.tga')"), 0);
    EXPECT_EQ(Eval("BitmapWidth(c)"), "12");
    // A second temporary folder lies outside the one the scripts work in, so an absolute path into
    // it must be refused.
    testutil::TempDir outside;
    const std::string target = (outside / "x.tga").string();
    ASSERT_EQ(Run("SaveBitmap('" + target + "', b)"), 0) << "nothing is written outside, and no script error";
    EXPECT_FALSE(std::filesystem::exists(target));
    // The rows reuse the script global b set above, so they have to run in the same Lua state as
    // that load.
    ExpectArgErrors({
        {"LoadBitmap()", "LoadBitmap", 1},
        {"BitmapWidth(5)", "BitmapWidth", 1},
        {"SaveBitmap('x.tga', 5)", "SaveBitmap", 2},
        {"BkgDrawAnimFrame(b, 1, 'y')", "BkgDrawAnimFrame", 3},
        {"BkgLoadAnimFrame('pic.tga', 1)", "BkgLoadAnimFrame", 3},
        {"SetBkgBitmap(5)", "SetBkgBitmap", 1},
        {"SetBkgOrigin(1)", "SetBkgOrigin", 2},
        {"BkgSetClearColor(5)", "BkgSetClearColor", 1},
    });
}

TEST_F(BackgroundFunctions, TheShownBitmapStaysAliveUntilReplaced)
{
    // No script variable holds this bitmap, so only the background's own hold keeps it from being
    // collected.
    ASSERT_EQ(Run("SetBkgBitmap(LoadBitmap('pic.tga')) SetBkgOrigin(3, 4) collectgarbage() collectgarbage()"), 0);
    ASSERT_NE(fullScreenBitmap.image, nullptr);
    EXPECT_EQ(fullScreenBitmap.image->width, 12u) << "still readable after collections";
    EXPECT_EQ(fullScreenBitmap.x, 3);
    // Passing nil releases the bitmap and also resets the origin, so the 3 set before does not
    // carry over to the next picture.
    ASSERT_EQ(Run("SetBkgBitmap(nil) collectgarbage()"), 0);
    EXPECT_EQ(fullScreenBitmap.image, nullptr);
    EXPECT_EQ(fullScreenBitmap.x, 0);
    ASSERT_EQ(Run("BkgSetClearColor(RGBA(1, 0, 0, 1))"), 0);
    EXPECT_EQ(background.clearColor, 0xffff0000u);
}

TEST_F(BackgroundFunctions, AnimationFramesComeBackAsBitmaps)
{
    // The loaded frame is an ordinary bitmap to the scripts: its width can be measured and it can
    // be passed on to BkgDrawAnimFrame.
    ASSERT_EQ(Run("BkgLoad('bkg.txt') f = BkgLoadAnimFrame('pic.tga', 2, 3)"), 0);
    EXPECT_EQ(Eval("BitmapWidth(f)"), "12");
    ASSERT_EQ(Run("BkgDrawAnimFrame(f, 2, 3)"), 0);
}

TEST_F(BackgroundFunctions, CamerasLoadAndTakeTheirViewport)
{
    ASSERT_EQ(Run("c = LoadCamera('cam.txt') d = LoadCamera('cam.txt', 100, 50)"), 0);
    lua_getglobal(L, "c");
    // The pointers stay usable after the pop below because the globals c and d still refer to the
    // cameras.
    const auto* c = static_cast<const BackgroundCamera*>(ScriptToUserdata(L, -1, scriptTagCamera));
    lua_getglobal(L, "d");
    const auto* d = static_cast<const BackgroundCamera*>(ScriptToUserdata(L, -1, scriptTagCamera));
    lua_pop(L, 2);
    ASSERT_TRUE(c && d);
    // The width 320 comes from the file and the height 480 from the screen, as the file has none.
    // For d the sizes given in the call override both.
    EXPECT_EQ(c->sx, 320);
    EXPECT_EQ(c->sy, 480);
    EXPECT_EQ(d->sx, 100);
    EXPECT_EQ(d->sy, 50);
    // The bottom edge is left out and becomes 480, while the right edge keeps the given 320.
    ASSERT_EQ(Run("SetViewport(c, 0, 0, 320) SetCamera(c)"), 0);
    EXPECT_EQ((std::vector<int>{c->left, c->top, c->right, c->bottom}), (std::vector<int>{0, 0, 320, 480}));
    ExpectArgErrors({
        {"LoadCamera()", "LoadCamera", 1},
        {"LoadCamera('cam.txt', 1)", "LoadCamera", 3},
        {"SetViewport(c, 0)", "SetViewport", 3},
        {"SetCamera(5)", "SetCamera", 1},
    });
}

TEST_F(BackgroundFunctions, BottomBandAndGamma)
{
    // The function sets and reads at once: 12.7 is truncated to 12, and a missing or non-numeric
    // argument leaves the value alone and returns it. The script global _bkgDwnMargin follows the
    // change.
    ExpectValues({
        {"BkgDwnMargin(12.7)", "12"},
        {"_bkgDwnMargin", "12"},
        {"BkgDwnMargin('x')", "12"},
        {"BkgDwnMargin()", "12"},
    });
    EXPECT_EQ(background.dwnMargin, 12);
    EXPECT_EQ(screen.screenH, 480 - 12);
    ASSERT_EQ(Run("a, b = Gamma(0.5)"), 0);
    EXPECT_EQ(Number("a"), 0.5);
    EXPECT_EQ(Number("b"), 0.0);
    // A nil in the first place keeps the earlier 0.5, so the second value can be changed by
    // itself.
    ASSERT_EQ(Run("a, b = Gamma(nil, -0.25)"), 0);
    EXPECT_EQ(Number("a"), 0.5);
    EXPECT_EQ(Number("b"), -0.25);
    EXPECT_TRUE(background.gamma.dirty);
    // Margin and gamma live in the global background, so they are put back for the tests that
    // follow.
    background.dwnMargin = 0;
    background.gamma = GammaController{};
}

// The screen read back through the real device.
class ScreenBitmaps : public ScriptApiFixture, public gfxtest::GraphicsDevice {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        Open();
    }
    void TearDown() override
    {
        // The script state is taken down while the device is still open, then the device is
        // closed, the reverse of SetUp.
        ScriptApiFixture::TearDown();
        Close();
    }
};

TEST_F(ScreenBitmaps, TheScreenComesBackWholeOrScaled)
{
    renderDevice->Clear(D3DCLEAR_TARGET, 0xff204060u, 1.0f, 0);
    ExpectValues({
        {"BitmapWidth(GetScreenBitmap())", "320"},
        {"BitmapHeight(GetScreenBitmap())", "240"},
        {"BitmapWidth(GetScreenBitmap(64, 48))", "64"},
        {"BitmapHeight(GetScreenBitmap(64, 48))", "48"},
    });
    // Width and height come as a pair, and each must lie within its limits; the error names the
    // first one that does not. The value 8193 is one above the largest size allowed.
    ExpectArgErrors({
        {"GetScreenBitmap(64)", "GetScreenBitmap", 2},
        {"GetScreenBitmap(100000, 100000)", "GetScreenBitmap", 1},
        {"GetScreenBitmap(64, 8193)", "GetScreenBitmap", 2},
        {"GetScreenBitmap(-1, 48)", "GetScreenBitmap", 1},
    });
    // The largest size, 8192, is still accepted, even though it is far wider than the 320 pixel
    // screen.
    ExpectValues({{"BitmapWidth(GetScreenBitmap(8192, 1))", "8192"}});
}

} // namespace
