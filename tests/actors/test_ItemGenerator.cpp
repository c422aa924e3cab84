// The generated item, weapon and armour definitions read back through the item classes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "actors/Armour.h"
#include "actors/ItemPrices.h"
#include "actors/ItemVocabulary.h"
#include "actors/Weapon.h"
#include "tests/actors/ItemTestUtil.h"
#include "tools/actors/ItemGenerator.h"

namespace {

// The values of a keyword in the rows (empty when absent).
std::vector<std::string> Values(const std::vector<DefinitionRow>& rows, const std::string& keyword)
{
    for (const DefinitionRow& row : rows)
        if (row.keyword == keyword) return row.values;
    return {};
}

// Throws when the keyword is absent, the index is past the row's values or the word is not a
// number, so a missing row fails the test with an exception and is not read as zero.
int Int(const std::vector<DefinitionRow>& rows, const std::string& keyword, std::size_t i = 0)
{
    return std::stoi(Values(rows, keyword).at(i));
}

TEST(ItemGenerator, StandardDefinitionsReadBackThroughTheirClasses)
{
    itemtest::GameDir dir;
    itemtest::ScopedMissileMaker missiles;
    for (int v = 0; v < 30; ++v)
        for (const char* cls : {"item", "weapon", "armour"}) {
            // Variant number and class both go into the file name, so the 90 definitions never
            // overwrite each other. The path stays relative: the writer gets the root separately
            // and Load is given the same relative path.
            const ItemDefinition d{std::string("data\\items\\g") + std::to_string(v) + "." + cls,
                                   StandardItemRows(cls, v)};
            std::string error;
            ASSERT_TRUE(WriteItemDefinition(d, dir.Dir().str(), &error)) << error;
            std::unique_ptr<Item> item;
            // The object's class has to match the definition's, because the dynamic_casts further
            // down decide which extra checks run.
            if (std::string(cls) == "weapon")
                item = std::make_unique<Weapon>();
            else if (std::string(cls) == "armour")
                item = std::make_unique<Armour>();
            else
                item = std::make_unique<Item>();
            ASSERT_TRUE(item->Load(d.path.c_str(), false)) << d.path;
            const auto& rows = d.rows;
            EXPECT_EQ(item->itemType, ItemTypeFromName(Values(rows, "itemType")[0].c_str(), false)) << d.path;
            EXPECT_NE(item->itemType, 0u);
            // The value row holds a range, and the loaded item may have any value within it, both
            // ends included. The checks below therefore work from the value the item actually got.
            const int low = Int(rows, "value"), high = Int(rows, "value", 1);
            EXPECT_GE(item->value, low);
            EXPECT_LE(item->value, high);
            // The ratio measures the value against the middle of its range. For a range of 10 to
            // 20 and a value of 18 it is 18 / 15 = 1.2, and that factor then scales the
            // requirement, damage and armour.
            const double ratio = item->value / (low + (high - low) * 0.5);
            EXPECT_FLOAT_EQ(item->valueRatio, static_cast<float>(ratio));
            EXPECT_EQ(item->requirementIndex, RequirementIndex(Values(rows, "require")[0].c_str()));
            EXPECT_EQ(item->requirementValue,
                      RoundHalfDown(Int(rows, "require", 1) * static_cast<double>(item->valueRatio)));
            EXPECT_EQ(item->propertyIndex, PropertyIndex(Values(rows, "property")[0].c_str()));
            EXPECT_FLOAT_EQ(item->specialPriceFactor, 1.5f);
            // Has to be an ASSERT, since the next line dereferences it.
            ASSERT_TRUE(item->dropGroundSnd);
            EXPECT_EQ(*item->dropGroundSnd, "data\\sounds\\land.wav");
            if (auto* w = dynamic_cast<Weapon*>(item.get())) {
                // Damage is scaled by the ratio and keeps its fraction, unlike the requirement and
                // the armour.
                EXPECT_FLOAT_EQ(w->damageMin, static_cast<float>(Int(rows, "damageMin")) * w->valueRatio);
                EXPECT_EQ(w->energyType, EnergyKindFromName(Values(rows, "energyType")[0].c_str()));
                EXPECT_NE(w->energyType, 0u);
                EXPECT_FLOAT_EQ(w->speedRange[1], 1.4f);
                // Odd variants need energy 10 and even ones none, so the loop over v covers both.
                EXPECT_FLOAT_EQ(w->requireEnergy, v % 2 == 1 ? 10.0f : 0.0f);
                EXPECT_EQ(w->isRanged, (w->itemType & (itemtype::kWeaponThrow | itemtype::kWeaponEnergy)) != 0);
            }
            if (auto* a = dynamic_cast<Armour*>(item.get())) {
                // Armour is cut to a whole number but never falls below 1: a base of 1 at ratio
                // 0.8 gives 0.8, cut to 0, raised to 1.
                EXPECT_EQ(a->armour,
                          std::max(1, static_cast<int>(Int(rows, "armour") * static_cast<double>(a->valueRatio))));
            }
        }
}

TEST(ItemGenerator, PathsOutsideTheRootAreRefused)
{
    testutil::TempDir dir;
    std::string error;
    // A climb to the parent directory, a path from the drive's root, a path with a drive letter
    // and an empty path.
    for (const char* path : {"..\\x.item", "\\abs.item", "c:\\x.item", ""}) {
        EXPECT_FALSE(WriteItemDefinition({path, StandardItemRows("item", 1)}, dir.str(), &error)) << path;
        EXPECT_NE(error, "");
    }
    // An unknown class name yields no rows at all.
    EXPECT_TRUE(StandardItemRows("lamp", 1).empty());
}

} // namespace
