// Shared pieces of the text model fuzz targets: writing the seeds the generator makes, and a
// Cal3D skeleton of a few bones to read animations and meshes against.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "models/TextSkeleton.h"
#include "tools/models/ModelGenerator.h"

namespace fuzztextmodel {

// Writes each text as a seed file into $FUZZ_WRITE_SEEDS (nothing when it is not set).
inline void WriteSeeds(const std::vector<std::string>& texts, const char* stem)
{
    const char* dir = std::getenv("FUZZ_WRITE_SEEDS");
    if (!dir) return;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::ofstream f(std::string(dir) + "/" + stem + "_" + std::to_string(i), std::ios::binary);
        f.write(texts[i].data(), static_cast<std::streamsize>(texts[i].size()));
    }
}

// A chain of three boxes with a bend of every bone, the model the seeds come from.
inline GeneratedModel SeedModel()
{
    GeneratedModel m;
    m.skeletonName = "seed";
    m.boxes = {{1.0f, 0.4f, 0.4f, 0xFF0000, "", ""},
               {0.7f, 0.3f, 0.3f, 0x00FF00, "", "blendFunc src_alpha one_minus_src_alpha"},
               {0.4f, 0.2f, 0.2f, 0x0000FF, "", "sort twosided"}};
    GeneratedAnimation a;
    a.name = "bend";
    a.duration = 1.5f;
    a.keys = {{0.0f, {0.0f, 0.0f, 0.0f}}, {0.75f, {10.0f, 45.0f, -30.0f}}, {1.5f, {0.0f, 90.0f, 0.0f}}};
    m.animations = {a};
    return m;
}

} // namespace fuzztextmodel
