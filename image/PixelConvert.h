// Pixel-format conversion: converters specialised for one pair of formats, the level copy that
// resamples through them, and the plain row copies and span fills.
// Compiled into both the program and the render-device library: standard headers only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/ImageDesc.h"

// A converter for one source and destination format. Every decision (case, widths, shifts, masks,
// table use) is taken when it is built; the per-pixel function it holds has no branches.
struct PixelConverter {
    using PixelFn = void (*)(const PixelConverter& self, uint8_t* dst, const uint8_t* src);
    // Converts count pixels: destination pixels are consecutive; the source column of destination
    // pixel x is (x * xStep) >> 16 (16.16 fixed point; 65536 walks the source pixel by pixel).
    using RowFn = void (*)(const PixelConverter& self, uint8_t* dst, const uint8_t* src, uint32_t count,
                           uint64_t xStep);

    PixelFn pixel = nullptr;
    RowFn row = nullptr;
    uint32_t srcBytes = 0; // bytes of one source pixel
    uint32_t dstBytes = 0; // bytes of one destination pixel

    // Parameters of the per-pixel step.
    const uint32_t* table = nullptr; // palette values, the expanded alpha, or the palette itself
    uint32_t orMask = 0;             // OR-ed into every pixel (opaque alpha)
    uint32_t srcMask[4] = {};        // red, green, blue, alpha masks of the source
    uint32_t dstMask[4] = {};
    uint32_t shiftLeft[4] = {}; // channel moves, one of each pair is 0
    uint32_t shiftRight[4] = {};
    uint32_t alphaShift = 0; // source alpha shift for the table lookup
    uint32_t alphaMask = 0;  // source alpha mask for the table lookup

    // Reads one source pixel at src and writes one destination pixel at dst.
    void operator()(uint8_t* dst, const uint8_t* src) const { pixel(*this, dst, src); }
    void ConvertRow(uint8_t* dst, const uint8_t* src, uint32_t count, uint64_t xStep = 65536) const
    {
        row(*this, dst, src, count, xStep);
    }
};

// Bytes of caller memory a converter needs in its code area (room for the 32-byte alignment).
inline constexpr size_t kPixelConverterAreaSize = sizeof(PixelConverter) + 32;

// Caller storage for one converter and its table, kept alive while the converter is used.
struct PixelConverterStorage {
    alignas(32) unsigned char codeArea[kPixelConverterAreaSize];
    uint32_t table[256];
};

// Builds the converter from srcFormat to dstFormat in codeArea (at least kPixelConverterAreaSize
// bytes; align places it on the next 32-byte boundary, otherwise on the converter's own alignment).
// table is caller memory for 256 entries. srcPalette is the source palette for kind 1. Null when
// there is no converter: the destination is not direct colour, the source is neither direct colour
// nor palette indices, a palette source has no palette, or a pixel is wider than 32 bits.
const PixelConverter* GeneratePixelConverter(const PixelFormat& dstFormat, const PixelFormat& srcFormat,
                                             const uint32_t* srcPalette, void* codeArea, uint32_t* table, bool align);
inline const PixelConverter* GeneratePixelConverter(const PixelFormat& dstFormat, const PixelFormat& srcFormat,
                                                    const uint32_t* srcPalette, PixelConverterStorage& storage,
                                                    bool align = true)
{
    return GeneratePixelConverter(dstFormat, srcFormat, srcPalette, storage.codeArea, storage.table, align);
}

// Copies level 0 of src into level 0 of dst, resampling nearest-neighbour to the destination size.
// With a converter every destination pixel is converted from its source pixel; without one the
// source bytes are copied with the source pixel size (compressed images: the level bytes, when both
// have the same kind and size). False when either size is 0 or a pointer is missing.
bool CopyImageLevel(ImageDesc& dst, const ImageDesc& src, const PixelConverter* converter);

// Row copies of count pixels of 1, 2, 3 and 4 bytes.
void CopyPixels8(void* dst, const void* src, size_t count);
void CopyPixels16(void* dst, const void* src, size_t count);
void CopyPixels24(void* dst, const void* src, size_t count);
void CopyPixels32(void* dst, const void* src, size_t count);

// Span fills of count pixels; the 24-bit fill writes the low three bytes of value in order.
void FillPixels16(void* dst, uint16_t value, size_t count);
void FillPixels24(void* dst, uint32_t value, size_t count);
void FillPixels32(void* dst, uint32_t value, size_t count);
