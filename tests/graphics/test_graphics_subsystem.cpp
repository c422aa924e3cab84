// The graphics resources plugged into the engine: the frame's copies before the scene, what the
// display front end asks of textures, fonts and gamma, and the 3D view the drawing code restores.
#include "GraphicsDeviceFixture.h"

#include <cstring>

#include "BackgroundFixtures.h"
#include "FontFixtures.h"
#include "core/engine/Draw.h"
#include "core/engine/GameHooks.h"
#include "core/engine/GraphicsPort.h"
#include "core/engine/ScriptDraw.h"
#include "graphics/BitmapFont.h"
#include "graphics/TextureSet.h"

namespace {

// The tests change shared globals such as background, screen and fullScreenBitmap, so what a test
// sets there has to be put back before the next one runs.
class GraphicsSubsystemTest : public gfxtest::GraphicsDeviceFixture {
protected:
    void TearDown() override
    {
        // The mode change test deletes the font this global still points to, so the pointer is
        // dropped before the base class tears down the rest.
        engineSmallFont = nullptr;
        GraphicsDeviceFixture::TearDown();
    }
};

TEST_F(GraphicsSubsystemTest, AFullScreenBitmapIsCentredOnBlack)
{
    ImageBlock image(AllocateImage(renderDevice->displayFormat, 100, 60, 1));
    for (std::uint32_t y = 0; y < 60; ++y)
        for (std::uint32_t x = 0; x < 100; ++x) {
            // The top byte is alpha; the checks below compare the low 24 bits, 0xffcc00. Rows are
            // reached through the pitch, which may be larger than 100 * 4.
            const std::uint32_t v = 0xffffcc00u;
            std::memcpy(image->levels[0].pixels + y * image->levels[0].pitch + x * 4, &v, 4);
        }
    // The global only borrows the picture that the local ImageBlock owns, hence the reset to null
    // before the block goes out of scope.
    fullScreenBitmap.image = image.get();
    GraphicsPort& g = ports::Graphics();
    EXPECT_TRUE(g.HasFullScreenBitmap());
    // White first, so that black around the picture can only come from the clear inside
    // BlitBeforeScene.
    renderDevice->Clear(D3DCLEAR_TARGET, 0xffffffffu, 1.0f, 0);
    g.BlitBeforeScene();
    const auto img = ReadBack();
    // On a 320 x 240 target the left edge is (320 - 100) / 2 = 110 and the top (240 - 60) / 2 =
    // 90, so column 109 is the first one outside.
    EXPECT_EQ(Pixel(img, 110, 90), 0xffcc00u); // the picture spans x 110..209, y 90..149
    EXPECT_EQ(Pixel(img, 209, 149), 0xffcc00u);
    EXPECT_EQ(Pixel(img, 109, 90), 0u);
    EXPECT_EQ(Pixel(img, 5, 5), 0u) << "the rest is cleared to black";
    fullScreenBitmap.image = nullptr;
}

TEST_F(GraphicsSubsystemTest, AModeChangeMakesTexturesFontsAndTilesAgain)
{
    Write("wall.tga", bkgfix::ColourTga(4, 4, [](int, int) { return 0x808080u; }));
    Write("font.tga", fontfix::FontTga(16, 8, 3, {{3}}));
    TextureEntry* wall = textureRegistry.Acquire(0, "wall");
    LoadPendingTextures();
    ASSERT_NE(wall->handle, 0u);
    BitmapFont* font = NewFont("font.tga", "a");
    ASSERT_NE(font, nullptr);
    engineSmallFont = font;
    ASSERT_TRUE(screen.CreateSlots());
    EXPECT_EQ(ports::Graphics().TextureCount(), 1);

    // With both handles zeroed by hand, a non-zero value afterwards proves that ChangeDisplayMode
    // made the textures again.
    wall->handle = 0;
    font->pages[0].texture = 0;
    ASSERT_TRUE(ChangeDisplayMode(-1, false, true));
    EXPECT_NE(wall->handle, 0u) << "registry texture made again";
    EXPECT_NE(font->pages[0].texture, 0u) << "small font's page made again";
    EXPECT_TRUE(screen.HasSlots());
    EXPECT_EQ(screen.Slot(0, 0)->cachedX, ScreenGrid::kNoTile);
    delete font;
}

TEST_F(GraphicsSubsystemTest, DrawingGlueMakesSetsAndFontsAndDrawsScaledText)
{
    Write("a.tga", bkgfix::ColourTga(2, 2, [](int, int) { return 0u; }));
    TextureSet* set = NewTextureSet("a;b");
    ASSERT_NE(set, nullptr);
    // Only a.tga was written, yet both names of the list count: a missing picture does not shrink
    // the set.
    EXPECT_EQ(set->Count(), 2);
    EXPECT_EQ(set->Release(), 0);

    Write("font.tga", fontfix::FontTga(32, 12, 5, {{9}}));
    BitmapFont* font = NewFont("font.tga", "x");
    font->designWidth = kWidth / 2; // everything twice as wide on this screen
    renderDevice->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
    ASSERT_TRUE(renderDevice->BeginScene());
    BeginHUD();
    // Linear filtering would blend the edges of the stretched glyph; point sampling leaves pure
    // white or black to compare with.
    renderDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    renderDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    DrawTextf(font, Vector3(100, 100, 0), 1.0f, 1.0f, 0.0f, 0xffffffffu, "%s", "x");
    EndHUD();
    renderDevice->EndScene();
    const auto img = ReadBack();
    // The glyph (x 1..9, inked 1..8) doubles across: ink from about 102 to 117.
    EXPECT_EQ(Pixel(img, 114, kHeight - 1 - 102), 0xffffffu);
    // Text y counts up from the bottom and read-back rows count down from the top, so height 102
    // is row kHeight - 1 - 102.
    EXPECT_EQ(Pixel(img, 121, kHeight - 1 - 102), 0u);
    delete font;
}

TEST_F(GraphicsSubsystemTest, EndHudPutsTheBackgroundViewBack)
{
    background.SetMarginLeft(40);
    BeginHUD();
    EXPECT_EQ(renderDevice->viewport.x, 0u) << "HUD drawing covers the whole screen";
    EndHUD();
    EXPECT_EQ(renderDevice->viewport.x, 40u);
    EXPECT_EQ(renderDevice->viewport.width, static_cast<std::uint32_t>(kWidth - 40));
    // The horizontal angle follows the narrowed width: at 320 x 240 it is 280 * 45 / 240 = 52.5
    // instead of 60.
    EXPECT_FLOAT_EQ(background.cs.fov, (kWidth - 40) * 45.0f / kHeight);
    background.SetMarginLeft(0);
}

TEST_F(GraphicsSubsystemTest, TheMarginsAndTheFadeAreDrawnInTheHudPass)
{
    background.SetMarginLeft(20);
    background.SetMarginBottom(10);
    // A fade time of 0 reaches its colour at once, so it can be drawn without any update in
    // between.
    background.StartScreenFade(0xff00ff00u, 0.0f);
    renderDevice->Clear(D3DCLEAR_TARGET, 0xffffffffu, 1.0f, 0);
    ASSERT_TRUE(renderDevice->BeginScene());
    BeginHUD();
    // Source factor 1 and destination factor 0: what is drawn replaces the white below it,
    // whatever its alpha.
    ApplyBlendText("1 0");
    ports::Graphics().DrawMargins();
    // Drawn after the margins, yet the sampled margin pixels stay black: the fade covers the view
    // inside them and not the whole screen.
    ports::Graphics().DrawScreenFade();
    EndHUD();
    renderDevice->EndScene();
    const auto img = ReadBack();
    EXPECT_EQ(Pixel(img, 5, 100), 0u) << "left margin";
    EXPECT_EQ(Pixel(img, 100, kHeight - 3), 0u) << "bottom margin";
    EXPECT_EQ(Pixel(img, 100, 100), 0x00ff00u) << "the fade over the view";
    background.SetMarginLeft(0);
    background.SetMarginBottom(0);
    background.StartScreenFade(0, 0.0f);
}

} // namespace
