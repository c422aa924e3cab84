// The hero's pick-up through the game's inventory windows: a battery lying in the location that
// the hero picks up joins the stack of his purse (a MULTIPLACE), which disposes of the battery
// picked up. The pick-up must end there: the item it was handed no longer exists, so neither the
// registry nor the hero may be asked to take it a second time.
#include <gtest/gtest.h>

#include "CarriedItemsTestUtil.h"

#include <cstdint>

#include "actors/Hero.h"
#include "actors/Item.h"
#include "actors/ItemLink.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ItemPlace.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"

namespace {

using gameflowtest::kA;

// The hero's inventory window as the demo's: a backpack, and a purse that holds 20 batteries
// (a battery item with an icon).
class HeroPickUp : public carriedtest::SaveWindowItems {
protected:
    void SetUp() override
    {
        SaveWindowItems::SetUp();
        if (HasFatalFailure()) return;
        testutil::WriteFile(roots.Game("data") / "gui/inv.win",
                            "(name \"inv\")\n(screenSize 640 480)\n(screenPos 0 0)\n(size 300 200)\n"
                            "(field PLACE (name \"pMain\") (pos 8 136) (size 192 96) (cells 6 3)"
                            " (acceptClass \"ALL\") (inventory 1))\n"
                            "(field MULTIPLACE (name \"pPurse\") (pos 216 152) (size 32 32) (cells 1 1)"
                            " (acceptClass \"BATTERY\") (inventory 1) (item \"data\\items\\battery.item\" 20))\n");
        testutil::WriteFile(roots.Game("data") / "items/battery.item",
                            "(codeName battery)\n(itemType BATTERY)\n(guiObject (DYNAMIC (size 32 32)))\n");
    }

    // How many battery items the hero carries (a stack counts once).
    static int BatteryItems(const Hero& hero)
    {
        int n = 0;
        for (const auto& carried : hero.carriedItems) n += carried->CodeName() == "battery" ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(HeroPickUp, ABatteryMergedIntoThePurseLeavesTheGroundAndIsTakenOnce)
{
    Location* a = game.CreateNewLocation(kA, 0, 0);
    ASSERT_NE(a, nullptr);
    Hero* hero = NewHero(a);
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(hero->GetBatteryCount(), 20);
    ASSERT_EQ(BatteryItems(*hero), 1);
    const ItemIcon* purse = IconOfItem(itemlink::ItemOf(*hero->carriedItems.front()));
    ASSERT_NE(purse, nullptr);
    ASSERT_NE(dynamic_cast<const MultiPlace*>(purse->place), nullptr) << "the purse lies in its stack place";

    GameObject* battery = CreateGameObject(*Registry(a), "data\\items\\battery.item", nullptr, true, nullptr);
    ASSERT_NE(battery, nullptr);
    itemlink::ItemOf(*battery)->SetQuantity(7);
    const std::int32_t id = battery->scriptId;
    ASSERT_EQ(Registry(a)->Find(id, true, 0), battery);

    // The stack swallows the battery (it is gone once this returns): the pick-up ends there.
    EXPECT_TRUE(hero->PickUp(*battery));
    EXPECT_EQ(Registry(a)->Find(id, true, 0), nullptr) << "the battery no longer lies in the location";
    EXPECT_EQ(hero->GetBatteryCount(), 27);
    EXPECT_EQ(BatteryItems(*hero), 1) << "one stack, not a second battery beside it";
    EXPECT_EQ(IconOfItem(itemlink::ItemOf(*hero->carriedItems.front())), purse);
}
