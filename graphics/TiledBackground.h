// Tiled background files: a pre-rendered picture with one 8-bit depth value per pixel, cut into
// square tiles, each with a summary of the depth values that occur in it.
//
// Layout (32-bit little-endian integers, no padding):
//     0  picture width         4  picture height
//     8  tile width           12  tile height
//    16  tiles across = ceil(width / tile width)
//    20  tiles down   = ceil(height / tile height)
//    24  tiles across x tiles down records, row by row from the top, each row from the left
// A record is tile width x tile height x 4 + 40 bytes:
//     0  lowest depth value (0..255)    4  highest depth value (0..255)
//     8  presence mask: 8 words; bit (d mod 32) of word (d / 32) is set when depth d occurs
//    40  pixels, rows top-down, each an A8R8G8B8 word whose alpha byte is the pixel's depth
// Depth 0 is the far end of the background's depth range, 255 its near end. Pixels of edge
// tiles outside the picture are zero (black, depth 0) and count in the summary.
//
// The file is built from a colour image and a depth image ("gradient": 8-bit palette indices, or
// the first byte of each 24- or 32-bit pixel) the first time a description file names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/ImageDesc.h"

class Stream;

inline constexpr std::uint32_t kTileHeaderBytes = 40;
// The largest picture side a tiled file may describe.
inline constexpr std::uint32_t kMaxTiledPictureSide = 32768;

// Bytes of one tile record.
inline constexpr std::uint64_t TileRecordSize(std::uint32_t tileWidth, std::uint32_t tileHeight)
{
    return std::uint64_t(tileWidth) * tileHeight * 4 + kTileHeaderBytes;
}

struct TiledBackground {
    std::uint32_t width = 0, height = 0;
    std::uint32_t tileWidth = 0, tileHeight = 0;
    std::uint32_t tilesX = 0, tilesY = 0;
    std::uint64_t recordSize = 0;
    std::vector<std::uint8_t> records;

    // The record of tile (x, y); null outside the tiles.
    std::uint8_t* Record(int x, int y);
};

// Reads a tiled file. The header must be consistent (sizes from 1 to 32768, tile counts that
// match the picture, every record present in the file, depth summaries within 0..255), else false
// with the reason in error and out unchanged. The tile size is checked by the caller.
bool ReadTiledBackground(Stream& stream, TiledBackground& out, std::string* error);

// Cuts an A8R8G8B8 picture (alpha = depth) into tile records with their depth summaries.
TiledBackground MakeTiledBackground(const ImageDesc& picture, std::uint32_t tileWidth, std::uint32_t tileHeight);

// Writes the file (atomically: a half-written file never replaces an old one). False when it
// cannot be written.
bool WriteTiledBackground(const char* path, const TiledBackground& tiles);

// Builds the file at outputPath from the colour and depth images (see the header comment); with
// fullDepth the depth keeps all 8 bits, otherwise its two low bits are cleared. False when the
// depth image is neither palettized nor 24/32-bit (nothing written). Images that cannot be loaded
// are fatal; images of different sizes are an assertion failure. A file that cannot be written
// is passed over (the caller then fails to open it).
bool BuildBackgroundTiles(const char* outputPath, const char* colourPath, const char* depthPath,
                          std::uint32_t tileWidth, std::uint32_t tileHeight, bool fullDepth);
