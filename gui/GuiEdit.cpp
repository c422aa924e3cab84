/*
 * Edits one line of text by caret index and turns that index into screen positions for drawing.
 * Layout finds where the text stands in the control, UpdateCaret measures the text on both sides
 * of the caret, and Render draws from the stored results without measuring again. The editing
 * methods therefore finish a change with UpdateCaret, and InsertChar relies on the widths it left
 * behind. Once a frame Update handles focus and, while the field has it, offers the keys to
 * HandleKey first and to TypeCharacters when no key was handled. SetText changes the text and
 * caret index alone, so the positions stay old until UpdateLayout runs.
 */
#include "gui/GuiEdit.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/base/CodePage.h"
#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/engine/Display.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "graphics/BitmapFont.h"
#include "graphics/GraphicsSubsystem.h"
#include "gui/GuiWindow.h"
#include "platform/Events.h"

namespace {

// A missing string becomes "", so callers can build a string or view from the result without a
// null check.
const char* NextText(ParconCursor& cursor)
{
    const char* text = cursor.NextString();
    return text ? text : "";
}

std::uint32_t ReadColour(ParconCursor& cursor)
{
    // The four reads are separate declarators because those run in order; as arguments of one call
    // their order would be unspecified and the channels could swap.
    const float r = cursor.NextFloat(), g = cursor.NextFloat(), b = cursor.NextFloat(), a = cursor.NextFloat();
    return PackColor(r, g, b, a);
}

// Typed text arrives as Unicode units in these modes; the 8-bit side is UTF-8 then.
bool UnicodeText() { return keyboard.Multibyte() || utf8Mode != 0; }

} // namespace

// The window's font values go in before the list is read, so a font key in the control's own list
// overrides them. fontColorActive is not inherited and keeps its default unless the list sets it.
void GuiEdit::Load(ParconCursor& cursor)
{
    if (window) {
        fontColor = window->fontColor;
        fontSize = window->fontSize;
        fontOffset = window->fontOffset;
    }
    GuiControl::Load(cursor);
}

// Returns true when the key was consumed here; other keys go to the base class, whose answer is
// passed on.
bool GuiEdit::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName) return false;
    const std::string_view key(keyName);
    if (key == "text") {
        SetText(NextText(cursor));
    } else if (key == "fontOffset") {
        fontOffset = cursor.NextFloat();
    } else if (key == "fontSize") {
        fontSize = cursor.NextFloat();
    } else if (key == "fontColor") {
        fontColor = ReadColour(cursor);
    } else if (key == "fontColorActive") {
        fontColorActive = ReadColour(cursor);
    } else if (key == "fontShadow") {
        fontShadow = cursor.NextInt() != 0;
    } else {
        return GuiControl::ReadKey(cursor);
    }
    return true;
}

std::unique_ptr<GuiControl> GuiEdit::Clone() const
{
    auto control = std::make_unique<GuiEdit>();
    control->CopyFrom(*this);
    return control;
}

void GuiEdit::SetText(const char* text)
{
    text_.clear();
    if (text) {
        if (UnicodeText()) {
            text_ = Utf8ToWide(text, kMaxLength);
        } else {
            const std::string_view bytes(text);
            // The cast through unsigned char keeps high bytes in 128 to 255: byte 0xE9 becomes
            // 0x00E9, where a signed char would widen to 0xFFE9.
            for (std::size_t i = 0; i < bytes.size() && i < static_cast<std::size_t>(kMaxLength); ++i)
                text_.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i])));
        }
    }
    caret = static_cast<std::int32_t>(text_.size());
}

std::string GuiEdit::GetText() const
{
    std::string out;
    if (UnicodeText()) {
        for (char16_t c : text_) {
            // Each character is encoded on its own first, so the limit cuts between characters:
            // with 1022 bytes written, a two-byte character ends the loop instead of leaving half
            // a sequence.
            std::string one;
            AppendUtf8(one, c);
            if (out.size() + one.size() > static_cast<std::size_t>(kMaxLength)) break; // the script's buffer
            out += one;
        }
    } else {
        for (char16_t c : text_)
            if (c < 255) out.push_back(static_cast<char>(c));
    }
    return out;
}

float GuiEdit::SetMaxWidthFactor(float f)
{
    // NaN is tested first because std::clamp would hand it back unchanged. Passing NaN leaves the
    // factor alone and returns the present one; 1.5 is stored as 1.
    if (!std::isnan(f)) maxWidthFactor = std::clamp(f, 0.0f, 1.0f);
    return maxWidthFactor;
}

bool GuiEdit::HasFocus() const { return window && window->focusControl == this; }

void GuiEdit::Focus()
{
    if (window) window->focusControl = this;
}

// The result is not yet multiplied by fontSize; callers do that. Without a font, or for an empty
// part, it is 0.
float GuiEdit::Width(const std::u16string& part) const
{
    const BitmapFont* font = engineMainFont;
    return font && !part.empty() ? font->TextWidthWide(fontOffset, part.c_str()) : 0.0f;
}

void GuiEdit::UpdateLayout()
{
    const BitmapFont* font = engineMainFont;
    textX = static_cast<float>(left);
    const double lineH = font ? std::trunc(static_cast<double>(font->Height()) * fontSize) : 0.0;
    const double span = static_cast<double>(bottom) - top;
    textY = static_cast<float>(GetScreenHeight() - (bottom - std::trunc((span - lineH) / 2)));
    textZ = 0;
    UpdateCaret();
    caretWidth = Width(u"_") * fontSize;
}

// Restarts the blink, so the caret is visible right after an edit or move. The index is clamped
// for measuring without changing caret itself. With 30 before the caret, 50 after it and fontSize
// 1.5, the caret stands 45 right of textX and textWidth is 120.
void GuiEdit::UpdateCaret()
{
    blinkTime = 0;
    const std::size_t at =
        static_cast<std::size_t>(std::clamp<std::int32_t>(caret, 0, static_cast<std::int32_t>(text_.size())));
    const float before = Width(text_.substr(0, at)), after = Width(text_.substr(at));
    caretX = textX + before * fontSize;
    caretY = textY;
    caretZ = textZ;
    textWidth = (before + after) * fontSize;
}

void GuiEdit::ClampCaret() { caret = std::clamp<std::int32_t>(caret, 0, static_cast<std::int32_t>(text_.size())); }

void GuiEdit::InsertChar(char16_t c)
{
    ClampCaret();
    const BitmapFont* font = engineMainFont;
    if (!font || static_cast<int>(text_.size()) >= kMaxLength || caret >= kMaxLength) return;
    bool own = false;
    font->FindGlyph(c, &own);
    if (!own) return; // the font cannot show it
    // The character's advance as drawn (at the field's font size), so the text and the caret
    // never pass the field's share.
    const char16_t one[2] = {c, 0};
    const float width = font->TextWidthWide(fontOffset, one) * fontSize;
    // Room for the caret is counted too, and an exact fit is accepted. In a field 200 wide with
    // factor 0.5 the limit is 100: with text 85 and caret 8, a character 7 wide goes in and one 8
    // wide is refused.
    if (width + textWidth + caretWidth > static_cast<float>(right - left) * maxWidthFactor) return;
    text_.insert(text_.begin() + caret, c);
    ++caret;
    UpdateCaret();
}

void GuiEdit::DeleteBefore()
{
    ClampCaret();
    if (caret > 0) {
        text_.erase(text_.begin() + (caret - 1));
        --caret;
    }
    UpdateCaret();
}

// At the end of the text there is nothing to the right, so the character before the caret goes
// instead; an empty text stays empty.
void GuiEdit::DeleteAt()
{
    ClampCaret();
    if (caret < static_cast<std::int32_t>(text_.size()))
        text_.erase(text_.begin() + caret);
    else if (caret > 0)
        return DeleteBefore();
    UpdateCaret();
}

void GuiEdit::Left()
{
    ClampCaret();
    caret = std::max(caret - 1, 0);
    UpdateCaret();
}

void GuiEdit::Right()
{
    ClampCaret();
    caret = std::min(caret + 1, static_cast<std::int32_t>(text_.size()));
    UpdateCaret();
}

void GuiEdit::Home()
{
    caret = 0;
    UpdateCaret();
}

void GuiEdit::End()
{
    caret = static_cast<std::int32_t>(text_.size());
    UpdateCaret();
}

// Looks at one pressed key per frame. False means the frame's characters may still be typed.
bool GuiEdit::HandleKey()
{
    static const int kEscape = Keyboard::KeyCode("esc"), kEnter = Keyboard::KeyCode("enter"),
                     kBackspace = Keyboard::KeyCode("backspace");
    struct Nav {
        int key, keypad;
        void (GuiEdit::*action)();
    };
    static const Nav kNav[] = {
        {Keyboard::KeyCode("del"), Keyboard::KeyCode("ndel"), &GuiEdit::DeleteAt},
        {Keyboard::KeyCode("home"), Keyboard::KeyCode("nhome"), &GuiEdit::Home},
        {Keyboard::KeyCode("end"), Keyboard::KeyCode("nend"), &GuiEdit::End},
        {Keyboard::KeyCode("left"), Keyboard::KeyCode("nleft"), &GuiEdit::Left},
        {Keyboard::KeyCode("right"), Keyboard::KeyCode("nright"), &GuiEdit::Right},
    };
    const int key = keyboard.FirstPressed(true);
    if (key == 0) return false;
    if (key == kEscape || key == kEnter) {
        // Both keys just end the editing: the text stays as typed.
        if (window) window->focusControl = nullptr;
        keyboard.Reset(); // no other control sees this frame's keys
        return true;
    }
    if (key == kBackspace) {
        DeleteBefore();
        return true;
    }
    for (const Nav& nav : kNav) {
        if (key != nav.key) continue;
        // With Num Lock on, a keypad key types its digit instead.
        if (platform::IsNumLockOn() && keyboard.WasPressed(nav.keypad)) return false;
        (this->*nav.action)();
        return true;
    }
    return false;
}

void GuiEdit::TypeCharacters()
{
    for (int i = 0; i < keyboard.CharCount(); ++i) {
        if (keyboard.IsNavigationKey(i)) continue;
        const int c = keyboard.GetChar(i);
        // HandleKey has already erased for a backspace key it reported, and Update then skips this
        // method, so one press does not erase twice.
        if (c == 8)
            DeleteBefore();
        else if (c >= 32 && c <= 0xffff)
            InsertChar(static_cast<char16_t>(c));
    }
}

void GuiEdit::Update(bool takeInput, bool unblocked)
{
    GuiControl::Update(takeInput, unblocked);
    // Focus is taken before the HasFocus test, so the field can read keys in the same frame as the
    // click.
    if (takeInput && over && mouse.WasPressed(Mouse::kLeft)) Focus();
    if (!HasFocus()) return;
    // Render shows the caret while trunc(blinkTime * 2.2) is even: at 0.3 it gives 0 (shown), at
    // 0.5 it gives 1 (hidden), at 1.0 it gives 2 (shown).
    blinkTime += static_cast<float>(GuiFrameTime());
    // A blocked field keeps its focus and its blinking caret but reads no keys.
    if (!unblocked) return;
    if (!HandleKey()) TypeCharacters();
}

void GuiEdit::Render()
{
    GuiControl::Render();
    BitmapFont* font = engineMainFont;
    if (!font) return;
    SetGuiFilter(linearFilter);
    const bool focused = HasFocus();
    const std::uint32_t colour = focused ? fontColorActive : fontColor;
    // The shadow goes first, 2 right and 2 down, so the text covers it.
    const auto draw = [&](float px, float py, float pz, const char16_t* text) {
        if (fontShadow)
            DrawTextWide(font, Vector3(px + 2.0f, py - 2.0f, pz), fontSize, fontSize, fontOffset, 0x99000000u, text);
        DrawTextWide(font, Vector3(px, py, pz), fontSize, fontSize, fontOffset, colour, text);
    };
    if (!text_.empty()) draw(textX, textY, textZ, text_.c_str());
    // The caret blinks 1.1 times a second and shows at once after every move.
    if (focused && std::fmod(std::trunc(static_cast<double>(blinkTime) * 2.2), 2.0) == 0.0)
        draw(caretX, caretY, caretZ, u"_");
}

void GuiEdit::Layout(GuiScreenSize screen, GuiScreenSize reference)
{
    // The base layout must come first: UpdateLayout reads the edges it sets.
    GuiControl::Layout(screen, reference);
    UpdateLayout();
    const BitmapFont* font = engineMainFont;
    linearFilter = font && font->NeedsRescale(fontSize, fontSize);
}
