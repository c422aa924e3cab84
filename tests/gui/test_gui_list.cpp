// LIST: row layout, page moves of the wheel and the keys, selection, tag pictures, the scroll bar
// that follows the selection, and rows removed from inside their own event.
#include "GuiTestUtil.h"
#include "gui/GuiList.h"
#include "gui/GuiScrollBar.h"

namespace guitest {
namespace {

// Drives a LIST control with mouse, wheel and key events and compares its top row, selection and
// row placement with worked examples. ListOf builds the description, OpenList loads and shows it
// in a numbered window, and ShownRows reads the drawn rows back from the screen by their colours.
// The top and selection fields describe the view, and a vertical bar can both follow the selection
// and move it. Further tests cover a bar that names its owner too early, rows cleared by their own
// click, and a list read from a description file.
constexpr std::uint32_t RowColour(int i) { return 0x102000u + static_cast<std::uint32_t>(i) * 0x000010u; }

// A list at x 20..219 whose top edge is row 20, holding rows of 30 pixels (scale 1): visible
// rows of them fit. Row i is a LABEL "r<i>" whose face has the colour RowColour(i).
GeneratedGuiControl ListOf(int count, int visible, std::vector<std::string> keys = {})
{
    GeneratedGuiControl list;
    list.kind = "LIST";
    list.name = "list";
    // y is the bottom edge, counted down from the window's top: three visible rows give 20 + 3 *
    // 30 = 110 with height 90.
    list.x = 20, list.y = static_cast<float>(20 + visible * 30), list.w = 200,
    list.h = static_cast<float>(visible * 30);
    list.keys = std::move(keys);
    for (int i = 0; i < count; ++i) {
        GeneratedGuiControl row;
        row.kind = "LABEL";
        row.name = "r" + std::to_string(i);
        // Each row is declared in the first slot, screen rows 20..49; moving it to its own slot is
        // the list's layout work.
        row.x = 20, row.y = 50, row.w = 200, row.h = 30;
        row.images = {Solid("data\\gui\\row" + std::to_string(i), RowColour(i), 20, 50, 200, 30)};
        list.parts.push_back(row);
    }
    return list;
}

Event KeyDown(std::uint16_t scan, std::uint16_t vk = 0) { return Event::KeyDown(scan, vk); }

class GuiListTest : public GuiFixture {
protected:
    // Returns null without showing the window if the file gives no list, so callers assert first.
    // The window name and path carry the same number, which starts at 0 in each test because a new
    // fixture object is made; ClearListFromScript relies on lw0.
    GuiList* OpenList(const GeneratedGuiControl& list, std::vector<GeneratedGuiControl> more = {})
    {
        GeneratedGuiWindow w = FullScreenWindow("lw" + std::to_string(n_));
        w.controls = {list};
        for (auto& c : more) w.controls.push_back(std::move(c));
        GuiWindow* window = Add(w, "data\\gui\\lw" + std::to_string(n_++) + ".gui");
        auto* l = dynamic_cast<GuiList*>(window->FindControl("list", kGuiList));
        if (l) {
            EXPECT_TRUE(guiManager.ShowWindow(window, true));
        }
        return l;
    }
    // The rows shown, top to bottom, as the screen has them.
    std::vector<int> ShownRows(int visible)
    {
        // Samples the middle of each slot. A slot without a known row colour adds nothing, so the
        // result can be shorter than visible, and an empty list gives an empty vector.
        const auto img = Draw();
        std::vector<int> shown;
        for (int slot = 0; slot < visible; ++slot) {
            const std::uint32_t p = Pixel(img, 100, 20 + slot * 30 + 15);
            for (int i = 0; i < 20; ++i)
                if (p == RowColour(i)) shown.push_back(i);
        }
        return shown;
    }
    int n_ = 0;
};

TEST_F(GuiListTest, RowsStackFromTheTopAndStopAtTheBottom)
{
    GuiList* list = OpenList(ListOf(5, 3));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->RowCount(), 5);
    EXPECT_EQ(ShownRows(3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(list->visibleCount, 3);
    EXPECT_FALSE(list->rows[3]->control->visible);
    EXPECT_EQ(list->rows[1]->control->bottom, 80);

    // Fixed places for the first rows, even past the list's edge; the rest stack below them.
    GuiList* fixed = OpenList(ListOf(4, 3, {"(itemPos 100)", "(itemPos 10)", "(itemsSpace 5)"}));
    ASSERT_NE(fixed, nullptr);
    // itemPos gives a row's bottom edge from the list's top at 20: 20 + 100 = 120 and 20 + 10 =
    // 30. Row 3 then follows row 2 with 65 + 5 + 30 = 100.
    fixed->LayoutRows();
    EXPECT_EQ(fixed->rows[0]->control->bottom, 120) << "below the list's bottom edge (110)";
    EXPECT_EQ(fixed->rows[1]->control->bottom, 30);
    EXPECT_EQ(fixed->rows[2]->control->bottom, 65) << "30 + gap 5 + 30";
    EXPECT_EQ(fixed->rows[3]->control->bottom, 100);
    // Row 0 counts as visible although its bottom passes the list's edge.
    EXPECT_EQ(fixed->visibleCount, 4);
}

TEST_F(GuiListTest, WheelAndKeysMoveTheViewAndTheSelection)
{
    enum Action { kWheelDown, kWheelUp, kDown, kUp, kHome, kEnd, kPageUp, kPageDown };
    struct Row {
        int rows, visible;
        int top, selected; // before
        Action action;
        int topAfter, selectedAfter;
    };
    // With four rows visible the wheel moves the view by three, while a page key moves it by four
    // once the selection is at the view's edge. The largest top is rows - visible, 10 - 4 = 6;
    // when the view can't move, the wheel moves the selection by three instead, as in 7 + 3 = 10
    // clamped to 9.
    const Row rows[] = {
        {10, 4, 0, 2, kWheelDown, 3, 3},  // row 2 scrolled away: the nearest visible row
        {10, 4, 0, 1, kWheelDown, 3, 3},  //
        {10, 4, 6, 7, kWheelDown, 6, 9},  // the view at the bottom: the selection moves, clamped
        {10, 4, 6, 8, kWheelUp, 3, 6},    // row 8 below the view: its last visible row
        {10, 4, 2, 3, kWheelUp, 0, 3},    // still visible: kept
        {10, 4, 0, 2, kWheelUp, 0, 0},    // at the top: the selection moves up, clamped
        {5, 3, 0, 0, kWheelDown, 2, 2},   // five rows, three visible: rows 3-5 shown
        {10, 4, 0, 0, kPageDown, 0, 3},   // to the last visible row
        {10, 4, 0, 3, kPageDown, 4, 7},   // again: a page further
        {10, 4, 4, 6, kPageUp, 4, 4},     // to the top row
        {10, 4, 4, 4, kPageUp, 0, 0},     // again: a page back
        {10, 4, 0, -1, kDown, 0, 0},      // no selection: the first row, not the second
        {10, 4, 0, 3, kDown, 1, 4},       //
        {10, 4, 0, 0, kUp, 0, 0},         //
        {10, 4, 0, 5, kEnd, 6, 9},        //
        {10, 4, 6, 9, kHome, 0, 0},       //
        {1, 3, 0, 0, kWheelDown, 0, 0},   // one row
        {0, 3, 0, -1, kWheelDown, 0, -1}, // an empty list ignores everything
        {0, 3, 0, -1, kEnd, 0, -1},       //
    };
    for (const Row& r : rows) {
        GuiList* list = OpenList(ListOf(r.rows, r.visible));
        ASSERT_NE(list, nullptr);
        list->top = r.top;
        list->selected = r.selected;
        // top and selected are written directly, past the list's own methods, so the layout has to
        // be marked stale for the rows to be placed for the new top.
        list->layoutDirty = true;
        MoveTo(100, 25);
        using platform::kScanDown;
        switch (r.action) {
        case kWheelDown: Frame({Event::MouseWheel(-120, 100, 25)}); break;
        case kWheelUp: Frame({Event::MouseWheel(120, 100, 25)}); break;
        case kDown: Frame({KeyDown(platform::kScanDown, platform::kVkDown)}); break;
        case kUp: Frame({KeyDown(platform::kScanUp, platform::kVkUp)}); break;
        case kHome: Frame({KeyDown(0x147, platform::kVkHome)}); break;
        case kEnd: Frame({KeyDown(0x14F, platform::kVkEnd)}); break;
        case kPageUp: Frame({KeyDown(0x149, platform::kVkPageUp)}); break;
        case kPageDown: Frame({KeyDown(0x151, platform::kVkPageDown)}); break;
        }
        // Releases each key the table may have pressed, so none is still held when the next row's
        // list opens. The checks come after it, so a release must not move anything either.
        Frame({Event::KeyUp(platform::kScanDown), Event::KeyUp(platform::kScanUp), Event::KeyUp(0x147),
               Event::KeyUp(0x14F), Event::KeyUp(0x149), Event::KeyUp(0x151)});
        EXPECT_EQ(list->top, r.topAfter) << "row " << (&r - rows);
        EXPECT_EQ(list->selected, r.selectedAfter) << "row " << (&r - rows);
        if (r.rows == 5) {
            EXPECT_EQ(ShownRows(3), (std::vector<int>{2, 3, 4}));
        }
        guiManager.ShowWindow(list->window, false);
    }
    GuiList* empty = OpenList(ListOf(0, 3));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->SelectIndex(4), 0);
    EXPECT_EQ(empty->MoveSelection(2), 0);
    EXPECT_EQ(empty->ScrollToFraction(0.5f), 0.0f);
}

TEST_F(GuiListTest, ClickSelectsTheRowUnderTheMouse)
{
    GuiList* list = OpenList(ListOf(5, 3));
    ASSERT_NE(list, nullptr);
    // Screen row 70 lies in the second slot: (70 - 20) / 30 = 1.
    MoveTo(100, 70);
    Frame({Down(100, 70)});
    Frame({Up(100, 70)});
    EXPECT_EQ(list->selected, 1);
    MoveTo(100, 200); // outside the list: the selection stays
    Frame({Down(100, 200)});
    Frame({Up(100, 200)});
    EXPECT_EQ(list->selected, 1);
}

TEST_F(GuiListTest, TagPicturesNameTheRowState)
{
    GeneratedGuiControl tag;
    tag.partKey = "tagLeft";
    tag.x = 0, tag.y = 30, tag.w = 10, tag.h = 30;
    // A name is on or off for the mouse, then _sel for the selected row, then the row's tag. The
    // near misses have pictures in colours of their own, so choosing the wrong state shows up as a
    // wrong pixel.
    const char* names[] = {"off", "on", "off_sel", "on_sel", "on_sel_red", "off_red"};
    for (int i = 0; i < 6; ++i)
        tag.images.push_back(Solid("data\\gui\\tag" + std::to_string(i),
                                   0x400000u + 0x10u * static_cast<std::uint32_t>(i), 0, 30, 10, 30, names[i]));
    GeneratedGuiControl listDef = ListOf(3, 3);
    listDef.parts.insert(listDef.parts.begin(), tag);
    GuiList* list = OpenList(listDef);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tagLeft, nullptr);
    list->SetRowTag(1, "red");
    list->SelectIndex(1);
    MoveTo(100, 65); // over row 1 (its text part starts right of the tag)
    struct Row {
        int row;
        const char* name;
        int colourIndex;
    };
    const Row rows[] = {{0, "off", 0}, {1, "on_sel_red", 4}, {2, "off", 0}};
    const auto img = Draw();
    for (const Row& r : rows) {
        EXPECT_EQ(list->TagImageName(r.row), r.name);
        EXPECT_EQ(Pixel(img, 25, 20 + r.row * 30 + 15), 0x400000u + 0x10u * static_cast<std::uint32_t>(r.colourIndex))
            << r.name;
    }
    EXPECT_EQ(list->rows[0]->control->left, 30) << "rows start right of the left tag";
}

TEST_F(GuiListTest, ScrollBarFollowsAndDrivesTheSelection)
{
    GeneratedGuiControl bar;
    bar.partKey = "scrollBar";
    bar.name = "bar";
    bar.x = 230, bar.y = 110, bar.w = 20, bar.h = 90;
    bar.keys = {"(type \"VERTICAL\")", "(posA 230 90)", "(sizeA 20 50)"};
    GeneratedGuiControl down;
    down.partKey = "button_down";
    down.x = 230, down.y = 110, down.w = 20, down.h = 20;
    bar.parts = {down};
    GeneratedGuiControl listDef = ListOf(5, 3);
    listDef.parts.push_back(bar);
    GuiList* list = OpenList(listDef);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->verticalBar, nullptr) << "the list's own scrollBar key makes and attaches the bar";
    GuiScrollBar* b = list->verticalBar;
    EXPECT_EQ(b->owner, list);
    // The value is the selected index over the last index: 2 / 4 here, and 3 / 4 after the button.
    list->SelectIndex(2);
    EXPECT_FLOAT_EQ(b->val, 0.5f) << "row 2 of 0..4";
    // The down button covers screen rows 90..109 (bottom 110, height 20), so row 100 hits it.
    MoveTo(240, 100);
    Frame({Down(240, 100)});
    Frame({Up(240, 100)});
    EXPECT_EQ(list->selected, 3) << "the down button moves the selection";
    EXPECT_FLOAT_EQ(b->val, 0.75f);

    // One row: the bar's range is empty and its value the least one, not a division by zero.
    GeneratedGuiControl one = ListOf(1, 3);
    one.parts.push_back(bar);
    GuiList* single = OpenList(one);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(single->verticalBar, nullptr);
    // A value other than the expected one, so the 0 below must have been written by SelectIndex.
    single->verticalBar->val = 0.5f;
    single->SelectIndex(0);
    EXPECT_EQ(single->verticalBar->val, 0.0f);
}

TEST_F(GuiListTest, BarNamingItsOwnerBeforeItsTypeIsNotFollowed)
{
    GeneratedGuiControl bar;
    bar.kind = "SCROLL_BAR";
    bar.name = "bar";
    bar.x = 230, bar.y = 110, bar.w = 20, bar.h = 90;
    // Keys are applied in order, so the owner is asked to attach the bar before VERTICAL is known.
    bar.keys = {"(owner \"list\")", "(type \"VERTICAL\")"};
    GuiList* list = OpenList(ListOf(5, 3), {bar});
    ASSERT_NE(list, nullptr);
    auto* b = dynamic_cast<GuiScrollBar*>(list->window->FindControl("bar", kGuiScrollBar));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->owner, list) << "the bar knows its owner";
    EXPECT_EQ(list->verticalBar, nullptr) << "the owner refused a bar without a type";
    // Row 4 of 0..4 would set a following bar to 1.
    list->SelectIndex(4);
    EXPECT_EQ(b->val, 0.0f) << "the value does not follow";
}

int ClearListFromScript(lua_State* /*L*/)
{
    // A Lua C function gets no fixture pointer, so it finds the list through the global manager;
    // lw0 is the first window OpenList names. The kind filter is what permits the static_cast.
    if (GuiControl* c = guiManager.FindControl("lw0", "list", kGuiList)) static_cast<GuiList*>(c)->Clear();
    return 0;
}

TEST_F(GuiListTest, RowClearingItsListFromItsOwnClickIsSafe)
{
    GeneratedGuiControl listDef = ListOf(3, 3);
    for (auto& row : listDef.parts) {
        row.kind = "BUTTON";
        row.keys = {"(onClick \"ClearList\")", "(onUp \"NoteUp\")"};
    }
    lua_register(L, "ClearList", ClearListFromScript);
    Lua("ups = 0 function NoteUp() ups = ups + 1 end");
    GuiList* list = OpenList(listDef);
    ASSERT_NE(list, nullptr);
    GuiWindow* window = list->window;
    // Rows are controls of the window as well as of the list, so Clear must lower this count by
    // three.
    const std::size_t before = window->Controls().size();
    MoveTo(100, 40);
    Frame({Down(100, 40)});
    Frame({Up(100, 40)}); // onUp, then onClick clears the list while the row's update runs
    // A count of 1 shows that onUp ran before the rows were removed and did not run a second time.
    EXPECT_EQ(LuaString("ups"), "1");
    EXPECT_EQ(list->RowCount(), 0);
    EXPECT_EQ(window->Controls().size(), before - 3) << "the rows left the window";
    Frame({});
    EXPECT_TRUE(currentEventControl == nullptr || currentEventControl == list)
        << "no event points at a removed row once the list updated again";
    Draw();
    EXPECT_EQ(ShownRows(3), std::vector<int>{});
}

TEST_F(GuiListTest, DescribedListWithRowsAndBarLoads)
{
    // The description file form: fields inside a field are rows, (part KEY ...) a keyed part.
    const std::string text = R"D(
        (window "data\gui\menu.gui" (name "menu") (screenSize 320 240) (size 320 240)
            (field LIST "list" 20 110 200 90
                (field LABEL "r0" 20 50 200 30 (img "" "data\gui\r0" 16 32 0 20 50 200 30))
                (field LABEL "r1" 20 50 200 30 (img "" "data\gui\r1" 16 32 16 20 50 200 30))
                (part scrollBar "bar" 230 110 20 90 (key "(type \"VERTICAL\")") (key "(posA 230 90)")
                    (key "(sizeA 20 50)")
                    (part indicator "" 230 60 20 10 (img "off" "data\gui\ind" 200 0 0 230 60 20 10)))))D";
    std::vector<GuiWindowDescription> windows;
    std::string error;
    ASSERT_TRUE(ParseGuiWindowDescriptions(text, "menus.guigen", &windows, &error)) << error;
    ASSERT_EQ(windows.size(), 1u);
    WriteWindow(windows[0].window, windows[0].path);
    GuiWindow* menu = guiManager.AddGUI("data\\gui\\menu.gui", nullptr, false);
    auto* list = dynamic_cast<GuiList*>(menu->FindControl("list", kGuiList));
    ASSERT_NE(list, nullptr);
    // The scroll bar part is not counted as a row.
    EXPECT_EQ(list->RowCount(), 2);
    ASSERT_NE(list->verticalBar, nullptr);
    ASSERT_NE(list->verticalBar->indicator, nullptr);
    ASSERT_TRUE(guiManager.ShowWindow(menu, true));
    // Selecting the last of two rows sets the bar to 1 / 1 = 1, which moves the indicator to the
    // lower end of its track.
    list->SelectIndex(1);
    const auto img = Draw();
    EXPECT_EQ(Pixel(img, 100, 35), 0x102000u) << "row 0";
    EXPECT_EQ(Pixel(img, 100, 65), 0x102010u) << "row 1";
    EXPECT_EQ(Pixel(img, 240, 85), 0xc80000u) << "the indicator at the bottom of its track (rows 81..90)";
}

} // namespace
} // namespace guitest
