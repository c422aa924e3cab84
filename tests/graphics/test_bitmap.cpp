/*
 * These tests check the bitmap helpers: clipped copies and fills, views into a larger image, pixel
 * format conversion, mapping of palette indices through a table, alpha copying and file loading.
 * They need no graphics device, since every image is a block in system memory. Most tests paint an
 * image from a function of the coordinates, call one helper and read single pixels back, so a
 * wrong offset shows up as a wrong value and not just as a wrong colour. Pixels that must stay
 * untouched are given a known value first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FatalUtil.h"
#include "ImageFixtures.h"
#include "JpegFixtures.h"
#include "TestUtil.h"
#include "graphics/Bitmap.h"

namespace {

// A 32-bit image whose pixel (x, y) is fn(x, y).
template <typename Fn>
ImageBlock Image32(std::uint32_t w, std::uint32_t h, Fn fn, PixelFormat format = pixel_formats::A8R8G8B8())
{
    // The format may be replaced, but it must have 32 bits per pixel, because the loop stores four
    // bytes per pixel whatever the format says.
    ImageBlock image(AllocateImage(format, w, h, 1));
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Rows are reached through the pitch and not through w * 4, as a row may be longer
            // than its pixels.
            const std::uint32_t v = fn(x, y);
            std::memcpy(image->levels[0].pixels + y * image->levels[0].pitch + x * 4, &v, 4);
        }
    return image;
}

// Nothing is checked here: the caller must pass a 32-bit image and a pixel inside it. Taking an
// ImageDesc lets it read both whole blocks and the views of MakeSubBitmap.
std::uint32_t At32(const ImageDesc& image, std::uint32_t x, std::uint32_t y)
{
    std::uint32_t v = 0;
    std::memcpy(&v, image.levels[0].pixels + y * image.levels[0].pitch + x * 4, 4);
    return v;
}

// Packs a position into one value, so Coord(10, 3) is 0x0a03. Values stay distinct as long as y is
// below 256.
std::uint32_t Coord(std::uint32_t x, std::uint32_t y) { return (x << 8) | y; }

TEST(BitmapTest, BlitClipsOnEverySide)
{
    ImageBlock target = Image32(64, 64, [](auto, auto) { return 0u; });
    // The alpha bits keep even source pixel (0, 0) different from the zeros of the target.
    ImageBlock source = Image32(32, 32, [](auto x, auto y) { return Coord(x, y) | 0xff000000u; });
    // Source pixel (10, 10) lands on target (0, 0), which leaves 32 - 10 = 22 columns and rows.
    // The last one written is 21, and 22 must still be zero.
    BlitBitmap(*target, *source, -10, -10);
    EXPECT_EQ(At32(*target, 0, 0), Coord(10, 10) | 0xff000000u);
    EXPECT_EQ(At32(*target, 21, 21), Coord(31, 31) | 0xff000000u);
    EXPECT_EQ(At32(*target, 22, 0), 0u);
    EXPECT_EQ(At32(*target, 0, 22), 0u);

    BlitBitmap(*target, *source, 50, 60); // only 14 x 4 fits
    // The source pixel is the target position less the offset: 63 - 50 = 13 and 63 - 60 = 3.
    EXPECT_EQ(At32(*target, 63, 63), Coord(13, 3) | 0xff000000u);
    BlitBitmap(*target, *source, 64, 0);  // at the right edge: nothing
    BlitBitmap(*target, *source, -32, 0); // wholly left: nothing
    // Row 30 lies below the first copy and column 0 lies left of the second, so only one of the
    // two empty copies could have changed this pixel.
    EXPECT_EQ(At32(*target, 0, 30), 0u);
}

TEST(BitmapTest, BlitAndFillRefuseMismatchedPixelSizes)
{
    ImageBlock target = Image32(8, 8, [](auto, auto) { return 7u; });
    ImageBlock small(AllocateImage(pixel_formats::R5G6B5(), 8, 8, 1));
    // A pattern unlike the 7 in the target, so that any byte copied across would be seen.
    std::memset(small->levels[0].pixels, 0xab, small->levels[0].pitch * 8);
    BlitBitmap(*target, *small, 0, 0);
    EXPECT_EQ(At32(*target, 3, 3), 7u);
    ImageBlock palette(AllocateImage(pixel_formats::Palette8(), 8, 8, 1));
    // Fresh pixels hold whatever the allocator left: give them a value of our own to compare with.
    const std::size_t paletteBytes = palette->levels[0].pitch * 8;
    std::memset(palette->levels[0].pixels, 0x11, paletteBytes);
    FillBitmapRect(*palette, 0, 0, 8, 8, 0x55);
    const std::uint8_t* p = palette->levels[0].pixels;
    EXPECT_EQ(std::vector<std::uint8_t>(p, p + paletteBytes), std::vector<std::uint8_t>(paletteBytes, 0x11))
        << "8-bit images are not filled";
}

TEST(BitmapTest, FillClipsAndTakesTheLowBytes)
{
    ImageBlock image = Image32(8, 8, [](auto, auto) { return 0u; });
    // The arguments are x, y, width and height. Columns -2 to 1 and rows 6 to 15 are asked for,
    // and clipping leaves columns 0 to 1 and rows 6 to 7, hence the untouched pixel at (2, 7).
    FillBitmapRect(*image, -2, 6, 4, 10, 0x11223344u);
    EXPECT_EQ(At32(*image, 0, 6), 0x11223344u);
    EXPECT_EQ(At32(*image, 1, 7), 0x11223344u);
    EXPECT_EQ(At32(*image, 2, 7), 0u);
    EXPECT_EQ(At32(*image, 0, 5), 0u);
    // A width of zero and a negative height must both fill nothing, and must not be taken for a
    // huge unsigned size.
    FillBitmapRect(*image, 0, 0, 0, 8, 0xffffffffu);
    FillBitmapRect(*image, 0, 0, 8, -1, 0xffffffffu);
    EXPECT_EQ(At32(*image, 4, 0), 0u);

    ImageBlock rgb(AllocateImage(pixel_formats::R8G8B8(), 4, 1, 1));
    std::memset(rgb->levels[0].pixels, 0, 16);
    // Pixels 1 and 2 take bytes 3 to 8. Each gets the low three bytes of the value, lowest first
    // (dd, cc, bb), and the top byte aa is dropped.
    FillBitmapRect(*rgb, 1, 0, 2, 1, 0xaabbccddu);
    const std::uint8_t* p = rgb->levels[0].pixels;
    EXPECT_EQ(std::vector<std::uint8_t>(p, p + 12),
              (std::vector<std::uint8_t>{0, 0, 0, 0xdd, 0xcc, 0xbb, 0xdd, 0xcc, 0xbb, 0, 0, 0}));
}

TEST(BitmapTest, SubBitmapsAreClippedViews)
{
    ImageBlock image = Image32(64, 64, [](auto x, auto y) { return Coord(x, y); });
    // Only 64 - 60 = 4 of the 10 requested columns and rows exist.
    const ImageDesc view = MakeSubBitmap(*image, 60, 60, 10, 10);
    EXPECT_EQ(view.width, 4u);
    EXPECT_EQ(view.height, 4u);
    // The view must keep the pitch of the whole image, otherwise its second row would start at the
    // wrong place.
    EXPECT_EQ(view.levels[0].pitch, image->levels[0].pitch);
    EXPECT_EQ(At32(view, 0, 0), Coord(60, 60));
    EXPECT_EQ(At32(view, 3, 3), Coord(63, 63));

    // Columns -5 to -1 are cut off, so width 10 shrinks to 5 and the view starts at column 0 of
    // the image.
    const ImageDesc left = MakeSubBitmap(*image, -5, 2, 10, 3);
    EXPECT_EQ(left.width, 5u);
    EXPECT_EQ(At32(left, 0, 0), Coord(0, 2));

    // Both rectangles only touch the image: one starts at column 64, the other ends at -10 + 10 =
    // 0. The result is an empty description with a null pixel pointer, so callers have to look at
    // the size before reading.
    for (const ImageDesc& out : {MakeSubBitmap(*image, 64, 0, 4, 4), MakeSubBitmap(*image, -10, 0, 10, 4)}) {
        EXPECT_EQ(out.width, 0u);
        EXPECT_EQ(out.height, 0u);
        EXPECT_EQ(out.levels[0].pixels, nullptr);
    }
}

TEST(BitmapTest, ConvertKeepsOrScalesTheSize)
{
    ImageBlock image = Image32(4, 2, [](auto x, auto) { return x < 2 ? 0xffff0000u : 0xff0000ffu; });
    ImageBlock same = ConvertBitmap(*image, pixel_formats::R5G6B5());
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width, 4u);
    EXPECT_EQ(same->height, 2u);
    // Pure red fills the top five bits of a 5-6-5 pixel, which gives 0xf800.
    std::uint16_t p = 0;
    std::memcpy(&p, same->levels[0].pixels, 2);
    EXPECT_EQ(p, 0xf800);

    // Doubling the size turns source column 1 into columns 2 and 3, and column 2 into 4 and 5. The
    // exact colours on both sides of that border show that neighbours are not blended.
    ImageBlock big = ConvertBitmap(*image, pixel_formats::A8R8G8B8(), 8, 4);
    ASSERT_TRUE(big);
    EXPECT_EQ(At32(*big, 3, 3), 0xffff0000u);
    EXPECT_EQ(At32(*big, 4, 0), 0xff0000ffu);

    // Input that cannot be converted gives an empty block and no fatal error, so the caller must
    // test the result.
    ImageDesc empty;
    EXPECT_FALSE(ConvertBitmap(empty, pixel_formats::A8R8G8B8()));
    EXPECT_FALSE(ConvertBitmap(*image, pixel_formats::Palette8())) << "no converter to palette indices";
}

TEST(BitmapTest, IndexedMappingFillsEveryPixel)
{
    // Pixel (2, 1) is the sixth one, i = 5, and so holds index 5 * 40 = 200. The checks below look
    // it up in the table.
    ImageBlock indices(AllocateImage(pixel_formats::Palette8(), 3, 2, 1));
    for (int i = 0; i < 6; ++i)
        indices->levels[0].pixels[(i / 3) * indices->levels[0].pitch + i % 3] = static_cast<std::uint8_t>(i * 40);
    std::uint32_t table[256];
    // The upper half is the same in all entries and the lower half is the index, which tells a
    // full 32-bit store from a truncated one.
    for (std::uint32_t i = 0; i < 256; ++i) table[i] = 0x12340000u | i;

    ImageBlock z32 = MapIndexedBitmap(*indices, MakePixelFormat(32, 0xffffff00u, 0, 0), table);
    ASSERT_TRUE(z32);
    EXPECT_EQ(At32(*z32, 2, 1), 0x12340000u | 200);
    // A 16-bit target keeps the low half of the entry: 0x123400c8 becomes 0x00c8, which is 200.
    ImageBlock z16 = MapIndexedBitmap(*indices, pixel_formats::R5G6B5(), table);
    std::uint16_t v = 0;
    std::memcpy(&v, z16->levels[0].pixels + z16->levels[0].pitch + 2 * 2, 2); // pixel (2, 1)
    EXPECT_EQ(v, 200);
    // A format of another size gets zeros, never what the heap held.
    ImageBlock z8 = MapIndexedBitmap(*indices, pixel_formats::Palette8(), table);
    ASSERT_TRUE(z8);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) EXPECT_EQ(z8->levels[0].pixels[y * z8->levels[0].pitch + x], 0);
    ImageBlock wide = Image32(2, 2, [](auto, auto) { return 1u; });
    EXPECT_FALSE(MapIndexedBitmap(*wide, pixel_formats::A8R8G8B8(), table)) << "needs one byte per pixel";
}

TEST(BitmapTest, AlphaBytesCopyOverTheOverlap)
{
    // The alpha byte x * 16 + y differs for each of the 64 pixels and stays within a byte (at most
    // 119). The colour differs from that of the frame, so copying more than alpha would be
    // noticed.
    ImageBlock source = Image32(8, 8, [](auto x, auto y) { return ((x * 16 + y) << 24) | 0x00123456u; });
    ImageBlock frame = Image32(4, 4, [](auto, auto) { return 0x00abcdefu; });
    CopyAlphaChannel(*frame, *source, 6, -1); // frame pixel (0, 1) lies on source (6, 0)
    EXPECT_EQ(At32(*frame, 0, 1), ((6u * 16 + 0) << 24) | 0x00abcdefu);
    // Frame pixel (1, 3) lies on source (7, 2), the last source column. One column further right
    // there is nothing to copy.
    EXPECT_EQ(At32(*frame, 1, 3), ((7u * 16 + 2) << 24) | 0x00abcdefu);
    EXPECT_EQ(At32(*frame, 2, 1), 0x00abcdefu) << "beyond the source";
    EXPECT_EQ(At32(*frame, 0, 0), 0x00abcdefu);

    // The unused top byte is 0xff here, so a copy that ignored the format would turn the zeros of
    // the frame into 0xff000000.
    ImageBlock noAlpha = Image32(
        8, 8, [](auto, auto) { return 0xffffffffu; }, pixel_formats::X8R8G8B8());
    ImageBlock other = Image32(4, 4, [](auto, auto) { return 0u; });
    CopyAlphaChannel(*other, *noAlpha, 0, 0);
    EXPECT_EQ(At32(*other, 0, 0), 0u) << "a source without an alpha byte copies nothing";
}

TEST(BitmapTest, FilesLoadAsBlocksOrFailClearly)
{
    testutil::TempDir dir;
    // Declared after the directory and therefore destroyed before it, so the working directory is
    // given up first.
    testutil::ScopedCwd cwd(dir.path());
    imagefix::TgaSpec s;
    s.width = 3;
    s.height = 2;
    testutil::WriteFile(dir.path() / "data/pic.tga", imagefix::MakeTgaRaw(s, std::vector<std::uint32_t>(6, 0x102030)));
    testutil::WriteFile(dir.path() / "data/text.tga", "not an image at all");
    // A 4 x 4 picture of three bytes per pixel needs 48 bytes. It is a real JPEG, yet this loader
    // is expected to refuse it.
    testutil::WriteFile(dir.path() / "data/photo.jpg",
                        imagefix::CompressJpeg(4, 4, 3, std::vector<std::uint8_t>(48, 100)));
    // The file was written as data/pic.tga, so the lookup has to accept backslashes and other
    // letter case.
    ImageBlock pic = LoadBitmapFile("DATA\\Pic.tga");
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->width, 3u);
    EXPECT_EQ(pic->format.bitsPerPixel, 24u);

    // This file exists and holds the same kind of image as the one that loads, so its failure
    // comes from the path and not from the contents.
    testutil::TempDir outside;
    testutil::WriteFile(outside / "x.tga", imagefix::MakeTgaRaw(s, std::vector<std::uint32_t>(6, 0)));
    const std::string outsidePath = (outside / "x.tga").string();
    struct Case {
        std::string path, message;
    };
    const Case cases[] = {
        {"data\\missing.tga", "Could not open \"data\\missing.tga\"."},
        {"data\\text.tga", "Could not load bitmap file \"data\\text.tga\"."},
        {"data\\photo.jpg", "Could not load bitmap file \"data\\photo.jpg\"."},
        {outsidePath, "Could not open \"" + outsidePath + "\"."},
    };
    // The text must match exactly, with the path quoted as the caller wrote it.
    for (const Case& c : cases) EXPECT_EQ(testutil::FatalMessage([&] { LoadBitmapFile(c.path.c_str()); }), c.message);
}

} // namespace
