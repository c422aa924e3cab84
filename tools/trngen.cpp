// trngen: writes generated locations (".trn" text, textures, cell-model and object meshes) from a
// description file, for the demo data, test fixtures and fuzz seeds.
//
//     trngen <description> [output directory]
//
// See tools/location/LocationGenerator.h for the description format. Output paths are the
// description's paths below the output directory (default: the working directory); absolute
// paths and ".." are refused.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/location/LocationGenerator.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: trngen <description> [output directory]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "trngen: cannot open %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<LocationDescription> locations;
    std::string error;
    if (!ParseLocationDescriptions(text.str(), argv[1], &locations, &error)) {
        std::fprintf(stderr, "trngen: %s\n", error.c_str());
        return 1;
    }
    const std::string root = argc == 3 ? argv[2] : ".";
    for (const LocationDescription& d : locations) {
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
        std::printf("trngen: %s\n", d.path.c_str());
    }
    return 0;
}
