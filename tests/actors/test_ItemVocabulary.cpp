/*
 * Checks the tables that translate item words into numbers and back: type names to flag bits,
 * property, requirement and base kind names to indices, and energy kinds to packed codes. Type
 * names match by prefix, whereas the other names must match whole, and case matters throughout.
 * Unknown words give each table's own "none" value (0 for types and energy kinds, 15 for
 * properties, 5 for requirements, 9 for base kinds), and numbers without a name give an empty
 * string. Most tests run a table of cases, and several translate there and back to show that both
 * directions agree.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "actors/ItemVocabulary.h"

namespace {

// A name to look up and the flags it must give. The categoriesOnly switch limits the result to the
// upper 16 bits, as the two ALL rows show.
struct TypeNameCase {
    const char* name;
    bool categoriesOnly;
    std::uint32_t flags;
};

TEST(ItemVocabulary, TypeNamesGiveTheirFlagsByPrefix)
{
    // The upper 16 bits hold the category and the lower 16 the sub-kind. WEAPON_HIT_SWORD2 is
    // 0x40000 for weapon, 0x100000 for hit and 0x8 for the sub-kind. Sub-kind bits are reused
    // between categories: 0x8 is also the sling among thrown weapons, so they mean nothing without
    // the category.
    const TypeNameCase cases[] = {
        {"WEAPON_HIT_SWORD2", false, 0x140008},
        {"WEAPON_HIT", false, 0x140000},
        {"WEAPON", false, 0x40000},
        {"WEAPON_THROW_BOW", false, 0xC0001},
        {"WEAPON_THROW_SLING", false, 0xC0008},
        {"WEAPON_ENERGY_LUNCHER", false, 0x240004},
        {"ARMOUR_SHIELD", false, 0x2400000},
        {"ARMOUR", false, 0x400000},
        {"MEDKIT", false, 0x4000000},
        {"HITECH_SCANER_ENEMY", false, 0x8000040},
        {"HITECH_POSSESSION", false, 0x8000800},
        {"BIOCHIP_RESISTALL", false, 0x10002000},
        {"BIOCHIP_CHANGE", false, 0x10004000},
        {"BATTERY", false, 0x20000},
        {"ALL", true, 0xFFFF0000u},
        {"ALL", false, 0xFFFFFFFFu},
        // Prefix cases: a longer name resolves to the first listed name it begins with.
        {"WEAPON_THROWING", false, 0xC0000},
        {"BIOCHIP_RESIST12", false, 0x10000400},
        {"BATTERY_BIG", false, 0x20000},
        {"WEAPON_HIT_SWORD1X", false, 0x140004},
        {"HITECH_X", false, 0x8000000},
        {"ALLOY", false, 0xFFFFFFFFu},
        // Names are case-sensitive; nothing else matches.
        {"weapon", false, 0},
        {"", false, 0},
        {"SWORD", false, 0},
    };
    for (const TypeNameCase& c : cases)
        EXPECT_EQ(ItemTypeFromName(c.name, c.categoriesOnly), c.flags) << c.name << " " << c.categoriesOnly;
    // A null name is accepted and reads like an unknown one.
    EXPECT_EQ(ItemTypeFromName(nullptr, false), 0u);
}

// The reverse lookup: flags in, expected name out, where an empty name means that the flags have
// none.
struct FlagsCase {
    std::uint32_t flags;
    bool categoriesOnly;
    const char* name;
};

TEST(ItemVocabulary, FlagsGiveTheNameOfTheirMostSpecificKind)
{
    // When several sub-kind bits are set the lowest decides, so 0x3 is read as 0x1, the mace. With
    // every bit set, the biochip category is chosen ahead of the others.
    const FlagsCase cases[] = {
        {0x140003, false, "WEAPON_HIT_MACE"}, // the lowest sub-kind bit
        {0x140003, true, "WEAPON_HIT"},
        {0x240002, false, "WEAPON_ENERGY_RIFLE"},
        {0xC0008, false, "WEAPON_THROW_SLING"},
        {0x40000, false, "WEAPON"},
        {0x2400000, true, "ARMOUR_SHIELD"}, // armour kinds are category bits
        {0x400000, false, "ARMOUR"},
        {0x4000000, false, "MEDKIT"},
        {0x8000400, false, "HITECH_BULLET_TIME"},
        {0x8000400, true, "HITECH"},
        {0x8000000, false, "HITECH"},
        {0x10000030, false, "BIOCHIP_ALL"},
        {0x10000000, false, "BIOCHIP"},
        {0x20000, false, "BATTERY"},
        {0x10000, false, ""}, // the default type has no name
        {0, false, ""},
        {0xFFFFFFFFu, false, "BIOCHIP_STRENGTH"}, // ALL is never produced
    };
    // The hex switch affects only the failure message, where flags are easier to read that way.
    for (const FlagsCase& c : cases) EXPECT_EQ(ItemTypeName(c.flags, c.categoriesOnly), c.name) << std::hex << c.flags;
}

TEST(ItemVocabulary, EveryNamedTypeReadsBackToItsName)
{
    // Only names with flags of their own can make the round trip. ALL cannot, because its flags
    // come back as a biochip.
    const char* names[] = {"WEAPON_THROW_CROSSBOW", "WEAPON_THROW_PLATETHROWER",
                           "WEAPON_HIT_AXE2",       "WEAPON_ENERGY_PISTOL",
                           "ARMOUR_ARMOUR",         "ARMOUR_HELMET",
                           "HITECH_TOWN_PORTAL",    "HITECH_SCANER_ITEM",
                           "BIOCHIP_ENDURANCE",     "BIOCHIP_RESIST3"};
    for (const char* name : names) EXPECT_EQ(ItemTypeName(ItemTypeFromName(name, false), false), name);
    EXPECT_EQ(ItemCategoryBits(0x140008), 0x140000u);
    EXPECT_EQ(ItemSubKindBits(0x140008), 0x8u);
}

TEST(ItemVocabulary, PropertiesRequirementsAndBaseKindsByExactName)
{
    EXPECT_EQ(PropertyIndex("LIFE"), 5);
    EXPECT_EQ(PropertyIndex("life"), 15);
    EXPECT_EQ(PropertyIndex("RESISTALL"), 13);
    EXPECT_EQ(PropertyIndex("RESIST"), 15);
    EXPECT_EQ(PropertyIndex(nullptr), 15);
    // Indices 0 to 13 are the named properties. 14 has no name, and neither has anything below
    // zero.
    for (int i = 0; i <= 13; ++i) EXPECT_EQ(PropertyIndex(PropertyName(i).c_str()), i);
    EXPECT_EQ(PropertyName(14), "");
    EXPECT_EQ(PropertyName(-1), "");

    // ALL is understood when read but gives the same 5 as an unknown word, and index 5 has no
    // name, so it does not survive a round trip.
    EXPECT_EQ(RequirementIndex("ALL"), 5);
    EXPECT_EQ(RequirementIndex("ENDURANCE"), 3);
    EXPECT_EQ(RequirementName(2), "KNOWLEDGE");
    EXPECT_EQ(RequirementName(4), "");
    EXPECT_EQ(RequirementName(5), "");

    EXPECT_EQ(BasePropertyIndex("HITECH"), 4);
    EXPECT_EQ(BasePropertyIndex("CHANGE_DEX_KNOW"), 7);
    EXPECT_EQ(BasePropertyIndex("hitech"), 9);
    EXPECT_EQ(BasePropertyIndex("SPEED"), 9);

    // The resist properties form one closed run, from RESIST1 at 10 to RESISTALL at 13.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(IsResistProperty(i), i >= 10 && i <= 13) << i;
}

TEST(ItemVocabulary, EnergyKindsOnlyByTheirWholeName)
{
    // The letters 'e', 'n' and '1' are 0x65, 0x6E and 0x31. With the first in the lowest byte and
    // the closing zero in the highest, that makes 0x00316E65.
    EXPECT_EQ(EnergyKindFromName("en1"), 0x00316E65u);
    EXPECT_EQ(EnergyKindFromName("en2"), 0x00326E65u);
    EXPECT_EQ(EnergyKindFromName("en3"), 0x00336E65u);
    // "en12" and "en1 " begin like a valid name but have another character where the closing zero
    // belongs, so they must not pass as en1.
    const char* notKinds[] = {"en12", "EN1", "en", "e", "", "en4", "en1 "};
    for (const char* name : notKinds) EXPECT_EQ(EnergyKindFromName(name), 0u) << name;
    EXPECT_EQ(EnergyKindFromName(nullptr), 0u);
    EXPECT_STREQ(EnergyKindName(kEnergyEn2), "en2");
    // An unknown code gives an empty string and not null, so callers can print the result
    // directly.
    EXPECT_STREQ(EnergyKindName(0), "");
    EXPECT_STREQ(EnergyKindName(0x00346E65u), "");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(EnergyKindIndex(EnergyKindOfIndex(i)), i);
    // One past the last kind gives 0, the same code an unknown name gets.
    EXPECT_EQ(EnergyKindOfIndex(3), 0u);
    // The codes are the names' bytes with their terminating zero, read little-endian.
    EXPECT_EQ(kAimUp50, static_cast<std::uint32_t>('+' | '5' << 8 | '0' << 16));
    // The shifts bind tighter than the ors, so this is 0x2D | 0x3200 | 0x350000 = 0x0035322D.
    EXPECT_EQ(kAimDown25, static_cast<std::uint32_t>('-' | '2' << 8 | '5' << 16));
}

} // namespace
