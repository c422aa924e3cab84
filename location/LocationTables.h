// The four tables a location file declares before its grid: the texture table ("txr": a pattern
// of terrain codes on a cell's four corners and the texture drawn for it), the texture groups
// ("grTxr": the families of terrain codes), the ground-type table ("groundType": terrain code to
// ground kind) and the cell-model table ("mdl": a pattern of corner levels and the mesh fitted to
// such a cell).
//
// Terrain codes: a code is group x 10 + variant 1..10; the group of a positive code c is
// (c - 1) / 10; codes of 0 and below mean none.
//
// The tables are owned by the Location (see Location.h for the operations that add, find and
// match entries); a TerrainTexture holds one texture-registry reference.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct TextureEntry;

struct TerrainTexture {
    TextureEntry* texture = nullptr; // one registry reference (stage hint 0)
    std::string name;                // the name it was acquired by (written back by the saver)
    std::int32_t code[4] = {0, 0, 0, 0};
    std::int32_t weight = 100;
    std::int32_t outputIndex = -1; // number given while the location is written
    bool used = false;             // scratch of the compact writer
};

struct TextureGroup {
    std::optional<std::string> text;
    std::optional<std::string> key; // the text key of its "grTxr" line (written back by the saver)
    std::int32_t index = 0;
};

struct GroundTypeEntry {
    std::int32_t code = 0;
    std::optional<std::string> text;
    std::int32_t kind = 0; // GroundType index, -1 for an unknown name
};

struct CellModelEntry {
    std::string modelFile;
    std::int8_t pattern[4] = {0, 0, 0, 0};
    std::int8_t modelKind = 0;
    std::int8_t forcedCode = 0;
    std::int8_t groundMode = 0;  // 0 model alone, 1 model over the ground quad, 2 model's ground sub-mesh
    std::int8_t patternKind = 0; // 0 compares corner levels, 1 corner sub-steps
    std::int32_t reserved = 0;
    std::optional<std::string> mapTexture;
    std::int32_t outputIndex = -1; // scratch of the writer
    bool used = false;             // scratch of the compact writer
};

// The group index of a terrain code: (code - 1) / 10 for a positive code, else -1.
inline std::int32_t TerrainCodeGroup(std::int32_t code) { return code > 0 ? (code - 1) / 10 : -1; }
