// Generated fixtures of the background tests: colour and depth images as TGA files, tiled
// background files and description files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ImageFixtures.h"

namespace bkgfix {

// A 24-bit TGA whose pixel (x, y) is colour(x, y) as 0xRRGGBB, rows top-down.
inline std::string ColourTga(std::uint32_t w, std::uint32_t h, const std::function<std::uint32_t(int, int)>& colour)
{
    imagefix::TgaSpec s;
    s.width = w;
    s.height = h;
    s.depth = 24;
    s.descriptor = 0x20; // top-down
    std::vector<std::uint32_t> pixels(w * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) pixels[y * w + x] = colour(static_cast<int>(x), static_cast<int>(y));
    return imagefix::MakeTgaRaw(s, pixels);
}

// An 8-bit palettized TGA (a grey ramp palette) whose index at (x, y) is depth(x, y).
inline std::string DepthTga(std::uint32_t w, std::uint32_t h, const std::function<std::uint32_t(int, int)>& depth)
{
    imagefix::TgaSpec s;
    s.mapType = 1;
    s.imageType = 1;
    s.mapLength = 256;
    s.mapEntryBits = 24;
    s.width = w;
    s.height = h;
    s.depth = 8;
    s.descriptor = 0x20;
    std::string map;
    for (int i = 0; i < 256; ++i) map += std::string(3, static_cast<char>(i));
    std::vector<std::uint32_t> pixels(w * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            pixels[y * w + x] = depth(static_cast<int>(x), static_cast<int>(y)) & 0xff;
    return imagefix::MakeTgaRaw(s, pixels, map);
}

// The 24-byte header of a tiled file followed by raw record bytes.
inline std::string TiledHeader(std::uint32_t w, std::uint32_t h, std::uint32_t tw, std::uint32_t th, std::uint32_t nx,
                               std::uint32_t ny)
{
    imagefix::Bytes b;
    b.U32(w).U32(h).U32(tw).U32(th).U32(nx).U32(ny);
    return b.data;
}

// A background's camera record: it looks down -z from z = 10 at a 320 x 240 picture; the near
// plane is z = 9, the depth range 100 units.
inline constexpr const char* kCamera = "camera\n"
                                       "  pos 0 0 10\n"
                                       "  aim 0 0 0\n"
                                       "  fov 60\n"
                                       "  aspect 0.75\n"
                                       "  p0 0 0 9\n"
                                       "  p1 1 0 9\n"
                                       "  p2 0 1 9\n"
                                       "  dist 100\n"
                                       "end\n";

} // namespace bkgfix
