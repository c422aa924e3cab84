// The Background's tiled data: the tile fill of the screen grid and the animation frames drawn
// into the picture.
#include <algorithm>
#include <cstring>

#include "core/engine/Display.h"
#include "graphics/Background.h"
#include "image/PixelConvert.h"

namespace {

// Rounds down also below zero, where plain division would round toward zero: with b = 64, a = -1
// gives -(64 / 64) = -1, and a = -65 gives -(128 / 64) = -2. b must be positive.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Calls fn(record, column, row) for every tile record a frame placed at (x, y) covers.
template <typename Fn>
void ForCoveredTiles(TiledBackground& tiles, const ImageDesc& frame, int x, int y, Fn fn)
{
    const int tw = static_cast<int>(tiles.tileWidth), th = static_cast<int>(tiles.tileHeight);
    // A tile size of zero would divide by zero in the lines below.
    if (tw <= 0 || th <= 0) return;
    const int col0 = std::max(0, FloorDiv(x, tw)), row0 = std::max(0, FloorDiv(y, th));
    // The end column is the frame's right edge divided by the tile width, rounded up. With tiles
    // 64 wide, x = 10 and a width of 60 it is (10 + 60 + 63) / 64 = 2, so columns 0 and 1 are
    // visited. A frame wholly left of the grid gives an end of zero or less and the loop does not
    // run.
    const int col1 = std::min(static_cast<int>(tiles.tilesX), (x + static_cast<int>(frame.width) + tw - 1) / tw);
    const int row1 = std::min(static_cast<int>(tiles.tilesY), (y + static_cast<int>(frame.height) + th - 1) / th);
    for (int row = row0; row < row1; ++row)
        for (int col = col0; col < col1; ++col)
            if (std::uint8_t* record = tiles.Record(col, row)) fn(record, col, row);
}

// An A8R8G8B8 view of a tile record's pixels.
ImageDesc RecordImage(std::uint8_t* record, std::uint32_t tileWidth, std::uint32_t tileHeight)
{
    ImageDesc image;
    image.format = pixel_formats::A8R8G8B8();
    image.width = tileWidth;
    image.height = tileHeight;
    image.levelCount = 1;
    // The view borrows the record's memory, so it must not outlive the record; writing through it
    // changes the tile data itself. Rows are packed with no padding, 4 bytes per pixel.
    image.levels[0].pixels = record + kTileHeaderBytes;
    image.levels[0].pitch = static_cast<std::int32_t>(tileWidth * 4);
    return image;
}

// The fields are copied byte by byte, so the record need not be aligned for 32-bit reads.
// WriteHeader must keep the same offsets: lowest at 0, highest at 4, mask at 8.
TileHeader ReadHeader(const std::uint8_t* record)
{
    TileHeader h;
    std::memcpy(&h.lowest, record, 4);
    std::memcpy(&h.highest, record + 4, 4);
    std::memcpy(h.mask, record + 8, 32);
    return h;
}

void WriteHeader(std::uint8_t* record, const TileHeader& h)
{
    std::memcpy(record, &h.lowest, 4);
    std::memcpy(record + 4, &h.highest, 4);
    std::memcpy(record + 8, h.mask, 32);
}

// The depth summary of a frame's alpha bytes.
TileHeader AlphaSummary(const ImageDesc& frame)
{
    TileHeader h;
    h.lowest = 255;
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        const std::uint8_t* row = frame.levels[0].pixels + static_cast<std::ptrdiff_t>(y) * frame.levels[0].pitch;
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            // Byte 3 holds the alpha only in the A8R8G8B8 layout; LoadAnimFrame converts the frame
            // to it before calling.
            const std::uint32_t a = row[x * 4 + 3];
            h.lowest = std::min(h.lowest, a);
            h.highest = std::max(h.highest, a);
            // One bit for each of the 256 alpha values: a = 70 sets bit 6 of word 2.
            h.mask[a / 32] |= 1u << (a % 32);
        }
    }
    return h;
}

// An 8-bit image of the alpha bytes of a 32-bit frame.
ImageBlock AlphaBytes(const ImageDesc& frame)
{
    ImageBlock out(AllocateImage(pixel_formats::Palette8(), frame.width, frame.height, 1));
    if (!out) return nullptr;
    // The byte offset follows from the alpha shift: a shift of 24 gives byte 3. The stride of 4
    // below relies on 32-bit pixels, which LoadAnimFrame checks first.
    const int byte = static_cast<int>(frame.format.alpha.shift / 8);
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        const std::uint8_t* s = frame.levels[0].pixels + static_cast<std::ptrdiff_t>(y) * frame.levels[0].pitch;
        std::uint8_t* d = out->levels[0].pixels + static_cast<std::ptrdiff_t>(y) * out->levels[0].pitch;
        for (std::uint32_t x = 0; x < frame.width; ++x) d[x] = s[x * 4 + byte];
    }
    return out;
}

} // namespace

std::uint8_t* Background::GetTileRecord(int x, int y) { return tiles.Record(x, y); }

// Brings the slot's texture to the tile at (x, y) and returns true when it holds it. The slot
// remembers its last position, so an unchanged tile costs no lock; a tile that DrawAnimFrame has
// marked dirty is copied again even at the same position.
bool Background::FillTile(TileSlot& slot, int x, int y)
{
    std::uint8_t* record = nullptr;
    if (places.empty()) {
        record = GetTileRecord(x, y);
    } else {
        // The order of places is their priority: the first background with a record at the shifted
        // position supplies the tile.
        for (const BackgroundPlace& p : places)
            if ((record = p.background->GetTileRecord(x - p.tileX, y - p.tileY)) != nullptr) break;
    }
    const bool inGrid = x >= 0 && y >= 0 && x < gridX && y < gridY;
    std::uint8_t* dirty =
        inGrid ? &tileDirty[static_cast<std::size_t>(y) * gridX + static_cast<std::size_t>(x)] : nullptr;
    const bool isDirty = record && dirty && *dirty;
    if (slot.cachedX == x && slot.cachedY == y && !isDirty) return true;

    slot.cachedX = x;
    slot.cachedY = y;
    slot.header = TileHeader{};
    RDevice* d = renderDevice;
    ImageDesc texture;
    if (!d || !d->LockTexture(slot.texture, &texture, true)) return false;
    if (record) {
        // Cleared only after the lock has succeeded, so a failed lock leaves the tile marked for
        // another copy.
        if (dirty) *dirty = 0;
        slot.header = ReadHeader(record);
        const ImageDesc source = RecordImage(record, texture.width, texture.height);
        if (screen.Converter()) CopyImageLevel(texture, source, screen.Converter());
    } else {
        // A position without a record shows zero pixels, not what the texture held for its
        // previous tile.
        FillBitmapRect(texture, 0, 0, static_cast<int>(texture.width), static_cast<int>(texture.height), 0);
    }
    d->UnlockTexture(slot.texture);
    d->PreLoad(slot.texture);
    return true;
}

// Prepares a frame for one of two ways of drawing. Over a whole picture, the image goes to the
// display format and its alpha becomes a separate depth image. Over tiles, the frame stays
// A8R8G8B8 and its depth is settled here against the tiles at (x, y).
AnimFrame Background::LoadAnimFrame(const char* path, int x, int y)
{
    AnimFrame frame;
    frame.image = LoadBitmapFile(path);
    // LoadBitmapFile ends in a fatal error when it fails, so the image is used without a null
    // test.
    const bool hasAlpha = frame.image->format.alpha.bits > 0;
    if (!HasTiles() || bitmap) {
        if (hasAlpha && zBuf && frame.image->format.bitsPerPixel == 32) {
            // The alpha bytes are taken before the colour conversion below, as the display format
            // may have no room for them. Each byte picks a z-buffer word from zValues.
            if (ImageBlock alpha = AlphaBytes(*frame.image)) frame.depth = MapIndexedBitmap(*alpha, zFormat, zValues);
        }
        if (renderDevice && !(frame.image->format == renderDevice->displayFormat))
            frame.image = ConvertBitmap(*frame.image, renderDevice->displayFormat);
        return frame;
    }
    // Tiled data: the frame is drawn into the A8R8G8B8 tile records.
    const PixelFormat argb = pixel_formats::A8R8G8B8();
    // Decided from the file's own format: after the conversion to A8R8G8B8 the format would show
    // alpha bits for every frame.
    const bool ownDepth = hasAlpha;
    if (!(frame.image->format == argb)) frame.image = ConvertBitmap(*frame.image, argb);
    if (!frame.image) return frame;
    ImageDesc& f = *frame.image;
    const TileHeader summary = ownDepth ? AlphaSummary(f) : TileHeader{};
    const int tw = static_cast<int>(tiles.tileWidth), th = static_cast<int>(tiles.tileHeight);
    ForCoveredTiles(tiles, f, x, y, [&](std::uint8_t* record, int col, int row) {
        if (ownDepth) {
            TileHeader h = ReadHeader(record);
            // The tile's range and mask only grow, so they still cover the depths it had before.
            // The summary is that of the whole frame, so a tile may list depths that lie in
            // another tile's part.
            h.lowest = std::min(h.lowest, summary.lowest);
            h.highest = std::max(h.highest, summary.highest);
            for (int w = 0; w < 8; ++w) h.mask[w] |= summary.mask[w];
            WriteHeader(record, h);
        } else {
            // The frame takes the background's depth where it lies.
            const ImageDesc tile = RecordImage(record, tiles.tileWidth, tiles.tileHeight);
            CopyAlphaChannel(f, tile, x - col * tw, y - row * th);
        }
    });
    return frame;
}

// For tiled data x and y should be those given to LoadAnimFrame, since the depth was prepared for
// the tiles at that place.
void Background::DrawAnimFrame(const AnimFrame& frame, int x, int y)
{
    if (!frame.image) return;
    const ImageDesc& f = *frame.image;
    if (HasTiles() && !bitmap) {
        const int tw = static_cast<int>(tiles.tileWidth), th = static_cast<int>(tiles.tileHeight);
        ForCoveredTiles(tiles, f, x, y, [&](std::uint8_t* record, int col, int row) {
            // FillTile sees this mark and copies the record to its texture again. The tile data
            // may reach beyond the screen grid, and tileDirty has entries for the grid only.
            if (col < gridX && row < gridY) tileDirty[static_cast<std::size_t>(row) * gridX + col] = 1;
            ImageDesc tile = RecordImage(record, tiles.tileWidth, tiles.tileHeight);
            ::BlitBitmap(tile, f, x - col * tw, y - row * th);
        });
        return;
    }
    if (bitmap) {
        ::BlitBitmap(*bitmap, f, x, y);
        if (frame.depth && zBuf) ::BlitBitmap(*zBuf, *frame.depth, x, y);
    }
}
