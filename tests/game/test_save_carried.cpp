// A hero's items through a whole save and load of the game on a loaded location: the hero made
// from its definition wears a sword (in hand) and a helmet and carries two batteries and a charm
// whose definition says it is not saved. After SaveGame and LoadGame the re-made hero wears and
// carries the same items in the same order, holds the sword, and its money (the batteries' sum)
// is unchanged; the charm is not in the file. An item on the mouse when the game is saved comes
// back shown once: in the backpack, or on the mouse when the backpack is full.
#include <gtest/gtest.h>

#include "CarriedItemsTestUtil.h"

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "actors/Hero.h"
#include "actors/Item.h"
#include "actors/ItemLink.h"
#include "actors/Weapon.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ItemWindow.h"
#include "gui/GuiManager.h"
#include "objects/GameObjectFactory.h"

namespace {
using carriedtest::SaveCarriedItems;
using carriedtest::SaveWindowItems;
using gameflowtest::kA;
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

    ASSERT_TRUE(gameflowtest::SaveNow(game, "save_0000.sav", "carried", false));
    const std::string file = testutil::ReadFile(roots.Base() / "save" / "save" / "user_0" / "save_0000.sav");
    EXPECT_NE(file.find("(attItems"), std::string::npos);
    EXPECT_NE(file.find("sword.weapon"), std::string::npos);
    EXPECT_EQ(file.find("charm.item"), std::string::npos) << "an item its definition keeps from saves";

    ASSERT_TRUE(gameflowtest::LoadNow(game, std::string("save\\user_0\\save_0000.sav")));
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

    ASSERT_TRUE(gameflowtest::SaveNow(game, "save_0000.sav", "windows", false));
    // Loaded twice: in the running game, and once more over the game it made.
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        ASSERT_TRUE(gameflowtest::LoadNow(game, std::string("save\\user_0\\save_0000.sav")));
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

// ------------------------------------------------------------------ the item on the mouse

TEST_F(SaveWindowItems, AnItemOnTheMouseComesBackShownInTheBackpackOrOnTheMouseWhenTheBackpackIsFull)
{
    // The blade lifted out of its slot onto the mouse, then a save and a load: the save counts it
    // among the hero's items, and the load shows it where an item he picks up goes, in the
    // backpack; with the backpack full (17 stones beside the purse), on the mouse again, his no
    // more. Either way it is there once, and the mouse holds nothing else.
    testutil::WriteFile(roots.Game("data") / "items/stone.item",
                        "(codeName stone)\n(itemType MEDKIT)\n(guiObject (DYNAMIC (size 32 32)))\n");
    const struct {
        const char* name;
        int stones;
        int held;    // blades the loaded hero holds, shown in his backpack
        int onMouse; // blades on the mouse
    } cases[] = {{"room in the backpack", 0, 1, 0}, {"backpack full", 17, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game.Free();
        Location* a = game.CreateNewLocation(kA, 0, 0);
        ASSERT_NE(a, nullptr);
        Hero* hero = NewHero(a);
        ASSERT_NE(hero, nullptr);
        for (int i = 0; i < c.stones; ++i) {
            GameObject* stone = CreateGameObject(*Registry(a), "data\\items\\stone.item", nullptr, true, nullptr);
            ASSERT_TRUE(stone && hero->PickUp(*stone)) << i;
        }
        auto* blade = dynamic_cast<ItemIcon*>(itemlink::ItemOf(*hero->weapon)->icon);
        ASSERT_NE(blade, nullptr);
        ASSERT_TRUE(ItemHooksOf(blade->window).PickUpIcon(*blade));
        bool shown = true;
        ASSERT_EQ(Held(*hero, "blade", &shown), 0) << "the mouse holds it";
        ASSERT_EQ(ItemsInHand(guiManager).size(), 1u);

        ASSERT_TRUE(gameflowtest::SaveNow(game, "save_0000.sav", "on the mouse", false));
        ASSERT_TRUE(gameflowtest::LoadNow(game, std::string("save\\user_0\\save_0000.sav")));
        auto* back = dynamic_cast<Hero*>(game.Active()->camera.GetTargetActor());
        ASSERT_NE(back, nullptr);
        shown = true;
        EXPECT_EQ(Held(*back, "blade", &shown), c.held);
        EXPECT_TRUE(shown);
        EXPECT_EQ(Held(*back, "stone", &shown), c.stones);
        const std::vector<GameObject*> mouse = ItemsInHand(guiManager);
        ASSERT_EQ(mouse.size(), static_cast<std::size_t>(c.onMouse));
        for (const GameObject* item : mouse) EXPECT_EQ(item->CodeName(), "blade");
    }
}
