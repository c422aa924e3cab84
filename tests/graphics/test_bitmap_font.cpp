/*
 * These tests check how a bitmap font is cut out of marked images, measured, reloaded and drawn. A
 * load finds the glyph height and the cells from marker pixels, hands the cells to the characters
 * of a list in order, paints the markers over and makes one texture per page. Most tests write a
 * small image and inspect the font and the textures held by a recording device. The last test
 * draws through the real device and reads pixels back. The UTF-8 switch is global, so the fixture
 * clears it after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "FatalUtil.h"
#include "FontFixtures.h"
#include "GraphicsDeviceFixture.h"
#include "RecordingDevice.h"
#include "TestUtil.h"
#include "core/engine/Draw.h"
#include "core/engine/ScriptDraw.h"
#include "core/text/Local.h"
#include "graphics/BitmapFont.h"

namespace {

using fontfix::FontTga;

// Gives each test a directory of its own as working directory and a device that records its
// textures. Members are destroyed in reverse order, so the device goes first and the directory
// last. Fonts are locals of the tests and are gone before all of them.
class BitmapFontTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT has ended the test early, so UTF-8 mode cannot leak into the next
    // one.
    void TearDown() override { utf8Mode = 0; }
    void Write(const std::string& rel, const std::string& bytes) { testutil::WriteFile(dir.path() / rel, bytes); }

    testutil::TempDir dir;
    testutil::ScopedCwd cwd{dir.path()};
    RecordingDevice device{8, 1024, 768};
};

TEST_F(BitmapFontTest, MarkersGiveHeightRowsAndCells)
{
    // Height 8 from row 1: glyph rows start at rows 1 and 10. Markers at columns 5 and 9 of the
    // first row, 3 of the second.
    Write("f.tga", FontTga(20, 20, 8, {{5, 4}, {4}}));
    BitmapFont font;
    font.Load("f.tga", "ab.");
    EXPECT_EQ(font.height, 8);
    ASSERT_EQ(font.pages.size(), 1u);
    // A marker stands in the last column of its cell. The first row starts at column 1, beside the
    // height marker: a covers 1 to 5 and b covers 6 to 9. The second row starts at column 0, so
    // the dot covers 0 to 3, and it lies at row 1 + 8 + 1 = 10.
    const Glyph a = font.glyphs['a'], b = font.glyphs['b'], dot = font.glyphs['.'];
    EXPECT_EQ((std::vector<int>{a.x, a.y, a.width, b.x, b.width, dot.x, dot.y, dot.width}),
              (std::vector<int>{1, 1, 5, 6, 4, 0, 10, 4}));
    EXPECT_FLOAT_EQ(font.pages[0].invWidth, 1.0f / 20.0f);
    // The markers are painted with the background before the texture is made.
    const RecordingDevice::Texture& t = device.textures.at(font.pages[0].texture);
    EXPECT_EQ(t.At(0, 1), fontfix::kBackground);
    EXPECT_EQ(t.At(5, 1), fontfix::kBackground);
    EXPECT_EQ(t.At(3, 10), fontfix::kBackground);
    // An ordinary glyph pixel keeps its ink, so the painting touches the markers and not the whole
    // cell.
    EXPECT_EQ(t.At(2, 3), fontfix::kInk);
    // The arguments of the load are kept in the font, since a later reload is called without any.
    EXPECT_EQ(font.names, std::vector<std::string>{"f.tga"});
    EXPECT_EQ(font.charLists, std::vector<std::string>{"ab."});
}

TEST_F(BitmapFontTest, CharactersPairWithCellsInOrder)
{
    // Four cells of width 3 start at columns 1, 4, 7 and 10.
    Write("f.tga", FontTga(30, 12, 5, {{3, 3, 3, 3}}));
    BitmapFont font;
    font.Load("f.tga", "12"); // shorter than the cells: the rest get no characters
    EXPECT_EQ(font.glyphs['1'].width, 3);
    EXPECT_EQ(font.glyphs['2'].x, 4);
    // Counts over the whole table, so a stray glyph given to some other character would be found
    // too.
    int withGlyph = 0;
    for (const Glyph& g : font.glyphs) withGlyph += g.width > 0;
    EXPECT_EQ(withGlyph, 2);

    BitmapFont repeated;
    repeated.Load("f.tga", "zzq");
    EXPECT_EQ(repeated.glyphs['z'].x, 4) << "a repeated character takes the later cell";
}

TEST_F(BitmapFontTest, CapitalsAndSmallLettersStandInForEachOther)
{
    // Three cells for a list of four letters: a, B and c get one each, and D gets none.
    Write("f.tga", FontTga(30, 12, 5, {{3, 4, 5}}));
    BitmapFont font;
    font.Load("f.tga", "aBcD");
    EXPECT_EQ(font.glyphs['A'].width, 3) << "A draws a";
    EXPECT_EQ(font.glyphs['b'].width, 4) << "b draws B";
    EXPECT_EQ(font.glyphs['C'].width, 5) << "C draws c";
    EXPECT_EQ(font.glyphs['D'].width, 0) << "no cell was left for D";
    EXPECT_EQ(font.glyphs['d'].width, 0);

    Write("both.tga", FontTga(30, 12, 5, {{3, 4}}));
    BitmapFont both;
    // With both cases in the list, neither stands in for the other.
    both.Load("both.tga", "aA");
    EXPECT_EQ(both.glyphs['a'].width, 3) << "each keeps its own";
    EXPECT_EQ(both.glyphs['A'].width, 4);
}

TEST_F(BitmapFontTest, TheTextRunsAcrossImagesOfOneCall)
{
    Write("p1.tga", FontTga(10, 8, 3, {{3, 3}}));
    Write("p2.tga", FontTga(10, 8, 3, {{4}}));
    BitmapFont font;
    // The list is not started again for the second image: a and b use up the two cells of page 0,
    // and c takes the first cell of page 1.
    font.Load("p1.tga;p2.tga", "abc");
    ASSERT_EQ(font.pages.size(), 2u);
    EXPECT_EQ(font.glyphs['c'].page, 1);
    EXPECT_EQ(font.glyphs['c'].width, 4);
    EXPECT_EQ(font.names.size(), 2u) << "one entry per page";
    // Each entry holds the whole list as it was passed, not the file of its own page, so a reload
    // has to pick the right image out of it.
    EXPECT_EQ(font.names[1], "p1.tga;p2.tga");
}

TEST_F(BitmapFontTest, ReloadingGivesEveryPageItsOwnImageWithoutMarkers)
{
    // The widths 10 and 12 differ so that a page reloaded with the image of the other one is
    // noticed.
    Write("p1.tga", FontTga(10, 8, 3, {{3, 3}}));
    Write("p2.tga", FontTga(12, 8, 3, {{4}}));
    BitmapFont font;
    font.Load("p1.tga,p2.tga", "abc");
    font.ReloadTextures();
    // The handles are read after the reload, because a reload replaces them.
    const RecordingDevice::Texture& first = device.textures.at(font.pages[0].texture);
    const RecordingDevice::Texture& second = device.textures.at(font.pages[1].texture);
    EXPECT_EQ(first.width, 10u);
    EXPECT_EQ(second.width, 12u);
    EXPECT_EQ(first.At(0, 2), fontfix::kBackground) << "height marker";
    // The cell starts at column 1 and is 4 wide, which puts its marker in column 4.
    EXPECT_EQ(second.At(4, 1), fontfix::kBackground) << "cell marker";
    EXPECT_EQ(font.height, 3);
}

TEST_F(BitmapFontTest, ReloadsReleaseWhatThePagesHeldAndADeviceResetReloadsEveryFont)
{
    Write("p1.tga", FontTga(10, 8, 3, {{3, 3}}));
    Write("p2.tga", FontTga(12, 8, 3, {{4}}));
    BitmapFont a, b;
    a.Load("p1.tga", "ab");
    b.Load("p2.tga", "c");
    // The old handle is remembered so that its release can be checked once the page holds a new
    // one.
    const std::uint32_t loaded = a.pages[0].texture;
    a.ReloadTextures();
    EXPECT_EQ(device.textures.count(loaded), 0u) << "a reload gives back the texture it replaces";
    EXPECT_NE(a.pages[0].texture, loaded);

    // The device drops every texture and hands its handles out again: no font may give back a
    // handle of before, and every font draws from a texture of its own image.
    device.textures.clear();
    // The count is taken just before the reset. If it is still the same afterwards, no stale
    // handle was released; such a handle could by then belong to another font.
    const std::size_t released = device.released.size();
    // Called without naming a font, it must reach every live one, here both a and b.
    BitmapFont::ReloadAllAfterDeviceReset();
    EXPECT_EQ(device.released.size(), released);
    // These two stop the test if a handle is unknown, as the lookups with at() below would throw.
    ASSERT_EQ(device.textures.count(a.pages[0].texture), 1u);
    ASSERT_EQ(device.textures.count(b.pages[0].texture), 1u);
    EXPECT_EQ(device.textures.at(a.pages[0].texture).width, 10u);
    EXPECT_EQ(device.textures.at(b.pages[0].texture).width, 12u);
    EXPECT_EQ(device.textures.at(b.pages[0].texture).At(4, 1), fontfix::kBackground) << "markers painted over";
}

TEST_F(BitmapFontTest, ImagesWithoutMarkersAddPagesWithoutGlyphs)
{
    // Without a height marker there are no cells to cut. The page is still added, the height stays
    // 0 and the characters remain without a glyph.
    Write("blank.tga", FontTga(8, 8, 0, {}));
    BitmapFont font;
    font.Load("blank.tga", "abc");
    EXPECT_EQ(font.pages.size(), 1u);
    EXPECT_EQ(font.glyphs['a'].width, 0);
    EXPECT_EQ(font.height, 0);
}

// A list whose first image reads well and whose second does not changes nothing of the font: the
// images are all read before any page is added.
TEST_F(BitmapFontTest, MissingAndUnknownImagesAreFatalAndLeaveTheFontAsItWas)
{
    Write("junk.tga", "no image here");
    Write("f.tga", FontTga(30, 12, 5, {{3, 4}}));
    BitmapFont font;
    font.Load("f.tga", "ab");
    // The last two lists begin with a good image. They would leave a half-loaded font behind if
    // pages were added while reading.
    const struct {
        const char* bitmaps;
        const char* message;
    } cases[] = {
        {"nothing.tga", "Could not open \"nothing.tga\"."},
        {"junk.tga", "Unknown bitmap file format \"junk.tga\"."},
        {"f.tga,nothing.tga", "Could not open \"nothing.tga\"."},
        {"f.tga;junk.tga", "Unknown bitmap file format \"junk.tga\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bitmaps);
        // The characters differ from those of the first load: had f.tga been added again, c would
        // have got its first cell and a width of 3.
        EXPECT_EQ(testutil::FatalMessage([&] { font.Load(c.bitmaps, "cd"); }), c.message);
        EXPECT_EQ(font.pages.size(), 1u);
        EXPECT_EQ(font.names.size(), 1u);
        EXPECT_EQ(font.glyphs['c'].width, 0);
        EXPECT_EQ(font.glyphs['a'].width, 3);
    }
}

TEST_F(BitmapFontTest, WidthsCountEveryByteAndTheSpacingAfterTheLast)
{
    Write("f.tga", FontTga(30, 12, 5, {{3, 4}}));
    BitmapFont font;
    font.Load("f.tga", "ab");
    // Set by hand, this is added after every character on top of the spacing passed to the call.
    font.offset = 1.0f;
    EXPECT_FLOAT_EQ(font.TextWidth(0.0f, "ab"), 3 + 1 + 4 + 1);
    // Spacing 2 plus offset 1 gives 3 after each byte: 3 + 3 for a, and 0 + 3 for the question
    // mark, 9 in all.
    EXPECT_FLOAT_EQ(font.TextWidth(2.0f, "a?"), 3 + 3 + 0 + 3) << "a byte without a glyph still counts";
    EXPECT_FLOAT_EQ(font.TextWidth(2.0f, ""), 0.0f);
    // The middle character is above 255. It must add neither a width nor a spacing, so the sum
    // equals that of "ab".
    const char16_t wide[] = {u'a', 0x263a, u'b', 0};
    EXPECT_FLOAT_EQ(font.TextWidthWide(0.0f, wide), 3 + 1 + 4 + 1) << "single-byte mode: 256 and above skipped";
    // The device is 1024 wide, so the factor is 1024 / 800 = 1.28. That makes 10 into 12.8 and the
    // 4 columns of b into 5.12.
    font.designWidth = 800;
    EXPECT_FLOAT_EQ(font.ScaleX(10.0f), 12.8f);
    EXPECT_FLOAT_EQ(font.GlyphWidth('b'), 5.12f);
    EXPECT_FLOAT_EQ(font.GlyphWidth('q'), 0.0f);
}

TEST_F(BitmapFontTest, RescalingIsNeededOffTheDesignSizeOrScale)
{
    BitmapFont font;
    font.designWidth = 1024;
    font.designHeight = 768;
    // A scale of 1.0005 counts as 1, so small rounding errors do not cause a rescale.
    EXPECT_FALSE(font.NeedsRescale(1.0005f, 2.0f));
    EXPECT_TRUE(font.NeedsRescale(1.5f, 2.0f));
    EXPECT_FALSE(font.NeedsRescale(1.5f, 1.0f)) << "both scales must be off";
    // The design width now differs from the 1024 of the device, which is enough by itself, even
    // with both scales at 1.
    font.designWidth = 800;
    EXPECT_TRUE(font.NeedsRescale(1.0f, 1.0f));
}

TEST_F(BitmapFontTest, Utf8TextUsesTheWideTable)
{
    utf8Mode = 1;
    Write("f.tga", FontTga(30, 12, 5, {{3, 4, 5}}));
    BitmapFont font;
    // The literal is split because a is a hex digit: written in one piece, the escape before it
    // would swallow the letter.
    font.Load("f.tga", "\xc3\xa9"
                       "a\xe2\x98\xba"); // é a ☺
    // The table is ordered by character code and not by the list. The cells still follow the list:
    // é is 3 wide, a is 4 and ☺ is 5.
    ASSERT_EQ(font.wideGlyphs.size(), 3u);
    EXPECT_EQ(font.wideGlyphs[0].code, u'a');
    EXPECT_EQ(font.wideGlyphs[1].code, 0xe9);
    EXPECT_EQ(font.wideGlyphs[2].code, 0x263a);
    EXPECT_EQ(font.wideGlyphs[2].width, 5);
    // Starts as true, so the false below can only come from the call: it reports that z has no
    // glyph of its own.
    bool own = true;
    font.FindGlyph(u'z', &own);
    EXPECT_FALSE(own);
    // A character without a glyph is not measured.
    EXPECT_FLOAT_EQ(font.TextWidth(1.0f, "a\xc3\xa9z"), (4 + 1) + (3 + 1));
}

// Text drawn through the real device lands on the pixels of its glyphs.
class BitmapFontDrawTest : public gfxtest::GraphicsDeviceFixture {};

TEST_F(BitmapFontDrawTest, GlyphsStandOnThePenPoint)
{
    Write("f.tga", FontTga(64, 16, 8, {{9, 9}}));
    BitmapFont font;
    font.Load("f.tga", "HI");
    RDevice* d = renderDevice;
    d->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    ASSERT_TRUE(d->BeginScene());
    BeginHUD();
    d->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    // Point filtering keeps texels from being mixed, so the pixels read back can be compared with
    // exact colours.
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    ApplyBlendText("1 0");
    // Pen at HUD (100, 100): the glyph covers x 100..108 and rows 100..107 above it (y up).
    font.Print(100, 100, 0, 0, 0xff00ff00u, "H");
    // A long text: more glyphs than one batch holds still draws, all of it.
    const std::string longText(700, 'I');
    font.Print(0, 10, 0, -8, 0xff0000ffu, longText.c_str());
    EndHUD();
    d->EndScene();
    const auto img = ReadBack();
    // The picture read back counts rows from the top while HUD y runs upwards, hence the flip.
    // Height 103 is in the middle of the glyph, which covers 100 to 107.
    const int row = kHeight - 1 - 103;
    EXPECT_EQ(Pixel(img, 103, row), 0x00ff00u);
    EXPECT_EQ(Pixel(img, 98, row), 0u);
    EXPECT_EQ(Pixel(img, 103, kHeight - 1 - 112), 0u) << "no ink above the glyph height";
    // Height 13 lies inside the long text, whose glyphs stand on y = 10 and reach up to 17.
    EXPECT_EQ(Pixel(img, 4, kHeight - 1 - 13), 0x0000ffu);
}

} // namespace
