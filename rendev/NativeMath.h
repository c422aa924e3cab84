// Small conversions the OpenGL device shares between its parts: row-by-row 4 x 4 products of the
// native matrices and packed 0xAARRGGBB colours as GL's floats.
#pragma once

#include <cstdint>
#include <cstring>

namespace rendev {

// out = a x b for row-by-row 4 x 4 matrices; out may be a or b.
inline void Mul44(float* out, const float* a, const float* b)
{
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                           a[i * 4 + 3] * b[3 * 4 + j];
    std::memcpy(out, r, sizeof r);
}

// 0xAARRGGBB as r, g, b, a in 0..1.
inline void ColourToFloats(std::uint32_t c, float out[4])
{
    out[0] = ((c >> 16) & 0xff) / 255.0f;
    out[1] = ((c >> 8) & 0xff) / 255.0f;
    out[2] = (c & 0xff) / 255.0f;
    out[3] = ((c >> 24) & 0xff) / 255.0f;
}

} // namespace rendev
