// The model-description file: a Parcon list of entries naming a skeletal model's skeleton,
// meshes, materials, animations (speed, weight, events, frame boxes), animation groups and its
// quarter-turn fix, scale and pivot. Files are joined to the description's directory; a joined
// path that holds ".raw" is read by the engine's text readers, any other through Cal3D from the
// file's bytes (Cal3DBinary.h). Box files (".box") give the model's box and per-frame boxes.
//
// Failure: LoadModelDescription answers false when a text reader returns nothing or when Cal3D
// data names bones the skeleton does not have (Cal3D indexes bones without checking); the
// caller frees the core model. Binary files that do not open or that Cal3D rejects, and missing
// descriptions or required values, are fatal. A missing box file leaves no box; a short one
// gives zero-filled boxes; a frame count larger than the file holds is cut to what it holds.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "models/Cal3DCoreModel.h"

class Cal3DModelCache;
class ParconNode;

// Default flags of a material made from a mesh entry: source "one", destination "zero", opaque.
inline constexpr std::uint32_t kModelMaterialDefaultFlags = 0x00210000u;

// The description's directory: its path up to and including the last backslash ("" without).
std::string DescriptionDirectory(const std::string& path);
// The path with its extension (from the last '.') replaced by ".box", or ".box" appended.
std::string BoxFileName(const std::string& path);

// Reads the boxes of a box file's bytes: the count at offset 0, boxes from offset 8, at most as
// many as the bytes hold ((size - 8) / 24); a file shorter than 8 bytes reads as count 0. With
// atLeastOne, an empty result still holds one zero box (the model's box is its first record).
std::vector<FrameBox> ReadBoxRecords(const unsigned char* bytes, std::size_t size, bool atLeastOne);

// The packed flags of a binary mesh's material list (name texture option ...).
std::uint32_t MaterialListFlags(const ParconNode& list);

// Reads the description into a core model whose Cal3D core model exists; see above.
bool LoadModelDescription(Cal3DModelCache& cache, const char* path, Cal3DCoreModel& core);
// The same for a description's text given in memory (its files are still opened by path).
bool LoadModelDescriptionText(Cal3DModelCache& cache, const char* path, const std::string& text, Cal3DCoreModel& core);
