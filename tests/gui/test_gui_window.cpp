// Window definition files through the real loader: keys, controls, outlines, layout from
// reference units to pixels, files that must be refused, and the links of windows closed
// together.
#include <cstring>
#include <memory>
#include <vector>

#include "GuiTestUtil.h"
#include "core/base/Exception.h"
#include "gui/GuiControl.h"
#include "gui/GuiLabel.h"
#include "gui/GuiWindow.h"

namespace guitest {
namespace {

class GuiWindowTest : public GuiFixture {};

GeneratedGuiControl Control(const std::string& kind, const std::string& name, float x, float y, float w, float h)
{
    GeneratedGuiControl c;
    c.kind = kind;
    c.name = name;
    c.x = x, c.y = y, c.w = w, c.h = h;
    return c;
}

TEST_F(GuiWindowTest, ScreenRectanglesOfControls)
{
    struct Row {
        int refW, refH;     // the window's reference screen size
        int wx, wy, ww, wh; // its position and size (reference units)
        float x, y, w, h;   // the control's
        int left, top, right, bottom;
    };
    const Row rows[] = {
        {320, 240, 0, 0, 320, 240, 0, 30, 100, 30, 0, 1, 99, 30},   // scale 1, window at the top-left
        {160, 120, 0, 0, 160, 120, 0, 30, 100, 30, 0, 1, 199, 60},  // scale 2
        {320, 240, 10, 0, 300, 200, 5, 20, 10, 10, 15, 51, 24, 60}, // window lower and to the right
        // Coordinates past the screen by far stop at 16384 reference units either way, so that no
        // pixel rectangle leaves the 32-bit range at any scale.
        {320, 240, 0, 0, 320, 240, 1e10f, 30, 100, 30, 16384, 1, 16483, 30},
        {320, 240, 0, 0, 320, 240, -1e10f, 30, 100, 30, -16384, 1, -16285, 30},
        {320, 240, 0, 0, 320, 240, 0, 1e10f, 100, 30, 0, 16355, 99, 16384},
        {320, 240, 0, 0, 320, 240, 0, 30, 1e38f, 30, 0, 1, 16383, 30},
        {320, 240, 2147483647, 0, 300, 200, 5, 20, 10, 10, 16389, 51, 16398, 60},
        {320, 240, 0, 0, 300, 2147483647, 5, 20, 10, 10, 5, -16133, 14, -16124},
    };
    int n = 0;
    for (const Row& r : rows) {
        GeneratedGuiWindow w;
        w.name = "w" + std::to_string(n);
        w.screenSize = std::array<int, 2>{r.refW, r.refH};
        w.x = r.wx, w.y = r.wy;
        w.size = std::array<int, 2>{r.ww, r.wh};
        w.controls.push_back(Control("OBJECT", "c", r.x, r.y, r.w, r.h));
        GuiWindow* window = Add(w, "data\\gui\\w" + std::to_string(n++) + ".gui");
        ASSERT_NE(window, nullptr);
        const GuiControl* c = window->FindControl("c", 0);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->left, r.left) << w.name;
        EXPECT_EQ(c->top, r.top) << w.name;
        EXPECT_EQ(c->right, r.right) << w.name;
        EXPECT_EQ(c->bottom, r.bottom) << w.name;
    }
}

TEST_F(GuiWindowTest, KeysControlsAndNames)
{
    GeneratedGuiWindow w = FullScreenWindow("");
    w.renderLevel = 7;
    w.margin = "X 50"; // no such side: no side, and the size is not read
    w.keys = {"(fontSize 2)", "(fontColor 1 0 0 1)", "(alwaysVisible 1)", "(unknownKey 1 2 3)"};
    w.controls = {Control("LABEL", "title", 0, 20, 100, 20), Control("BUTTON", "ok", 0, 60, 50, 20),
                  Control("button", "lower", 0, 90, 50, 20), Control("NOSUCHKIND", "x", 0, 0, 1, 1),
                  Control("OBJECT", "", 0, 0, 1, 1)};
    GuiWindow* window = Add(w, "data\\gui\\menu.gui");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->name, "menu") << "named after the file";
    EXPECT_EQ(window->renderLevel, 7);
    EXPECT_EQ(window->marginSide, kMarginNone);
    EXPECT_EQ(window->marginSize, 0);
    EXPECT_TRUE(window->alwaysVisible);
    EXPECT_EQ(window->Controls().size(), 3u) << "lower-case and unknown kinds create nothing";
    EXPECT_EQ(window->Controls().front()->name, "") << "a nameless control sorts first";

    auto* title = dynamic_cast<GuiLabel*>(window->FindControl("TITLE", 0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->fontSize, 2.0f) << "labels take the window's defaults";
    EXPECT_EQ(title->fontColor, 0xffff0000u);
    EXPECT_EQ(window->FindControl("title", kGuiButton), nullptr);
    EXPECT_NE(window->FindControl("ok", kGuiButton), nullptr);
    EXPECT_NE(window->FindControl("ok", kGuiLabel), nullptr) << "a button is a label";
    EXPECT_EQ(guiManager.FindWindow("MENU"), window);
}

TEST_F(GuiWindowTest, OutlineTakesTheMouseOnlyInside)
{
    struct Row {
        std::vector<std::array<float, 2>> points;
        int x, y;
        bool inside;
    };
    // Window 100 x 100 at the bottom-left of the 320 x 240 screen (rows 140..239).
    const Row rows[] = {
        {{}, 50, 190, true},
        {{}, 150, 190, false},
        {{{0, 0}, {100, 100}}, 90, 150, true},          // two points: the rectangle
        {{{0, 0}, {100, 0}, {0, 100}}, 10, 230, true},  // a triangle, its lower-left half
        {{{0, 0}, {100, 0}, {0, 100}}, 90, 150, false}, // the other half is outside
    };
    int n = 0;
    for (const Row& r : rows) {
        GeneratedGuiWindow w;
        w.name = "o" + std::to_string(n);
        w.screenSize = std::array<int, 2>{320, 240};
        w.size = std::array<int, 2>{100, 100};
        w.points = r.points;
        GuiWindow* window = Add(w, "data\\gui\\o" + std::to_string(n++) + ".gui");
        Frame({Event::MouseMove(r.x, r.y, 0)}, false);
        EXPECT_EQ(window->IsMouseOver(), r.inside) << w.name << " at " << r.x << "," << r.y;
    }
}

// Files the loader must refuse: a clear error naming the file, and nothing of it left behind.
TEST_F(GuiWindowTest, BadFilesAreRefusedAndLoseNothing)
{
    GuiWindow* good = Add(FullScreenWindow("good"), "data\\gui\\good.gui");
    ASSERT_NE(good, nullptr);

    struct Row {
        const char* file;
        std::string text;    // empty: not written
        const char* message; // a part the error must hold: the file's name or the missing key
    };
    const Row rows[] = {
        {"data\\gui\\nosize.gui", "(name \"bad\") (size 10 10) (field OBJECT (lifeObject) (name \"l\"))", "screenSize"},
        {"data\\gui\\zero.gui", "(name \"bad\") (screenSize 0 0) (size 10 10)", "screenSize"},
        {"data\\gui\\negative.gui", "(name \"bad\") (screenSize 320 -1)", "screenSize"},
        {"data\\gui\\truncated.gui", "(name \"bad\") (screenSize 320 240) (field LABEL (lifeObject) (pos 10",
         "truncated.gui"},
        {"data\\gui\\shortcolour.gui", "(name \"bad\") (screenSize 320 240) (fontColor 1 1)", "shortcolour.gui"},
        {"data\\gui\\missing.gui", "", "missing.gui"},
    };
    for (const Row& r : rows) {
        std::string path = r.file;
        for (char& c : path)
            if (c == '\\') c = '/';
        if (!r.text.empty()) testutil::WriteFile(dir.path() / path, r.text);
        try {
            guiManager.AddGUI(r.file, nullptr, false);
            ADD_FAILURE() << r.file << " was accepted";
        } catch (const Exception& e) {
            EXPECT_NE(std::strstr(e.Message(), r.message), nullptr) << r.file << ": " << e.Message();
            EXPECT_NE(std::strstr(e.Message(), std::filesystem::path(path).filename().c_str()), nullptr) << e.Message();
        }
        EXPECT_EQ(guiManager.LiveWindows().size(), 1u) << r.file;
        EXPECT_EQ(guiManager.FindWindow("bad"), nullptr) << r.file;
        EXPECT_TRUE(guiManager.StatusControls(kStatusLife).empty()) << r.file << ": no display points into it";
    }
    EXPECT_EQ(guiManager.FindWindow("good"), good);
    EXPECT_TRUE(guiManager.ShowWindow(good, true));
}

TEST_F(GuiWindowTest, ParentAndNestedFieldsMakeChildren)
{
    GeneratedGuiWindow w = FullScreenWindow("tree");
    GeneratedGuiControl panel = Control("OBJECT", "panel", 0, 100, 100, 100);
    panel.keys = {"(field LABEL (name \"inner\") (pos 10 50) (size 20 20))"};
    GeneratedGuiControl child = Control("OBJECT", "child", 0, 0, 5, 5);
    child.keys = {"(parent \"panel\")"};
    GeneratedGuiControl orphan = Control("OBJECT", "orphan", 0, 0, 5, 5);
    orphan.keys = {"(parent \"nobody\")"};
    w.controls = {panel, child, orphan};
    GuiWindow* window = Add(w, "data\\gui\\tree.gui");
    GuiControl* p = window->FindControl("panel", 0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Children().size(), 2u);
    EXPECT_EQ(window->FindControl("inner", kGuiLabel)->Parent(), p);
    EXPECT_EQ(window->FindControl("child", 0)->Parent(), p);
    EXPECT_EQ(window->FindControl("orphan", 0)->Parent(), nullptr);

    // A control taken out and destroyed leaves its parent's children.
    GuiControl* c = window->FindControl("child", 0);
    ASSERT_TRUE(window->RemoveControl(c));
    delete c;
    EXPECT_EQ(p->Children().size(), 1u);
    // A destroyed parent leaves its children without a parent.
    GuiControl* inner = window->FindControl("inner", 0);
    ASSERT_TRUE(window->RemoveControl(p));
    delete p;
    EXPECT_EQ(inner->Parent(), nullptr);
}

TEST_F(GuiWindowTest, ImagesOfTheWindowAreDrawnWhereTheFilePutsThem)
{
    GeneratedGuiWindow w = FullScreenWindow("pic");
    w.images = {Solid("data\\gui\\red", 0xff0000, 10, 50, 40, 40),
                Solid("data\\gui\\blue", 0x0000ff, 100, 230, 20, 20)};
    GuiWindow* window = Add(w, "data\\gui\\pic.gui");
    ASSERT_TRUE(guiManager.ShowWindow(window, true));
    const auto img = Draw();
    // pos y is the image's bottom edge below the window's top: rows 10..49, columns 10..49.
    EXPECT_EQ(Pixel(img, 30, 30), 0xff0000u);
    EXPECT_EQ(Pixel(img, 30, 55), 0u);
    EXPECT_EQ(Pixel(img, 5, 30), 0u);
    EXPECT_EQ(Pixel(img, 110, 220), 0x0000ffu);
    ASSERT_TRUE(guiManager.ShowWindow(window, false));
    EXPECT_EQ(Pixel(Draw(), 30, 30), 0u) << "a closed window is not drawn";
}

// Windows their owners keep outside the manager (a character's shop, the hero's inventory) may be
// linked when one of them is freed or deleted: the other keeps no link to it, and closing it
// later touches nothing that is gone.
TEST_F(GuiWindowTest, AFreedOrDeletedWindowLeavesTheWindowsLinkedWithIt)
{
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted);
        GuiWindow kept, third;
        kept.manager = &guiManager;
        auto gone = std::make_unique<GuiWindow>();
        kept.Link(gone.get(), true);
        kept.Link(&third, true);
        ASSERT_EQ(gone->linked, std::vector<GuiWindow*>{&kept});
        if (deleted)
            gone.reset();
        else
            gone->Free();
        EXPECT_EQ(kept.linked, std::vector<GuiWindow*>{&third});
        if (gone) {
            EXPECT_TRUE(gone->linked.empty());
        }
        kept.CloseLinked();
        EXPECT_TRUE(kept.linked.empty());
        EXPECT_TRUE(third.linked.empty());
    }
}

} // namespace
} // namespace guitest
