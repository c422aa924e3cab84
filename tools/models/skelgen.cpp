// skelgen: writes generated skeletal models (text or Cal3D binary files, model description, box
// files, textures, Object3D definition) from a description file, for the demo data, test fixtures
// and fuzz seeds.
//
//     skelgen <description> [output directory]
//
// See tools/models/ModelGenerator.h for the description format. Output paths are the
// description's paths below the output directory (default: the working directory); absolute
// paths and ".." are refused.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/models/ModelGenerator.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: skelgen <description> [output directory]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "skelgen: cannot open %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<ModelDescription> models;
    std::string error;
    if (!ParseModelDescriptions(text.str(), argv[1], &models, &error)) {
        std::fprintf(stderr, "skelgen: %s\n", error.c_str());
        return 1;
    }
    const std::string root = argc == 3 ? argv[2] : ".";
    for (const ModelDescription& d : models) {
        const bool ok = d.binary ? WriteGeneratedModelBinary(d.model, root, d.path, &error)
                                 : WriteGeneratedModel(d.model, root, d.path, &error);
        if (!ok) {
            std::fprintf(stderr, "skelgen: %s\n", error.c_str());
            return 1;
        }
        std::printf("skelgen: %s\n", d.path.c_str());
    }
    return 0;
}
