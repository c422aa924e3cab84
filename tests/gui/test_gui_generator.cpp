// Window descriptions read from a description file, written out and loaded by the engine.
#include "GuiTestUtil.h"
#include "gui/GuiLabel.h"

namespace guitest {
namespace {

// Parses description text into windows, writes each one as a window file and loads it through the
// GUI manager, then compares the loaded fields and drawn pixels with the numbers in the text. A
// second test checks that a faulty description and a path outside the target directory are refused
// with a message.
class GuiGeneratorTest : public GuiFixture {};

TEST_F(GuiGeneratorTest, DescribedWindowLoadsAndDraws)
{
    const std::string text = R"D(
        (window "data\gui\menu.gui"
            (name "menu") (screenSize 320 240) (screenPos 20 40) (size 200 100) (renderLevel 2)
            (margin "L 200") (key "(alwaysVisible 1)")
            (img "bg" "data\gui\menu_bg" 10 20 200 0 100 200 100)
            (field BUTTON "start" 20 60 100 30 (text "menu.start") (key "(onClick \"Start\")")
                (img "face" "data\gui\face" 250 10 10 20 60 100 30)))
        (other "ignored")
        (window "data\gui\second.gui" (name "second") (screenSize 320 240) (size 10 10)))D";
    std::vector<GuiWindowDescription> windows;
    std::string error;
    ASSERT_TRUE(ParseGuiWindowDescriptions(text, "menus.guigen", &windows, &error)) << error;
    // The unknown entry between the two windows is skipped: it is neither counted nor an error.
    ASSERT_EQ(windows.size(), 2u);
    for (const GuiWindowDescription& d : windows) WriteWindow(d.window, d.path);

    GuiWindow* menu = guiManager.AddGUI("data\\gui\\menu.gui", nullptr, false);
    EXPECT_EQ(menu->name, "menu");
    EXPECT_EQ(menu->renderLevel, 2);
    EXPECT_EQ(menu->marginSide, kMarginLeft);
    EXPECT_EQ(menu->marginSize, 200);
    EXPECT_TRUE(menu->alwaysVisible);
    auto* start = dynamic_cast<GuiButton*>(menu->FindControl("start", kGuiButton));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->onClick.Function(), "Start");
    // The control's own x of 20 is added to the window's screen x of 20.
    EXPECT_EQ(start->left, 40);
    ASSERT_TRUE(guiManager.ShowWindow(menu, true));
    const auto img = Draw();
    // The window's top edge is at row 240 - 140 = 100; images of controls are placed in the
    // window's units like the window's own: the face covers rows 130..159.
    EXPECT_EQ(Pixel(img, 30, 110), 0x0a14c8u) << "the window's background";
    EXPECT_EQ(Pixel(img, 50, 150), 0xfa0a0au) << "the button's face above it";
    EXPECT_EQ(Pixel(img, 10, 110), 0u);
}

TEST_F(GuiGeneratorTest, FaultyDescriptionsAreRefusedWhole)
{
    // The vector starts with one marked entry, so the checks below can show that a failed parse
    // leaves the caller's list untouched, neither cleared nor partly filled.
    std::vector<GuiWindowDescription> windows(1);
    windows[0].path = "kept";
    std::string error;
    EXPECT_FALSE(
        ParseGuiWindowDescriptions("(window \"a.gui\" (img \"bg\" \"f\" 1 2))", "bad.guigen", &windows, &error));
    EXPECT_NE(error.find("bad.guigen"), std::string::npos) << error;
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].path, "kept");
    GeneratedGuiWindow w;
    // The leading .. would put the file above the target directory.
    EXPECT_FALSE(WriteGeneratedGuiWindow(w, dir.path().string(), "..\\outside.gui", &error));
    EXPECT_NE(error.find("refused"), std::string::npos);
}

} // namespace
} // namespace guitest
