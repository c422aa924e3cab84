// Image descriptor shared by the image codecs, the pixel converters and the render device.
// This header is compiled into both the program and the render-device library: it may include
// only standard headers.
#pragma once

#include <cstddef>
#include <cstdint>

// Pixel kinds of PixelFormat::kind.
enum PixelKind : uint32_t {
    kPixelDirect = 0,  // direct colour: channel masks within a little-endian pixel
    kPixelPalette = 1, // 8-bit palette indices
    kPixelDepth = 4,   // depth buffer (red = z mask, green = stencil mask)
    kPixelBump = 5,    // bump map (red = du, green = dv, alpha = luminance)
    kPixelDXT1 = 11,   // compressed 4 x 4 blocks, 8 bytes a block
    kPixelDXT2 = 12,   // compressed 4 x 4 blocks, 16 bytes a block (as DXT3 to DXT5)
    kPixelDXT3 = 13,
    kPixelDXT4 = 14,
    kPixelDXT5 = 15,
};

inline constexpr bool IsCompressedKind(uint32_t kind) { return kind >= kPixelDXT1 && kind <= kPixelDXT5; }
// Bytes of one 4 x 4 block of a compressed kind, 0 for other kinds.
inline constexpr uint32_t CompressedBlockBytes(uint32_t kind)
{
    return kind == kPixelDXT1 ? 8u : IsCompressedKind(kind) ? 16u : 0u;
}

// One colour channel: a mask, the length of its run of one bits and the index of its lowest bit.
struct ChannelDesc {
    uint32_t mask = 0;
    uint32_t bits = 0;
    uint32_t shift = 0;

    friend bool operator==(const ChannelDesc&, const ChannelDesc&) = default;
};

// Builds a channel from its mask (bits counted from the lowest set bit up to the first zero).
ChannelDesc MakeChannel(uint32_t mask);

struct PixelFormat {
    uint32_t bitsPerPixel = 0; // 0 for the compressed kinds
    uint32_t kind = kPixelDirect;
    ChannelDesc red;
    ChannelDesc green;
    ChannelDesc blue;
    ChannelDesc alpha;

    // Two formats are the same when all fourteen words are equal.
    friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

// Direct-colour format from its masks.
PixelFormat MakePixelFormat(uint32_t bitsPerPixel, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                            uint32_t alphaMask = 0);
// Format of a kind without channels (palette indices, compressed blocks): 8 bits for palettes, 0 for blocks.
PixelFormat MakeKindFormat(uint32_t kind);

// The formats the engine meets most.
namespace pixel_formats {
PixelFormat R8G8B8();   // 24 bits, bytes blue, green, red
PixelFormat X8R8G8B8(); // 32 bits, no alpha
PixelFormat A8R8G8B8();
PixelFormat R5G6B5();
PixelFormat X1R5G5B5();
PixelFormat A1R5G5B5();
PixelFormat A4R4G4B4();
PixelFormat Palette8();
} // namespace pixel_formats

inline constexpr uint32_t kMaxImageLevels = 12;
inline constexpr uint32_t kPaletteEntries = 256;
inline constexpr uint32_t kPaletteBytes = kPaletteEntries * 4;

// One mip level: the first byte of its pixels and its pitch. For the compressed kinds the pitch
// holds the total byte size of the level, otherwise the byte distance from one row to the next.
struct ImageLevel {
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
};

// An image: pixel format, palette (256 entries 0xAARRGGBB, or null), size of level 0 and up to twelve
// levels. Level i is level 0 halved i times in each direction, never below 1 pixel. The descriptor
// does not own its pixels.
struct ImageDesc {
    PixelFormat format;
    uint32_t* palette = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levelCount = 0;
    ImageLevel levels[kMaxImageLevels];
};

// Size of level i of an image of level-0 size width x height (never below 1).
inline constexpr uint32_t LevelDimension(uint32_t size, uint32_t level)
{
    return level >= 32 ? 1u : ((size >> level) ? (size >> level) : 1u);
}

// Bytes of one pixel of a format: (bitsPerPixel + 7) / 8.
inline constexpr uint32_t BytesPerPixel(const PixelFormat& f) { return (f.bitsPerPixel + 7) / 8; }

// Row pitch of w pixels of bytesPerPixel bytes, padded to a multiple of 8. 0 when it does not fit
// into the signed 32-bit pitch.
uint32_t PaddedPitch(uint64_t width, uint32_t bytesPerPixel);

// Bytes of a compressed level of w x h pixels: whole 4 x 4 blocks, rounded up (a 2 x 2 DXT1 level
// is one 8-byte block). 0 for kinds that are not compressed.
uint64_t CompressedLevelBytes(uint32_t kind, uint32_t width, uint32_t height);

// Byte size of level i as laid out by LayoutImage: the pitch slot for the compressed kinds,
// otherwise pitch x level height. 0 for a level that does not exist.
uint64_t ImageLevelBytes(const ImageDesc& image, uint32_t level);

// Bytes of all levels (and the 1024-byte palette for kind 1) of a descriptor filled by LayoutImage.
uint64_t ImageDataBytes(const ImageDesc& image);

// Fills out with the layout of an image of the given format and size in one memory block: rows
// padded to 8 bytes, levels back to back (kind 1: 1024 palette bytes first). levels 0 means 1; the
// chain stops at the first level that is 1 pixel (1 block for the compressed kinds) in either
// direction. With allocate set, takes the block from the C heap (free it with std::free), fills the
// level pointers and returns it; otherwise, or when the heap is exhausted, returns null with the
// format, size, level count and pitches set and every pointer null. Zero or too large sizes give
// null and an all-zero descriptor.
void* LayoutImage(ImageDesc* out, const PixelFormat& format, uint32_t width, uint32_t height, uint32_t levels,
                  bool allocate);

// Sets the level (and palette) pointers of a descriptor laid out by LayoutImage to a block of
// ImageDataBytes(image) bytes at data.
void AttachImagePixels(ImageDesc* image, void* data);

// One heap block holding the descriptor followed by its pixels (std::free releases both).
// Null when the size is zero or too large or the heap is exhausted.
ImageDesc* AllocateImage(const PixelFormat& format, uint32_t width, uint32_t height, uint32_t levels);
