// Fuzz target for the random table: the input is taken as the bytes of "random.bin" (a bare run
// of little-endian floats, any values at all). Whatever the bytes, the table holds the whole
// number of values in them, every value lies in [0, 1) after the run offset, and the draws stay
// between their (finite) bounds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/math/Random.h"

namespace {

// A little-endian word of the input at byte i (0 past its end).
std::uint32_t Word(const std::uint8_t* data, std::size_t size, std::size_t i)
{
    std::uint32_t w = 0;
    for (std::size_t k = 0; k < 4; ++k)
        if (i + k < size) w |= static_cast<std::uint32_t>(data[i + k]) << (8 * k);
    return w;
}

float AsFloat(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The run offset, the integer bounds and the float bounds come from the first words too.
    const float offset = AsFloat(Word(data, size, 0));
    const int ia = static_cast<int>(Word(data, size, 4));
    const int ib = static_cast<int>(Word(data, size, 8));
    const float fa = AsFloat(Word(data, size, 12));
    const float fb = AsFloat(Word(data, size, 16));

    RandomTable table;
    const bool loaded = table.LoadFromBytes(data, size, offset);
    if (loaded != (size >= 4)) std::abort();
    if (table.Count() != static_cast<int>(size / 4)) std::abort();
    for (int i = 0; i < table.Count(); ++i) {
        const float v = table.Values()[i];
        if (!(v >= 0.0f && v < 1.0f)) std::abort();
    }

    for (int i = 0; i < 2 * table.Count() + 2 && i < 64; ++i) {
        const int n = table.NextInt(ia, ib);
        if (ib <= ia ? n != ia : (loaded ? (n < ia || n > ib) : n != 0)) std::abort();
        const float f = table.NextFloat(fa, fb);
        if (!(fb > fa)) {
            if (std::memcmp(&f, &fa, sizeof f) != 0) std::abort(); // a itself, NaN included
        } else if (std::isfinite(fa) && std::isfinite(fb) && (loaded ? !(f >= fa && f <= fb) : f != 0.0f)) {
            std::abort();
        }
        if (loaded ? (table.Index() < 0 || table.Index() >= table.Count()) : table.Index() != -1) std::abort();
    }
    return 0;
}
