// Dialogs: the definition file (generated), adding by pattern all or nothing, the place update,
// the speaker's topics by place and quest, the text window with its reward and the tasks
// window's speaker list, and a character that talks about its first topic.
#include <gtest/gtest.h>

#include "actors/Npc.h"
#include "core/base/Exception.h"
#include "core/engine/GuiPort.h"
#include "tests/game/QuestTestUtil.h"

namespace {

// The talk menu and the docked windows, recorded.
class TalkGui : public GuiPort {
public:
    void ShowActorList(const char* window, Object* /*actor*/, Object* /*user*/) override { menus.emplace_back(window); }
    void CloseDocked(int sides, int /*mode*/) override { docked.push_back(sides); }
    std::vector<std::string> menus;
    std::vector<int> docked;
};

class DialogTest : public questtest::QuestWorld {
protected:
    std::string WriteDialog(const std::string& stem, const std::vector<DefinitionRow>& rows)
    {
        const std::string path = "data\\dialogs\\" + stem + ".dlg";
        WriteRows(path, rows);
        return path;
    }
    std::string Stems(const std::vector<Dialog*>& list) const
    {
        std::string s;
        for (Dialog* d : list) s += d->name.substr(13, d->name.size() - 17) + " ";
        return s;
    }
};

} // namespace

TEST_F(DialogTest, GeneratedDefinitionIsReadKeyByKey)
{
    WriteDialog("hello", StandardDialogRows(3, "hello", "Elder", "village"));
    ASSERT_EQ(Dialogs().AddFiles("data\\dialogs\\hello.dlg"), 1);
    const Dialog& d = Dialogs().At(0);
    EXPECT_EQ(d.title, "dialog.hello");
    EXPECT_EQ(d.from, "Elder");
    EXPECT_EQ(d.txt, "hello.txt");
    EXPECT_EQ(d.whereActive, "village");
    EXPECT_EQ(d.whereDeactive, "far_3");
    EXPECT_EQ(d.whereDo, "");
    EXPECT_EQ(d.quest, "");
    EXPECT_EQ(d.item, nullptr);
    EXPECT_TRUE(d.showOnList);
    EXPECT_FALSE(d.active || d.read || d.deactivated);
    WriteDialog("gift", StandardDialogRows(4, "gift", "Smith", ""));
    Dialogs().AddFile("data\\dialogs\\gift.dlg");
    const Dialog& g = Dialogs().At(1);
    EXPECT_TRUE(g.active); // "active 1"
    ASSERT_NE(g.item, nullptr);
    EXPECT_FLOAT_EQ(g.item->maxFactor, 2.0f);
}

TEST_F(DialogTest, PatternsAddAllOrNothing)
{
    for (const char* stem : {"b", "a", "c"}) WriteDialog(stem, StandardDialogRows(1, stem, "Elder", ""));
    EXPECT_EQ(Dialogs().AddFiles("data\\dialogs\\*.dlg"), 3);
    ASSERT_EQ(Dialogs().Count(), 3u);
    EXPECT_EQ(Dialogs().At(0).name, "data\\dialogs\\a.dlg"); // listing order
    // The same file twice gives two dialogs.
    EXPECT_EQ(Dialogs().AddFiles("data\\dialogs\\a.dlg"), 1);
    EXPECT_EQ(Dialogs().Count(), 4u);
    // A pattern that matches nothing is read as a file name: a missing one is an error.
    Write("data\\broken\\x.dlg", "(title dialog.x)\n(from)\n");
    for (const char* bad : {"data\\dialogs\\*.none", "data\\broken\\*.dlg", "..\\outside.dlg", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Dialogs().AddFiles(bad), Exception);
        EXPECT_EQ(Dialogs().Count(), 4u);
    }
    // A reload that fails keeps the dialog and its flags.
    Dialog& a = Dialogs().At(0);
    a.read = true;
    EXPECT_THROW(a.Reload("data\\broken\\x.dlg"), Exception);
    EXPECT_EQ(a.name, "data\\dialogs\\a.dlg");
    EXPECT_TRUE(a.read);
}

TEST_F(DialogTest, PlaceUpdate)
{
    WriteDialog("plain", {{"from", {"Elder"}}, {"txt", {"t.txt"}}});
    WriteDialog("here", {{"from", {"Elder"}}, {"txt", {"t.txt"}}, {"whereActive", {"Village"}}});
    WriteDialog("same",
                {{"from", {"Elder"}}, {"txt", {"t.txt"}}, {"whereActive", {"cave"}}, {"whereDeactive", {"cave"}}});
    WriteDialog("leave",
                {{"from", {"Elder"}}, {"txt", {"t.txt"}}, {"whereActive", {"village"}}, {"whereDeactive", {"cave"}}});
    WriteDialog("read", {{"from", {"Elder"}}, {"txt", {"t.txt"}}, {"whereActive", {"village"}}});
    for (const char* stem : {"plain", "here", "same", "leave", "read"})
        Dialogs().AddFile(std::string("data\\dialogs\\") + stem + ".dlg");
    Dialogs().Find("data\\dialogs\\read.dlg")->read = true;
    auto state = [](const Dialog& d) { return std::string(d.active ? "A" : "-") + (d.deactivated ? "D" : "-"); };
    const struct {
        const char* place;
        std::vector<std::string> states; // plain here same leave read
    } steps[] = {
        {nullptr, {"--", "--", "--", "--", "--"}},
        {"VILLAGE", {"--", "A-", "--", "A-", "--"}}, // a read dialog is not activated
        {"cave", {"--", "A-", "AD", "AD", "--"}},    // both places the same: in one update
        {"village", {"--", "A-", "AD", "AD", "--"}}, // deactivated stays
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.place ? s.place : "(none)");
        Dialogs().UpdateByPlace(s.place);
        std::vector<std::string> got;
        for (const auto& d : Dialogs().All()) got.push_back(state(*d));
        EXPECT_EQ(got, s.states);
    }
    Dialogs().ResetAll();
    for (const auto& d : Dialogs().All()) EXPECT_EQ(state(*d) + (d->read ? "R" : "-"), "---");
}

TEST_F(DialogTest, TopicsByPlaceAndQuest)
{
    WriteRows("data\\quests\\q.qst", {{"from", {"Elder"}}, {"taskTxt", {"t.txt"}}});
    Quest& q = Quests().AddFile("data\\quests\\q.qst");
    WriteDialog("free", {{"from", {"Elder"}}, {"txt", {"t.txt"}}, {"active", {"1"}}});
    WriteDialog("there", {{"from", {"Elder"}}, {"txt", {"t.txt"}}, {"active", {"1"}}, {"whereDo", {"cave"}}});
    WriteDialog("tied",
                {{"from", {"Elder"}}, {"txt", {"t.txt"}}, {"active", {"1"}}, {"quest", {"DATA\\quests\\Q.qst"}}});
    WriteDialog("ghost", {{"from", {"Elder"}}, {"txt", {"t.txt"}}, {"active", {"1"}}, {"quest", {"no.qst"}}});
    WriteDialog("smith", {{"from", {"Smith"}}, {"txt", {"t.txt"}}, {"active", {"1"}}});
    for (const char* stem : {"free", "there", "tied", "ghost", "smith"})
        Dialogs().AddFile(std::string("data\\dialogs\\") + stem + ".dlg");
    auto fresh = [&](const char* place) {
        std::vector<Dialog*> list;
        Dialogs().CollectFrom("elder", place, nullptr, &list);
        return Stems(list);
    };
    // whereDo offers it there, or when no place is given; the tied quest is not taken yet.
    EXPECT_EQ(fresh("village"), "free ghost ");
    EXPECT_EQ(fresh("Cave"), "free there ghost ");
    EXPECT_EQ(fresh(nullptr), "free there ghost ");
    // Once the quest is active and taken the tied dialog is offered.
    q.active = true;
    q.SetTaken(true, true);
    EXPECT_EQ(fresh("village"), "free tied ghost ");
    // The quest wins: the next link update deactivates it; losing the outcome brings it back.
    q.glory = true;
    Dialogs().UpdateQuestLinks(q);
    EXPECT_EQ(fresh("village"), "free ghost ");
    q.glory = false;
    Dialogs().UpdateQuestLinks(q);
    EXPECT_EQ(fresh("village"), "free tied ghost ");
    // Read ones go to the read list.
    Dialogs().Find("data\\dialogs\\free.dlg")->read = true;
    std::vector<Dialog*> read, unread;
    EXPECT_EQ(Dialogs().CollectFrom("Elder", "village", &read, &unread), 3);
    EXPECT_EQ(Stems(read), "free ");
    EXPECT_EQ(Stems(unread), "tied ghost ");
}

TEST_F(DialogTest, TextWindowReadsTheDialogAndRewardsOnce)
{
    Actor& hero = Spawn("Hero");
    Actor& smith = Spawn("Smith", Vector3(-40, 0, -37));
    WriteDialog("gift", StandardDialogRows(2, "gift", "Smith", ""));
    WriteDialog("quiet", {{"from", {"Smith"}}, {"txt", {"q.txt"}}, {"showOnList", {"0"}}, {"active", {"1"}}});
    WriteDialog("nobody", {{"txt", {"q.txt"}}});
    Dialog& gift = Dialogs().AddFile("data\\dialogs\\gift.dlg");
    Dialog& quiet = Dialogs().AddFile("data\\dialogs\\quiet.dlg");
    Dialog& nobody = Dialogs().AddFile("data\\dialogs\\nobody.dlg");
    EXPECT_FALSE(Dialog::ShowText(&nobody, &smith, &hero)); // no speaker name
    EXPECT_FALSE(Dialog::ShowText(nullptr, &smith, &hero));

    views.opens = false;
    EXPECT_TRUE(Dialog::ShowText(&gift, &smith, &hero));
    EXPECT_FALSE(gift.read);
    views.opens = true;

    GuiWindow::CloseCallback callback = nullptr;
    void* data = nullptr;
    bool owned = false;
    EXPECT_TRUE(Dialog::ShowText(&gift, &smith, &hero));
    EXPECT_TRUE(gift.read);
    EXPECT_EQ(views.speakers, std::vector<std::string>{"Smith"});
    EXPECT_EQ(views.shown.back().textFile, "gift.txt");
    views.box.SwapCloseCallback(&callback, &data, &owned);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(static_cast<TalkTextClose*>(data)->reward, nullptr);
    EXPECT_EQ(static_cast<TalkTextClose*>(data)->speakerId, smith.scriptId);
    views.box.SwapCloseCallback(&callback, &data, &owned);
    // The second showing offers no reward.
    EXPECT_TRUE(Dialog::ShowText(&gift, &smith, &hero));
    views.box.SwapCloseCallback(&callback, &data, &owned);
    EXPECT_EQ(static_cast<TalkTextClose*>(data)->reward, nullptr);
    views.box.SwapCloseCallback(&callback, &data, &owned);
    // showOnList 0: the tasks window is not touched.
    EXPECT_TRUE(Dialog::ShowText(&quiet, &smith, &hero));
    EXPECT_TRUE(quiet.read);
    EXPECT_EQ(views.speakers.size(), 2u);
    // A text named out of the game directory is not opened.
    quiet.txt = "..\\..\\..\\etc\\passwd";
    const std::size_t before = views.shown.size();
    EXPECT_TRUE(Dialog::ShowText(&quiet, &smith, &hero));
    EXPECT_EQ(views.shown.size(), before);
}

TEST_F(DialogTest, ACharacterTalksAboutItsFirstTopic)
{
    TalkGui gui;
    ports::SetGuiPort(&gui);
    Actor& hero = Spawn("Hero");
    // A healer: talkable with nothing new to say.
    Npc& elder = Spawn<Npc>("Elder", Vector3(-40, 0, -37));
    elder.heal = true;
    location->hero = &hero;
    WriteRows("data\\quests\\q1.qst", {{"from", {"Elder"}},
                                       {"taskTxt", {"q1_task.txt"}},
                                       {"gloryTxt", {"q1_glory.txt"}},
                                       {"task", {"BRING", "medkit"}}});
    WriteRows("data\\quests\\q2.qst", {{"from", {"Elder"}}, {"taskTxt", {"q2_task.txt"}}});
    WriteDialog("hi", {{"from", {"Elder"}}, {"txt", {"hi.txt"}}, {"active", {"1"}}});
    Quest& q1 = Quests().AddFile("data\\quests\\q1.qst");
    Quest& q2 = Quests().AddFile("data\\quests\\q2.qst");
    Dialogs().AddFile("data\\dialogs\\hi.dlg");
    Quests().UpdateByPlace("village", nullptr);

    EXPECT_TRUE(elder.RefreshTalkTopics());
    EXPECT_TRUE(elder.hasQuestTopic);
    EXPECT_EQ(elder.talkTopics.newQuests, 2);
    EXPECT_EQ(elder.talkTopics.newDialogs, 1);
    // The earlier quest first: its task text; it is taken.
    elder.Interact(hero, true);
    EXPECT_EQ(views.shown.back().textFile, "q1_task.txt");
    EXPECT_TRUE(q1.taken);
    EXPECT_EQ(gui.docked, std::vector<int>{5});
    elder.Interact(hero, true);
    EXPECT_EQ(views.shown.back().textFile, "q2_task.txt");
    // No quest to talk about: the new dialog.
    elder.Interact(hero, true);
    EXPECT_EQ(views.shown.back().textFile, "hi.txt");
    EXPECT_FALSE(elder.RefreshTalkTopics());
    // Nothing new: the talk menu.
    const std::size_t shown = views.shown.size();
    elder.Interact(hero, true);
    EXPECT_EQ(gui.menus, std::vector<std::string>{"actor_list"});
    EXPECT_EQ(views.shown.size(), shown);
    // The quest is won by the item: the giver takes it, tells the glory and the quest is done.
    Give(hero, "medkit");
    EXPECT_TRUE(q1.CheckItems(nullptr));
    EXPECT_TRUE(elder.RefreshTalkTopics());
    EXPECT_TRUE(q1.glory) << q1.taken << q1.done;
    elder.Interact(hero, true);
    EXPECT_EQ(views.shown.back().textFile, "q1_glory.txt");
    EXPECT_TRUE(q1.done);
    EXPECT_EQ(hero.FindItemByName("medkit"), nullptr);
    EXPECT_TRUE(views.marks[q1.name]);
    EXPECT_FALSE(q2.done);
    // With auto talk and nothing new, the flag repeats the first read dialog.
    elder.autoTalk = true;
    elder.Interact(hero, true);
    EXPECT_EQ(views.shown.back().textFile, "hi.txt");
    const std::size_t repeated = views.shown.size();
    elder.Interact(hero, false);
    EXPECT_EQ(views.shown.size(), repeated);
    EXPECT_EQ(gui.menus.size(), 1u);
    ports::SetGuiPort(nullptr);
}

TEST_F(DialogTest, ReloadPathsHaveNoLengthLimit)
{
    // A definition deeper than 511 characters: found, named whole and read again from its name.
    std::string folder = "data\\dialogs";
    for (int i = 0; i < 3; ++i) folder += "\\" + std::string(200, static_cast<char>('a' + i));
    const std::string path = folder + "\\deep.dlg";
    ASSERT_GT(path.size(), 600u);
    WriteRows(path, {{"from", {"Elder"}}, {"txt", {"deep.txt"}}, {"active", {"1"}}});
    ASSERT_EQ(Dialogs().AddFiles(path.c_str()), 1);
    Dialog& d = Dialogs().At(0);
    EXPECT_EQ(d.name, path);
    WriteRows(path, {{"from", {"Smith"}}, {"txt", {"deep.txt"}}});
    d.Reload();
    EXPECT_EQ(d.from, "Smith");
    EXPECT_FALSE(d.active);
    EXPECT_EQ(d.name, path);
}
