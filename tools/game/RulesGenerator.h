// Generated rules files: the text of a rules file from key rows, and a standard set of rows that
// sets every key, for the tests, the fuzz seeds and the demo. The text is written from the rows
// alone (not through the engine's reader), so a reader test compares two independent
// implementations.
#pragma once

#include <string>
#include <vector>

#include "tools/terrain_effects/TerrainEffectGenerator.h" // DefinitionRow, GenerateDefinitionText

// Rows setting every key of a rules file; the variant (any number) varies the numbers, names and
// the one- or two-value forms, so a run of variants covers every form of each key.
std::vector<DefinitionRow> StandardRulesRows(int variant);

// The text of a rules file from its rows: one "(key values...)" line per row; a value written
// "(...)" is a list as it stands (the shortcut-key block's entries).
std::string GenerateRulesText(const std::vector<DefinitionRow>& rows);

// Writes the rules file at the data path below root. False with the reason when the path is
// refused (absolute, a drive, "..") or the file cannot be written.
bool WriteRulesFile(const std::vector<DefinitionRow>& rows, const std::string& path, const std::string& root,
                    std::string* error);
