// The game object's quest hooks: a destroyed object settles the tracked quests of the active
// location (a quest bound to another place is skipped) and marks their rows; an item check that
// changes a quest's outcome updates the dialogs tied to it; shutdown frees the lists.
#include <gtest/gtest.h>

#include "core/engine/Console.h"
#include "game/Game.h"
#include "game/quests/DialogList.h"
#include "game/quests/QuestList.h"
#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "objects/GameObject.h"
#include "objects/ObjectsSubsystem.h"
#include "tests/game/QuestTestUtil.h"
#include "tests/location/LocationTestUtil.h"

namespace {

class QuestHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        console.Init(64, 16384);
        ports::SetObjectsPort(&objects);
        ports::SetGameFlowPort(&game);
        SetTalkViews(&views);
    }
    void TearDown() override
    {
        game.FreeQuests();
        game.Free();
        SetTalkViews(nullptr);
        ports::SetGameFlowPort(nullptr);
        ports::SetObjectsPort(nullptr);
        console.Free();
    }
    void Enter(const std::string& n)
    {
        const std::string key = "data\\locations\\" + n + "\\" + n + ".trn";
        LocationDescription d = loctest::FlatDescription(2, 2, key.c_str());
        d.name = n;
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(d, ".", &error)) << error;
        ASSERT_NE(game.CreateNewLocation(key.c_str(), 0, 0, nullptr, false), nullptr);
        ASSERT_NE(game.Active(), nullptr);
        game.AddVisitedFromLocation(game.Active(), 0);
    }
    void WriteQuest(const std::string& stem, const std::vector<DefinitionRow>& rows)
    {
        std::string error;
        ASSERT_TRUE(WriteQuestFile(rows, "data\\quests\\" + stem + ".qst", ".", &error)) << error;
        Quests().AddFile("data\\quests\\" + stem + ".qst");
    }

    loctest::GameDir dir;
    ObjectsSubsystem objects;
    questtest::RecordingViews views;
    Game game;
};

} // namespace

TEST_F(QuestHooks, ADestroyedObjectSettlesTheTrackedQuestsOfItsPlace)
{
    WriteQuest("here", {{"from", {"Elder"}}, {"whereDo", {"a"}}, {"task", {"KILL", "ENEMY", "Guard"}}});
    WriteQuest("there", {{"from", {"Elder"}}, {"whereDo", {"b"}}, {"task", {"KILL", "ENEMY", "Guard"}}});
    WriteQuest("open", {{"from", {"Elder"}}, {"task", {"KILL", "ENEMY", "Chief"}}});
    Enter("a");
    // whereDo activates both; all three are tracked.
    GameObject guard;
    guard.SetName("Guard");
    guard.typeMask = kTypeActor | kTypeEnemy | 0x20;
    guard.scriptId = 7;
    game.CheckQuestTargets(guard);
    Quest& here = *Quests().Find("data\\quests\\here.qst");
    Quest& there = *Quests().Find("data\\quests\\there.qst");
    EXPECT_TRUE(here.glory);
    EXPECT_FALSE(there.glory); // bound to b: not judged in a
    EXPECT_TRUE(views.marks[here.name]);
    EXPECT_EQ(views.marks.count(there.name), 0u);
}

TEST_F(QuestHooks, AnOutcomeChangedByItemsUpdatesTheTiedDialogs)
{
    WriteQuest("fetch", {{"from", {"Elder"}}, {"task", {"BRING", "medkit"}}});
    std::string error;
    ASSERT_TRUE(WriteQuestFile(
        {{"from", {"Elder"}}, {"txt", {"t.txt"}}, {"active", {"1"}}, {"quest", {"data\\quests\\fetch.qst"}}},
        "data\\dialogs\\d.dlg", ".", &error));
    Dialogs().AddFile("data\\dialogs\\d.dlg");
    Enter("a");
    Quest& q = *Quests().Find("data\\quests\\fetch.qst");
    Dialog& d = Dialogs().At(0);
    // Won earlier; the hero no longer holds the item (there is no hero): glory goes, and the
    // tied dialog is no longer deactivated.
    q.glory = true;
    d.deactivated = true;
    game.RecheckQuests(0);
    EXPECT_FALSE(q.glory);
    EXPECT_FALSE(d.deactivated);
    // Shutdown frees both lists.
    game.FreeQuests();
    EXPECT_EQ(Quests().Count(), 0u);
    EXPECT_EQ(Dialogs().Count(), 0u);
}
