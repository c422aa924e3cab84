// Fuzz target for the ".trn" location reader: the input is the text of a location file. Whatever
// the text, the reader either raises the parser's error (and leaves the location empty) or loads
// a location whose grid, tables, objects and walk area stay inside their arrays: it is written
// back, its walk area is built, its trees are brought up to date, and its water and queries run.
// What it writes reads back as the same location: the same grid, heights, camera, colours,
// tables, cells and objects (a cell size the writer rounded to 0 once made the saved file
// unreadable).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/base/Exception.h"
#include "fuzz_core_common.h"
#include "location/Location.h"
#include "location/LocationCell.h"
#include "platform/PathResolver.h"
#include "scene/SceneObject.h"

namespace {

bool Same(float a, float b) { return a == b || (a != a && b != b); }
bool Same(const Vector3& a, const Vector3& b) { return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z); }

int TextureIndex(const Location& loc, const TerrainTexture* t)
{
    for (std::size_t i = 0; i < loc.textures.size(); ++i)
        if (loc.textures[i].get() == t) return static_cast<int>(i);
    return -1;
}

// The values a save must keep, compared between the location read and its written text read back.
void RequireSameLocation(const Location& a, const Location& b)
{
    if (a.grid.Width() != b.grid.Width() || a.grid.Height() != b.grid.Height() ||
        a.grid.VertexCount() != b.grid.VertexCount())
        std::abort();
    if (!Same(a.grid.CellSizeX(), b.grid.CellSizeX()) || !Same(a.grid.CellSizeZ(), b.grid.CellSizeZ()) ||
        !Same(a.grid.HeightStep(), b.grid.HeightStep()))
        std::abort();
    for (std::size_t i = 0; i < a.grid.vertices.size(); ++i) {
        const LocationVertex &u = a.grid.vertices[i], &v = b.grid.vertices[i];
        if (!Same(u.basePosition.y, v.basePosition.y) || u.terrainCode != v.terrainCode ||
            u.forcedCode != v.forcedCode || u.level != v.level || u.subStep != v.subStep || u.extra != v.extra)
            std::abort();
    }
    if (!Same(a.camera.GetPos(), b.camera.GetPos()) || !Same(a.camera.GetDir(), b.camera.GetDir()) ||
        !Same(a.camera.standardRx, b.camera.standardRx) || !Same(a.camera.standardHeight, b.camera.standardHeight))
        std::abort();
    if (a.environment.bkgColor != b.environment.bkgColor) std::abort();
    if (a.environment.fogStartFactor > 0.0f &&
        (a.environment.fogStart != b.environment.fogStart || a.environment.fogEnd != b.environment.fogEnd))
        std::abort();
    for (int k = 0; k < 3; ++k)
        if (a.environment.lightBytes[k] != b.environment.lightBytes[k] ||
            a.environment.waterBytes[k] != b.environment.waterBytes[k])
            std::abort();
    if (a.textures.size() != b.textures.size() || a.cellModels.size() != b.cellModels.size()) std::abort();
    for (std::size_t i = 0; i < a.grid.cells.size(); ++i) {
        const LocationCell &c = *a.grid.cells[i], &d = *b.grid.cells[i];
        if (c.waterDepth != d.waterDepth || c.waterLevel != d.waterLevel) std::abort();
        for (int k = 0; k < 4; ++k)
            if (TextureIndex(a, c.layerEntry[k]) != TextureIndex(b, d.layerEntry[k])) std::abort();
    }
    if (a.lists.sceneObjects.size() != b.lists.sceneObjects.size() ||
        a.lists.devModels.size() != b.lists.devModels.size() || a.lists.bridges.size() != b.lists.bridges.size())
        std::abort();
    for (std::size_t i = 0; i < a.lists.sceneObjects.size(); ++i) {
        const SceneObject &o = *a.lists.sceneObjects[i], &p = *b.lists.sceneObjects[i];
        if (!Same(o.GetPosition(), p.GetPosition()) || !Same(o.GetScale(), p.GetScale())) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        platform::SetGameDirectory(fuzzcore::WorkDir("trn_file"));
        return true;
    }();
    (void)ready;
    Location loc;
    try {
        loc.LoadFromText(std::string(reinterpret_cast<const char*>(data), size), "fuzz\\fuzz.trn");
    } catch (const Exception&) {
        if (loc.grid.CellCount() != 0 || loc.grid.VertexCount() != 0 || !loc.lists.sceneObjects.empty()) std::abort();
        return 0;
    }
    const int w = loc.grid.Width(), h = loc.grid.Height();
    if (loc.grid.CellCount() != w * h) std::abort();
    if (w > 0 && loc.grid.VertexCount() != (w + 1) * (h + 1)) std::abort();
    for (const auto& cell : loc.grid.cells)
        for (int k = 0; k < 4; ++k)
            if (cell->layerEntry[k] && !cell->layerTexture[k] && cell->layerEntry[k]->texture) std::abort();
    std::string colours;
    const std::string text = loc.WriteText(false, &colours);
    {
        Location again;
        again.LoadFromText(text, "fuzz\\again.trn");
        RequireSameLocation(loc, again);
    }
    loc.BuildWalkArea(true);
    loc.UpdateVisibility();
    if (w > 0) {
        loc.FloodWater(0, 1, true);
        loc.DrainWater(0, true);
        Vector3 walk;
        AreaTriangle* tri = nullptr;
        loc.SnapToWalkArea(Vector3(0, 0, 0), &walk, &tri);
        loc.SurfaceHeightAt(1.0f, 1.0f);
    }
    return 0;
}
