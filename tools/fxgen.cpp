// fxgen: writes generated effect files (any kind's definition text and the one-colour textures it
// names) and particle-system files from a description file, for the demo data, test fixtures and
// fuzz seeds.
//
//     fxgen <description> [output directory]
//
// See tools/fx/EffectFile.h ("effect" lists) and tools/fx/ParticleFiles.h ("particles" lists) for
// the description format. Output paths are the description's paths
// below the output directory (default: the working directory); absolute paths and ".." are
// refused.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/fx/EffectFile.h"
#include "tools/fx/ParticleFiles.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: fxgen <description> [output directory]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fxgen: cannot open %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<fxgen::EffectFileDescription> effects;
    std::string error;
    std::vector<fxgen::ParticleSystemDescription> particles;
    if (!fxgen::ParseEffectDescriptions(text.str(), argv[1], &effects, &error) ||
        !fxgen::ParseParticleDescriptions(text.str(), argv[1], &particles, &error)) {
        std::fprintf(stderr, "fxgen: %s\n", error.c_str());
        return 1;
    }
    const std::string root = argc == 3 ? argv[2] : ".";
    for (const fxgen::ParticleSystemDescription& p : particles) {
        if (!fxgen::WriteParticleSystemFile(p.generators, p.path, root, &error)) {
            std::fprintf(stderr, "fxgen: %s\n", error.c_str());
            return 1;
        }
        std::printf("fxgen: %s\n", p.path.c_str());
    }
    for (const fxgen::EffectFileDescription& d : effects) {
        if (!fxgen::WriteEffectFile(d, root, &error)) {
            std::fprintf(stderr, "fxgen: %s\n", error.c_str());
            return 1;
        }
        std::printf("fxgen: %s\n", d.Path().c_str());
    }
    return 0;
}
