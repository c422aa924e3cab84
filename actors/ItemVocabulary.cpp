/*
 * Translates the words of definition files into numbers and back, using constant tables and
 * keeping no state between calls. Type names are read by prefix: the category is tested first,
 * then a table of suffixes supplies the sub-kind bit. The way back tests the category bits in a
 * fixed order and appends the suffix of the lowest known sub-kind bit. Property, requirement and
 * base-property names must match whole, and their number is their position in a table. Reading and
 * writing a type name is not an exact round trip: "MEDKIT_BIG" comes back as "MEDKIT".
 */
#include "actors/ItemVocabulary.h"

#include <cstring>

namespace {

// The same bit means different things in different tables (1 is a bow, a mace or a pistol), so a
// sub-kind bit can be read only together with its category. Both searches take the first hit, so
// the bits of a table must rise for that hit to be the lowest set bit.
struct SubKind {
    const char* suffix; // appended to the category's name
    std::uint32_t bit;
};

constexpr SubKind kThrowKinds[] = {{"_BOW", 1}, {"_CROSSBOW", 2}, {"_PLATETHROWER", 4}, {"_SLING", 8}};
constexpr SubKind kHitKinds[] = {{"_MACE", 1},   {"_SPEAR", 2},   {"_SWORD1", 4},
                                 {"_SWORD2", 8}, {"_AXE1", 0x10}, {"_AXE2", 0x20}};
constexpr SubKind kEnergyKinds[] = {{"_PISTOL", 1}, {"_RIFLE", 2}, {"_LUNCHER", 4}};
constexpr SubKind kHitechKinds[] = {{"_SHIELD", 1},          {"_TELEPORT", 2},        {"_SCANER_ITEM", 4},
                                    {"_HOLOGRAM", 8},        {"_HYPNOSIS", 0x10},     {"_INVISIBLE", 0x20},
                                    {"_SCANER_ENEMY", 0x40}, {"_FLASH", 0x80},        {"_HEAL", 0x100},
                                    {"_TOWN_PORTAL", 0x200}, {"_BULLET_TIME", 0x400}, {"_POSSESSION", 0x800}};
// The first fourteen suffixes follow the order of the bonus properties, so their bit is 1 shifted
// by the property's index: RESIST1 is index 10 and has bit 0x400.
constexpr SubKind kBiochipKinds[] = {
    {"_STRENGTH", 1},    {"_DEXTERITY", 2},   {"_KNOWLEDGE", 4},    {"_ENDURANCE", 8},      {"_ALL", 0x10},
    {"_LIFE", 0x20},     {"_ENERGY", 0x40},   {"_FIGHT", 0x80},     {"_DAMAGE", 0x100},     {"_ARMOUR", 0x200},
    {"_RESIST1", 0x400}, {"_RESIST2", 0x800}, {"_RESIST3", 0x1000}, {"_RESISTALL", 0x2000}, {"_CHANGE", 0x4000}};

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The bit of the first sub-kind whose whole name (stem + suffix) the name begins with, else 0.
template <std::size_t N>
std::uint32_t FirstSubKind(const char* name, const char* stem, const SubKind (&kinds)[N])
{
    const std::size_t stemLength = std::strlen(stem);
    if (std::strncmp(name, stem, stemLength) != 0) return 0;
    // A suffix matches by its beginning as well: "BIOCHIP_LIFE2" leaves "_LIFE2" after the stem
    // and gives 0x20. A new suffix that begins with a listed one would therefore need to stand
    // before it.
    for (const SubKind& k : kinds)
        if (StartsWith(name + stemLength, k.suffix)) return k.bit;
    return 0;
}

// The suffix of the lowest set sub-kind bit among the kinds, or null.
template <std::size_t N>
const char* LowestSubKind(std::uint32_t flags, const SubKind (&kinds)[N])
{
    // With flags 0x6 among the biochips, bit 1 is clear and bit 2 is set, so the result is
    // "_DEXTERITY"; the KNOWLEDGE bit is lost.
    for (const SubKind& k : kinds)
        if (flags & k.bit) return k.suffix;
    return nullptr;
}

template <std::size_t N>
std::string WithSubKind(const char* stem, std::uint32_t flags, bool categoriesOnly, const SubKind (&kinds)[N])
{
    // The stem alone is also the answer when no bit of the table is set.
    std::string out = stem;
    if (!categoriesOnly)
        if (const char* suffix = LowestSubKind(flags, kinds)) out += suffix;
    return out;
}

// The position in the table is the property's number, so the order must stay that of the itemprop
// values.
constexpr const char* kPropertyNames[] = {"STRENGTH", "DEXTERITY", "KNOWLEDGE", "ENDURANCE", "ALL",
                                          "LIFE",     "ENERGY",    "FIGHT",     "DAMAGE",    "ARMOUR",
                                          "RESIST1",  "RESIST2",   "RESIST3",   "RESISTALL"};
constexpr const char* kRequirementNames[] = {"STRENGTH", "DEXTERITY", "KNOWLEDGE", "ENDURANCE"};
constexpr const char* kBasePropertyNames[] = {"LIFE",   "ENERGY",         "DAMAGE",          "ARMOUR",
                                              "HITECH", "CHANGE_STR_DEX", "CHANGE_STR_KNOW", "CHANGE_DEX_KNOW"};

template <std::size_t N>
int IndexOf(const char* name, const char* const (&names)[N], int none)
{
    if (!name) return none;
    // A null name and an unknown name both give the caller's own "none" value.
    for (std::size_t i = 0; i < N; ++i)
        if (std::strcmp(name, names[i]) == 0) return static_cast<int>(i);
    return none;
}

} // namespace

std::uint32_t ItemTypeFromName(const char* name, bool categoriesOnly)
{
    using namespace itemtype;
    if (!name) return 0;
    if (StartsWith(name, "BATTERY")) return kBattery;
    if (StartsWith(name, "WEAPON")) {
        if (StartsWith(name, "WEAPON_THROW"))
            return kWeapon | kWeaponThrow | FirstSubKind(name, "WEAPON_THROW", kThrowKinds);
        // "WEAPON_HIT_AXE1" gives 0x40000 | 0x100000 | 0x10 = 0x140010. An unknown suffix adds 0
        // and leaves the two category bits.
        if (StartsWith(name, "WEAPON_HIT")) return kWeapon | kWeaponHit | FirstSubKind(name, "WEAPON_HIT", kHitKinds);
        if (StartsWith(name, "WEAPON_ENERGY"))
            return kWeapon | kWeaponEnergy | FirstSubKind(name, "WEAPON_ENERGY", kEnergyKinds);
        return kWeapon;
    }
    if (StartsWith(name, "ARMOUR")) {
        if (StartsWith(name, "ARMOUR_ARMOUR")) return kArmour | kArmourArmour;
        if (StartsWith(name, "ARMOUR_HELMET")) return kArmour | kArmourHelmet;
        if (StartsWith(name, "ARMOUR_SHIELD")) return kArmour | kArmourShield;
        return kArmour;
    }
    if (StartsWith(name, "MEDKIT")) return kMedkit;
    if (StartsWith(name, "HITECH")) return kHitech | FirstSubKind(name, "HITECH", kHitechKinds);
    if (StartsWith(name, "BIOCHIP")) return kBiochip | FirstSubKind(name, "BIOCHIP", kBiochipKinds);
    // Only here does categoriesOnly change the result; the other names keep their sub-kind bits
    // either way.
    if (StartsWith(name, "ALL")) return categoriesOnly ? kCategoryMask : 0xFFFFFFFFu;
    return 0;
}

std::string ItemTypeName(std::uint32_t flags, bool categoriesOnly)
{
    using namespace itemtype;
    if (flags & kBiochip) return WithSubKind("BIOCHIP", flags, categoriesOnly, kBiochipKinds);
    if (flags & kHitech) return WithSubKind("HITECH", flags, categoriesOnly, kHitechKinds);
    if (flags & kMedkit) return "MEDKIT";
    // The kind bits count only behind the kArmour bit: kArmourHelmet alone gives an empty name.
    if (flags & kArmour) {
        if (flags & kArmourArmour) return "ARMOUR_ARMOUR";
        if (flags & kArmourHelmet) return "ARMOUR_HELMET";
        if (flags & kArmourShield) return "ARMOUR_SHIELD";
        return "ARMOUR";
    }
    if (flags & kWeapon) {
        if (flags & kWeaponEnergy) return WithSubKind("WEAPON_ENERGY", flags, categoriesOnly, kEnergyKinds);
        if (flags & kWeaponHit) return WithSubKind("WEAPON_HIT", flags, categoriesOnly, kHitKinds);
        if (flags & kWeaponThrow) return WithSubKind("WEAPON_THROW", flags, categoriesOnly, kThrowKinds);
        return "WEAPON";
    }
    if (flags & kBattery) return "BATTERY";
    return std::string();
}

int PropertyIndex(const char* name) { return IndexOf(name, kPropertyNames, itemprop::kNone); }

// The upper bound is the last entry of the table, so kNone (15) gives the empty string instead of
// reading past the end.
std::string PropertyName(int index) { return index >= 0 && index <= itemprop::kResistAll ? kPropertyNames[index] : ""; }

int RequirementIndex(const char* name) { return IndexOf(name, kRequirementNames, kRequirementNone); }

std::string RequirementName(int index) { return index >= 0 && index < 4 ? kRequirementNames[index] : ""; }

int BasePropertyIndex(const char* name) { return IndexOf(name, kBasePropertyNames, kBasePropertyNone); }

int EnergyKindIndex(std::uint32_t code)
{
    switch (code) {
    case kEnergyEn1: return 0;
    case kEnergyEn2: return 1;
    case kEnergyEn3: return 2;
    default: return -1;
    }
}

// The inverse of EnergyKindIndex for the three kinds; the two differ in how they report a miss, 0
// here and -1 there.
std::uint32_t EnergyKindOfIndex(int index)
{
    constexpr std::uint32_t codes[] = {kEnergyEn1, kEnergyEn2, kEnergyEn3};
    return index >= 0 && index < 3 ? codes[index] : 0;
}
