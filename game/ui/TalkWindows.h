// The talk windows of the game: the message box that shows a quest or dialog text with a caption,
// the speaker's face and the spoken voice; the lists of the dialogs already read with a speaker
// and of the quests in progress a speaker gave; and a character's talk menu. The windows are
// ordinary window files that the scripts load beforehand; these operations look up their controls
// by fixed names and kinds, fill them and open the window modal:
//
//     caption  MEMO          the caption text, with the picture against it (all four)
//     memo     MEMO          the text (message box)
//     bSound   BUTTON_SOUND  plays the text's voice (message box)
//     list     DIALOG_LIST   the dialogs (dialogs window)
//     list     TASK_LIST     the quests (quests window)
//     list     ACTOR_LIST    the talk menu (actor list; required)
//
// A missing control other than the actor list is skipped. Each operation returns the window, or
// null when the window does not exist, is already open, a required control is missing or the
// window does not open; then nothing of the window changed. The windows stay loaded: closing one
// clears its text or list (its close callback), so an old text never shows at the next opening.
//
// Captions built from a localised format ("c.dialogsFrom" = "Dialogs with %s") take the speaker's
// name in place of the first "%s" by hand: the name is data and never read as a format, so a name
// such as "%n" or "%s%s" shows as written.
#pragma once

#include <cstddef>
#include <string>

class Actor;
class GuiImage;
class GuiManager;
class GuiWindow;

// The caption's buffer: a built caption keeps at most this many bytes less one, cut at a whole
// UTF-8 character.
constexpr std::size_t kTalkCaptionBuffer = 260;

// The format with its first "%s" replaced by the name and every "%%" by "%"; other "%" sequences
// stay as written. A null format gives the empty text, a null name the empty name. Cut to
// kTalkCaptionBuffer - 1 bytes at a whole character.
std::string FormatSpeakerCaption(const char* format, const char* name);

// The caption of a speaker's dialogs (quests) window: the localised "c.dialogsFrom"
// ("c.questsFrom") with the speaker's display name when the name has one, else the plain
// "c.dialogs" ("c.quests"); empty when the string is missing.
std::string SpeakerListCaption(const char* speaker, bool quests);

// The message box: caption and picture, the memo's text read from textFile (cleared without one),
// and with playVoice the voice file (the text file's path with the extension "wav") played by the
// bSound button, which is hidden when there is no voice or the button refuses the file.
GuiWindow* ShowMessageBox(GuiManager& manager, const char* windowName, const char* textFile, const char* caption,
                          const GuiImage* picture, bool playVoice);

// The read dialogs of the speaker (a character's name) and the quests it gave that are in
// progress, one row each; the caption is built from the speaker when none is given.
GuiWindow* ShowDialogsWindow(GuiManager& manager, const char* windowName, const char* speaker, const char* caption,
                             const GuiImage* picture);
GuiWindow* ShowQuestsWindow(GuiManager& manager, const char* windowName, const char* speaker, const char* caption,
                            const GuiImage* picture);

// The actor's talk menu for the customer (the hero): the windows docked left and right close,
// the caption shows the actor's face and displayed name, and the list offers trade, healing,
// quests and dialogs. Null also when the actor has nothing to offer.
GuiWindow* ShowActorList(GuiManager& manager, const char* windowName, Actor* actor, Actor* customer);

// Fills the control kinds TASK_LIST, DIALOG_LIST, DIALOG_FROM_LIST and ACTOR_LIST of the control
// factory and the window class TalkAlert. The program calls it once at start-up.
void RegisterTalkWindows();
