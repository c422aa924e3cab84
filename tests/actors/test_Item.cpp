// Item: definition keywords, value ratio, prices, tooltip lines, bonuses, generated rolls, saved
// parameters and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "actors/Item.h"
#include "actors/ItemClasses.h"
#include "actors/ItemPrices.h"
#include "core/base/Exception.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "tests/actors/ItemTestUtil.h"

namespace {

// Checks how an item gets its numbers from a definition text, a generated roll or saved
// parameters, and what prices, tooltip lines and bonuses follow from them. Most tests either write
// a small definition into a game directory and load it, or set the fields of a bare Item and call
// one method. The price table, the superItemsSwitch flag and the text strings are shared state, so
// tests that change them put them back at their end or through a scoped object. Loaded values are
// scaled by valueRatio, so expected results depend on the rolled value and on clamping and
// rounding rules.
class ItemTest : public ::testing::Test {
protected:
    // Replaces the fixture's item, which destroys the one loaded before. A reference from an
    // earlier call is therefore dead after the next one, and all checks on it must come first.
    Item& Load(const std::string& text, const char* file = "data\\items\\thing.item")
    {
        dir.Write(file, text);
        item = std::make_unique<Item>();
        item->Load(file, false);
        return *item;
    }
    itemtest::GameDir dir;
    std::unique_ptr<Item> item;
};

TEST_F(ItemTest, DefinitionKeywordsFillTheItem)
{
    // The equal bounds of randomQuantity make the roll certain, and the single value gives a ratio
    // of 1, so the requirement stays 12. The text also holds an unknown key and a nested guiObject
    // record, and loading must get past both.
    Item& i = Load("(itemType WEAPON_HIT_SWORD1)\n(animCode swordfish)\n(dropGroundSnd \"snd\\land.wav\")\n"
                   "(dropThrowSnd fall.wav)\n(hideMissileOnGround 1)\n(randomQuantity 3 3)\n(value 80)\n"
                   "(require DEXTERITY 12)\n(save 0)\n(specialPriceFactor 2.5)\n(addFightFactor 0.25)\n"
                   "(subModel blade blade.mdf)\n(unknownKey 1 2)\n(guiObject (DYNAMIC (x 1)))\n");
    EXPECT_TRUE(i.IsLoaded());
    EXPECT_EQ(i.itemType, 0x140004u);
    // The length is given so that the check does not depend on a terminating zero. Of "swordfish"
    // the first four characters are kept.
    EXPECT_EQ(std::string(i.animCode, 4), "swor");
    ASSERT_TRUE(i.dropGroundSnd);
    EXPECT_EQ(*i.dropGroundSnd, "snd\\land.wav");
    EXPECT_EQ(*i.dropThrowSnd, "fall.wav");
    EXPECT_TRUE(i.hideMissileOnGround);
    EXPECT_EQ(i.quantity, 3);
    EXPECT_EQ(i.value, 80);
    EXPECT_EQ(i.price, 80);
    EXPECT_FLOAT_EQ(i.valueRatio, 1.0f);
    EXPECT_EQ(i.requirementIndex, 1);
    EXPECT_EQ(i.requirementValue, 12);
    EXPECT_FALSE(i.save);
    EXPECT_FLOAT_EQ(i.specialPriceFactor, 2.5f);
    EXPECT_FLOAT_EQ(i.addFightFactor, 0.25f);
    ASSERT_EQ(i.subModels.size(), 1u);
    EXPECT_EQ(i.subModels[0].name, "blade");
    EXPECT_TRUE(i.subModels[0].shown);
    EXPECT_EQ(i.GetClassBit(), 0x2u);
    EXPECT_EQ(i.typeMask & 0x3u, 0x3u);
}

TEST_F(ItemTest, DefaultsOfAnItemWithoutKeywords)
{
    // An empty definition is valid. Index 5 for the requirement and 15 for the property mean that
    // there is none, and later tests rely on both giving no tooltip line.
    Item& i = Load("");
    EXPECT_EQ(i.itemType, 0x10000u);
    EXPECT_EQ(i.quantity, 1);
    EXPECT_EQ(i.requirementIndex, 5);
    EXPECT_EQ(i.propertyIndex, 15);
    EXPECT_FLOAT_EQ(i.valueRatio, 1.0f);
    EXPECT_TRUE(i.save);
    EXPECT_EQ(i.currentPrice, 0); // no value, no price
}

TEST_F(ItemTest, RolledValueScalesRequirementAndPropertyButNeverLife)
{
    Item& a = Load("(value 100 200)\n(require STRENGTH 30)\n(property DEXTERITY 9)\n");
    // These two stop the test on failure, because the expectations below are computed from the
    // rolled value.
    ASSERT_GE(a.value, 100);
    ASSERT_LE(a.value, 200);
    // The ratio is the rolled value over the middle of its range, (100 + 200) / 2 = 150. A roll of
    // 100 gives about 0.67 and a roll of 200 about 1.33.
    const double ratio = a.value / 150.0;
    EXPECT_FLOAT_EQ(a.valueRatio, static_cast<float>(ratio));
    // The expectation starts from the stored float, not from the double above, so that both sides
    // round the same number when a product lies close to a half.
    EXPECT_EQ(a.requirementValue, RoundHalfDown(30 * static_cast<double>(a.valueRatio)));
    EXPECT_FLOAT_EQ(a.propertyValue, static_cast<float>(RoundHalfDown(9 * static_cast<double>(a.valueRatio))));

    Item& life = Load("(value 150 150)\n(property LIFE 7)\n");
    EXPECT_FLOAT_EQ(life.propertyValue, 7.0f);
    // An item rolled at the top of its range: requirement and bonus grow by 4/3 (8 -> 10.67 -> 11).
    Item scaled;
    scaled.valueRatio = 200.0f / 150.0f;
    scaled.requirementIndex = 0;
    scaled.requirementValue = 8;
    scaled.propertyIndex = 0;
    scaled.propertyValue = 3.0f;
    // AfterLoad does the scaling on fields set by hand, which tests the top of the range without
    // waiting for a lucky roll. The bonus becomes 3 * 4/3 = 4.
    scaled.AfterLoad();
    EXPECT_EQ(scaled.requirementValue, 11);
    EXPECT_FLOAT_EQ(scaled.propertyValue, 4.0f);
}

TEST_F(ItemTest, AValueRangeWhoseMiddleIsZeroScalesNothing)
{
    // The middle of -5..5 is 0 and cannot serve as a divisor, so the ratio stays 1 and the
    // requirement keeps its 20.
    Item& a = Load("(value -5 5)\n(require STRENGTH 20)\n");
    EXPECT_FLOAT_EQ(a.valueRatio, 1.0f);
    EXPECT_EQ(a.requirementValue, 20);
    Item& b = Load("(value 0)\n");
    EXPECT_FLOAT_EQ(b.valueRatio, 1.0f);
    EXPECT_EQ(b.value, 0);
    // A list in place of the second number counts as 0: the range 0..0 gives 0.
    Item& c = Load("(value 0 (x))\n");
    EXPECT_EQ(c.value, 0);
    EXPECT_FLOAT_EQ(c.valueRatio, 1.0f);
}

TEST_F(ItemTest, RoundingGoesDownOnAnExactHalf)
{
    // The wanted results equal the ceiling of x - 0.5: 2.5 gives 2, 2.51 gives 3, and -2.5 gives
    // -3, so a negative half moves away from zero.
    const struct {
        double x;
        int want;
    } cases[] = {{2.5, 2}, {2.51, 3}, {-2.5, -3}, {3.0, 3}, {0.49, 0}, {10.6667, 11}};
    for (const auto& c : cases) EXPECT_EQ(RoundHalfDown(c.x), c.want) << c.x;
    // The rounding step grows with the price: 99 falls to 95, 999 to 990, 9999 to 9950 and 12345
    // to 12300. The small price 3 goes up to 5 instead of down to 0, while 0 and -7 come back
    // unchanged.
    const struct {
        int n, want;
    } prices[] = {{0, 0},       {3, 5},       {99, 95},       {101, 100}, {999, 990},
                  {1001, 1000}, {9999, 9950}, {12345, 12300}, {-7, -7}};
    for (const auto& c : prices) EXPECT_EQ(RoundPrice(c.n), c.want) << c.n;
}

struct PriceCase {
    bool unidentified;
    float maxDurability, durability;
    int price, sell, repair;
};

TEST_F(ItemTest, PricesFollowIdentificationAndWear)
{
    // A sound item sells for a quarter of its price, and wear scales that: 140 / 4 * 10/40 = 8.75,
    // cut to 8. Repair costs half the price times the missing share: 140 / 2 * 30/40 = 52.5, cut
    // to 52. At durability -5 the missing share is 45/40, so repair rises to 78.75, cut to 78. A
    // maxDurability of 0 means that wear plays no part.
    const PriceCase cases[] = {
        {true, 0, 0, 100, 25, 0},    // unidentified: the bare value
        {false, 0, 0, 140, 35, 0},   // identified: the price
        {false, 40, 10, 140, 8, 52}, // worn to a quarter: sells for a quarter, repairs for three quarters
        {true, 40, 40, 100, 25, 0},  // full durability
        {false, 40, -5, 140, 0, 78}, // below 0 sells for nothing
    };
    for (const PriceCase& c : cases) {
        Item i;
        i.value = 100;
        i.price = 140;
        i.maxDurability = c.maxDurability;
        i.durability = c.durability;
        i.SetUnidentified(c.unidentified);
        EXPECT_EQ(i.GetPrice(), c.price) << c.unidentified << " " << c.durability;
        EXPECT_EQ(i.GetSellPrice(), c.sell) << c.unidentified << " " << c.durability;
        EXPECT_EQ(i.GetRepairCost(), c.repair) << c.unidentified << " " << c.durability;
    }
    Item i;
    i.value = 100;
    i.price = 140;
    i.SetUnidentified(false);
    // The switch makes the asking price 0 but leaves the sale price at 35, so the sale price must
    // not be derived from what GetPrice returns. The flag is global and is cleared again below for
    // the tests that follow.
    superItemsSwitch = true;
    EXPECT_EQ(i.GetPrice(), 0);
    EXPECT_EQ(i.GetSellPrice(), 35);
    superItemsSwitch = false;
}

TEST_F(ItemTest, APropertyPricesTheValueReadBeforeIt)
{
    // Each point of the property at index 0 now adds 20, so STRENGTH 3 on a value of 100 gives 100
    // + 3 * 20 = 160.
    ItemPriceTable().perProperty[0] = 20.0f;
    Item& a = Load("(value 100)\n(property STRENGTH 3)\n");
    EXPECT_EQ(a.price, 160);
    // A value after the property sets the price back to the bare value.
    Item& b = Load("(property STRENGTH 3)\n(value 100)\n");
    // Records take effect in file order. The property here came before there was a value to price,
    // and the later value record then overwrote the price.
    EXPECT_EQ(b.price, 100);
    Item& c = Load("(value 101)\n");
    // Without a property the price is the value as read, unrounded. ItemPriceOf does round, which
    // turns the same 101 into 100.
    EXPECT_EQ(c.price, 101);
    EXPECT_EQ(ItemPriceOf(c, 101), 100);
    // The table is shared by the whole program, so the default modifiers are restored for later
    // tests.
    ItemPriceTable() = ItemPriceModifiers{};
}

// Goods stocked straight from their definition files ask their price and pay their sale price
// at once; the broken definition keeps the price of what was read.
TEST_F(ItemTest, AnItemMadeFromItsDefinitionHasItsPricesAtOnce)
{
    ItemPriceTable().perProperty[0] = 20.0f;
    InstallItemClasses();
    struct Case {
        const char* text;
        // The sale price is a quarter of the price with a half going up: 30 / 4 = 7.5 becomes 8.
        int price, sell;
    };
    // clang-format off
    const Case cases[] = {
        {"(value 30)\n",                                          30,  8},
        {"(value 100)\n(property STRENGTH 3)\n",                 160, 40},
        {"(itemType WEAPON_HIT)\n(value 30)\n(damageMin 1)\n", 30,  8},
        {"(value 40)\n(require STRENGTH)\n",                     40,  10}, // broken after the value
    };
    // clang-format on
    ObjectRegistry registry;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dir.Write("data\\items\\goods.item", c.text);
        std::unique_ptr<GameObject> made;
        auto* i = dynamic_cast<Item*>(CreateGameObject(registry, "data\\items\\goods.item", nullptr, false, &made));
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->GetPrice(), c.price);
        EXPECT_EQ(i->GetSellPrice(), c.sell);
        // A copy (the shop's stock is made of copies) asks the same.
        auto copy = i->Clone();
        EXPECT_EQ(static_cast<Item&>(*copy).GetPrice(), c.price);
    }
    ItemPriceTable() = ItemPriceModifiers{};
}

// One tooltip case. The text in before is already in the buffer, and a new line is added after it
// with a "|" between them, as in "x|-3 Strength"; an empty buffer gets no separator.
struct TextCase {
    int index;
    float value;
    const char* before;
    const char* want; // null: no line, the buffer unchanged
};

TEST_F(ItemTest, PropertyLinesPickTheirFormatBySignAndKind)
{
    // The percent format for gains is present under the key with two underscores, which is the one
    // the resist case falls back to.
    itemtest::ScopedStrings strings({{"c._add_STRENGTH", "Strength"},
                                     {"c._add_RESIST2", "Cold"},
                                     {"c._add_ARMOUR", "Armour"},
                                     {"c._addProp", "+%d %s"},
                                     {"c._subProp", "-%d %s"},
                                     {"c.__addPropP", "%s +%d%%"},
                                     {"c._subPropP", "%s %d"}}); // the wrong order for its place
    // The fraction is cut, so 5.7 prints as 5. The minus format carries its own sign and gets the
    // size of the number, so -3 prints as "-3". Zero counts as not positive and takes the minus
    // format. Index 11 is a resist and uses the percent formats, while armour at index 9 uses the
    // plain ones.
    const TextCase cases[] = {
        {0, 5.7f, "", "+5 Strength"},   {0, -3.0f, "x", "x|-3 Strength"},
        {11, 10.0f, "", "Cold +10%"},   // the fallback prints the name first
        {11, -4.0f, "", "c._subPropP"}, // a format that does not fit prints its key
        {0, 0.0f, "", "-0 Strength"},   {9, 2.0f, "", "+2 Armour"},
        {1, 5.0f, "keep", nullptr}, // no name text
        {15, 5.0f, "keep", nullptr},
    };
    for (const TextCase& c : cases) {
        Item i;
        i.propertyIndex = c.index;
        i.propertyValue = c.value;
        std::string text = c.before;
        // The return value tells the caller whether a line was added, and must agree with whether
        // the buffer changed.
        EXPECT_EQ(i.GetPropertyText(text), c.want != nullptr) << c.index << " " << c.value;
        EXPECT_EQ(text, c.want ? c.want : c.before) << c.index << " " << c.value;
    }
}

TEST_F(ItemTest, RequirementLinesShowOnlyAboveFifteenAndReplaceTheBuffer)
{
    itemtest::ScopedStrings strings(
        {{"c.STRENGTH", "Strength"}, {"c.KNOWLEDGE", "Knowledge"}, {"c._req", "Needs %s %d"}});
    // The limit is exclusive: 15 shows nothing and 16 shows a line. Index 1 has a high enough
    // value but no name among the strings, and index 5 is the default without a requirement; in
    // such cases the old buffer must survive.
    const struct {
        int index, value;
        const char* want;
    } cases[] = {{0, 15, nullptr},
                 {0, 16, "Needs Strength 16"},
                 {2, 40, "Needs Knowledge 40"},
                 {1, 40, nullptr},
                 {5, 40, nullptr},
                 {4, 40, nullptr}};
    for (const auto& c : cases) {
        Item i;
        i.requirementIndex = c.index;
        i.requirementValue = c.value;
        std::string text = "old";
        EXPECT_EQ(i.GetRequirementText(text), c.want != nullptr) << c.index << " " << c.value;
        EXPECT_EQ(text, c.want ? c.want : "old");
    }
    // A format whose conversions do not fit the name and the value prints its key.
    itemtest::ScopedStrings bad({{"c.STRENGTH", "Strength"}, {"c._req", "Needs %d %s %n"}});
    Item i;
    i.requirementIndex = 0;
    i.requirementValue = 20;
    std::string text;
    EXPECT_TRUE(i.GetRequirementText(text));
    EXPECT_EQ(text, "c._req");
}

TEST_F(ItemTest, TheDurabilityLineAppendsAfterFourBlanks)
{
    itemtest::ScopedStrings strings({{"c._durablity", "Durability %d/%d"}});
    Item i;
    std::string text = "x";
    EXPECT_EQ(i.GetInfoText(text), "x"); // no durability: unchanged
    // Both numbers are printed without their fractions, so 10.5 of 40.5 reads 10/40.
    i.maxDurability = 40.5f;
    i.durability = 10.5f;
    text.clear();
    EXPECT_EQ(i.GetInfoText(text), "Durability 10/40");
    text = "Damage";
    EXPECT_EQ(i.GetInfoText(text), "Damage    Durability 10/40");
    // The empty set hides the string defined above. The item still has a durability, but without a
    // format the text stays as it was.
    itemtest::ScopedStrings none({});
    text = "y";
    EXPECT_EQ(i.GetInfoText(text), "y");
}

struct BonusCase {
    int index;
    float value;
    EquipmentBonus want;
};

TEST_F(ItemTest, BonusesAddByPropertyIndex)
{
    // Builds an expected bonus from the two parts that do not depend on the property, the fight
    // factor and the swap flags, and then lets the case set its own field.
    auto with = [](auto set) {
        EquipmentBonus b;
        b.fightFactor = 0.5f;
        b.swapFlags = 3;
        set(b);
        return b;
    };
    // Indexes 0 to 3 raise one characteristic, 4 raises all four, 12 goes to resist[2] and 13 to
    // all three resists. In the second row 1 - 1.5 ends at 0 and not -1, so fractions are cut
    // toward zero. Indexes 15 and -1 add nothing by property, yet the fight factor and swap flags
    // still arrive.
    const BonusCase cases[] = {
        {0, 2.7f, with([](EquipmentBonus& b) { b.characteristic[0] = 3; })}, // 1 + 2.7 truncated
        {3, -1.5f, with([](EquipmentBonus& b) { b.characteristic[3] = 0; })},
        {4, 2.0f, with([](EquipmentBonus& b) {
             b.characteristic[0] = 3, b.characteristic[1] = 3, b.characteristic[2] = 3, b.characteristic[3] = 3;
         })},
        {5, 20.0f, with([](EquipmentBonus& b) { b.life = 20.0f; })},
        {6, 5.0f, with([](EquipmentBonus& b) { b.energy = 5.0f; })},
        {7, 1.0f, with([](EquipmentBonus& b) { b.fight = 1.0f; })},
        {8, 4.0f, with([](EquipmentBonus& b) { b.damage = 4.0f; })},
        {9, 6.0f, with([](EquipmentBonus& b) { b.armour = 6.0f; })},
        {12, 10.0f, with([](EquipmentBonus& b) { b.resist[2] = 10.0f; })},
        {13, 10.0f, with([](EquipmentBonus& b) { b.resist[0] = b.resist[1] = b.resist[2] = 10.0f; })},
        {15, 10.0f, with([](EquipmentBonus&) {})},
        {-1, 10.0f, with([](EquipmentBonus&) {})},
    };
    for (const BonusCase& c : cases) {
        Item i;
        i.propertyIndex = c.index;
        i.propertyValue = c.value;
        i.addFightFactor = 0.5f;
        i.swapMask = 3;
        EquipmentBonus b;
        // Starting at 1 instead of 0 shows that the bonus is added to what is there and does not
        // replace it.
        b.characteristic[0] = b.characteristic[1] = b.characteristic[2] = b.characteristic[3] = 1;
        EquipmentBonus want = c.want;
        // The case table states just the characteristics that change. The others are set here to
        // the starting 1, so that the comparison also catches a bonus landing on the wrong one.
        for (int k = 0; k < 4; ++k)
            if (c.index != k && c.index != 4) want.characteristic[k] = 1;
        i.AddBonuses(b);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(b.characteristic[k], want.characteristic[k]) << c.index << " " << k;
        EXPECT_FLOAT_EQ(b.life, want.life) << c.index;
        EXPECT_FLOAT_EQ(b.energy, want.energy) << c.index;
        EXPECT_FLOAT_EQ(b.fight, want.fight) << c.index;
        EXPECT_FLOAT_EQ(b.damage, want.damage) << c.index;
        EXPECT_FLOAT_EQ(b.armour, want.armour) << c.index;
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(b.resist[k], want.resist[k]) << c.index << " " << k;
        EXPECT_FLOAT_EQ(b.fightFactor, 0.5f);
        EXPECT_EQ(b.swapFlags, 3);
    }
}

TEST_F(ItemTest, AGeneratedItemStartsWornAndUnidentifiedByItsBonus)
{
    // The starting durability is rolled, so a range is checked: an item of 100 begins between 25
    // and 65, while maxDurability keeps the full 100. Where low equals high the result is fixed,
    // and values of 0 or below pass through unchanged.
    const struct {
        float durability;
        float low, high;
    } wear[] = {{1, 1, 1}, {3, 2, 2}, {100, 25, 65}, {0, 0, 0}, {-2, -2, -2}};
    for (const auto& w : wear) {
        Item i;
        GeneratedItem g;
        g.durability = w.durability;
        i.ApplyGenerated(g);
        EXPECT_GE(i.durability, w.low) << w.durability;
        EXPECT_LE(i.durability, w.high) << w.durability;
        EXPECT_FLOAT_EQ(i.maxDurability, w.durability);
    }
    // Kinds 5, 6 and 7 give the masks 3, 5 and 6, each with two of the three low bits set; the
    // other kinds here give 0. An item is unidentified when it has a positive bonus on a real
    // property: -3 leaves it identified, as do indexes -1 and 14 even with a bonus of 5. Index -1
    // is stored as 15, the value for no property.
    const struct {
        int kind;
        int propertyIndex;
        float bonus;
        std::uint8_t swap;
        bool unidentified;
        int wantIndex;
    } rolls[] = {{5, 0, 3, 3, true, 0},
                 {6, 0, -3, 5, false, 0},
                 {7, 13, 1, 6, true, 13},
                 {2, -1, 5, 0, false, 15},
                 {0, 14, 5, 0, false, 14}};
    for (const auto& r : rolls) {
        Item i;
        GeneratedItem g;
        g.basePropertyKind = r.kind;
        g.propertyIndex = r.propertyIndex;
        g.bonusValue = r.bonus;
        g.value = 100;
        g.quantity = 4;
        g.requirementIndex = 1;
        g.requirementValue = 30;
        i.ApplyGenerated(g);
        EXPECT_EQ(i.swapMask, r.swap) << r.kind;
        EXPECT_EQ(i.unidentified, r.unidentified) << r.kind;
        EXPECT_EQ(i.propertyIndex, r.wantIndex) << r.kind;
        EXPECT_EQ(i.quantity, 4);
        EXPECT_EQ(i.requirementValue, 30);
        // An unidentified item asks its bare value of 100, which hides that a bonus is part of the
        // price.
        EXPECT_EQ(i.GetPrice(), r.unidentified ? 100 : i.price);
    }
}

TEST_F(ItemTest, SavedParametersRoundTripAndCopiesKeepTheRules)
{
    Item& a = Load("(itemType ARMOUR_HELMET)\n(value 120)\n(require KNOWLEDGE 22)\n(property RESIST1 7)\n"
                   "(addFightFactor 0.5)\n(animCode ab)\n");
    a.maxDurability = 30.0f;
    a.durability = 12.5f;
    a.swapMask = 5;
    a.SetUnidentified(true);
    ItemParams params;
    a.GetState(params);
    // The target is a bare Item that never read a definition, so what is checked on it can have
    // come from the parameters alone.
    Item b;
    b.SetState(params);
    EXPECT_EQ(b.value, 120);
    EXPECT_EQ(b.requirementIndex, 2);
    EXPECT_EQ(b.requirementValue, 22);
    EXPECT_EQ(b.propertyIndex, 10);
    EXPECT_FLOAT_EQ(b.propertyValue, 7.0f);
    EXPECT_FLOAT_EQ(b.durability, 12.5f);
    EXPECT_TRUE(b.unidentified);
    // This is the bare value, asked because the unidentified state was restored as well.
    EXPECT_EQ(b.GetPrice(), 120);

    auto copy = a.Clone();
    auto* c = dynamic_cast<Item*>(copy.get());
    ASSERT_NE(c, nullptr);
    // Unlike the parameters tested above, a copy is also checked for what the definition set: the
    // type, the animation code and the fight factor.
    EXPECT_EQ(c->itemType, 0x1400000u);
    EXPECT_EQ(std::string(c->animCode, 2), "ab");
    EXPECT_EQ(c->value, a.value);
    EXPECT_EQ(c->price, a.price);
    EXPECT_EQ(c->swapMask, 5);
    EXPECT_TRUE(c->unidentified);
    EXPECT_EQ(c->GetSellPrice(), a.GetSellPrice());
    EXPECT_FLOAT_EQ(c->addFightFactor, 0.5f);
    EXPECT_EQ(c->holder, nullptr);
}

// The holder learns of every change of the identified state.
class CountingHolder : public ItemHolder {
public:
    // Clears the item's link to its holder; a null holder goes with the id -1.
    void LetGoOfItem(Item& item) override
    {
        ++letGo;
        item.SetHolder(nullptr, -1);
    }
    void OnHeldItemChanged(Item&) override { ++changed; }
    int letGo = 0;
    int changed = 0;
};

TEST_F(ItemTest, IdentifyingAHeldItemTellsItsHolder)
{
    // Declared before the item, so it is destroyed after the item that points to it.
    CountingHolder holder;
    Item i;
    i.SetHolder(&holder, 7);
    i.SetUnidentified(false);
    // Taking the item over does not count as a change: after SetHolder and SetUnidentified
    // together the count is 1.
    EXPECT_EQ(holder.changed, 1);
    EXPECT_EQ(i.holderId, 7);
}

TEST_F(ItemTest, ABrokenDefinitionIsAClearErrorAndTheFactoryKeepsWhatWasRead)
{
    // The require record lacks its number. It stands between a good value and a good itemType, so
    // the test can tell what was read before the fault from what comes after it.
    dir.Write("data\\items\\broken.item", "(value 40)\n(require STRENGTH)\n(itemType MEDKIT)\n");
    Item direct;
    // A direct Load passes the error on to its caller, whereas the factory below still returns an
    // object for the same text.
    EXPECT_THROW(direct.Load("data\\items\\broken.item", false), Exception);

    InstallItemClasses();
    ObjectRegistry registry;
    std::unique_ptr<GameObject> made;
    GameObject* o = CreateGameObject(registry, "data\\items\\broken.item", nullptr, false, &made);
    ASSERT_NE(o, nullptr);
    auto* i = dynamic_cast<Item*>(o);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->value, 40);
    // 0x10000 is the type of an item without an itemType record.
    EXPECT_EQ(i->itemType, 0x10000u); // the record after the fault is not read
    EXPECT_EQ(std::string(i->GetClassName()), "Item");
    // A definition file that does not exist gives no object.
    EXPECT_EQ(CreateGameObject(registry, "data\\items\\missing.item", nullptr, false, &made), nullptr);
}

} // namespace

namespace {

TEST(ItemLimits, ValuesBeyondTheIntegerRangeAreClampedNotWrapped)
{
    // Each product leaves the 32-bit range: 2000000000 * 4 is 8000000000 and stops at 2147483647,
    // and the negative property stops at -2147483648.
    Item i;
    i.valueRatio = 4.0f;
    i.requirementIndex = 0;
    i.requirementValue = 2000000000;
    i.propertyIndex = 0;
    i.propertyValue = -2000000000.0f;
    i.AfterLoad();
    EXPECT_EQ(i.requirementValue, 2147483647);
    EXPECT_FLOAT_EQ(i.propertyValue, -2147483648.0f);
    EquipmentBonus b;
    b.characteristic[0] = -5;
    // The property already sits at the lowest integer, so adding it to -5 would pass the end of
    // the range; the sum has to stop at the minimum too.
    i.AddBonuses(b);
    // The minimum is written as a subtraction because 2147483648 does not fit in an int before the
    // minus is applied.
    EXPECT_EQ(b.characteristic[0], -2147483647 - 1);
    ItemParams p;
    i.GetState(p);
    EXPECT_EQ(p.propertyValue, -2147483647 - 1);
    // NaN has no integer value and is defined here as 0. Numbers within the range lose their
    // fraction toward zero, so -7.9 gives -7.
    EXPECT_EQ(ClampToInt32(std::nan("")), 0);
    EXPECT_EQ(ClampToInt32(1e300), 2147483647);
    EXPECT_EQ(ClampToInt32(-7.9), -7);
}

} // namespace
