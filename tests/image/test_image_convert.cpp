// Pixel converters, the level copy with resampling, row copies and span fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/PixelConvert.h"

namespace {

using namespace pixel_formats;

// Assembles the value byte by byte, lowest byte first, so it needs no alignment and does not
// depend on the host's byte order: 0x34, 0x12 gives 0x1234. At most 4 bytes fit, since a further
// shift would reach the width of uint32_t.
uint32_t LoadPixel(const uint8_t* p, uint32_t bytes)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// The inverse of LoadPixel. Bits of the value above the given width are dropped, which lets
// callers pass a full 32-bit pattern for a narrower pixel.
void StorePixel(uint8_t* p, uint32_t bytes, uint32_t v)
{
    for (uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Converts one pixel value from src to dst; the destination bytes beyond its width stay 0xCD.
uint32_t Convert(const PixelFormat& dst, const PixelFormat& src, uint32_t value, const uint32_t* palette = nullptr)
{
    PixelConverterStorage storage;
    const PixelConverter* c = GeneratePixelConverter(dst, src, palette, storage);
    EXPECT_NE(c, nullptr);
    // EXPECT_NE records the failure but lets the function run on, so this return keeps the null
    // pointer from being called.
    if (!c) return 0xDEADBEEF;
    uint8_t in[4] = {};
    // Twice the size of a 32-bit pixel, so a store that is too wide lands in the 0xCD guard bytes
    // checked below and not outside the array.
    uint8_t out[8];
    std::memset(out, 0xCD, sizeof out);
    StorePixel(in, c->srcBytes, value);
    (*c)(out, in);
    const uint32_t bytes = (dst.bitsPerPixel + 7) / 8;
    for (uint32_t i = bytes; i < sizeof out; ++i) EXPECT_EQ(out[i], 0xCD) << "wrote past the pixel";
    return LoadPixel(out, bytes);
}

TEST(PixelConverter, KnownPixelsBetweenFormats)
{
    const PixelFormat a4 = A4R4G4B4();
    const PixelFormat rgb24 = R8G8B8();
    // Narrow colour channels widen by shifting up with zero low bits, while alpha is expanded to
    // the full range. In 0x9F84 the digits F, 8, 4 become F0, 80, 40 and alpha 9 becomes 0x99.
    // Narrowing keeps the top bits, so 0x80FF7F10 gives 8, F, 7, 1. Going from 1555 to 565, green
    // 31 becomes 0xF8 and then 62, hence 0xFFDF and not 0xFFFF.
    struct Case {
        const char* what;
        PixelFormat dst, src;
        uint32_t in, out;
    } cases[] = {
        {"565 white widens with zero low bits", X8R8G8B8(), R5G6B5(), 0xFFFF, 0x00F8FCF8},
        {"565 pure red", X8R8G8B8(), R5G6B5(), 0xF800, 0x00F80000},
        {"565 pure green", X8R8G8B8(), R5G6B5(), 0x07E0, 0x0000FC00},
        {"x555 gets its alpha bit", A1R5G5B5(), X1R5G5B5(), 0x1234, 0x9234},
        {"x555 stray top bit kept when no alpha", X1R5G5B5(), R5G6B5(), 0xFFFF, 0x7FFF},
        {"1555 alpha one expands", A8R8G8B8(), A1R5G5B5(), 0xFC1F, 0xFFF800F8},
        {"1555 alpha zero stays zero", A8R8G8B8(), A1R5G5B5(), 0x7C1F, 0x00F800F8},
        {"4444 alpha 9 becomes 0x99", A8R8G8B8(), a4, 0x9F84, 0x99F08040},
        {"4444 alpha 0 to 1555", A1R5G5B5(), a4, 0x0FFF, 0x7BDE},
        {"8888 to 4444 narrows alpha by shifting", a4, A8R8G8B8(), 0x80FF7F10, 0x8F71},
        {"8888 to 565 narrows", R5G6B5(), A8R8G8B8(), 0x12F8FCF8, 0xFFFF},
        {"8888 to 24 bits drops alpha in the store", rgb24, A8R8G8B8(), 0x80123456, 0x123456},
        {"24 bits to 8888 is opaque", A8R8G8B8(), rgb24, 0x123456, 0xFF123456},
        {"8888 to x888 keeps the top byte (same masks)", X8R8G8B8(), A8R8G8B8(), 0x80123456, 0x80123456},
        {"x888 to 1555 opaque", A1R5G5B5(), X8R8G8B8(), 0x00FF0000, 0xFC00},
        {"alpha only in the source is dropped", R5G6B5(), A1R5G5B5(), 0xFFFF, 0xFFDF},
        {"same format copies every byte", a4, a4, 0x1234, 0x1234},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(c.dst, c.src, c.in), c.out) << c.what;
}

TEST(PixelConverter, PaletteSources)
{
    uint32_t palette[256];
    // Alpha is the index itself and the three colour bytes are 1, 2 and 3 times its low six bits.
    // The largest is 63 * 3 = 189, so no byte carries into the next. Entry 200 is 0xC8081018,
    // which would expose swapped or lost bytes.
    for (uint32_t i = 0; i < 256; ++i) palette[i] = 0x01000000u * i + 0x00010203u * (i & 0x3F);
    palette[1] = 0xFFFFFFFF;
    palette[2] = 0xFF808080;
    palette[3] = 0x40FF0000;

    // To the A8R8G8B8 masks the entry itself is the value, alpha included; 24 bits keep three bytes.
    EXPECT_EQ(Convert(X8R8G8B8(), Palette8(), 3, palette), 0x40FF0000u);
    EXPECT_EQ(Convert(A8R8G8B8(), Palette8(), 200, palette), palette[200]);
    EXPECT_EQ(Convert(R8G8B8(), Palette8(), 3, palette), 0xFF0000u);
    // Other masks go through the table; the palette alpha becomes opaque.
    EXPECT_EQ(Convert(R5G6B5(), Palette8(), 1, palette), 0xFFFFu);
    // Each channel is 0x80: 0x80 >> 3 = 16 for red and blue, 0x80 >> 2 = 32 for green, so 16 << 11
    // | 32 << 5 | 16 = 0x8410.
    EXPECT_EQ(Convert(R5G6B5(), Palette8(), 2, palette), 0x8410u);
    // The entry's alpha is 0x40, yet the alpha bit must come out set: 0x8000 plus red 31 << 10
    // gives 0xFC00.
    EXPECT_EQ(Convert(A1R5G5B5(), Palette8(), 3, palette), 0xFC00u);
    EXPECT_EQ(Convert(A4R4G4B4(), Palette8(), 2, palette), 0xF888u);

    // No palette, no converter.
    PixelConverterStorage storage;
    EXPECT_EQ(GeneratePixelConverter(X8R8G8B8(), Palette8(), nullptr, storage), nullptr);
}

TEST(PixelConverter, ChannelWordsThatDisagreeWithTheirMasksAreHarmless)
{
    // Formats read from files may carry any bits and shift words; the masks decide.
    PixelFormat odd = A4R4G4B4();
    // Only the descriptive words change here; the masks stay those of A4R4G4B4. The result must
    // therefore equal the one the plain format gives for 0x9F84, even though a shift by 1000 or 40
    // could not be applied to a 32-bit value.
    odd.red.bits = 200;
    odd.red.shift = 1000;
    odd.alpha.bits = 3;
    odd.alpha.shift = 40;
    EXPECT_EQ(Convert(A8R8G8B8(), odd, 0x9F84), 0x99F08040u);
    // An alpha mask with holes: only its lowest run of bits is alpha.
    PixelFormat holes = MakePixelFormat(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
    // The lowest run of this mask is bits 0 and 1. 0xFFFF has both set and gives alpha 0xFF;
    // 0xFFFC has both clear and gives 0, although it still sets higher bits of the mask.
    holes.alpha.mask = 0xF0C89443u;
    holes.alpha.bits = 2;
    EXPECT_EQ(Convert(A8R8G8B8(), holes, 0xFFFF) >> 24, 0xFFu);
    EXPECT_EQ(Convert(A8R8G8B8(), holes, 0xFFFC) >> 24, 0x00u);
    PixelFormat oddDst = R5G6B5();
    // The same check for the destination side: green must still land at bit 5, where its mask puts
    // it, while the table for the palette is built.
    oddDst.green.shift = 77;
    uint32_t palette[256] = {};
    palette[2] = 0xFF808080;
    EXPECT_EQ(Convert(oddDst, Palette8(), 2, palette), 0x8410u);
}

// Rows of the common formats go through loops made for each pair: they give exactly what the
// per-pixel converter gives, pixel by pixel and resampled, for every 16-bit value and a spread of
// wider ones, and write nothing past the row.
TEST(PixelConverter, RowsMatchThePixelConverterForEveryPair)
{
    const PixelFormat formats[] = {A8R8G8B8(), X8R8G8B8(), R8G8B8(),   R5G6B5(),
                                   A1R5G5B5(), X1R5G5B5(), A4R4G4B4(), Palette8()};
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i) palette[i] = (i * 0x01030507u) ^ 0x80402010u;
    // Exactly the number of 16-bit values, so a two-byte source that stores its own index meets
    // each of them once.
    constexpr uint32_t kCount = 65536;
    for (const PixelFormat& src : formats) {
        for (const PixelFormat& dst : formats) {
            PixelConverterStorage storage;
            const PixelConverter* c = GeneratePixelConverter(dst, src, palette, storage);
            if (dst.kind == kPixelPalette) {
                EXPECT_EQ(c, nullptr);
                continue;
            }
            ASSERT_NE(c, nullptr);
            std::vector<uint8_t> in(size_t(kCount) * c->srcBytes);
            // The multiplier is odd, so for one-byte sources the low byte still runs through all
            // 256 palette indices, while wider pixels get values spread over their whole range.
            for (uint32_t i = 0; i < kCount; ++i)
                StorePixel(&in[size_t(i) * c->srcBytes], c->srcBytes, c->srcBytes == 2 ? i : i * 0x9E3779B9u);
            // Steps are 16.16 fixed point: 65536 moves one source pixel per output pixel, 229376
            // moves 3.5.
            for (const uint64_t xStep : {uint64_t(65536), uint64_t(229376)}) {
                // The product is 2^32 and needs 64 bits. At step 3.5 the count is 18724, and the
                // last pixel read is 18723 * 3.5 = 65530 rounded down, still inside the source
                // row.
                const uint32_t count = uint32_t(uint64_t(kCount) * 65536 / xStep);
                // Both buffers end in eight 0xCD bytes that take part in the comparison, so a row
                // loop writing past its last pixel shows up as a mismatch.
                std::vector<uint8_t> expected(size_t(count) * c->dstBytes + 8, 0xCD), row(expected.size(), 0xCD);
                for (uint32_t x = 0; x < count; ++x)
                    (*c)(&expected[size_t(x) * c->dstBytes], &in[size_t((uint64_t(x) * xStep) >> 16) * c->srcBytes]);
                // Must pick the same source pixels as the loop above, which truncates the
                // position: at step 3.5 outputs 0, 1, 2 read pixels 0, 3, 7.
                c->ConvertRow(row.data(), in.data(), count, xStep);
                const auto diff = std::mismatch(row.begin(), row.end(), expected.begin());
                EXPECT_TRUE(diff.first == row.end())
                    << "formats " << src.bitsPerPixel << "/" << std::hex << src.alpha.mask << " to " << std::dec
                    << dst.bitsPerPixel << "/" << std::hex << dst.alpha.mask << ", step " << std::dec << xStep
                    << ": byte " << (diff.first - row.begin());
            }
        }
    }
}

TEST(PixelConverter, NoConverterForOtherKinds)
{
    PixelConverterStorage storage;
    uint32_t palette[256] = {};
    // Both formats have usable masks and sizes; the kind set afterwards is what must make the
    // generator refuse them.
    PixelFormat depth = MakePixelFormat(32, 0xFFFFFF00u, 0xFF, 0, 0);
    depth.kind = kPixelDepth;
    PixelFormat bump = MakePixelFormat(16, 0xFF, 0xFF00, 0);
    bump.kind = kPixelBump;
    const PixelFormat none[][2] = {
        {Palette8(), X8R8G8B8()}, // destination palette
        {MakeKindFormat(kPixelDXT1), X8R8G8B8()},
        {X8R8G8B8(), MakeKindFormat(kPixelDXT5)},
        {X8R8G8B8(), depth},
        {X8R8G8B8(), bump},
        {Palette8(), Palette8()}, // equal, but the destination is not direct colour
    };
    for (const auto& pair : none) EXPECT_EQ(GeneratePixelConverter(pair[0], pair[1], palette, storage), nullptr);
}

TEST(PixelConverter, AlignedPlacementInCodeArea)
{
    // The extra byte makes up for starting at area + 1, so the generator still has the full area
    // size after that deliberately misaligned address.
    alignas(64) unsigned char area[kPixelConverterAreaSize + 1];
    uint32_t table[256];
    const PixelConverter* c = GeneratePixelConverter(X8R8G8B8(), R5G6B5(), nullptr, area + 1, table, true);
    ASSERT_NE(c, nullptr);
    // The first 32-byte boundary after area + 1 is area + 32. The converter has to move up to it
    // and still end inside the array, which the two checks below confirm.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 32, 0u);
    EXPECT_GE(reinterpret_cast<const unsigned char*>(c), area + 1);
    EXPECT_LE(reinterpret_cast<const unsigned char*>(c + 1), area + sizeof area);
}

// An image of w x h with the given format over a vector.
struct TestImage {
    // The descriptor points into the vector below, so the vector must not be resized. A copy of
    // the descriptor alone shares these pixels and is valid only while this object lives.
    ImageDesc desc;
    std::vector<uint8_t> bytes;
    TestImage(const PixelFormat& f, uint32_t w, uint32_t h, uint32_t pitchExtra = 0)
    {
        desc.format = f;
        desc.width = w;
        desc.height = h;
        desc.levelCount = 1;
        // Pixel bits round up to whole bytes, and the extra bytes become padding at the end of
        // each row: 8 pixels of 565 with 6 extra give a pitch of 22.
        desc.levels[0].pitch = int32_t(w * ((f.bitsPerPixel + 7) / 8) + pitchExtra);
        bytes.assign(size_t(desc.levels[0].pitch) * h, 0xEE);
        desc.levels[0].pixels = bytes.data();
    }
    uint8_t* At(uint32_t x, uint32_t y)
    {
        return desc.levels[0].pixels + size_t(y) * desc.levels[0].pitch +
               size_t(x) * ((desc.format.bitsPerPixel + 7) / 8);
    }
};

TEST(CopyImageLevel, ResamplesNearestNeighbour)
{
    TestImage small(X8R8G8B8(), 4, 4, 4);
    // Row and column are at most 3, so narrowing to 565 shifts them out (3 >> 2 and 3 >> 3 are 0)
    // and each converted pixel is pure red, 0xF800.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) StorePixel(small.At(x, y), 4, 0x00F80000 | (y << 8) | x);

    // Up: every source pixel becomes a 2 x 2 block; through a converter to 565.
    TestImage big(R5G6B5(), 8, 8, 6);
    PixelConverterStorage storage;
    const PixelConverter* c = GeneratePixelConverter(R5G6B5(), X8R8G8B8(), nullptr, storage);
    ASSERT_TRUE(CopyImageLevel(big.desc, small.desc, c));
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(LoadPixel(big.At(x, y), 2), 0xF800u) << x << "," << y;
    // Row padding is not touched.
    EXPECT_EQ(big.At(0, 0)[16], 0xEE);

    // Down without converter: the pixels at even rows and columns.
    TestImage wide(X8R8G8B8(), 8, 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) StorePixel(wide.At(x, y), 4, y * 16 + x);
    TestImage half(X8R8G8B8(), 4, 4);
    ASSERT_TRUE(CopyImageLevel(half.desc, wide.desc, nullptr));
    // Each source value encodes its own position, so the result tells which pixel was read: (3, 1)
    // must hold 2 * 16 + 6 = 38, from column 6 of row 2.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(LoadPixel(half.At(x, y), 4), 2 * y * 16 + 2 * x);

    // Same size, whole rows.
    TestImage same(X8R8G8B8(), 8, 8, 8);
    ASSERT_TRUE(CopyImageLevel(same.desc, wide.desc, nullptr));
    // The pitches differ, 40 against 32 bytes, so rows are compared one at a time over their 32
    // pixel bytes.
    for (uint32_t y = 0; y < 8; ++y) EXPECT_EQ(std::memcmp(same.At(0, y), wide.At(0, y), 32), 0);
}

TEST(CopyImageLevel, RefusesWhatItCannotCopy)
{
    TestImage a(X8R8G8B8(), 4, 4), b(X8R8G8B8(), 4, 4);
    // Only the descriptor is copied in these variants, so one field can be spoiled without
    // changing the image it came from.
    ImageDesc empty = a.desc;
    empty.width = 0;
    EXPECT_FALSE(CopyImageLevel(empty, b.desc, nullptr));
    EXPECT_FALSE(CopyImageLevel(a.desc, empty, nullptr));
    // Different pixel widths cannot be copied without a converter.
    TestImage narrow(R5G6B5(), 4, 4);
    EXPECT_FALSE(CopyImageLevel(narrow.desc, b.desc, nullptr));
    // A destination pitch too short for its rows.
    ImageDesc shortPitch = a.desc;
    // Four 32-bit pixels need 16 bytes per row.
    shortPitch.levels[0].pitch = 8;
    EXPECT_FALSE(CopyImageLevel(shortPitch, b.desc, nullptr));
    ImageDesc noPixels = a.desc;
    noPixels.levels[0].pixels = nullptr;
    EXPECT_FALSE(CopyImageLevel(noPixels, b.desc, nullptr));

    // Compressed levels copy only to the same kind and size.
    std::vector<uint8_t> blocksA(32, 0x5A), blocksB(32, 0);
    ImageDesc da{}, db{};
    da.format = db.format = MakeKindFormat(kPixelDXT1);
    da.width = db.width = da.height = db.height = 8;
    da.levelCount = db.levelCount = 1;
    // For a compressed level the pitch holds the size of the whole level: 8 x 8 pixels are 2 x 2
    // DXT1 blocks of 8 bytes, 32 in all.
    da.levels[0] = {blocksA.data(), 32};
    db.levels[0] = {blocksB.data(), 32};
    EXPECT_TRUE(CopyImageLevel(db, da, nullptr));
    EXPECT_EQ(blocksA, blocksB);
    db.width = 4;
    EXPECT_FALSE(CopyImageLevel(db, da, nullptr));
}

TEST(RowHelpers, CopiesAndFills)
{
    uint8_t src[64], dst[70];
    for (int i = 0; i < 64; ++i) src[i] = uint8_t(i);
    struct {
        void (*copy)(void*, const void*, size_t);
        size_t bytes;
    } copies[] = {{CopyPixels8, 1}, {CopyPixels16, 2}, {CopyPixels24, 3}, {CopyPixels32, 4}};
    for (auto& c : copies) {
        std::memset(dst, 0, sizeof dst);
        c.copy(dst + 1, src, 5); // unaligned destination
        EXPECT_EQ(std::memcmp(dst + 1, src, 5 * c.bytes), 0);
        // The source byte after the fifth pixel is 5, 10, 15 or 20, never zero, so copying one
        // byte too many would change this guard.
        EXPECT_EQ(dst[1 + 5 * c.bytes], 0);
    }
    std::memset(dst, 0, sizeof dst);
    // Three pixels fill bytes 1 to 6, low byte first, and byte 7 is the guard.
    FillPixels16(dst + 1, 0xABCD, 3);
    EXPECT_EQ(dst[1], 0xCD);
    EXPECT_EQ(dst[6], 0xAB);
    EXPECT_EQ(dst[7], 0);
    std::memset(dst, 0, sizeof dst);
    // The top byte 0xFF must not be stored: each pixel is 0x33, 0x22, 0x11, and the final zero in
    // the expected bytes guards the end.
    FillPixels24(dst, 0xFF112233, 3);
    const uint8_t want24[] = {0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0};
    EXPECT_EQ(std::memcmp(dst, want24, sizeof want24), 0);
    std::memset(dst, 0, sizeof dst);
    // Two pixels from offset 2 fill bytes 2 to 9, leaving byte 10 as the guard.
    FillPixels32(dst + 2, 0x01020304, 2);
    EXPECT_EQ(LoadPixel(dst + 2, 4), 0x01020304u);
    EXPECT_EQ(LoadPixel(dst + 6, 4), 0x01020304u);
    EXPECT_EQ(dst[10], 0);
}

} // namespace
