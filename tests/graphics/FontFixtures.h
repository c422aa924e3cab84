// Font images with marker pixels, made for the font tests: a height marker in column 0 from row 1,
// glyph rows with one separator row between them, and a marker pixel at the last column of every
// glyph on its row's top line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ImageFixtures.h"

namespace fontfix {

inline constexpr std::uint32_t kBackground = 0x00000000u;
inline constexpr std::uint32_t kMarker = 0xffff0000u;
inline constexpr std::uint32_t kInk = 0xffffffffu;

// A 32-bit TGA (rows top-down) of w x h pixels holding glyph rows of the given widths, each glyph
// inked below its top line with the colour ink.
inline std::string FontTga(std::uint32_t w, std::uint32_t h, int glyphHeight, const std::vector<std::vector<int>>& rows,
                           std::uint32_t ink = kInk)
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h, kBackground);
    auto set = [&](int x, int y, std::uint32_t v) {
        if (x >= 0 && y >= 0 && x < static_cast<int>(w) && y < static_cast<int>(h)) px[y * w + x] = v;
    };
    for (int y = 1; y <= glyphHeight; ++y) set(0, y, kMarker);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int top = 1 + static_cast<int>(k) * (glyphHeight + 1);
        int s = k == 0 ? 1 : 0;
        for (int width : rows[k]) {
            const int c = s + width - 1;
            for (int y = top + 1; y < top + glyphHeight; ++y)
                for (int x = s; x < c; ++x) set(x, y, ink);
            set(c, top, kMarker);
            s = c + 1;
        }
    }
    imagefix::TgaSpec spec;
    spec.width = w;
    spec.height = h;
    spec.depth = 32;
    spec.descriptor = 0x28; // top-down, 8 alpha bits
    return imagefix::MakeTgaRaw(spec, px);
}

} // namespace fontfix
