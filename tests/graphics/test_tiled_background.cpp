/*
 * Packs small colour and depth images into tiled background files, reads them back and checks
 * layout, padding, depth summaries and refusals. The fixture writes the source images into a
 * temporary working directory, runs BuildBackgroundTiles and loads the result with
 * ReadTiledBackground, so writer and reader are tested as a pair. Two helpers then look into the
 * raw bytes of a record. Damaged input is put together in memory instead, from a header and zeroed
 * records.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BackgroundFixtures.h"
#include "ImageFixtures.h"
#include "TestUtil.h"
#include "core/base/Exception.h"
#include "core/io/Stream.h"
#include "graphics/TiledBackground.h"

namespace {

// Copies the bytes out because a record is a plain byte pointer, which need not be aligned for a
// 32-bit read.
std::uint32_t Word(const std::uint8_t* p, int i)
{
    std::uint32_t v = 0;
    std::memcpy(&v, p + i * 4, 4);
    return v;
}
// Pixels follow the record's header row by row, and a row is as wide as the tile even where the
// picture ends earlier.
std::uint32_t Pixel(const std::uint8_t* record, std::uint32_t tileWidth, int x, int y)
{
    return Word(record + kTileHeaderBytes, y * static_cast<int>(tileWidth) + x);
}

class TiledBackgroundTest : public ::testing::Test {
protected:
    TiledBackground Build(std::uint32_t w, std::uint32_t h, std::uint32_t depth, bool fullDepth,
                          std::uint32_t tile = 64)
    {
        // The colour encodes its own position, column in bits 16 and up and row in the low bits,
        // so a misplaced pixel shows where it came from.
        testutil::WriteFile(dir.path() / "src/c.tga", bkgfix::ColourTga(w, h, [](int x, int y) {
                                return 0x010000u * static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(y);
                            }));
        testutil::WriteFile(dir.path() / "src/d.tga", bkgfix::DepthTga(w, h, [depth](int, int) { return depth; }));
        EXPECT_TRUE(BuildBackgroundTiles("out.bkg", "src\\c.tga", "src\\d.tga", tile, tile, fullDepth));
        return Read("out.bkg");
    }
    TiledBackground Read(const char* path)
    {
        PakFile f;
        EXPECT_EQ(f.Open(path, 'r'), kStreamOk);
        TiledBackground t;
        std::string error;
        EXPECT_TRUE(ReadTiledBackground(f, t, &error)) << error;
        return t;
    }

    testutil::TempDir dir;
    // Must stay below dir: members are built in declaration order and this one reads dir.path().
    testutil::ScopedCwd cwd{dir.path()};
};

TEST_F(TiledBackgroundTest, EdgeTilesArePaddedWithBlackAtDepthZero)
{
    const TiledBackground t = Build(100, 70, 200, false);
    EXPECT_EQ(t.tilesX, 2u);
    EXPECT_EQ(t.tilesY, 2u);
    // 64 x 64 pixels of 4 bytes are 16384; the other 40 bytes are ten words: lowest, highest and
    // eight mask words.
    EXPECT_EQ(t.recordSize, 16424u);
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "out.bkg"), 24u + 4 * 16424u);
    TiledBackground copy = t;
    const std::uint8_t* r = copy.Record(1, 1);
    ASSERT_NE(r, nullptr);
    // Tile (1, 1) holds picture pixels (64..99, 64..69): 36 x 6 at its top-left.
    EXPECT_EQ(Pixel(r, 64, 0, 0), (200u << 24) | (64u << 16) | 64u);
    // The last picture pixel of the tile: 64 + 35 = 99 and 64 + 5 = 69. One step further right or
    // down is padding.
    EXPECT_EQ(Pixel(r, 64, 35, 5), (200u << 24) | (99u << 16) | 69u);
    EXPECT_EQ(Pixel(r, 64, 36, 0), 0u);
    EXPECT_EQ(Pixel(r, 64, 0, 6), 0u);
    EXPECT_EQ(Word(r, 0), 0u) << "lowest";
    EXPECT_EQ(Word(r, 1), 200u) << "highest";
    EXPECT_EQ(Word(r, 2), 1u) << "mask word 0: depth 0";
    // The mask has one bit per depth value: 200 / 32 gives word 6, and the remainder 8 gives the
    // bit.
    EXPECT_EQ(Word(r, 2 + 6), 1u << (200 % 32)) << "mask word 6: depth 200";
    const std::uint8_t* inner = copy.Record(0, 0);
    EXPECT_EQ(Word(inner, 0), 200u);
    EXPECT_EQ(Word(inner, 1), 200u);
    EXPECT_EQ(copy.Record(2, 0), nullptr);
    EXPECT_EQ(copy.Record(0, -1), nullptr);
}

TEST_F(TiledBackgroundTest, DepthKeepsSixBitsUnlessFullDepthIsAsked)
{
    struct Case {
        std::uint32_t depth;
        bool full;
        std::uint32_t stored;
    };
    // Without full depth the two low bits are cleared: 203 becomes 200 and 3 becomes 0. With it
    // 203 is kept.
    for (const Case& c : {Case{200, false, 200}, Case{203, false, 200}, Case{203, true, 203}, Case{3, false, 0}}) {
        TiledBackground t = Build(8, 8, c.depth, c.full, 8);
        EXPECT_EQ(Pixel(t.Record(0, 0), 8, 2, 2) >> 24, c.stored) << c.depth << (c.full ? " -h" : "");
    }
}

TEST_F(TiledBackgroundTest, AUniformTileHasOneMaskBit)
{
    TiledBackground t = Build(64, 64, 128, true);
    const std::uint8_t* r = t.Record(0, 0);
    EXPECT_EQ(Word(r, 0), 128u);
    EXPECT_EQ(Word(r, 1), 128u);
    // Depth 128 falls on bit 0 of word 4, since 128 / 32 is 4 with no remainder.
    for (int w = 0; w < 8; ++w) EXPECT_EQ(Word(r, 2 + w), w == 4 ? 1u : 0u) << "word " << w;
}

TEST_F(TiledBackgroundTest, UnsuitableDepthImagesWriteNothing)
{
    testutil::WriteFile(dir.path() / "c.tga", bkgfix::ColourTga(4, 4, [](int, int) { return 0u; }));
    imagefix::TgaSpec s;
    s.width = 4;
    s.height = 4;
    s.depth = 16;
    testutil::WriteFile(dir.path() / "d16.tga", imagefix::MakeTgaRaw(s, std::vector<std::uint32_t>(16, 0)));
    // A 16-bit depth image is refused by the return value, while the size mismatch below is thrown
    // as an Exception. Neither may leave an output file behind.
    EXPECT_FALSE(BuildBackgroundTiles("out.bkg", "c.tga", "d16.tga", 64, 64, false));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.bkg"));

    testutil::WriteFile(dir.path() / "d5.tga", bkgfix::DepthTga(5, 4, [](int, int) { return 1u; }));
    try {
        BuildBackgroundTiles("out.bkg", "c.tga", "d5.tga", 64, 64, false);
        ADD_FAILURE() << "images of different sizes";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.Message()).find("pBitmap->sx == pZBuf->sx && pBitmap->sy == pZBuf->sy"),
                  std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.bkg"));
}

TEST_F(TiledBackgroundTest, DamagedFilesAreRefusedBeforeAnythingIsAllocated)
{
    const std::string record(16424, '\0');
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string badDepth = bkgfix::TiledHeader(10, 10, 64, 64, 1, 1) + record;
    // Byte 24 is where the first record starts, and 4 more skip its lowest word. The two bytes set
    // here make highest 0x0101, beyond the 256 values the mask covers.
    badDepth[24 + 4] = '\x01';
    badDepth[24 + 5] = '\x01'; // highest = 257
    // Apart from the cut header, each row breaks one rule. The huge picture has matching counts
    // (0x7fffffff / 64 rounded up is 33554432), so its size alone must be refused. A width of 100
    // needs two tiles of 64, which makes a count of 1 wrong, and the next row states 2 but brings
    // one record.
    const Case cases[] = {
        {"a cut header", bkgfix::TiledHeader(10, 10, 64, 64, 1, 1).substr(0, 20)},
        {"no picture", bkgfix::TiledHeader(0, 10, 64, 64, 0, 1)},
        {"a huge picture", bkgfix::TiledHeader(0x7fffffff, 0x7fffffff, 64, 64, 33554432, 33554432)},
        {"no tile size", bkgfix::TiledHeader(10, 10, 0, 64, 1, 1)},
        {"counts that do not match", bkgfix::TiledHeader(100, 10, 64, 64, 1, 1) + record},
        {"records cut short", bkgfix::TiledHeader(100, 10, 64, 64, 2, 1) + record},
        {"a depth summary out of range", badDepth},
    };
    for (const Case& c : cases) {
        imagefix::VectorStream stream(c.bytes);
        TiledBackground t;
        // A marker value: a refused read must leave the caller's object as it was.
        t.width = 7;
        std::string error;
        EXPECT_FALSE(ReadTiledBackground(stream, t, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(t.width, 7u) << c.what << ": unchanged";
    }
    // The same header as the row cut short, now with both records, is accepted. The error pointer
    // may be null.
    imagefix::VectorStream good(bkgfix::TiledHeader(100, 10, 64, 64, 2, 1) + record + record);
    TiledBackground t;
    EXPECT_TRUE(ReadTiledBackground(good, t, nullptr));
    EXPECT_EQ(t.records.size(), 2u * 16424u);
}

} // namespace
