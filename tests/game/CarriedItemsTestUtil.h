// Shared fixtures of the tests of a hero's items in a running game: a game with a user and a save
// directory on the small locations of the game-flow tests, the actors subsystem installed, and
// item files under data\items (a fist, a sword, a helmet, a battery, a charm the saves skip);
// SaveWindowItems adds the game's GUI port with the hero's windows, and a hero whose inventory
// window's file gives him a battery purse and a sword as a new game's hero gets them.
#pragma once

#include <gtest/gtest.h>

#include "GameFlowTestUtil.h"

#include <memory>
#include <string>
#include <vector>

#include "actors/ActorsSubsystem.h"
#include "actors/Hero.h"
#include "actors/Item.h"
#include "actors/ItemLink.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/HeroWindowsPort.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ItemPlace.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "scene/ActorsPort.h"

namespace carriedtest {

class SaveCarriedItems : public gameflowtest::GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        if (HasFatalFailure()) return;
        ports::SetActorsPort(&actors);
        game.LoadRules(); // no rules file: the save directory "save"
        ASSERT_TRUE(game.Saves().CreateUser("Ann", true));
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

} // namespace carriedtest
