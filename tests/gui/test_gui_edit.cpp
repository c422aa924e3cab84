// EDIT: focus, typed text and keys, the width limit, text that crosses the 8-bit boundary, and
// the text and caret drawn in the focus colour.
#include <SDL_keyboard.h>

#include "GuiTestUtil.h"
#include "core/base/CodePage.h"
#include "graphics/BitmapFont.h"
#include "graphics/FontFixtures.h"
#include "graphics/GraphicsSubsystem.h"
#include "gui/GuiEdit.h"
#include "gui/GuiLabel.h"

namespace guitest {
namespace {

Event Key(std::uint16_t scan, std::uint16_t vk = 0) { return Event::KeyDown(scan, vk); }

class GuiEditTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        // Six glyphs of 6 pixels, 16 high; "c" has none.
        testutil::WriteFile(dir.path() / "font.tga", fontfix::FontTga(128, 20, 16, {{6, 6, 6, 6, 6, 6}}));
        font.Load("font.tga", "ab%s4_");
        SetEngineMainFont(&font, false);
    }
    void TearDown() override
    {
        keyboard.SetMultibyte(false);
        utf8Mode = 0;
        SDL_SetModState(KMOD_NONE);
        ForgetEngineFont(&font);
        GuiFixture::TearDown();
    }
    // A window with the field "e" at x 20..219, rows 31..60, and a button "b" below it.
    GuiEdit* OpenEdit(std::vector<std::string> keys = {})
    {
        GeneratedGuiWindow w = FullScreenWindow("ew" + std::to_string(n_));
        GeneratedGuiControl e;
        e.kind = "EDIT";
        e.name = "e";
        e.x = 20, e.y = 60, e.w = 200, e.h = 30;
        e.keys = std::move(keys);
        GeneratedGuiControl b;
        b.kind = "BUTTON";
        b.name = "b";
        b.x = 20, b.y = 120, b.w = 50, b.h = 30;
        w.controls = {e, b};
        GuiWindow* window = Add(w, "data\\gui\\ew" + std::to_string(n_++) + ".gui");
        auto* edit = dynamic_cast<GuiEdit*>(window->FindControl("e", kGuiEdit));
        if (edit) {
            EXPECT_TRUE(guiManager.ShowWindow(window, true));
        }
        return edit;
    }
    // Focuses the field with a click.
    void Click(int x, int y)
    {
        MoveTo(x, y);
        Frame({Down(x, y)});
        Frame({Up(x, y)});
    }
    // One frame of events, then one that lets every key up again.
    void Press(std::initializer_list<Event> events)
    {
        Frame(events);
        Frame({Event::KeyUp(platform::kScanLeft), Event::KeyUp(0x153), Event::KeyUp(0x147), Event::KeyUp(0x14F),
               Event::KeyUp(platform::kScanBackspace), Event::KeyUp(platform::kScanEscape), Event::KeyUp(0x4B)});
    }
    BitmapFont font;
    int n_ = 0;
};

TEST_F(GuiEditTest, KeysAndTypedTextEditAtTheCaret)
{
    ASSERT_EQ(font.TextWidth(0, "b"), 6.0f);
    struct Row {
        const char* text;
        int caret;
        std::vector<Event> events;
        std::u16string after;
        int caretAfter;
    };
    const Row rows[] = {
        {"", 0, {Event::Char('a'), Event::Char('b')}, u"ab", 2},
        {"ab", 1, {Event::Char('%'), Event::Char('s')}, u"a%sb", 3}, // a format is plain text
        {"abc", 3, {Key(0x153, platform::kVkDelete)}, u"ab", 2},     // del at the end deletes before
        {"abc", 1, {Key(0x153, platform::kVkDelete)}, u"ac", 1},
        {"abc", 1, {Key(platform::kScanBackspace)}, u"bc", 0},
        {"ab", 2, {Event::Char(8)}, u"a", 1}, // a typed backspace character
        {"ab", 2, {Key(platform::kScanLeft, platform::kVkLeft), Event::Char('a')}, u"ab", 1}, // the key wins
        {"ab", 2, {Key(0x147, platform::kVkHome)}, u"ab", 0},
        {"ab", 0, {Key(0x14F, platform::kVkEnd)}, u"ab", 2},
        {"ab", 2, {Event::Char('c')}, u"ab", 2},                // no glyph: nothing inserted
        {"ab", 2, {Event::Char(7), Event::Char(31)}, u"ab", 2}, // control characters are skipped
        {"ab", 2, {Key(platform::kScanEscape), Event::Char('a')}, u"ab", 2},
    };
    for (const Row& r : rows) {
        GuiEdit* edit = OpenEdit();
        ASSERT_NE(edit, nullptr);
        edit->SetText(r.text);
        edit->UpdateLayout();
        edit->caret = r.caret;
        edit->UpdateCaret();
        Click(100, 45);
        ASSERT_TRUE(edit->HasFocus());
        Frame(std::initializer_list<Event>{});
        for (const Event& e : r.events) {
            keyboard.HandleMessage(e);
            mouse.HandleMessage(e);
        }
        Press({});
        EXPECT_EQ(edit->Text(), r.after) << "from \"" << r.text << "\" row " << (&r - rows);
        EXPECT_EQ(edit->caret, r.caretAfter) << "from \"" << r.text << "\" row " << (&r - rows);
        guiManager.ShowWindow(edit->window, false);
    }
}

TEST_F(GuiEditTest, FocusComesByClickOrAsDefaultAndEscapeOrAButtonEndsIt)
{
    GuiEdit* edit = OpenEdit();
    ASSERT_NE(edit, nullptr);
    Frame({Event::Char('a')});
    EXPECT_EQ(edit->Text(), u"") << "no focus, no typing";
    Click(100, 45);
    EXPECT_TRUE(edit->HasFocus());
    Press({Key(platform::kScanEscape)});
    EXPECT_FALSE(edit->HasFocus());
    Click(100, 45);
    Click(40, 100); // pressing a button takes the keyboard away
    EXPECT_FALSE(edit->HasFocus());

    GuiEdit* byDefault = OpenEdit({"(default 1)"});
    ASSERT_NE(byDefault, nullptr);
    EXPECT_TRUE(byDefault->HasFocus()) << "the window's default control takes the keyboard when it opens";
}

TEST_F(GuiEditTest, NumLockDecidesWhatTheKeypadDoes)
{
    struct Row {
        bool numLock;
        std::u16string after;
        int caret;
    };
    const Row rows[] = {{true, u"ab4", 3}, {false, u"ab", 1}};
    for (const Row& r : rows) {
        SDL_SetModState(r.numLock ? KMOD_NUM : KMOD_NONE);
        GuiEdit* edit = OpenEdit({"(text \"ab\")"});
        ASSERT_NE(edit, nullptr);
        Click(100, 45);
        // The keypad 4: its scan code, and the digit as typed text only with Num Lock on.
        if (r.numLock)
            Press({Key(0x4B), Event::Char('4')});
        else
            Press({Key(0x4B, platform::kVkLeft)});
        EXPECT_EQ(edit->Text(), r.after) << "Num Lock " << r.numLock;
        EXPECT_EQ(edit->caret, r.caret) << "Num Lock " << r.numLock;
        guiManager.ShowWindow(edit->window, false);
    }
}

TEST_F(GuiEditTest, TextStopsAtTheFieldsShare)
{
    GuiEdit* edit = OpenEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->SetMaxWidthFactor(0.5f), 0.5f);
    EXPECT_EQ(edit->SetMaxWidthFactor(7.0f), 1.0f) << "clamped";
    EXPECT_EQ(edit->SetMaxWidthFactor(std::nanf("")), 1.0f) << "not a number changes nothing";
    edit->SetMaxWidthFactor(0.5f);
    Click(100, 45);
    for (int i = 0; i < 20; ++i) Frame({Event::Char('b')});
    // 100 pixels: 15 glyphs of 6 and the 6-pixel caret fit (96), a 16th would not (102).
    EXPECT_EQ(edit->Text().size(), 15u);
    EXPECT_FLOAT_EQ(edit->textWidth, 90.0f);
}

TEST_F(GuiEditTest, TextCrossesTheEightBitBoundary)
{
    GuiEdit edit;
    edit.SetText(std::string(2000, 'a').c_str());
    EXPECT_EQ(edit.Text().size(), 1023u);
    EXPECT_EQ(edit.caret, 1023);
    EXPECT_EQ(edit.GetText(), std::string(1023, 'a'));

    edit.SetText("x\xe9y"); // a byte of the code page
    EXPECT_EQ(edit.Text(), u"x\u00e9y");
    edit.InsertChar(u'\u0142'); // the font has no glyph for it: nothing
    EXPECT_EQ(edit.GetText(), "x\xe9y");

    // With the multibyte setting the 8-bit side is UTF-8 both ways; without it, characters
    // above 254 (typed while it was on) are left out and the rest keeps its order.
    keyboard.SetMultibyte(true);
    GuiEdit e;
    e.SetText("a\xc5\x82"
              "b\xc3\xbf");
    EXPECT_EQ(e.Text(), u"a\u0142b\u00ff");
    EXPECT_EQ(e.GetText(), "a\xc5\x82"
                           "b\xc3\xbf");
    keyboard.SetMultibyte(false);
    EXPECT_EQ(e.GetText(), "ab");
    keyboard.SetMultibyte(false);
}

TEST_F(GuiEditTest, TextAndCaretDrawInTheFocusColour)
{
    GuiEdit* edit = OpenEdit({"(text \"%s\")", "(fontColor 0 0 1 1)", "(fontColorActive 0 1 0 1)"});
    ASSERT_NE(edit, nullptr);
    const int row = H - 1 - static_cast<int>(edit->textY) - 8;
    auto img = Draw();
    EXPECT_EQ(Pixel(img, static_cast<int>(edit->textX) + 2, row), 0x0000ffu) << "without focus";
    EXPECT_EQ(Pixel(img, static_cast<int>(edit->textX) + 8, row), 0x0000ffu) << "\"%s\" is drawn as two glyphs";
    EXPECT_EQ(Pixel(img, static_cast<int>(edit->caretX) + 2, row), 0u) << "no caret";
    Click(100, 45);
    img = Draw();
    EXPECT_EQ(Pixel(img, static_cast<int>(edit->textX) + 2, row), 0x00ff00u) << "with focus";
    EXPECT_EQ(static_cast<int>(edit->caretX), static_cast<int>(edit->textX) + 12);
    EXPECT_EQ(Pixel(img, static_cast<int>(edit->caretX) + 2, row), 0x00ff00u) << "the caret, shown after the move";
}

TEST_F(GuiEditTest, Utf8TextTakesTheFontsWideGlyphs)
{
    utf8Mode = 1;
    BitmapFont wide; // glyphs for Unicode characters are made in UTF-8 mode
    testutil::WriteFile(dir.path() / "wide.tga", fontfix::FontTga(128, 20, 16, {{6, 6}}));
    wide.Load("wide.tga", "a\xc4\x85");
    SetEngineMainFont(&wide, false);
    GuiEdit* edit = OpenEdit();
    ASSERT_NE(edit, nullptr);
    Click(100, 45);
    Frame({Event::Char('a'), Event::Char(0x105), Event::Char(0x142)}); // the last has no glyph
    EXPECT_EQ(edit->Text(), u"a\u0105");
    EXPECT_EQ(edit->GetText(), "a\xc4\x85");
    EXPECT_FLOAT_EQ(edit->textWidth, 12.0f);
    SetEngineMainFont(&font, false);
    ForgetEngineFont(&wide);
    utf8Mode = 0;
}

} // namespace
} // namespace guitest
