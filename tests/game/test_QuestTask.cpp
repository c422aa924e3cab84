// Quest conditions: the kind and class words (any letter case), the words each kind needs, and the
// checks of each kind against destroyed objects and the hero's items: inside and outside areas,
// a name that is no AREA, met stays met, BRING judged anew.
#include <gtest/gtest.h>

#include "actors/Enemy.h"
#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "game/quests/QuestTask.h"
#include "location/GameObjectFacts.h"
#include "tests/game/QuestTestUtil.h"

namespace {

// The condition of the first list of the text, read as a quest definition's "task" list is.
std::unique_ptr<QuestTask> ReadTask(const std::string& text)
{
    Parcon parser;
    parser.ParseMemory(text.data(), text.size(), "quest.qst");
    ParconCursor cursor(parser.Root()->At(1), 0);
    return CreateQuestTask(cursor);
}

class QuestTaskWorld : public questtest::QuestWorld {};

} // namespace

TEST(QuestTaskRead, KindsWordsAndRefusals)
{
    const struct {
        const char* text;
        bool made;
        QuestTask::Kind kind;
        std::uint32_t mask;
        const char* word; // item or object name
        const char* area;
    } cases[] = {
        {"(task BRING medkit)", true, QuestTask::kBring, 0, "medkit", ""},
        {"(task bring)", false, QuestTask::kBring, 0, "", ""},
        {"(task kill enemy Guard)", true, QuestTask::kKill, kTypeEnemy, "Guard", ""},
        {"(task KILL ENEMY Guard zone)", true, QuestTask::kKill, kTypeEnemy, "Guard", "zone"},
        {"(task KILL ENEMY)", false, QuestTask::kKill, 0, "", ""},
        {"(task KILL nothing Guard)", false, QuestTask::kKill, 0, "", ""},
        {"(task KILL ENEMY (Guard))", false, QuestTask::kKill, 0, "", ""},
        {"(fail KILL_ALL mine)", true, QuestTask::kKillAll, kTypeMine, "", ""},
        {"(task Kill_All MINE cave)", true, QuestTask::kKillAll, kTypeMine, "", "cave"},
        {"(task KILL_ANY (NPC))", false, QuestTask::kKillAny, 0, "", ""},
        {"(task kill_any npc zone)", true, QuestTask::kKillAny, kTypeNpc, "", "zone"},
        {"(task KILL_ANY actor)", true, QuestTask::kKillAny, kTypeActor, "", ""},
        {"(task STEAL ENEMY Guard)", false, QuestTask::kBring, 0, "", ""},
        {"(task (KILL) ENEMY Guard)", false, QuestTask::kBring, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<QuestTask> task = ReadTask(c.text);
        ASSERT_EQ(task != nullptr, c.made);
        if (!task) continue;
        EXPECT_EQ(task->GetKind(), c.kind);
        EXPECT_FALSE(task->done);
        if (auto* bring = dynamic_cast<BRING*>(task.get())) {
            EXPECT_EQ(bring->item, c.word);
        }
        if (auto* kill = dynamic_cast<KILL*>(task.get())) {
            EXPECT_EQ(kill->classMask, c.mask);
            EXPECT_EQ(kill->object, c.word);
            EXPECT_EQ(kill->area, c.area);
        }
        if (auto* all = dynamic_cast<KILL_ALL*>(task.get())) {
            EXPECT_EQ(all->classMask, c.mask);
            EXPECT_EQ(all->area, c.area);
        }
        if (auto* any = dynamic_cast<KILL_ANY*>(task.get())) {
            EXPECT_EQ(any->classMask, c.mask);
            EXPECT_EQ(any->area, c.area);
        }
    }
}

TEST(QuestTaskRead, AListWithoutKindWordIsAClearError)
{
    try {
        ReadTask("(task)");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.Message()), "");
    }
}

TEST_F(QuestTaskWorld, KillConditionsAgainstDestroyedObjects)
{
    // Ids 5 and 6 are inside the area "zone"; "lamp" is a developer object that is no AREA.
    AddArea("zone", {5, 6});
    location->devByName["lamp"] = &notAnArea;
    const std::uint32_t enemy = kTypeActor | kTypeEnemy | 0x20;
    const std::uint32_t npc = kTypeActor | kTypeNpc | 0x20;
    const struct {
        const char* text;
        std::int32_t id;
        std::uint32_t bits;
        const char* name;
        bool met;
    } cases[] = {
        {"(task KILL ENEMY Guard)", 9, enemy, "guard", true},          // anywhere, any letter case
        {"(task KILL ENEMY Guard)", 9, npc, "Guard", false},           // an actor, not an enemy
        {"(task KILL ENEMY Guard)", 9, enemy, "Other", false},         // another name
        {"(task KILL ENEMY Guard zone)", 5, enemy, "Guard", true},     // inside the area
        {"(task KILL ENEMY Guard zone)", 9, enemy, "Guard", false},    // outside it
        {"(task KILL ENEMY Guard lamp)", 5, enemy, "Guard", false},    // no AREA of that name
        {"(task KILL ENEMY Guard nowhere)", 5, enemy, "Guard", false}, // no object of that name
        {"(task KILL_ANY NPC zone)", 6, npc, "anyone", true},          // inside
        {"(task KILL_ANY NPC zone)", 7, npc, "anyone", false},         // outside
        {"(task KILL_ANY NPC lamp)", 6, npc, "anyone", false},         // no AREA
        {"(task KILL_ANY NPC)", 7, npc, "anyone", true},               // anywhere
        {"(task KILL_ANY NPC)", 7, enemy, "anyone", false},            // another class
        {"(task KILL_ALL ENEMY lamp)", 5, enemy, "Guard", false},      // no AREA
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<QuestTask> task = ReadTask(c.text);
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->CheckDestroyed(c.id, c.bits, c.name), c.met);
        EXPECT_EQ(task->done, c.met);
        if (!c.met) continue;
        // Met stays met, whatever is destroyed next.
        EXPECT_TRUE(task->CheckDestroyed(999, 0x1, "nothing"));
        task->Reset();
        EXPECT_FALSE(task->done);
    }
}

TEST_F(QuestTaskWorld, KillAllIsMetByTheLastLivingOneOfTheClass)
{
    Actor& first = Spawn<Enemy>("Wolf");
    Actor& second = Spawn<Enemy>("Wolf", Vector3(-40, 0, -37));
    std::unique_ptr<QuestTask> task = ReadTask("(task KILL_ALL ENEMY)");
    ASSERT_NE(task, nullptr);
    // One of two killed: another lives.
    first.SetHp(0.0f);
    first.state |= action::kDead;
    EXPECT_FALSE(task->CheckDestroyed(first.scriptId, first.typeMask, first.Name().c_str()));
    second.SetHp(0.0f);
    second.state |= action::kDead;
    EXPECT_TRUE(task->CheckDestroyed(second.scriptId, second.typeMask, second.Name().c_str()));
    // Another class destroyed does not count.
    std::unique_ptr<QuestTask> mines = ReadTask("(task KILL_ALL MINE)");
    EXPECT_FALSE(mines->CheckDestroyed(second.scriptId, second.typeMask, "Wolf"));
    // Without an active location nothing is met.
    flow.active = nullptr;
    std::unique_ptr<QuestTask> again = ReadTask("(task KILL_ALL ENEMY)");
    EXPECT_FALSE(again->CheckDestroyed(second.scriptId, second.typeMask, "Wolf"));
}

TEST_F(QuestTaskWorld, BringIsJudgedAnewWhenTheHeroItemsChange)
{
    Actor& hero = Spawn("Hero");
    location->hero = &hero;
    std::unique_ptr<QuestTask> task = ReadTask("(task BRING medkit)");
    auto& bring = static_cast<BRING&>(*task);
    EXPECT_FALSE(bring.Check(nullptr));
    Give(hero, "medkit");
    EXPECT_FALSE(bring.Check("battery")); // another item: not judged again
    EXPECT_TRUE(bring.Check("MEDKIT"));   // the item's name in any case
    // The kill checks leave a BRING as it is.
    EXPECT_TRUE(task->CheckDestroyed(1, kTypeEnemy, "medkit"));
    // Given away: the next check undoes it.
    Give(hero, "medkit");
    EXPECT_TRUE(bring.TakeItems(hero));
    EXPECT_EQ(hero.FindItemByName("medkit"), nullptr);
    EXPECT_FALSE(bring.TakeItems(hero));
    EXPECT_FALSE(bring.Check("medkit"));
    // Without a hero it is not met.
    Give(hero, "medkit");
    location->hero = nullptr;
    EXPECT_FALSE(bring.Check(nullptr));
}
