// Image descriptor: channels, formats and the mip layout of LayoutImage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/ImageDesc.h"

namespace {

struct BlockDeleter {
    void operator()(void* p) const { std::free(p); }
};

TEST(ImageChannel, MaskGivesShiftAndRunLength)
{
    struct Case {
        uint32_t mask, bits, shift;
    } cases[] = {
        {0, 0, 0},      {0xFF0000, 8, 16}, {0x7E0, 6, 5}, {0x8000, 1, 15}, {0xFF000000u, 8, 24}, {0xFFFFFFFFu, 32, 0},
        {0x0F0F, 4, 0}, // counting stops at the first zero bit
    };
    for (const Case& c : cases) {
        ChannelDesc d = MakeChannel(c.mask);
        EXPECT_EQ(d.mask, c.mask);
        EXPECT_EQ(d.bits, c.bits) << std::hex << c.mask;
        EXPECT_EQ(d.shift, c.shift) << std::hex << c.mask;
    }
}

TEST(ImageFormat, EqualityComparesAllWords)
{
    EXPECT_EQ(pixel_formats::A8R8G8B8(), pixel_formats::A8R8G8B8());
    EXPECT_NE(pixel_formats::A8R8G8B8(), pixel_formats::X8R8G8B8());
    PixelFormat f = pixel_formats::R5G6B5();
    f.alpha.shift = 3; // a word that nothing else looks at still makes the formats differ
    EXPECT_NE(f, pixel_formats::R5G6B5());
}

TEST(ImageLayout, DirectColourPitchesAndLevelChain)
{
    struct Case {
        uint32_t bpp, width, height, levels;
        uint32_t wantLevels;
        int32_t pitch0;
        uint64_t bytes;
    } cases[] = {
        {24, 5, 3, 1, 1, 16, 48},                         // 15 bytes padded to 16
        {32, 16, 4, 12, 3, 64, 64 * 4 + 32 * 2 + 16 * 1}, // 16x4, 8x2, 4x1
        {16, 256, 1, 12, 1, 512, 512},                    // one row: one level whatever is asked
        {16, 1, 1, 0, 1, 8, 8},                           // 0 levels means 1
        {8, 64, 64, 20, 7, 64, 0},                        // asked levels clamp to 12, chain stops at 1x1
    };
    for (const Case& c : cases) {
        ImageDesc d;
        PixelFormat f =
            MakePixelFormat(c.bpp, c.bpp == 8 ? 0xE0 : 0xFF0000, c.bpp == 8 ? 0x1C : 0xFF00, c.bpp == 8 ? 0x3 : 0xFF);
        std::unique_ptr<void, BlockDeleter> block(LayoutImage(&d, f, c.width, c.height, c.levels, true));
        ASSERT_TRUE(block);
        EXPECT_EQ(d.format, f);
        EXPECT_EQ(d.levelCount, c.wantLevels) << c.width << "x" << c.height;
        EXPECT_EQ(d.levels[0].pitch, c.pitch0);
        EXPECT_EQ(d.levels[0].pixels, block.get());
        if (c.bytes) {
            EXPECT_EQ(ImageDataBytes(d), c.bytes);
        }
        // Levels follow each other back to back, each pitch x its height.
        for (uint32_t i = 1; i < d.levelCount; ++i) {
            EXPECT_EQ(d.levels[i].pixels,
                      d.levels[i - 1].pixels + size_t(d.levels[i - 1].pitch) * LevelDimension(d.height, i - 1));
            EXPECT_EQ(d.levels[i].pitch % 8, 0);
        }
        for (uint32_t i = d.levelCount; i < kMaxImageLevels; ++i) EXPECT_EQ(d.levels[i].pixels, nullptr);
        // The whole block is writable.
        std::memset(block.get(), 0xAB, ImageDataBytes(d));
    }
}

TEST(ImageLayout, PaletteImageStartsWithPalette)
{
    ImageDesc d;
    PixelFormat asked = pixel_formats::Palette8();
    asked.red = MakeChannel(0xFF); // channels of a palette format are cleared
    std::unique_ptr<void, BlockDeleter> block(LayoutImage(&d, asked, 1, 1, 1, true));
    ASSERT_TRUE(block);
    EXPECT_EQ(d.format, pixel_formats::Palette8());
    EXPECT_EQ(static_cast<void*>(d.palette), block.get());
    EXPECT_EQ(d.levels[0].pixels, static_cast<uint8_t*>(block.get()) + 1024);
    EXPECT_EQ(d.levels[0].pitch, 8);
    EXPECT_EQ(ImageDataBytes(d), 1024u + 8u);
}

TEST(ImageLayout, CompressedLevelsRoundUpToWholeBlocks)
{
    ImageDesc d;
    std::unique_ptr<void, BlockDeleter> block(LayoutImage(&d, MakeKindFormat(kPixelDXT1), 10, 6, 12, true));
    ASSERT_TRUE(block);
    EXPECT_EQ(d.width, 12u);
    EXPECT_EQ(d.height, 8u);
    EXPECT_EQ(d.format, MakeKindFormat(kPixelDXT1));
    EXPECT_EQ(d.levels[0].pitch, 3 * 2 * 8);
    // Level 1 is 6 x 4 pixels: two blocks across, one down, and the last level.
    ASSERT_EQ(d.levelCount, 2u);
    EXPECT_EQ(d.levels[1].pitch, 2 * 1 * 8);
    EXPECT_EQ(d.levels[1].pixels, d.levels[0].pixels + 48);

    // DXT3 blocks are 16 bytes; 64 x 64 goes down to one block.
    LayoutImage(&d, MakeKindFormat(kPixelDXT3), 64, 64, 12, false);
    ASSERT_EQ(d.levelCount, 5u); // 16, 8, 4, 2, 1 blocks across
    const int32_t sizes[] = {16 * 16 * 16, 8 * 8 * 16, 4 * 4 * 16, 2 * 2 * 16, 16};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d.levels[i].pitch, sizes[i]);

    // A 2 x 2 level is one whole block.
    EXPECT_EQ(CompressedLevelBytes(kPixelDXT1, 2, 2), 8u);
    EXPECT_EQ(CompressedLevelBytes(kPixelDXT5, 1, 1), 16u);
    EXPECT_EQ(CompressedLevelBytes(kPixelDXT1, 5, 4), 16u);
    EXPECT_EQ(CompressedLevelBytes(kPixelDirect, 5, 4), 0u);
}

TEST(ImageLayout, WithoutAllocationKeepsLayoutButNoPointers)
{
    ImageDesc d;
    EXPECT_EQ(LayoutImage(&d, pixel_formats::R5G6B5(), 32, 16, 3, false), nullptr);
    EXPECT_EQ(d.levelCount, 3u);
    EXPECT_EQ(d.levels[0].pitch, 64);
    EXPECT_EQ(d.levels[2].pitch, 16);
    for (const ImageLevel& lv : d.levels) EXPECT_EQ(lv.pixels, nullptr);
    EXPECT_EQ(d.palette, nullptr);

    // A caller's own block: descriptor and pixels in one allocation.
    ImageDesc* image = AllocateImage(pixel_formats::R5G6B5(), 32, 16, 3);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->levelCount, 3u);
    EXPECT_EQ(image->levels[0].pixels, reinterpret_cast<uint8_t*>(image) + sizeof(ImageDesc));
    std::memset(image->levels[0].pixels, 0, ImageDataBytes(*image));
    std::free(image);
}

TEST(ImageLayout, ZeroOrUnrepresentableSizesGiveEmptyDescriptor)
{
    ImageDesc d;
    d.width = 99;
    EXPECT_EQ(LayoutImage(&d, pixel_formats::R8G8B8(), 0, 5, 1, true), nullptr);
    EXPECT_EQ(d.width, 0u);
    EXPECT_EQ(d.levelCount, 0u);
    EXPECT_EQ(LayoutImage(&d, pixel_formats::R8G8B8(), 5, 0, 1, true), nullptr);
    EXPECT_EQ(d.levelCount, 0u);
    // A pitch that does not fit the signed 32-bit slot.
    EXPECT_EQ(LayoutImage(&d, pixel_formats::A8R8G8B8(), 0x40000000u, 1, 1, true), nullptr);
    EXPECT_EQ(d.levelCount, 0u);
    EXPECT_EQ(d.levels[0].pitch, 0);
    // A direct-colour format without pixel size.
    EXPECT_EQ(LayoutImage(&d, PixelFormat{}, 4, 4, 1, true), nullptr);
    EXPECT_EQ(d.levelCount, 0u);
    EXPECT_EQ(AllocateImage(pixel_formats::A8R8G8B8(), 0, 4, 1), nullptr);
}

} // namespace
