// Generated item, weapon and armour definitions: a definition file's text from keyword rows and a
// set of standard rows per class, for the tests, the fuzz seeds and the benchmarks. The text is
// written from the rows alone (not through the engine's reader), so a reader test compares two
// independent implementations.
#pragma once

#include <string>
#include <vector>

#include "tools/terrain_effects/TerrainEffectGenerator.h" // DefinitionRow, GenerateDefinitionText

struct ItemDefinition {
    std::string path; // data path of the definition file ("data\items\sword.weapon")
    std::vector<DefinitionRow> rows;
};

// The standard rows of a class ("item", "weapon", "armour" or "hiTech", any other gives empty
// rows); the variant (any number) varies the type, value, requirement, bonus and the class's own
// values, so a run of variants covers every type name, requirement and bonus property, and for
// "hiTech" every ability kind (HiTechKindNames) with its own keywords.
std::vector<DefinitionRow> StandardItemRows(const std::string& className, int variant);

// A melee weapon (WEAPON_HIT) of that code name that always deals the same damage and strikes
// within range units (best distance: two thirds of it).
std::vector<DefinitionRow> FixedDamageWeaponRows(const std::string& codeName, float damage, float range);

// The twelve hi-tech kind names, SCANER_ENEMY (which makes no ability) last.
const std::vector<std::string>& HiTechKindNames();

// The "hiTechObject" row of a kind: the kind name, then one list per keyword (the base keywords
// and the kind's own, varied by the variant); extra lists are appended as they stand.
DefinitionRow HiTechAbilityRow(const std::string& kind, int variant, const std::vector<std::string>& extra = {});

// Writes the definition below root. False with the reason when the path is refused (absolute, a
// drive, "..") or the file cannot be written.
bool WriteItemDefinition(const ItemDefinition& definition, const std::string& root, std::string* error);
