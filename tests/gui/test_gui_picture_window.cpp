// GuiImageWindow: a picture centred in a rectangle at its own size or fitted to the width or the
// height, on a background colour; the loading screens' picture window of the GUI port.
#include "GuiTestUtil.h"
#include "core/engine/GuiPort.h"
#include "gui/GuiPictureWindow.h"
#include "gui/GuiSubsystem.h"

namespace guitest {
namespace {

constexpr std::uint32_t kPicture = 0x30c060;
constexpr std::uint32_t kBackground = 0x0000ff;

class GuiPictureWindowTest : public GuiFixture {
protected:
    // A picture file of w x h pixels in kPicture, as data\pictures\<name>.tga.
    std::string Picture(const std::string& name, int w, int h)
    {
        testutil::WriteFile(dir.path() / "data" / "pictures" / (name + ".tga"), MakeGuiSolidTga(w, h, kPicture));
        return "data\\pictures\\" + name;
    }

    // A picture window registered with the manager and opened.
    GuiImageWindow* Open(const std::string& file, float x, float y, float w, float h, std::uint32_t fit)
    {
        auto window = std::make_unique<GuiImageWindow>();
        window->SetImage(nullptr, x, y, w, h, file.c_str(), 0xff000000u | kBackground, fit);
        GuiImageWindow* raw = window.get();
        guiManager.RegisterWindow(std::move(window), false);
        EXPECT_TRUE(guiManager.ShowWindow(raw, true));
        return raw;
    }
};

TEST_F(GuiPictureWindowTest, PicturesAreFittedAndCentred)
{
    struct Probe {
        int x, y;
        std::uint32_t colour;
    };
    struct Row {
        int texW, texH;
        float x, y, w, h;
        std::uint32_t fit;
        float drawnW, drawnH;
        std::vector<Probe> probes;
    };
    const Row rows[] = {
        // Fitted to the width: 320 x 160, 40 pixels free above and below.
        {64,
         32,
         0,
         0,
         320,
         240,
         1,
         320,
         160,
         {{160, 41, kPicture}, {160, 38, kBackground}, {160, 198, kPicture}, {160, 201, kBackground}}},
        // "Constant proportion" changes nothing.
        {64, 32, 0, 0, 320, 240, 5, 320, 160, {{160, 41, kPicture}, {160, 38, kBackground}}},
        // At its own size, centred: columns 128..191, rows 104..135.
        {64,
         32,
         0,
         0,
         320,
         240,
         0,
         64,
         32,
         {{130, 106, kPicture}, {126, 120, kBackground}, {160, 102, kBackground}, {189, 133, kPicture}}},
        // Both fits: the width decides, the picture overflows the height.
        {32, 64, 0, 0, 320, 240, 3, 320, 640, {{1, 1, kPicture}, {318, 238, kPicture}}},
        // Fitted to the height: 480 wide, overflowing the width.
        {64, 32, 0, 0, 320, 240, 2, 480, 240, {{1, 1, kPicture}, {318, 120, kPicture}}},
        // A rectangle away from the origin (columns 100..199, rows 100..199): centred in it.
        {20,
         10,
         100,
         40,
         100,
         100,
         0,
         20,
         10,
         {{141, 146, kPicture}, {150, 140, kBackground}, {150, 157, kBackground}, {98, 150, 0}}},
    };
    int n = 0;
    for (const Row& r : rows) {
        const std::string file = Picture("p" + std::to_string(n), r.texW, r.texH);
        GuiImageWindow* w = Open(file, r.x, r.y, r.w, r.h, r.fit);
        ++n;
        ASSERT_EQ(w->images.Count(), 1);
        EXPECT_EQ(w->name, file) << "named after its file";
        EXPECT_FLOAT_EQ(w->images.At(0)->screenW, r.drawnW) << "row " << n;
        EXPECT_FLOAT_EQ(w->images.At(0)->screenH, r.drawnH) << "row " << n;
        EXPECT_EQ(w->images.At(0)->linearFilter, r.fit != 0) << "row " << n << ": filtered when stretched";
        const auto img = Draw();
        for (const Probe& p : r.probes)
            EXPECT_EQ(Pixel(img, p.x, p.y), p.colour) << "row " << n << " at " << p.x << ", " << p.y;
        ASSERT_TRUE(guiManager.ShowWindow(w, false));
    }
}

TEST_F(GuiPictureWindowTest, AMissingPictureLeavesTheBackgroundAlone)
{
    GuiImageWindow* w = Open("data\\pictures\\nothing", 0, 0, 320, 240, 1);
    ASSERT_EQ(w->images.Count(), 1) << "an image without texture";
    EXPECT_EQ(w->images.At(0)->Texture() ? w->images.At(0)->Texture()->handle : 0u, 0u);
    const auto img = Draw();
    EXPECT_EQ(Pixel(img, 160, 120), kBackground);
    EXPECT_EQ(Pixel(img, 0, 0), kBackground);
}

TEST_F(GuiPictureWindowTest, TheWindowNeverTakesTheMouseAndGoesWhenClosed)
{
    GuiImageWindow* w = Open(Picture("m", 8, 8), 0, 0, 320, 240, 1);
    EXPECT_EQ(w->kind & kWindowImage, static_cast<std::uint32_t>(kWindowImage));
    MoveTo(160, 120);
    Frame({Down(160, 120)});
    EXPECT_TRUE(guiManager.InputFree()) << "no outline: the click stays with the world";
    Frame({Up(160, 120)});
    const std::string name = w->name;
    ASSERT_TRUE(guiManager.ShowWindow(w, false));
    EXPECT_EQ(guiManager.FindWindow(name.c_str()), nullptr) << "removed when closed";
}

TEST_F(GuiPictureWindowTest, ThePortMakesTheLoadingScreensPicture)
{
    const std::string file = Picture("loading", 64, 32);
    GuiPort& port = GuiSubsystem();
    void* handle = port.CreatePictureWindow(file.c_str(), W, H);
    ASSERT_NE(handle, nullptr);
    auto* w = static_cast<GuiImageWindow*>(handle);
    EXPECT_EQ(w->fitFlags, GuiImageWindow::kFitWidth | GuiImageWindow::kFitConstProportion);
    ASSERT_EQ(w->images.Count(), 1);
    EXPECT_FLOAT_EQ(w->images.At(0)->screenW, 320.0f);
    EXPECT_FLOAT_EQ(w->images.At(0)->screenH, 160.0f);
    EXPECT_EQ(guiManager.FindWindow(w->name.c_str()), nullptr) << "the manager does not hold it";
    port.DeleteWindow(handle);
}

TEST_F(GuiPictureWindowTest, CopiesKeepBackgroundAndFit)
{
    GuiImageWindow w;
    w.SetImage("pic", 0, 0, 100, 100, nullptr, 0xff102030u, 6);
    EXPECT_EQ(w.images.Count(), 0) << "no file: the background alone";
    std::unique_ptr<GuiWindow> copy = w.Clone();
    auto* c = dynamic_cast<GuiImageWindow*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->backgroundColour, 0xff102030u);
    EXPECT_EQ(c->fitFlags, 6u);
}

} // namespace
} // namespace guitest
