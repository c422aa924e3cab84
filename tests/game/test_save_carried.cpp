// A hero's items through a whole save and load of the game on a loaded location: the hero made
// from its definition wears a sword (in hand) and a helmet and carries two batteries and a charm
// whose definition says it is not saved. After SaveGame and LoadGame the re-made hero wears and
// carries the same items in the same order, holds the sword, and its money (the batteries' sum)
// is unchanged; the charm is not in the file.
#include <gtest/gtest.h>

#include "GameFlowTestUtil.h"

#include <string>
#include <vector>

#include "actors/ActorsSubsystem.h"
#include "actors/Hero.h"
#include "actors/Item.h"
#include "actors/ItemLink.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "scene/ActorsPort.h"

namespace {

using gameflowtest::kA;

class SaveCarriedItems : public gameflowtest::GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        if (HasFatalFailure()) return;
        ports::SetActorsPort(&actors);
        ASSERT_TRUE(game.SetSaveDir("save"));
        ASSERT_TRUE(game.CreateUser("Ann", true));
        const struct {
            const char* file;
            const char* rows;
        } files[] = {
            {"actors/h.hero", "(walkSpeed 80)\n(standardWeapon \"data\\items\\fist.weapon\")\n"},
            {"items/fist.weapon", "(codeName fist)\n(itemType WEAPON_HIT)\n(damageMin 1)\n(damageMax 2)\n"},
            {"items/sword.weapon", "(codeName sword)\n(itemType WEAPON_HIT_SWORD1)\n(damageMin 3)\n(damageMax 8)\n"},
            {"items/helmet.armour", "(codeName helmet)\n(itemType ARMOUR_HELMET)\n(armour 4)\n"},
            {"items/battery.item", "(codeName battery)\n(itemType BATTERY)\n"},
            {"items/charm.item", "(codeName charm)\n(itemType MEDKIT)\n(save 0)\n"},
        };
        for (const auto& f : files) testutil::WriteFile(roots.Game("data") / f.file, f.rows);
    }
    void TearDown() override
    {
        game.Free();
        ports::SetActorsPort(nullptr);
        GameWorld::TearDown();
    }

    static ObjectRegistry* Registry(Location* location)
    {
        return location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
    }
    // An item made from its file under data\items, not registered.
    std::unique_ptr<GameObject> MakeItem(Location* location, const char* name)
    {
        std::unique_ptr<GameObject> made;
        CreateGameObject(*Registry(location), (std::string("data\\items\\") + name).c_str(), nullptr, false, &made);
        EXPECT_NE(made, nullptr) << name;
        return made;
    }
    static std::vector<std::string> Names(const Actor& actor, bool equipped)
    {
        std::vector<std::string> names;
        if (equipped)
            for (const auto& entry : actor.equipment) names.push_back(entry->item->CodeName());
        else
            for (const auto& carried : actor.carriedItems) names.push_back(carried->CodeName());
        return names;
    }

    ActorsSubsystem actors;
};

} // namespace

TEST_F(SaveCarriedItems, HeroComesBackWithTheSameItemsInTheSameSlotsAndMoney)
{
    Location* a = game.CreateNewLocation(kA, 0, 0);
    ASSERT_NE(a, nullptr);
    auto* hero = dynamic_cast<Hero*>(CreateGameObject(*Registry(a), "data\\actors\\h.hero", nullptr, true, nullptr));
    ASSERT_NE(hero, nullptr);
    a->camera.targetId = hero->scriptId;
    ASSERT_EQ(a->camera.GetTargetActor(), hero);
    ASSERT_NE(hero->weapon, nullptr); // the fist of its definition

    std::unique_ptr<GameObject> sword = MakeItem(a, "sword.weapon");
    ASSERT_NE(sword, nullptr);
    GameObject& swordRef = *sword;
    hero->PutAwayWeapon(nullptr);
    hero->EquipItem(std::move(sword));
    hero->TakeWeapon(swordRef);
    hero->EquipItem(MakeItem(a, "helmet.armour"));
    for (const int quantity : {30, 12}) {
        std::unique_ptr<GameObject> battery = MakeItem(a, "battery.item");
        ASSERT_NE(battery, nullptr);
        itemlink::ItemOf(*battery)->SetQuantity(quantity);
        hero->AddItem(std::move(battery));
    }
    hero->AddItem(MakeItem(a, "charm.item"));
    const std::vector<std::string> equipped = Names(*hero, true);
    ASSERT_EQ(equipped, (std::vector<std::string>{"sword", "helmet"}));
    ASSERT_EQ(Names(*hero, false), (std::vector<std::string>{"battery", "battery", "charm"}));
    const std::int32_t money = hero->GetBatteryCount();
    ASSERT_EQ(money, 42);

    ASSERT_TRUE(game.SaveGame("save_0000.sav", "carried", false));
    const std::string file = testutil::ReadFile(roots.Base() / "save" / "save" / "user_0" / "save_0000.sav");
    EXPECT_NE(file.find("(attItems"), std::string::npos);
    EXPECT_NE(file.find("sword.weapon"), std::string::npos);
    EXPECT_EQ(file.find("charm.item"), std::string::npos) << "an item its definition keeps from saves";

    ASSERT_TRUE(game.LoadGame("save\\user_0\\save_0000.sav"));
    Location* loaded = game.Active();
    ASSERT_NE(loaded, nullptr);
    auto* back = dynamic_cast<Hero*>(loaded->camera.GetTargetActor());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Names(*back, true), equipped);
    EXPECT_EQ(Names(*back, false), (std::vector<std::string>{"battery", "battery"}));
    ASSERT_NE(back->weapon, nullptr);
    EXPECT_EQ(back->weapon->CodeName(), "sword");
    EXPECT_EQ(back->GetBatteryCount(), money);
    EXPECT_EQ(itemlink::ItemOf(*back->carriedItems[1])->quantity, 12);
    for (const auto& entry : back->equipment) EXPECT_EQ(itemlink::Holder(*entry->item), back);
}
