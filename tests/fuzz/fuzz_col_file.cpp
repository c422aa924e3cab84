// Fuzz target for the ".col" colours file of a location: a fixed location (vertex colours, two
// models with stored lighting, cell models) is loaded with the input as its ".col" file. Whatever
// the bytes, loading goes through: a part that does not fit ends the file's use and the lighting
// is computed instead; nothing is read past the file or sized from unchecked counts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_core_common.h"
#include "location/Location.h"
#include "platform/PathResolver.h"
#include "tools/location/LocationGenerator.h"

namespace {

// The game directory with the fixed location, made once.
const std::string& GameDir()
{
    static const std::string dir = [] {
        const std::string d = fuzzcore::WorkDir("col_file");
        LocationDescription desc;
        desc.path = "fuzz\\loc.trn";
        desc.width = 4;
        desc.height = 3;
        GeneratedTexture grass;
        grass.name = "fuzz\\grass";
        desc.textures.push_back(grass);
        desc.levels.push_back({3, 0, 4, 3, 1, 0});
        desc.slopeMesh = "fuzz\\slope.mdl";
        desc.slopeTexture = "rock";
        desc.objects.push_back({"fuzz\\crate.mdl", 10.0f, 10.0f, 0.0f, 12.0f, "a"});
        desc.objects.push_back({"fuzz\\crate.mdl", -30.0f, 10.0f, 0.0f, 12.0f, "b"});
        if (!WriteGeneratedLocation(desc, d, nullptr)) std::abort();
        platform::SetGameDirectory(d);
        return d;
    }();
    return dir;
}

} // namespace

// With FUZZ_WRITE_SEEDS=<dir>, writes the seed: the colours file the fixed location writes once its
// lighting has been computed (run with -runs=0 to write it only).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* seeds = std::getenv("FUZZ_WRITE_SEEDS");
    if (!seeds) return 0;
    GameDir();
    Location loc;
    loc.Load("fuzz\\loc.trn");
    std::string colours;
    loc.WriteText(false, &colours);
    fuzzcore::WriteInput(std::string(seeds) + "/lit", reinterpret_cast<const std::uint8_t*>(colours.data()),
                         colours.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& dir = GameDir();
    if (!fuzzcore::WriteInput(dir + "/fuzz/loc.col", data, size)) return 0;
    Location loc;
    loc.Load("fuzz\\loc.trn");
    if (loc.grid.Width() != 4 || loc.lists.sceneObjects.size() != 2u) std::abort();
    for (const auto& cell : loc.grid.cells) {
        if (!cell->model) continue;
        for (std::size_t i = 0; i < cell->model->colours.size(); ++i)
            if (cell->model->mesh && i < cell->model->mesh->subMeshes.size() &&
                static_cast<int>(cell->model->colours[i].size()) < cell->model->mesh->subMeshes[i]->vertexCount)
                std::abort();
    }
    std::string colours;
    loc.WriteText(false, &colours);
    return 0;
}
