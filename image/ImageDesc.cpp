// Image descriptor helpers and the mip layout of an image in one memory block.
#include "image/ImageDesc.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Largest byte size of one image block we lay out; keeps every sum far from overflowing.
constexpr uint64_t kMaxLayoutBytes = uint64_t(1) << 48;

} // namespace

// Finds the lowest set bit, then counts the unbroken run of ones above it: 0x7E0 gives shift 5 and
// 6 bits. Bits beyond a gap in the mask are not counted. A zero mask returns early, because the
// first loop would never find a set bit to stop at.
ChannelDesc MakeChannel(uint32_t mask)
{
    ChannelDesc c;
    c.mask = mask;
    if (mask == 0) return c;
    uint32_t shift = 0;
    while (!(mask & (1u << shift))) ++shift;
    uint32_t bits = 0;
    while (shift + bits < 32 && (mask & (1u << (shift + bits)))) ++bits;
    c.shift = shift;
    c.bits = bits;
    return c;
}

PixelFormat MakePixelFormat(uint32_t bitsPerPixel, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                            uint32_t alphaMask)
{
    PixelFormat f;
    f.bitsPerPixel = bitsPerPixel;
    f.kind = kPixelDirect;
    f.red = MakeChannel(redMask);
    f.green = MakeChannel(greenMask);
    f.blue = MakeChannel(blueMask);
    f.alpha = MakeChannel(alphaMask);
    return f;
}

// Palette pixels are 8-bit indices; other kinds get 0 bits per pixel here.
PixelFormat MakeKindFormat(uint32_t kind)
{
    PixelFormat f;
    f.kind = kind;
    f.bitsPerPixel = kind == kPixelPalette ? 8 : 0;
    return f;
}

namespace pixel_formats {
PixelFormat R8G8B8() { return MakePixelFormat(24, 0xFF0000, 0xFF00, 0xFF); }
PixelFormat X8R8G8B8() { return MakePixelFormat(32, 0xFF0000, 0xFF00, 0xFF); }
PixelFormat A8R8G8B8() { return MakePixelFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u); }
PixelFormat R5G6B5() { return MakePixelFormat(16, 0xF800, 0x7E0, 0x1F); }
PixelFormat X1R5G5B5() { return MakePixelFormat(16, 0x7C00, 0x3E0, 0x1F); }
PixelFormat A1R5G5B5() { return MakePixelFormat(16, 0x7C00, 0x3E0, 0x1F, 0x8000); }
PixelFormat A4R4G4B4() { return MakePixelFormat(16, 0xF00, 0xF0, 0xF, 0xF000); }
PixelFormat Palette8() { return MakeKindFormat(kPixelPalette); }
} // namespace pixel_formats

// Rounds a row up to a multiple of 8 bytes: 5 pixels of 3 bytes take 15, padded to 16. A result of
// 0 means the width is zero or too large, or the pitch would not fit the signed 32-bit field;
// LayoutImage refuses the image then.
uint32_t PaddedPitch(uint64_t width, uint32_t bytesPerPixel)
{
    uint64_t pitch = (width * bytesPerPixel + 7) & ~uint64_t(7);
    if (width > (uint64_t(1) << 32) || pitch > uint64_t(std::numeric_limits<int32_t>::max())) return 0;
    return static_cast<uint32_t>(pitch);
}

// Partial blocks count as whole 4x4 blocks, so a 5x5 level takes 2 x 2 = 4 blocks.
uint64_t CompressedLevelBytes(uint32_t kind, uint32_t width, uint32_t height)
{
    uint64_t block = CompressedBlockBytes(kind);
    uint64_t across = (uint64_t(width) + 3) / 4;
    uint64_t down = (uint64_t(height) + 3) / 4;
    return across * down * block;
}

uint64_t ImageLevelBytes(const ImageDesc& image, uint32_t level)
{
    if (level >= image.levelCount || level >= kMaxImageLevels || image.levels[level].pitch < 0) return 0;
    uint64_t pitch = static_cast<uint64_t>(image.levels[level].pitch);
    // For compressed kinds the pitch field holds the byte size of the whole level, not of a row,
    // so it must not be multiplied by the height.
    if (IsCompressedKind(image.format.kind)) return pitch;
    return pitch * LevelDimension(image.height, level);
}

uint64_t ImageDataBytes(const ImageDesc& image)
{
    uint64_t total = image.format.kind == kPixelPalette ? kPaletteBytes : 0;
    for (uint32_t i = 0; i < image.levelCount && i < kMaxImageLevels; ++i) total += ImageLevelBytes(image, i);
    return total;
}

// Points the palette, if there is one, and then each level into one block, in the order
// ImageDataBytes sums them. Format, height, level count and pitches must already be set, and data
// must hold at least ImageDataBytes bytes.
void AttachImagePixels(ImageDesc* image, void* data)
{
    uint8_t* p = static_cast<uint8_t*>(data);
    if (image->format.kind == kPixelPalette) {
        image->palette = reinterpret_cast<uint32_t*>(p);
        p += kPaletteBytes;
    }
    for (uint32_t i = 0; i < image->levelCount && i < kMaxImageLevels; ++i) {
        image->levels[i].pixels = p;
        p += ImageLevelBytes(*image, i);
    }
}

// Works out the level sizes and, if asked, allocates one block for palette and pixels, which the
// caller releases with std::free. Null does not by itself mean failure: with allocate false it is
// the normal result, and levelCount is nonzero when the layout succeeded. If only the allocation
// fails, out keeps the layout without pixel pointers.
void* LayoutImage(ImageDesc* out, const PixelFormat& format, uint32_t width, uint32_t height, uint32_t levels,
                  bool allocate)
{
    *out = ImageDesc{};
    if (width == 0 || height == 0) return nullptr;
    uint32_t wanted = levels == 0 ? 1 : (levels > kMaxImageLevels ? kMaxImageLevels : levels);

    ImageDesc d;
    d.width = width;
    d.height = height;
    uint64_t total = 0;
    uint32_t count = 0;

    if (IsCompressedKind(format.kind)) {
        d.format.kind = format.kind;
        // The stored size is rounded up to whole blocks, so a 10x6 image becomes 12x8. Level 0
        // then has 3 x 2 = 6 blocks and level 1, at 6x4, has 2 x 1 = 2, where the chain ends.
        uint64_t w4 = (uint64_t(width) + 3) & ~uint64_t(3);
        uint64_t h4 = (uint64_t(height) + 3) & ~uint64_t(3);
        if (w4 > std::numeric_limits<uint32_t>::max() || h4 > std::numeric_limits<uint32_t>::max()) return nullptr;
        d.width = static_cast<uint32_t>(w4);
        d.height = static_cast<uint32_t>(h4);
        // Each level is the halved pixel size rounded up to whole blocks.
        for (uint32_t i = 0; i < wanted; ++i) {
            uint32_t w = LevelDimension(d.width, i);
            uint32_t h = LevelDimension(d.height, i);
            uint64_t size = CompressedLevelBytes(format.kind, w, h);
            if (size > uint64_t(std::numeric_limits<int32_t>::max())) return nullptr;
            d.levels[i].pitch = static_cast<int32_t>(size);
            total += size;
            count = i + 1;
            // The chain stops at the first level one block wide or high, even if more levels were
            // wanted.
            if ((w + 3) / 4 <= 1 || (h + 3) / 4 <= 1) break;
        }
    } else {
        uint32_t bytesPerPixel;
        if (format.kind == kPixelPalette) {
            d.format = MakeKindFormat(kPixelPalette);
            bytesPerPixel = 1;
            total = kPaletteBytes;
        } else {
            if (format.bitsPerPixel == 0 || format.bitsPerPixel > 32) return nullptr;
            d.format = format;
            bytesPerPixel = BytesPerPixel(format);
        }
        uint32_t w = width, h = height;
        for (uint32_t i = 0; i < wanted; ++i) {
            uint32_t pitch = PaddedPitch(w, bytesPerPixel);
            if (pitch == 0) return nullptr;
            d.levels[i].pitch = static_cast<int32_t>(pitch);
            // An 8x2 image at 32 bits takes 32 x 2 = 64 bytes, then 16 x 1 = 16 for its 4x1 level,
            // and stops there because the height is 1.
            total += uint64_t(pitch) * h;
            count = i + 1;
            if (w == 1 || h == 1) break;
            w /= 2;
            h /= 2;
        }
    }
    // Checked before out is filled, so an oversized image leaves out empty with levelCount 0.
    if (total > kMaxLayoutBytes) return nullptr;
    d.levelCount = count;
    *out = d;

    if (!allocate || total > std::numeric_limits<size_t>::max()) return nullptr;
    void* block = std::malloc(static_cast<size_t>(total));
    if (!block) return nullptr;
    AttachImagePixels(out, block);
    return block;
}

// Puts the descriptor and its pixels in a single malloc block, so one std::free of the returned
// pointer releases both; delete must not be used on it.
ImageDesc* AllocateImage(const PixelFormat& format, uint32_t width, uint32_t height, uint32_t levels)
{
    ImageDesc layout;
    LayoutImage(&layout, format, width, height, levels, false);
    // The call above returns null even on success, so the level count is what shows a refused size
    // or format.
    if (layout.levelCount == 0) return nullptr;
    uint64_t bytes = ImageDataBytes(layout);
    // Keeps the sum of descriptor and pixel bytes from wrapping to a block that is too small.
    if (bytes > std::numeric_limits<size_t>::max() - sizeof(ImageDesc)) return nullptr;
    void* block = std::malloc(sizeof(ImageDesc) + static_cast<size_t>(bytes));
    if (!block) return nullptr;
    ImageDesc* image = new (block) ImageDesc(layout);
    AttachImagePixels(image, static_cast<uint8_t*>(block) + sizeof(ImageDesc));
    return image;
}
