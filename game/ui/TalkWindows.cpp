/*
 * Fills the talk windows and opens them, and connects the quest and dialog code to them. An
 * opening function finds a loaded, closed window, sets its caption and content, and then shows it
 * with a callback that empties the content on closing. The speaker windows share ShowSpeakerList,
 * while the actor list first closes docked windows and must find its own window again.
 * GameTalkViews serves calls from the quest and dialog side through the global GUI manager, and
 * RegisterTalkWindows installs it along with the control kinds.
 */
#include "game/ui/TalkWindows.h"

#include <cstring>
#include <memory>

#include "actors/Actor.h"
#include "core/text/Local.h"
#include "game/quests/TalkViews.h"
#include "game/ui/TalkAlert.h"
#include "game/ui/TalkLists.h"
#include "graphics/GuiImage.h"
#include "graphics/ImageLibrary.h"
#include "gui/GuiControl.h"
#include "gui/GuiControlFactory.h"
#include "gui/GuiManager.h"
#include "gui/GuiMemo.h"
#include "gui/GuiSwitchButton.h"
#include "objects/GameObjectFactory.h"

namespace {

// The longest whole-character prefix of text within max bytes (UTF-8 sequences kept whole).
void CutAtCharacter(std::string& text, std::size_t max)
{
    if (text.size() <= max) return;
    // text[end] is the first byte to be dropped. While it is a continuation byte the cut would
    // split a character, so the cut moves back: "abc" plus a two-byte letter, cut to 4, has its
    // second byte at index 4 and becomes "abc".
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) --end;
    text.resize(end);
}

// The text file's path with the extension of its file name replaced by "wav" (a dot in a
// directory name is not an extension).
std::string VoiceFileOf(const char* textFile)
{
    std::string path(textFile);
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t dot = path.rfind('.');
    // The dot counts only after the last slash of either kind: "texts/a.txt" gives "texts/a.wav",
    // while "v1.2/a" keeps its directory and gives "v1.2/a.wav".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    return path + ".wav";
}

// The close callback of the message box and the lists: the control given as data (not owned)
// forgets its content. A window closed by CloseAll keeps its callback without data.
void ClearMemoOnClose(void* data)
{
    // The data pointer carries no type, so this callback must be paired with a GuiMemo. Null is
    // accepted, which covers a window without a memo.
    if (auto* memo = static_cast<GuiMemo*>(data)) memo->Clear();
}

void ClearListOnClose(void* data)
{
    if (auto* list = static_cast<GuiList*>(data)) list->Clear();
}

// Name, kind and class must agree; a control of that name with another class gives null, just as a
// missing one does.
template <typename T>
T* FindNamed(GuiWindow& window, const char* name, std::uint32_t kind)
{
    return dynamic_cast<T*>(window.FindControl(name, kind));
}

// The window of that name when it is loaded and not open.
GuiWindow* ClosedWindow(GuiManager& manager, const char* windowName)
{
    GuiWindow* window = manager.FindWindow(windowName);
    return window && !window->visible && !window->removed ? window : nullptr;
}

// The caption memo: its inner picture replaced by a copy of the picture (margin 10, placed
// against the caption) or removed, and its text replaced.
void SetCaption(GuiManager& manager, GuiWindow& window, const std::string& text, const GuiImage* picture)
{
    auto* caption = FindNamed<GuiMemo>(window, "caption", kGuiMemo);
    if (!caption) return;
    caption->innerImage.reset();
    if (picture) {
        auto image = std::make_unique<GuiAlignedImage>();
        image->CopyFrom(*picture);
        image->margin = 10.0f;
        // The picture is laid out for the manager's screen against the window's rectangle first;
        // PlaceInnerImage then sets it against the caption.
        const GuiOwnerRect owner = window.OwnerRect();
        image->Layout(manager.ScreenSize(), &owner);
        caption->innerImage = std::move(image);
        caption->PlaceInnerImage();
    }
    caption->SetText(text.c_str(), 0, true);
}

std::string LocalText(const char* key)
{
    // A missing key gives the empty text, so the result can be used without a null test.
    const char* text = localStrings.Get(key, true);
    return text ? text : "";
}

GuiWindow* ShowSpeakerList(GuiManager& manager, const char* windowName, const char* speaker, const char* caption,
                           const GuiImage* picture, bool quests)
{
    GuiWindow* window = ClosedWindow(manager, windowName);
    if (!window) return nullptr;
    // Only a null caption is replaced by a built one; an empty caption given by the caller stays
    // empty.
    SetCaption(manager, *window, caption ? std::string(caption) : SpeakerListCaption(speaker, quests), picture);
    GuiList* list = nullptr;
    if (quests) {
        if (auto* tasks = FindNamed<GuiTaskList>(*window, "list", kGuiTaskList)) {
            tasks->Clear();
            // The first row is selected only if one was added. With no rows the window still
            // opens, with an empty list.
            if (tasks->FillCurrentQuests(speaker) > 0) tasks->SelectIndex(0);
            list = tasks;
        }
    } else if (auto* dialogs = FindNamed<GuiDialogList>(*window, "list", kGuiDialogList)) {
        dialogs->Clear();
        if (dialogs->FillReadDialogs(speaker) > 0) dialogs->SelectIndex(0);
        list = dialogs;
    }
    // The list is filled before the window appears. If the list control was not found, list is
    // null and the close callback does nothing.
    if (!manager.ShowWindow(window, true, true, true, ClearListOnClose, list, false)) return nullptr;
    return window;
}

// What the quests and dialogs show: the rows of the "tasks" window's quest list "tasks" and
// speaker list "dialogs", and the message box of their texts.
class GameTalkViews final : public TalkViews {
public:
    // Can be repeated without harm to the list: a quest already listed gets no second row, and
    // hiding an unlisted one changes nothing.
    void ShowQuestRow(Quest& quest, bool shown) override
    {
        GuiTaskList* tasks = TaskList();
        if (!tasks) return;
        if (!shown)
            tasks->RemoveQuestRow(&quest);
        else if (!tasks->FindQuestRow(&quest))
            tasks->AddQuestRow(&quest, true);
    }
    void MarkQuestRow(Quest& quest, bool marked) override
    {
        if (GuiTaskList* tasks = TaskList()) tasks->MarkQuest(&quest, marked);
    }
    void AddDialogSpeaker(const char* name) override
    {
        if (GuiDialogFromList* speakers = SpeakerList()) speakers->AddSpeaker(name);
    }
    void ClearTaskLists() override
    {
        if (GuiTaskList* tasks = TaskList()) tasks->Clear();
        if (GuiDialogFromList* speakers = SpeakerList()) speakers->Clear();
    }
    GuiWindow* ShowMessageBox(const char* window, const char* textFile, const char* caption, const GuiImage* picture,
                              bool playVoice) override
    {
        // The leading :: is needed, because inside the class the plain name finds this method and
        // not the free function.
        return ::ShowMessageBox(guiManager, window, textFile, caption, picture, playVoice);
    }

private:
    // Looked up again on each call and not cached, so the "tasks" window may be loaded, replaced
    // or absent; callers skip their work on null.
    static GuiTaskList* TaskList()
    {
        return dynamic_cast<GuiTaskList*>(guiManager.FindControl("tasks", "tasks", kGuiTaskList));
    }
    static GuiDialogFromList* SpeakerList()
    {
        return dynamic_cast<GuiDialogFromList*>(guiManager.FindControl("tasks", "dialogs", kGuiDialogFromList));
    }
};

// RegisterTalkWindows hands out this object's address, so it has static storage and stays in place
// while the game runs.
GameTalkViews talkViews;

} // namespace

std::string FormatSpeakerCaption(const char* format, const char* name)
{
    std::string out;
    if (!format) return out;
    bool replaced = false;
    for (const char* p = format; *p; ++p) {
        // Handled before "%s", so "%%s" gives a literal "%s" and takes no name. For example,
        // "100%% %s %s" with "Ann" gives "100% Ann %s". A lone "%" at the end is copied, since
        // p[1] is then the terminator.
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (!replaced && p[0] == '%' && p[1] == 's') {
            out += name ? name : "";
            replaced = true;
            ++p;
        } else {
            out += *p;
        }
        // Stops at 260 bytes and not at 259, because CutAtCharacter needs the byte after the limit
        // to see whether the last character is split. A long name may overshoot further; the cut
        // below trims that as well.
        if (out.size() >= kTalkCaptionBuffer) break;
    }
    CutAtCharacter(out, kTalkCaptionBuffer - 1);
    return out;
}

std::string SpeakerListCaption(const char* speaker, bool quests)
{
    const char* displayName = speaker ? ObjectDisplayName(speaker) : nullptr;
    if (displayName) {
        const char* format = localStrings.Get(quests ? "c.questsFrom" : "c.dialogsFrom", true);
        // When the speaker has a display name but the format is missing, the caption is empty; the
        // plain "c.quests" or "c.dialogs" text is not used instead.
        return format ? FormatSpeakerCaption(format, displayName) : std::string();
    }
    std::string plain = LocalText(quests ? "c.quests" : "c.dialogs");
    CutAtCharacter(plain, kTalkCaptionBuffer - 1);
    return plain;
}

GuiWindow* ShowMessageBox(GuiManager& manager, const char* windowName, const char* textFile, const char* caption,
                          const GuiImage* picture, bool playVoice)
{
    GuiWindow* window = ClosedWindow(manager, windowName);
    if (!window) return nullptr;
    SetCaption(manager, *window, caption ? caption : "", picture);
    auto* memo = FindNamed<GuiMemo>(*window, "memo", kGuiMemo);
    if (memo) {
        if (textFile)
            memo->LoadFile(textFile);
        else
            memo->Clear();
    }
    // The sound button is handled after this, so a window that fails to open starts no voice.
    if (!manager.ShowWindow(window, true, true, true, ClearMemoOnClose, memo, false)) return nullptr;
    if (auto* sound = FindNamed<GuiButtonSound>(*window, "bSound", kGuiButtonSound)) {
        // The tests run left to right, so the button is offered a file only when a voice is wanted
        // and there is a text file to derive its path from.
        const bool voice = playVoice && textFile && sound->SetFileIfExists(VoiceFileOf(textFile).c_str());
        sound->SetVisible(voice);
        if (voice)
            sound->Play();
        else
            sound->Stop();
    }
    return window;
}

GuiWindow* ShowDialogsWindow(GuiManager& manager, const char* windowName, const char* speaker, const char* caption,
                             const GuiImage* picture)
{
    return ShowSpeakerList(manager, windowName, speaker, caption, picture, false);
}

GuiWindow* ShowQuestsWindow(GuiManager& manager, const char* windowName, const char* speaker, const char* caption,
                            const GuiImage* picture)
{
    return ShowSpeakerList(manager, windowName, speaker, caption, picture, true);
}

GuiWindow* ShowActorList(GuiManager& manager, const char* windowName, Actor* actor, Actor* customer)
{
    GuiWindow* window = ClosedWindow(manager, windowName);
    if (!window || !actor) return nullptr;
    // Checked before the docked windows are closed, so a call that cannot succeed for lack of the
    // list leaves them open.
    auto* list = FindNamed<GuiActorList>(*window, "list", kGuiActorList);
    if (!list) return nullptr;
    manager.CloseDocked(kMarginLeft | kMarginRight, false);
    // The closing windows' scripts may have opened, removed or even deleted this one meanwhile:
    // it is looked up again rather than trusted.
    window = ClosedWindow(manager, windowName);
    list = window ? FindNamed<GuiActorList>(*window, "list", kGuiActorList) : nullptr;
    if (!list) return nullptr;
    const std::unique_ptr<GuiAlignedImage> face =
        faceImages.CreateGuiAlignedImage(actor->Name().c_str(), 32, 32, 1024, 768);
    SetCaption(manager, *window, TalkerDisplayName(*actor), face.get());
    // The menu is filled while the window is still closed; with no row to offer, the window is
    // never shown.
    if (!list->ShowActor(actor, customer)) return nullptr;
    if (!manager.ShowWindow(window, true, true, true, ClearListOnClose, list, false)) return nullptr;
    return window;
}

void RegisterTalkWindows()
{
    // The factory gets a function that makes an empty control, which is why the lists need no
    // constructor arguments. The kinds must be registered before a window file that names them is
    // loaded.
    RegisterGuiControlKind("TASK_LIST", [] { return std::unique_ptr<GuiControl>(std::make_unique<GuiTaskList>()); });
    RegisterGuiControlKind("DIALOG_LIST",
                           [] { return std::unique_ptr<GuiControl>(std::make_unique<GuiDialogList>()); });
    RegisterGuiControlKind("DIALOG_FROM_LIST",
                           [] { return std::unique_ptr<GuiControl>(std::make_unique<GuiDialogFromList>()); });
    RegisterGuiControlKind("ACTOR_LIST", [] { return std::unique_ptr<GuiControl>(std::make_unique<GuiActorList>()); });
    // From here on, calls made through TalkViews reach the "tasks" window and the message box.
    SetTalkViews(&talkViews);
    RegisterGuiWindowClass("TalkAlert", [] { return std::unique_ptr<GuiWindow>(std::make_unique<TalkAlert>()); });
}
