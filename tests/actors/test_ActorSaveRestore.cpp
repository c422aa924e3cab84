// Actors saved and restored through their records in a location: the records are taken,
// written as the game-state file writes them and read into new records, the objects are deleted
// and re-made from the read records, and the references between them are linked again by
// identity keys. An enemy hurt and chasing the hero comes back hurt and chasing the re-made hero;
// the hero comes back with its experience, level, free points and characteristics; a walking
// actor walks on to the same destination along a new path; a character keeps its walking path;
// a key that names no restored object gives none.
#include <gtest/gtest.h>

#include "AiTestUtil.h"
#include "tests/objects/RecordTestUtil.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "actors/Enemy.h"
#include "actors/Hero.h"
#include "actors/Npc.h"
#include "actors/Weapon.h"
#include "location/WalkingPath.h"
#include "objects/GameObject.h"

namespace {

class ActorSaveRestoreTest : public aitest::AiLocationFixture {
protected:
    // An actor of the class T from a definition file whose extension names its class (the
    // restore makes the object again from the file by that name), with the fist as its weapon.
    template <class T>
    T& SpawnOf(const char* extension, const Vector3& at, const std::vector<DefinitionRow>* aiRows = nullptr)
    {
        std::vector<std::string> rows = {"(walkSpeed 80)", "(standardWeapon \"data\\items\\fist.weapon\")",
                                         "(energy 90)", "(fightSkill 20)"};
        if (aiRows) {
            WriteAi(*aiRows);
            rows.push_back(std::string("(ai \"") + aitest::kAiFile + "\")");
        }
        const std::string path = "data\\actors\\a" + std::to_string(++spawned) + "." + extension;
        game->WriteActor(path, rows);
        T& actor = AddLoaded<T>(path, at);
        actor.LinkToSectors();
        return actor;
    }

    // Takes the records of the objects as a location's state does, checks that each reads back
    // from its entry of the game-state file as the same entry, deletes the objects and makes
    // them again from the records. The records, in the order of the objects (each with the
    // object made from it).
    std::vector<std::unique_ptr<GameObjectState>> SaveAndRestore(const std::vector<GameObject*>& saved)
    {
        std::vector<std::unique_ptr<GameObjectState>> records;
        for (GameObject* object : saved) {
            std::unique_ptr<GameObjectState> record = object->CreateStateRecord();
            EXPECT_NE(record, nullptr);
            if (!record) continue;
            object->SaveState(*record);
            std::unique_ptr<GameObjectState> back = object->CreateStateRecord();
            recordtest::ReadEntry(recordtest::EntryText(*record), *back);
            EXPECT_EQ(recordtest::EntryText(*back), recordtest::EntryText(*record));
            records.push_back(std::move(record));
        }
        for (GameObject* object : saved) registry->Remove(object, true);
        registry->CreateAllFromStates(records);
        return records;
    }
};

template <class T>
T* MadeFrom(const std::unique_ptr<GameObjectState>& record)
{
    return dynamic_cast<T*>(record ? record->object : nullptr);
}

} // namespace

TEST_F(ActorSaveRestoreTest, HurtEnemyChasingTheHeroIsLinkedToTheRemadeHero)
{
    Hero& hero = SpawnOf<Hero>("hero", Vector3(40, 0, 30));
    const std::vector<DefinitionRow> aiRows = {{"enemy", {"HERO"}}, {"breakAfterAttack", {"2"}}};
    Enemy& enemy = SpawnOf<Enemy>("enemy", Vector3(-63, 0, -37), &aiRows);
    enemy.SetHp(enemy.lifeMax * 0.4f);
    const float hp = enemy.hp;
    ActorAi& ai = *enemy.ai;
    ai.Possess(4.0f, 0x400u); // the possessed actor goes idle first
    const std::uint32_t classesBefore = ai.possession->savedEnemyClasses;
    enemy.AttackTarget(hero, false);
    ASSERT_TRUE(enemy.state & action::kGoTarget);
    ASSERT_EQ(enemy.goTarget.objectId, hero.scriptId);
    enemy.nextTargetId = hero.scriptId;
    ai.StartChase();
    ai.chaseTime = 1.5f;
    ai.pause = 0.75f;
    const std::int32_t heroId = hero.scriptId;
    const std::int32_t enemyId = enemy.scriptId;
    const Vector3 destination = enemy.destination;

    const auto records = SaveAndRestore({&hero, &enemy});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]->flags, 0xC86u); // an enemy keeps the actor's record
    Hero* newHero = MadeFrom<Hero>(records[0]);
    Enemy* newEnemy = MadeFrom<Enemy>(records[1]);
    ASSERT_NE(newHero, nullptr);
    ASSERT_NE(newEnemy, nullptr);
    EXPECT_NE(newHero->scriptId, heroId); // the ids are new ...
    EXPECT_NE(newEnemy->scriptId, enemyId);
    // ... and the references follow them.
    EXPECT_EQ(newEnemy->goTarget.objectId, newHero->scriptId);
    EXPECT_EQ(newEnemy->goTarget.type, ActorTarget::kAttack);
    EXPECT_EQ(newEnemy->nextTargetId, newHero->scriptId);
    EXPECT_FLOAT_EQ(newEnemy->hp, hp);
    EXPECT_TRUE(newEnemy->state & action::kGoTarget);
    EXPECT_TRUE(newEnemy->propertiesApplied); // not scaled again
    // The walk goes on to the same destination along a new path.
    EXPECT_EQ(newEnemy->movingState, MovingObject::kWalk);
    EXPECT_NEAR(newEnemy->destination.x, destination.x, 0.01f);
    EXPECT_NEAR(newEnemy->destination.z, destination.z, 0.01f);
    ASSERT_NE(newEnemy->ai, nullptr);
    EXPECT_EQ(newEnemy->ai->mode, ActorAi::kModeChase);
    EXPECT_FLOAT_EQ(newEnemy->ai->chaseTime, 1.5f);
    EXPECT_FLOAT_EQ(newEnemy->ai->pause, 0.75f);
    ASSERT_NE(newEnemy->ai->possession, nullptr);
    EXPECT_EQ(newEnemy->ai->enemyClasses, 0x400u);
    EXPECT_EQ(newEnemy->ai->possession->savedEnemyClasses, classesBefore);
    EXPECT_FLOAT_EQ(newEnemy->ai->possession->timeLeft, 4.0f);

    // The chase goes on: the enemy's frames run without the old hero.
    for (int i = 0; i < 10; ++i) newEnemy->Update();
    EXPECT_FALSE(newEnemy->IsDead());
}

TEST_F(ActorSaveRestoreTest, HeroKeepsExperienceLevelPointsAndStatistics)
{
    Hero& hero = SpawnOf<Hero>("hero", Vector3(40, 0, 30));
    hero.AddExperience(4400);
    hero.freePoints = 7;
    hero.baseCharacteristics[characteristic::kStrength] = 31;
    hero.stamina = 4.0f;
    hero.exhausted = true;
    hero.runMode = true;
    hero.lastActionAnim = "attack heavy";
    hero.SetHp(hero.lifeMax * 0.5f);
    const int level = hero.level;
    const float hp = hero.hp;
    ASSERT_GE(level, 3);

    const auto records = SaveAndRestore({&hero});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->flags, 0x4C86u);
    Hero* back = MadeFrom<Hero>(records[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->experience, 4400);
    EXPECT_EQ(back->level, level);
    EXPECT_EQ(back->levelStartExperience, HeroExpForLevel(level - 1));
    EXPECT_EQ(back->nextLevelExperience, HeroExpForLevel(level));
    EXPECT_EQ(back->freePoints, 7);
    EXPECT_EQ(back->baseCharacteristics[characteristic::kStrength], 31);
    EXPECT_TRUE(back->exhausted);
    EXPECT_NEAR(back->stamina, 4.0f, 0.1f); // the hero rests a little while it is made again
    EXPECT_TRUE(back->runMode);
    EXPECT_EQ(back->lastActionAnim, "attack heavy");
    EXPECT_NEAR(back->hp, std::min(hp, back->lifeMax), 0.01f);
}

TEST_F(ActorSaveRestoreTest, IdleActorForgetsItsGoTargetAndDanglingKeysGiveNone)
{
    Actor& actor = SpawnOf<Actor>("actor", Vector3(-63, 0, -37));
    Actor& other = SpawnOf<Actor>("actor", Vector3(40, 0, 30));
    actor.goTarget.objectId = other.scriptId;
    actor.goTarget.type = ActorTarget::kInteract;
    actor.nextTargetId = other.scriptId;
    ASSERT_EQ(actor.state & action::kGoTarget, 0);

    std::unique_ptr<GameObjectState> record = actor.CreateStateRecord();
    actor.SaveState(*record);
    auto* saved = dynamic_cast<ActorState*>(record.get());
    ASSERT_NE(saved, nullptr);
    EXPECT_FALSE(saved->goTarget); // not walking to it: not kept
    EXPECT_GT(saved->nextTarget, 0);

    // Only the actor is made again: the key of the other one names no restored object.
    std::vector<std::unique_ptr<GameObjectState>> records;
    records.push_back(std::move(record));
    registry->Remove(&actor, true);
    registry->Remove(&other, true);
    registry->CreateAllFromStates(records);
    auto* back = MadeFrom<Actor>(records[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->goTarget.objectId, -1);
    EXPECT_EQ(back->goTarget.locationObjectId, -1);
    EXPECT_EQ(back->goTarget.type, ActorTarget::kNone);
    EXPECT_EQ(back->nextTargetId, -1);
}

TEST_F(ActorSaveRestoreTest, CharacterKeepsItsWalkingPathAndWeaponDamage)
{
    Npc& npc = SpawnOf<Npc>("npc", Vector3(-63, 0, -37));
    ASSERT_NE(npc.ai, nullptr);
    WalkingPath* path = npc.ai->EditWalkingPath();
    ASSERT_NE(path, nullptr);
    for (int i = 0; i < 3; ++i) {
        auto point = std::make_unique<WalkingPoint>();
        point->pos = Vector3(-60.0f + 20.0f * i, 0.0f, -30.0f);
        path->points.push_back(std::move(point));
    }
    path->randomPoints = false;
    SetEditedWalkingPath(nullptr);
    ASSERT_NE(npc.weapon, nullptr);
    auto* fist = dynamic_cast<Weapon*>(npc.weapon);
    ASSERT_NE(fist, nullptr);
    fist->damageMin = 3.0f;
    fist->damageMax = 6.5f;

    const auto records = SaveAndRestore({&npc});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->flags, 0xC86u);
    Npc* back = MadeFrom<Npc>(records[0]);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->ai, nullptr);
    ASSERT_NE(back->ai->walkingPath, nullptr);
    EXPECT_EQ(back->ai->walkingPath->PointCount(), 3);
    EXPECT_FALSE(back->ai->walkingPath->randomPoints);
    EXPECT_FLOAT_EQ(back->ai->walkingPath->points[2]->pos.x, -20.0f);
    EXPECT_EQ(back->ai->walkingPath->ai, back->ai.get());
    auto* weapon = dynamic_cast<Weapon*>(back->weapon);
    ASSERT_NE(weapon, nullptr);
    EXPECT_FLOAT_EQ(weapon->damageMin, 3.0f);
    EXPECT_FLOAT_EQ(weapon->damageMax, 6.5f);
}
