// Generated particle-system files: the text of a chain of generators (blend, acceleration and
// time-keyed tracks) written from a description, for the particle tests, the fuzz seeds and the
// demo data. Written from the description alone, not through the engine's reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fxgen {

struct ParticleNode {
    int timeMs = 0;
    double a = 0, b = 0; // the value (b: the maximum of the range tracks)
};

struct ParticleGeneratorDescription {
    int blendSource = -1, blendDest = -1; // GL codes written in hex (0x302 ...); -1: no "genblend"
    bool hasAccel = false;
    double accel[3] = {0, 0, 0}; // as written: x, z, y
    std::vector<ParticleNode> alpha, radius, flow, angle, initvel;
    std::vector<std::pair<int, std::uint32_t>> color; // (time, 0xRRGGBB)

    // Particles that stand still where they are emitted: `flow` a second, of `radius`, colour
    // `rgb` and `alphaValue`, living `lifeMs`.
    static ParticleGeneratorDescription Still(double flow, double radius, std::uint32_t rgb, int alphaValue,
                                              int lifeMs = 1000);
};

// The text of the file: one "generator" section per description.
std::string ParticleSystemText(const std::vector<ParticleGeneratorDescription>& generators);

// Writes the file below root; a path that is empty, absolute or escapes with ".." is refused
// before anything is written. False with the reason.
bool WriteParticleSystemFile(const std::vector<ParticleGeneratorDescription>& generators, const std::string& path,
                             const std::string& root, std::string* error);

// A particle-system file of a description file: its data path and its generators.
struct ParticleSystemDescription {
    std::string path;
    std::vector<ParticleGeneratorDescription> generators;
};

// Particle-system descriptions read from a description file (Parcon), one list per file, beside
// the "effect" lists of EffectFile.h:
//
//     (particles "data\fx\smoke.par"
//         (generator
//             (blend 0x302 1)                  # source and destination blend codes
//             (accel 0 0 10)                   # x z y, as the file writes them
//             (alpha 0 160) (alpha 3000 0)     # time (ms) value
//             (color 0 0x808080)               # time rgb
//             (radius 0 4) (radius 3000 14)    # time value
//             (flow 0 12)                      # time particles a second
//             (angle 0 0 20) (initvel 0 8 14)))  # time minimum maximum
//
// False with the reason (the parser's message naming the file, or the faulty list) on the first
// fault; nothing is returned then.
bool ParseParticleDescriptions(const std::string& text, const char* fileName,
                               std::vector<ParticleSystemDescription>* out, std::string* error);

} // namespace fxgen
