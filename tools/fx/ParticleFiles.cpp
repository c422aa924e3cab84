/*
 * Writes particle systems as line-based text, and reads their descriptions from Parcon lists. In
 * the reading direction ReadParticles takes the path and passes each generator list to
 * ReadGenerator, which checks values through Numbers and throws on the first fault. In the writing
 * direction ParticleSystemText prints the generators in order, and WriteParticleSystemFile puts
 * that text below the root. The particle text is not Parcon, so the two formats share the
 * description structures but no syntax.
 */
#include "tools/fx/ParticleFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "tools/DescriptionFile.h"
#include "tools/ToolPaths.h"
#include "tools/fx/EffectFile.h"

namespace fxgen {

namespace {

// Pads with zeros to at least the width given and does not cut longer values: Hex(0xFF00, 6) gives
// 00FF00, Hex(5, 1) gives 5.
std::string Hex(std::uint32_t v, int width)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", width, v);
    return buf;
}

// Writes one line per node in the order given, without sorting by time; an empty track writes
// nothing. With range set both numbers are written and integer is ignored: an angle node at 0 with
// 5 and 10 becomes "angle time 0 flags 0 min 5 max 10". With integer set the fraction is cut off.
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

[[noreturn]] void RefuseParticles(const ParconNode& list, const std::string& why)
{
    throw Exception(0, (std::string(list.FileName()) + ": " + why).c_str());
}

// The numbers of a list after its keyword: exactly `count` of them, else the list is refused.
std::vector<double> Numbers(const ParconNode& list, std::size_t count, const std::string& where)
{
    // Count includes the keyword, hence the one extra: an accel list with three numbers has four
    // items.
    if (list.Count() != count + 1) RefuseParticles(list, "wrong number of values in " + where);
    std::vector<double> values;
    for (std::size_t i = 1; i < list.Count(); ++i) {
        const ParconNode* v = list.At(i);
        // Stays null when the item is a list or has no text, and the test below then refuses it.
        // The same test catches empty text, where nothing was read, and "12x", where something is
        // left over.
        char* end = nullptr;
        const double x = v->IsLeaf() && v->Text() ? std::strtod(v->Text(), &end) : 0.0;
        if (!end || end == v->Text() || *end != '\0') RefuseParticles(list, "a value that is not a number in " + where);
        values.push_back(x);
    }
    return values;
}

// Repeated track entries add nodes in the order they stand, while a second blend or accel replaces
// the first. Times, blend codes and colours lose any fraction when they are converted.
ParticleGeneratorDescription ReadGenerator(const ParconNode& list, const std::string& path)
{
    ParticleGeneratorDescription g;
    for (std::size_t i = 1; i < list.Count(); ++i) {
        const ParconNode* sub = list.At(i);
        if (!sub->IsList() || !sub->Name()) RefuseParticles(list, "unexpected value in a generator of " + path);
        const std::string what = sub->Name();
        const std::string where = what + " of " + path;
        if (what == "blend") {
            const std::vector<double> v = Numbers(*sub, 2, where);
            // A negative code stands for "no blend given" in ParticleSystemText, which would
            // silently drop the line, so it is refused here.
            if (v[0] < 0 || v[1] < 0) RefuseParticles(*sub, "a negative blend code in " + path);
            g.blendSource = static_cast<int>(v[0]);
            g.blendDest = static_cast<int>(v[1]);
        } else if (what == "accel") {
            const std::vector<double> v = Numbers(*sub, 3, where);
            g.hasAccel = true;
            for (int k = 0; k < 3; ++k) g.accel[k] = v[static_cast<std::size_t>(k)];
        } else if (what == "color") {
            const std::vector<double> v = Numbers(*sub, 2, where);
            // The colour is one number, not three components as in an effect's texture entry:
            // 16711680 is 0xFF0000. A double holds 24-bit values exactly.
            g.color.emplace_back(static_cast<int>(v[0]), static_cast<std::uint32_t>(v[1]) & 0xFFFFFFu);
        } else if (what == "alpha" || what == "radius" || what == "flow") {
            const std::vector<double> v = Numbers(*sub, 2, where);
            // Must be a reference: with a copy the node would be added to a temporary track and
            // lost.
            auto& track = what == "alpha" ? g.alpha : what == "radius" ? g.radius : g.flow;
            track.push_back(ParticleNode{static_cast<int>(v[0]), v[1], 0});
        } else if (what == "angle" || what == "initvel") {
            const std::vector<double> v = Numbers(*sub, 3, where);
            (what == "angle" ? g.angle : g.initvel).push_back(ParticleNode{static_cast<int>(v[0]), v[1], v[2]});
        } else {
            RefuseParticles(*sub, "unknown entry " + what + " in a generator of " + path);
        }
    }
    return g;
}

ParticleSystemDescription ReadParticles(const ParconNode& list)
{
    ParconCursor c(&list, 0);
    ParticleSystemDescription d;
    const char* path = c.NextString();
    if (!path || !*path) RefuseParticles(list, "a particle system needs a path");
    d.path = path;
    for (std::size_t i = 2; i < list.Count(); ++i) {
        const ParconNode* sub = list.At(i);
        if (!sub->IsList() || !sub->Name() || std::string(sub->Name()) != "generator")
            RefuseParticles(list, "only generators belong to particle system " + d.path);
        d.generators.push_back(ReadGenerator(*sub, d.path));
    }
    // A list with a path alone is refused, since its file would hold nothing but the comment line.
    if (d.generators.empty()) RefuseParticles(list, "particle system " + d.path + " without a generator");
    return d;
}

} // namespace

// Makes a generator whose particles get no starting speed and keep one size. The lifeMs value goes
// into the second radius node alone, so a radius of 2 and a life of 1000 give radius lines at
// times 0 and 1000, both with value 2. Blend, acceleration and angle keep their defaults.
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
        // Both codes must be set, or the line is left out. They are written in hexadecimal, so a
        // code of 10 appears as A.
        if (g.blendSource >= 0 && g.blendDest >= 0)
            out += "genblend src " + Hex(static_cast<std::uint32_t>(g.blendSource), 1) + " dst " +
                   Hex(static_cast<std::uint32_t>(g.blendDest), 1) + "\n";
        // The three values go out in stored order under the labels x, z, y: (accel 1 2 3) becomes
        // "genaccel x 1 z 2 y 3".
        if (g.hasAccel)
            out += "genaccel x " + Num(g.accel[0]) + " z " + Num(g.accel[1]) + " y " + Num(g.accel[2]) + "\n";
        Track(out, "alpha", g.alpha, false, true);
        // The mask drops the top byte, which would otherwise make the colour longer than six
        // digits.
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
    // This has to come before the folders are made, so that a refused path leaves no trace on
    // disk.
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
    // The stream is closed before it is tested, so an error while flushing the last bytes is
    // reported too.
    out.close();
    if (!out) {
        if (error) *error = "cannot write " + native.string();
        return false;
    }
    return true;
}

bool ParseParticleDescriptions(const std::string& text, const char* fileName,
                               std::vector<ParticleSystemDescription>* out, std::string* error)
{
    return tools::ParseDescriptions(text, fileName, "particles", ReadParticles, out, error);
}

} // namespace fxgen
