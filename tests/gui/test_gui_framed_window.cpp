// GuiSizeable and GuiTextView: the frame pieces placed around a rectangle given at run time, the
// repeat of the edge textures, the background, a window without frame, and the classes AddGUI
// makes by name.
#include "GuiTestUtil.h"
#include "core/engine/ScriptDraw.h"
#include "gui/GuiFramedWindow.h"

namespace guitest {
namespace {

// Loads sizeable windows from generated descriptions, gives them rectangles through keys, SetRect
// or SetScreenRect, and checks the stored geometry and the drawn pixels. The Sizeable helper gives
// each frame piece its own flat colour, so a sampled pixel tells which piece was drawn there.
// Window positions count up from the bottom of the screen while sampled rows count down from the
// top, so expected rows are converted. Text views are checked only for control mode and kind.
const char* const kPieceKeys[] = {"fr_lt", "fr_lb", "fr_rt", "fr_rb", "fr_l", "fr_r", "fr_t", "fr_b"};
// Entry i belongs to kPieceKeys[i], and the indices in Sizeable's without list use the same order,
// so index 2 is fr_rt in 0x300000. Reordering one array alone would make the pixel checks look for
// the wrong piece.
constexpr std::uint32_t kPieceColour[] = {0x100000, 0x200000, 0x300000, 0x400000,
                                          0x001000, 0x002000, 0x003000, 0x004000};
constexpr std::uint32_t kBlue = 0x0000ff;

class GuiFramedWindowTest : public GuiFixture {
protected:
    // A sizeable window of reference size sw x sh with the given keys and frame pieces of 16 x 16
    // pixels (all but those left out), one colour each.
    GuiSizeable* Sizeable(const std::string& name, std::vector<std::string> keys, std::vector<int> without = {},
                          int sw = 320, int sh = 240)
    {
        GeneratedGuiWindow w;
        w.name = name;
        w.screenSize = std::array<int, 2>{sw, sh};
        w.keys = std::move(keys);
        for (int i = 0; i < 8; ++i) {
            if (std::find(without.begin(), without.end(), i) != without.end()) continue;
            GeneratedGuiImage im = Solid("data\\gui\\fr" + std::to_string(i), kPieceColour[i], 0, 0, 0, 0);
            // The texture size is the divisor of the edge repeat: a top edge 66 units long shows
            // its 16-pixel texture 66 / 16 = 4.125 times.
            im.texW = im.texH = 16;
            w.keyedImages.emplace_back(kPieceKeys[i], im);
        }
        GuiWindow* window = Add(w, "data\\gui\\" + name + ".GuiSizeable");
        auto* sizeable = dynamic_cast<GuiSizeable*>(window);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns a
        // pointer; callers must test the result for null themselves.
        EXPECT_NE(sizeable, nullptr) << "the class named by the file";
        return sizeable;
    }
};

TEST_F(GuiFramedWindowTest, SetRectPlacesThePiecesAroundTheSize)
{
    struct Row {
        float x, y, w, h;
        float width, height;     // the window's size
        float topEdge, sideEdge; // length of the top and of the left edge
        float repeat;            // the top edge's texture repeat
    };
    // A size below two frame widths is raised to 2 * 16 = 32. The edges fill what the corners
    // leave plus one unit of overlap at each end: width 96 gives 96 - 32 + 2 = 66, height 50 gives
    // 50 - 32 + 2 = 20, and the minimum of 32 gives 2.
    const Row rows[] = {
        {100, 100, 20, 50, 32, 50, 2, 20, 2.0f / 16},
        {10, 10, 96, 40, 96, 40, 66, 10, 4.125f},
        {0, 0, 5, 5, 32, 32, 2, 2, 2.0f / 16},
    };
    GuiSizeable* w = Sizeable("rect", {"(frameSize 16)"});
    ASSERT_NE(w, nullptr);
    for (const Row& r : rows) {
        w->SetRect(r.x, r.y, r.w, r.h);
        EXPECT_EQ(w->x, r.x);
        EXPECT_EQ(w->w, r.width);
        EXPECT_EQ(w->h, r.height);
        const GuiFrameImage& top = w->FramePiece(GuiSizeable::kTopEdge);
        const GuiFrameImage& left = w->FramePiece(GuiSizeable::kLeftEdge);
        EXPECT_EQ(top.sizeW, r.topEdge) << r.w << " x " << r.h;
        EXPECT_EQ(left.sizeH, r.sideEdge) << r.w << " x " << r.h;
        EXPECT_FLOAT_EQ(top.Uv()[4], r.repeat) << "u of the right end";
        EXPECT_FLOAT_EQ(top.Uv()[3], 1.0f) << "v of the bottom: once across";
        EXPECT_EQ(top.posX, 15.0f) << "overlapping the corner by one unit";
        const GuiFrameImage& corner = w->FramePiece(GuiSizeable::kRightBottom);
        EXPECT_EQ(corner.posX, r.width - 16);
        EXPECT_EQ(corner.posY, r.height);
        EXPECT_FLOAT_EQ(corner.Uv()[4], 1.0f) << "a corner shows its texture once";
    }
}

TEST_F(GuiFramedWindowTest, TheFrameAndTheBackgroundAreDrawn)
{
    // The window at (50, 50) of 200 x 100: rows 90..189 from the top, columns 50..249.
    struct Row {
        std::vector<std::string> keys;
        std::vector<int> without;
        std::uint32_t leftTop, rightTop, topEdge, leftEdge, rightBottom, outsideInset;
    };
    // The last two rows still define all eight pieces, so it is the frame size, zero or not given,
    // that keeps them from being drawn. Column 50 then stays 0, as the inset background starts at
    // column 52.
    const Row rows[] = {
        {{"(frameSize 16)"},
         {},
         kPieceColour[0],
         kPieceColour[2],
         kPieceColour[6],
         kPieceColour[4],
         kPieceColour[3],
         kPieceColour[4]},
        // A piece without a definition draws nothing; the background shows there.
        {{"(frameSize 16)"},
         {2},
         kPieceColour[0],
         kBlue,
         kPieceColour[6],
         kPieceColour[4],
         kPieceColour[3],
         kPieceColour[4]},
        // No frame at all: the background only, inset by 2 pixels.
        {{"(frameSize 0)"}, {}, kBlue, kBlue, kBlue, kBlue, kBlue, 0},
        {{}, {}, kBlue, kBlue, kBlue, kBlue, kBlue, 0},
    };
    int n = 0;
    for (const Row& r : rows) {
        std::vector<std::string> keys = r.keys;
        keys.push_back("(bkgColor 0 0 1 1)");
        keys.push_back("(ps 50 50 200 100)");
        // The name takes n before the increment, so the messages below count rows from 1 while the
        // windows are named from draw0.
        GuiSizeable* w = Sizeable("draw" + std::to_string(n++), keys, r.without);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(guiManager.ShowWindow(w, true));
        const auto img = Draw();
        // Column 57 and row 97 lie in the left-top corner piece (columns 50..65, rows 90..105),
        // column 241 in the right one (234..249) and row 181 in the lower one (174..189).
        EXPECT_EQ(Pixel(img, 57, 97), r.leftTop) << "row " << n;
        EXPECT_EQ(Pixel(img, 241, 97), r.rightTop) << "row " << n;
        EXPECT_EQ(Pixel(img, 150, 97), r.topEdge) << "row " << n;
        EXPECT_EQ(Pixel(img, 57, 140), r.leftEdge) << "row " << n;
        EXPECT_EQ(Pixel(img, 241, 181), r.rightBottom) << "row " << n;
        EXPECT_EQ(Pixel(img, 150, 140), kBlue) << "row " << n << ": the background inside";
        EXPECT_EQ(Pixel(img, 50, 140), r.outsideInset) << "row " << n;
        EXPECT_EQ(Pixel(img, 150, 80), 0u) << "row " << n << ": nothing above the window";
        ASSERT_TRUE(guiManager.ShowWindow(w, false));
    }
}

TEST_F(GuiFramedWindowTest, ScreenRectIsDividedByTheScale)
{
    // 640 x 480 reference units on the 320 x 240 test screen give the scale 0.5, so a screen x of
    // 200 becomes 200 / 0.5 = 400 units.
    GuiSizeable* w = Sizeable("half", {"(frameSize 8)"}, {}, 640, 480);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->scaleX, 0.5f);
    w->SetScreenRect(200, 150, 400, 300);
    EXPECT_EQ(w->x, 400);
    EXPECT_EQ(w->y, 300);
    EXPECT_EQ(w->w, 800);
    EXPECT_EQ(w->h, 600);

    w->SetScreenRect(20, 30, 100, 60); // columns 20..119, rows 150..209
    ASSERT_TRUE(guiManager.ShowWindow(w, true));
    MoveTo(60, 180);
    EXPECT_TRUE(w->mouseOver) << "the outline is the new rectangle";
    MoveTo(150, 180);
    EXPECT_FALSE(w->mouseOver);
    const GuiFrameImage& corner = w->FramePiece(GuiSizeable::kLeftTop);
    EXPECT_EQ(corner.screenW, 4.0f) << "8 units at half scale";
}

TEST_F(GuiFramedWindowTest, CopiesKeepTheirClassFrameAndColour)
{
    GeneratedGuiWindow w;
    w.name = "box";
    w.screenSize = std::array<int, 2>{320, 240};
    w.keys = {"(frameSize 16)", "(bkgColor 1 0 0 0.5)"};
    GeneratedGuiImage im = Solid("data\\gui\\corner", 0x123456, 0, 0, 0, 0);
    im.texW = im.texH = 16;
    w.keyedImages.emplace_back("fr_lt", im);
    WriteWindow(w, "data\\gui\\box.gui");
    // The file ends in plain .gui, so the class comes from the second argument, written here in
    // lower case.
    ASSERT_NE(guiManager.AddGUI("data\\gui\\box.gui", "guisizeable", true), nullptr);
    auto* copy = dynamic_cast<GuiSizeable*>(guiManager.CloneWindow("box", "box2", nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->frameSize, 16.0f);
    EXPECT_EQ(copy->bkgColor, PackColor(1, 0, 0, 0.5f));
    EXPECT_EQ(copy->FramePiece(GuiSizeable::kLeftTop).VariantCount(), 1);
    copy->SetRect(0, 0, 64, 64);
    ASSERT_TRUE(guiManager.ShowWindow(copy, true));
    // The 64-unit window at the bottom of the screen covers rows 176..239, so row 184 falls in its
    // top-left 16 x 16 corner.
    EXPECT_EQ(Pixel(Draw(), 8, 184), 0x123456u) << "the copy's top-left corner";
}

TEST_F(GuiFramedWindowTest, TextViewsKeepTheirControlMode)
{
    struct Row {
        std::vector<std::string> keys;
        std::int32_t mode;
    };
    // The value is matched without regard to case, a later key replaces an earlier one, and an
    // unknown word leaves the mode as it was: full, then sideways, stays full.
    const Row rows[] = {
        {{}, GuiTextView::kControlNone},
        {{"(control \"CLICK\")"}, GuiTextView::kControlClick},
        {{"(control \"full\")"}, GuiTextView::kControlFull},
        {{"(control \"full\")", "(control \"none\")"}, GuiTextView::kControlNone},
        {{"(control \"full\")", "(control \"sideways\")"}, GuiTextView::kControlFull},
    };
    int n = 0;
    for (const Row& r : rows) {
        GeneratedGuiWindow w = FullScreenWindow("");
        w.keys = r.keys;
        auto* view = dynamic_cast<GuiTextView*>(Add(w, "data\\gui\\view" + std::to_string(n++) + ".GuiTextView"));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->controlMode, r.mode) << "row " << n;
        EXPECT_EQ(view->kind, static_cast<std::uint32_t>(kWindowBase)) << "no kind bit of its own";
    }
}

} // namespace
} // namespace guitest
