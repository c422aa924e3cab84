// A dialog: one speech of a character to the hero, a text file shown in the text window with the
// speaker's face, optionally with a reward item the first time it is read. It becomes active at
// one place and deactivated at another, may be tied to a quest (offered only while the quest is
// under way) and is marked read once shown. The three flags deactivated, active and read are what
// a saved game keeps of it.
//
// Definition file: top-level lists taken by their key (title, from, whereActive, whereDeactive,
// whereDo, txt, active, showOnList, quest, item); other keys are skipped. Reading is all or
// nothing, as for quests.
#pragma once

#include <memory>
#include <string>

#include "game/quests/RewardItem.h"

class Actor;
class ParconNode;

class Dialog {
public:
    Dialog();
    ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Reads the file: on success the texts and reward are replaced, deactivated, active and read
    // cleared (or set by the file) and the path becomes the name; on failure nothing changes and
    // the error is raised.
    void Read(const std::string& file);
    // Reads again from the file given, or from its own name when file is empty.
    void Reload(const std::string& file = std::string());
    // Clears deactivated, active and read.
    void Reset();

    // False when the dialog names a quest of the quest list that is not active, not taken, or
    // done; true otherwise (also for a quest name no quest has).
    bool QuestAllows() const;
    // read := value; reading it (showOnList) lists the speaker in the tasks window.
    void SetRead(bool value);
    // Opens the dialog's text window ("text_view") with the speaker's face and the title's text as
    // caption. False without a dialog or without a speaker name; true otherwise (also when the
    // window could not open, the dialog then stays unread). With a speaker the window's close
    // action lets the talk go on, giving the reward (first reading, a listener) to the listener.
    static bool ShowText(Dialog* dialog, Actor* speaker, Actor* listener);

    // ---------------------------------------------------------------- what is read
    std::string name; // the definition file's path: the dialog's identity
    std::string title;
    std::string from;
    std::string whereActive;
    std::string whereDeactive;
    std::string whereDo;
    std::string txt;
    std::string quest; // the tied quest's name, empty: none
    std::unique_ptr<RewardItem> item;
    bool showOnList = true;

    // ---------------------------------------------------------------- the three saved flags
    bool IsDeactivated() const { return deactivated; }
    bool IsActive() const { return active; }
    bool IsRead() const { return read; }
    void SetDeactivated(bool value) { deactivated = value; }
    void SetActive(bool value) { active = value; }

    bool deactivated = false;
    bool active = false;
    bool read = false;

private:
    void ReadList(const ParconNode& list);
};
