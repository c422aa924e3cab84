/*
 * Builds, loads and saves a picture cut into tile records that hold depth in the pixels' alpha
 * byte. BuildBackgroundTiles drives the building path: it merges a depth image into the colour
 * image's alpha, has MakeTiledBackground blit the picture into zero-filled records, and passes the
 * result to WriteTiledBackground. Summarise must run after a tile's pixels are in place, since it
 * derives the record's header from them. ReadTiledBackground goes the other way and checks the
 * header against the stream's length before it allocates. The records sit in one flat byte vector
 * laid out as in the file.
 */
#include "graphics/TiledBackground.h"

#include <cstring>

#include "core/base/Exception.h"
#include "core/io/AtomicFile.h"
#include "core/io/Stream.h"
#include "graphics/Bitmap.h"

namespace {

// Assembles the value byte by byte, so p needs no alignment and the host's byte order does not
// matter.
std::uint32_t Get32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Division rounded up: a side of 100 with tiles of 64 gives (100 + 63) / 64 = 2. The tile side
// must not be zero.
std::uint32_t TilesFor(std::uint32_t size, std::uint32_t tile) { return (size + tile - 1) / tile; }

bool Fail(std::string* error, const char* reason)
{
    if (error) *error = reason;
    return false;
}

// The summary of one record from its pixels: lowest, highest and the presence mask.
void Summarise(std::uint8_t* record, std::uint32_t pixelCount)
{
    // Starting at the opposite extremes lets the first pixel set both bounds.
    std::uint32_t lowest = 255, highest = 0, mask[8] = {};
    const std::uint8_t* pixels = record + kTileHeaderBytes;
    for (std::uint32_t i = 0; i < pixelCount; ++i) {
        const std::uint32_t d = pixels[i * 4 + 3];
        if (d < lowest) lowest = d;
        if (d > highest) highest = d;
        // Depth 77 sets bit 13 of word 2, as 77 = 2 * 32 + 13.
        mask[d / 32] |= 1u << (d % 32);
    }
    Put32(record, lowest);
    Put32(record + 4, highest);
    for (int w = 0; w < 8; ++w) Put32(record + 8 + w * 4, mask[w]);
}

} // namespace

std::uint8_t* TiledBackground::Record(int x, int y)
{
    // The signs are tested first, so the casts to unsigned cannot change a value.
    if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= tilesX || static_cast<std::uint32_t>(y) >= tilesY)
        return nullptr;
    // Row-major index: with 10 tiles across, tile (3, 2) is record 23. The pointer returned goes
    // into the records vector and is invalid once that reallocates.
    const std::uint64_t index = std::uint64_t(y) * tilesX + static_cast<std::uint32_t>(x);
    return records.data() + index * recordSize;
}

bool ReadTiledBackground(Stream& stream, TiledBackground& out, std::string* error)
{
    if (stream.Remaining() < 24) return Fail(error, "the header is cut short");
    std::uint32_t h[6];
    for (std::uint32_t& v : h) v = stream.ReadU32();
    const std::uint32_t width = h[0], height = h[1], tw = h[2], th = h[3], tilesX = h[4], tilesY = h[5];
    if (width == 0 || height == 0 || width > kMaxTiledPictureSide || height > kMaxTiledPictureSide)
        return Fail(error, "the picture size is out of range");
    if (tw == 0 || th == 0 || tw > kMaxTiledPictureSide || th > kMaxTiledPictureSide)
        return Fail(error, "the tile size is out of range");
    // The counts follow from the sizes, so a mismatch means a damaged header; this also keeps zero
    // counts out.
    if (tilesX != TilesFor(width, tw) || tilesY != TilesFor(height, th))
        return Fail(error, "the tile counts do not match the picture");
    const std::uint64_t recordSize = TileRecordSize(tw, th);
    const std::uint64_t bytes = recordSize * tilesX * tilesY; // at most about 2^32 x 2^2: no overflow
    // Checked before the vector is allocated, so a header cannot ask for more memory than the
    // stream has bytes to fill.
    if (static_cast<std::uint64_t>(stream.Remaining()) < bytes) return Fail(error, "tile records are missing");
    std::vector<std::uint8_t> records(static_cast<std::size_t>(bytes));
    if (!stream.Read(records.data(), records.size())) return Fail(error, "the tile records cannot be read");
    for (std::uint64_t i = 0; i < std::uint64_t(tilesX) * tilesY; ++i) {
        const std::uint8_t* r = records.data() + i * recordSize;
        if (Get32(r) > 255 || Get32(r + 4) > 255) return Fail(error, "a tile's depth summary is out of range");
    }
    // Assigned only after the last check, which is what leaves out untouched on failure. The
    // stream itself has moved on by then.
    out.width = width;
    out.height = height;
    out.tileWidth = tw;
    out.tileHeight = th;
    out.tilesX = tilesX;
    out.tilesY = tilesY;
    out.recordSize = recordSize;
    out.records = std::move(records);
    return true;
}

// Both tile sides must be nonzero, because TilesFor divides by them. The picture must have four
// bytes per pixel, as the records are sized and summarised that way.
TiledBackground MakeTiledBackground(const ImageDesc& picture, std::uint32_t tileWidth, std::uint32_t tileHeight)
{
    TiledBackground t;
    t.width = picture.width;
    t.height = picture.height;
    t.tileWidth = tileWidth;
    t.tileHeight = tileHeight;
    t.tilesX = TilesFor(picture.width, tileWidth);
    t.tilesY = TilesFor(picture.height, tileHeight);
    t.recordSize = TileRecordSize(tileWidth, tileHeight);
    // The zero fill matters for edge tiles: a picture 100 wide with 64-wide tiles covers 36
    // columns of its second tile, and the other 28 stay zero.
    t.records.assign(static_cast<std::size_t>(t.recordSize * t.tilesX * t.tilesY), 0);
    for (std::uint32_t ty = 0; ty < t.tilesY; ++ty) {
        for (std::uint32_t tx = 0; tx < t.tilesX; ++tx) {
            std::uint8_t* record = t.Record(static_cast<int>(tx), static_cast<int>(ty));
            ImageDesc tile;
            tile.format = picture.format;
            tile.width = tileWidth;
            tile.height = tileHeight;
            tile.levelCount = 1;
            // The descriptor borrows the record's memory past its header, so the blit writes
            // straight into the final place.
            tile.levels[0].pixels = record + kTileHeaderBytes;
            tile.levels[0].pitch = static_cast<std::int32_t>(tileWidth * 4);
            // Negative offsets shift the picture left and up until this tile's corner lies at the
            // origin: tile (1, 0) of width 64 uses -64, 0.
            BlitBitmap(tile, picture, -static_cast<int>(tx * tileWidth), -static_cast<int>(ty * tileHeight));
            Summarise(record, tileWidth * tileHeight);
        }
    }
    return t;
}

bool WriteTiledBackground(const char* path, const TiledBackground& tiles)
{
    AtomicFileStream file;
    if (file.Open(path) != kStreamOk) return false;
    // Same order as ReadTiledBackground reads its six header words.
    for (std::uint32_t v : {tiles.width, tiles.height, tiles.tileWidth, tiles.tileHeight, tiles.tilesX, tiles.tilesY})
        file.WriteU32(v);
    file.Write(tiles.records.data(), tiles.records.size());
    return file.Commit();
}

bool BuildBackgroundTiles(const char* outputPath, const char* colourPath, const char* depthPath,
                          std::uint32_t tileWidth, std::uint32_t tileHeight, bool fullDepth)
{
    const PixelFormat argb = pixel_formats::A8R8G8B8();
    ImageBlock colour = LoadBitmapFile(colourPath);
    if (!(colour->format == argb)) {
        colour = ConvertBitmap(*colour, argb);
        if (!colour) FatalError("Could not load bitmap file \"%s\".", colourPath);
    }
    ImageBlock depth = LoadBitmapFile(depthPath);
    // Palette images pass whatever their bit count; other formats need at least 24 bits, so a
    // 16-bit depth image is refused.
    if (depth->format.kind != kPixelPalette && depth->format.bitsPerPixel <= 23) return false;
    if (colour->width != depth->width || colour->height != depth->height)
        AssertFailed("pBitmap->sx == pZBuf->sx && pBitmap->sy == pZBuf->sy", __FILE__, __LINE__);
    // Must come before MakeTiledBackground, which divides by both sides.
    if (tileWidth == 0 || tileHeight == 0) return false;

    const std::uint32_t depthBytes = PixelBytes(*depth);
    // Clearing the two low bits leaves 64 distinct depths in steps of 4: 55 becomes 52.
    const std::uint8_t mask = fullDepth ? 0xff : 0xfc;
    for (std::uint32_t y = 0; y < colour->height; ++y) {
        std::uint8_t* c = colour->levels[0].pixels + static_cast<std::ptrdiff_t>(y) * colour->levels[0].pitch;
        const std::uint8_t* d = depth->levels[0].pixels + static_cast<std::ptrdiff_t>(y) * depth->levels[0].pitch;
        // Replaces the alpha of the loaded colour image in place; byte 3 is the alpha of a
        // little-endian A8R8G8B8 word. The depth is the first byte of its pixel, so the step is
        // depthBytes.
        for (std::uint32_t x = 0; x < colour->width; ++x) c[x * 4 + 3] = d[x * depthBytes] & mask;
    }
    WriteTiledBackground(outputPath, MakeTiledBackground(*colour, tileWidth, tileHeight));
    return true;
}
