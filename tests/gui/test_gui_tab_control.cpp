// TAB_CONTROL and TAB_BUTTON: one selected tab, its images and its page; selection by presses,
// held back while an item hangs on the mouse when the control says so; the tab texts' colours.
#include "GuiTestUtil.h"
#include "core/text/Local.h"
#include "graphics/BitmapFont.h"
#include "graphics/FontFixtures.h"
#include "graphics/GraphicsSubsystem.h"
#include "gui/GuiTabControl.h"

namespace guitest {
namespace {

// The main colour tells the kind of image (green active, blue inactive, red page) and a smaller
// part the index, so a pixel of the wrong tab is noticed as well as one of the wrong state.
constexpr std::uint32_t kActive[] = {0x00a000, 0x00a010, 0x00a020};
constexpr std::uint32_t kInactive[] = {0x0000a0, 0x0010a0, 0x0020a0};
constexpr std::uint32_t kPage[] = {0xa00000, 0xa01000, 0xa02000};

// Judges a tab control by four pixels, one in each tab and one in the square the pages share, and
// by the log of the Lua hooks.
class GuiTabControlTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        // "%" is a glyph 6 pixels wide and 16 high, inked but for its last column and top row.
        testutil::WriteFile(dir.path() / "font.tga", fontfix::FontTga(128, 20, 16, {{7, 6, 6, 6}}));
        font.Load("font.tga", "a%sb");
        SetEngineMainFont(&font, false);
        Lua(R"(
            log = ""
            function Rec(s) log = log .. s .. ";" end
            function OnDown(n) Rec("down " .. n) end
            function OnClick(n) Rec("click " .. n) end
            function OnOver(n) Rec("over " .. n) end
        )");
    }
    void TearDown() override
    {
        // The windows go before the font their labels may use, and the engine forgets the font
        // while the member still exists.
        guiManager.Clear();
        ForgetEngineFont(&font);
        GuiFixture::TearDown();
    }

    // Three tabs side by side at the top (tab i: columns 10 + 70 i .. 69 + 70 i, rows 10..39),
    // each with an "active" and an "inactive" image, and a page per tab covering the same square
    // (columns and rows 100..199), whose hover is logged.
    GuiWindow* TabWindow(const std::string& name, std::vector<std::string> controlKeys,
                         std::vector<std::string> tabKeys = {}, bool withActiveImages = true)
    {
        GeneratedGuiWindow w = FullScreenWindow(name);
        // Red is the default text colour that the tabs inherit, and so the one expected where a
        // test gives no colour key for the state.
        w.keys = {"(fontColor 1 0 0 1)"};
        GeneratedGuiControl tabs;
        tabs.kind = "TAB_CONTROL";
        tabs.name = "tabs";
        tabs.keys = std::move(controlKeys);
        for (int i = 0; i < 3; ++i) {
            GeneratedGuiControl tab;
            // Makes the tab a part inside the control's definition instead of a control of the
            // window's own list.
            tab.partKey = "tab";
            tab.name = "t" + std::to_string(i);
            tab.x = 10.0f + 70.0f * static_cast<float>(i), tab.y = 40, tab.w = 60, tab.h = 30;
            tab.keys = tabKeys;
            tab.keys.push_back("(onDown \"OnDown\")");
            tab.keys.push_back("(onClick \"OnClick\")");
            const int x = static_cast<int>(tab.x);
            if (withActiveImages)
                tab.images.push_back(Solid("data\\gui\\a" + std::to_string(i), kActive[i], x, 40, 60, 30, "active"));
            tab.images.push_back(Solid("data\\gui\\i" + std::to_string(i), kInactive[i], x, 40, 60, 30, "inactive"));
            tabs.parts.push_back(tab);
        }
        w.controls.push_back(tabs);
        for (int i = 0; i < 3; ++i) {
            GeneratedGuiControl page;
            page.kind = "BUTTON";
            page.name = "p" + std::to_string(i);
            page.x = 100, page.y = 200, page.w = 100, page.h = 100;
            // The parent is the tab, not the tab control: this link is what makes the page appear
            // and vanish with its tab.
            page.keys = {"(parent \"t" + std::to_string(i) + "\")", "(onOver \"OnOver\")"};
            page.images = {Solid("data\\gui\\p" + std::to_string(i), kPage[i], 100, 200, 100, 100)};
            w.controls.push_back(page);
        }
        GuiWindow* window = Add(w, "data\\gui\\" + name + ".gui");
        EXPECT_TRUE(guiManager.ShowWindow(window, true));
        return window;
    }
    static GuiTabControl* Tabs(GuiWindow* w)
    {
        return dynamic_cast<GuiTabControl*>(w->FindControl("tabs", kGuiTabControl));
    }
    // The middle of the tab: it starts at 10 + 70 i and is 60 wide, so tab 2 spans 130 and 20 more
    // to its start at 150 and has its middle at 180.
    static int TabX(int i) { return 40 + 70 * i; }
    static constexpr int kTabY = 25;

    // The colour of each tab and of the page square.
    std::vector<std::uint32_t> Look()
    {
        const auto img = Draw();
        return {Pixel(img, TabX(0), kTabY), Pixel(img, TabX(1), kTabY), Pixel(img, TabX(2), kTabY),
                Pixel(img, 150, 150)};
    }
    // Moves first so that the tab is hovered before the press, and leaves the mouse on the tab
    // afterwards.
    void ClickTab(int i)
    {
        MoveTo(TabX(i), kTabY);
        Frame({Down(TabX(i), kTabY)});
        Frame({Up(TabX(i), kTabY)});
    }
    // Puts an item icon into the hand window (the manager then reports a carried item).
    void CarryItem()
    {
        // Not deleted here: the hand window takes it over and clearing the manager empties the
        // hand.
        auto* icon = new GuiControl;
        icon->kind |= kGuiDynamic;
        guiManager.HandWindow().AddControl(icon);
        ASSERT_NE(guiManager.GetCarriedItem(), nullptr);
    }

    BitmapFont font;
};

TEST_F(GuiTabControlTest, TheFirstTabIsSelectedAndOnlyItsPageLives)
{
    GuiWindow* w = TabWindow("tw", {});
    GuiTabControl* tabs = Tabs(w);
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->Tabs().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tabs->Tabs()[static_cast<std::size_t>(i)]->owner, tabs);
        EXPECT_EQ(tabs->Tabs()[static_cast<std::size_t>(i)]->name, "t" + std::to_string(i)) << "definition order";
    }
    EXPECT_EQ(Look(), (std::vector<std::uint32_t>{kActive[0], kInactive[1], kInactive[2], kPage[0]}));
    // All three pages lie under this point, so a hidden page that was still updated would add its
    // own entry.
    MoveTo(150, 150);
    EXPECT_EQ(LuaString("log"), "over p0;") << "the hidden pages are not updated";

    Lua("log = ''");
    ClickTab(2);
    EXPECT_EQ(LuaString("log"), "down t2;click t2;");
    EXPECT_EQ(tabs->activeTab, 2);
    EXPECT_EQ(Look(), (std::vector<std::uint32_t>{kInactive[0], kInactive[1], kActive[2], kPage[2]}));
    Lua("log = ''");
    MoveTo(150, 150);
    EXPECT_EQ(LuaString("log"), "over p2;");
}

TEST_F(GuiTabControlTest, ActiveTabKeyAndIndexesOutsideTheTabs)
{
    struct Row {
        std::vector<std::string> keys;
        // -100 is the marker because -1 is itself a value under test.
        std::int32_t setAfter; // -100: none
        std::vector<std::uint32_t> look;
    };
    // An index outside the tabs, 7 from the file or -1 from code, is not pulled back to a valid
    // one: no tab is selected and no page is drawn.
    const Row rows[] = {
        {{"(activeTab 1)"}, -100, {kInactive[0], kActive[1], kInactive[2], kPage[1]}},
        {{"(activeTab 7)"}, -100, {kInactive[0], kInactive[1], kInactive[2], 0}},
        {{}, -1, {kInactive[0], kInactive[1], kInactive[2], 0}},
        {{}, 2, {kInactive[0], kInactive[1], kActive[2], kPage[2]}},
    };
    int n = 0;
    for (const Row& r : rows) {
        GuiWindow* w = TabWindow("at" + std::to_string(n++), r.keys);
        if (r.setAfter != -100) Tabs(w)->SetActiveTab(r.setAfter);
        EXPECT_EQ(Look(), r.look) << "row " << n;
        // Closes this row's window, since the next one is drawn in the same place.
        ASSERT_TRUE(guiManager.ShowWindow(w, false));
    }
}

TEST_F(GuiTabControlTest, ACarriedItemHoldsTheTabsWhenTheControlSaysSo)
{
    struct Row {
        const char* key;
        bool carried;
        bool switches;
    };
    // The middle row has the same key as the first but an empty hand, which shows that the key
    // alone does not block the tabs.
    const Row rows[] = {
        {"(canChangeIfMoving 0)", true, false},
        {"(canChangeIfMoving 0)", false, true},
        {"(canChangeIfMoving 1)", true, true},
    };
    int n = 0;
    for (const Row& r : rows) {
        GuiWindow* w = TabWindow("cm" + std::to_string(n++), {r.key});
        if (r.carried) CarryItem();
        Lua("log = ''");
        MoveTo(TabX(2), kTabY);
        // The highlight obeys the same rule as the selection: a tab that can't be switched to
        // doesn't light up under the mouse.
        EXPECT_EQ(Tabs(w)->Tabs()[2]->IsHighlighted(), r.switches) << r.key << " carried " << r.carried;
        ClickTab(2);
        EXPECT_EQ(LuaString("log"), "down t2;click t2;") << "the tab's own hooks run in any case";
        EXPECT_EQ(Tabs(w)->activeTab, r.switches ? 2 : 0) << r.key << " carried " << r.carried;
        guiManager.RemoveWindow(w);
        guiManager.Clear(); // empties the hand as well
    }
}

TEST_F(GuiTabControlTest, ATabWithoutActiveImageHidesAllItsImages)
{
    GuiWindow* w = TabWindow("noact", {}, {}, false);
    // The selected tab is blank rather than falling back to its inactive image. The click below
    // shows the reverse: tab 0 gets its inactive image back and tab 1 goes blank.
    EXPECT_EQ(Look(), (std::vector<std::uint32_t>{0, kInactive[1], kInactive[2], kPage[0]}));
    ClickTab(1);
    EXPECT_EQ(Look(), (std::vector<std::uint32_t>{kInactive[0], 0, kInactive[2], kPage[1]}));
    (void)w;
}

TEST_F(GuiTabControlTest, TabTextsTakeTheirColourFromTheirState)
{
    localStrings.Set("tab.text", "%");
    struct Row {
        std::vector<std::string> tabKeys;
        int tab;    // the tab looked at
        bool hover; // the mouse over that tab
        std::uint32_t colour;
    };
    // In the last row both colours are set and the tab is hovered but not selected: the hover
    // colour wins over the inactive one.
    const Row rows[] = {
        {{}, 0, false, 0xff0000},                              // selected: the label's colour
        {{}, 1, false, 0xff0000},                              // not selected, no inactive colour
        {{"(fontColorInactive 0 0 1 1)"}, 1, false, 0x0000ff}, // not selected
        {{"(fontColorInactive 0 0 1 1)"}, 0, false, 0xff0000}, // selected
        {{"(fontColorSelect 0 1 0 1)"}, 1, true, 0x00ff00},    // hovered
        {{"(fontColorSelect 0 1 0 1)", "(fontColorInactive 0 0 1 1)"}, 2, true, 0x00ff00},
    };
    int n = 0;
    for (const Row& r : rows) {
        std::vector<std::string> keys = r.tabKeys;
        keys.push_back("(text \"tab.text\")");
        keys.push_back("(align \"center\")");
        GuiWindow* w = TabWindow("tx" + std::to_string(n++), {}, keys);
        // Without hover the mouse goes to (300, 230), outside the tabs and the page square.
        MoveTo(r.hover ? TabX(r.tab) : 300, r.hover ? kTabY : 230);
        GuiTabButton* tab = Tabs(w)->Tabs()[static_cast<std::size_t>(r.tab)];
        ASSERT_EQ(tab->Text(), "%") << "drawn as data";
        const auto img = Draw();
        // textY counts up from the bottom and image rows count down, so it is flipped and then
        // moved 8 rows up into the middle of the glyph. With H at 240 and textY at 200 the row is
        // 31.
        const int x = static_cast<int>(tab->textX), row = H - 1 - static_cast<int>(tab->textY) - 8;
        // The glyph has ink in columns 0 to 4, so column 2 is inked both in its plain place and
        // when hovering moves it one pixel left.
        EXPECT_EQ(Pixel(img, x + 2, row), r.colour) << "row " << n;
        // Hovered text moves one pixel left and up: its first column lies left of the text position.
        EXPECT_EQ(Pixel(img, x - 1, row) == r.colour, r.hover) << "row " << n;
        ASSERT_TRUE(guiManager.ShowWindow(w, false));
    }
}

TEST_F(GuiTabControlTest, EitherSideDestroyedFirstLeavesNoLink)
{
    GuiWindow* w = TabWindow("links", {});
    GuiTabControl* tabs = Tabs(w);
    GuiTabButton* t1 = tabs->Tabs()[1];
    // RemoveControl only takes the tab out of the window; the test then owns it and deletes it,
    // and the destructor must remove it from the control's list.
    ASSERT_TRUE(w->RemoveControl(t1));
    delete t1;
    ASSERT_EQ(tabs->Tabs().size(), 2u);
    ClickTab(2); // the tab list now holds t0 and t2
    // The index is the place in the shortened list: t2 was 2 and is now 1.
    EXPECT_EQ(tabs->activeTab, 1);
    GuiTabButton* t2 = tabs->Tabs()[1];
    ASSERT_TRUE(w->RemoveControl(tabs));
    delete tabs;
    // Cleared by the control's destructor. The click that follows would otherwise follow a pointer
    // to a deleted owner.
    EXPECT_EQ(t2->owner, nullptr);
    ClickTab(2);
    EXPECT_TRUE(t2->selected) << "an orphan tab keeps its state";
}

TEST_F(GuiTabControlTest, DescribedTabsAreWrittenAsTabParts)
{
    // The tabs have the places that TabX and kTabY expect. Each has just an "active" image, so the
    // one not selected draws nothing, and 0 176 0 is the 0x00b000 looked for at the end.
    const std::string text = R"D(
        (window "data\gui\desc.gui" (name "desc") (screenSize 320 240) (size 320 240)
            (field TAB_CONTROL "tabs" 0 0 0 0 (key "(activeTab 1)")
                (part tab "one" 10 40 60 30 (img "active" "data\gui\one" 0 160 0 10 40 60 30))
                (part tab "two" 80 40 60 30 (key "(onDown \"OnDown\")")
                    (img "active" "data\gui\two" 0 176 0 80 40 60 30))))D";
    std::vector<GuiWindowDescription> windows;
    std::string error;
    ASSERT_TRUE(ParseGuiWindowDescriptions(text, "tabs.guigen", &windows, &error)) << error;
    ASSERT_EQ(windows.size(), 1u);
    // The tabs count as parts of the one control and don't appear as controls of the window
    // description.
    ASSERT_EQ(windows[0].window.controls.size(), 1u);
    EXPECT_EQ(windows[0].window.controls[0].parts.size(), 2u);
    GuiWindow* w = Add(windows[0].window, windows[0].path);
    GuiTabControl* tabs = Tabs(w);
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->Tabs().size(), 2u);
    EXPECT_EQ(tabs->Tabs()[1]->onDown.Function(), "OnDown");
    ASSERT_TRUE(guiManager.ShowWindow(w, true));
    const auto img = Draw();
    EXPECT_EQ(Pixel(img, TabX(0), kTabY), 0u) << "the first tab is not the active one";
    EXPECT_EQ(Pixel(img, TabX(1), kTabY), 0x00b000u);
}

} // namespace
} // namespace guitest
