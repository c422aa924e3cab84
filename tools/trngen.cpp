// trngen: writes generated locations (".trn" text, textures, cell-model and object meshes) from a
// description file, for the demo data, test fixtures and fuzz seeds.
//
//     trngen <description> [output directory]
//
// See tools/location/LocationGenerator.h for the description format. Output paths are the
// description's paths below the output directory (default: the working directory); absolute
// paths and ".." are refused.
//
// A location the game has saved over (the editor's save in place, F6 in the developer's run) is
// the designer's work and is kept: beside each ".trn" it writes, trngen records the hash of that
// text ("<name>.trn.generated"); a ".trn" whose text no longer has the recorded hash was saved by
// the game, and trngen leaves the location's files as they are and says so. Removing the ".trn"
// (or its record) lets the next build write the generated location again.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/ToolPaths.h"
#include "tools/location/LocationGenerator.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A 64-bit FNV-1a-style hash of the text (its basis is the one the records were written with),
// in hexadecimal.
std::string TextHash(const std::string& text)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

// Whether the ".trn" is there and differs from the text trngen recorded writing last.
bool SavedOverGenerated(const std::filesystem::path& trn, const std::filesystem::path& record)
{
    std::error_code ec;
    if (!std::filesystem::exists(trn, ec) || !std::filesystem::exists(record, ec)) return false;
    std::string recorded;
    std::ifstream(record) >> recorded;
    return recorded != TextHash(ReadWhole(trn));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: trngen <description> [output directory]\n");
        return 2;
    }
    if (!std::ifstream(argv[1], std::ios::binary)) {
        std::fprintf(stderr, "trngen: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<LocationDescription> locations;
    std::string error;
    if (!ParseLocationDescriptions(ReadWhole(argv[1]), argv[1], &locations, &error)) {
        std::fprintf(stderr, "trngen: %s\n", error.c_str());
        return 1;
    }
    const std::string root = argc == 3 ? argv[2] : ".";
    for (const LocationDescription& d : locations) {
        const std::filesystem::path trn = tools::NativeUnder(root, d.path);
        const std::filesystem::path record = trn.string() + ".generated";
        if (SavedOverGenerated(trn, record)) {
            std::printf("trngen: %s was saved by the game: kept (remove it to generate it again)\n", d.path.c_str());
            continue;
        }
        if (!WriteGeneratedLocation(d, root, &error)) {
            std::fprintf(stderr, "trngen: %s\n", error.c_str());
            return 1;
        }
        for (const GeneratedEffectDefinition& e : d.effectDefinitions) {
            if (!WriteEffectDefinition({e.path, e.type, StandardDefinitionRows(e.type, e.texture)}, root, e.texture,
                                       e.colour, &error)) {
                std::fprintf(stderr, "trngen: %s\n", error.c_str());
                return 1;
            }
        }
        std::ofstream(record, std::ios::binary | std::ios::trunc) << TextHash(ReadWhole(trn)) << "\n";
        std::printf("trngen: %s\n", d.path.c_str());
    }
    return 0;
}
