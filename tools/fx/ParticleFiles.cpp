#include "tools/fx/ParticleFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/ToolPaths.h"
#include "tools/fx/EffectFile.h"

namespace fxgen {

namespace {

std::string Hex(std::uint32_t v, int width)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", width, v);
    return buf;
}

void Track(std::string& out, const char* keyword, const std::vector<ParticleNode>& nodes, bool range, bool integer)
{
    for (const ParticleNode& n : nodes) {
        out += std::string(keyword) + " time " + std::to_string(n.timeMs) + " flags 0 ";
        if (range)
            out += "min " + Num(n.a) + " max " + Num(n.b);
        else
            out += "value " + (integer ? std::to_string(static_cast<int>(n.a)) : Num(n.a));
        out += "\n";
    }
}

} // namespace

ParticleGeneratorDescription ParticleGeneratorDescription::Still(double flow, double radius, std::uint32_t rgb,
                                                                 int alphaValue, int lifeMs)
{
    ParticleGeneratorDescription g;
    g.flow = {{0, flow, 0}};
    g.initvel = {{0, 0, 0}};
    g.radius = {{0, radius, 0}, {lifeMs, radius, 0}};
    g.color = {{0, rgb}};
    g.alpha = {{0, static_cast<double>(alphaValue), 0}};
    return g;
}

std::string ParticleSystemText(const std::vector<ParticleGeneratorDescription>& generators)
{
    std::string out = "# particle system\n";
    for (const ParticleGeneratorDescription& g : generators) {
        out += "generator\n";
        if (g.blendSource >= 0 && g.blendDest >= 0)
            out += "genblend src " + Hex(static_cast<std::uint32_t>(g.blendSource), 1) + " dst " +
                   Hex(static_cast<std::uint32_t>(g.blendDest), 1) + "\n";
        if (g.hasAccel)
            out += "genaccel x " + Num(g.accel[0]) + " z " + Num(g.accel[1]) + " y " + Num(g.accel[2]) + "\n";
        Track(out, "alpha", g.alpha, false, true);
        for (const auto& [t, rgb] : g.color)
            out += "color time " + std::to_string(t) + " flags 0 rgb " + Hex(rgb & 0xFFFFFFu, 6) + "\n";
        Track(out, "radius", g.radius, false, false);
        Track(out, "flow", g.flow, false, false);
        Track(out, "angle", g.angle, true, false);
        Track(out, "initvel", g.initvel, true, false);
    }
    return out;
}

bool WriteParticleSystemFile(const std::vector<ParticleGeneratorDescription>& generators, const std::string& path,
                             const std::string& root, std::string* error)
{
    if (path.empty() || !tools::SafeRelative(path)) {
        if (error) *error = "refused path: " + path;
        return false;
    }
    const std::filesystem::path native = tools::NativeUnder(root, path);
    std::error_code ec;
    std::filesystem::create_directories(native.parent_path(), ec);
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    const std::string text = ParticleSystemText(generators);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
        if (error) *error = "cannot write " + native.string();
        return false;
    }
    return true;
}

} // namespace fxgen
