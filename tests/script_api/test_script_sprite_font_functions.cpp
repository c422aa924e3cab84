/*
 * Runs the sprite and font script functions on small TGA files written by the fixtures. Most tests
 * use a recording device, whose list of texture binds can be compared, while the text drawing test
 * uses a real device and reads its pixels back. Sprites and fonts are values owned by the scripts,
 * and their textures sit in a shared registry that counts references. Scripts must therefore be
 * torn down before the registry is cleared and the device or graphics port goes away. The engine's
 * small and main fonts are globals outside the scripts, so the test that sets them frees them
 * itself.
 */
#include <string>

#include "ScriptApiTestUtil.h"
#include "TestUtil.h"
#include "core/engine/Draw.h"
#include "core/engine/MaterialState.h"
#include "graphics/BitmapFont.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/TextureRegistry.h"
#include "tests/graphics/BackgroundFixtures.h"
#include "tests/graphics/FontFixtures.h"
#include "tests/graphics/GraphicsDeviceFixture.h"
#include "tests/graphics/RecordingDevice.h"

namespace {

using scriptapitest::ScriptApiFixture;

class SpriteFontFunctions : public ScriptApiFixture {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        // Set before a script runs, because the script functions reach graphics through this port;
        // TearDown takes it away last.
        ports::SetGraphicsPort(&GraphicsSubsystem());
        // The two pictures differ in width and height, so a measured size tells which frame it
        // came from.
        testutil::WriteFile(dir.path() / "a.tga", bkgfix::ColourTga(4, 2, [](int, int) { return 0u; }));
        testutil::WriteFile(dir.path() / "b.tga", bkgfix::ColourTga(8, 6, [](int, int) { return 0u; }));
        // Glyphs 3 and 4 wide.
        testutil::WriteFile(dir.path() / "f.tga", fontfix::FontTga(30, 12, 5, {{3, 4}}));
        // One glyph 6 wide, a width that f.tga does not have, so a test can tell which bitmap a
        // character came from.
        testutil::WriteFile(dir.path() / "g.tga", fontfix::FontTga(30, 12, 5, {{6}}));
    }
    void TearDown() override
    {
        ScriptApiFixture::TearDown(); // collects every sprite and font
        // Must follow the script teardown: sprites and fonts give their references back when they
        // are collected and need the registry for that.
        textureRegistry.Clear();
        ports::SetGraphicsPort(nullptr);
    }
    RecordingDevice device{8, 1024, 768};
};

TEST_F(SpriteFontFunctions, SpritesAreFramesOfRegistryTextures)
{
    // Commas and semicolons both separate frames. The fixture writes no c.tga, so frame 2 counts
    // as a frame but has width 0, the same as frame 9, which does not exist.
    ASSERT_EQ(Run("s = CreateSprite('a,b;c') ReloadAllTextures()"), 0);
    ExpectValues({
        {"SprNumFrames(s)", "3"},
        {"SprWidth(s)", "4"},
        {"SprHeight(s, 1)", "6"},
        {"SprWidth(s, 2)", "0"},
        {"SprWidth(s, 9)", "0"},
        {"SprNumFrames(CreateSprite())", "0"},
        {"SprNumFrames(CreateSprite(';'))", "0"},
    });
    // Loading replaces the frames instead of adding to them: three become one.
    ASSERT_EQ(Run("SprLoad(s, 'b') n = SprNumFrames(s)"), 0);
    EXPECT_EQ(Number("n"), 1.0);

    const std::uint32_t b = textureRegistry.Find(0, "b")->handle;
    // Earlier binds are dropped, so the list holds just the three calls below. Frame 0 is now b,
    // while frame 5 and the call without arguments both bind texture 0 on stage 0.
    device.bound.clear();
    ASSERT_EQ(Run("SprSetCurrentFrame(s, 0) SprSetCurrentFrame(s, 5) SprSetCurrentFrame()"), 0);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{0, b}, {0, 0}, {0, 0}};
    EXPECT_EQ(device.bound, expected);

    ASSERT_EQ(Run("s = nil collectgarbage()"), 0);
    EXPECT_EQ(textureRegistry.Find(0, "b"), nullptr) << "the collected sprite gave its references back";
}

TEST_F(SpriteFontFunctions, SpriteArgumentsAreChecked)
{
    // RGBA makes a value of another type, which must not pass for a sprite or a font.
    // SprSetCurrentFrame without arguments is allowed, as the test above shows, but a sprite
    // without a frame number is an error.
    ExpectArgErrors({
        {"CreateSprite({})", "CreateSprite", 1},
        {"SprNumFrames(RGBA(1, 1, 1))", "SprNumFrames", 1},
        {"SprLoad(CreateSprite())", "SprLoad", 2},
        {"SprWidth(CreateSprite(), 'x')", "SprWidth", 2},
        {"SprSetCurrentFrame(CreateSprite())", "SprSetCurrentFrame", 2},
        {"CreateFont(RGBA(1, 1, 1), 'a')", "CreateFont", 1},
        {"CreateFont('a', nil)", "CreateFont", 2},
    });
}

TEST_F(SpriteFontFunctions, FontsPairBitmapsWithCharacters)
{
    ExpectValues({
        {"CreateFont({}, 'ab')", "nil"},
        {"CreateFont('f.tga', {})", "nil"},
    });
    // Bitmaps and strings pair up by position: 'ab' goes with f.tga and 'c' with g.tga, while
    // 'unused' has no bitmap and adds no page. The nil means no font to extend; then come the
    // offset and the design width, and the missing height becomes 0.
    ASSERT_EQ(Run("f = CreateFont({'f.tga', 'g.tga'}, {'ab', 'c', 'unused'}, nil, 1.5, 800)"), 0);
    lua_getglobal(L, "f");
    const auto* font = static_cast<const BitmapFont*>(ScriptToUserdata(L, -1, scriptTagFont));
    // Popping keeps the stack balanced. The pointer stays valid because the global f still refers
    // to the font.
    lua_pop(L, 1);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->pages.size(), 2u);
    EXPECT_EQ(font->glyphs['c'].width, 6);
    EXPECT_FLOAT_EQ(font->offset, 1.5f);
    EXPECT_EQ(font->designWidth, 800);
    EXPECT_EQ(font->designHeight, 0);
    ExpectValues({
        {"GetFontOffset(f)", "1.5"},
        {"GetFontHeight(f)", "5"},
        // Extending a font in place returns the same value.
        {"(CreateFont('g.tga', 'd', f) == f) and 1 or 0", "1"},
    });
}

TEST_F(SpriteFontFunctions, TextArgumentsJoinThroughTostring)
{
    ASSERT_EQ(Run("f = CreateFont('f.tga', 'ab')"), 0);
    // Widths add up as 3 + 4 = 7. A spacing of 1 is added after each glyph, the last one too: 3 +
    // 1 + 4 + 1 = 9. The 5 in place of a font gives 0 and no error as long as no text follows.
    ExpectValues({
        {"GetTextWidth(f, 0, 'ab')", "7"},
        {"GetTextWidth(f, 1, 'a', 'b')", "9"},
        {"(GetTextWidth(f, 0, 'Score: ', 15) == GetTextWidth(f, 0, 'Score: 15')) and 1 or 0", "1"},
        {"GetTextWidth(f, 0, nil, 'a')", "3"}, // "nila": only a has a glyph
        {"GetTextWidth(f, 0)", "0"},
        {"GetTextWidth(5, 'x')", "0"},
    });
    // The spacing must be a real number; the string '2' is not converted.
    ExpectArgErrors({
        {"GetTextWidth(f, '2', 'ab')", "GetTextWidth", 2},
        {"GetTextWidth(5, 0, 'ab')", "GetTextWidth", 1},
    });
}

TEST_F(SpriteFontFunctions, DrawTextChecksItsArgumentsOnlyForText)
{
    ASSERT_EQ(Run("f = CreateFont('f.tga', 'ab') c = RGBA(1, 1, 1)"), 0);
    // The colour can stand third, fifth or sixth: before it may come two scales, or two scales and
    // a spacing. The first call has no text, so its wrong font goes unnoticed.
    ExpectValues({
        {"DrawText(5, {}, c)", "nil"},
        {"DrawText(f, {x = 0, y = 0, z = 0}, c, 'ab')", "nil"},
        {"DrawText(f, {x = 0, y = 0, z = 0}, 1, 1, 2, c, 'ab')", "nil"},
        {"DrawText(f, {x = 0, y = 0, z = 0}, 1, 1, c, 'ab')", "nil"},
    });
    // With text present the 5 is refused as a font. The last call has three numbers, so the colour
    // is expected sixth, where it finds 'ab'.
    ExpectArgErrors({
        {"DrawText(5, {}, c, 'ab')", "DrawText", 1},
        {"DrawText(f, 5, c, 'ab')", "DrawText", 2},
        {"DrawText(f, {}, 'x', 1, c)", "DrawText", 3},
        {"DrawText(f, {}, 1, 'y', c)", "DrawText", 4},
        {"DrawText(f, {}, 1, 1, 2, 'ab')", "DrawText", 6},
    });
}

TEST_F(SpriteFontFunctions, RescalingAndReloading)
{
    ASSERT_EQ(Run("f = CreateFont('f.tga', 'ab', nil, 0, 1024, 768)"), 0);
    // Factors 0.0005 away from 1 count as no rescaling and give nil, while 1.5 and 2 give 1.
    ExpectValues({
        {"FontFilterPrefer(f, 1.0005, 1.0005)", "nil"},
        {"FontFilterPrefer(f, 1.5, 2)", "1"},
        {"ReloadFontTextures(f)", "nil"},
    });
    ExpectArgErrors({
        {"FontFilterPrefer(f, 1)", "FontFilterPrefer", 3},
        {"ReloadFontTextures(nil)", "ReloadFontTextures", 1},
    });
}

// Text drawn by scripts through the real device.
class DrawTextPixels : public ScriptApiFixture, public gfxtest::GraphicsDevice {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        Open();
        testutil::WriteFile(dir.path() / "f.tga", fontfix::FontTga(64, 16, 8, {{9}}));
    }
    void TearDown() override
    {
        // The scripts' fonts are collected while the device is still open; closing it first would
        // leave their textures without a device.
        ScriptApiFixture::TearDown();
        Close();
    }
};

TEST_F(DrawTextPixels, ScreenTextTakesScaleAndSpacing)
{
    ASSERT_EQ(Run("f = CreateFont('f.tga', 'H') c = RGBA(0, 1, 0)"), 0);
    renderDevice->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
    ASSERT_TRUE(renderDevice->BeginScene());
    BeginHUD();
    // Point filtering keeps glyph edges sharp, so the pixels checked below are either pure green
    // or black.
    renderDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    renderDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    ApplyBlendText("1 0");
    // Two glyphs 9 wide with spacing 2: the second starts at 111; at scale 2 the first covers
    // 100..117 (the pen is divided by the scale, the world transform multiplies it back).
    ASSERT_EQ(Run("DrawText(f, {x = 100, y = 100, z = 0}, 1, 1, 2, c, 'HH')"
                  "DrawText(f, {x = 100, y = 40, z = 0}, 2, 1, c, 'H')"),
              0);
    EndHUD();
    renderDevice->EndScene();
    const auto img = ReadBack();
    const int row = kHeight - 1 - 103;
    EXPECT_EQ(Pixel(img, 113, row), 0x00ff00u) << "inside the second glyph";
    // The first glyph covers 100 to 108, and the spacing of 2 leaves 109 and 110 empty.
    EXPECT_EQ(Pixel(img, 110, row), 0u) << "in the spacing";
    // At normal size the glyph would end at 108, so a lit pixel at 114 proves the doubling; 120
    // lies past its end at 117.
    EXPECT_EQ(Pixel(img, 114, kHeight - 1 - 43), 0x00ff00u) << "the doubled glyph";
    EXPECT_EQ(Pixel(img, 120, kHeight - 1 - 43), 0u);
}

TEST_F(SpriteFontFunctions, EngineFontsAreOwnedOnceAndKeptWhileAssigned)
{
    ASSERT_EQ(Run("CreateCFontSmall('f.tga', 'ab')"), 0);
    ASSERT_NE(engineSmallFont, nullptr);
    EXPECT_EQ(engineSmallFont->glyphs['b'].width, 4);
    ASSERT_EQ(Run("CreateCFontSmall('g.tga', 'c')"), 0) << "the engine's own font is replaced";
    EXPECT_EQ(engineSmallFont->glyphs['c'].width, 6);

    // Dropping f and collecting leaves the assignments as the only thing holding the font, which
    // both engine pointers now share.
    ASSERT_EQ(Run("f = CreateFont('f.tga', 'ab') AssignCFontSmall(f) AssignCFont(f) f = nil collectgarbage()"), 0);
    ASSERT_NE(engineSmallFont, nullptr) << "kept alive while assigned";
    EXPECT_EQ(engineSmallFont, engineMainFont);
    EXPECT_EQ(engineSmallFont->glyphs['a'].width, 3);
    // Replacing the small font lets the assigned value go, without destroying it twice.
    ASSERT_EQ(Run("CreateCFontSmall('g.tga', 'c') collectgarbage()"), 0);
    EXPECT_EQ(engineSmallFont->glyphs['c'].width, 6);
    EXPECT_EQ(engineMainFont->glyphs['a'].width, 3) << "still the main font";
    ExpectArgErrors({
        {"CreateCFontSmall('f.tga')", "CreateCFontSmall", 2},
        {"AssignCFontSmall(5)", "AssignCFontSmall", 1},
        {"AssignCFont(nil)", "AssignCFont", 1},
    });
    // The engine fonts outlive the test's scripts, so they are freed here, before TearDown clears
    // the registry and the port.
    FreeEngineFonts();
}

TEST_F(SpriteFontFunctions, PrintFontToFileWritesTheCallThatMakesTheFont)
{
    testutil::WriteFile(dir.path() / "fonts/a.tga", fontfix::FontTga(30, 12, 5, {{3}}));
    // The first entry names two bitmaps in one string, and its characters include a quote. The
    // written line must escape the backslash and the quote, or it could not be run again as a
    // script. A wrong font writes no file, and a call without a file name is no error.
    ASSERT_EQ(Run(R"(f = CreateFont({'fonts\\a.tga;g.tga', 'f.tga'}, {'a"b', 'xy'})
PrintFontToFile(f, 'font.lua') PrintFontToFile(5, 'no.lua') PrintFontToFile(f))"),
              0);
    // One pair per CreateFont entry, though its first entry made two pages.
    EXPECT_EQ(testutil::ReadFile(dir.path() / "font.lua"),
              R"(CreateFont({"fonts\\a.tga;g.tga", "f.tga"}, {"a\"b", "xy"}))");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "no.lua"));
}

} // namespace
