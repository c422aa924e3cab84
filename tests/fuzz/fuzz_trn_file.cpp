// Fuzz target for the ".trn" location reader: the input is the text of a location file. Whatever
// the text, the reader either raises the parser's error (and leaves the location empty) or loads
// a location whose grid, tables, objects and walk area stay inside their arrays: it is written
// back, its walk area is built, its trees are brought up to date, and its water and queries run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/base/Exception.h"
#include "fuzz_core_common.h"
#include "location/Location.h"
#include "platform/PathResolver.h"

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
        if (loc.CellCount() != 0 || loc.VertexCount() != 0 || !loc.sceneObjects.empty()) std::abort();
        return 0;
    }
    const int w = loc.Width(), h = loc.Height();
    if (loc.CellCount() != w * h) std::abort();
    if (w > 0 && loc.VertexCount() != (w + 1) * (h + 1)) std::abort();
    for (const auto& cell : loc.cells)
        for (int k = 0; k < 4; ++k)
            if (cell->layerEntry[k] && !cell->layerTexture[k] && cell->layerEntry[k]->texture) std::abort();
    std::string colours;
    const std::string text = loc.WriteText(false, &colours);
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
    // What was written reads back.
    Location again;
    again.LoadFromText(text, "fuzz\\again.trn");
    if (again.Width() != w || again.Height() != h) std::abort();
    return 0;
}
