// The quest, dialog and speaker lists: the kinds made by the control factory, rows from the game's
// quests and dialogs with their localised titles, the red tag of a marked quest read back from the
// screen, the rows the quests and dialogs show through the talk views, and row activation.
#include "TalkTestUtil.h"

namespace talktest {
namespace {

// Checks how quests and dialogs become list rows and what activating a row opens. Rows are added
// either by direct calls on a list or by changing the state of a quest or dialog, in which case
// the talk views reach the loaded windows without being handed them. Most results are read back as
// row texts, and the tag colours come from drawn pixels. The windows have to be loaded before any
// state changes, which is why SetUp creates them first.
class TalkListsTest : public TalkFixture {
protected:
    // The "tasks" window with its quest list "tasks" and speaker list "dialogs", and the text
    // window the quests and dialogs open.
    void SetUp() override
    {
        TalkFixture::SetUp();
        GeneratedGuiControl speakers = TalkList("DIALOG_FROM_LIST", "dialogs");
        // y is the bottom edge. TalkList puts it at 20 + 3 * 30 = 110, so adding 110 moves this
        // list to 130..220, clear of the quest list at 20..110.
        speakers.y += 110;
        tasksWindow = AddWindow("tasks", {TalkList("TASK_LIST", "tasks", 3, true), speakers});
        ASSERT_NE(tasksWindow, nullptr);
        tasks = ListOf<GuiTaskList>(tasksWindow, "tasks", kGuiTaskList);
        speakerList = ListOf<GuiDialogFromList>(tasksWindow, "dialogs", kGuiDialogFromList);
        ASSERT_NE(tasks, nullptr);
        ASSERT_NE(speakerList, nullptr);
        textView = AddWindow("text_view", {Memo("caption", 10, 40, 300, 30), Memo("memo", 10, 200, 300, 150)});
        ASSERT_NE(textView, nullptr);
        testutil::WriteFile(dir.path() / "one.txt", "Bring me the stone.\n");
        testutil::WriteFile(dir.path() / "hello.txt", "Hello there.\n");
        SetString("q.one", "The stone");
        SetString("d.hello", "Greetings");
    }
    // A hidden window counts as showing nothing, so text left in its memo from an earlier opening
    // cannot pass for a new one.
    std::string ShownText() { return textView->visible ? TextOf(textView->FindControl("memo", kGuiMemo)) : ""; }

    GuiWindow* tasksWindow = nullptr;
    GuiTaskList* tasks = nullptr;
    GuiDialogFromList* speakerList = nullptr;
    GuiWindow* textView = nullptr;
};

TEST_F(TalkListsTest, TheFactoryMakesTheFourKindsAndAListWithoutTemplateAddsNothing)
{
    // No parts are given, so the list has no memoTmp row to copy. Adding a quest must then return
    // null and leave the row count at 0.
    GeneratedGuiControl bare;
    bare.kind = "TASK_LIST";
    bare.name = "bare";
    bare.x = 0, bare.y = 100, bare.w = 100, bare.h = 90;
    GuiWindow* w = AddWindow("kinds", {TalkList("TASK_LIST", "a"), TalkList("DIALOG_LIST", "b"),
                                       TalkList("DIALOG_FROM_LIST", "c"), TalkList("ACTOR_LIST", "d"), bare});
    ASSERT_NE(w, nullptr);
    // ListOf looks up by kind and then casts, so a non-null result proves both the kind and the
    // class of the control.
    EXPECT_NE(ListOf<GuiTaskList>(w, "a", kGuiTaskList), nullptr);
    EXPECT_NE(ListOf<GuiDialogList>(w, "b", kGuiDialogList), nullptr);
    EXPECT_NE(ListOf<GuiDialogFromList>(w, "c", kGuiDialogFromList), nullptr);
    EXPECT_NE(ListOf<GuiActorList>(w, "d", kGuiActorList), nullptr);
    auto* noTemplate = ListOf<GuiTaskList>(w, "bare", kGuiTaskList);
    ASSERT_NE(noTemplate, nullptr);
    Quest& q = AddQuest("q1", "(title \"q.one\")\n(from \"bob\")\n");
    EXPECT_EQ(noTemplate->AddQuestRow(&q, true), nullptr);
    EXPECT_EQ(noTemplate->RowCount(), 0);
}

TEST_F(TalkListsTest, QuestRowsShowTheTitleAndAMarkedQuestItsRedTag)
{
    // The three quests cover a title with a localised string, no title at all, and a title key
    // without a string. The last two both give an empty row, and the key itself is not shown.
    Quest& one = AddQuest("q1", "(title \"q.one\")\n(from \"bob\")\n(taskTxt \"one.txt\")\n");
    Quest& untitled = AddQuest("q2", "(from \"bob\")\n(taskTxt \"one.txt\")\n");
    Quest& missing = AddQuest("q3", "(title \"q.none\")\n(from \"bob\")\n");
    ASSERT_NE(tasks->AddQuestRow(&one, true), nullptr);
    ASSERT_NE(tasks->AddQuestRow(&untitled, true), nullptr);
    ASSERT_NE(tasks->AddQuestRow(&missing, false), nullptr);
    EXPECT_EQ(RowTexts(*tasks), (std::vector<std::string>{"The stone", "", ""}));
    ASSERT_TRUE(guiManager.ShowWindow(tasksWindow, true));

    struct Step {
        Quest* quest;
        bool marked;
        std::uint32_t row0, row1; // tag colours of rows 0 and 1
    };
    // The steps build on each other. Each changes one quest and checks both rows, so a mark that
    // spills onto the other row, or is lost when the other changes, is caught.
    const Step steps[] = {
        {&one, false, 0x203040u, 0x203040u},
        {&untitled, true, 0x203040u, 0xc02020u}, // "off_red"
        {&one, true, 0xc02020u, 0xc02020u},
        {&untitled, false, 0xc02020u, 0x203040u},
    };
    for (const Step& s : steps) {
        tasks->MarkQuest(s.quest, s.marked);
        const auto img = Draw();
        // x 25 lies inside the tag, which covers 20..29. Rows are 30 high from y 20, so 35 and 65
        // are the middles of rows 0 and 1.
        EXPECT_EQ(Pixel(img, 25, 20 + 15), s.row0) << s.quest->name << s.marked;
        EXPECT_EQ(Pixel(img, 25, 50 + 15), s.row1) << s.quest->name << s.marked;
    }

    EXPECT_TRUE(tasks->RemoveQuestRow(&one));
    EXPECT_FALSE(tasks->RemoveQuestRow(&one));
    EXPECT_EQ(tasks->FindQuestRow(&one), nullptr);
    // The two empty texts are the untitled and the missing quest, so only the row of the removed
    // quest went.
    EXPECT_EQ(RowTexts(*tasks), (std::vector<std::string>{"", ""}));
}

TEST_F(TalkListsTest, TheQuestsAndDialogsFillTheTasksWindowThroughTheTalkViews)
{
    Quest& shown = AddQuest("q1", "(title \"q.one\")\n(from \"bob\")\n");
    Quest& hidden = AddQuest("q2", "(title \"q.one\")\n(from \"bob\")\n(showOnList 0)\n");
    shown.SetTaken(true, false);
    hidden.SetTaken(true, false);
    shown.SetTaken(true, false); // found, not added twice
    ASSERT_EQ(tasks->RowCount(), 1);
    EXPECT_NE(tasks->FindQuestRow(&shown), nullptr);
    // Done is what turns the tag red here, and clearing it restores the plain tag while the row
    // stays.
    shown.SetDone(true, false);
    EXPECT_EQ(tasks->TagImageName(0), "off_red");
    shown.SetDone(false, false);
    EXPECT_EQ(tasks->TagImageName(0), "off");
    shown.SetTaken(false, false);
    EXPECT_EQ(tasks->RowCount(), 0);

    Dialog& hello = AddDialog("d1", "(title \"d.hello\")\n(from \"Bob\")\n(txt \"hello.txt\")\n");
    Dialog& again = AddDialog("d2", "(from \"bob\")\n(txt \"hello.txt\")\n");
    Dialog& quiet = AddDialog("d3", "(from \"ann\")\n(txt \"hello.txt\")\n(showOnList 0)\n");
    hello.SetRead(true);
    again.SetRead(true); // the same speaker in another letter case
    quiet.SetRead(true);
    // The first spelling is kept: "bob" finds the row of "Bob" and adds none, and showOnList 0
    // keeps ann out although her dialog was read.
    EXPECT_EQ(RowTexts(*speakerList), std::vector<std::string>{"Bob"});

    GetTalkViews().ClearTaskLists();
    EXPECT_EQ(tasks->RowCount() + speakerList->RowCount(), 0);
}

TEST_F(TalkListsTest, ActivatingARowOpensItsText)
{
    Quest& open = AddQuest("q1", "(title \"q.one\")\n(from \"bob\")\n(taskTxt \"one.txt\")\n");
    Quest& done = AddQuest("q2", "(title \"q.one\")\n(from \"bob\")\n(taskTxt \"one.txt\")\n");
    tasks->AddQuestRow(&open, false);
    tasks->AddQuestRow(&done, false);
    // Set directly on the field after the row was added, so the activation itself has to look at
    // the flag. This row is tried first, while the text window is still closed.
    done.done = true;

    tasks->OnRowActivated(1);
    EXPECT_FALSE(textView->visible) << "a done quest's row does nothing";
    tasks->OnRowActivated(0);
    EXPECT_EQ(ShownText(), "Bring me the stone.");
    EXPECT_EQ(TextOf(textView->FindControl("caption", kGuiMemo)), "The stone");
    // Closed again so that the dialog's text later has to come from a fresh opening.
    ASSERT_TRUE(guiManager.ShowWindow(textView, false));

    // A dialog row shows the dialog; a speaker row opens that speaker's read dialogs.
    Dialog& hello = AddDialog("d1", "(title \"d.hello\")\n(from \"bob\")\n(txt \"hello.txt\")\n(active 1)\n");
    AddDialog("d2", "(title \"d.hello\")\n(from \"bob\")\n(txt \"hello.txt\")\n(active 1)\n"); // unread
    hello.SetRead(true);
    // The speaker row opens this window without being given it, so it must be loaded before the
    // activation. Both dialogs have the same title, and a single "Greetings" row therefore shows
    // that the unread one was left out.
    GuiWindow* dialogs = AddWindow("dialogs_list", {Memo("caption", 10, 40, 300, 30), TalkList("DIALOG_LIST", "list")});
    ASSERT_NE(dialogs, nullptr);
    ASSERT_EQ(speakerList->RowCount(), 1);
    speakerList->OnRowActivated(0);
    ASSERT_TRUE(dialogs->visible);
    auto* list = ListOf<GuiDialogList>(dialogs, "list", kGuiDialogList);
    EXPECT_EQ(RowTexts(*list), std::vector<std::string>{"Greetings"}) << "only the read dialog";
    EXPECT_EQ(list->selected, 0);
    list->OnRowActivated(0);
    EXPECT_EQ(ShownText(), "Hello there.");
}

TEST_F(TalkListsTest, TheQuestsWindowListsOnlyTheSpeakersQuestsUnderWay)
{
    struct Row {
        const char* name;
        const char* from;
        bool taken, done, failed, glory;
        bool listed;
    };
    // Each row left out fails one condition: another giver, not taken, done, failed or glory.
    // "second" is listed although its giver is written BOB, so letter case does not matter and
    // "won" is missing because of glory alone. The listed rows keep the order in which the quests
    // were added.
    const Row rows[] = {
        {"under_way", "bob", true, false, false, false, true},
        {"other_giver", "ann", true, false, false, false, false},
        {"not_taken", "bob", false, false, false, false, false},
        {"done", "bob", true, true, false, false, false},
        {"failed", "bob", true, false, true, false, false},
        {"won", "BOB", true, false, false, true, false},
        {"second", "BOB", true, false, false, false, true},
    };
    std::vector<std::string> expected;
    for (const Row& r : rows) {
        Quest& q =
            AddQuest(r.name, std::string("(title \"t.") + r.name + "\")\n(from \"" + r.from + "\")\n(active 1)\n");
        // Every title resolves to the quest's own name, so the row texts tell which quests were
        // listed.
        SetString(std::string("t.") + r.name, r.name);
        // The fields are written directly instead of through SetTaken and SetDone, so only
        // ShowQuestsWindow is left to fill the list.
        q.taken = r.taken, q.done = r.done, q.failed = r.failed, q.glory = r.glory;
        if (r.listed) expected.push_back(r.name);
    }
    GuiWindow* window = AddWindow("quests_list", {Memo("caption", 10, 40, 300, 30), TalkList("TASK_LIST", "list")});
    ASSERT_NE(window, nullptr);
    auto* list = ListOf<GuiTaskList>(window, "list", kGuiTaskList);
    ASSERT_EQ(ShowQuestsWindow(guiManager, "quests_list", "bob", nullptr, nullptr), window);
    EXPECT_EQ(RowTexts(*list), expected);
    EXPECT_EQ(list->selected, 0);
    // Closing empties it; opening again fills it anew.
    ASSERT_TRUE(guiManager.ShowWindow(window, false));
    EXPECT_EQ(list->RowCount(), 0);
    ASSERT_EQ(ShowQuestsWindow(guiManager, "quests_list", "bob", nullptr, nullptr), window);
    EXPECT_EQ(RowTexts(*list), expected);
}

TEST_F(TalkListsTest, SpeakerRowsShowTheDisplayNameAndStayUnique)
{
    SetString("obDyn.ann", "Ann the Smith");
    // Four calls leave two rows. "ANN" matches "ann" regardless of case, and null adds nothing.
    // The shown name comes from the string obDyn.ann, while bob has no such string and appears
    // under his raw name.
    speakerList->AddSpeaker("ann");
    speakerList->AddSpeaker("ANN");
    speakerList->AddSpeaker("bob");
    speakerList->AddSpeaker(nullptr);
    EXPECT_EQ(RowTexts(*speakerList), (std::vector<std::string>{"Ann the Smith", "bob"}));
    // The row keeps the raw name beside the displayed one, in the spelling that was added first.
    EXPECT_EQ(static_cast<GuiDialogFromList::Row&>(*speakerList->rows[0]).name, "ann");
}

} // namespace
} // namespace talktest
