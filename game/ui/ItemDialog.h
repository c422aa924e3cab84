// Modal item dialogs: small framed windows built in code from centred lines of text and buttons,
// sized to their contents and opened in the middle of the screen: the player finds each of them
// in the same place every time, never over the item or row just clicked. The identify, repair,
// charge and buy dialogs and the teleport dialog derive from ItemDialog; each is filled into a
// copy of the template window "sizeable".
//
// A line is a LABEL or a DialogButton; the window owns the control, the dialog keeps the line
// records (control, extra gap below it) in top-to-bottom order. A DialogButton owns its action,
// which runs after the button's click.
//
// The lines' letters grow with the dialog as its frame and margins do: a line's font size is
// multiplied by the dialog's vertical scale (the screen's height over the template's reference
// height). At the template's own screen size the sizes stand as given; a template of a smaller
// reference screen makes every dialog larger, text and all, where the game's small font would
// otherwise leave the dialog a few pixels high.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/GuiFramedWindow.h"
#include "gui/GuiLabel.h"

class DialogButton;

class DialogAction {
public:
    virtual ~DialogAction() = default;
    virtual void Execute() {}

    DialogButton* button = nullptr; // set by ItemDialog::SetAction
};

// Closes the button's window.
class DialogCloseAction : public DialogAction {
public:
    void Execute() override;
};

class DialogButton : public GuiButton {
public:
    std::unique_ptr<GuiControl> Clone() const override; // the action is not copied
    void OnClick() override;
    // The pointer entering or leaving the button gives the press feedback.
    void OnChangeOver() override;

    std::unique_ptr<DialogAction> action;
};

class ItemDialog : public GuiSizeable {
public:
    enum LineKind : int { kLineLabel = 0, kLineButton = 1 };

    struct Line {
        GuiLabel* control = nullptr;
        float gap = 0; // extra gap below the line, reference pixels
    };

    ItemDialog() { kind |= kWindowItemDialog; }

    void Free() override;
    bool ReadKey(ParconCursor& cursor) override;
    std::unique_ptr<GuiWindow> Clone() const override;
    void CopyFrom(const GuiWindow& other) override;
    // The frame takes the rectangle, then the lines are laid out below its top edge.
    void SetRect(float rx, float ry, float rw, float rh) override;

    // Adds a centred line (a DialogButton for kLineButton, else a LABEL); colour 0 and size 0
    // take the window's font colour and size; the size is multiplied by the vertical scale.
    // Returns the line's control.
    GuiLabel* AddLine(int lineKind, const char* text, std::uint32_t colour, float size, float gap);
    // Replaces the button's action (the old one is deleted).
    static void SetAction(DialogButton& button, std::unique_ptr<DialogAction> action);
    // The last line: the localised "c.cancel" button that closes the dialog (and `esc`).
    DialogButton* AddCancelLine();

    // Pixels.
    float NeededWidth() const;
    float NeededHeight() const;
    float LineHeight(const Line& line) const;

    // Makes the dialog a live window of the manager as a copy of "sizeable", fills it (Fill),
    // sizes it, places it in the middle of the screen (Centre) and shows it modal; the window is
    // deleted when it closes. False (and the dialog deleted) without the template.
    static ItemDialog* Open(std::unique_ptr<ItemDialog> dialog, const char* windowName);
    // Its size, in the middle of a screen of (sw, sh) pixels; kept 10 reference units inside
    // the screen's left and top edges when larger than the screen.
    void Centre(float sw, float sh);

    const std::vector<Line>& Lines() const { return lines_; }

    float lineGap = 0;    // `itemSpace`
    float sideMargin = 0; // `stMarginSize`

protected:
    // The dialog's lines and actions (the cancel line last).
    virtual void Fill() {}

private:
    void LayoutLines();

    std::vector<Line> lines_;
};
