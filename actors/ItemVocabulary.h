// The fixed names and numbers by which definition files, window files, saved games and code speak
// about items: the item type flags and their names, the bonus properties, the requirement
// characteristics, the base-property kinds of random item definitions, and the energy kinds of
// weapons, resistances and missiles. Plain functions without state; names compare
// case-sensitively.
//
// Item type flags: the high 16 bits are category bits, the low 16 bits a sub-kind inside a
// category, always stored together with its category bits. Type names are matched by prefix in
// a fixed order (a name that merely begins with a listed name resolves to the first listed name it
// begins with: "WEAPON_THROWING" is WEAPON_THROW), so that the data's older spellings still load.
#pragma once

#include <cstdint>
#include <string>

#include "objects/DelayedDamage.h"

namespace itemtype {
inline constexpr std::uint32_t kDefault = 0x10000; // an item that declares no type
inline constexpr std::uint32_t kBattery = 0x20000;
inline constexpr std::uint32_t kWeapon = 0x40000;
inline constexpr std::uint32_t kWeaponThrow = 0x80000;
inline constexpr std::uint32_t kWeaponHit = 0x100000;
inline constexpr std::uint32_t kWeaponEnergy = 0x200000;
inline constexpr std::uint32_t kArmour = 0x400000;
inline constexpr std::uint32_t kArmourArmour = 0x800000;
inline constexpr std::uint32_t kArmourHelmet = 0x1000000;
inline constexpr std::uint32_t kArmourShield = 0x2000000;
inline constexpr std::uint32_t kMedkit = 0x4000000;
inline constexpr std::uint32_t kHitech = 0x8000000;
inline constexpr std::uint32_t kBiochip = 0x10000000;
inline constexpr std::uint32_t kCategoryMask = 0xFFFF0000u;
inline constexpr std::uint32_t kSubKindMask = 0xFFFFu;
} // namespace itemtype

// The flags of a type name (prefix rules above); 0 for a name that matches nothing or none. ALL
// gives every bit, or every category bit with categoriesOnly (the masks of inventory places).
std::uint32_t ItemTypeFromName(const char* name, bool categoriesOnly);
// The name of a flag set: the most specific category in the order BIOCHIP, HITECH, MEDKIT,
// ARMOUR, WEAPON, BATTERY, with the sub-kind of the lowest set sub-kind bit (left out with
// categoriesOnly, except for armour, whose kinds are category bits). Empty when no known category
// bit is set; ALL is never produced.
std::string ItemTypeName(std::uint32_t flags, bool categoriesOnly);
inline std::uint32_t ItemCategoryBits(std::uint32_t flags) { return flags & itemtype::kCategoryMask; }
inline std::uint32_t ItemSubKindBits(std::uint32_t flags) { return flags & itemtype::kSubKindMask; }

// Bonus properties 0..13; 15 is none.
namespace itemprop {
enum : int {
    kStrength = 0,
    kDexterity = 1,
    kKnowledge = 2,
    kEndurance = 3,
    kAll = 4,
    kLife = 5,
    kEnergy = 6,
    kFight = 7,
    kDamage = 8,
    kArmour = 9,
    kResist1 = 10,
    kResist2 = 11,
    kResist3 = 12,
    kResistAll = 13,
    kNone = 15,
};
} // namespace itemprop

// 0..13 for an exact property name, else 15.
int PropertyIndex(const char* name);
// The name of 0..13, else the empty string.
std::string PropertyName(int index);
// True for the resistance properties 10..13 (their tooltips use percent formats).
inline bool IsResistProperty(int index) { return index >= itemprop::kResist1 && index <= itemprop::kResistAll; }

// Requirement characteristics 0 STRENGTH, 1 DEXTERITY, 2 KNOWLEDGE, 3 ENDURANCE; 5 is none.
inline constexpr int kRequirementNone = 5;
int RequirementIndex(const char* name);
std::string RequirementName(int index);

// Base-property kinds of a random item definition: 0 LIFE, 1 ENERGY, 2 DAMAGE, 3 ARMOUR, 4 HITECH,
// 5 CHANGE_STR_DEX, 6 CHANGE_STR_KNOW, 7 CHANGE_DEX_KNOW; 9 is none.
inline constexpr int kBasePropertyNone = 9;
int BasePropertyIndex(const char* name);

// Energy kinds: "en1", "en2" and "en3" as 32-bit codes (the three letters and the terminating
// zero read as a little-endian word); 0 is no kind. Values indexed by kind use 0, 1 and 2.
inline constexpr std::uint32_t kEnergyEn1 = 0x00316E65u;
inline constexpr std::uint32_t kEnergyEn2 = 0x00326E65u;
inline constexpr std::uint32_t kEnergyEn3 = 0x00336E65u;
// The aim-angle codes, built the same way from "+50", "+25", "-25" and "-50".
inline constexpr std::uint32_t kAimUp50 = 0x0030352Bu;
inline constexpr std::uint32_t kAimUp25 = 0x0035322Bu;
inline constexpr std::uint32_t kAimDown25 = 0x0035322Du;
inline constexpr std::uint32_t kAimDown50 = 0x0030352Du;

// EnergyKindFromName (the code of a name that is exactly "en1", "en2" or "en3"; 0 for anything
// else) and EnergyKindName ("en1", "en2", "en3", or "" for any other code) are the destroyable
// objects' own (objects/DelayedDamage.h): one definition for the whole program.
// 0, 1 or 2 for the three kinds, -1 for any other code.
int EnergyKindIndex(std::uint32_t code);
// The code of index 0..2, 0 for any other.
std::uint32_t EnergyKindOfIndex(int index);
