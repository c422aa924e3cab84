// Quests: the definition file (generated), reading all or nothing, the numbered file pattern, the
// place update and the tracked list, winning and losing by kills and items, the talk lists of a
// giver, and the text window with its reward and close record.
#include <gtest/gtest.h>

#include "core/base/Exception.h"
#include "tests/game/QuestTestUtil.h"

namespace {

class QuestTest : public questtest::QuestWorld {
protected:
    // A quest file from the standard rows (variant) at data\quests\<stem>.qst.
    std::string WriteQuest(const std::string& stem, int variant = 0, const std::string& from = "Elder",
                           const std::string& whereActive = "", const std::string& target = "Guard")
    {
        const std::string path = "data\\quests\\" + stem + ".qst";
        WriteRows(path, StandardQuestRows(variant, stem, from, whereActive, target));
        return path;
    }
    std::string WriteQuestRows(const std::string& stem, const std::vector<DefinitionRow>& rows)
    {
        const std::string path = "data\\quests\\" + stem + ".qst";
        WriteRows(path, rows);
        return path;
    }
    void DefineHooks()
    {
        ASSERT_EQ(Run("glories = 0 fails = 0\n"
                      "function OnGlory() glories = glories + 1 end\n"
                      "function OnFail() fails = fails + 1 end\n"
                      "function HudText(text, time, colour, flag, key) hud = text hudKey = key end\n"),
                  0);
    }
};

std::vector<std::string> Names(const QuestList& list)
{
    std::vector<std::string> names;
    for (const auto& q : list.All()) names.push_back(q->name);
    return names;
}

} // namespace

TEST_F(QuestTest, GeneratedDefinitionIsReadKeyByKey)
{
    const std::string path = WriteQuest("hunt", 1, "Elder", "village");
    Quest& q = Quests().AddFile(path);
    EXPECT_EQ(q.name, path);
    EXPECT_EQ(q.title, "quest.hunt");
    EXPECT_EQ(q.from, "Elder");
    EXPECT_EQ(q.whereActive, "village");
    EXPECT_EQ(q.whereDo, "");
    EXPECT_EQ(q.TextFile(Quest::kTaskText), "hunt_task.txt");
    EXPECT_EQ(q.TextFile(Quest::kGloryText), "hunt_glory.txt");
    EXPECT_EQ(q.TextFile(Quest::kFailText), "hunt_fail.txt");
    EXPECT_EQ(q.TextFile(3), "");
    EXPECT_EQ(q.gloryMsg, "quest.hunt.glory");
    ASSERT_EQ(q.tasks.size(), 2u); // variant 1: KILL and BRING
    EXPECT_EQ(q.tasks[0]->GetKind(), QuestTask::kKill);
    EXPECT_EQ(q.tasks[1]->GetKind(), QuestTask::kBring);
    ASSERT_EQ(q.failConditions.size(), 1u);
    EXPECT_EQ(q.failConditions[0]->GetKind(), QuestTask::kKillAny);
    EXPECT_EQ(q.onGlory.Function(), "On_hunt_Glory");
    EXPECT_EQ(q.onFail.Function(), "On_hunt_Fail");
    EXPECT_EQ(q.onComplete.Function(), "On_hunt_Complete");
    ASSERT_NE(q.item, nullptr);
    EXPECT_NE(q.item->type, 0u);
    EXPECT_FLOAT_EQ(q.item->maxFactor, 2.0f);
    EXPECT_FLOAT_EQ(q.item->progressMod, 0.1f);
    EXPECT_TRUE(q.showOnList);
    EXPECT_FALSE(q.active || q.taken || q.done || q.failed || q.glory);
}

TEST_F(QuestTest, BadFilesGiveAClearErrorAndLoseNothing)
{
    const std::string good = WriteQuest("good");
    Quests().AddFile(good);
    Write("data\\quests\\cut.qst", "(title quest.cut)\n(from \"Eld");
    Write("data\\quests\\novalue.qst", "(title quest.x)\n(from)\n");
    Write("data\\quests\\unclosed.qst", "(title quest.x\n(task KILL ENEMY Guard\n");
    Write("data\\quests\\nokind.qst", "(title quest.x)\n(task)\n");
    const char* bad[] = {"data\\quests\\missing.qst", "data\\quests\\novalue.qst", "data\\quests\\nokind.qst",
                         "..\\outside.qst", "/etc/passwd"};
    for (const char* file : bad) {
        SCOPED_TRACE(file);
        try {
            Quests().AddFile(file);
            FAIL() << "no error";
        } catch (const Exception& e) {
            EXPECT_STRNE(e.Message(), "");
        }
        ASSERT_EQ(Names(Quests()), std::vector<std::string>{good});
    }
    // A truncated file reads what it holds (the format ends a list at the file's end) or fails;
    // either way the list keeps its good quest.
    for (const char* file : {"data\\quests\\cut.qst", "data\\quests\\unclosed.qst"}) {
        try {
            Quests().AddFile(file);
        } catch (const Exception&) {}
        EXPECT_EQ(Quests().At(0).name, good);
    }

    // A reload that fails keeps what the quest had, flags included.
    Quest& q = Quests().At(0);
    q.active = q.taken = true;
    const std::string title = q.title;
    EXPECT_THROW(q.Reload("data\\quests\\novalue.qst"), Exception);
    EXPECT_EQ(q.name, good);
    EXPECT_EQ(q.title, title);
    EXPECT_EQ(q.tasks.size(), 1u);
    EXPECT_TRUE(q.active && q.taken);
    // A reload that works clears the flags.
    q.Reload();
    EXPECT_FALSE(q.active || q.taken);
}

TEST_F(QuestTest, NumberedPatternsAreBoundedAndNeverAFormat)
{
    for (int n = 1; n <= 3; ++n) WriteQuest("q0" + std::to_string(n));
    WriteQuest("q0");
    WriteQuest("plain");
    struct Case {
        const char* pattern;
        int first, last;
        std::vector<std::string> added; // empty with error: nothing added
        bool error;
    };
    const Case cases[] = {
        {"data\\quests\\q%02d.qst",
         1,
         3,
         {"data\\quests\\q01.qst", "data\\quests\\q02.qst", "data\\quests\\q03.qst"},
         false},
        {"data\\quests\\q0%u.qst", 2, 2, {"data\\quests\\q02.qst"}, false},
        {"data\\quests\\plain.qst", 0, 0, {"data\\quests\\plain.qst"}, false},
        {"data\\quests\\q%d.qst", 3, 1, {}, false}, // first above last: nothing
        {"data\\quests\\q%s.qst", 1, 1, {}, true},
        {"data\\quests\\q%n.qst", 1, 1, {}, true},
        {"data\\quests\\q%d%d.qst", 1, 1, {}, true},
        {"data\\quests\\q%5.2d.qst", 1, 1, {}, true},
        {"data\\quests\\q%ld.qst", 1, 1, {}, true},
        {"data\\quests\\q%100d.qst", 1, 1, {}, true},
        {"data\\quests\\q%", 1, 1, {}, true},
        {"data\\quests\\q%d.qst", 0, 1000000, {}, true}, // too many
        {"data\\quests\\q%02d.qst", 1, 4, {}, true},     // q04 is missing: all or nothing
        {"", 0, 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        Quests().FreeAll();
        int added = -1;
        try {
            added = Quests().AddNumbered(c.pattern, c.first, c.last);
            EXPECT_FALSE(c.error);
        } catch (const Exception& e) {
            EXPECT_TRUE(c.error) << e.Message();
        }
        if (!c.error) {
            EXPECT_EQ(added, static_cast<int>(c.added.size()));
        }
        EXPECT_EQ(Names(Quests()), c.added);
    }
    std::string name;
    ASSERT_TRUE(QuestList::FormatNumbered("q%%%03i-%-4d|", 7, name) == false); // two conversions
    ASSERT_TRUE(QuestList::FormatNumbered("q%%%+03i", 7, name));
    EXPECT_EQ(name, "q%+07");
    EXPECT_FALSE(QuestList::FormatNumbered((std::string(300, 'a') + "%d").c_str(), 1, name));
}

TEST_F(QuestTest, PlaceUpdateActivatesAndTracks)
{
    Quests().AddFile(WriteQuestRows("anywhere", {{"from", {"Elder"}}}));
    Quests().AddFile(WriteQuestRows("village", {{"from", {"Elder"}}, {"whereActive", {"Village"}}}));
    Quests().AddFile(
        WriteQuestRows("cave", {{"from", {"Elder"}}, {"whereActive", {"Village"}}, {"whereDo", {"cave"}}}));
    Quests().AddFile(WriteQuestRows("done", {{"from", {"Elder"}}}));
    Quests().AddFile(WriteQuestRows("preset", {{"from", {"Elder"}}, {"whereActive", {"nowhere"}}, {"active", {"1"}}}));
    Quests().Find("data\\QUESTS\\done.qst")->done = true;
    const struct {
        const char* place;
        std::vector<bool> active;
        std::vector<std::string> tracked;
    } steps[] = {
        {nullptr, {false, false, false, false, true}, {"preset"}},
        {"CAVE", {true, false, true, false, true}, {"anywhere", "cave", "preset"}},
        {"village", {true, true, true, false, true}, {"anywhere", "village", "cave", "preset"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.place ? s.place : "(none)");
        std::vector<Quest*> tracked;
        Quests().UpdateByPlace(s.place, &tracked);
        std::vector<bool> active;
        for (const auto& q : Quests().All()) active.push_back(q->active);
        EXPECT_EQ(active, s.active);
        std::vector<std::string> names;
        for (Quest* q : tracked) names.push_back(q->name.substr(12, q->name.size() - 16));
        EXPECT_EQ(names, s.tracked);
    }
    // A done quest is not activated by places, nor tracked.
    EXPECT_FALSE(Quests().Find("data\\quests\\done.qst")->active);
}

TEST_F(QuestTest, KillsWinOrLoseAndItemsAreJudgedAgain)
{
    DefineHooks();
    Actor& hero = Spawn("Hero");
    location->hero = &hero;
    Give(hero, "medkit");
    Quest& q = Quests().AddFile(WriteQuestRows("mixed", {{"from", {"Elder"}},
                                                         {"task", {"KILL", "ENEMY", "Guard"}},
                                                         {"task", {"BRING", "medkit"}},
                                                         {"fail", {"KILL", "NPC", "Trader"}},
                                                         {"onGlory", {"OnGlory"}},
                                                         {"onFail", {"OnFail"}},
                                                         {"gloryMsg", {"quest.mixed.glory"}}}));
    localStrings.Set("quest.mixed.glory", "Well done");
    const std::uint32_t enemy = kTypeActor | kTypeEnemy | 0x20;
    const std::uint32_t npc = kTypeActor | kTypeNpc | 0x20;

    // The item check counts the BRING task; the KILL is still open.
    EXPECT_FALSE(q.CheckItems(nullptr));
    EXPECT_TRUE(q.tasks[1]->done);
    EXPECT_FALSE(q.glory);
    // A kill of someone else settles nothing; the target's kill wins by the BRING's flag.
    EXPECT_FALSE(q.CheckKill(3, enemy, "Wolf"));
    EXPECT_TRUE(q.CheckKill(4, enemy, "guard"));
    EXPECT_TRUE(q.glory);
    EXPECT_FALSE(q.failed);
    EXPECT_EQ(Global("glories"), "1");
    EXPECT_EQ(Global("hud"), "Well done");
    EXPECT_EQ(Global("hudKey"), "quest.mixed.glory");
    // Settled: further kills change nothing and run nothing.
    EXPECT_TRUE(q.CheckKill(5, npc, "Trader"));
    EXPECT_FALSE(q.failed);
    EXPECT_EQ(Global("fails"), "0");

    // While the item stays, every item check runs the glory action again; given away, glory goes.
    EXPECT_TRUE(q.CheckItems("medkit"));
    EXPECT_EQ(Global("glories"), "2");
    ASSERT_TRUE(q.TakeItems(hero));
    EXPECT_FALSE(q.CheckItems("medkit"));
    EXPECT_FALSE(q.glory);
    EXPECT_EQ(Global("glories"), "2");

    // Now the fail condition: the trader dies.
    EXPECT_TRUE(q.CheckKill(6, npc, "Trader"));
    EXPECT_TRUE(q.failed);
    EXPECT_EQ(Global("fails"), "1");
    // A done quest is settled for both checks.
    q.done = true;
    EXPECT_TRUE(q.CheckItems(nullptr));
    EXPECT_TRUE(q.CheckKill(nullptr));
    // Reset clears the conditions and the five flags.
    q.Reset();
    EXPECT_FALSE(q.active || q.taken || q.done || q.failed || q.glory);
    for (const auto& t : q.tasks) EXPECT_FALSE(t->done);
    for (const auto& t : q.failConditions) EXPECT_FALSE(t->done);
    // A quest without tasks never wins by the checks.
    Quest& empty = Quests().AddFile(WriteQuestRows("empty", {{"from", {"Elder"}}}));
    EXPECT_FALSE(empty.CheckKill(4, enemy, "Guard"));
    EXPECT_FALSE(empty.CheckItems(nullptr));
    EXPECT_FALSE(empty.glory);
}

TEST_F(QuestTest, TalkListsOfAGiver)
{
    for (const char* stem : {"a", "b", "c", "d", "e", "f"})
        Quests().AddFile(WriteQuestRows(stem, {{"from", {"Elder"}}, {"taskTxt", {"t.txt"}}}));
    Quests().AddFile(WriteQuestRows("other", {{"from", {"Smith"}}}));
    Quests().UpdateByPlace("village", nullptr);
    Quests().Find("data\\quests\\a.qst")->active = false;                                             // not active
    Quests().Find("data\\quests\\c.qst")->taken = true;                                               // under way
    Quests().Find("data\\quests\\d.qst")->done = true;                                                // done
    Quests().Find("data\\quests\\e.qst")->taken = Quests().Find("data\\quests\\e.qst")->glory = true; // outcome
    std::vector<Quest*> done, current, talk;
    EXPECT_EQ(Quests().CollectFrom("ELDER", &done, &current, &talk), 5);
    auto stems = [](const std::vector<Quest*>& list) {
        std::string s;
        for (Quest* q : list) s += q->name.substr(12, 1);
        return s;
    };
    EXPECT_EQ(stems(done), "d");
    EXPECT_EQ(stems(current), "c");
    EXPECT_EQ(stems(talk), "bef"); // the earlier one first
    // Only the lists given are filled and counted.
    std::vector<Quest*> onlyCurrent;
    EXPECT_EQ(Quests().CollectFrom("Elder", nullptr, &onlyCurrent, nullptr), 1);
    EXPECT_EQ(Quests().CollectFrom(nullptr, &done, &current, &talk), 0);
}

TEST_F(QuestTest, TextWindowTakesTheQuestAndOffersTheRewardOnce)
{
    Actor& hero = Spawn("Hero");
    Actor& elder = Spawn("Elder", Vector3(-40, 0, -37));
    const std::string path = WriteQuest("hunt", 0, "Elder");
    Quest& q = Quests().AddFile(path);
    localStrings.Set("quest.hunt", "The hunt");

    // No text for the index, or an index out of range: false, nothing shown.
    EXPECT_FALSE(Quest::ShowText(&q, &elder, &hero, 3));
    EXPECT_FALSE(Quest::ShowText(&q, &elder, &hero, -1));
    EXPECT_FALSE(Quest::ShowText(nullptr, &elder, &hero, 0));
    EXPECT_TRUE(views.shown.empty());

    // The window does not open: true, the quest stays untaken.
    views.opens = false;
    EXPECT_TRUE(Quest::ShowText(&q, &elder, &hero, Quest::kTaskText));
    EXPECT_FALSE(q.taken);
    views.opens = true;

    EXPECT_TRUE(Quest::ShowText(&q, &elder, &hero, Quest::kTaskText));
    ASSERT_EQ(views.shown.size(), 2u);
    EXPECT_EQ(views.shown[1].window, "text_view");
    EXPECT_EQ(views.shown[1].textFile, "hunt_task.txt");
    EXPECT_EQ(views.shown[1].caption, "The hunt");
    EXPECT_TRUE(views.shown[1].voice);
    EXPECT_TRUE(q.taken);
    EXPECT_TRUE(views.rows[path]); // listed in the tasks window
    // The close record: speaker and listener ids, no reward for the task text.
    GuiWindow::CloseCallback callback = nullptr;
    void* data = nullptr;
    bool owned = false;
    views.box.SwapCloseCallback(&callback, &data, &owned);
    ASSERT_NE(data, nullptr);
    auto* record = static_cast<TalkTextClose*>(data);
    EXPECT_EQ(record->speakerId, elder.scriptId);
    EXPECT_EQ(record->listenerId, hero.scriptId);
    EXPECT_EQ(record->reward, nullptr);
    EXPECT_TRUE(owned);
    views.box.SwapCloseCallback(&callback, &data, &owned);

    // The glory text of a quest not done carries a copy of the reward.
    EXPECT_TRUE(Quest::ShowText(&q, &elder, &hero, Quest::kGloryText));
    views.box.SwapCloseCallback(&callback, &data, &owned);
    record = static_cast<TalkTextClose*>(data);
    ASSERT_NE(record->reward, nullptr);
    EXPECT_NE(record->reward.get(), q.item.get());
    EXPECT_EQ(record->reward->type, q.item->type);
    views.box.SwapCloseCallback(&callback, &data, &owned);
    // Done, or without a listener: no reward.
    q.SetDone(true, false);
    EXPECT_TRUE(views.marks[path]);
    EXPECT_TRUE(Quest::ShowText(&q, &elder, &hero, Quest::kGloryText));
    views.box.SwapCloseCallback(&callback, &data, &owned);
    EXPECT_EQ(static_cast<TalkTextClose*>(data)->reward, nullptr);
    views.box.SwapCloseCallback(&callback, &data, &owned);
    // Without a speaker: no close record at all.
    views.box.ClearCloseCallback();
    EXPECT_TRUE(Quest::ShowText(&q, nullptr, &hero, Quest::kTaskText));
    views.box.SwapCloseCallback(&callback, &data, &owned);
    EXPECT_EQ(data, nullptr);
    // Untaken, the row goes.
    q.SetTaken(false, true);
    EXPECT_FALSE(views.rows[path]);
}
