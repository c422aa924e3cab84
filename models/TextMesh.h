// The engine's text mesh file and its reader, which builds a Cal3D core mesh of submeshes and
// one Cal3D core material per textured submesh; and the flip of texture coordinates the model
// cache applies to every mesh it loads.
//
// The file is a Parcon text. At the top level "SubMeshCount <n>" is read (and not checked) and
// every "SubMesh" list becomes one submesh, in file order. Elements of a "SubMesh" list, in the
// order they stand:
//     FacesCount <n>, VertexCount <n>   at most as many as the list has elements
//     id <int>                  the submesh id the skeleton's influences name
//     Material                  no effect
//     TextureName <name> <properties>   one material: the texture name as written, and the next
//                               element always taken as its property list (read when it is a
//                               list, from its element 1): "blendFunc <source> <destination>"
//                               (blend-factor names of graphics/Material.h, any letter case),
//                               "sort", "twosided"; the submesh uses the material
//     TextureCoordinateCount <n>   coordinate sets per vertex (0 to 8, the most a vertex format
//                               carries); reserves the submesh, so it follows the counts
//     (vertex _ <index> OryginalId <id> position x y z normal x y z uv u v ...)
//     (face vertices <a> <b> <c>)    the next face; a "face" list without "vertices" is ignored
// A material's flags word starts at 0x00210000 (source "one", destination "zero", no blending);
// a "blendFunc" pair other than ("one", "zero") sets bit 31 and puts the source code in bits
// 20-23 and the destination code in bits 16-19; "sort" sets bit 30, "twosided" bit 1. Each
// material's map 0 holds the texture name with the flags word as its user data.
//
// Influences: a vertex gets one influence per record of the influence list whose submesh id and
// source vertex id are its submesh's "id" and its "OryginalId", with the record's bone id and
// weight / (number of such records). The list is empty after the reader, whatever the outcome.
// Face indices are kept as int, as Cal3D's index type here is.
//
// Dropped, with one line in the trace log per kind and mesh: a vertex whose index lies outside
// its submesh, a face naming a vertex outside its submesh or numbered beyond "FacesCount" (a
// face never set is left out, and a face read before a later "TextureCoordinateCount" reserved
// the submesh with fewer vertices is checked again at the end of the submesh, so no face names a
// vertex that does not exist); an unknown blend factor name leaves the flags word as it was.
// Refused (a line in the trace log, nothing returned, no material added to the core model): a
// file that does not open or parse, a required value missing, a value that is not finite, a
// negative count or one the list cannot hold, more than 8 coordinate sets, a "TextureName"
// without a name, an influence naming a bone the core model's skeleton does not have.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <cal3d/coremesh.h>

#include "models/TextSkeleton.h"

class CalCoreModel;
class CalCoreSubmesh;

// The flags word of a material without properties.
inline constexpr std::uint32_t kTextMaterialDefaultFlags = 0x00210000u;

// Builds the mesh of a text mesh file's bytes (name: the file's name, for messages), adding its
// materials to coreModel and applying and emptying the influence list.
CalCoreMeshPtr LoadCal3DMeshText(const std::string& bytes, const std::string& name, CalCoreModel& coreModel,
                                 std::vector<InfluenceRecord>& influences);
// The same for a data file read through the file layer.
CalCoreMeshPtr LoadCal3DMeshTextFile(const char* path, CalCoreModel& coreModel,
                                     std::vector<InfluenceRecord>& influences);

// The flags word a material's map holds as its user data.
std::uint32_t TextMaterialFlags(void* userData);

// Texture coordinate set 0 of every vertex: v becomes 1 - v, lowered by 1 when that is above 1;
// u is kept. A submesh without coordinates is left alone.
void FlipTextureV(CalCoreSubmesh& submesh);
