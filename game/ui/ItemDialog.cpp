/*
 * Builds small modal windows from lines of text and buttons and fits the window to them. Open puts
 * the dialog in the manager as a clone of the template, lays it out to get its scales, lets Fill
 * add the lines, then measures and centres it before showing it. That order is needed because
 * AddLine multiplies the scale into each font size and the measuring reads those sizes back. Each
 * SetRect stacks the lines anew.
 */
#include "game/ui/ItemDialog.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/engine/Display.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"
#include "graphics/BitmapFont.h"
#include "graphics/GraphicsSubsystem.h"
#include "gui/GuiManager.h"

namespace {

// The `esc` key's code in shortcut definitions.
constexpr int kEscapeKey = 14;

} // namespace

void DialogCloseAction::Execute()
{
    GuiWindow* window = button ? button->window : nullptr;
    // Does nothing for a window already hidden, so a repeated click does not close it twice.
    if (window && window->manager && window->visible) window->manager->ShowWindow(window, false);
}

// An action points back at its one button, so a clone starts without any and needs its own
// SetAction.
std::unique_ptr<GuiControl> DialogButton::Clone() const
{
    auto copy = std::make_unique<DialogButton>();
    copy->CopyFrom(*this);
    return copy;
}

void DialogButton::OnClick()
{
    GuiButton::OnClick();
    if (action) action->Execute();
}

void DialogButton::OnChangeOver()
{
    GuiButton::OnChangeOver();
    OnDown();
}

void ItemDialog::Free()
{
    // Dropped before the base class runs, so no record outlives its control.
    lines_.clear(); // the window owns the controls
    GuiSizeable::Free();
}

bool ItemDialog::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName) return false;
    const std::string_view key(keyName);
    if (key == "itemSpace") {
        // Both values are in reference units and become pixels only where lines are measured and
        // placed.
        lineGap = cursor.NextFloat();
        return true;
    }
    if (key == "stMarginSize") {
        sideMargin = cursor.NextFloat();
        return true;
    }
    return GuiSizeable::ReadKey(cursor);
}

std::unique_ptr<GuiWindow> ItemDialog::Clone() const
{
    auto window = std::make_unique<ItemDialog>();
    window->CopyFrom(*this);
    return window;
}

void ItemDialog::CopyFrom(const GuiWindow& other)
{
    // The lines are controls of this dialog's own making: a copy starts without them.
    GuiSizeable::CopyFrom(other);
    // Set again because the source may be a plain template window and the base copy may take over
    // its kind.
    kind |= kWindowItemDialog;
}

// Needs the window's scales, so Layout must have run. A size of 0.5 at a vertical scale of 1.5 is
// stored as 0.75; a scale that is not positive counts as 1.
GuiLabel* ItemDialog::AddLine(int lineKind, const char* text, std::uint32_t colour, float size, float gap)
{
    GuiLabel* control = lineKind == kLineButton ? new DialogButton : new GuiLabel;
    AddControl(control);
    control->SetText(text ? text : "");
    control->fontColor = colour != 0 ? colour : fontColor;
    control->fontSize = (size != 0.0f ? size : fontSize) * (scaleY > 0.0f ? scaleY : 1.0f);
    control->fontOffset = fontOffset;
    control->align = GuiLabel::kCentre;
    lines_.push_back({control, gap});
    return control;
}

void ItemDialog::SetAction(DialogButton& button, std::unique_ptr<DialogAction> action)
{
    button.action = std::move(action);
    // Null is allowed and leaves the button without an action.
    if (button.action) button.action->button = &button;
}

DialogButton* ItemDialog::AddCancelLine()
{
    const char* text = localStrings.Get("c.cancel", true);
    // The cast holds because kLineButton makes AddLine create a DialogButton. Without a
    // translation the key itself is shown.
    auto* button = static_cast<DialogButton*>(AddLine(kLineButton, text ? text : "c.cancel", 0xFFFFFFFFu, 0.55f, 0.0f));
    SetAction(*button, std::make_unique<DialogCloseAction>());
    button->kindModal = GuiButton::kModalCancel;
    button->shortcut.SetKey(kEscapeKey);
    return button;
}

// In pixels already, as the font size carries the vertical scale; scaling it again would count it
// twice. Without a font the height is 0.
float ItemDialog::LineHeight(const Line& line) const
{
    const BitmapFont* font = engineMainFont;
    const float size = line.control->fontSize != 0.0f ? line.control->fontSize : fontSize;
    return font ? static_cast<float>(font->Height()) * size : 0.0f;
}

float ItemDialog::NeededWidth() const
{
    const BitmapFont* font = engineMainFont;
    float widest = 0;
    for (const Line& line : lines_) {
        if (!font || !line.control->HasText() || line.control->Text().empty()) continue;
        const float width =
            static_cast<float>(font->TextWidth(line.control->fontOffset, line.control->Text().c_str())) *
            line.control->fontSize;
        widest = std::max(widest, width);
    }
    // Text widths are pixels, margins are not: a widest line of 300 with margins of 20 at scale
    // 1.5 needs 360. The lower bound leaves room for both frame sides.
    return std::max(widest + 2.0f * sideMargin * scaleX, 2.0f * frameSize * scaleX);
}

float ItemDialog::NeededHeight() const
{
    float height = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        height += LineHeight(lines_[i]);
        // Adds the gap of the line above, so the last line's gap does not count. Three lines of 30
        // with lineGap 4, the second with gap 10, give 108 at scale 1, or 148 with margins of 20.
        if (i > 0) height += (lines_[i - 1].gap + lineGap) * scaleY;
    }
    return std::max(height + 2.0f * sideMargin * scaleY, 2.0f * frameSize * scaleY);
}

void ItemDialog::SetRect(float rx, float ry, float rw, float rh)
{
    GuiSizeable::SetRect(rx, ry, rw, rh);
    LayoutLines();
}

void ItemDialog::LayoutLines()
{
    const GuiScreenSize screen = CurrentGuiScreen();
    const GuiScreenSize reference{refW, refH};
    const float sy = scaleY > 0.0f ? scaleY : 1.0f;
    // Pixels down from the window's top edge.
    float running = sideMargin * sy;
    for (const Line& line : lines_) {
        GuiLabel& control = *line.control;
        const float lineHeight = LineHeight(line);
        control.x = sideMargin;
        control.w = std::max(0.0f, w - 2.0f * sideMargin);
        control.h = lineHeight / sy;
        // A control's y is its bottom edge, counted down from the window's top.
        control.y = (running + lineHeight) / sy;
        control.Layout(screen, reference);
        // Comes after Layout, since the text is aligned within the laid-out rectangle.
        control.AlignText();
        running += lineHeight + (lineGap + line.gap) * sy;
    }
}

void ItemDialog::Centre(float sw, float sh)
{
    const float width = NeededWidth(), height = NeededHeight();
    const float sx = scaleX > 0.0f ? scaleX : 1.0f, sy = scaleY > 0.0f ? scaleY : 1.0f;
    // y counts up from the bottom: a dialog taller than the screen keeps its top (its title) in.
    const float left = std::max(10.0f * sx, (sw - width) / 2.0f);
    // On a screen 600 high a dialog of 200 gets 200, the middle. One of 700 would get -50, but the
    // limit of -110 wins at scale 1 and puts its top edge at 590.
    const float bottom = std::min((sh - height) / 2.0f, sh - height - 10.0f * sy);
    SetScreenRect(left, bottom, width, height);
}

ItemDialog* ItemDialog::Open(std::unique_ptr<ItemDialog> dialog, const char* windowName)
{
    if (!dialog || !guiManager.FindWindow("sizeable", true)) return nullptr;
    // Kept because release empties the unique_ptr; the plain pointer is used only once CloneWindow
    // has succeeded.
    ItemDialog* raw = dialog.get();
    // The manager takes the dialog over as a copy of the template.
    if (!guiManager.CloneWindow("sizeable", windowName, dialog.release())) return nullptr;
    raw->Layout(CurrentGuiScreen(), false); // the scales the sizes below use
    // Set before Fill, as lines added with size 0 take this font size.
    raw->fontSize = 0.5f;
    raw->sideMargin = 20.0f;
    raw->Fill();
    const float sw = static_cast<float>(GetScreenWidth()), sh = static_cast<float>(GetScreenHeight());
    raw->Centre(sw, sh);
    // The returned pointer is valid only until the dialog closes, so callers must not keep it
    // longer.
    raw->removeOnClose = true;
    guiManager.ShowWindow(raw, true, true);
    return raw;
}
