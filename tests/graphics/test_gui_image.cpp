// GUI images: the variant chosen for a screen, filtering, fades, the visible fraction, named
// state images of a list, and images drawn through the real device.
#include <cmath>
#include <limits>

#include "GraphicsDeviceFixture.h"
#include "ImageFixtures.h"
#include "core/engine/Draw.h"
#include "core/engine/MaterialState.h"
#include "core/text/Parcon.h"
#include "graphics/GuiImage.h"
#include "graphics/ImageLibrary.h"

namespace {

// Most tests here follow one path: WriteSolid puts a texture file in place, Read builds an image
// from its definition, Layout picks the variant and works out scale and position for a screen, and
// the results are checked or drawn. Render relies on Layout having run first.
class GuiImageTest : public gfxtest::GraphicsDeviceFixture {
protected:
    // A 32-bit TGA of w x h pixels in one colour 0xRRGGBB.
    void WriteSolid(const std::string& name, std::uint32_t colour, std::uint32_t w = 8, std::uint32_t h = 8)
    {
        imagefix::TgaSpec spec;
        spec.width = w;
        spec.height = h;
        spec.depth = 32;
        // 0x20 stores the rows top-down and the low four bits declare 8 alpha bits, so the reader
        // keeps the alpha channel.
        spec.descriptor = 0x28;
        // The pixels are opaque, so any transparency seen in a drawing test comes from the image's
        // own alpha and not from its texture.
        Write(name, imagefix::MakeTgaRaw(spec, std::vector<std::uint32_t>(w * h, 0xff000000u | colour)));
    }

    // An image read from its definition text, as a window file holds it.
    std::unique_ptr<GuiImage> Read(const std::string& text, bool aligned = false)
    {
        parser_ = std::make_unique<Parcon>();
        parser_->ParseMemory(text.data(), text.size(), "image.gui");
        std::unique_ptr<GuiImage> image = aligned ? std::make_unique<GuiAlignedImage>() : std::make_unique<GuiImage>();
        ParconCursor c(parser_->Root()->At(1), 0);
        image->ReadDefinition(c);
        return image;
    }

    // Lives until the next Read replaces it. The drawing test reads three images in a row and then
    // uses them all, so an image may not lean on the parsed tree once ReadDefinition has returned.
    std::unique_ptr<Parcon> parser_;
};

TEST_F(GuiImageTest, VariantChosenByScreenSize)
{
    WriteSolid("v640.tga", 0x100000);
    WriteSolid("v800.tga", 0x200000);
    WriteSolid("v1024.tga", 0x300000);
    struct Row {
        int w, h;
        const char* file;
        float scaleX, scaleY;
        bool linear;
    };
    // The expected files fit one rule: the first variant, in order of width + height, whose sum
    // reaches the screen's. 700 + 500 = 1200 passes 640 + 480 = 1120 and takes 800 + 600 = 1400;
    // 1280 + 1024 = 2304 exceeds them all and gets the last one.
    const Row rows[] = {
        {1024, 768, "v1024", 1.0f, 1.0f, false},
        {1280, 1024, "v1024", 1.25f, 1024.0f / 768.0f, true},
        {700, 500, "v800", 700.0f / 800.0f, 500.0f / 600.0f, true},
        {640, 480, "v640", 1.0f, 1.0f, false},
        {320, 240, "v640", 0.5f, 0.5f, true},
    };
    // Variants given out of order: they are kept sorted by their screen size.
    const std::string text = "(img (name \"x\") (size 64 32) (pos 10 40)"
                             " (def (screenSize 800 600) (fileName \"v800\"))"
                             " (def (screenSize 1024 768) (fileName \"v1024\"))"
                             " (def (screenSize 640 480) (fileName \"v640\")))";
    for (const Row& r : rows) {
        auto image = Read(text);
        image->Layout(GuiScreenSize{r.w, r.h}, nullptr);
        ASSERT_NE(image->Variant(), nullptr);
        EXPECT_EQ(image->Variant()->fileName, r.file) << r.w << "x" << r.h;
        EXPECT_FLOAT_EQ(image->scaleX, r.scaleX) << r.w << "x" << r.h;
        EXPECT_FLOAT_EQ(image->scaleY, r.scaleY) << r.w << "x" << r.h;
        // Filtering is on only for the rows whose scale differs from 1; an exact match maps texels
        // to pixels one to one and stays sharp.
        EXPECT_EQ(image->linearFilter, r.linear) << r.w << "x" << r.h;
        // Size and position scale with the screen over the variant's size: at 1280 the width is 64
        // * 1.25 = 80, and at 500 rows y is 40 * 500 / 600, about 33.3.
        EXPECT_FLOAT_EQ(image->screenW, 64 * r.scaleX);
        EXPECT_FLOAT_EQ(image->screenY, 40 * r.scaleY);
        ASSERT_NE(image->Texture(), nullptr);
        EXPECT_NE(image->Texture()->handle, 0u);
    }
}

// A window file's screen size at the top of the int range (a damaged file, found by fuzzing) is
// still ordered by its sum, without overflow, after the ordinary variant.
TEST_F(GuiImageTest, HugeScreenSizesAreOrderedWithoutOverflow)
{
    // No texture files are written, since the test looks at the chosen variant's name and not at
    // its texture.
    const std::string text = "(img (name \"x\") (size 64 32)"
                             " (def (screenSize 2147483647 2147483647) (fileName \"huge\"))"
                             " (def (screenSize 640 2147483648) (fileName \"tall\"))"
                             " (def (screenSize 640 480) (fileName \"v640\")))";
    auto image = Read(text);
    ASSERT_EQ(image->VariantCount(), 3);
    image->Layout(GuiScreenSize{640, 480}, nullptr);
    ASSERT_NE(image->Variant(), nullptr);
    EXPECT_EQ(image->Variant()->fileName, "v640");
    // 2147483647 + 1 does not fit a signed 32-bit integer; wrapped to a negative sum it would
    // match v640 at once. The true sum, 2147483648, is beyond v640's 1120 and within the tall
    // variant's height plus 640.
    image->Layout(GuiScreenSize{std::numeric_limits<std::int32_t>::max(), 1}, nullptr);
    ASSERT_NE(image->Variant(), nullptr);
    EXPECT_EQ(image->Variant()->fileName, "tall");
}

TEST_F(GuiImageTest, VariantsWithoutScreenSizeOrWithNoFilterDrawUnfiltered)
{
    WriteSolid("a.tga", 0x123456);
    struct Row {
        const char* text;
        float scale;
        bool linear;
    };
    const Row rows[] = {
        // No screen size: drawn 1:1 on every screen instead of scaled by screen / 0.
        {"(img (size 10 10) (def (fileName \"a\")))", 1.0f, false},
        {"(img (size 10 10) (def (screenSize 0 0) (fileName \"a\")))", 1.0f, false},
        {"(img (size 10 10) (noFilter 1) (def (screenSize 160 120) (fileName \"a\")))", 2.0f, false},
        {"(img (size 10 10) (def (screenSize 160 120) (fileName \"a\")))", 2.0f, true},
    };
    for (const Row& r : rows) {
        auto image = Read(r.text);
        image->Layout(GuiScreenSize{320, 240}, nullptr);
        EXPECT_EQ(image->scaleX, r.scale) << r.text;
        // Dividing the screen by a size of 0 would make the width infinite, and that would pass
        // unnoticed if only the filter were checked.
        EXPECT_TRUE(std::isfinite(image->screenW)) << r.text;
        EXPECT_EQ(image->linearFilter, r.linear) << r.text;
    }
    auto none = Read("(img (name \"n\") (size 10 10))");
    none->Layout(GuiScreenSize{320, 240}, nullptr);
    EXPECT_EQ(none->Texture(), nullptr) << "no def: no texture";
    EXPECT_EQ(none->screenW, 0.0f) << "and Layout leaves it unchanged";
}

TEST_F(GuiImageTest, FadesStepPerUpdateAndEndExactly)
{
    GuiImage image;
    EXPECT_EQ(image.alpha, 0) << "a new image is invisible";
    image.FadeTo(255, 1.0f);
    std::vector<int> seen;
    // 20 updates of 0.05 s make up the second; the other five show that the alpha stays at its
    // target.
    for (int i = 0; i < 25; ++i) {
        image.Update(0.05);
        seen.push_back(image.alpha);
    }
    // Each step adds 255 * 0.05 = 12.75 and the shown alpha is cut to a whole number: 12.75, 25.5,
    // 38.25. Cutting the running level itself would give 12, 24, 36 and miss the target.
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 3), (std::vector<int>{12, 25, 38}));
    EXPECT_EQ(seen.back(), 255);
    // 19 * 12.75 = 242.25.
    EXPECT_EQ(seen[18], 242);
    EXPECT_EQ(seen[19], 255) << "the last step lands exactly";

    struct Row {
        float seconds;
        int alphaAfterCall;
    };
    // A time that is too short, zero, negative or not a number reaches the target inside the call.
    // NaN fails ordinary comparisons, so it has to end up on the immediate side; only the full
    // second waits for Update.
    const Row rows[] = {
        {0.04f, 100}, {0.0f, 100}, {-1.0f, 100}, {std::numeric_limits<float>::quiet_NaN(), 100}, {1.0f, 255}};
    for (const Row& r : rows) {
        GuiImage fade;
        // Brings the new image from 0 to 255 at once, so the rows can tell a finished fade (100)
        // from a waiting one (255).
        fade.FadeTo(255, 0.0f);
        fade.FadeTo(100, r.seconds);
        EXPECT_EQ(fade.alpha, r.alphaAfterCall) << r.seconds;
        EXPECT_EQ(fade.targetAlpha, 100) << r.seconds;
    }
    auto defined = Read("(img (alpha 300))");
    // 300 is 0x12c, so the alpha becomes 0x2c = 44.
    EXPECT_EQ(defined->alpha, 300 & 0xff) << "the alpha key sets the low byte at once";
    EXPECT_EQ(Read("(img (color 0 1 0))")->color, 0xff00ff00u) << "opaque when the alpha is not given";
    // The four values are red, green, blue and alpha from 0 to 1, stored as 0xAARRGGBB; an alpha
    // of 0 that is given is kept.
    EXPECT_EQ(Read("(img (color 0 0 1 0))")->color, 0x000000ffu);
}

TEST_F(GuiImageTest, StateImagesOfAList)
{
    GuiImageList list;
    for (const char* name : {"on", "OFF", "_over"}) {
        auto image = std::make_unique<GuiImage>();
        image->name = name;
        image->FadeTo(255, 0.0f);
        list.Add(std::move(image));
    }
    // The list is sorted whatever the order of adding. '_' (0x5F) comes before 'o' (0x6F) but
    // after 'O' (0x4F), so the names must be compared in lower case for "_over" to come before
    // "OFF".
    EXPECT_EQ(list.At(0)->name, "_over");
    EXPECT_EQ(list.Find("off"), list.At(1)) << "names compare without regard to case";
    list.SetOneImageAlpha("nosuch", 0, 0.0f, false);
    EXPECT_EQ(list.At(0)->alpha, 255) << "unknown name, no force: nothing changes";
    // Naming one image also takes the others to 0, so a single state shows at a time.
    list.SetOneImageAlpha("on", 255, 0.0f, false);
    EXPECT_EQ(list.Find("on")->alpha, 255);
    EXPECT_EQ(list.Find("off")->alpha, 0);
    EXPECT_EQ(list.Find("_over")->alpha, 0);
    // Forced with an unknown name, the 255 reaches no image, because it is meant for the named one
    // alone.
    list.SetOneImageAlpha("nosuch", 255, 0.0f, true);
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.At(i)->alpha, 0) << "forced: every image to 0";
    list.SetColor("on", 0x80102030u);
    list.SetRGB(0x00ffeedd);
    EXPECT_EQ(list.Find("on")->color, 0x80ffeeddu) << "the tint keeps the alpha byte";
}

TEST_F(GuiImageTest, VisibleFractionShowsTheRightPart)
{
    WriteSolid("wide.tga", 0xffffff, 64, 32);
    auto image = Read("(img (size 64 32) (def (screenSize 320 240) (coords 0 0 64 32) (fileName \"wide\")))");
    image->Layout(GuiScreenSize{320, 240}, nullptr);
    // Half the width leaves 64 * 0.5 = 32 pixels on screen, and the left edge of the texture moves
    // to 1 - 0.5 while the right edge stays at 1.
    image->SetFWidth(0.5f);
    EXPECT_EQ(image->screenW, 32.0f);
    EXPECT_FLOAT_EQ(image->Uv()[0], 0.5f) << "texture columns 32..64";
    EXPECT_FLOAT_EQ(image->Uv()[4], 1.0f);
    // 32 * 0.25 = 8 rows remain, with the top texture edge at 1 - 0.25 = 0.75.
    image->SetFHeight(0.25f);
    EXPECT_EQ(image->screenH, 8.0f);
    EXPECT_FLOAT_EQ(image->Uv()[1], 0.75f) << "the lower quarter";
}

TEST_F(GuiImageTest, ImagesAreDrawnWhereTheyArePlaced)
{
    WriteSolid("red.tga", 0xff0000);
    WriteSolid("green.tga", 0x00ff00);
    auto red = Read("(img (size 20 20) (pos 10 50) (alpha 255) (def (screenSize 320 240) (fileName \"red\")))");
    auto green = Read("(img (size 20 20) (pos 100 100) (alpha 255) (rotateSpeed 90) "
                      "(def (screenSize 320 240) (fileName \"green\")))");
    // No alpha key, so it keeps the 0 of a new image.
    auto hidden = Read("(img (size 20 20) (pos 200 50) (def (screenSize 320 240) (fileName \"red\")))");
    // The screen equals the variants' size, so the scale is 1 and the positions below can be read
    // as pixels.
    for (auto* image : {red.get(), green.get(), hidden.get()}) image->Layout(GuiScreenSize{320, 240}, nullptr);
    RDevice* d = renderDevice;
    d->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
    ASSERT_TRUE(d->BeginScene());
    BeginHUD();
    // Source alpha against one minus source alpha: at alpha 0 the black background shows through
    // unchanged.
    ApplyBlendText("sa 1-sa");
    ResetGuiFilter();
    red->Render(0, 0, 1.0f);
    green->Render(0, 0, 1.0f);
    hidden->Render(0, 0, 1.0f);
    // Unfaded, it would cover columns 160..179, where pixel (170, 40) is checked.
    red->Render(150, 0, 0.0f); // alpha factor 0: blended away
    EndHUD();
    d->EndScene();
    const auto img = ReadBack();
    // pos y is the bottom edge counted from the top: rows 30..49.
    EXPECT_EQ(Pixel(img, 20, 40), 0xff0000u);
    EXPECT_EQ(Pixel(img, 20, 25), 0u);
    // Red covers columns 10..29 and rows 30..49, so row 25 is above it and column 35 to its right.
    EXPECT_EQ(Pixel(img, 35, 40), 0u);
    // The square spans columns 100..119 and rows 80..99. (110, 90) is its centre and stays covered
    // at any angle.
    EXPECT_EQ(Pixel(img, 110, 90), 0x00ff00u) << "a rotating image turns about its centre";
    EXPECT_EQ(Pixel(img, 210, 40), 0u) << "alpha 0 draws nothing";
    EXPECT_EQ(Pixel(img, 170, 40), 0u);
}

TEST_F(GuiImageTest, LibraryImagesBecomeOpaqueGuiImages)
{
    WriteSolid("faces/hero.tga", 0x0000ff);
    ImageLibrary library;
    // The picture is added by a path with a backslash but found by its bare name, without folder
    // or extension and in any case.
    library.Add("faces\\hero");
    LoadPendingRegistryTextures();
    EXPECT_EQ(library.CreateGuiImage("nobody", 32, 32, 1024, 768), nullptr);
    auto image = library.CreateGuiImage("HERO", 32, 32, 320, 240);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->alpha, 255);
    EXPECT_EQ(image->VariantCount(), 1);
    // The GUI image shares the library's texture instead of loading its own.
    EXPECT_EQ(image->Texture(), library.Find("hero"));
    EXPECT_EQ(image->screenW, 32.0f);
    // Defined for 160 x 120 and laid out on the 320 x 240 screen, 16 doubles to 32.
    auto aligned = library.CreateGuiAlignedImage("hero", 16, 16, 160, 120);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(aligned->screenW, 32.0f) << "laid out for the current screen";
    // Both images must be gone before the count is checked, as each holds a reference; the one
    // left is the library's own.
    image.reset();
    aligned.reset();
    EXPECT_EQ(library.Find("hero")->refCount, 1) << "the GUI images gave their references back";
    library.Clear();
}

} // namespace
