// MEMO: paragraphs and colours, word wrap, UTF-8 lines split to the width, placing and scrolling
// the lines, the least capacity, texts drawn as data, files, the info memo showing hints, and list
// rows as high as their wrapped lines.
#include <iterator>

#include "GuiTestUtil.h"
#include "core/base/CodePage.h"
#include "core/text/Local.h"
#include "graphics/BitmapFont.h"
#include "graphics/FontFixtures.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/GuiImage.h"
#include "gui/GuiList.h"
#include "gui/GuiMemo.h"
#include "gui/GuiScrollBar.h"

namespace guitest {
namespace {

std::vector<std::string> LineTexts(const GuiMemo& memo)
{
    std::vector<std::string> out;
    for (const GuiMemoLine& line : memo.Lines()) {
        if (!line.wide) {
            out.push_back(line.text);
            continue;
        }
        std::string utf8;
        for (char16_t c : line.wideText) AppendUtf8(utf8, c);
        out.push_back(utf8);
    }
    return out;
}

class GuiMemoTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        // Four glyphs of 10 pixels, 16 high; blanks have no glyph and no width.
        testutil::WriteFile(dir.path() / "font.tga", fontfix::FontTga(128, 20, 16, {{10, 10, 10, 10}}));
        font.Load("font.tga", "ab%s");
        SetEngineMainFont(&font, false);
    }
    void TearDown() override
    {
        utf8Mode = 0;
        ForgetEngineFont(&font);
        GuiFixture::TearDown();
    }
    // A memo "m" at x 20..119 (100 wide), rows 21..84 (four lines of 16), and more controls.
    GuiMemo* OpenMemo(std::vector<std::string> keys = {}, std::vector<GeneratedGuiControl> more = {}, float w = 100,
                      float h = 64)
    {
        GeneratedGuiWindow win = FullScreenWindow("mw" + std::to_string(n_));
        GeneratedGuiControl m;
        m.kind = "MEMO";
        m.name = "m";
        m.x = 20, m.y = 20 + h, m.w = w, m.h = h;
        m.keys = std::move(keys);
        win.controls = {m};
        for (auto& c : more) win.controls.push_back(std::move(c));
        GuiWindow* window = Add(win, "data\\gui\\mw" + std::to_string(n_++) + ".gui");
        auto* memo = dynamic_cast<GuiMemo*>(window->FindControl("m", kGuiMemo));
        if (memo) {
            EXPECT_TRUE(guiManager.ShowWindow(window, true));
        }
        return memo;
    }
    // A list "list" at x 150..249 whose top edge is row 100 and bottom edge row 200, in the
    // window of a memo, with a row template "tmp" (a MEMO with the keys) 100 wide at (x, y) and h
    // high.
    GuiList* OpenListWithTemplate(float x, float y, float h, std::vector<std::string> keys = {})
    {
        GeneratedGuiControl list;
        list.kind = "LIST";
        list.name = "list";
        list.x = 150, list.y = 200, list.w = 100, list.h = 100;
        GeneratedGuiControl tmp;
        tmp.partKey = "memoTmp";
        tmp.name = "tmp";
        tmp.x = x, tmp.y = y, tmp.w = 100, tmp.h = h;
        tmp.keys = std::move(keys);
        list.parts = {tmp};
        GuiMemo* memo = OpenMemo({}, {list});
        return memo ? dynamic_cast<GuiList*>(memo->window->FindControl("list", kGuiList)) : nullptr;
    }
    // A row of the list made as the game's lists make theirs: a copy of the row template in the
    // list's window, laid out, given its text and appended.
    static GuiMemo* AddTextRow(GuiList& list, const char* text)
    {
        GuiWindow& window = *list.window;
        auto* row = static_cast<GuiMemo*>(list.rowTemplate->Clone().release());
        row->window = nullptr;
        window.AddControl(row);
        row->Layout(CurrentGuiScreen(), GuiScreenSize{window.refW, window.refH});
        row->SetText(text, 0, true);
        list.AddRow(row);
        return row;
    }
    BitmapFont font;
    int n_ = 0;
};

TEST_F(GuiMemoTest, ParagraphsTakeTheirColourOrTheOneBefore)
{
    GuiMemo* memo = OpenMemo({"(fontColor 0 0 1)"});
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->fontColor, 0xff0000ffu) << "three values: opaque";
    memo->SetText("ab|ba", 0, true);
    memo->AddText("aa", 0xffff0000u, true);
    memo->AddText("bb", 0, true);
    ASSERT_EQ(memo->Paragraphs().size(), 4u);
    EXPECT_EQ(LineTexts(*memo), (std::vector<std::string>{"ab", "ba", "aa", "bb"}));
    const std::uint32_t colours[] = {0xff0000ffu, 0xff0000ffu, 0xffff0000u, 0xffff0000u};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(memo->Lines()[i].colour, colours[i]) << i;
    memo->Clear();
    EXPECT_TRUE(memo->Lines().empty());
    EXPECT_TRUE(memo->Paragraphs().empty());
}

TEST_F(GuiMemoTest, WordsWrapToTheMemosWidth)
{
    struct Row {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string longWord(2000, 'a'), manyBlanks(300, ' ');
    const Row rows[] = {
        {"aaaa aaaa aaaa aaaa aaaa", {"aaaa aaaa", "aaaa aaaa", "aaaa"}}, // two words of 40 and a blank fit in 100
        {"aaaaaaaaaaaaa", {"aaaaaaaaaaaaa"}},                             // wider than the memo: alone, uncut
        {"b aaaaaaaaaaaaa b", {"b", "aaaaaaaaaaaaa", " b"}},              // only a re-read word drops its blanks
        {"aaaa  aaaa aaaa", {"aaaa  aaaa", "aaaa"}}, // the blanks before a wrapped word are dropped
        {"ab  ", {"ab  "}},                          // blanks after the last word stay
        {"", {""}},                                  // an empty paragraph is one empty line
        {"a\tb", {"a    b"}},                        // a tab is four blanks
        {"%s %s", {"%s %s"}},                        // a format is plain text
        {longWord, {longWord}},                      // no buffer limits
        {"a" + manyBlanks + "b", {"a" + manyBlanks + "b"}},
    };
    GuiMemo* memo = OpenMemo();
    ASSERT_NE(memo, nullptr);
    ASSERT_EQ(memo->screenW, 100.0f);
    for (const Row& r : rows) {
        memo->SetText(r.text.c_str(), 0, true);
        EXPECT_EQ(LineTexts(*memo), r.lines) << "\"" << r.text.substr(0, 40) << "\"";
    }
    memo->SetText("aaaa aaaa aaaa", 0, false);
    EXPECT_EQ(LineTexts(*memo), std::vector<std::string>{"aaaa aaaa aaaa"}) << "without wrap: one line, never split";

    // A narrower memo wraps its kept paragraphs again.
    memo->SetText("aaaa aaaa aaaa", 0, true);
    memo->w = 50, memo->screenW = 50;
    memo->Refresh();
    EXPECT_EQ(LineTexts(*memo), (std::vector<std::string>{"aaaa", "aaaa", "aaaa"}));
}

TEST_F(GuiMemoTest, Utf8LinesSplitWhereTheyPassTheWidth)
{
    utf8Mode = 1;
    BitmapFont wideFont; // glyphs for UTF-8 text must be made in UTF-8 mode
    testutil::WriteFile(dir.path() / "wide.tga", fontfix::FontTga(128, 20, 16, {{10, 10, 10}}));
    wideFont.Load("wide.tga", "a\xc4\x85\xc5\x82"); // a, a-ogonek, l-stroke
    SetEngineMainFont(&wideFont, false);
    GuiMemo* memo = OpenMemo();
    ASSERT_NE(memo, nullptr);
    std::string thirteen;
    for (int i = 0; i < 13; ++i) thirteen += "\xc4\x85";
    struct Row {
        std::string text;
        bool wrap;
        std::vector<std::string> lines;
    };
    std::string ten, three;
    for (int i = 0; i < 10; ++i) ten += "\xc4\x85";
    for (int i = 0; i < 3; ++i) three += "\xc4\x85";
    const Row rows[] = {
        {thirteen, false, {ten, three}},                              // 130 pixels: 100 and 30
        {thirteen, true, {ten, three}},                               // the long word is split as well
        {"a \xc5\x82 " + thirteen, true, {"a \xc5\x82", ten, three}}, //
        {"\xc5\x82\xc5\x82", false, {"\xc5\x82\xc5\x82"}},            //
    };
    for (const Row& r : rows) {
        memo->SetText(r.text.c_str(), 0, r.wrap);
        EXPECT_EQ(LineTexts(*memo), r.lines) << r.text << " wrap " << r.wrap;
        for (const GuiMemoLine& line : memo->Lines()) EXPECT_TRUE(line.wide);
    }
    SetEngineMainFont(&font, false);
    ForgetEngineFont(&wideFont);
}

TEST_F(GuiMemoTest, LinesArePlacedByTheirAlignment)
{
    struct Row {
        const char* alignH;
        const char* alignV;
        float x;         // of the line "ab" (20 pixels)
        int firstBottom; // row of the first line's bottom; two lines of 16
    };
    // The memo: L 20, R 119, T 21, B 84 on the 240-row screen.
    const Row rows[] = {
        {"left", "top", 20, 37},
        {"right", "bottom", 99, 68},     // the last line's bottom on the bottom row 84
        {"center", "center", 59.5f, 52}, // ((20 - 119) - 20) / 2 + 119; top trunc(21 + (63 - 32) / 2) = 36
        {"nonsense", "nonsense", 20, 37},
    };
    for (const Row& r : rows) {
        GuiMemo* memo =
            OpenMemo({std::string("(alignH \"") + r.alignH + "\")", std::string("(alignV \"") + r.alignV + "\")"});
        ASSERT_NE(memo, nullptr);
        memo->SetText("ab|ab", 0, true);
        memo->PlaceLines();
        EXPECT_FLOAT_EQ(memo->Lines()[0].x, r.x) << r.alignH;
        EXPECT_FLOAT_EQ(memo->Lines()[0].y, static_cast<float>(H - r.firstBottom)) << r.alignV;
        EXPECT_FLOAT_EQ(memo->Lines()[1].y, static_cast<float>(H - r.firstBottom - 16)) << r.alignV;
        guiManager.ShowWindow(memo->window, false);
    }
}

TEST_F(GuiMemoTest, CapacityIsAtLeastOneLine)
{
    struct Row {
        std::vector<std::string> keys;
        int capacity;
    };
    const Row rows[] = {
        {{}, 4},
        {{"(lineSpace 4)"}, 3},   // (4 + 64) / 20
        {{"(lineSpace -8)"}, 7},  // (-8 + 64) / 8
        {{"(lineSpace -16)"}, 1}, // no height per line
        {{"(lineSpace -30)"}, 1}, // less than none
        {{"(fontSize 0)"}, 1},
    };
    for (const Row& r : rows) {
        GuiMemo* memo = OpenMemo(r.keys);
        ASSERT_NE(memo, nullptr);
        memo->SetText("a|a|a|a|a|a|a|a|a|a", 0, true);
        memo->PlaceLines();
        EXPECT_EQ(memo->capacity, r.capacity) << (r.keys.empty() ? "" : r.keys[0]);
        EXPECT_GE(memo->shown, 1);
        guiManager.ShowWindow(memo->window, false);
    }
}

TEST_F(GuiMemoTest, WheelAndBarScrollByWholeLines)
{
    GeneratedGuiControl bar;
    bar.partKey = "scrollBar";
    bar.name = "bar";
    bar.x = 130, bar.y = 84, bar.w = 10, bar.h = 64;
    bar.keys = {"(type \"VERTICAL\")"};
    GuiMemo* memo = OpenMemo({}, {});
    ASSERT_NE(memo, nullptr);
    // The bar through the memo's own key, in a second memo.
    GeneratedGuiWindow win = FullScreenWindow("barred");
    GeneratedGuiControl m;
    m.kind = "MEMO";
    m.name = "m";
    m.x = 20, m.y = 84, m.w = 100, m.h = 64;
    m.parts = {bar};
    win.controls = {m};
    GuiWindow* window = Add(win, "data\\gui\\barred.gui");
    auto* barred = dynamic_cast<GuiMemo*>(window->FindControl("m", kGuiMemo));
    ASSERT_NE(barred, nullptr);
    ASSERT_NE(barred->verticalBar, nullptr);
    guiManager.ShowWindow(memo->window, false);
    ASSERT_TRUE(guiManager.ShowWindow(window, true));

    barred->SetText("a|a|a|a|a|a|a|a|a|a", 0, true);
    barred->PlaceLines();
    EXPECT_TRUE(barred->verticalBar->visible) << "ten lines, four fit";
    const int expected[] = {3, 6, 6};
    for (int want : expected) {
        MoveTo(60, 50);
        Frame({Event::MouseWheel(-120, 60, 50)});
        Draw();
        EXPECT_EQ(barred->first, want);
    }
    EXPECT_FLOAT_EQ(barred->verticalBar->val, 1.0f);
    barred->ScrollToFraction(0.5f);
    EXPECT_EQ(barred->first, 3);
    barred->ScrollToFraction(std::nanf(""));
    EXPECT_EQ(barred->first, 0);
    Frame({Event::MouseWheel(120, 60, 50)});
    EXPECT_EQ(barred->first, 0) << "nothing above the top";

    barred->SetText("a|a", 0, true);
    barred->PlaceLines();
    EXPECT_FALSE(barred->verticalBar->visible) << "everything fits";
    EXPECT_EQ(barred->ScrollDown(3), 0);
    barred->ScrollToFraction(1.0f);
    EXPECT_EQ(barred->verticalBar->val, 0.0f) << "nothing to scroll: the least value";
}

TEST_F(GuiMemoTest, TextsAreDrawnAsDataWithTheirShadow)
{
    GuiMemo* memo = OpenMemo({"(fontShadow 1)", "(fontColor 0 1 0 1)", "(text \"%s%s\")"});
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(LineTexts(*memo), std::vector<std::string>{"%s%s"});
    const auto img = Draw();
    const GuiMemoLine& line = memo->Lines()[0];
    const int row = H - 1 - static_cast<int>(line.y) - 8;
    EXPECT_EQ(Pixel(img, static_cast<int>(line.x) + 2, row), 0x00ff00u) << "the first glyph";
    EXPECT_EQ(Pixel(img, static_cast<int>(line.x) + 35, row), 0x00ff00u) << "the fourth glyph: four were drawn";
    EXPECT_EQ(Pixel(img, static_cast<int>(line.x) + 41, row), 0u) << "the shadow is black";
    EXPECT_EQ(Pixel(img, static_cast<int>(line.x) + 45, row), 0u) << "nothing after the text";
}

TEST_F(GuiMemoTest, FilesLoadLineByLine)
{
    testutil::WriteFile(dir.path() / "data" / "notes.txt", std::string("ab\r\nba|aa\n\nb"));
    GuiMemo* memo = OpenMemo({"(file \"data\\\\notes.txt\")"});
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(LineTexts(*memo), (std::vector<std::string>{"ab", "ba", "aa", "", "b"}));
    testutil::TempDir outside; // a file that exists, but not in the game or save directory
    testutil::WriteFile(outside.path() / "outside.txt", std::string("ab"));
    const std::string outsidePath = (outside.path() / "outside.txt").string();
    const char* refused[] = {"data\\missing.txt", outsidePath.c_str(), "..\\..\\..\\..\\..\\etc\\hostname"};
    for (const char* name : refused) {
        memo->SetText("ab", 0, true);
        memo->LoadFile(name);
        EXPECT_TRUE(memo->Lines().empty()) << name << ": missing or outside the game: an empty memo";
    }
}

TEST_F(GuiMemoTest, InfoMemoShowsTheHintOfTheHoveredControl)
{
    localStrings.Set("tip.b", "ab ab");
    GeneratedGuiControl button;
    button.kind = "BUTTON";
    button.name = "b";
    button.x = 150, button.y = 200, button.w = 40, button.h = 40;
    button.keys = {"(hint \"tip.b\")"};
    GuiMemo* memo = OpenMemo({"(default)"}, {button});
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(guiManager.infoMemo, memo);
    MoveTo(170, 180);
    EXPECT_EQ(LineTexts(*memo), std::vector<std::string>{"ab ab"});
    EXPECT_EQ(memo->Lines()[0].colour, 0xff90e6f5u);
    guiManager.SetInfoText(nullptr);
    EXPECT_TRUE(memo->Lines().empty());
    guiManager.AddInfoText("ab", 0xff112233u);
    guiManager.AddInfoText("ba");
    EXPECT_EQ(LineTexts(*memo), (std::vector<std::string>{"ab", "ba"}));

    GuiWindow* window = memo->window;
    guiManager.RemoveWindow(window);
    EXPECT_EQ(guiManager.infoMemo, nullptr) << "a deleted memo is no longer the info memo";
    guiManager.SetInfoText("ab"); // dropped, touches nothing freed
}

TEST_F(GuiMemoTest, AListRowWhoseTextWrapsIsAsHighAsItsLines)
{
    // The list's row template is 100 wide and 20 high, room for one line of 16. Four words of 20
    // pixels fill a line (a fifth would reach the width): five words take two lines.
    GuiList* l = OpenListWithTemplate(150, 120, 20);
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->rowTemplate, nullptr);

    struct Row {
        const char* text;
        int lines;
        int bottom; // the row's bottom edge; 0: below the list, not shown
    };
    const Row rows[] = {
        {"ab", 1, 120},
        {"ab ab ab ab ab", 2, 152}, // 120 + two lines of 16
        {"ab", 1, 172},
        {"ab ab ab ab ab", 2, 0}, // would end on row 204
    };
    for (const Row& r : rows) AddTextRow(*l, r.text);
    l->LayoutRows();
    EXPECT_EQ(l->visibleCount, 3);
    int lastLineBottom = 100; // the rows of every line shown, top to bottom, never overlap
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        auto* row = dynamic_cast<GuiMemo*>(l->rows[i]->control);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(static_cast<int>(row->Lines().size()), rows[i].lines);
        ASSERT_EQ(row->visible, rows[i].bottom != 0);
        if (!row->visible) continue;
        EXPECT_EQ(row->bottom, rows[i].bottom);
        row->PlaceLines();
        EXPECT_EQ(row->shown, rows[i].lines) << "every line of the row is drawn";
        for (int k = row->first; k < row->first + row->shown; ++k) {
            const int lineBottom = H - static_cast<int>(row->Lines()[static_cast<std::size_t>(k)].y);
            EXPECT_GE(lineBottom - 16, lastLineBottom) << "line " << k << " begins below the line before it";
            EXPECT_LE(lineBottom, row->bottom + 1) << "line " << k << " inside its row";
            lastLineBottom = lineBottom;
        }
    }
}

TEST_F(GuiMemoTest, AListRowGrowsNoHigherThanItsList)
{
    // Seven lines of 16 would take 112 rows; the list is 100 high. The row fills the list and
    // shows the six lines that fit, as a memo of that height does.
    GuiList* l = OpenListWithTemplate(150, 120, 20);
    ASSERT_NE(l, nullptr);
    GuiMemo* row = AddTextRow(*l, "ab ab ab ab|ab|ab|ab|ab|ab|ab");
    l->LayoutRows();
    ASSERT_EQ(row->Lines().size(), 7u);
    EXPECT_EQ(l->visibleCount, 1);
    EXPECT_TRUE(row->visible);
    EXPECT_EQ(row->bottom, 200);
    EXPECT_EQ(row->top, 101);
    row->PlaceLines();
    EXPECT_EQ(row->shown, 6);
}

TEST_F(GuiMemoTest, ListRowTemplateBelongsToTheListAlone)
{
    GuiList* l = OpenListWithTemplate(0, 30, 30, {"(alignH \"right\")", "(default)"});
    ASSERT_NE(l, nullptr);
    auto* t = dynamic_cast<GuiMemo*>(l->rowTemplate.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->window, nullptr);
    EXPECT_EQ(t->alignH, GuiMemo::kRight);
    EXPECT_EQ(l->window->FindControl("tmp", 0), nullptr) << "not one of the window's controls";
    EXPECT_NE(guiManager.infoMemo, t) << "a template is no info memo";
    guiManager.RemoveWindow(l->window);
    guiManager.SetInfoText("ab"); // nothing freed is reached
}

} // namespace
} // namespace guitest
