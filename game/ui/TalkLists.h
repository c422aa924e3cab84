// The four lists of the talk windows, LIST controls that fill their rows from the game's quests,
// dialogs and characters and act when a row is activated (Enter, or a click on the selected row):
//
//     TASK_LIST         the quests the hero has taken: the giver's face and the quest's title;
//                       a row opens the quest's text (a done quest's row does nothing)
//     DIALOG_FROM_LIST  the speakers whose dialogs the hero has read: face and display name;
//                       a row opens the "dialogs_list" window of that speaker
//     DIALOG_LIST       the dialogs of one speaker; a row shows the dialog's text
//     ACTOR_LIST        a character's talk menu: trade, heal, quests, dialogs; a row carries out
//                       its command
//
// Rows are copies of the list's row template (memoTmp); without a template nothing is added.
//
// Ownership and lifetime: quest and dialog rows refer to entries of the game's global quest and
// dialog lists, which live until the game shuts down (after the GUI is cleared). The talk menu
// keeps the registry ids of its character and customer, never pointers: a command looks them up
// in the active location when it runs, and does nothing when either is gone (deleted while the
// menu was open, or another location active).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/GuiList.h"

class Actor;
class Dialog;
class GuiMemo;
class Quest;

// The name shown for a character: its visible (localised) name, else its object name.
std::string TalkerDisplayName(const Actor& actor);

// The actor of that registry id in the active location; null when none (or not an actor).
Actor* FindTalkActor(std::int32_t id);

class GuiTaskList : public GuiList {
public:
    struct Row : GuiListRow {
        Quest* quest = nullptr;
    };

    GuiTaskList() { kind |= kGuiTaskList; }
    std::unique_ptr<GuiControl> Clone() const override;
    std::unique_ptr<GuiListRow> CreateRow() override { return std::make_unique<Row>(); }
    void OnRowActivated(int index) override;

    // A row for the quest: the giver's face (with picture, when the template has an image and
    // the face library has the giver) and the localised title. Null without a template.
    Row* AddQuestRow(Quest* quest, bool withPicture);
    // Removes (and deletes) the first row of the quest; false when there is none.
    bool RemoveQuestRow(const Quest* quest);
    Row* FindQuestRow(const Quest* quest) const;
    int FindQuestIndex(const Quest* quest) const;
    // The quest's row shows the red tag pictures while marked.
    void MarkQuest(const Quest* quest, bool marked);
    // The quests the speaker gave that are taken, not done, neither failed nor won, one row
    // each; the number of rows added.
    int FillCurrentQuests(const char* speaker);
};

class GuiDialogFromList : public GuiList {
public:
    struct Row : GuiListRow {
        std::string name;
    };

    GuiDialogFromList() { kind |= kGuiDialogFromList; }
    std::unique_ptr<GuiControl> Clone() const override;
    std::unique_ptr<GuiListRow> CreateRow() override { return std::make_unique<Row>(); }
    void OnRowActivated(int index) override;

    // Adds the speaker unless a row of that name (any letter case) is listed.
    void AddSpeaker(const char* speaker);
    Row* AddSpeakerRow(const char* speaker);
};

class GuiDialogList : public GuiList {
public:
    struct Row : GuiListRow {
        Dialog* dialog = nullptr;
    };

    GuiDialogList() { kind |= kGuiDialogList; }
    std::unique_ptr<GuiControl> Clone() const override;
    std::unique_ptr<GuiListRow> CreateRow() override { return std::make_unique<Row>(); }
    void OnRowActivated(int index) override;

    Row* AddDialog(Dialog* dialog);
    // The read dialogs of the speaker, one row each; the number of rows added.
    int FillReadDialogs(const char* speaker);
};

class GuiActorList : public GuiList {
public:
    enum Command : std::int32_t {
        kCommandPlain = 0,
        kCommandQuests = 1,
        kCommandDialogs = 2,
        kCommandTrade = 3,
        kCommandHeal = 5,
    };
    // A command row; the kind of command is the record's class.
    struct Row : GuiListRow {
        GuiActorList* list = nullptr;
        virtual std::int32_t Code() const { return kCommandPlain; }
        virtual void Execute() {}
    };

    GuiActorList() { kind |= kGuiActorList; }
    std::unique_ptr<GuiControl> Clone() const override;
    // Makes the command row of the pending code (a plain row for an unknown one) and consumes it.
    std::unique_ptr<GuiListRow> CreateRow() override;
    void OnRowActivated(int index) override;

    // Fills the talk menu of the actor for the customer; false without an actor or when the menu
    // stays empty.
    bool ShowActor(Actor* actor, Actor* customer);
    Row* AddCommandRow(const char* textKey, std::int32_t code);

    std::int32_t actorId = -1, customerId = -1;
    std::int32_t pendingCode = 0;

private:
    // A new row memo copied from the template, laid out against the list's window; null without
    // a template.
    GuiMemo* NewRowMemo();
};

// The text key of a shop character's trade row: "c.trade" followed by "Repair", "Charge" and
// "Ident" for the cursor modes the shop window's switch buttons offer, when the string table
// has that key; else "c.trade".
std::string TradeTextKey(std::uint32_t shopModes);
