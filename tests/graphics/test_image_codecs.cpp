// BMP, TGA and RDS readers and the TGA writer, on files generated here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "TestUtil.h"
#include "core/io/Stream.h"
#include "graphics/ImageFixtures.h"
#include "graphics/image/ImageCodecs.h"
#include "image/PixelConvert.h"

namespace {

using namespace imagefix;

// The two-call protocol: size without buffer (stream untouched), then the pixels.
struct Loaded {
    // Stays 0 when the sizing call refuses the file; the other fields then keep their defaults.
    size_t size = 0;
    ImageDesc desc;
    // Owns the memory that the level and palette pointers in desc lead into. Moving a Loaded keeps
    // them valid, while a copy's desc would still point into the first buffer.
    std::vector<uint8_t> buffer;
    // Where the second call left the stream; the tests compare it with the file size to see that
    // everything was consumed.
    int64_t endPosition = 0;
};

// Runs both calls of a reader and checks the protocol on the way, so each test using it also tests
// that the sizing call leaves the stream alone and that both calls agree. A startAt above 0 places
// the image in the middle of a stream.
Loaded Load(ImageReader reader, const std::string& file, int64_t startAt = 0)
{
    Loaded l;
    VectorStream s(file);
    s.Seek(startAt);
    ImageDesc probe;
    l.size = reader(s, &probe, nullptr);
    EXPECT_EQ(s.Tell(), startAt) << "sizing call moved the stream";
    EXPECT_TRUE(s.IsOk());
    if (l.size == 0) return l;
    // Filled with a marker instead of zeros, so a byte the reader forgets shows up, and two
    // buffers can be compared whole, row padding included.
    l.buffer.assign(l.size, 0xCC);
    EXPECT_EQ(reader(s, &l.desc, l.buffer.data()), l.size);
    EXPECT_EQ(l.desc.width, probe.width);
    EXPECT_EQ(l.desc.levels[0].pitch, probe.levels[0].pitch);
    EXPECT_TRUE(s.IsOk()) << "reader read past the end";
    l.endPosition = s.Tell();
    return l;
}

// Gathers the bytes of one pixel, lowest first, so 0x11 0x22 0x33 in memory reads 0x332211. Rows
// are found through the level's pitch and the pixel size is rounded up to whole bytes.
uint32_t Pixel(const ImageDesc& d, uint32_t x, uint32_t y, uint32_t level = 0)
{
    const uint32_t bytes = (d.format.bitsPerPixel + 7) / 8;
    const uint8_t* p = d.levels[level].pixels + size_t(y) * d.levels[level].pitch + size_t(x) * bytes;
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// Gives neighbouring pixels different values, so shifted or swapped rows do not pass; the mask
// keeps them within the pixel depth. The first two are 0x010305 and 0x2060A ^ 0x2000 = 0x02260A.
std::vector<uint32_t> Pattern(uint32_t w, uint32_t h, uint32_t mask = 0xFFFFFF)
{
    std::vector<uint32_t> v(size_t(w) * h);
    for (uint32_t i = 0; i < v.size(); ++i) v[i] = (0x10305 * (i + 1) ^ (i << 13)) & mask;
    return v;
}

// ------------------------------------------------------------------------------------------- BMP

TEST(ReadBMP, TwentyFourBitRowsPaddedInFileAndMemory)
{
    BmpSpec s;
    s.width = 5;
    s.height = 3;
    s.pixels = Pattern(5, 3);
    const std::string file = MakeBmp(s);
    Loaded l = Load(ReadBMP, file);
    // A row has 5 * 3 = 15 bytes, padded to 16, and three rows make 48.
    ASSERT_EQ(l.size, 48u);
    EXPECT_EQ(l.desc.format, pixel_formats::R8G8B8());
    EXPECT_EQ(l.desc.levels[0].pitch, 16);
    EXPECT_EQ(l.desc.levelCount, 1u);
    EXPECT_EQ(l.endPosition, int64_t(file.size()));
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(Pixel(l.desc, x, y), s.pixels[y * 5 + x]) << x << "," << y;
}

TEST(ReadBMP, EightBitColourTables)
{
    struct Case {
        uint32_t clrUsed, stored, infoSize, gap;
    } cases[] = {
        {0, 256, 40, 0}, // 0 means 256 entries
        {16, 16, 40, 0}, // short table, rows follow it
        {4, 4, 124, 0},  // a larger info header moves the table
        {2, 2, 40, 10},  // the pixel offset leaves a gap
    };
    // The four cases place the pixel rows at different offsets, so a reader assuming a full table
    // directly behind a 40-byte header would fetch wrong indices.
    for (const Case& c : cases) {
        BmpSpec s;
        s.bits = 8;
        s.width = 3;
        s.height = 2;
        s.clrUsed = c.clrUsed;
        s.paletteEntries = c.stored;
        s.infoSize = c.infoSize;
        s.gap = c.gap;
        s.palette = Pattern(c.stored, 1);
        // Only indices 0 and 1 are used, as the smallest table has just two entries.
        s.pixels = {0, 1, 1, 1, 0, 1};
        Loaded l = Load(ReadBMP, MakeBmp(s));
        // The palette is given out at full size, 256 * 4 = 1024 bytes, however short the stored
        // table; two rows of 3 bytes padded to 8 add 16.
        ASSERT_EQ(l.size, 1024u + 16u) << c.clrUsed;
        EXPECT_EQ(l.desc.format, pixel_formats::Palette8());
        ASSERT_EQ(l.desc.palette, reinterpret_cast<uint32_t*>(l.buffer.data()));
        EXPECT_EQ(l.desc.levels[0].pixels, l.buffer.data() + 1024);
        // Stored colours come back with the alpha byte set to opaque, and entries the file does
        // not give are white.
        for (uint32_t i = 0; i < 256; ++i)
            EXPECT_EQ(l.desc.palette[i], i < c.stored ? 0xFF000000u | s.palette[i] : 0xFFFFFFFFu) << i;
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(Pixel(l.desc, i % 3, i / 3), s.pixels[i]);
    }
}

TEST(ReadBMP, RefusesUnsupportedAndInconsistentHeaders)
{
    // Starts each entry from a sound 4 x 4 picture, so that a refusal is due to the one field
    // changed after it.
    auto base = [] {
        BmpSpec s;
        s.width = 4;
        s.height = 4;
        s.pixels = Pattern(4, 4);
        return s;
    };
    std::vector<std::pair<const char*, std::string>> files;
    BmpSpec s = base();
    s.bits = 32;
    files.push_back({"32-bit", MakeBmp(s)});
    s = base();
    s.compression = 1;
    files.push_back({"compressed", MakeBmp(s)});
    s = base();
    s.height = -4;
    files.push_back({"top-down (negative height)", MakeBmp(s)});
    s = base();
    s.width = 0;
    files.push_back({"zero width", MakeBmp(s)});
    s = base();
    s.bits = 8;
    s.clrUsed = 300;
    files.push_back({"more than 256 colours", MakeBmp(s)});
    s = base();
    s.infoSize = 12;
    files.push_back({"old core header", MakeBmp(s)});
    s = base();
    s.offBitsOverride = 0x7FFFFFF0;
    files.push_back({"pixel offset past the end", MakeBmp(s)});
    std::string notBmp = MakeBmp(base());
    notBmp[0] = 'X';
    files.push_back({"signature", notBmp});
    files.push_back({"empty", ""});
    for (auto& [what, file] : files) {
        VectorStream stream(file);
        ImageDesc d;
        // A stale value, to show that a refusal also resets the caller's descriptor.
        d.width = 7;
        EXPECT_EQ(ReadBMP(stream, &d, nullptr), 0u) << what;
        EXPECT_EQ(d.width, 0u) << what;
        // Position and state stay as they were, so a caller can go on to use the same stream after
        // a refusal.
        EXPECT_EQ(stream.Tell(), 0) << what;
        EXPECT_TRUE(stream.IsOk()) << what;
    }
}

// -------------------------------------------------------------------------------------------- TGA

TEST(ReadTGA, BottomUpAndTopDownGiveTheSameMemory)
{
    for (uint32_t depth : {16u, 24u, 32u}) {
        TgaSpec s;
        s.width = 7;
        s.height = 3;
        s.depth = depth;
        // For 16 bits the mask leaves out the top bit, which is not part of a 5-5-5 colour.
        const auto px = Pattern(7, 3, depth == 16 ? 0x7FFF : depth == 24 ? 0xFFFFFF : 0xFFFFFFFF);
        Loaded up = Load(ReadTGA, MakeTgaRaw(s, px));
        // Bit 0x20 of the descriptor means that the first stored row is the top one.
        s.descriptor = 0x20;
        Loaded down = Load(ReadTGA, MakeTgaRaw(s, px));
        // Rows are padded to 8 bytes: 14 becomes 16, 21 becomes 24 and 28 becomes 32, each times
        // three rows.
        ASSERT_EQ(up.size, size_t((7 * depth / 8 + 7) & ~7u) * 3) << depth;
        // Comparing whole buffers makes the pixel check on one of them enough for both.
        EXPECT_EQ(up.buffer, down.buffer) << depth;
        for (uint32_t i = 0; i < px.size(); ++i) EXPECT_EQ(Pixel(down.desc, i % 7, i / 7), px[i]);
        const PixelFormat want = depth == 16   ? pixel_formats::X1R5G5B5()
                                 : depth == 24 ? pixel_formats::R8G8B8()
                                               : pixel_formats::X8R8G8B8();
        EXPECT_EQ(up.desc.format, want) << depth;
    }
}

TEST(ReadTGA, AlphaBitsChooseTheFormat)
{
    // The low four bits of the descriptor count the alpha bits. 8 of them at 32-bit depth and 1 at
    // 16-bit give a format with alpha; 3 at 32-bit is read as having none, and the last three
    // pairs are refused.
    struct Case {
        uint32_t depth, descriptor;
        PixelFormat want;
        bool ok;
    } cases[] = {
        {32, 0x08, pixel_formats::A8R8G8B8(), true},
        {32, 0x00, pixel_formats::X8R8G8B8(), true}, // no alpha bits: no alpha channel
        {32, 0x03, pixel_formats::X8R8G8B8(), true},
        {16, 0x01, pixel_formats::A1R5G5B5(), true},
        {16, 0x08, {}, false},
        {24, 0x08, {}, false},
        {8, 0x04, {}, false},
    };
    for (const Case& c : cases) {
        TgaSpec s;
        s.width = 2;
        s.height = 2;
        s.depth = c.depth;
        s.descriptor = c.descriptor;
        // 8-bit pixels go with the greyscale type 3, the others with true colour, type 2.
        s.imageType = c.depth == 8 ? 3 : 2;
        Loaded l = Load(ReadTGA, MakeTgaRaw(s, {1, 2, 3, 4}));
        EXPECT_EQ(l.size != 0, c.ok) << c.depth << "/" << c.descriptor;
        if (c.ok) {
            EXPECT_EQ(l.desc.format, c.want) << c.depth << "/" << c.descriptor;
        }
    }
}

TEST(ReadTGA, RunLengthPacketsStopAtRowEnds)
{
    TgaSpec s;
    s.imageType = 10;
    s.width = 4;
    s.height = 2;
    s.depth = 24;
    s.descriptor = 0x20;
    Bytes b;
    b.Raw(MakeTgaHeader(s));
    // The low seven bits hold the count less one. Six pixels do not fit a row of four; the two
    // left over are dropped and not carried into row 1.
    b.U8(0x80 | 5).U8(0x11).U8(0x22).U8(0x33);      // repeat 6: fills row 0 only
    b.U8(0x01).U8(1).U8(2).U8(3).U8(4).U8(5).U8(6); // raw 2
    b.U8(0x80 | 1).U8(0xAA).U8(0xBB).U8(0xCC);      // repeat 2
    Loaded l = Load(ReadTGA, b.data);
    // 4 * 3 = 12 bytes a row, padded to 16, times two rows.
    ASSERT_EQ(l.size, 32u);
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(Pixel(l.desc, x, 0), 0x332211u);
    EXPECT_EQ(Pixel(l.desc, 0, 1), 0x030201u);
    EXPECT_EQ(Pixel(l.desc, 1, 1), 0x060504u);
    EXPECT_EQ(Pixel(l.desc, 2, 1), 0xCCBBAAu);
    EXPECT_EQ(Pixel(l.desc, 3, 1), 0xCCBBAAu);
    EXPECT_EQ(l.endPosition, int64_t(b.data.size()));

    // The same picture stored bottom-up.
    s.descriptor = 0;
    Bytes u;
    u.Raw(MakeTgaHeader(s));
    // Bottom-up files begin with the last row, so the packets of row 1 come first.
    u.U8(0x01).U8(1).U8(2).U8(3).U8(4).U8(5).U8(6).U8(0x81).U8(0xAA).U8(0xBB).U8(0xCC);
    u.U8(0xFF).U8(0x11).U8(0x22).U8(0x33); // a 128-pixel repeat packet clipped to the row
    Loaded up = Load(ReadTGA, u.data);
    EXPECT_EQ(up.buffer, l.buffer);
}

TEST(ReadTGA, RunLengthDataEndingEarlyGivesZeroPixels)
{
    // Enough bytes for the smallest packets of every row, but a raw packet wants more than is there.
    TgaSpec s;
    s.imageType = 11;
    s.width = 128;
    s.height = 4;
    s.depth = 8;
    s.descriptor = 0x20;
    Bytes b;
    // 0x7F announces 128 raw pixels, but 7 follow. The 8 bytes are just enough for four rows of
    // one two-byte repeat packet each, so the sizing call has no ground to refuse.
    b.Raw(MakeTgaHeader(s)).U8(0x7F).Fill(7, 0x42);
    // The readers are called directly because Load expects a good stream after the second call.
    VectorStream stream(b.data);
    ImageDesc d;
    const size_t size = ReadTGA(stream, &d, nullptr);
    // The grey palette takes 1024 bytes; the 128-byte rows need no padding.
    ASSERT_EQ(size, 1024u + 128u * 4);
    std::vector<uint8_t> buffer(size, 0xCC);
    // The full size is returned in spite of the missing data, and the 0xCC marker is overwritten
    // with zeros, even where 7 real bytes were there.
    ASSERT_EQ(ReadTGA(stream, &d, buffer.data()), size);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 128; ++x) ASSERT_EQ(Pixel(d, x, y), 0u);
    // The short read is left in the stream's state for the loader to see.
    EXPECT_EQ(stream.State(), kStreamReadError);
}

TEST(ReadTGA, ColourMapsAndGreyscale)
{
    struct Case {
        // The 300-entry map is longer than 8-bit indices can reach: the excess must be skipped to
        // find the pixels. The last case stores a map with a greyscale type.
        uint32_t type, entryBits, mapLength;
    } cases[] = {{1, 24, 4}, {1, 32, 4}, {1, 16, 4}, {1, 15, 4}, {1, 24, 300}, {9, 24, 4}, {3, 0, 0}, {11, 24, 2}};
    for (const Case& c : cases) {
        TgaSpec s;
        s.mapType = c.mapLength ? 1 : 0;
        s.imageType = c.type;
        s.mapLength = c.mapLength;
        s.mapEntryBits = c.entryBits;
        s.width = 3;
        s.height = 2;
        s.depth = 8;
        // The id bytes sit between header and map, so a reader that did not skip them would
        // misread both map and pixels.
        s.idLength = 5;
        s.descriptor = 0x20;
        Bytes map;
        for (uint32_t i = 0; i < c.mapLength; ++i) {
            if (c.entryBits <= 16)
                map.U16(0x7C00 >> (i % 3 * 5)); // red, green, blue, red...
            else
                map.U8(i).U8(2 * i).U8(3 * i);
            // The fourth byte of a 32-bit entry is not taken over: the palette expected below is
            // opaque.
            if (c.entryBits == 32) map.U8(0x12);
        }
        const std::vector<uint32_t> idx = {0, 1, 2, 3, 2, 1};
        std::string file;
        if (c.type == 9 || c.type == 11) {
            Bytes rle;
            // Three packets hold the same six indices: 3 raw pixels, a repeat of 1, then 2 raw.
            // None crosses the row end after the third pixel.
            rle.U8(0x02).U8(0).U8(1).U8(2).U8(0x80).U8(3).U8(0x01).U8(2).U8(1);
            file = MakeTgaHeader(s) + map.data + rle.data;
        } else {
            file = MakeTgaRaw(s, idx, map.data);
        }
        Loaded l = Load(ReadTGA, file);
        ASSERT_EQ(l.size, 1024u + 16u) << c.type << "/" << c.entryBits;
        EXPECT_EQ(l.desc.palette, reinterpret_cast<uint32_t*>(l.buffer.data()));
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(Pixel(l.desc, i % 3, i / 3), idx[i]) << c.type;
        // Greyscale types get a ramp from black to white even when the file holds a map. Entries
        // beyond a stored map are 0, unlike the white that ReadBMP uses.
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t want;
            if (c.type == 3 || c.type == 11)
                want = 0xFF000000u + i * 0x010101u;
            else if (i >= c.mapLength)
                want = 0;
            else if (c.entryBits <= 16)
                want = 0xFF000000u | (0xF80000u >> (i % 3 * 8));
            else
                want = 0xFF000000u | (3 * i & 0xFF) << 16 | (2 * i & 0xFF) << 8 | (i & 0xFF);
            // Five-bit channels are shifted up, not stretched: 31 becomes 0xF8. Map bytes run
            // blue, green, red, so entry 100 of the long map has blue 100, green 200 and red 300 &
            // 0xFF = 44.
            ASSERT_EQ(l.desc.palette[i], want) << c.type << "/" << c.entryBits << " entry " << i;
        }
    }
}

TEST(ReadTGA, UnsupportedImageTypeGivesZeroPixels)
{
    TgaSpec s;
    s.imageType = 3; // greyscale type with a 16-bit depth
    s.width = 3;
    s.height = 5;
    s.depth = 16;
    Loaded l = Load(ReadTGA, MakeTgaHeader(s));
    // 3 * 2 = 6 bytes a row, padded to 8, times five rows, although the file ends with its header.
    ASSERT_EQ(l.size, 8u * 5);
    for (uint8_t b : l.buffer) ASSERT_EQ(b, 0);
    // But a type without data may not ask for a huge block.
    s.width = 65535;
    s.height = 65535;
    s.depth = 32;
    // At 4 bytes a pixel this would be about 17 thousand million bytes, asked for by 18 bytes of
    // file.
    EXPECT_EQ(Load(ReadTGA, MakeTgaHeader(s)).size, 0u);
}

TEST(ReadTGA, RefusesBadHeadersAndShortData)
{
    TgaSpec s;
    s.width = 4;
    s.height = 4;
    const std::string good = MakeTgaRaw(s, Pattern(4, 4));
    std::vector<std::pair<const char*, std::string>> files;
    TgaSpec z = s;
    z.width = 0;
    files.push_back({"zero width", MakeTgaRaw(z, {})});
    z = s;
    z.height = 0;
    files.push_back({"zero height", MakeTgaRaw(z, {})});
    z = s;
    z.depth = 12;
    // The zeros behind the header supply enough data, so the refusal is due to the depth and not
    // to a short file.
    files.push_back({"odd depth", MakeTgaHeader(z) + std::string(64, '\0')});
    z = s;
    z.width = 0x8000; // huge picture in a small file
    // Bytes 12 and 13 of a TGA header are the width, low byte first, so 00 80 reads as 0x8000.
    files.push_back({"big width", MakeTgaRaw(s, Pattern(4, 4)).replace(12, 2, std::string("\x00\x80", 2))});
    z = s;
    z.imageType = 10;
    z.width = 1000;
    z.height = 1000;
    // A packet covers at most 128 pixels, so a row of 1000 needs 8 and the picture 8000 packets;
    // 100 bytes cannot hold them.
    files.push_back({"run-length data far too short", MakeTgaHeader(z) + std::string(100, '\x7F')});
    z = s;
    z.mapLength = 0xFFFF;
    z.mapEntryBits = 32;
    // 65535 entries of 4 bytes are 262140 bytes, against the 64 supplied.
    files.push_back({"colour map past the end", MakeTgaHeader(z) + std::string(64, '\0')});
    // One byte less than the 18 of a TGA header.
    files.push_back({"short header", good.substr(0, 17)});
    for (auto& [what, file] : files) {
        VectorStream stream(file);
        ImageDesc d;
        EXPECT_EQ(ReadTGA(stream, &d, nullptr), 0u) << what;
        EXPECT_EQ(stream.Tell(), 0) << what;
        EXPECT_TRUE(stream.IsOk()) << what;
    }
}

// -------------------------------------------------------------------------------------------- RDS

TEST(ReadRDS, DirectColourLevelsWithStoredRowLengths)
{
    RdsSpec s;
    SetRdsFormat(s, 24, 0, 0xFF0000, 0xFF00, 0xFF, 0);
    s.width = 6;
    s.height = 4;
    // Level 0 rows stored with 2 extra bytes, level 1 rows longer than the pitch, level 2 tight.
    s.sizes = {20, 20, 3};
    Bytes data;
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 6; ++x) data.U8(x).U8(y).U8(0xA0);
        data.U8(0xEE).U8(0xEE);
    }
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 3; ++x) data.U8(x).U8(y).U8(0xB1);
        // 3 * 3 = 9 bytes of pixels plus 11 of filler make the stored 20. The pitch in memory is
        // 16, so copying a whole stored row would run into the next one.
        data.Fill(11, 0xEE);
    }
    data.U8(7).U8(8).U8(9);
    s.levelData = data.data;
    const std::string file = MakeRds(s);
    // The container starts behind four foreign bytes, which shows that the reader counts from
    // where the stream stands and not from its beginning.
    Loaded l = Load(ReadRDS, "junk" + file, 4);
    // Rows of 18, 9 and 3 bytes are padded to 24, 16 and 8, so the levels take 96, 32 and 8 bytes.
    ASSERT_EQ(l.size, 24u * 4 + 16u * 2 + 8u);
    EXPECT_EQ(l.desc.levelCount, 3u);
    EXPECT_EQ(l.desc.format, pixel_formats::R8G8B8());
    EXPECT_EQ(l.desc.levels[0].pitch, 24);
    EXPECT_EQ(l.desc.levels[1].pitch, 16);
    EXPECT_EQ(l.desc.levels[2].pitch, 8);
    EXPECT_EQ(l.endPosition, int64_t(file.size()) + 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(Pixel(l.desc, x, y), 0xA00000u | y << 8 | x);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(Pixel(l.desc, x, y, 1), 0xB10000u | y << 8 | x);
    EXPECT_EQ(Pixel(l.desc, 0, 0, 2), 0x090807u);
    // Levels follow one another without a gap: four rows of 24 bytes are 96.
    EXPECT_EQ(l.desc.levels[1].pixels, l.desc.levels[0].pixels + 96);
}

TEST(ReadRDS, PaletteAndCompressedContainers)
{
    RdsSpec p;
    SetRdsFormat(p, 8, 1, 0, 0, 0, 0);
    p.width = 2;
    p.height = 2;
    p.sizes = {2};
    Bytes pal;
    // An alpha of 0x80, so the check on entry 5 shows that this format keeps the stored alpha
    // where the BMP and TGA readers make entries opaque.
    for (uint32_t i = 0; i < 256; ++i) pal.U32(0x80000000u | i);
    p.palette = pal.data;
    p.levelData = "\x01\x02\x03\x04";
    Loaded l = Load(ReadRDS, MakeRds(p));
    // 1024 bytes of palette and two rows of 2 bytes padded to 8.
    ASSERT_EQ(l.size, 1024u + 16u);
    ASSERT_NE(l.desc.palette, nullptr);
    EXPECT_EQ(l.desc.palette[5], 0x80000005u);
    EXPECT_EQ(Pixel(l.desc, 1, 1), 4u);

    // DXT1 declaring 14 levels: 12 are kept, at the right places.
    RdsSpec d;
    SetRdsFormat(d, 0, kPixelDXT1, 0, 0, 0, 0);
    d.width = 64;
    d.height = 64;
    // For a compressed format the stored size is that of the whole level and not of one row.
    for (uint32_t i = 0; i < 14; ++i)
        d.sizes.push_back(uint32_t(CompressedLevelBytes(kPixelDXT1, LevelDimension(64, i), LevelDimension(64, i))));
    // Each level is filled with its own letter, so its first and last byte show whether it landed
    // at the right place with the right length.
    for (uint32_t i = 0; i < 14; ++i) d.levelData += std::string(d.sizes[i], char('a' + i));
    Loaded c = Load(ReadRDS, MakeRds(d));
    ASSERT_EQ(c.desc.levelCount, 12u);
    size_t total = 0;
    for (uint32_t i = 0; i < 12; ++i) {
        // There are no plain pixel rows here, so the pitch carries the bytes of the whole level.
        EXPECT_EQ(c.desc.levels[i].pitch, int32_t(d.sizes[i]));
        EXPECT_EQ(c.desc.levels[i].pixels, c.buffer.data() + total);
        EXPECT_EQ(c.desc.levels[i].pixels[0], 'a' + i);
        EXPECT_EQ(c.desc.levels[i].pixels[d.sizes[i] - 1], 'a' + i);
        total += d.sizes[i];
    }
    // The two levels dropped take no memory either.
    EXPECT_EQ(c.size, total);
}

TEST(ReadRDS, RefusesInconsistentContainers)
{
    // Rows of 4 * 4 = 16 and 2 * 4 = 8 bytes; with four and two rows the data is 80 bytes long.
    auto valid = [] {
        RdsSpec s;
        SetRdsFormat(s, 32, 0, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
        s.width = 4;
        s.height = 4;
        s.sizes = {16, 8};
        s.levelData = std::string(16 * 4 + 8 * 2, 'x');
        return s;
    };
    // The unchanged container has to load, or the refusals below would prove nothing.
    ASSERT_NE(Load(ReadRDS, MakeRds(valid())).size, 0u);
    std::vector<std::pair<const char*, std::string>> files;
    RdsSpec s = valid();
    s.sizes.clear();
    files.push_back({"no levels", MakeRds(s)});
    s = valid();
    s.sizes = {12, 8}; // a row of 4 pixels needs 16 bytes
    files.push_back({"row shorter than its pixels", MakeRds(s)});
    s = valid();
    s.width = 0;
    files.push_back({"zero width", MakeRds(s)});
    s = valid();
    s.format[0] = 64;
    files.push_back({"pixel wider than 32 bits", MakeRds(s)});
    s = valid();
    s.levelData.resize(s.levelData.size() - 1);
    files.push_back({"level data cut short", MakeRds(s)});
    s = valid();
    // With a compressed format the size entry counts as a whole level, so the large number has to
    // be compared with what is left in the file.
    SetRdsFormat(s, 0, kPixelDXT5, 0, 0, 0, 0);
    s.sizes = {0x7FFFFFF0u};
    files.push_back({"compressed level larger than the file", MakeRds(s)});
    s = valid();
    SetRdsFormat(s, 8, 1, 0, 0, 0, 0);
    s.sizes = {4};
    // 4 rows of 4 bytes are all there, so the missing palette is the only thing wrong.
    s.levelData = std::string(16, 'x');
    files.push_back({"palette missing", MakeRds(s)});
    std::string count = MakeRds(valid());
    // The level count is at byte 72, low byte first, and becomes 0x7FFFFFFF. It has to be refused
    // before it is used to size or walk the list of row lengths.
    count.replace(72, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    files.push_back({"huge level count", count});
    files.push_back({"magic only", "RDS "});
    files.push_back({"other magic", "RDX " + MakeRds(valid()).substr(4)});
    for (auto& [what, file] : files) {
        VectorStream stream(file);
        ImageDesc d;
        EXPECT_EQ(ReadRDS(stream, &d, nullptr), 0u) << what;
        EXPECT_EQ(stream.Tell(), 0) << what;
        EXPECT_TRUE(stream.IsOk()) << what;
    }
}

// --------------------------------------------------------------------- truncation of every format

TEST(ImageReaders, EveryTruncationFailsCleanly)
{
    BmpSpec b24;
    b24.width = 5;
    b24.height = 3;
    b24.pixels = Pattern(5, 3);
    BmpSpec b8;
    b8.bits = 8;
    b8.width = 9;
    b8.height = 2;
    b8.pixels = Pattern(9, 2, 0xFF);
    TgaSpec t;
    t.width = 5;
    t.height = 3;
    t.depth = 32;
    TgaSpec tm;
    tm.imageType = 1;
    tm.mapType = 1;
    tm.mapLength = 3;
    tm.mapEntryBits = 24;
    tm.width = 2;
    tm.height = 2;
    tm.depth = 8;
    RdsSpec r;
    SetRdsFormat(r, 16, 0, 0xF800, 0x7E0, 0x1F, 0);
    r.width = 4;
    r.height = 2;
    r.sizes = {8, 4};
    // Two rows of 4 pixels and one row of 2, at 2 bytes each.
    r.levelData = std::string(8 * 2 + 4, 'q');
    struct Case {
        const char* what;
        ImageReader reader;
        std::string file;
    } cases[] = {
        {"bmp 24", ReadBMP, MakeBmp(b24)},
        {"bmp 8", ReadBMP, MakeBmp(b8)},
        {"tga 32", ReadTGA, MakeTgaRaw(t, Pattern(5, 3, 0xFFFFFFFF))},
        {"tga mapped", ReadTGA, MakeTgaRaw(tm, {0, 1, 2, 1}, std::string(9, 'm'))},
        {"rds", ReadRDS, MakeRds(r)},
    };
    for (const Case& c : cases) {
        // Only a file that loads when whole makes the failures of its shortened copies meaningful.
        ASSERT_NE(Load(c.reader, c.file).size, 0u) << c.what;
        // The lengths run from 0 to one byte short. The sizing call alone must notice the missing
        // data, so a caller never allocates memory for a file that is cut off.
        for (size_t n = 0; n < c.file.size(); ++n) {
            VectorStream stream(c.file.substr(0, n));
            ImageDesc d;
            ASSERT_EQ(c.reader(stream, &d, nullptr), 0u) << c.what << " cut at " << n;
            ASSERT_EQ(stream.Tell(), 0);
            ASSERT_TRUE(stream.IsOk());
        }
    }
}

TEST(ImageReaders, ReadImageBlockHoldsDescriptorAndPixels)
{
    TgaSpec s;
    s.width = 3;
    s.height = 2;
    s.depth = 24;
    const auto px = Pattern(3, 2);
    VectorStream stream(MakeTgaRaw(s, px));
    // Descriptor and pixels share one block from malloc, so a single free releases both and the
    // pixels must not outlive the descriptor.
    std::unique_ptr<ImageDesc, decltype(&std::free)> image(ReadImageBlock(ReadTGA, stream), &std::free);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->levels[0].pixels, reinterpret_cast<uint8_t*>(image.get()) + sizeof(ImageDesc));
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(Pixel(*image, i % 3, i / 3), px[i]);
    VectorStream bad("nothing");
    EXPECT_EQ(ReadImageBlock(ReadTGA, bad), nullptr);
}

// ----------------------------------------------------------------------------------------- WriteTGA

struct OwnedImage {
    // Its pointers lead into block. A copy of desc owns nothing and is valid only as long as this
    // object is.
    ImageDesc desc;
    std::unique_ptr<void, decltype(&std::free)> block{nullptr, &std::free};
    // Lets LayoutImage allocate the pixels and zeroes them, so unset pixels have a known value.
    // The allocation can fail and leave block null, which the round trip test checks before using
    // it.
    OwnedImage(const PixelFormat& f, uint32_t w, uint32_t h, uint32_t levels = 1)
    {
        block.reset(LayoutImage(&desc, f, w, h, levels, true));
        if (block) std::memset(block.get(), 0, ImageDataBytes(desc));
    }
    // The counterpart of Pixel: writes the low bytes of v, lowest first, with the same pitch and
    // size arithmetic. Coordinates are not checked.
    void Set(uint32_t x, uint32_t y, uint32_t v, uint32_t level = 0)
    {
        const uint32_t bytes = (desc.format.bitsPerPixel + 7) / 8;
        uint8_t* p = desc.levels[level].pixels + size_t(y) * desc.levels[level].pitch + size_t(x) * bytes;
        for (uint32_t i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
    }
};

TEST(WriteTGA, RoundTripsThroughReadTGA)
{
    // bits is the depth asked of WriteTGA, 0 meaning the one that suits the format; in is the
    // pixel stored and out the one expected after reading back. White in 5-6-5, 0xFFFF, becomes
    // 0x7FFF because green loses its lowest bit and the top bit is unused.
    struct Case {
        const char* what;
        PixelFormat format;
        uint32_t bits;
        uint8_t depth, descriptor;
        PixelFormat readBack;
        uint32_t in, out;
    } cases[] = {
        {"32-bit with alpha", pixel_formats::A8R8G8B8(), 0, 32, 0x28, pixel_formats::A8R8G8B8(), 0x80123456,
         0x80123456},
        {"same, asked for 24 bits", pixel_formats::A8R8G8B8(), 24, 24, 0x20, pixel_formats::R8G8B8(), 0x80123456,
         0x123456},
        {"32-bit without alpha", pixel_formats::X8R8G8B8(), 0, 32, 0x20, pixel_formats::X8R8G8B8(), 0x00ABCDEF,
         0x00ABCDEF},
        {"565 becomes x555", pixel_formats::R5G6B5(), 0, 16, 0x20, pixel_formats::X1R5G5B5(), 0xFFFF, 0x7FFF},
        {"1555 keeps its alpha bit", pixel_formats::A1R5G5B5(), 0, 16, 0x21, pixel_formats::A1R5G5B5(), 0x8421, 0x8421},
        {"24 to 32", pixel_formats::R8G8B8(), 32, 32, 0x20, pixel_formats::X8R8G8B8(), 0x010203, 0x010203},
    };
    for (const Case& c : cases) {
        OwnedImage img(c.format, 5, 3);
        ASSERT_TRUE(img.block);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 5; ++x) img.Set(x, y, (x == 2 && y == 1) ? c.in : 0);
        VectorStream out;
        ASSERT_TRUE(WriteTGA(out, img.desc, 0, c.bits)) << c.what;
        ASSERT_GE(out.bytes.size(), 18u);
        // In the 18-byte header, byte 2 is the image type, 16 the depth and 17 the descriptor:
        // 0x20 for top-down rows plus the number of alpha bits.
        EXPECT_EQ(uint8_t(out.bytes[2]), 2) << c.what;
        EXPECT_EQ(uint8_t(out.bytes[16]), c.depth) << c.what;
        EXPECT_EQ(uint8_t(out.bytes[17]), c.descriptor) << c.what;
        // File rows are not padded and nothing follows them: 15 pixels at 24 bits give 18 + 45 =
        // 63 bytes.
        EXPECT_EQ(out.bytes.size(), 18u + 15u * c.depth / 8) << c.what;
        Loaded l = Load(ReadTGA, out.bytes);
        ASSERT_EQ(l.size, size_t((5 * c.depth / 8 + 7) & ~7u) * 3) << c.what;
        EXPECT_EQ(l.desc.format, c.readBack) << c.what;
        EXPECT_EQ(Pixel(l.desc, 2, 1), c.out) << c.what;
        // One pixel is set and its left neighbour is not, so a picture shifted by a column is
        // caught.
        EXPECT_EQ(Pixel(l.desc, 1, 1), 0u) << c.what;
    }
}

TEST(WriteTGA, PaletteImagesKeepTheirPalette)
{
    OwnedImage img(pixel_formats::Palette8(), 3, 2);
    // Larger entries carry past 24 bits, which is why the comparison below masks the product.
    for (uint32_t i = 0; i < 256; ++i) img.desc.palette[i] = 0x40000000u | i * 0x010203u;
    for (uint32_t i = 0; i < 6; ++i) img.Set(i % 3, i / 3, i * 40);
    VectorStream out;
    ASSERT_TRUE(WriteTGA(out, img.desc, 0, 0));
    // The header, 256 palette entries of 3 bytes and six index bytes.
    EXPECT_EQ(out.bytes.size(), 18u + 768u + 6u);
    // Byte 1 tells that a colour map is present, byte 2 gives the colour-mapped type and byte 7
    // the bits of a map entry.
    EXPECT_EQ(uint8_t(out.bytes[1]), 1);
    EXPECT_EQ(uint8_t(out.bytes[2]), 1);
    EXPECT_EQ(uint8_t(out.bytes[7]), 24);
    Loaded l = Load(ReadTGA, out.bytes);
    ASSERT_NE(l.size, 0u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(Pixel(l.desc, i % 3, i / 3), i * 40);
    // With 24-bit entries the stored alpha of 0x40 is lost, and ReadTGA gives opaque colours back.
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(l.desc.palette[i], 0xFF000000u | (i * 0x010203u & 0xFFFFFF));

    // Asked for 24 bits, the palette is applied.
    VectorStream rgb;
    ASSERT_TRUE(WriteTGA(rgb, img.desc, 0, 24));
    Loaded c = Load(ReadTGA, rgb.bytes);
    // Pixel (1, 0) holds index 40, whose colour is 40 * 0x010203 = 0x285078.
    EXPECT_EQ(Pixel(c.desc, 1, 0), (40 * 0x010203u) & 0xFFFFFF);
}

TEST(WriteTGA, MipLevelsAndRefusals)
{
    OwnedImage img(pixel_formats::X8R8G8B8(), 8, 4, 3);
    ASSERT_EQ(img.desc.levelCount, 3u);
    img.Set(1, 0, 0x00FF00FF, 2);
    VectorStream out;
    // Level 2 of an 8 x 4 picture is 2 x 1 and is written as a picture of its own.
    ASSERT_TRUE(WriteTGA(out, img.desc, 2, 0));
    Loaded l = Load(ReadTGA, out.bytes);
    EXPECT_EQ(l.desc.width, 2u);
    EXPECT_EQ(l.desc.height, 1u);
    EXPECT_EQ(Pixel(l.desc, 1, 0), 0x00FF00FFu);

    // Nothing is written for what cannot be written.
    OwnedImage dxt(MakeKindFormat(kPixelDXT1), 8, 8);
    // Copies of the descriptor, so clearing a pointer leaves img whole for the last check.
    ImageDesc noPixels = img.desc;
    noPixels.levels[0].pixels = nullptr;
    ImageDesc noPalette = OwnedImage(pixel_formats::Palette8(), 2, 2).desc;
    noPalette.palette = nullptr;
    struct Case {
        const char* what;
        const ImageDesc* image;
        uint32_t level;
    } cases[] = {{"level past the chain", &img.desc, 3},
                 {"compressed", &dxt.desc, 0},
                 {"no pixels", &noPixels, 0},
                 {"palette missing", &noPalette, 0}};
    for (const Case& c : cases) {
        VectorStream s;
        EXPECT_FALSE(WriteTGA(s, *c.image, c.level, 0)) << c.what;
        // The checks have to come before the header is written, or a refused image would leave a
        // stub behind.
        EXPECT_TRUE(s.bytes.empty()) << c.what;
    }

    // A stream that fails part way reports false.
    VectorStream full({}, 40);
    // The stream takes 40 bytes while the picture needs 18 + 8 * 4 * 4 = 146: the header fits and
    // the pixels fail, so the result of every write matters.
    EXPECT_FALSE(WriteTGA(full, img.desc, 0, 0));
}

TEST(WriteTGA, WritesAFileThroughFileStream)
{
    testutil::TempDir dir;
    OwnedImage img(pixel_formats::A8R8G8B8(), 4, 4);
    img.Set(3, 3, 0xFF102030);
    const std::string path = (dir / "scr00001.tga").string();
    {
        FileStream f;
        ASSERT_EQ(f.OpenEnginePath(path.c_str(), 'c'), 0);
        ASSERT_TRUE(WriteTGA(f, img.desc, 0, 0));
        // Closed before the file is opened for reading, so that all its data has reached it.
        f.Close();
    }
    FileStream in;
    ASSERT_EQ(in.OpenEnginePath(path.c_str(), 'r'), 0);
    ImageDesc probe;
    // The same two calls as in Load, now on a real file. No seek is needed between them because
    // the sizing call puts the position back.
    const size_t size = ReadTGA(in, &probe, nullptr);
    // 4 * 4 = 16 bytes a row, four rows, no padding.
    ASSERT_EQ(size, 64u);
    std::vector<uint8_t> buf(size);
    ImageDesc d;
    ASSERT_EQ(ReadTGA(in, &d, buf.data()), size);
    EXPECT_EQ(Pixel(d, 3, 3), 0xFF102030u);
    EXPECT_EQ(Pixel(d, 0, 0), 0u);
}

} // namespace
