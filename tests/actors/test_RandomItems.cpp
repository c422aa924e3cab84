// The random item tree: reading files into it (names and types, windows, root values, bad files),
// choosing a definition, the rolls with a seeded random table, and items made or re-rolled from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "actors/ActorsSubsystem.h"
#include "actors/Armour.h"
#include "actors/Item.h"
#include "actors/ItemClasses.h"
#include "actors/ItemPrices.h"
#include "actors/ItemVocabulary.h"
#include "actors/RandomItem.h"
#include "actors/Weapon.h"
#include "core/engine/Console.h"
#include "core/math/Random.h"
#include "objects/ObjectRegistry.h"
#include "tests/actors/ItemTestUtil.h"
#include "tools/actors/RandomItemGenerator.h"

namespace {

class RandomItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset();
        randomTable.Free();
        std::srand(1234);
        InstallItemClasses();
    }
    void TearDown() override
    {
        Reset();
        randomTable.Free();
    }

    // The one generator as at start: Clear keeps the root's settings, which a load changes.
    static void Reset()
    {
        RandomItemDefs& root = RandomItems();
        root.Clear();
        root.probability = 0.0f;
        root.dispersion[0] = root.dispersion[1] = 0.0f;
        root.maxFactor = 1.0f;
        root.dispFactor = 0.0f;
        root.specialProbability = 0.0f;
        root.mainDispFactor = root.mainDispRange = 0.0f;
        root.mainDispRangeLimMin = root.mainDispRangeLimMax = 0.0f;
    }

    // Writes the text as the tree file and loads it into the one generator.
    bool Load(const std::string& text, const std::string& path = "data\\config\\ri.txt")
    {
        dir.Write(path, text);
        return RandomItems().LoadFile(path.c_str());
    }

    // The random table holds exactly these values (drawn in order, cyclically).
    static void Table(const std::vector<float>& values)
    {
        std::vector<unsigned char> bytes(values.size() * 4);
        std::memcpy(bytes.data(), values.data(), bytes.size());
        ASSERT_TRUE(randomTable.LoadFromBytes(bytes.data(), bytes.size(), 0.0f));
    }

    // The node reached by child indices from the root.
    static RandomItemType& Node(std::initializer_list<int> path)
    {
        RandomItemType* node = &RandomItems();
        for (int i : path) node = node->children.at(static_cast<std::size_t>(i)).get();
        return *node;
    }
    static RandomItemDef& Def(std::initializer_list<int> path)
    {
        RandomItemType& node = Node(path);
        EXPECT_TRUE(node.IsDefinition());
        return static_cast<RandomItemDef&>(node);
    }

    itemtest::GameDir dir;
};

// ---------------------------------------------------------------- the tree

TEST_F(RandomItemsTest, NestedNamesGiveTheirTypesAndLongNamesStayWhole)
{
    ASSERT_TRUE(Load("(parent WEAPON (maxFactor 2) (dispFactor 0.5)\n"
                     "  (parent THROW (child BOW (probability 3)))\n"
                     "  (child HIT_SWORD1_OF_THE_LONG_FORGOTTEN_NORTHERN_KINGS)\n"
                     "  (parent (child)))\n"
                     "(parent BIOCHIP_RESIST12)\n"
                     "(parent weapon)\n"));
    const RandomItemType& weapon = Node({0});
    EXPECT_EQ(weapon.itemType, 0x40000u);
    EXPECT_FALSE(weapon.IsDefinition());
    const RandomItemDef& bow = Def({0, 0, 0});
    EXPECT_EQ(bow.name, "WEAPON_THROW_BOW");
    EXPECT_EQ(bow.itemType, 0xC0001u);
    EXPECT_EQ(bow.nodeFlags, 3);
    EXPECT_FLOAT_EQ(bow.probability, 3.0f);
    EXPECT_FLOAT_EQ(bow.maxFactor, 2.0f); // inherited
    EXPECT_FLOAT_EQ(bow.dispFactor, 0.5f);
    EXPECT_EQ(bow.parent, &Node({0, 0}));
    EXPECT_FLOAT_EQ(Node({0, 0}).probability, 0.0f); // the probability is not inherited
    // A name of 53 characters keeps every one of them, and its known prefix decides the type.
    const RandomItemDef& sword = Def({0, 1});
    EXPECT_EQ(sword.name, "WEAPON_HIT_SWORD1_OF_THE_LONG_FORGOTTEN_NORTHERN_KINGS");
    EXPECT_EQ(sword.itemType, 0x140004u);
    // Nodes without names keep the inherited one.
    EXPECT_EQ(Def({0, 2, 0}).name, "WEAPON");
    EXPECT_EQ(Node({1}).itemType, 0x10000400u); // BIOCHIP_RESIST1 by prefix
    EXPECT_EQ(Node({2}).itemType, 0u);          // type names compare case-sensitively
    EXPECT_EQ(RandomItems().CountDefinitions(), 3u);
}

TEST_F(RandomItemsTest, DefinitionKeywordsAndTheirDefaults)
{
    ASSERT_TRUE(Load("(priceModifier STRENGTH 20) (priceModifier NOTHING 9) (identifyPrice 35)\n"
                     "(mainDispFactor 1.5) (mainDispRange 0.2) (mainDispRangeLimMin 0.1) (mainDispRangeLimMax 0.9)\n"
                     "(child A (property DAMAGE 10) (require DEXTERITY 12) (durablity 30) (price 40)\n"
                     "   (special LIFE 2 9) (special NOSUCH 1 2 3) (special FIGHT 1 3 0.5) (quantity 2 5)\n"
                     "   (file \"data\\items\\a.weapon\") (priceByDur 20) (limit 0.2 0.7) (dispersion 1 2))\n"
                     "(child B (property NONE 1 2 3 7) (require ALL 5 9 0.5) (property ARMOUR 1 4))\n"
                     "(child C (property LIFE 1 (x) 5))\n"));
    const RandomItemDefs& root = RandomItems();
    EXPECT_EQ(root.priceModifier[0], 20);
    EXPECT_EQ(root.identifyPrice, 35);
    EXPECT_EQ(ItemIdentifyPrice(), 35);
    EXPECT_FLOAT_EQ(ItemPriceTable().perProperty[0], 20.0f);
    EXPECT_FLOAT_EQ(root.mainDispRangeLimMax, 0.9f);
    const RandomItemDef& a = Def({0});
    EXPECT_EQ(a.baseProperty.kind, 2);
    EXPECT_EQ(a.baseProperty.a, 10);
    EXPECT_EQ(a.baseProperty.b, 10); // b defaults to a; c and d keep theirs
    EXPECT_EQ(a.baseProperty.c, 0);
    EXPECT_EQ(a.require.index, 1);
    EXPECT_EQ(a.require.max, 12);
    EXPECT_FLOAT_EQ(a.require.threshold, 0.0f);
    EXPECT_FLOAT_EQ(a.durablity.high, 30.0f);
    EXPECT_FLOAT_EQ(a.price.high, 40.0f);
    EXPECT_FLOAT_EQ(a.specials[5].weight, 1.0f);
    EXPECT_FLOAT_EQ(a.specials[5].max, 9.0f);
    EXPECT_FLOAT_EQ(a.specials[7].weight, 0.5f);
    EXPECT_EQ(a.quantityMax, 5);
    ASSERT_NE(a.file, nullptr);
    EXPECT_EQ(*a.file, "data\\items\\a.weapon");
    EXPECT_FLOAT_EQ(a.limit.low, 0.2f);
    EXPECT_FLOAT_EQ(a.occur.high, 1.0f);
    const RandomItemDef& b = Def({1});
    // An unknown characteristic gives none; without c, c and d keep their values.
    EXPECT_EQ(b.require.index, 5);
    EXPECT_EQ(b.baseProperty.kind, 3);
    EXPECT_EQ(b.baseProperty.b, 4);
    EXPECT_EQ(b.baseProperty.c, 3);
    EXPECT_EQ(b.baseProperty.d, 7);
    EXPECT_EQ(b.file, nullptr);
    // A list in a value's place counts as 0; an unknown base kind gives none.
    const RandomItemDef& c = Def({2});
    EXPECT_EQ(c.baseProperty.kind, 0);
    EXPECT_EQ(c.baseProperty.b, 0);
    EXPECT_EQ(c.baseProperty.c, 5);
    EXPECT_EQ(c.baseProperty.d, 5);
}

TEST_F(RandomItemsTest, OccurWindowsNestInsideTheirParents)
{
    ASSERT_TRUE(Load("(child OUTER (occur 2 6) (child INNER (occur 0.5 1)))\n"
                     "(child POINT (occur 3 3))\n"));
    const RandomItemDef& inner = Def({0, 0});
    EXPECT_FLOAT_EQ(inner.occur.low, 4.0f);
    EXPECT_FLOAT_EQ(inner.occur.high, 6.0f);
    struct Case {
        float level;
        bool inner;
        bool point;
    };
    const Case cases[] = {{3.9f, false, false}, {4.0f, true, false},  {5.0f, true, false},
                          {6.0f, true, false},  {6.1f, false, false}, {3.0f, false, true}};
    for (const Case& c : cases) {
        float at = c.level;
        EXPECT_EQ(inner.Matches(at, 0, nullptr), c.inner) << c.level;
        EXPECT_EQ(Def({1}).Matches(at, 0, nullptr), c.point) << c.level;
    }
    EXPECT_EQ(RandomItems().Choose(5.0f, 0, nullptr), &inner);
    EXPECT_EQ(RandomItems().Choose(3.0f, 0, nullptr), nullptr); // the first eligible, OUTER, has none
    EXPECT_EQ(RandomItems().Choose(7.0f, 0, nullptr), nullptr);
}

TEST_F(RandomItemsTest, AZeroWidthWindowRollsAtItsStartWithoutDividingByZero)
{
    ASSERT_TRUE(Load("(child POINT (occur 3 3) (dispFactor 2) (limit 0.2 0.8) (property DAMAGE 10 30 2 6)\n"
                     "   (durablity 10 50) (price 100 200) (quantity 1 10) (special STRENGTH 1 9)\n"
                     "   (specialProbability 1))\n"));
    const RandomItemDef& point = Def({0});
    EXPECT_FLOAT_EQ(point.WindowPlace(3.0f), 0.0f);
    for (int i = 0; i < 200; ++i) {
        GeneratedItem record;
        ASSERT_TRUE(point.Roll(record, 3.0f, 1.0f, -1.0f, 1.0f));
        EXPECT_GE(record.baseMin, 10.0f);
        EXPECT_LE(record.baseMax, 30.0f);
        EXPECT_TRUE(std::isfinite(record.durability));
        EXPECT_GE(record.durability, 10.0f);
        EXPECT_LE(record.durability, 50.0f);
        EXPECT_GE(record.value, 100);
        EXPECT_LE(record.value, 200);
        EXPECT_EQ(record.propertyIndex, 0);
        // At the window's start the quantity comes from the lowest 5 % of its range.
        EXPECT_EQ(record.quantity, 1);
    }
}

TEST_F(RandomItemsTest, AMaxFactorOfZeroRollsNumbersNotNaN)
{
    ASSERT_TRUE(Load("(child Z (maxFactor 0) (dispFactor 2) (property DAMAGE 10 30 2 6) (durablity 10 50)\n"
                     "   (price 100 200) (special DAMAGE 1 9) (specialProbability 1) (quantity 1 5))\n"));
    const RandomItemDef& z = Def({0});
    for (float level : {0.0f, 0.3f, 0.5f, 1.0f}) {
        for (int i = 0; i < 50; ++i) {
            GeneratedItem record;
            ASSERT_TRUE(z.Roll(record, level, 1.0f, -1.0f, 0.0f)); // a special scale of 0 as well
            EXPECT_GE(record.baseMin, 10.0f) << level;
            EXPECT_LE(record.baseMin, 24.0f) << level;
            EXPECT_GE(record.baseMax, record.baseMin + 2.0f) << level;
            EXPECT_LE(record.baseMax, record.baseMin + 6.0f) << level;
            EXPECT_GE(record.durability, 10.0f);
            EXPECT_LE(record.durability, 50.0f);
            EXPECT_GE(record.bonusValue, 1.0f);
            EXPECT_LE(record.bonusValue, 9.0f);
            EXPECT_GE(record.value, 100);
            EXPECT_LE(record.value, 200);
        }
    }
    // The weights of a roll with k = 0 stay finite.
    const float r = BiasedDispersedRoll(0.0f, 1.0f, 0.0f, 1.0f, 0.5f, 2.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(r));
}

// ---------------------------------------------------------------- the rolls

TEST_F(RandomItemsTest, SeededRollTable)
{
    ASSERT_TRUE(Load("(child S (dispFactor 1) (property DAMAGE 10 30 2 6) (price 0 140)\n"
                     "   (require STRENGTH 10 24) (special STRENGTH 1 5) (occur 0 2))\n"));
    const RandomItemDef& s = Def({0});
    // Draws: the side (0.25 of 0..2: down), the dispersion (0.5), the special chance (0.9: none).
    Table({0.25f, 0.5f, 0.9f});
    GeneratedItem record;
    ASSERT_TRUE(s.Roll(record, 1.0f, 1.0f, -1.0f, 1.0f));
    // q = 0.5 - 0.5 x (1 - 0.5) = 0.25; n = round(14 x 0.25 = 3.5) = 3 (a half goes down).
    EXPECT_EQ(record.basePropertyKind, 2);
    EXPECT_FLOAT_EQ(record.baseMin, 13.0f);
    EXPECT_FLOAT_EQ(record.baseMax, 16.0f); // trunc(13 + 2 + 4 x 0.25)
    // q' = 3 / 14: requirement trunc(10 + 14 x 3/14) = 13, value trunc(140 x 3/14) = 30.
    EXPECT_EQ(record.requirementIndex, 0);
    EXPECT_EQ(record.requirementValue, 13);
    EXPECT_EQ(record.value, 30);
    EXPECT_EQ(record.propertyIndex, 15);
    EXPECT_EQ(randomTable.Index(), 0); // exactly the three draws

    // The same table with the side drawn up (1.5 of 0..2): q = 0.5 + 0.5 x (1 - 0.5) = 0.75;
    // n = round(10.5) = 10, minimum 20, maximum trunc(20 + 2 + 3) = 25.
    Table({0.75f, 0.5f, 0.9f});
    ASSERT_TRUE(s.Roll(record, 1.0f, 1.0f, -1.0f, 1.0f));
    EXPECT_FLOAT_EQ(record.baseMin, 20.0f);
    EXPECT_FLOAT_EQ(record.baseMax, 25.0f);
    EXPECT_EQ(record.value, 100);
}

TEST_F(RandomItemsTest, WithoutDispersionTheMiddleOfTheWindowGivesTheMiddleValues)
{
    ASSERT_TRUE(Load("(child M (occur 2 6) (property DAMAGE 10 30 2 6) (require STRENGTH 10 20 0.8)\n"
                     "   (durablity 50) (price 100 300) (priceByDur 100))\n"));
    GeneratedItem record;
    ASSERT_TRUE(Def({0}).Roll(record, 4.0f, 1.0f, -1.0f, 1.0f));
    EXPECT_FLOAT_EQ(record.baseMin, 17.0f); // 10 + round(14 x 0.5)
    EXPECT_FLOAT_EQ(record.baseMax, 21.0f); // trunc(17 + 2 + 4 x 0.5)
    EXPECT_EQ(record.requirementIndex, 5);  // q' = 0.5 lies below the threshold 0.8
    EXPECT_FLOAT_EQ(record.durability, 50.0f);
    EXPECT_EQ(record.value, 100); // trunc(100 + 200 x 0.5) = 200, halved by the durability
    EXPECT_FALSE(Def({0}).Roll(record, 6.5f, 1.0f, -1.0f, 1.0f));
    EXPECT_EQ(record.value, 100); // a refused roll leaves the record
}

TEST_F(RandomItemsTest, SpecialsByChanceForceAndWeight)
{
    ASSERT_TRUE(Load("(child N (special STRENGTH 3 3 0) (special DEXTERITY 2 8) (special LIFE 1 1 -2))\n"));
    const RandomItemDef& n = Def({0});
    GeneratedItem record;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(n.Roll(record, 0.5f, 1.0f, -1.0f, 1.0f));
        EXPECT_EQ(record.propertyIndex, 15); // probability 0, no force: never
    }
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(n.Roll(record, 0.5f, 2.5f, 2.5f, 1.0f));
        EXPECT_EQ(record.propertyIndex, 1);       // forced; weights 0 and below never chosen
        EXPECT_FLOAT_EQ(record.bonusValue, 5.0f); // 2 + 6 x 0.5 without dispersion
        ASSERT_TRUE(n.Roll(record, 0.5f, 1.0f, 2.5f, 1.0f));
        EXPECT_EQ(record.propertyIndex, 15); // the force held for its own roll only
    }
    // A definition whose weights are all 0 or below has no special to give, even when forced.
    ASSERT_TRUE(Load("(child W (special STRENGTH 3 3 0) (specialProbability 1))\n"));
    ASSERT_TRUE(Def({1}).Roll(record, 0.5f, 1.0f, -1.0f, 1.0f));
    EXPECT_EQ(record.propertyIndex, 15);
}

TEST_F(RandomItemsTest, ChildrenAreChosenByTheirProbabilities)
{
    ASSERT_TRUE(Load("(child ONE (probability 1)) (child THREE (probability 3)) (child NEVER (occur 5 6))\n"));
    int three = 0;
    const int runs = 4000;
    for (int i = 0; i < runs; ++i) {
        RandomItemDef* chosen = RandomItems().Choose(0.5f, 0, nullptr);
        ASSERT_NE(chosen, nullptr);
        ASSERT_NE(chosen, &Def({2}));
        if (chosen == &Def({1})) ++three;
    }
    EXPECT_NEAR(three / static_cast<double>(runs), 0.75, 0.03);
    // Loading the same file again doubles every definition; the shares stay.
    ASSERT_TRUE(Load("(child ONE (probability 1)) (child THREE (probability 3)) (child NEVER (occur 5 6))\n"));
    EXPECT_EQ(RandomItems().CountDefinitions(), 6u);
    three = 0;
    for (int i = 0; i < runs; ++i) {
        RandomItemDef* chosen = RandomItems().Choose(0.5f, 0, nullptr);
        if (chosen && chosen->probability == 3.0f) ++three;
    }
    EXPECT_NEAR(three / static_cast<double>(runs), 0.75, 0.03);
}

TEST_F(RandomItemsTest, TypeMasksAndNamesSelectDefinitions)
{
    ASSERT_TRUE(Load("(parent WEAPON (parent THROW (child BOW (occur 0.5 0.6) (file \"data\\items\\Bow.weapon\")))\n"
                     "                (parent HIT (child SWORD1 (occur 0 1))))\n"
                     "(parent ARMOUR (child HELMET (occur 0 1)))\n"));
    const RandomItemDef& bow = Def({0, 0, 0});
    for (int i = 0; i < 50; ++i) {
        RandomItemDef* chosen = RandomItems().Choose(0.55f, 0xC0001u, nullptr);
        EXPECT_EQ(chosen, &bow);
        chosen = RandomItems().Choose(0.55f, 0x400000u, nullptr);
        EXPECT_EQ(chosen, &Def({1, 0}));
    }
    // A definition named by its file (any case) takes a level outside its window into it.
    RandomItemDef* named = RandomItems().Choose(0.9f, 0xC0001u, "DATA\\ITEMS\\BOW.WEAPON");
    ASSERT_EQ(named, &bow);
    EXPECT_FLOAT_EQ(named->level, 0.6f);
    // Named under a wider mask (all weapons), the file leads the way down past the HIT branch,
    // which the mask admits as well: draws that would take either branch end at the bow.
    for (const float draw : {0.1f, 0.9f}) {
        Table({draw});
        EXPECT_EQ(RandomItems().Choose(0.2f, Node({0}).itemType, "data\\items\\bow.weapon"), &bow) << draw;
    }
    randomTable.Free();
    EXPECT_EQ(RandomItems().Choose(0.9f, 0xC0001u, nullptr), nullptr);
    // Without a file, a mask with a sub-kind equal to the type names the definition.
    RandomItemDef* sword = RandomItems().Choose(3.0f, 0x140004u, "data\\items\\other.weapon");
    ASSERT_EQ(sword, &Def({0, 1, 0}));
    EXPECT_FLOAT_EQ(sword->level, 1.0f);
}

TEST_F(RandomItemsTest, ANamedFileIsReachedWhateverTheBranchesOnTheWayWeigh)
{
    // A quest's reward: any weapon by its mask, the bow by its file. The mask admits the HIT
    // branch as well, which weighs more and holds no bow.
    ASSERT_TRUE(Load("(parent WEAPON (probability 1)\n"
                     "    (parent THROW (probability 1) (child BOW (occur 0 1) (file \"data\\items\\Bow.weapon\")))\n"
                     "    (parent HIT (probability 9) (child SWORD1 (occur 0 1))))\n"));
    const RandomItemDef& bow = Def({0, 0, 0});
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(RandomItems().Choose(0.5f, Node({0}).itemType, "data\\items\\bow.weapon"), &bow) << i;
    // Unnamed, the weights still choose.
    int swords = 0;
    for (int i = 0; i < 200; ++i)
        if (RandomItems().Choose(0.5f, Node({0}).itemType, nullptr) == &Def({0, 1, 0})) ++swords;
    EXPECT_GT(swords, 100);
}

TEST_F(RandomItemsTest, TheLevelDispersion)
{
    RandomItemDefs& root = RandomItems();
    root.mainDispRange = 0.0f;
    root.mainDispFactor = 2.0f;
    for (float level : {-3.0f, 0.2f, 0.5f, 7.0f}) EXPECT_FLOAT_EQ(root.DisperseLevel(level), level);
    root.mainDispRange = 0.2f;
    root.mainDispRangeLimMin = 0.1f;
    root.mainDispRangeLimMax = 0.9f;
    root.mainDispFactor = 0.0f;
    EXPECT_FLOAT_EQ(root.DisperseLevel(1.0f), 0.9f); // pulled down into the limits
    EXPECT_FLOAT_EQ(root.DisperseLevel(0.0f), 0.1f);
    EXPECT_FLOAT_EQ(root.DisperseLevel(0.5f), 0.5f);
    root.mainDispFactor = 1.5f;
    for (int i = 0; i < 200; ++i) {
        const float l = root.DisperseLevel(0.5f);
        EXPECT_GE(l, 0.3f);
        EXPECT_LE(l, 0.7f);
    }
    // Far beyond a limit, a level gets the nearer limit with or without a factor.
    EXPECT_FLOAT_EQ(root.DisperseLevel(5.0f), 0.9f);
    EXPECT_FLOAT_EQ(root.DisperseLevel(-5.0f), 0.1f);
}

// ---------------------------------------------------------------- bad files

TEST_F(RandomItemsTest, BadFilesAreClearErrorsThatKeepThePreviousTree)
{
    ASSERT_TRUE(Load("(priceModifier STRENGTH 20) (identifyPrice 35) (maxFactor 2)\n"
                     "(parent WEAPON (child BOW (probability 1)))\n"));
    struct Case {
        const char* text;
        const char* reason; // a part of the reported error
    };
    std::string deep;
    for (int i = 0; i < 70; ++i) deep += "(parent X ";
    for (int i = 0; i < 70; ++i) deep += ")";
    const Case cases[] = {
        {"(parent ARMOUR (child HELMET (occur 0.5", "cut short"},                       // a record cut short
        {"(identifyPrice 50) (parent ARMOUR (child HELMET (occur 0.5 1)", "cut short"}, // lists left open
        {"(identifyPrice 50) (parent ARMOUR (child HELMET (occur 0.5 high)))", "\"high\" is not a number"},
        {"(identifyPrice 5x)", "\"5x\" is not a number"},
        {"(identifyPrice 50) (colour 1) (parent ARMOUR (probability))", "ri.txt"}, // a value missing
        {"(identifyPrice 50))\n(parent ARMOUR)", "closing bracket"},
        {"(identifyPrice 50) stray (parent ARMOUR)", "stray"},
        {"(priceModifier STRENGTH)", "ri.txt"},
        {deep.c_str(), "nested too deep"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Load(c.text)) << c.text;
        EXPECT_NE(RandomItems().LastError().find(c.reason), std::string::npos)
            << c.text << " -> " << RandomItems().LastError();
        EXPECT_EQ(RandomItems().children.size(), 1u) << c.text;
        EXPECT_EQ(RandomItems().CountDefinitions(), 1u) << c.text;
        EXPECT_EQ(RandomItems().identifyPrice, 35) << c.text;
        EXPECT_EQ(ItemIdentifyPrice(), 35) << c.text;
        EXPECT_EQ(RandomItems().priceModifier[0], 20) << c.text;
        EXPECT_FLOAT_EQ(RandomItems().maxFactor, 2.0f) << c.text;
    }
    EXPECT_FALSE(RandomItems().LoadFile("data\\config\\missing.txt"));
    EXPECT_FALSE(RandomItems().LoadFile("/etc/passwd"));
    EXPECT_FALSE(RandomItems().LoadFile(nullptr));
    EXPECT_EQ(RandomItems().CountDefinitions(), 1u);
    // A good second file adds to the tree and inherits the root values loaded before.
    ASSERT_TRUE(Load("(parent ARMOUR (child HELMET))"));
    EXPECT_EQ(RandomItems().CountDefinitions(), 2u);
    EXPECT_FLOAT_EQ(Def({1, 0}).maxFactor, 2.0f);
    EXPECT_EQ(Node({1}).parent, &RandomItems());
    EXPECT_TRUE(RandomItems().LastError().empty());
}

TEST_F(RandomItemsTest, UnknownKeywordsAreSkippedAndTheRestOfTheirNodeRead)
{
    const bool consoleWasOff = console.Output().Capacity() == 0;
    console.Init(64, 16384);
    // Unknown at the root, in a category and in a definition; "special" is a definition's own
    // keyword, unknown at the root; a "child" inside an unknown list is skipped with it.
    const std::string text = "(identifyPrice 50) (colour 1 2 3) (special STRENGTH 1 2)\n"
                             "(parent ARMOUR (colour 1 2 (child HIDDEN)) (probability 2)\n"
                             "   (child HELMET (shine bright) (occur 0.5 1) (colour x) (price 12.7 1e3)))\n"
                             "(mainDispRange 0.2)\n";
    ASSERT_TRUE(Load(text)) << RandomItems().LastError();
    EXPECT_TRUE(RandomItems().LastError().empty());
    EXPECT_EQ(RandomItems().identifyPrice, 50);
    EXPECT_FLOAT_EQ(RandomItems().mainDispRange, 0.2f);
    ASSERT_EQ(RandomItems().children.size(), 1u);
    EXPECT_FLOAT_EQ(Node({0}).probability, 2.0f);
    ASSERT_EQ(Node({0}).children.size(), 1u);
    EXPECT_EQ(RandomItems().CountDefinitions(), 1u);
    const RandomItemDef& helmet = Def({0, 0});
    EXPECT_EQ(helmet.name, "ARMOUR_HELMET");
    EXPECT_FLOAT_EQ(helmet.occur.low, 0.5f);
    // Integer values take the whole part of the number written.
    EXPECT_FLOAT_EQ(helmet.price.low, 12.0f);
    EXPECT_FLOAT_EQ(helmet.price.high, 1000.0f);

    // Each unknown keyword is named once a load, with its file.
    auto countLines = [](const std::string& part) {
        int n = 0;
        for (int i = 0; i < console.Output().Count(); ++i)
            if (std::string(console.Output().Get(i)).find(part) != std::string::npos) ++n;
        return n;
    };
    EXPECT_EQ(countLines("unknown keyword \"colour\" ignored"), 1);
    EXPECT_EQ(countLines("unknown keyword \"shine\" ignored"), 1);
    EXPECT_EQ(countLines("unknown keyword \"special\" ignored"), 1);
    EXPECT_EQ(countLines("ri.txt\": unknown keyword"), 3);
    // A second load of the file names them again and adds its nodes as any load does.
    ASSERT_TRUE(Load(text));
    EXPECT_EQ(countLines("unknown keyword \"colour\" ignored"), 2);
    EXPECT_EQ(RandomItems().CountDefinitions(), 2u);
    if (consoleWasOff)
        console.Free();
    else
        console.Clear();
}

// ---------------------------------------------------------------- items

TEST_F(RandomItemsTest, PricesCarryTheLoadedSurcharges)
{
    ASSERT_TRUE(Load("(priceModifier STRENGTH 20)\n"));
    Item item;
    item.propertyIndex = 0;
    item.propertyValue = 3.0f;
    item.specialPriceFactor = 1.0f;
    EXPECT_EQ(RandomItemDefs::PriceOf(item, 100), 160);
    item.SetUnidentified(true);
    EXPECT_EQ(RandomItemDefs::PriceOf(item, 100), 160);
    item.propertyIndex = 15;
    EXPECT_EQ(RandomItemDefs::PriceOf(item, 100), 100);
    RandomItems().Clear();
    item.propertyIndex = 0;
    EXPECT_EQ(RandomItemDefs::PriceOf(item, 100), 100); // cleared surcharges
}

TEST_F(RandomItemsTest, GeneratedItemsComeFromTheirFilesWithTheRolledValues)
{
    std::string error;
    ASSERT_TRUE(WriteStandardRandomItems(3, "data\\config\\std.txt", dir.Dir().str(), &error)) << error;
    ASSERT_TRUE(RandomItems().LoadFile("data\\config\\std.txt")) << RandomItems().LastError();
    ObjectRegistry registry;
    int weapons = 0, armours = 0, chips = 0, none = 0;
    for (int i = 0; i < 300; ++i) {
        const float level = static_cast<float>(i % 11) / 10.0f;
        std::unique_ptr<Item> item = RandomItems().GenerateItem(level, registry, 1.0f, 0, nullptr, -1.0f, 1.0f);
        // Categories are chosen without looking at the level: one whose definitions miss the level
        // may be chosen twice and give nothing.
        if (!item) {
            ++none;
            continue;
        }
        EXPECT_EQ(item->registry, nullptr); // not registered
        EXPECT_GE(item->value, 0);
        EXPECT_EQ(item->unidentified, item->propertyIndex <= 13 && item->propertyValue > 0.0f);
        if (auto* weapon = dynamic_cast<Weapon*>(item.get())) {
            ++weapons;
            EXPECT_GE(weapon->damageMax, weapon->damageMin + 2.0f);
        } else if (auto* armour = dynamic_cast<Armour*>(item.get())) {
            ++armours;
            EXPECT_GE(armour->armour, 2);
        } else {
            ++chips;
            EXPECT_EQ(item->itemType, 0x10000001u);
            EXPECT_GE(item->quantity, 1);
            EXPECT_LE(item->quantity, 3);
            EXPECT_EQ(item->propertyIndex, 0); // always a special
        }
    }
    EXPECT_GT(weapons, 0);
    EXPECT_GT(armours, 0);
    EXPECT_GT(chips, 0);
    EXPECT_LT(none, 100);
    // Only armour asked for.
    for (int i = 0; i < 30; ++i) {
        std::unique_ptr<Item> item = RandomItems().GenerateItem(0.8f, registry, 1.0f, 0x400000u, nullptr, -1.0f, 1.0f);
        ASSERT_NE(item, nullptr);
        EXPECT_NE(item->itemType & 0x400000u, 0u);
    }
    // No location: nothing made.
    EXPECT_EQ(RandomItems().GenerateItem(0.5f, static_cast<Location*>(nullptr), 1.0f, 0, nullptr, -1.0f, 1.0f),
              nullptr);
}

TEST_F(RandomItemsTest, ADefinitionWithoutABasePropertyKeepsTheItemsOwnDamageAndArmour)
{
    // A quest's reward named by its file: the tree gives its price and nothing of its damage or
    // armour, so the item is the one its own definition makes. With a base property the roll's
    // values are the item's.
    dir.Write("data\\items\\long.weapon", "(itemType WEAPON_HIT_SWORD1)\n(damageMin 36)\n(damageMax 52)\n");
    dir.Write("data\\items\\short.weapon", "(itemType WEAPON_HIT_SWORD1)\n(damageMin 36)\n(damageMax 52)\n");
    dir.Write("data\\items\\mail.armour", "(itemType ARMOUR)\n(armour 12)\n");
    ASSERT_TRUE(Load("(parent WEAPON (parent HIT\n"
                     "    (child SWORD1 (occur 0 1) (price 60 60) (file \"data\\items\\long.weapon\"))\n"
                     "    (child SWORD2 (occur 0 1) (property DAMAGE 5 8 3 3) (file \"data\\items\\short.weapon\"))))\n"
                     "(child ARMOUR (occur 0 1) (price 40 40) (file \"data\\items\\mail.armour\"))\n"));
    ObjectRegistry registry;
    const struct {
        const char* file;
        float damageMin, damageMax;
        std::int32_t armour, value;
    } cases[] = {
        {"data\\items\\long.weapon", 36.0f, 52.0f, 0, 60},
        {"data\\items\\mail.armour", 0.0f, 0.0f, 12, 40},
        {"data\\items\\short.weapon", 5.0f, 8.0f, 0, 0}, // the rolled damage
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<Item> item = RandomItems().GenerateItem(0.5f, registry, 1.0f, 0, c.file, -1.0f, 1.0f);
        ASSERT_NE(item, nullptr);
        if (auto* weapon = dynamic_cast<Weapon*>(item.get())) {
            EXPECT_FLOAT_EQ(weapon->damageMin, c.damageMin);
            EXPECT_FLOAT_EQ(weapon->damageMax, c.damageMax);
        } else {
            auto* armour = dynamic_cast<Armour*>(item.get());
            ASSERT_NE(armour, nullptr);
            EXPECT_EQ(armour->armour, c.armour);
        }
        EXPECT_EQ(item->value, c.value);
    }
}

TEST_F(RandomItemsTest, AFileThatMakesNoItemGivesNothingAndLeaksNothing)
{
    itemtest::ScopedMissileMaker missiles;
    dir.Write("data\\items\\m.missile", "(name m)\n");
    ASSERT_TRUE(Load("(child M (file \"data\\items\\m.missile\"))\n"
                     "(child NOFILE (occur 2 3))\n"));
    ObjectRegistry registry;
    EXPECT_EQ(RandomItems().GenerateItem(0.5f, registry, 1.0f, 0, nullptr, -1.0f, 1.0f), nullptr);
    EXPECT_EQ(itemtest::CountedMissile::live, 0);
    EXPECT_EQ(RandomItems().GenerateItem(2.5f, registry, 1.0f, 0, nullptr, -1.0f, 1.0f), nullptr); // no file
    EXPECT_EQ(RandomItems().GenerateItem(9.0f, registry, 1.0f, 0, nullptr, -1.0f, 1.0f), nullptr); // no window
    EXPECT_EQ(RandomItems().GenerateItem(NAN, registry, 1.0f, 0, nullptr, -1.0f, 1.0f), nullptr);
}

TEST_F(RandomItemsTest, ApplyToObjectRerollsAnItemOfItsDefinition)
{
    std::string error;
    ASSERT_TRUE(WriteStandardRandomItems(1, "data\\config\\std.txt", dir.Dir().str(), &error)) << error;
    ASSERT_TRUE(RandomItems().LoadFile("data\\config\\std.txt"));
    const std::vector<ItemDefinition> files = StandardRandomItemFiles(1);
    Weapon sword;
    ASSERT_TRUE(sword.Load(files[1].path.c_str(), false));
    // The sword's window ends at 0.8: a named definition takes the level 1 into it.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(RandomItems().ApplyToObject(sword, 1.0f, 1.0f, -1.0f, 1.0f));
        EXPECT_GE(sword.damageMin, 8.0f);
        EXPECT_FLOAT_EQ(sword.maxDurability, 30.0f);
        EXPECT_GE(sword.durability, 2.0f);
    }
    // An item no definition names keeps its values.
    Item plain;
    plain.itemType = 0x4000000; // MEDKIT
    plain.value = 77;
    EXPECT_FALSE(RandomItems().ApplyToObject(plain, 0.5f, 1.0f, -1.0f, 1.0f));
    EXPECT_EQ(plain.value, 77);
}

TEST_F(RandomItemsTest, TheStandardTreeReadsBackAsGenerated)
{
    for (int v = 0; v < 4; ++v) {
        RandomItems().Clear();
        std::string error;
        const std::string path = "data\\config\\std" + std::to_string(v) + ".txt";
        ASSERT_TRUE(WriteStandardRandomItems(v, path, dir.Dir().str(), &error)) << error;
        ASSERT_TRUE(RandomItems().LoadFile(path.c_str())) << RandomItems().LastError();
        const RandomItemTree tree = StandardRandomItemTree(v);
        ASSERT_EQ(RandomItems().children.size(), tree.nodes.size());
        EXPECT_EQ(Def({0, 0, 0}).name, "WEAPON_THROW_BOW");
        EXPECT_EQ(Def({0, 0, 0}).itemType, 0xC0001u);
        EXPECT_EQ(Def({0, 1, 0}).itemType, 0x140004u);
        EXPECT_FLOAT_EQ(Def({0, 1, 0}).maxFactor, 1.5f);
        EXPECT_EQ(Def({1, 1}).itemType, 0x1400000u); // ARMOUR_HELMET
        EXPECT_FLOAT_EQ(Def({1, 1, 0}).occur.low, 0.6f);
        EXPECT_EQ(*Def({1, 1, 0}).file, StandardRandomItemFiles(v)[3].path);
        EXPECT_EQ(Def({2, 0}).itemType, 0x10000001u);
        EXPECT_EQ(RandomItems().identifyPrice, 20 + 5 * (v % 4));
    }
}

} // namespace

namespace {

TEST_F(RandomItemsTest, ThePortRerollsItemsAndMakesOnlyItems)
{
    std::string error;
    ASSERT_TRUE(WriteStandardRandomItems(0, "data\\config\\std.txt", dir.Dir().str(), &error)) << error;
    ASSERT_TRUE(RandomItems().LoadFile("data\\config\\std.txt"));
    ActorsSubsystem port;
    // An object that is not an item is never re-rolled.
    itemtest::CountedMissile plain;
    EXPECT_FALSE(port.ApplyRandomItemParams(plain, 0.5f, 1.0f, 2.5f, 0.3f));
    // An item of a definition is, with the spreads as forceAt and special scale: forced at k 2.5.
    Weapon bow;
    ASSERT_TRUE(bow.Load(StandardRandomItemFiles(0)[0].path.c_str(), false));
    ASSERT_TRUE(port.ApplyRandomItemParams(bow, 0.5f, 2.5f, 2.5f, 0.3f));
    EXPECT_TRUE(bow.propertyIndex == 1 || bow.propertyIndex == 8) << bow.propertyIndex; // DEXTERITY or DAMAGE
    EXPECT_GE(bow.damageMin, 4.0f);
    // Without a location nothing is made and the caller's pointer stays empty.
    std::unique_ptr<GameObject> made;
    EXPECT_FALSE(port.GenerateItem(0.5f, nullptr, 1.0f, 2.5f, 1.0f, made));
    EXPECT_EQ(made, nullptr);
}

} // namespace
