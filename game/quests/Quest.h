// A quest: a task that a character gives the hero, described in a definition file. It becomes
// active when the hero reaches its place, is taken when the hero has heard its text, is won
// (glory) when all its tasks are met or lost (failed) when one of its fail conditions is met, and
// is done once its giver has told the outcome. The five flags active, taken, done, failed and
// glory are what a saved game keeps of it.
//
// Definition file: top-level lists taken by their key (title, from, whereActive, whereDo,
// taskTxt, gloryTxt, failTxt, gloryMsg, task, fail, active, onGlory, onFail, onComplete,
// showOnList, item); other keys are skipped. Reading is all or nothing: a file that is missing,
// lies outside the game directory or is malformed leaves the quest as it was and raises the
// error (an engine Exception with the file's name).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/quests/QuestTask.h"
#include "game/quests/RewardItem.h"
#include "gui/ScriptEvent.h"

class Actor;
class GameObject;
class ParconNode;

class Quest {
public:
    // The text indexes of ShowText.
    enum TextIndex : int { kTaskText = 0, kGloryText = 1, kFailText = 2 };

    Quest();
    ~Quest();
    Quest(const Quest&) = delete;
    Quest& operator=(const Quest&) = delete;

    // Reads the file (a data path): on success the quest's texts, conditions, reward and flags are
    // replaced by the file's (showOnList and the three script hooks keep their values unless the
    // file sets them) and the path becomes the quest's name. On failure nothing changes and the
    // error is raised.
    void Read(const std::string& file);
    // Reads again from the file given, or from its own name when file is empty.
    void Reload(const std::string& file = std::string());
    // Clears the done flag of every condition and the five quest flags.
    void Reset();

    // taken := value; the tasks window shows (value true, when showOnList) or drops the quest's
    // row. With refresh the dialogs tied to the quest and the active location's talk topics are
    // brought up to date.
    void SetTaken(bool value, bool refresh);
    // done := value; the quest's row in the tasks window is marked or unmarked; refresh as above.
    void SetDone(bool value, bool refresh);

    // A destroyed object (registry id, type bits, name): the kill tasks, then the fail conditions
    // are judged. True when the quest is settled (done, failed or glory).
    bool CheckKill(std::int32_t id, std::uint32_t typeBits, const char* name);
    bool CheckKill(const GameObject* object);
    // The hero's items changed (itemName: the item concerned, null: any): the BRING tasks are
    // judged again. True when the quest is won or lost.
    bool CheckItems(const char* itemName);
    // Takes from the actor every item that a BRING task names; true when any was taken.
    bool TakeItems(Actor& actor);

    // Opens the quest's text window ("text_view") for the text index, with the giver's face, the
    // title's text as caption and the text's voice. False without that text; true otherwise
    // (also when the window could not open). With a speaker the window's close action lets the
    // talk go on, giving the reward (glory text, quest not done, a listener) to the listener.
    static bool ShowText(Quest* quest, Actor* speaker, Actor* listener, int index);

    // The glory HUD line (gloryMsg's text through the script function HudText).
    void ShowGloryMessage();
    // The glory message, then onGlory.
    void RunGloryAction();
    // onFail.
    void RunFailAction();

    // The text file (in the language directory) of an index, empty when the quest has none.
    const std::string& TextFile(int index) const;
    // Whether the quest names the place (any letter case); an empty place name names nothing.
    static bool SamePlace(const std::string& place, const char* name);

    // ---------------------------------------------------------------- what is read
    std::string name;        // the definition file's path: the quest's identity
    std::string title;       // key of the localised strings: the window caption, the row text
    std::string from;        // the giver's name, also its face image's name
    std::string whereActive; // empty: none
    std::string whereDo;     // empty: none
    std::string taskTxt, gloryTxt, failTxt;
    std::string gloryMsg;
    std::vector<std::unique_ptr<QuestTask>> tasks;
    std::vector<std::unique_ptr<QuestTask>> failConditions;
    ScriptEvent onGlory, onFail, onComplete;
    std::unique_ptr<RewardItem> item;
    bool showOnList = true;

    // ---------------------------------------------------------------- the five saved flags
    bool IsActive() const { return active; }
    bool IsTaken() const { return taken; }
    bool IsDone() const { return done; }
    bool IsFailed() const { return failed; }
    bool IsGlory() const { return glory; }
    void SetActive(bool value) { active = value; }
    void SetFailed(bool value) { failed = value; }
    void SetGlory(bool value) { glory = value; }

    bool active = false;
    bool taken = false;
    bool done = false;
    bool failed = false;
    bool glory = false;

private:
    void ReadList(const ParconNode& list);
};
