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

// The standard rows of a class ("item", "weapon" or "armour", any other gives empty rows); the
// variant (any number) varies the type, value, requirement, bonus and the class's own values, so
// a run of variants covers every type name, requirement and bonus property.
std::vector<DefinitionRow> StandardItemRows(const std::string& className, int variant);

// Writes the definition below root. False with the reason when the path is refused (absolute, a
// drive, "..") or the file cannot be written.
bool WriteItemDefinition(const ItemDefinition& definition, const std::string& root, std::string* error);
