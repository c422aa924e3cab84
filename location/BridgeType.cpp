/*
 * Fills a bridge type from keyword lists, which Load takes from a definition file and ReadTree
 * from a tree already parsed. Both reset the type with Release, pass the lists to ReadKeyword and
 * end in Finish, which derives the parities and marks the type loaded. When reading throws, both
 * wipe the half-read type; Load then prints the reason and answers false, while ReadTree passes
 * the exception on.
 */
#include "location/BridgeType.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/base/Exception.h"
#include "core/engine/Console.h"
#include "core/engine/ScriptDraw.h"
#include "core/text/Parcon.h"
#include "location/GroundType.h"
#include "scene/DefinitionFile.h"
#include "scene/MdlMesh.h"
#include "scene/MdlMeshCache.h"

namespace {

bool IsDigits(const char* text)
{
    // Null and empty text are not numbers. The cast below is needed because isdigit is undefined
    // for negative char values.
    if (!text || !*text) return false;
    for (const char* p = text; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    return true;
}

std::optional<std::string> Text(const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; }

// Counts and step numbers are bytes: a larger number stands for the largest byte, not for what
// it wraps to.
std::int8_t ClampToByte(int n) { return static_cast<std::int8_t>(std::clamp(n, -128, 127)); }

} // namespace

// Sets refCount to 0 as well, so Load and ReadTree belong before the first bridge counts itself
// in. filePath is kept.
void BridgeType::Release()
{
    name.reset();
    model.reset();
    sizeX = sizeZ = 0;
    std::memset(footprint, 0, sizeof footprint);
    pillarCount = 1;
    pillarModel.reset();
    pillarBaseSteps = 0;
    pillarBaseModel.reset();
    roofModel.reset();
    oddX = oddZ = 0;
    refCount = 0;
    mapTexture.reset();
    mapColour = 0;
    groundType = -1;
    subMeshAnims.Clear();
    hasSubMeshAnims = false;
    loaded = false;
}

bool BridgeType::Load(const char* path)
{
    Release();
    // Set before reading, so a type that fails to load still knows its path; Bridge::SetType
    // releases it by that path.
    filePath = path ? path : "";
    try {
        const bool read = ReadDefinitionLists(path, false, "Bridge definition",
                                              [this](const ParconNode& list) { ReadKeyword(list); });
        if (!read) {
            console.Printf("Bridge definition \"%s\" could not be read", filePath.c_str());
            return false;
        }
    } catch (const Exception& e) {
        console.Printf("Bridge definition \"%s\": %s", filePath.c_str(), e.what());
        Release();
        return false;
    }
    Finish();
    return true;
}

void BridgeType::Finish()
{
    loaded = true;
    if (hasSubMeshAnims) subMeshAnims.RefreshFlags();
    // The low bit is the parity: a size of 3 gives 1, a size of 4 gives 0. Bridge::CanPlace
    // compares it with the low bit of the node's column and row.
    oddX = sizeX & 1;
    oddZ = sizeZ & 1;
}

void BridgeType::ReadTree(const ParconNode& root)
{
    Release();
    try {
        for (std::size_t i = 1; i < root.Count(); ++i)
            if (const ParconNode* item = root.At(i); item->IsList()) ReadKeyword(*item);
    } catch (...) {
        Release();
        throw;
    }
    Finish();
}

// Outside the footprint the answer is 0, the same as for an empty cell, so callers need no range
// check. The first index is x.
int BridgeType::Kind(int x, int z) const
{
    if (x < 0 || x >= sizeX || z < 0 || z >= sizeZ) return 0;
    return footprint[x][z];
}

// Unknown keywords are ignored. The order of the lists matters in one case: model has to come
// before the first subMesh, which sets up its animations from that mesh.
void BridgeType::ReadKeyword(const ParconNode& list)
{
    const char* key = list.Name();
    if (!key) return;
    ParconCursor c(&list, 0);
    if (std::strcmp(key, "name") == 0) {
        name = Text(c.NextString());
    } else if (std::strcmp(key, "model") == 0) {
        model = Text(c.NextString());
    } else if (std::strcmp(key, "size") == 0) {
        ReadSize(list);
    } else if (std::strcmp(key, "pillar") == 0) {
        const int n = c.NextInt();
        pillarCount = ClampToByte(n);
        // The test uses the number as read, not the clamped byte. A count of 200 is stored as 127
        // and its model is still taken; with 0 or less no model is read.
        pillarModel = n > 0 ? Text(c.NextString()) : std::nullopt;
    } else if (std::strcmp(key, "pillarBase") == 0) {
        const int n = c.NextInt();
        pillarBaseSteps = ClampToByte(n);
        pillarBaseModel = n > 0 ? Text(c.NextString()) : std::nullopt;
    } else if (std::strcmp(key, "roof") == 0) {
        roofModel = Text(c.NextString());
    } else if (std::strcmp(key, "mapTexture") == 0) {
        mapTexture = Text(c.NextString());
    } else if (std::strcmp(key, "mapColor") == 0) {
        // Separate declarations fix the reading order; as arguments of one call the four reads
        // could run in any order.
        const float r = c.NextFloat(), g = c.NextFloat(), b = c.NextFloat(), a = c.NextFloat();
        mapColour = PackColor(r, g, b, a);
    } else if (std::strcmp(key, "groundType") == 0) {
        groundType = GroundTypeFromName(c.NextString());
    } else if (std::strcmp(key, "subMesh") == 0) {
        ReadSubMesh(list);
    }
}

void BridgeType::ReadSize(const ParconNode& list)
{
    ParconCursor c(&list, 0);
    const int sx = c.NextInt();
    const int sz = c.NextInt();
    // Clearing first means that a refused list leaves a type of size 0, whose Kind is 0
    // everywhere.
    sizeX = sizeZ = 0;
    std::memset(footprint, 0, sizeof footprint);
    // The sizes are checked before the grid is multiplied out, so no count can overflow.
    if (sx < 0 || sz < 0 || sx > kMaxSizeX || sz > kMaxSizeZ) return;
    // The list must hold both sizes and one number per cell after its keyword: 17 values for 3 by
    // 5.
    if (list.Count() - 1 < static_cast<std::size_t>(sx * sz + 2)) return;
    // The numbers run along x first, then z: with sx = 3 the fifth one lands in footprint[1][1].
    for (int z = 0; z < sz; ++z)
        for (int x = 0; x < sx; ++x) footprint[x][z] = static_cast<std::uint8_t>(c.NextInt());
    // The sizes are set last, so if a read throws, Kind does not expose a partly filled grid.
    sizeX = static_cast<std::int8_t>(sx);
    sizeZ = static_cast<std::int8_t>(sz);
}

void BridgeType::ReadSubMesh(const ParconNode& list)
{
    ParconCursor c(&list, 0);
    const char* which = c.NextString();
    // The first subMesh list sets up the animations from the model's mesh, and later ones add to
    // them. The mesh is held only for that setup.
    if (subMeshAnims.Count() == 0 && model) {
        MdlMesh* mesh = MdlMeshCache::Acquire(model->c_str());
        if (mesh) InitTextureAnims(*mesh, subMeshAnims);
        MdlMeshCache::Release(mesh);
    }
    // An index too long for an int names no sub-mesh.
    const int index =
        !IsDigits(which) ? subMeshAnims.FindSubMesh(which) : (std::strlen(which) > 9 ? -1 : std::atoi(which));
    // One accepted list is enough to set the flag, without which Finish skips RefreshFlags and
    // Bridge::DressDeck copies no animations.
    if (subMeshAnims.ReadSubMesh(index, c)) hasSubMeshAnims = true;
}
