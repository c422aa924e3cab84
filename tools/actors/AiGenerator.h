// Generated AI definitions: an AI definition file's text from keyword rows, and rows covering
// every keyword of the AI reader (pacing, view, chases, hearing, enemy classes, wandering), for
// the tests, the fuzz seeds and the demo data. The text is written from the rows alone (not
// through the engine's reader).
#pragma once

#include <string>
#include <vector>

#include "tools/terrain_effects/TerrainEffectGenerator.h" // DefinitionRow, GenerateDefinitionText

// The rows of an AI; the variant (any number) varies the times, the hearing distance, the enemy
// classes and the walk area (variants that are multiples of 3 have none).
std::vector<DefinitionRow> StandardAiRows(int variant);

// The walkWherever row with its four sub-lists.
DefinitionRow WalkWhereverRow(float areaRadius, float walkDistMax, float breakTime, float probability);

// Writes the definition's text to root/path (the data path's backslashes as separators). False
// with the reason when the path is refused (absolute, a drive, "..") or the file cannot be written.
bool WriteAiDefinition(const std::string& path, const std::vector<DefinitionRow>& rows, const std::string& root,
                       std::string* error);
