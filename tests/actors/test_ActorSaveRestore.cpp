// Actors saved and restored through their records in a location: the records are taken,
// written as the game-state file writes them and read into new records, the objects are deleted
// and re-made from the read records, and the references between them are linked again by
// identity keys. An enemy hurt and chasing the hero comes back hurt and chasing the re-made hero;
// the hero comes back with its experience, level, free points and characteristics; a walking
// actor walks on to the same destination along a new path; a character keeps its walking path;
// a key that names no restored object gives none. The items an actor wears and carries come back
// in their lists and order (not those its definition made), its weapon in hand and its batteries'
// total; the hero's selected and running hi-tech items and its holograms' maker come back among
// them, and keys that match nothing give none.
#include <gtest/gtest.h>

#include "AiTestUtil.h"
#include "tests/objects/RecordTestUtil.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "actors/Enemy.h"
#include "actors/Hero.h"
#include "actors/HiTech.h"
#include "actors/HiTechAbility.h"
#include "actors/Item.h"
#include "actors/ItemLink.h"
#include "actors/ItemState.h"
#include "actors/Npc.h"
#include "actors/Weapon.h"
#include "location/WalkingPath.h"
#include "objects/GameObject.h"
#include "objects/GameObjectFactory.h"
#include "objects/StateKeys.h"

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

    // Takes the records of the objects as a location's state does (identity keys numbered for
    // the capture) and checks that each reads back from its entry of the game-state file as the
    // same entry. The records, in the order of the objects.
    std::vector<std::unique_ptr<GameObjectState>> TakeRecords(const std::vector<GameObject*>& saved)
    {
        std::vector<std::unique_ptr<GameObjectState>> records;
        StateKeyScope keys;
        for (GameObject* object : saved) StateKeyOf(object);
        for (GameObject* object : saved) {
            std::unique_ptr<GameObjectState> record = object->CreateStateRecord();
            EXPECT_NE(record, nullptr);
            if (!record) continue;
            object->SaveState(*record);
            record->id = StateKeyOf(object);
            std::unique_ptr<GameObjectState> back = object->CreateStateRecord();
            recordtest::ReadEntry(recordtest::EntryText(*record), *back);
            EXPECT_EQ(recordtest::EntryText(*back), recordtest::EntryText(*record));
            records.push_back(std::move(record));
        }
        return records;
    }
    // Deletes the objects and makes them again from the records (each record with the object
    // made from it).
    void Remake(const std::vector<GameObject*>& saved, std::vector<std::unique_ptr<GameObjectState>>& records)
    {
        for (GameObject* object : saved) registry->Remove(object, true);
        registry->CreateAllFromStates(records);
    }
    std::vector<std::unique_ptr<GameObjectState>> SaveAndRestore(const std::vector<GameObject*>& saved)
    {
        auto records = TakeRecords(saved);
        Remake(saved, records);
        return records;
    }

    // An item definition file under data\items (the extension names the item's class).
    void WriteItem(const std::string& name, const std::string& rows)
    {
        testutil::WriteFile(game->dir.path() / ("data/items/" + name),
                            std::string("(model \"") + actortest::kActorModel + "\")\n(codeName " +
                                name.substr(0, name.find('.')) + ")\n" + rows);
    }
    // An item made from its file, not registered (the caller hands it to an actor).
    template <class T = Item>
    std::unique_ptr<T> MakeItem(const std::string& name)
    {
        std::unique_ptr<GameObject> made;
        CreateGameObject(*registry, ("data\\items\\" + name).c_str(), nullptr, false, &made);
        EXPECT_NE(dynamic_cast<T*>(made.get()), nullptr) << name;
        if (!dynamic_cast<T*>(made.get())) return nullptr;
        return std::unique_ptr<T>(static_cast<T*>(made.release()));
    }
    // Equips the item; a weapon becomes the weapon in hand, as the inventory's weapon place does.
    template <class T>
    T& Equip(Actor& actor, std::unique_ptr<T> item)
    {
        T& raw = *item;
        const bool isWeapon = (raw.typeMask & ItemParams::kWeaponBit) != 0;
        if (isWeapon && actor.weapon) actor.PutAwayWeapon(nullptr);
        actor.EquipItem(std::move(item));
        if (isWeapon) actor.TakeWeapon(raw);
        return raw;
    }
    // The equipped items' and the carried items' code names, in the actor's order.
    static std::vector<std::string> EquippedNames(const Actor& actor)
    {
        std::vector<std::string> names;
        for (const auto& entry : actor.equipment) names.push_back(entry->item->CodeName());
        return names;
    }
    static std::vector<std::string> CarriedNames(const Actor& actor)
    {
        std::vector<std::string> names;
        for (const auto& carried : actor.carriedItems) names.push_back(carried->CodeName());
        return names;
    }

    // A hero wearing a hologram maker (selected) and a shield (running), with a hologram the
    // maker made.
    struct HiTechHero {
        Hero* hero;
        HiTech* maker;
        HiTech* shield;
    };
    HiTechHero SpawnHiTechHero()
    {
        WriteItem("holo.hiTech", "(itemType HITECH_HOLOGRAM)\n(hiTechObject HOLOGRAM (lifeTime 10 19))\n");
        WriteItem("shield.hiTech", "(itemType HITECH_SHIELD)\n(hiTechObject SHIELD (wearEn 1 4))\n");
        Hero& hero = SpawnOf<Hero>("hero", Vector3(40, 0, 30));
        HiTech& maker = Equip(hero, MakeItem<HiTech>("holo.hiTech"));
        HiTech& shield = Equip(hero, MakeItem<HiTech>("shield.hiTech"));
        maker.SetUsagesLeft(1);
        EXPECT_TRUE(hero.SelectHiTech(&maker));
        hero.AddRunningHiTech(shield);
        shield.Ability()->ForceRunning();
        HologramBase* hologram = hero.CreateHologram(Vector3(20, 0, 30));
        EXPECT_NE(hologram, nullptr);
        if (hologram) hologram->SetMaker(&maker);
        return {&hero, &maker, &shield};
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
    EXPECT_EQ(records[0]->flags, 0x2C86u); // a character's record, tagged D_NPC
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

TEST_F(ActorSaveRestoreTest, ItemsComeBackInTheirListsAndOrderWithTheWeaponInHand)
{
    WriteItem("sword.weapon", "(itemType WEAPON_HIT_SWORD1)\n(damageMin 3)\n(damageMax 8)\n");
    WriteItem("helmet.armour", "(itemType ARMOUR_HELMET)\n(armour 4)\n");
    WriteItem("battery.item", "(itemType BATTERY)\n");
    WriteItem("charm.item", "(itemType MEDKIT)\n");
    Actor& actor = SpawnOf<Actor>("actor", Vector3(-63, 0, -37));
    Weapon& sword = Equip(actor, MakeItem<Weapon>("sword.weapon"));
    sword.maxDurability = 40.0f;
    sword.durability = 12.5f;
    Equip(actor, MakeItem("helmet.armour"));
    for (const int quantity : {7, 5}) {
        auto battery = MakeItem("battery.item");
        battery->SetQuantity(quantity);
        actor.AddItem(std::move(battery));
    }
    // An item the definition made is made again by it: it is not kept.
    auto charm = MakeItem("charm.item");
    Actor::MarkUnsaved(*charm);
    actor.AddItem(std::move(charm));
    ASSERT_EQ(EquippedNames(actor), (std::vector<std::string>{"sword", "helmet"}));
    ASSERT_EQ(actor.GetBatteryCount(), 12);

    const auto records = SaveAndRestore({&actor});
    ASSERT_EQ(records.size(), 1u);
    const auto* record = dynamic_cast<const ActorState*>(records[0].get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->attItems.size(), 2u);
    EXPECT_EQ(record->invItems.size(), 2u); // the charm is not written
    EXPECT_EQ(record->battery, 12);
    Actor* back = MadeFrom<Actor>(records[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(EquippedNames(*back), (std::vector<std::string>{"sword", "helmet"}));
    EXPECT_EQ(CarriedNames(*back), (std::vector<std::string>{"battery", "battery"}));
    ASSERT_NE(back->weapon, nullptr);
    EXPECT_EQ(back->weapon->CodeName(), "sword");
    EXPECT_EQ(back->weapon, back->equipment[0]->item);
    auto* swordBack = dynamic_cast<Weapon*>(back->weapon);
    ASSERT_NE(swordBack, nullptr);
    EXPECT_FLOAT_EQ(swordBack->durability, 12.5f);
    EXPECT_EQ(Actor::HasHolder(*swordBack), true);
    // Two batteries keep their own quantities and their sum.
    EXPECT_EQ(back->GetBatteryCount(), 12);
    EXPECT_EQ(itemlink::ItemOf(*back->carriedItems[0])->quantity, 7);
    // The restored parts lead to the items made, by key and kind.
    const std::int64_t swordKey = record->attItems[0]->id;
    EXPECT_EQ(record->FindRestoredItem(swordKey, 0, ActorState::kEquippedList), swordBack);
    EXPECT_EQ(record->FindRestoredItem(swordKey, ItemParams::kWeaponBit, ActorState::kEquippedList), swordBack);
    EXPECT_EQ(record->FindRestoredItem(swordKey, ItemParams::kHiTechBit, ActorState::kEquippedList), nullptr);
    EXPECT_EQ(record->FindRestoredItem(swordKey, 0, ActorState::kCarriedList), nullptr);

    // Saved again, the restored actor writes the same item lists.
    const auto again = TakeRecords({back});
    ASSERT_EQ(again.size(), 1u);
    const auto* second = dynamic_cast<const ActorState*>(again[0].get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->attItems.size(), 2u);
    EXPECT_EQ(second->invItems.size(), 2u);
    EXPECT_EQ(second->battery, 12);
}

TEST_F(ActorSaveRestoreTest, HeroGetsItsSelectedAndRunningHiTechAndItsHologramsMakerBack)
{
    const HiTechHero saved = SpawnHiTechHero();
    ASSERT_EQ(saved.hero->Holograms().size(), 1u);

    const auto records = SaveAndRestore({saved.hero});
    ASSERT_EQ(records.size(), 1u);
    Hero* back = MadeFrom<Hero>(records[0]);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->selectedHiTech, nullptr);
    EXPECT_EQ(back->selectedHiTech->CodeName(), "holo");
    EXPECT_TRUE(back->IsHolding(*back->selectedHiTech));
    ASSERT_EQ(back->runningHiTechs.size(), 1u);
    HiTech* shield = back->runningHiTechs[0];
    EXPECT_EQ(shield->CodeName(), "shield");
    EXPECT_TRUE(shield->running);
    ASSERT_NE(shield->Ability(), nullptr);
    EXPECT_FALSE(shield->IsAbilityIdle());
    ASSERT_EQ(back->Holograms().size(), 1u);
    EXPECT_EQ(back->Holograms()[0]->Maker(), back->selectedHiTech);
    EXPECT_EQ(back->Holograms()[0]->savedMakerKey, 0);
    // The frames run on with the restored items.
    for (int i = 0; i < 5; ++i) back->Update();
}

TEST_F(ActorSaveRestoreTest, HiTechKeysMatchingNoRestoredItemGiveNone)
{
    const HiTechHero saved = SpawnHiTechHero();
    auto records = TakeRecords({saved.hero});
    ASSERT_EQ(records.size(), 1u);
    auto* record = dynamic_cast<HeroState*>(records[0].get());
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->attItems.size(), 2u);
    ASSERT_EQ(record->holograms.size(), 1u);
    const std::int64_t makerKey = record->attItems[0]->id;
    const std::int64_t shieldKey = record->attItems[1]->id;
    ASSERT_EQ(record->selectedHiTech, makerKey);

    // The maker's part lost its key, the shield's file makes nothing, and a part of an unknown
    // kind is a plain item: the selection, the running item and the hologram's maker find none.
    record->attItems[0]->id = 0;
    record->attItems[1]->file = "data\\items\\gone.hiTech";
    auto plain = std::make_unique<CarriedItemState>();
    plain->file = "data\\items\\holo.hiTech";
    plain->id = 999;
    record->attItems.push_back(std::move(plain));
    record->runningHiTechs = {shieldKey, 12345};
    record->holograms[0].madeBy = makerKey;
    Remake({saved.hero}, records);

    Hero* back = MadeFrom<Hero>(records[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->selectedHiTech, nullptr);
    EXPECT_TRUE(back->runningHiTechs.empty());
    ASSERT_EQ(back->Holograms().size(), 1u);
    EXPECT_EQ(back->Holograms()[0]->Maker(), nullptr);
    // The items that could be made are worn all the same.
    EXPECT_EQ(EquippedNames(*back), (std::vector<std::string>{"fist", "holo", "holo"}));
    EXPECT_EQ(record->FindRestoredItem(999, ItemParams::kHiTechBit, ActorState::kEquippedList),
              back->equipment[2]->item);
}
