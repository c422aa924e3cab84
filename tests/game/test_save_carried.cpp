// A hero's items through a whole save and load of the game on a loaded location: the hero made
// from its definition wears a sword (in hand) and a helmet and carries two batteries and a charm
// whose definition says it is not saved. After SaveGame and LoadGame the re-made hero wears and
// carries the same items in the same order, holds the sword, and its money (the batteries' sum)
// is unchanged; the charm is not in the file.
#include <gtest/gtest.h>

#include "GameFlowTestUtil.h"

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "actors/ActorsSubsystem.h"
#include "actors/Hero.h"
#include "actors/Item.h"
#include "actors/ItemLink.h"
#include "actors/Weapon.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/HeroWindowsPort.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ItemPlace.h"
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

// ------------------------------------------------------------------ a hero whose windows give items

namespace {

// The hero of a new game gets a battery purse and a sword from the item keys of his inventory
// window's file (the GUI port of the game makes the window, as the program installs it).
class SaveWindowItems : public SaveCarriedItems {
protected:
    void SetUp() override
    {
        SaveCarriedItems::SetUp();
        if (HasFatalFailure()) return;
        ports::SetGuiPort(&heroWindows);
        ports::SetGuiGamePort(&GameGui());
        RegisterGameGuiKinds();
        const struct {
            const char* file;
            const char* rows;
        } files[] = {
            {"actors/w.hero", "(walkSpeed 80)\n(standardWeapon \"data\\items\\fist.weapon\")\n"
                              "(inventory <data\\gui\\inv.win>)\n"},
            {"gui/inv.win", "(name \"inv\")\n(screenSize 640 480)\n(screenPos 0 0)\n(size 300 200)\n"
                            "(field PLACE (name \"pMain\") (pos 8 136) (size 192 96) (cells 6 3) (acceptClass \"ALL\")"
                            " (inventory 1) (item \"data\\items\\purse.item\" 20))\n"
                            "(field PLACE (name \"pWeapon\") (pos 216 104) (size 32 64) (cells 1 2)"
                            " (acceptClass \"WEAPON_HIT\") (item \"data\\items\\blade.weapon\"))\n"},
            {"items/purse.item", "(codeName purse)\n(itemType BATTERY)\n(guiObject (DYNAMIC (size 32 32)))\n"},
            {"items/blade.weapon", "(codeName blade)\n(itemType WEAPON_HIT_SWORD1)\n(damageMin 3)\n(damageMax 8)\n"
                                   "(guiObject (DYNAMIC (size 32 64)))\n"},
        };
        for (const auto& f : files) testutil::WriteFile(roots.Game("data") / f.file, f.rows);
    }
    void TearDown() override
    {
        game.Free();
        ports::SetGuiGamePort(nullptr);
        ports::SetGuiPort(nullptr);
        SaveCarriedItems::TearDown();
    }

    Hero* NewHero(Location* location)
    {
        auto* hero =
            dynamic_cast<Hero*>(CreateGameObject(*Registry(location), "data\\actors\\w.hero", nullptr, true, nullptr));
        if (hero) location->camera.targetId = hero->scriptId;
        return hero;
    }
    // How many of the hero's items (equipped and carried) have that code name, and whether each
    // of them shows in a place of his windows.
    static int Held(const Actor& hero, const std::string& name, bool* shown)
    {
        int n = 0;
        const auto count = [&](const GameObject* item) {
            if (item->CodeName() != name) return;
            ++n;
            const ItemIcon* icon = IconOfItem(itemlink::ItemOf(*item));
            *shown = *shown && icon && icon->place;
        };
        for (const auto& entry : hero.equipment) count(entry->item);
        for (const auto& carried : hero.carriedItems) count(carried.get());
        return n;
    }

    HeroWindowsPort heroWindows;
};

} // namespace

TEST_F(SaveWindowItems, ALoadedHeroHasHisWindowsItemsOnceInTheirPlacesAndHisStateAsSaved)
{
    Location* a = game.CreateNewLocation(kA, 0, 0);
    ASSERT_NE(a, nullptr);
    Hero* hero = NewHero(a);
    ASSERT_NE(hero, nullptr);
    for (const char* name : {"purse", "blade"}) {
        bool shown = true;
        ASSERT_EQ(Held(*hero, name, &shown), 1) << name << ": a new game's hero gets it from his window";
        ASSERT_TRUE(shown) << name;
    }
    ASSERT_NE(hero->weapon, nullptr);
    ASSERT_EQ(hero->weapon->CodeName(), "blade");

    // The hero played a while: money spent, experience won, points left over, hurt and tired.
    ASSERT_EQ(hero->AddBatteries(-6), -6);
    hero->AddExperience(4500);
    hero->freePoints = 7;
    hero->RecomputeStats();
    hero->SetHp(hero->lifeMax * 0.5f);
    hero->SetEnergy(hero->energyMax * 0.25f);
    struct Kept {
        const char* what;
        std::function<double(const Hero&)> value;
    };
    const Kept kept[] = {
        {"money", [](const Hero& h) { return h.GetBatteryCount(); }},
        {"experience", [](const Hero& h) { return h.experience; }},
        {"level", [](const Hero& h) { return h.level; }},
        {"next level experience", [](const Hero& h) { return h.nextLevelExperience; }},
        {"free points", [](const Hero& h) { return h.freePoints; }},
        {"hp", [](const Hero& h) { return h.hp; }},
        {"life maximum", [](const Hero& h) { return h.lifeMax; }},
        {"energy", [](const Hero& h) { return h.energy; }},
        {"weapon's greatest damage",
         [](const Hero& h) {
             const auto* w = h.weapon ? dynamic_cast<const Weapon*>(h.weapon) : nullptr;
             return w ? w->damageMax : -1.0f;
         }},
    };
    std::vector<double> before;
    for (const Kept& k : kept) before.push_back(k.value(*hero));
    ASSERT_EQ(before[0], 14);
    ASSERT_EQ(before[2], 3); // 4500 lies between the thresholds of levels 3 (4400) and 4 (7280)

    ASSERT_TRUE(game.SaveGame("save_0000.sav", "windows", false));
    // Loaded twice: in the running game, and once more over the game it made.
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        ASSERT_TRUE(game.LoadGame("save\\user_0\\save_0000.sav"));
        Location* loaded = game.Active();
        ASSERT_NE(loaded, nullptr);
        auto* back = dynamic_cast<Hero*>(loaded->camera.GetTargetActor());
        ASSERT_NE(back, nullptr);
        for (const char* name : {"purse", "blade"}) {
            bool shown = true;
            EXPECT_EQ(Held(*back, name, &shown), 1) << name;
            EXPECT_TRUE(shown) << name << " shows in his inventory window";
        }
        ASSERT_NE(back->weapon, nullptr);
        EXPECT_EQ(back->weapon->CodeName(), "blade");
        for (std::size_t i = 0; i < std::size(kept); ++i)
            EXPECT_NEAR(kept[i].value(*back), before[i], 0.05) << kept[i].what;
    }

    // A new game after the load: the hero made from his file gets his window's items again.
    Location* b = game.CreateNewLocation(kB, 0, 0);
    ASSERT_NE(b, nullptr);
    Hero* fresh = NewHero(b);
    ASSERT_NE(fresh, nullptr);
    bool shown = true;
    EXPECT_EQ(Held(*fresh, "purse", &shown), 1);
    EXPECT_EQ(fresh->GetBatteryCount(), 20);
}
