// Scroll bars: the indicator's place for a value, the value for an owner's position, the
// auto-repeat of held buttons, indicator drags and the links between a bar and its owner.
#include <cmath>

#include "GuiTestUtil.h"
#include "core/engine/FrameTiming.h"
#include "gui/GuiScrollBar.h"
#include "gui/GuiScrollable.h"

namespace guitest {
namespace {

// An owner that keeps a line number and the fractions it was sent, so a test reads where the
// bar scrolled it.
class LineOwner : public GuiScrollable {
public:
    int ScrollUp(int n) override
    {
        line -= n;
        return n;
    }
    int ScrollDown(int n) override
    {
        line += n;
        return n;
    }
    float ScrollToFraction(float f) override
    {
        fractions.push_back(f);
        return f;
    }
    int line = 0;
    std::vector<float> fractions;
};

GeneratedGuiControl Element(const std::string& key, int x, int y, int w, int h, std::uint32_t colour)
{
    GeneratedGuiControl e;
    e.partKey = key;
    e.x = static_cast<float>(x), e.y = static_cast<float>(y), e.w = static_cast<float>(w), e.h = static_cast<float>(h);
    e.images = {Solid("data\\gui\\" + key, colour, x, y, w, h, "off")};
    return e;
}

// A vertical bar at the right edge of the 320 x 240 screen (scale 1): up button rows 11..30,
// down button rows 211..230, a track of trackH pixels ending at row 210 and a 20-pixel
// indicator; a horizontal one along the bottom, track x 100..299.
GeneratedGuiControl Bar(const char* type, int trackH, float val, std::vector<std::string> keys = {})
{
    GeneratedGuiControl b;
    b.kind = "SCROLL_BAR";
    b.name = "bar";
    const bool vertical = std::string(type) == "VERTICAL";
    if (vertical) {
        b.x = 290, b.y = 230, b.w = 20, b.h = 220;
        b.keys = {"(type \"VERTICAL\")", "(posA 290 210)", "(sizeA 20 " + std::to_string(trackH) + ")"};
        b.parts = {Element("button_up", 290, 30, 20, 20, 0x0000c0), Element("button_down", 290, 230, 20, 20, 0x00c000),
                   Element("indicator", 290, 50, 20, 20, 0xc00000)};
    } else {
        b.x = 80, b.y = 236, b.w = 240, b.h = 16;
        b.keys = {"(type \"horizontal\")", "(posA 100 236)", "(sizeA 200 16)"};
        b.parts = {Element("indicator", 100, 236, 20, 16, 0xc00000)};
    }
    b.keys.push_back("(val " + std::to_string(val) + ")");
    for (std::string& k : keys) b.keys.push_back(std::move(k));
    return b;
}

class GuiScrollTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        savedFrameTime_ = actFrameTime;
        actFrameTime = 0.0625; // exact in binary: held times add up without rounding
    }
    void TearDown() override
    {
        actFrameTime = savedFrameTime_;
        GuiFixture::TearDown();
    }

    // Opens a window holding the bar and (when owned) a LineOwner attached to it.
    GuiScrollBar* OpenBar(const GeneratedGuiControl& bar, bool owned = true)
    {
        GeneratedGuiWindow w = FullScreenWindow("w" + std::to_string(n_));
        w.controls = {bar};
        GuiWindow* window = Add(w, "data\\gui\\w" + std::to_string(n_++) + ".gui");
        auto* b = dynamic_cast<GuiScrollBar*>(window->FindControl("bar", kGuiScrollBar));
        if (!b) return nullptr;
        if (owned) {
            owner = new LineOwner;
            owner->name = "owner";
            window->AddControl(owner); // the window owns it
            EXPECT_TRUE(owner->AttachScrollBar(b));
        }
        EXPECT_TRUE(guiManager.ShowWindow(window, true));
        return b;
    }

    LineOwner* owner = nullptr;

private:
    double savedFrameTime_ = 0;
    int n_ = 0;
};

TEST_F(GuiScrollTest, IndicatorStandsWhereTheValuePutsIt)
{
    struct Row {
        const char* type;
        float val;
        int left, bottom; // the indicator's screen rectangle corner
    };
    // Vertical: track rows 31..210, so the bottom goes from 50 (val 0, top) to 210 (val 1);
    // horizontal: track x 100..299, left edge from 100 to 280.
    const Row rows[] = {
        {"VERTICAL", 0.5f, 290, 130},   {"VERTICAL", 0.0f, 290, 50},    {"VERTICAL", 1.0f, 290, 210},
        {"HORIZONTAL", 0.5f, 190, 236}, {"HORIZONTAL", 0.0f, 100, 236}, {"HORIZONTAL", 1.0f, 280, 236},
    };
    for (const Row& r : rows) {
        GuiScrollBar* bar = OpenBar(Bar(r.type, 180, r.val), false);
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(bar->indicator, nullptr);
        EXPECT_EQ(bar->indicator->left, r.left) << r.type << " " << r.val;
        EXPECT_EQ(bar->indicator->bottom, r.bottom) << r.type << " " << r.val;
        const auto img = Draw();
        EXPECT_EQ(Pixel(img, r.left + 5, r.bottom - 5), 0xc00000u) << "the indicator's image " << r.type << r.val;
        guiManager.ShowWindow(bar->window, false);
    }
}

TEST_F(GuiScrollTest, ValueFollowsTheOwnersPosition)
{
    struct Row {
        float first, last, current, valMin, valMax, val;
    };
    const Row rows[] = {
        {0, 6, 3, 0, 1, 0.5f},    {0, 6, 9, 0, 1, 1.0f},
        {0, 4, 1, 10, 20, 12.5f}, {0, 0, 0, 0, 1, 0.0f}, // a one-row list: no range, the value is the least one
        {3, 3, 3, 2, 8, 2.0f},                           // a memo with nothing to scroll
        {5, 2, 4, 1, 3, 1.0f},                           // a range turned over is no range either
    };
    for (const Row& r : rows) {
        GuiScrollBar* bar = OpenBar(Bar("VERTICAL", 180, 0), false);
        ASSERT_NE(bar, nullptr);
        bar->valMin = r.valMin, bar->valMax = r.valMax;
        bar->SetPosition(r.first, r.last, r.current);
        EXPECT_FLOAT_EQ(bar->val, r.val) << r.first << ".." << r.last << " at " << r.current;
        EXPECT_TRUE(std::isfinite(bar->indicator->screenY));
        guiManager.ShowWindow(bar->window, false);
    }
}

TEST_F(GuiScrollTest, LoadingKeepsTheValueInItsRange)
{
    GuiScrollBar* bar = OpenBar(Bar("VERTICAL", 180, -1, {"(valMin 5)", "(valMax 0)"}), false);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->valMax, 5.0f);
    EXPECT_EQ(bar->val, 5.0f);
    EXPECT_EQ(bar->type, GuiScrollBar::kTypeVertical);
}

TEST_F(GuiScrollTest, HeldButtonsScrollAtOnceThenRepeat)
{
    // Frames of 1/16 s, repeats after 0.25 s every 0.125 s: the press scrolls one line, the held
    // time is 0 one frame later and reaches 0.375, 0.5 and 0.625 in frames 7, 9 and 11.
    struct Row {
        const char* type;
        int x, y;            // the button pressed
        std::vector<int> at; // the owner's line after the press frame and each further frame
    };
    const Row rows[] = {
        {"VERTICAL", 300, 220, {1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 3, 4}},
        {"VERTICAL", 300, 20, {-1, -1, -1, -1, -1, -1, -1, -2, -2, -3, -3, -4}},
        {"HORIZONTAL", 110, 230, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, // a horizontal bar drives nothing
    };
    for (const Row& r : rows) {
        GuiScrollBar* bar = OpenBar(Bar(r.type, 180, 0, {"(scrollStart 0.25)", "(scrollInterval 0.125)"}));
        ASSERT_NE(bar, nullptr);
        MoveTo(r.x, r.y);
        Frame({Down(r.x, r.y)});
        std::vector<int> lines{owner->line};
        for (std::size_t i = 1; i < r.at.size(); ++i) {
            Frame({});
            lines.push_back(owner->line);
        }
        EXPECT_EQ(lines, r.at) << r.type << " at " << r.x << ", " << r.y;
        Frame({Up(r.x, r.y)});
        const int released = owner->line;
        for (int i = 0; i < 8; ++i) Frame({});
        EXPECT_EQ(owner->line, released) << "the release stops the repeats";
        EXPECT_EQ(bar->held, nullptr);
        guiManager.ShowWindow(bar->window, false);
    }
}

TEST_F(GuiScrollTest, DraggedIndicatorSendsAClampedFraction)
{
    struct Row {
        int trackH;
        int pressY, dragY;
        float fraction; // negative: no fraction is ever sent
    };
    // Track rows 31..210 (180 high) and a 20-pixel indicator: the centre travels 41..200.
    const Row rows[] = {
        {180, 41, 41, 0.0f},   {180, 41, 200, 1.0f}, {180, 41, 121, 80.0f / 159.0f},
        {180, 41, 5, 0.0f},    // dragged above the track
        {180, 41, 239, 1.0f},  // and below it
        {21, 195, 100, -1.0f}, // one pixel longer than the indicator: no room to drag
        {10, 205, 100, 1.0f},  // shorter than the indicator: clamped, never past the end
    };
    for (const Row& r : rows) {
        GuiScrollBar* bar = OpenBar(Bar("VERTICAL", r.trackH, 0));
        ASSERT_NE(bar, nullptr);
        MoveTo(300, r.pressY);
        Frame({Down(300, r.pressY)});
        Frame({Event::MouseMove(300, r.dragY, platform::kMouseLeft)});
        Frame({});
        EXPECT_EQ(bar->held, bar->indicator.get()) << "the drag holds the indicator";
        for (float f : owner->fractions) EXPECT_TRUE(f >= 0.0f && f <= 1.0f) << f;
        if (r.fraction < 0) {
            EXPECT_TRUE(owner->fractions.empty()) << "track " << r.trackH;
        } else {
            ASSERT_FALSE(owner->fractions.empty()) << "track " << r.trackH;
        }
        if (!owner->fractions.empty()) {
            EXPECT_FLOAT_EQ(owner->fractions.back(), r.fraction) << r.dragY;
        }
        Frame({Up(300, r.dragY)});
        EXPECT_EQ(bar->held, nullptr) << "the release ends the drag";
        guiManager.ShowWindow(bar->window, false);
    }
}

TEST_F(GuiScrollTest, BarAndOwnerForgetEachOtherWhenOneGoes)
{
    GuiScrollBar* bar = OpenBar(Bar("VERTICAL", 180, 0));
    ASSERT_NE(bar, nullptr);
    GuiWindow* window = bar->window;
    EXPECT_EQ(owner->verticalBar, bar);
    EXPECT_EQ(bar->owner, owner);
    ASSERT_TRUE(window->RemoveControl(owner));
    delete owner;
    EXPECT_EQ(bar->owner, nullptr);
    // Holding a button with the owner gone scrolls nothing and touches nothing freed.
    MoveTo(300, 220);
    Frame({Down(300, 220)});
    Frame({Up(300, 220)});

    auto* second = new LineOwner;
    second->name = "second";
    window->AddControl(second);
    ASSERT_TRUE(second->AttachScrollBar(bar));
    ASSERT_TRUE(window->RemoveControl(bar));
    delete bar;
    EXPECT_EQ(second->verticalBar, nullptr);
}

// A bar attached to a second owner leaves the first: the first neither keeps it nor touches it
// after the bar is freed (a window file can attach one bar twice; the window then frees its
// controls one by one).
TEST_F(GuiScrollTest, ABarTakenByASecondOwnerLeavesTheFirst)
{
    GuiScrollBar* bar = OpenBar(Bar("VERTICAL", 180, 0));
    ASSERT_NE(bar, nullptr);
    GuiWindow* window = bar->window;
    LineOwner* first = owner;
    auto* second = new LineOwner;
    second->name = "second";
    window->AddControl(second);
    ASSERT_TRUE(second->AttachScrollBar(bar));
    EXPECT_EQ(bar->owner, second);
    EXPECT_EQ(first->verticalBar, nullptr);
    ASSERT_TRUE(window->RemoveControl(bar));
    delete bar;
    EXPECT_EQ(second->verticalBar, nullptr);
    ASSERT_TRUE(window->RemoveControl(first));
    delete first; // its destructor tells no freed bar anything
}

TEST_F(GuiScrollTest, AbsurdTrackSizesStopAtTheIntegerRange)
{
    // A window made for half the screen doubles every size: a track of 2e9 units would be 4e9
    // pixels, past what a pixel row can hold.
    GeneratedGuiWindow w = FullScreenWindow("huge");
    w.screenSize = std::array<int, 2>{160, 120};
    w.size = std::array<int, 2>{160, 120};
    GeneratedGuiControl bar = Bar("VERTICAL", 180, 0.5f);
    // An empty value range keeps the indicator where the file put it (this checks the track).
    bar.keys = {"(type \"VERTICAL\")", "(posA 0 0)", "(sizeA 2000000000 2000000000)", "(valMax 0)"};
    w.controls = {bar};
    GuiWindow* window = Add(w, "data\\gui\\huge.gui");
    auto* b = dynamic_cast<GuiScrollBar*>(window->FindControl("bar", kGuiScrollBar));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->trackW, 2147483647);
    EXPECT_EQ(b->trackH, 2147483647);
    EXPECT_LT(b->trackTop, 0);
    EXPECT_EQ(b->indicator->bottom, 100) << "in place";
}

} // namespace
} // namespace guitest
