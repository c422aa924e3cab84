// What the quests and dialogs show in the windows: the rows of the tasks window (its quest list
// "tasks" and its speaker list "dialogs") and the message box their texts open in. The window code
// of the game installs its object (SetTalkViews); the default shows nothing and opens no window,
// so the quests and dialogs run on their own (tests, a game without those windows).
#pragma once

#include <cstdint>

class GuiImage;
class GuiWindow;
class Quest;

class TalkViews {
public:
    virtual ~TalkViews() = default;

    // The quest's row of the tasks window's quest list: found or added (shown true), or removed.
    virtual void ShowQuestRow(Quest& /*quest*/, bool /*shown*/) {}
    // The quest's row marked ("red" tag) or not; nothing when the quest has no row.
    virtual void MarkQuestRow(Quest& /*quest*/, bool /*marked*/) {}
    // The speaker added to the tasks window's speaker list unless listed (any letter case).
    virtual void AddDialogSpeaker(const char* /*name*/) {}
    // Empties both lists of the tasks window (a saved game is being restored).
    virtual void ClearTaskLists() {}
    // Opens the window as a message box with the text file, the caption, the picture (copied;
    // null: none) and, with playVoice, the text's voice (its ".wav"). Null when the window is
    // missing, already open or does not open.
    virtual GuiWindow* ShowMessageBox(const char* /*window*/, const char* /*textFile*/, const char* /*caption*/,
                                      const GuiImage* /*picture*/, bool /*playVoice*/)
    {
        return nullptr;
    }
};

TalkViews& GetTalkViews();
// Not owned; null restores the default.
void SetTalkViews(TalkViews* views);
