// Actor statistics and item uses: the equipment bonus record with requirements and swaps, maxima
// kept in ratio, resistances capped, med kits and batteries at their single-precision thresholds,
// the battery purse, and equipment that can no longer be used.
#include <gtest/gtest.h>

#include <memory>

#include "actors/Actor.h"
#include "actors/Item.h"
#include "actors/ItemVocabulary.h"

namespace {

// Tests how an actor's items change its statistics and how using them changes its values. A test
// puts items on an actor through Carry or Equip, adjusts them through the returned reference, and
// then uses them or calls UpdateStatsIfDirty. That call has to come after the last change and
// before the maxima and characteristics are read. The expected numbers rest on a new actor's
// defaults, such as a life maximum of 100.
std::unique_ptr<Item> MakeItem(std::uint32_t type, int property = itemprop::kNone, float value = 0.0f)
{
    auto item = std::make_unique<Item>();
    item->itemType = type;
    item->propertyIndex = property;
    item->propertyValue = value;
    return item;
}

Item& Carry(Actor& a, std::unique_ptr<Item> item)
{
    // The reference is taken before the move, since the pointer is empty afterwards. The item
    // itself stays where it is, so the reference holds for as long as the actor keeps the item.
    Item& ref = *item;
    a.AddItem(std::move(item));
    return ref;
}

Item& Equip(Actor& a, std::unique_ptr<Item> item)
{
    Item& ref = *item;
    a.EquipItem(std::move(item));
    return ref;
}

} // namespace

// A kit is refused when hardly any life is missing: 99.9 of 100 is already too full, 99.8 is not.
// A kit that is used fills life up to the maximum, even from 0.5, and a refused one changes
// neither life nor stack.
TEST(ActorStats, MedKitThresholdsInSinglePrecision)
{
    const struct {
        float hp;
        bool used;
    } cases[] = {{99.95f, false}, {99.9f, false}, {99.8f, true}, {100.0f, false}, {10.0f, true}, {0.5f, true}};
    for (const auto& c : cases) {
        Actor a;
        a.hp = c.hp;
        Item& kit = Carry(a, MakeItem(itemtype::kMedkit));
        kit.quantity = 3;
        EXPECT_EQ(a.UseMedKit(), c.used) << c.hp;
        EXPECT_FLOAT_EQ(a.hp, c.used ? 100.0f : c.hp);
        // One kit of the stack is used, the rest stays carried.
        EXPECT_EQ(kit.quantity, c.used ? 2 : 3);
        EXPECT_EQ(a.carriedItems.size(), 1u);
    }
    Actor last;
    last.hp = 40.0f;
    Carry(last, MakeItem(itemtype::kMedkit));
    EXPECT_TRUE(last.UseMedKit());
    // Using the last kit removes the item from the carried list, so the second call fails for want
    // of a kit although life is low again.
    EXPECT_TRUE(last.carriedItems.empty());
    last.hp = 40.0f;
    EXPECT_FALSE(last.UseMedKit()); // none left
    Actor dead;
    dead.hp = 10.0f;
    dead.state = 0x100;
    Carry(dead, MakeItem(itemtype::kMedkit));
    EXPECT_FALSE(dead.UseMedKit());
}

TEST(ActorStats, BatteriesChargeByTheirUnits)
{
    const struct {
        int quantity;
        float energy, energyMax;
        bool used;
        int left;
        float after;
    } cases[] = {{30, 0.0f, 50.0f, true, 0, 15.0f},
                 {250, 40.0f, 50.0f, true, 150, 50.0f},
                 {0, 10.0f, 50.0f, false, 0, 10.0f},
                 {10, 49.95f, 50.0f, false, 10, 49.95f}};
    for (const auto& c : cases) {
        Actor a;
        a.energyMax = c.energyMax;
        a.energy = c.energy;
        Item& battery = Carry(a, MakeItem(itemtype::kBattery));
        battery.quantity = c.quantity;
        EXPECT_EQ(a.UseBattery(), c.used) << c.quantity;
        EXPECT_EQ(battery.quantity, c.left);
        EXPECT_FLOAT_EQ(a.energy, c.after);
    }
}

TEST(ActorStats, BatteryPurse)
{
    Actor a;
    EXPECT_EQ(a.GetBatteryCount(), 0);
    // Without a carried battery a payment makes one rather than crediting nothing.
    EXPECT_EQ(a.AddBatteries(120), 120);
    EXPECT_EQ(a.GetBatteryCount(), 120);
    ASSERT_EQ(a.carriedItems.size(), 1u);
    // The result is the amount really moved, not the one asked for: of 500 only 120 were there. A
    // caller has to use it to learn what was paid.
    EXPECT_EQ(a.AddBatteries(-500), -120);
    EXPECT_EQ(a.GetBatteryCount(), 0);
    Actor b;
    EXPECT_EQ(b.AddBatteries(-5), 0);
    EXPECT_TRUE(b.carriedItems.empty());
    b.SetBatteryCount(30);
    EXPECT_EQ(b.GetBatteryCount(), 30);
    b.SetBatteryCount(-4);
    EXPECT_EQ(b.GetBatteryCount(), 0);
    Carry(b, MakeItem(itemtype::kBattery)).quantity = 7;
    EXPECT_EQ(b.GetBatteryCount(), 7);
    EXPECT_EQ(b.AddBatteries(3), 3);
    EXPECT_EQ(b.GetBatteryCount(), 10);
}

TEST(ActorStats, CharacteristicSwaps)
{
    const std::int32_t base[4] = {10, 20, 30, 40};
    const struct {
        std::uint8_t swap;
        std::int32_t want[4];
    } cases[] = {{0, {10, 20, 30, 40}}, {3, {20, 10, 30, 40}}, {5, {30, 20, 10, 40}},
                 {6, {10, 30, 20, 40}}, {7, {20, 10, 30, 40}}, {1, {10, 20, 30, 40}}};
    for (const auto& c : cases) {
        EquipmentBonus bonus;
        bonus.swapFlags = c.swap;
        bonus.characteristic[3] = 2;
        std::int32_t out[4];
        ApplyCharacteristicBonuses(base, out, bonus);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], c.want[i]) << int(c.swap) << " " << i;
        EXPECT_EQ(out[3], 42);
    }
    Actor a;
    // Two items with the same swap cancel out, so the flags end at 0 and the first characteristic
    // keeps its base of 30.
    Equip(a, MakeItem(itemtype::kArmour)).swapMask = 3;
    Equip(a, MakeItem(itemtype::kArmour)).swapMask = 3;
    a.baseCharacteristics[0] = 30;
    a.UpdateStatsIfDirty();
    EXPECT_EQ(a.equipmentBonus.swapFlags, 0);
    EXPECT_EQ(a.characteristics[0], 30);
}

TEST(ActorStats, RequirementsCountWithTheOtherItemsBonuses)
{
    for (bool identified : {true, false}) {
        Actor a;
        a.baseCharacteristics[0] = 25;
        Item& helper = Equip(a, MakeItem(itemtype::kArmour, itemprop::kStrength, 5.0f));
        helper.unidentified = !identified;
        Item& heavy = Equip(a, MakeItem(itemtype::kArmour, itemprop::kLife, 20.0f));
        heavy.requirementIndex = 0;
        // The base of 25 meets this only with the helper's 5, and exactly 30 is enough. An
        // unidentified helper gives no bonus, so the heavy item stays unusable and its 20 life is
        // not counted.
        heavy.requirementValue = 30;
        a.UpdateStatsIfDirty();
        EXPECT_FLOAT_EQ(a.lifeMax, identified ? 120.0f : 100.0f) << identified;
        EXPECT_EQ(a.characteristics[0], identified ? 30 : 25);
        EXPECT_EQ(a.CanUse(heavy), identified);
    }
}

TEST(ActorStats, MaximaKeepTheirRatioAndResistancesTheirCap)
{
    Actor a;
    a.hp = 50.0f;
    Equip(a, MakeItem(itemtype::kArmour, itemprop::kLife, 20.0f));
    Equip(a, MakeItem(itemtype::kArmour, itemprop::kResistAll, 100.0f));
    Equip(a, MakeItem(itemtype::kArmour, itemprop::kEnergy, -50.0f));
    a.energy = 100.0f;
    a.UpdateStatsIfDirty();
    EXPECT_FLOAT_EQ(a.lifeMax, 120.0f);
    // Life was 50 of 100, so with a maximum of 120 it becomes 60. Energy was full at 100 and stays
    // full at the lower maximum of 50.
    EXPECT_FLOAT_EQ(a.hp, 60.0f);
    EXPECT_FLOAT_EQ(a.energyMax, 50.0f);
    EXPECT_FLOAT_EQ(a.energy, 50.0f);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(a.GetResist(k), 75.0f);
    EXPECT_FLOAT_EQ(a.GetResist(3), 0.0f);
    // A maximum of 0 is never divided by: the value keeps what it has.
    Actor zero;
    zero.energyMax = 0.0f;
    zero.energy = 0.0f;
    zero.RecomputeEnergyMax();
    EXPECT_FLOAT_EQ(zero.energy, 0.0f);
}

TEST(ActorStats, UnusableEquipmentGoesBackToTheCarriedItems)
{
    Actor a;
    Item& fine = Equip(a, MakeItem(itemtype::kArmour, itemprop::kLife, 10.0f));
    Item& heavy = Equip(a, MakeItem(itemtype::kArmour, itemprop::kLife, 20.0f));
    heavy.requirementIndex = 0;
    heavy.requirementValue = 99;
    a.DropUnusableEquipment();
    ASSERT_EQ(a.equipment.size(), 1u);
    // Addresses are compared, not values: the refused item must be the same object moved to the
    // other list, so references to it stay valid.
    EXPECT_EQ(a.equipment[0]->item, &fine);
    ASSERT_EQ(a.carriedItems.size(), 1u);
    EXPECT_EQ(a.carriedItems[0].get(), &heavy);
    a.UpdateStatsIfDirty();
    EXPECT_FLOAT_EQ(a.lifeMax, 110.0f);
    // Nothing refused: nothing moves.
    a.DropUnusableEquipment();
    EXPECT_EQ(a.equipment.size(), 1u);
    EXPECT_EQ(a.carriedItems.size(), 1u);
}

TEST(ActorStats, CharacteristicsAndRangesOutside)
{
    Actor a;
    EXPECT_FALSE(a.AddCharacteristic(4, 1));
    EXPECT_FALSE(a.AddCharacteristic(-1, 1));
    EXPECT_TRUE(a.AddCharacteristic(1, 3));
    EXPECT_EQ(a.GetCharacteristic(1), 18);
    EXPECT_EQ(a.GetCharacteristic(7), 0);
    EXPECT_TRUE(a.statsChanged);
    Item& armour = Equip(a, MakeItem(itemtype::kArmour));
    EXPECT_EQ(a.FindItems(itemtype::kArmour, 1, nullptr, nullptr), 1);
    // The second argument is the number needed. With one armour, asking for 2 gives 0 and not a
    // partial count of 1. Equipped items count as well as carried ones.
    EXPECT_EQ(a.FindItems(itemtype::kArmour, 2, nullptr, nullptr), 0);
    EXPECT_EQ(a.FindAttachment(armour), a.equipment[0].get());
    EXPECT_EQ(armour.Holder(), static_cast<ItemHolder*>(&a));
}
