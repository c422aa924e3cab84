// The hi-tech item on its own: reading its ability, the level table (clamped to 1..1000, checked
// conversions), usages and their text, the recharge cost, prices, the low-energy test, copies,
// the saved parameters, the factory's class and the tooltip lines.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "actors/HiTech.h"
#include "actors/HiTechAbility.h"
#include "actors/HiTechAbilityKinds.h"
#include "actors/ItemClasses.h"
#include "actors/ItemPrices.h"
#include "core/engine/FrameTiming.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "tests/actors/ItemTestUtil.h"
#include "tools/actors/ItemGenerator.h"

namespace {

// A hi-tech item read from a definition with the ability row.
std::unique_ptr<HiTech> LoadHiTech(itemtest::GameDir& dir, const std::string& abilityRow)
{
    // The row is written verbatim, so an empty string gives a definition without an ability, and a
    // string with a line break can put further rows ahead of the ability.
    const std::string path = dir.Write("data\\items\\h.hiTech", "(itemType HITECH_SHIELD)\n" + abilityRow + "\n");
    auto item = std::make_unique<HiTech>();
    item->Load(path.c_str(), false);
    return item;
}

TEST(HiTech, ReadsItsAbilityAndKnowsItsClass)
{
    itemtest::GameDir dir;
    auto item = LoadHiTech(dir, "(hiTechObject SHIELD (requireEnergy 1 3) (chargeCost 20 60) (shieldType en1 en2))");
    ASSERT_NE(item->Ability(), nullptr);
    EXPECT_EQ(item->Ability()->owner, item.get());
    auto* shield = dynamic_cast<AbilityShield*>(item->Ability());
    ASSERT_NE(shield, nullptr);
    // The two named kinds set one bit each, 1 | 2 = 3.
    EXPECT_EQ(shield->shieldMask, 3u);
    EXPECT_FLOAT_EQ(shield->chargeCostMax, 60.0f);
    EXPECT_STREQ(item->GetClassName(), "HiTech");
    EXPECT_EQ(item->GetClassBit(), 0x10u);
    // Masked with 0x12 rather than compared whole, so the test pins the class bit 0x10 and bit 0x2
    // and leaves the other bits open.
    EXPECT_EQ(item->typeMask & 0x12u, 0x12u);
    // Nobody called SetLevel here: loading alone has to leave the item at level 1 with one usage
    // and its text already built.
    EXPECT_EQ(item->usageText, "1/1");
}

TEST(HiTech, WithoutAnAbilityNothingStartsAndNothingCosts)
{
    itemtest::GameDir dir;
    // Three ways to end up with a null ability: no row at all, a kind name that has a bit but
    // makes no object, and an unknown name. The costs in the rows must not leak into the item.
    for (const char* row :
         {"", "(hiTechObject SCANER_ENEMY (chargeCost 5 9))", "(hiTechObject NOSUCH (chargeCost 5))"}) {
        auto item = LoadHiTech(dir, row);
        EXPECT_EQ(item->Ability(), nullptr) << row;
        // The cost and energy ranges live in the ability, so with none the level has nothing to
        // scale and both stay 0 instead of reading through a null pointer.
        item->SetLevel(5);
        EXPECT_EQ(item->chargeCostPerUsage, 0) << row;
        EXPECT_EQ(item->energyPerSecond, 0.0f) << row;
        EXPECT_FALSE(item->IsAbilityIdle());
        EXPECT_FALSE(item->StopsOnReuse());
        EXPECT_EQ(item->FilterDamage(10.0f, 0), 0.0f);
        EXPECT_FALSE(item->TickAbility(0.1f));
        EXPECT_FALSE(item->CanStartAbility(Vector3(), true, nullptr, nullptr));
        EXPECT_FALSE(item->StartAbility(Vector3(), true, nullptr, nullptr));
    }
}

TEST(HiTech, SetLevelClampsAndScalesCostAndEnergy)
{
    itemtest::GameDir dir;
    auto item = LoadHiTech(dir, "(hiTechObject SHIELD (requireEnergy 1 3) (chargeCost 20 60) (wearEn 1 2))");
    // Values are min + (max - min) x (level - 1) / 9, then rounded, with the level clamped first.
    // Level 4 gives 20 + 40 x 3 / 9 = 33.3, so 33, and 1 + 2 x 3 / 9 = 1.67, so 2. The range's
    // maximum is met at level 10 but is no cap: level 19 gives 20 + 40 x 2 = 100, and level 1000
    // gives 20 + 40 x 111 = 4460.
    const struct {
        int level;
        int maxUsages;
        int cost;
        float energy;
    } cases[] = {
        {0, 1, 20, 1.0f},           {-5, 1, 20, 1.0f},          {1, 1, 20, 1.0f},
        {4, 4, 33, 2.0f},           {10, 10, 60, 3.0f},         {19, 19, 100, 5.0f},
        {1000, 1000, 4460, 223.0f}, {1001, 1000, 4460, 223.0f}, {INT_MAX, 1000, 4460, 223.0f},
        {INT_MIN, 1, 20, 1.0f},
    };
    // One item takes all the levels in turn, up and down, so a result that depended on the level
    // before would show.
    for (const auto& c : cases) {
        item->SetLevel(c.level);
        EXPECT_EQ(item->maxUsages, c.maxUsages) << c.level;
        EXPECT_EQ(item->chargeCostPerUsage, c.cost) << c.level;
        EXPECT_FLOAT_EQ(item->energyPerSecond, c.energy) << c.level;
    }
    // The kind scales its own values: wearEn 1..2 at level 10 is 2.
    item->SetLevel(10);
    EXPECT_FLOAT_EQ(dynamic_cast<AbilityShield*>(item->Ability())->wearEn.current, 2.0f);
}

TEST(HiTech, AnExactHalfRoundsDownAndAHugeRangeSaturates)
{
    itemtest::GameDir dir;
    // At level 10 the scaled value is the range's maximum, here 12.5 and 2.5. Both go to the lower
    // neighbour, 12 and 2; those are even numbers, so the two cases fit rounding half to even as
    // well.
    auto half = LoadHiTech(dir, "(hiTechObject HEAL (chargeCost 0 12.5) (requireEnergy 0 2.5))");
    half->SetLevel(10);
    EXPECT_EQ(half->chargeCostPerUsage, 12);
    EXPECT_FLOAT_EQ(half->energyPerSecond, 2.0f);
    // 3e38 x 999 / 9 is beyond the largest float and far beyond int. Converting such a value
    // straight to int is undefined in C++, so the cost has to be pinned to the nearest limit.
    auto huge = LoadHiTech(dir, "(hiTechObject HEAL (chargeCost 0 3e38))");
    huge->SetLevel(1000);
    EXPECT_EQ(huge->chargeCostPerUsage, INT_MAX);
    auto below = LoadHiTech(dir, "(hiTechObject HEAL (chargeCost 0 -3e38))");
    below->SetLevel(1000);
    EXPECT_EQ(below->chargeCostPerUsage, INT_MIN);
}

TEST(HiTech, UsagesFollowTheLevelAndShowInRedWhenUsedUp)
{
    itemtest::GameDir dir;
    auto item = LoadHiTech(dir, "(hiTechObject HEAL (chargeCost 20 60))");
    // The level comes before the usages, because the usages are held to the level's maximum and a
    // fresh item's maximum is 1.
    item->SetLevel(5);
    item->SetUsagesLeft(5);
    EXPECT_EQ(item->usageText, "5/5");
    // Lowering the level cuts the usages from 5 to the new maximum of 3. Raising it afterwards
    // widens the maximum to 8 but refills nothing.
    item->SetLevel(3);
    EXPECT_EQ(item->usagesLeft, 3);
    item->SetLevel(8);
    EXPECT_EQ(item->usagesLeft, 3);
    EXPECT_EQ(item->usageText, "3/8");
    EXPECT_EQ(item->usageColour, HiTech::kUsageColour);
    item->SetUsagesLeft(0);
    EXPECT_EQ(item->usageText, "0/8");
    EXPECT_EQ(item->usageColour, HiTech::kUsedUpColour);
}

TEST(HiTech, RechargeCostIsTheMissingUsagesTimesTheCost)
{
    HiTech item;
    // {1, 5} lacks 4 usages: 4 x 33 = 132. A maximum below the usages left costs 0, not a negative
    // sum. Negative usages are not raised to 0 first: 5 - (-5) = 10, times 10 is 100. The last row
    // overflows int and is held at INT_MAX.
    const struct {
        int left, max, cost, want;
    } cases[] = {{1, 5, 33, 132}, {5, 5, 33, 0},    {0, 0, 33, 0},
                 {3, -2, 33, 0},  {-5, 5, 10, 100}, {0, 1000, 2147483647, INT_MAX}};
    for (const auto& c : cases) {
        item.usagesLeft = c.left;
        item.maxUsages = c.max;
        item.chargeCostPerUsage = c.cost;
        EXPECT_EQ(item.GetRechargeCost(), c.want) << c.left << "/" << c.max;
    }
}

TEST(HiTech, PricesAddTheChargeLeft)
{
    HiTech item;
    item.currentPrice = 100;
    item.sellPrice = 25;
    item.usagesLeft = 3;
    item.chargeCostPerUsage = 33;
    // The charge is the usages left times their cost, 100 + 3 x 33 = 199, and RoundPrice is
    // applied to the sum, not to the parts.
    EXPECT_EQ(item.GetPrice(), RoundPrice(199));
    EXPECT_EQ(item.GetSellPrice(), RoundPrice(49)); // 25 + 99 / 4 = 49.75, truncated
    // The switch makes buying free but leaves the sell price alone, so the two getters must not
    // share that test.
    superItemsSwitch = true;
    EXPECT_EQ(item.GetPrice(), 0);
    EXPECT_EQ(item.GetSellPrice(), RoundPrice(49));
    // The switch is global. The checks above are EXPECTs, which do not leave the test, so this
    // reset runs even when one of them fails.
    superItemsSwitch = false;
}

TEST(HiTech, EnergyIsLowWithLessThanFiveSecondsLeftAtTheTimeScale)
{
    itemtest::GameDir dir;
    auto invisible = LoadHiTech(dir, "(hiTechObject INVISIBLE (requireEnergy 2))");
    auto shield = LoadHiTech(dir, "(hiTechObject SHIELD (requireEnergy 2))");
    invisible->SetLevel(1);
    shield->SetLevel(1);
    // At 2 energy per second 9 lasts 4.5 s, which is low. At scale 0.3 the drain is 0.6 per real
    // second, so 9 lasts 15 s and the invisible item is no longer low. The shield must still say
    // low with the same numbers, so the kinds do not share one rule.
    const struct {
        double scale;
        bool invisibleLow, shieldLow;
    } cases[] = {{1.0, true, true}, {0.3, false, true}};
    for (const auto& c : cases) {
        timeScale = c.scale;
        EXPECT_EQ(invisible->IsEnergyLow(9.0f, 100.0f), c.invisibleLow) << c.scale;
        EXPECT_EQ(shield->IsEnergyLow(9.0f, 100.0f), c.shieldLow) << c.scale;
    }
    // The scale is global and goes back for the tests that follow; the next check also needs it,
    // as 30 at 2 per second lasts 15 s.
    timeScale = 1.0;
    EXPECT_FALSE(shield->IsEnergyLow(30.0f, 100.0f));
}

TEST(HiTech, ACopyKeepsTheAbilityButNotTheLevel)
{
    itemtest::GameDir dir;
    auto item = LoadHiTech(dir, "(hiTechObject HOLOGRAM (chargeCost 20 60) (lifeTime 5 9) (missilesCollide 1))");
    // Level and usages are moved away from 1 so that a copy that took them over would be noticed.
    item->SetLevel(7);
    item->SetUsagesLeft(7);
    auto copy = item->Clone();
    auto* c = dynamic_cast<HiTech*>(copy.get());
    ASSERT_NE(c, nullptr);
    // At level 1, as an item read from its definition: that level's cost, not level 7's.
    EXPECT_EQ(c->usagesLeft, 1);
    EXPECT_EQ(c->maxUsages, 1);
    EXPECT_EQ(c->chargeCostPerUsage, 20);
    auto* hologram = dynamic_cast<AbilityHologram*>(c->Ability());
    ASSERT_NE(hologram, nullptr);
    // The ability points back to its item. A copied ability that kept the source's pointer would
    // act on the wrong item and dangle once the source is deleted.
    EXPECT_EQ(hologram->owner, c);
    EXPECT_TRUE(hologram->missilesCollide);
    EXPECT_FLOAT_EQ(hologram->lifeTime.maximum, 9.0f);
    EXPECT_FALSE(hologram->stopsOnReuse);
    EXPECT_FALSE(c->StopsOnReuse());
}

TEST(HiTech, SavedParametersBringBackUsagesAndLevel)
{
    itemtest::GameDir dir;
    auto item = LoadHiTech(dir, "(hiTechObject HEAL (chargeCost 20 60))");
    item->SetLevel(6);
    item->SetUsagesLeft(4);
    ItemParams record;
    record.kindFlags = item->typeMask;
    item->GetState(record);
    EXPECT_EQ(record.hiTechUsagesLeft, 4);
    EXPECT_EQ(record.hiTechMaxUsages, 6);
    auto other = LoadHiTech(dir, "(hiTechObject HEAL (chargeCost 20 60))");
    // The other item starts at 1 of 1, so the level has to be applied before the usages: held to
    // the old maximum, 4 would be cut to 1.
    other->SetState(record);
    EXPECT_EQ(other->usagesLeft, 4);
    EXPECT_EQ(other->maxUsages, 6);
    EXPECT_EQ(other->chargeCostPerUsage, 42); // 20 + 40 x 5 / 9, rounded
    // A saved level beyond the clamp, and more usages than the level.
    record.hiTechMaxUsages = 5000;
    // The usages are held to the clamped level of 1000, not to the 5000 in the record.
    record.hiTechUsagesLeft = 9999;
    other->SetState(record);
    EXPECT_EQ(other->maxUsages, 1000);
    EXPECT_EQ(other->usagesLeft, 1000);
}

TEST(HiTech, AnItemReadFromItsDefinitionIsTheItemItsSavedStateGivesBack)
{
    // Read from its definition the item is at level 1 with that level's cost and running energy
    // (and the price they make); its saved state, applied to another one read the same way,
    // changes none of them.
    itemtest::GameDir dir;
    auto item = LoadHiTech(dir, "(value 40 40)\n(hiTechObject SHIELD (requireEnergy 1 3) (chargeCost 20 60))");
    EXPECT_EQ(item->maxUsages, 1);
    EXPECT_EQ(item->usagesLeft, 1);
    EXPECT_EQ(item->chargeCostPerUsage, 20);
    EXPECT_FLOAT_EQ(item->energyPerSecond, 1.0f);
    ItemParams record;
    record.kindFlags = item->typeMask;
    item->GetState(record);
    auto back = LoadHiTech(dir, "(value 40 40)\n(hiTechObject SHIELD (requireEnergy 1 3) (chargeCost 20 60))");
    back->SetState(record);
    EXPECT_EQ(back->chargeCostPerUsage, item->chargeCostPerUsage);
    EXPECT_FLOAT_EQ(back->energyPerSecond, item->energyPerSecond);
    // Both prices contain the usages left times the cost, so a cost worked out on restoring but
    // not on loading would show here as well.
    EXPECT_EQ(back->GetPrice(), item->GetPrice());
    EXPECT_EQ(back->GetSellPrice(), item->GetSellPrice());
    EXPECT_EQ(back->usageText, item->usageText);
}

TEST(HiTech, AGeneratedItemTakesItsLevelFromTheBaseMinimum)
{
    itemtest::GameDir dir;
    auto item = LoadHiTech(dir, "(hiTechObject HEAL (chargeCost 20 60))");
    GeneratedItem roll;
    // The level comes from baseMin alone: 4, hence 20 + 40 x 3 / 9 = 33. The maximum of 8 is
    // ignored, and the usages stay at the loaded 1 instead of being filled up.
    roll.baseMin = 4.0f;
    roll.baseMax = 8.0f;
    item->ApplyGenerated(roll);
    EXPECT_EQ(item->maxUsages, 4);
    EXPECT_EQ(item->usagesLeft, 1);
    EXPECT_EQ(item->chargeCostPerUsage, 33);
}

TEST(HiTech, TheTooltipPrintsUsagesAndEnergyOrTheMissingKey)
{
    itemtest::GameDir dir;
    // Level 4 makes 2 + 2 x 3 / 9 = 2.67, rounded to 3, which is why the energy line can print a
    // whole number.
    auto item = LoadHiTech(dir, "(hiTechObject SHIELD (requireEnergy 2 4))");
    item->SetLevel(4); // 3 energy per second
    item->SetUsagesLeft(2);
    {
        itemtest::ScopedStrings strings({{"c._hiTechUsagesCount", "Uses %d of %d"}, {"c._hiTechEnergyOnRun", "%d/s"}});
        std::string text = "Name";
        // The lines are appended to the text passed in, with a bar before each, so the name
        // already there is kept.
        EXPECT_EQ(item->GetInfoText(text), "Name|Uses 2 of 4|3/s");
    }
    // With an empty string table the tooltip shows a marker instead of leaving the line out.
    itemtest::ScopedStrings none({});
    std::string text;
    item->GetInfoText(text);
    EXPECT_NE(text.find("-- not found --"), std::string::npos) << text;
}

TEST(HiTech, TheFactoryMakesAHiTechFromItsClassName)
{
    InstallItemClasses();
    itemtest::GameDir dir;
    // The same index 1 picks the generated rows here and the kind name in the last check; change
    // them together.
    ItemDefinition definition{"data\\items\\s.hiTech", StandardItemRows("hiTech", 1)};
    std::string error;
    ASSERT_TRUE(WriteItemDefinition(definition, dir.Dir().str(), &error)) << error;
    ObjectRegistry registry;
    std::unique_ptr<GameObject> made;
    // The name is given in capitals while the class calls itself "HiTech", so the lookup ignores
    // case. made is declared after the registry and is therefore destroyed before it.
    GameObject* object = CreateGameObject(registry, definition.path.c_str(), "HITECH", false, &made);
    auto* item = dynamic_cast<HiTech*>(object);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->Ability(), nullptr);
    EXPECT_EQ(item->Ability()->kindBit, HiTechAbility::BitForName(HiTechKindNames()[1].c_str()));
}

} // namespace
