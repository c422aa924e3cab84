// Generated terrain-effect definitions: a definition file's text from keyword rows, and the
// standard definition of each built class drawn in one solid-colour texture, for the tests, the
// fuzz seeds, the benchmarks and the demo data. The text is written here from the rows alone (not
// through the engine's reader), so a reader test compares two independent implementations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One keyword list: the keyword, then its values. A value is written as it stands when it is a
// number or a whole list "(...)" (the keyword lists inside a list), else as a quoted string.
struct DefinitionRow {
    std::string keyword;
    std::vector<std::string> values;
};

struct EffectDefinition {
    std::string path; // data path of the definition file
    std::string type; // the type string of the class that reads it
    std::vector<DefinitionRow> rows;
};

// The definition file's text: one "(keyword values...)" line per row.
std::string GenerateDefinitionText(const std::vector<DefinitionRow>& rows);

// The standard rows of a class whose look is the one texture given (a data path without
// extension): an opaque, unlit effect of a known size. Empty for a type without standard rows.
std::vector<DefinitionRow> StandardDefinitionRows(const std::string& type, const std::string& texture);

// A value written as it stands: a list "(...)", or an include of another file "<path>" (whose
// lists the reader takes as the row's own).
bool IsList(const std::string& value);

// The mesh file the standard TE_MDL_ANIM, TORCH and WATERFALL definitions of that texture name,
// and the mesh itself: an upright quad 2 x 2 (the animated mesh and the waterfall) or a box 0.2
// wide and 0.5 high (the torch's body). Nothing to write for the other types.
std::string StandardMeshPath(const std::string& texture);
bool WriteStandardMesh(const std::string& type, const std::string& root, const std::string& texture,
                       std::string* error);

// The particle-system file the standard TE_PARTICLE definition of that texture names, and the
// file itself: one generator of still white particles (written with the particle-file writer).
std::string StandardParticleSystemPath(const std::string& texture);
bool WriteStandardParticleSystem(const std::string& root, const std::string& path, std::string* error);

// Writes the definition below root, with its solid texture of that colour when texture is not
// empty (for TE_ANIM, TE_WEAPONFIRE and TE_SHOCKWAVE the frame image carries the number 0; for
// TE_PARTICLE its particle-system file is written too, for TE_MDL_ANIM, TORCH and WATERFALL their
// mesh). False with the reason when a path is refused or a file cannot be written.
bool WriteEffectDefinition(const EffectDefinition& definition, const std::string& root, const std::string& texture,
                           const std::uint8_t colour[3], std::string* error);
