// TalkAlert: the head-up notice of the characters of the active location that have new quests or
// new dialogs to offer (window class "TalkAlert" of AddGUI). It holds two line controls, made
// from the window file's keys (quest KIND ...) and (dialog KIND ...) like fields: each line is
// shown only while some character has something new, its hint (shown in the info memo while the
// mouse rests on it) lists the displayed names of the first five such characters joined with
// "|", and the visible lines stack from the top of the window, 5 units apart. Only the lines
// take the mouse, never the window's outline.
//
// The lines are rebuilt (Refresh) when the window opens and, while it is open, at its next update
// after the GUI manager's talk-alert flag was set (an actor's new quests or dialogs cleared, all
// windows closed); a hidden window is not refreshed.
//
// A joined hint is kept within kMaxHint bytes by ending it at the last name that fits whole.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gui/GuiWindow.h"

class GuiControl;

class TalkAlert : public GuiWindow {
public:
    static constexpr std::size_t kMaxHint = 1023;
    static constexpr std::size_t kMaxNames = 5;

    TalkAlert() { kind |= kWindowTalkAlert; }
    ~TalkAlert() override;

    void Free() override;
    bool ReadKey(ParconCursor& cursor) override;
    bool IsMouseOver() const override;
    bool Update(bool takeInput, bool unblocked) override;
    void OnShow(bool fireEvents) override;

    // Rebuilds both lines' hints, visibility and places (only while the window is visible).
    void Refresh();

    GuiControl* questLine = nullptr;
    GuiControl* dialogLine = nullptr;
};

// The first kMaxNames names joined with "|", ending before the first name that would not fit
// whole within kMaxHint bytes; a first name longer than that is cut at a whole character.
std::string JoinTalkNames(const std::vector<std::string>& names);
