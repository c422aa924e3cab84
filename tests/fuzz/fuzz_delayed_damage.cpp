// Fuzz target for the delayed-damage line of saved states: any text is parsed (the parser's
// errors are engine exceptions with a message) and every top-level list is read as a delayed
// damage into a record that already holds values. A read either fails with the format's error and
// leaves the record exactly as it was, or succeeds; then the record is written, read back and
// written again, and the two lines agree. The record then advances without a hang.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "objects/DelayedDamage.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Same(const DelayedDamage& a, const DelayedDamage& b)
{
    const float va[8] = {a.duration,      a.elapsed,          a.tickTimer,       a.lowestDamage,
                         a.highestDamage, a.shortestInterval, a.longestInterval, a.currentInterval};
    const float vb[8] = {b.duration,      b.elapsed,          b.tickTimer,       b.lowestDamage,
                         b.highestDamage, b.shortestInterval, b.longestInterval, b.currentInterval};
    return std::memcmp(va, vb, sizeof va) == 0 && a.energyKind == b.energyKind;
}

std::string Line(const DelayedDamage& d)
{
    std::string out;
    d.Write(out, 2, "delayDamage");
    return out;
}

// Reads the first list of the text into d; false when the text gives none or the read failed.
bool ReadLine(const std::string& text, DelayedDamage& d)
{
    Parcon parser;
    parser.ParseMemory(text.data(), text.size(), "line");
    const ParconNode* root = parser.Root();
    if (!root || root->Count() < 2 || !root->At(1)->IsList()) return false;
    ParconCursor cursor(root->At(1));
    d.Read(cursor);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* seedDir = std::getenv("FUZZ_WRITE_SEEDS");
    if (!seedDir) return 0;
    const char* seeds[] = {
        "  (delayDamage 2.00 0.75 0.00 5.00 7.00 0.50 0.50 0.50 en1)\n",
        "(delayDamage 1 2 3 4 5 6 7 8)\n(delayDamage 1 2 3 4 5 6 7 8 en3)\n",
        "(delayDamage 1 2 3)\n(d 1 2 3 4 5 6 7 8 (en1))\n(d 1e30 -1 0 0 0 0 0 0 en)\n",
    };
    for (std::size_t i = 0; i < sizeof seeds / sizeof seeds[0]; ++i)
        WriteFile(std::string(seedDir) + "/delayed_damage_" + std::to_string(i), seeds[i]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Parcon parser;
        parser.ParseMemory(text.data(), text.size(), "fuzz");
        const ParconNode* root = parser.Root();
        for (std::size_t i = 1; root && i < root->Count(); ++i) {
            const ParconNode* list = root->At(i);
            if (!list || !list->IsList()) continue;
            DelayedDamage d;
            d.Set(9.0f, 1.0f, 1.0f, 2.0f, 2.0f, EnergyKindFromName("en2"));
            const DelayedDamage before = d;
            try {
                ParconCursor cursor(list);
                d.Read(cursor);
            } catch (const Exception&) {
                if (!Same(d, before)) std::abort(); // a failed read loses nothing
                continue;
            }
            const std::string first = Line(d);
            DelayedDamage again;
            if (!ReadLine(first, again)) std::abort();
            const std::string second = Line(again);
            DelayedDamage third;
            if (!ReadLine(second, third) || Line(third) != second) std::abort();
            for (int step = 0; step < 64 && again.Advance(0.25f) != DelayedDamage::kOver; ++step) {}
        }
    } catch (const Exception&) {
        // the parser's error
    }
    return 0;
}
