// Pixel converters specialised per format pair through templates, the level copy and row helpers.
#include "image/PixelConvert.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace {

using PixelFn = PixelConverter::PixelFn;
using RowFn = PixelConverter::RowFn;

// Bytes of one pixel of a direct-colour or palette format: 1 up to 8 bits, 2 up to 16, 3 up to 24, else 4.
uint32_t PixelWidth(uint32_t bitsPerPixel)
{
    if (bitsPerPixel <= 8) return 1;
    if (bitsPerPixel <= 16) return 2;
    if (bitsPerPixel <= 24) return 3;
    return 4;
}

template <int N>
inline uint32_t Load(const uint8_t* p)
{
    if constexpr (N == 1)
        return p[0];
    else if constexpr (N == 2)
        return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    else if constexpr (N == 3)
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    else
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

template <int N>
inline void Store(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    if constexpr (N >= 2) p[1] = static_cast<uint8_t>(v >> 8);
    if constexpr (N >= 3) p[2] = static_cast<uint8_t>(v >> 16);
    if constexpr (N >= 4) p[3] = static_cast<uint8_t>(v >> 24);
}

// Moves one channel so that its top bit lands on the destination channel's top bit.
inline uint32_t MoveChannel(const PixelConverter& c, uint32_t v, int i)
{
    return static_cast<uint32_t>((uint64_t(v & c.srcMask[i]) << c.shiftLeft[i]) >> c.shiftRight[i]) & c.dstMask[i];
}

// Identical formats: the bytes are copied.
template <int S, int D>
struct CopyOp {
    static void Pixel(const PixelConverter&, uint8_t* dst, const uint8_t* src) { std::memcpy(dst, src, S); }
};

// Palette index looked up in the table (the palette itself, or the palette in destination format).
template <int S, int D>
struct PaletteOp {
    static void Pixel(const PixelConverter& c, uint8_t* dst, const uint8_t* src) { Store<D>(dst, c.table[src[0]]); }
};

// Same colour masks: the value is kept, opaque alpha OR-ed in.
template <int S, int D>
struct SameMaskOp {
    static void Pixel(const PixelConverter& c, uint8_t* dst, const uint8_t* src)
    {
        Store<D>(dst, Load<S>(src) | c.orMask);
    }
};

// Every channel moved on its own; alpha moved the same way or expanded through the table.
template <int S, int D, bool AlphaTable>
struct GeneralOp {
    static void Pixel(const PixelConverter& c, uint8_t* dst, const uint8_t* src)
    {
        uint32_t v = Load<S>(src);
        uint32_t out = MoveChannel(c, v, 0) | MoveChannel(c, v, 1) | MoveChannel(c, v, 2) | c.orMask;
        if constexpr (AlphaTable)
            out |= c.table[(v & c.alphaMask) >> c.alphaShift];
        else
            out |= MoveChannel(c, v, 3);
        Store<D>(dst, out);
    }
};
template <int S, int D>
using GeneralShiftOp = GeneralOp<S, D, false>;
template <int S, int D>
using GeneralTableOp = GeneralOp<S, D, true>;

template <class Op, int S, int D>
void ConvertRowT(const PixelConverter& c, uint8_t* dst, const uint8_t* src, uint32_t count, uint64_t xStep)
{
    if (xStep == 65536) {
        for (uint32_t x = 0; x < count; ++x) Op::Pixel(c, dst + size_t(x) * D, src + size_t(x) * S);
        return;
    }
    uint64_t acc = 0;
    for (uint32_t x = 0; x < count; ++x) {
        Op::Pixel(c, dst, src + (acc >> 16) * S);
        dst += D;
        acc += xStep;
    }
}

// ---------------------------------------------------------------- fixed formats
//
// The common formats get rows whose masks and shifts are constants, so the compiler can unroll
// and vectorise them (texture loading converts whole levels through them). Each takes the same
// decisions and does the same arithmetic as the general converter built for the pair, so the
// pixels are the same; the converter's per-pixel function stays the general one.

struct FixedFormat {
    int bytes;
    uint32_t red, green, blue, alpha;
};

constexpr FixedFormat kFixedFormats[] = {
    {4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, // A8R8G8B8
    {4, 0xFF0000, 0xFF00, 0xFF, 0},          // X8R8G8B8
    {3, 0xFF0000, 0xFF00, 0xFF, 0},          // R8G8B8
    {2, 0xF800, 0x7E0, 0x1F, 0},             // R5G6B5
    {2, 0x7C00, 0x3E0, 0x1F, 0x8000},        // A1R5G5B5
    {2, 0x7C00, 0x3E0, 0x1F, 0},             // X1R5G5B5
    {2, 0xF00, 0xF0, 0xF, 0xF000},           // A4R4G4B4
};
constexpr size_t kFixedCount = sizeof kFixedFormats / sizeof kFixedFormats[0];

// Index in kFixedFormats of a format, or kFixedCount.
size_t FixedIndex(const PixelFormat& f)
{
    using namespace pixel_formats;
    const PixelFormat known[kFixedCount] = {A8R8G8B8(), X8R8G8B8(), R8G8B8(),  R5G6B5(),
                                            A1R5G5B5(), X1R5G5B5(), A4R4G4B4()};
    for (size_t i = 0; i < kFixedCount; ++i)
        if (f == known[i]) return i;
    return kFixedCount;
}

constexpr uint32_t MaskShift(uint32_t m)
{
    uint32_t s = 0;
    while (m && !(m & (1u << s))) ++s;
    return s;
}
constexpr uint32_t MaskBits(uint32_t m)
{
    uint32_t b = 0;
    while (m && MaskShift(m) + b < 32 && (m & (1u << (MaskShift(m) + b)))) ++b;
    return b;
}

// MoveChannel with constant masks.
template <uint32_t SM, uint32_t DM>
inline uint32_t MoveFixed(uint32_t v)
{
    constexpr int k = int(MaskBits(DM) + MaskShift(DM)) - int(MaskBits(SM) + MaskShift(SM));
    if constexpr (k >= 0)
        return static_cast<uint32_t>(uint64_t(v & SM) << k) & DM;
    else
        return ((v & SM) >> -k) & DM;
}

template <FixedFormat S, FixedFormat D>
inline uint32_t ConvertFixed(uint32_t v)
{
    constexpr bool srcAlpha = S.alpha != 0, dstAlpha = D.alpha != 0;
    constexpr bool sameMasks = S.red == D.red && S.green == D.green && S.blue == D.blue;
    if constexpr (sameMasks && !(srcAlpha && dstAlpha)) {
        return v | D.alpha;
    } else {
        uint32_t out = MoveFixed<S.red, D.red>(v) | MoveFixed<S.green, D.green>(v) | MoveFixed<S.blue, D.blue>(v);
        constexpr uint32_t sa = MaskBits(S.alpha), da = MaskBits(D.alpha);
        if constexpr (dstAlpha && !srcAlpha) {
            out |= D.alpha;
        } else if constexpr (srcAlpha && dstAlpha && sa < da && sa < 8) {
            // The expansion table of the general converter, computed.
            constexpr uint32_t srcMax = (1u << sa) - 1;
            constexpr uint64_t dstMax = (uint64_t(1) << da) - 1;
            const uint64_t a = (v & S.alpha) >> MaskShift(S.alpha);
            out |= static_cast<uint32_t>(dstMax * a / srcMax << MaskShift(D.alpha)) & D.alpha;
        } else if constexpr (srcAlpha && dstAlpha) {
            out |= MoveFixed<S.alpha, D.alpha>(v);
        }
        return out;
    }
}

template <int N>
inline uint32_t LoadFast(const uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little && (N == 2 || N == 4)) {
        if constexpr (N == 2) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        } else {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    } else {
        return Load<N>(p);
    }
}

template <int N>
inline void StoreFast(uint8_t* p, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little && N == 2) {
        const uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
    } else if constexpr (std::endian::native == std::endian::little && N == 4) {
        std::memcpy(p, &v, 4);
    } else {
        Store<N>(p, v);
    }
}

template <FixedFormat S, FixedFormat D>
void FixedRow(const PixelConverter&, uint8_t* dst, const uint8_t* src, uint32_t count, uint64_t xStep)
{
    if (xStep == 65536) {
        for (uint32_t x = 0; x < count; ++x)
            StoreFast<D.bytes>(dst + size_t(x) * D.bytes,
                               ConvertFixed<S, D>(LoadFast<S.bytes>(src + size_t(x) * S.bytes)));
        return;
    }
    uint64_t acc = 0;
    for (uint32_t x = 0; x < count; ++x, acc += xStep)
        StoreFast<D.bytes>(dst + size_t(x) * D.bytes,
                           ConvertFixed<S, D>(LoadFast<S.bytes>(src + (acc >> 16) * S.bytes)));
}

// The fixed row from format i to format j (i != j).
template <size_t... I>
RowFn FixedRowFor(size_t i, size_t j, std::index_sequence<I...>)
{
    RowFn fn = nullptr;
    auto pick = [&]<size_t A>(std::integral_constant<size_t, A>) {
        if (A / kFixedCount == i && A % kFixedCount == j)
            fn = &FixedRow<kFixedFormats[A / kFixedCount], kFixedFormats[A % kFixedCount]>;
    };
    (pick(std::integral_constant<size_t, I>{}), ...);
    return fn;
}

template <template <int, int> class Op, int S, int D>
void Install(PixelConverter& c)
{
    c.pixel = &Op<S, D>::Pixel;
    c.row = &ConvertRowT<Op<S, D>, S, D>;
}

template <template <int, int> class Op, int S>
void InstallForDst(PixelConverter& c, uint32_t d)
{
    switch (d) {
    case 1: Install<Op, S, 1>(c); break;
    case 2: Install<Op, S, 2>(c); break;
    case 3: Install<Op, S, 3>(c); break;
    default: Install<Op, S, 4>(c); break;
    }
}

template <template <int, int> class Op>
void InstallFor(PixelConverter& c, uint32_t s, uint32_t d)
{
    switch (s) {
    case 1: InstallForDst<Op, 1>(c, d); break;
    case 2: InstallForDst<Op, 2>(c, d); break;
    case 3: InstallForDst<Op, 3>(c, d); break;
    default: InstallForDst<Op, 4>(c, d); break;
    }
}

const ChannelDesc& Channel(const PixelFormat& f, int i)
{
    switch (i) {
    case 0: return f.red;
    case 1: return f.green;
    case 2: return f.blue;
    default: return f.alpha;
    }
}

// Channel i of a format as the converter uses it: bits and shift recomputed from the mask, so
// that formats whose words disagree with their masks (read from files) stay harmless.
ChannelDesc EffectiveChannel(const PixelFormat& f, int i) { return MakeChannel(Channel(f, i).mask); }

// Top-aligning move of channel i from src to dst.
void SetChannelMove(PixelConverter& c, const PixelFormat& dst, const PixelFormat& src, int i)
{
    const ChannelDesc s = EffectiveChannel(src, i);
    const ChannelDesc d = EffectiveChannel(dst, i);
    c.srcMask[i] = s.mask;
    c.dstMask[i] = d.mask;
    int k = int(d.bits + d.shift) - int(s.bits + s.shift);
    c.shiftLeft[i] = k > 0 ? uint32_t(k) : 0;
    c.shiftRight[i] = k < 0 ? uint32_t(-k) : 0;
}

// An 8-bit palette channel (at bit 'from' of the entry) in a destination channel.
uint32_t PaletteChannel(uint32_t entry, uint32_t from, const ChannelDesc& d)
{
    uint32_t v = (entry >> from) & 0xFF;
    if (d.bits <= 8)
        v >>= (8 - d.bits);
    else
        v <<= (d.bits - 8);
    return static_cast<uint32_t>(uint64_t(v) << d.shift) & d.mask;
}

bool IsArgbMasks(const PixelFormat& f)
{
    return f.red.mask == 0xFF0000 && f.green.mask == 0xFF00 && f.blue.mask == 0xFF;
}

} // namespace

const PixelConverter* GeneratePixelConverter(const PixelFormat& dstFormat, const PixelFormat& srcFormat,
                                             const uint32_t* srcPalette, void* codeArea, uint32_t* table, bool align)
{
    if (!codeArea || !table) return nullptr;
    if (dstFormat.kind != kPixelDirect) return nullptr;
    if (srcFormat.kind != kPixelDirect && srcFormat.kind != kPixelPalette) return nullptr;
    if (dstFormat.bitsPerPixel > 32 || srcFormat.bitsPerPixel > 32) return nullptr;
    if (srcFormat.kind == kPixelPalette && !srcPalette) return nullptr;

    uintptr_t at = reinterpret_cast<uintptr_t>(codeArea);
    uintptr_t boundary = align ? 32 : alignof(PixelConverter);
    at = (at + boundary - 1) & ~(boundary - 1);
    PixelConverter* c = new (reinterpret_cast<void*>(at)) PixelConverter();

    const uint32_t s = srcFormat.kind == kPixelPalette ? 1 : PixelWidth(srcFormat.bitsPerPixel);
    const uint32_t d = PixelWidth(dstFormat.bitsPerPixel);
    c->srcBytes = s;
    c->dstBytes = d;

    // 1. Identical formats.
    if (dstFormat == srcFormat) {
        InstallFor<CopyOp>(*c, s, s);
        c->dstBytes = s;
        return c;
    }

    // 2. Palette indices.
    if (srcFormat.kind == kPixelPalette) {
        if (IsArgbMasks(dstFormat)) {
            c->table = srcPalette;
        } else {
            const ChannelDesc r = EffectiveChannel(dstFormat, 0), g = EffectiveChannel(dstFormat, 1),
                              b = EffectiveChannel(dstFormat, 2);
            for (uint32_t i = 0; i < 256; ++i) {
                uint32_t e = srcPalette[i];
                table[i] =
                    PaletteChannel(e, 16, r) | PaletteChannel(e, 8, g) | PaletteChannel(e, 0, b) | dstFormat.alpha.mask;
            }
            c->table = table;
        }
        InstallFor<PaletteOp>(*c, 1, d);
        return c;
    }

    // 3. Direct colour.
    const bool srcAlpha = srcFormat.alpha.mask != 0;
    const bool dstAlpha = dstFormat.alpha.mask != 0;
    const bool sameMasks = srcFormat.red.mask == dstFormat.red.mask && srcFormat.green.mask == dstFormat.green.mask &&
                           srcFormat.blue.mask == dstFormat.blue.mask;
    // Pairs of common formats convert their rows with constant masks (the same pixels).
    const size_t fixedSrc = FixedIndex(srcFormat), fixedDst = FixedIndex(dstFormat);
    const RowFn fixedRow = fixedSrc < kFixedCount && fixedDst < kFixedCount
                               ? FixedRowFor(fixedSrc, fixedDst, std::make_index_sequence<kFixedCount * kFixedCount>{})
                               : nullptr;
    if (sameMasks && !(srcAlpha && dstAlpha)) {
        c->orMask = dstFormat.alpha.mask;
        InstallFor<SameMaskOp>(*c, s, d);
        if (fixedRow) c->row = fixedRow;
        return c;
    }

    for (int i = 0; i < 3; ++i) SetChannelMove(*c, dstFormat, srcFormat, i);
    const ChannelDesc sa = EffectiveChannel(srcFormat, 3);
    const ChannelDesc da = EffectiveChannel(dstFormat, 3);
    if (dstAlpha && !srcAlpha) {
        c->orMask = dstFormat.alpha.mask;
    } else if (srcAlpha && dstAlpha && sa.bits < da.bits && sa.bits < 8) {
        // Few alpha bits expand to the full destination range.
        const uint32_t srcMax = (1u << sa.bits) - 1;
        const uint64_t dstMax = (uint64_t(1) << da.bits) - 1;
        for (uint32_t a = 0; a < 256; ++a) {
            uint64_t value = a <= srcMax && srcMax ? dstMax * a / srcMax : 0;
            table[a] = static_cast<uint32_t>(value << da.shift) & da.mask;
        }
        c->table = table;
        // Only the run of alpha bits indexes the table (a mask with holes must not reach past it).
        c->alphaMask = ((1u << sa.bits) - 1) << sa.shift;
        c->alphaShift = sa.shift;
        InstallFor<GeneralTableOp>(*c, s, d);
        if (fixedRow) c->row = fixedRow;
        return c;
    } else if (srcAlpha && dstAlpha) {
        SetChannelMove(*c, dstFormat, srcFormat, 3);
    }
    // Alpha only in the source is dropped: its masks stay 0.
    InstallFor<GeneralShiftOp>(*c, s, d);
    if (fixedRow) c->row = fixedRow;
    return c;
}

bool CopyImageLevel(ImageDesc& dst, const ImageDesc& src, const PixelConverter* converter)
{
    if (dst.width == 0 || dst.height == 0 || src.width == 0 || src.height == 0) return false;
    uint8_t* dstPixels = dst.levels[0].pixels;
    const uint8_t* srcPixels = src.levels[0].pixels;
    if (!dstPixels || !srcPixels) return false;

    // Compressed blocks cannot be resampled: only a level of the same kind and size is copied.
    if (IsCompressedKind(src.format.kind) || IsCompressedKind(dst.format.kind)) {
        if (converter || src.format.kind != dst.format.kind || src.width != dst.width || src.height != dst.height ||
            src.levels[0].pitch <= 0 || dst.levels[0].pitch <= 0)
            return false;
        std::memcpy(dstPixels, srcPixels, size_t(std::min(src.levels[0].pitch, dst.levels[0].pitch)));
        return true;
    }

    const uint32_t srcBytes = converter ? converter->srcBytes : PixelWidth(src.format.bitsPerPixel);
    const uint32_t dstBytes = converter ? converter->dstBytes : srcBytes;
    if (!converter && dst.format.bitsPerPixel != 0 && PixelWidth(dst.format.bitsPerPixel) != srcBytes) return false;
    const int64_t srcPitch = src.levels[0].pitch;
    const int64_t dstPitch = dst.levels[0].pitch;
    if (uint64_t(srcPitch < 0 ? -srcPitch : srcPitch) < uint64_t(src.width) * srcBytes) return false;
    if (uint64_t(dstPitch < 0 ? -dstPitch : dstPitch) < uint64_t(dst.width) * dstBytes) return false;

    const uint64_t xStep = uint64_t(src.width) * 65536 / dst.width;
    const uint64_t yStep = uint64_t(src.height) * 65536 / dst.height;
    uint64_t yAcc = 0;
    for (uint32_t y = 0; y < dst.height; ++y, yAcc += yStep) {
        const uint8_t* srcRow = srcPixels + static_cast<ptrdiff_t>(yAcc >> 16) * srcPitch;
        uint8_t* dstRow = dstPixels + static_cast<ptrdiff_t>(y) * dstPitch;
        if (converter) {
            converter->row(*converter, dstRow, srcRow, dst.width, xStep);
        } else if (xStep == 65536) {
            std::memcpy(dstRow, srcRow, size_t(dst.width) * srcBytes);
        } else {
            uint64_t xAcc = 0;
            for (uint32_t x = 0; x < dst.width; ++x, xAcc += xStep)
                std::memcpy(dstRow + size_t(x) * srcBytes, srcRow + (xAcc >> 16) * srcBytes, srcBytes);
        }
    }
    return true;
}

void CopyPixels8(void* dst, const void* src, size_t count) { std::memmove(dst, src, count); }
void CopyPixels16(void* dst, const void* src, size_t count) { std::memmove(dst, src, count * 2); }
void CopyPixels24(void* dst, const void* src, size_t count) { std::memmove(dst, src, count * 3); }
void CopyPixels32(void* dst, const void* src, size_t count) { std::memmove(dst, src, count * 4); }

void FillPixels16(void* dst, uint16_t value, size_t count)
{
    uint8_t* p = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < count; ++i, p += 2) Store<2>(p, value);
}

void FillPixels24(void* dst, uint32_t value, size_t count)
{
    uint8_t* p = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < count; ++i, p += 3) Store<3>(p, value);
}

void FillPixels32(void* dst, uint32_t value, size_t count)
{
    uint8_t* p = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < count; ++i, p += 4) Store<4>(p, value);
}
