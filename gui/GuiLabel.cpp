/*
 * Places and draws one text inside a control, and lets a button turn mouse and shortcut input into
 * script events. AlignText works out the text position from the control's edges, the font and the
 * inner image, and drawing uses the stored result; so a new text, layout or move has to be
 * followed by AlignText, as the methods here do. A button remembers a press across frames in its
 * pressed flags, and Update compares them with the mouse to find the release. A click or shortcut
 * stores the button's modal result in the window before its script runs.
 */
#include "gui/GuiLabel.h"

#include <cmath>

#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/engine/Display.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/TextUtil.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"
#include "graphics/BitmapFont.h"
#include "graphics/GraphicsSubsystem.h"
#include "gui/GuiManager.h"
#include "gui/GuiWindow.h"

namespace {

// A missing word reads as "", which matches none of the keywords and is fit for building a
// std::string.
const char* NextText(ParconCursor& cursor)
{
    const char* text = cursor.NextString();
    return text ? text : "";
}

} // namespace

// ------------------------------------------------------------------ LABEL

void GuiLabel::Free()
{
    GuiControl::Free();
    text_.clear();
    // Kept apart from an empty text_: without a text, DrawText returns at once.
    hasText_ = false;
}

void GuiLabel::Load(ParconCursor& cursor)
{
    // Window defaults first, so that font keys read by the base Load can replace them.
    if (window) {
        fontColor = window->fontColor;
        fontSize = window->fontSize;
        fontOffset = window->fontOffset;
    }
    GuiControl::Load(cursor);
}

bool GuiLabel::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName) return false;
    const std::string_view key(keyName);
    if (key == "text") {
        // The word in the list is looked up in localStrings, and the label shows what that
        // returns.
        SetText(localStrings.Get(NextText(cursor)));
    } else if (key == "fontOffset") {
        fontOffset = cursor.NextFloat();
    } else if (key == "fontSize") {
        fontSize = cursor.NextFloat();
    } else if (key == "fontColor") {
        const float r = cursor.NextFloat(), g = cursor.NextFloat(), b = cursor.NextFloat(), a = cursor.NextFloat();
        fontColor = PackColor(r, g, b, a);
    } else if (key == "fontShadow") {
        fontShadow = cursor.NextInt() != 0;
    } else if (key == "align") {
        const std::string word = NextText(cursor);
        // The case of the word does not matter, and a word other than these two means left.
        align = EqualNoCase(word, "right") ? kRight : EqualNoCase(word, "center") ? kCentre : kLeft;
    } else {
        return GuiControl::ReadKey(cursor);
    }
    return true;
}

std::unique_ptr<GuiControl> GuiLabel::Clone() const
{
    auto control = std::make_unique<GuiLabel>();
    control->CopyFrom(*this);
    return control;
}

void GuiLabel::CopyFrom(const GuiControl& other)
{
    GuiControl::CopyFrom(other);
    if (const auto* o = dynamic_cast<const GuiLabel*>(&other)) {
        linearFilter = o->linearFilter;
        text_ = o->text_;
        hasText_ = o->hasText_;
        fontColor = o->fontColor;
        fontSize = o->fontSize;
        fontOffset = o->fontOffset;
        textX = o->textX, textY = o->textY, textZ = o->textZ;
        align = o->align;
    }
}

// Null removes the text and leaves the old position alone; a text, even an empty one, is aligned
// at once with the control's present edges.
void GuiLabel::SetText(const char* newText)
{
    hasText_ = newText != nullptr;
    text_ = newText ? newText : "";
    if (hasText_) AlignText();
}

void GuiLabel::AlignText()
{
    // In doubles with the integer steps (sizes cut to whole pixels, halves cut towards zero) done
    // by std::trunc: a window file may place a control at any 32-bit position, and the sums of
    // such positions overflow an int.
    const BitmapFont* font = engineMainFont;
    const double H = GetScreenHeight();
    const double L = left, T = top, R = right, B = bottom;
    // Cut to whole pixels after scaling: a width of 33 at fontSize 1.25 is 41.25 and counts as 41.
    const double textW =
        hasText_ && font ? std::trunc(static_cast<double>(font->TextWidth(fontOffset, text_.c_str())) * fontSize) : 0.0;
    const double textH = font ? std::trunc(static_cast<double>(font->Height()) * fontSize) : 0.0;
    const GuiAlignedImage* I = innerImage.get();
    // The strip an inner image takes from its side: edge margin, image, inner margin. With 4 + 16
    // + 2 = 22, left-aligned text beside a left image starts 22 further right. Text aligned to the
    // opposite side, or centred, is not shifted.
    const float e = I ? I->marginEdgeScaled + I->screenW + I->marginScaled : 0.0f;

    if (align == kRight) {
        textX = static_cast<float>(R - textW);
        if (I && I->align == GuiAlignedImage::kRight) textX -= e;
    } else if (align == kCentre) {
        // The same as (L + R - textW) / 2: for L = 100, R = 300 and textW = 80, (-200 - 80) / 2 +
        // 300 = 160, leaving 60 free on both sides.
        textX = static_cast<float>(((L - R) - textW) / 2.0 + R);
    } else {
        textX = static_cast<float>(L);
        if (I && I->align == GuiAlignedImage::kLeft) textX += e;
    }

    if (!I || I->align == GuiAlignedImage::kLeft || I->align == GuiAlignedImage::kRight) {
        // An image beside the text, or none, does not affect the height. With H = 600, T = 100, B
        // = 140 and textH = 20 the gap is 10 and textY is 600 - 130 = 470.
        textY = static_cast<float>(H - (B - std::trunc(((B - T) - textH) / 2.0)));
    } else {
        // An image above or below is centred together with the text as one block, k being the
        // image's share with its margins. For T = 100, B = 200, textH = 20 and k = 50, m is 15.
        // With H = 600, text under a top image gets 600 - 185 = 415; otherwise it also clears the
        // image, 600 - 135 = 465.
        const double k = std::trunc(static_cast<double>(I->screenH + I->marginScaled + I->marginEdgeScaled));
        const double m = std::trunc(((B - T) - textH - k) / 2.0);
        textY = static_cast<float>(I->align == GuiAlignedImage::kTop ? H - (B - m) : H - (B - m - k));
    }
    textZ = 0.0f;
}

void GuiLabel::DrawText(float offsetX, float offsetY)
{
    if (!hasText_ || !engineMainFont) return;
    SetGuiFilter(linearFilter);
    // offsetY counts downwards while text positions count upwards, hence the minus sign.
    const Vector3 p(textX + offsetX, textY - offsetY, textZ);
    if (fontShadow)
        DrawTextf(engineMainFont, Vector3(p.x + 2.0f * scaleX, p.y - 2.0f * scaleY, p.z), fontSize, fontSize,
                  fontOffset, 0x99000000u, "%s", text_.c_str());
    // The text is passed as an argument to "%s", so a percent sign in it is printed and not read
    // as a format.
    DrawTextf(engineMainFont, p, fontSize, fontSize, fontOffset, fontColor, "%s", text_.c_str());
}

// The base RenderImages is named explicitly: this class's own version draws the text too, which
// would put it under the children and then draw it again.
void GuiLabel::Render()
{
    // The images and children as any control, then the text once, on top.
    GuiControl::RenderImages(0, 0, 1.0f);
    if (showChildren) RenderChildren();
    DrawText(0, 0);
}

// For drawing the control at an offset; the text moves along with the images.
void GuiLabel::RenderImages(float px, float py, float alpha)
{
    GuiControl::RenderImages(px, py, alpha);
    DrawText(px, py);
}

void GuiLabel::Layout(GuiScreenSize screen, GuiScreenSize reference)
{
    // Sets the edges that AlignText reads, so it has to run first.
    GuiControl::Layout(screen, reference);
    AlignText();
    linearFilter = engineMainFont && engineMainFont->NeedsRescale(fontSize, fontSize);
}

void GuiLabel::MoveTo(float px, float py)
{
    GuiControl::MoveTo(px, py);
    AlignText();
}

void GuiLabel::ReplaceLabel()
{
    Replace();
    AlignText();
}

// ------------------------------------------------------------------ BUTTON

bool GuiButton::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName) return false;
    const std::string_view key(keyName);
    // Event keys differ just in the event they fill, so the key selects a pointer and one call
    // below stores the function name.
    ScriptEvent* event = key == "onClick"         ? &onClick
                         : key == "onDown"        ? &onDown
                         : key == "onUp"          ? &onUp
                         : key == "onRClick"      ? &onRClick
                         : key == "onRDown"       ? &onRDown
                         : key == "onRUp"         ? &onRUp
                         : key == "onShortcutKey" ? &onShortcutKey
                                                  : nullptr;
    if (event) {
        event->SetFunction(NextText(cursor));
    } else if (key == "shortcutKey") {
        std::string word = NextText(cursor);
        // INACTIVE is an optional prefix: the next word is then read as the shortcut itself. The
        // keys are still stored, but Update ignores them while the shortcut is not active.
        if (EqualNoCase(word, "INACTIVE")) {
            shortcut.active = false;
            word = NextText(cursor);
        }
        if (EqualNoCase(word, "LOCAL_KEY")) {
            shortcutKeys.Get(shortcut, NextText(cursor), false);
        } else if (EqualNoCase(word, "ANY_KEY")) {
            anyKey = true;
        } else {
            // The first word sets the key and the words after it are added, so a list of three
            // names gives one shortcut of three keys.
            shortcut.SetKey(Keyboard::KeyCode(word.c_str()));
            while (cursor.HasNext()) shortcut.AddKey(Keyboard::KeyCode(NextText(cursor)));
        }
    } else if (key == "kindModal") {
        const std::string word = NextText(cursor);
        // Unlike the shortcut words, these must match in lower case; another word gives
        // kModalNone.
        kindModal = word == "cancel" ? kModalCancel : word == "ok" ? kModalOk : kModalNone;
    } else if (key == "inactiveOnMoving") {
        inactiveOnMoving = cursor.NextInt() != 0;
    } else {
        return GuiLabel::ReadKey(cursor);
    }
    return true;
}

std::unique_ptr<GuiControl> GuiButton::Clone() const
{
    auto control = std::make_unique<GuiButton>();
    control->CopyFrom(*this);
    return control;
}

void GuiButton::CopyFrom(const GuiControl& other)
{
    GuiLabel::CopyFrom(other);
    if (const auto* o = dynamic_cast<const GuiButton*>(&other)) {
        leftPressed = o->leftPressed;
        rightPressed = o->rightPressed;
        // Pairs each event of this button with the same event of the source, so that one loop
        // copies them; an event without a function passes null on.
        const std::pair<ScriptEvent*, const ScriptEvent*> events[] = {{&onDown, &o->onDown},
                                                                      {&onUp, &o->onUp},
                                                                      {&onClick, &o->onClick},
                                                                      {&onRDown, &o->onRDown},
                                                                      {&onRUp, &o->onRUp},
                                                                      {&onRClick, &o->onRClick},
                                                                      {&onShortcutKey, &o->onShortcutKey}};
        for (const auto& [to, from] : events) to->SetFunction(from->HasFunction() ? from->Function().c_str() : nullptr);
        shortcut.CopyFrom(o->shortcut, true);
        kindModal = o->kindModal;
    }
}

// Releases are handled before presses, so a press that starts in this frame is not checked for its
// release until the next update.
void GuiButton::Update(bool takeInput, bool unblocked)
{
    GuiControl::Update(takeInput, unblocked);
    if (!active) return;
    if (leftPressed && !mouse.IsDown(Mouse::kLeft)) {
        leftPressed = false;
        OnUp();
        // Letting go elsewhere still runs OnUp but is no click, so the user can cancel by dragging
        // off the button.
        if (over) OnClick();
    }
    if (rightPressed && !mouse.IsDown(Mouse::kRight)) {
        rightPressed = false;
        OnRUp();
        if (over) OnRClick();
    }
    GuiManager* manager = Manager();
    // While an item is carried, an inactiveOnMoving button starts no press and ignores its
    // shortcut. The release code above does not depend on this, so an earlier press still ends
    // normally.
    const bool canPress = !(inactiveOnMoving && manager && manager->GetCarriedItem());
    if (over) {
        if (canPress) {
            // When both mouse buttons go down in one frame, the left one wins and the right press
            // is not recorded.
            if (!leftPressed && mouse.WentDown(Mouse::kLeft)) {
                leftPressed = true;
                OnDown();
            } else if (!rightPressed && mouse.WentDown(Mouse::kRight)) {
                rightPressed = true;
                OnRDown();
            }
        }
        // The wheel works without canPress, so it still answers while an item is carried.
        if (mouse.WasPressed(Mouse::kWheelUp))
            OnWheelUp();
        else if (mouse.WasPressed(Mouse::kWheelDown))
            OnWheelDown();
    }
    if (unblocked && canPress && shortcut.active) {
        // The pointer need not be over the button. Keys already taken are handed to the search,
        // and a key that fires is marked as taken, so buttons updated later can leave it alone.
        const int code = manager ? shortcut.FirstPressed(manager->TakenKeys()) : shortcut.FirstPressed();
        if (code != 0) {
            if (manager) manager->TakeKey(code);
            OnShortcutKey();
        }
    }
}

void GuiButton::OnClick()
{
    // Written before the script runs, so a value the script sets is not overwritten. A kModalNone
    // button writes its value too.
    if (window) window->modalResult = kindModal;
    CallEvent(onClick);
}

void GuiButton::OnDown()
{
    // Takes the keyboard away from a focused control such as a text field; doing it first lets the
    // onDown script choose a new focus.
    if (window) window->focusControl = nullptr;
    CallEvent(onDown);
}

// These four just run their scripts and leave the window's modal result untouched.
void GuiButton::OnUp() { CallEvent(onUp); }
void GuiButton::OnRClick() { CallEvent(onRClick); }
void GuiButton::OnRDown() { CallEvent(onRDown); }
void GuiButton::OnRUp() { CallEvent(onRUp); }

// Ends a modal window the way a click does, but runs its own event: onClick is not called.
void GuiButton::OnShortcutKey()
{
    if (window) window->modalResult = kindModal;
    CallEvent(onShortcutKey);
}
