/*
 * Writes small TGA and BMP files into a temporary directory, makes it the working directory and
 * loads them into an ImageLibrary by pattern. The library's images point at entries of the global
 * textureRegistry, so the tests check names and counts in the library and sharing, size and
 * release in the registry. Drawing is checked through the handles that RecordingDevice notes as
 * bound. As the registry outlives each test, both are cleared after it, the library first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "RecordingDevice.h"
#include "TestUtil.h"
#include "graphics/ImageLibrary.h"
#include "graphics/TextureRegistry.h"

namespace {

std::string Tga(std::uint32_t w, std::uint32_t h)
{
    imagefix::TgaSpec s;
    s.width = w;
    s.height = h;
    return imagefix::MakeTgaRaw(s, std::vector<std::uint32_t>(w * h, 0x808080));
}

std::string Bmp(std::int32_t w, std::int32_t h)
{
    imagefix::BmpSpec s;
    s.width = w;
    s.height = h;
    s.pixels.assign(static_cast<std::size_t>(w * h), 0x102030);
    return imagefix::MakeBmp(s);
}

class ImageLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each picture in data/faces has its own size, so a width tells which file was loaded. The
        // file anna has no extension, and its directory name contains a dot.
        testutil::WriteFile(dir.path() / "data/faces/Bob.tga", Tga(4, 4));
        testutil::WriteFile(dir.path() / "data/faces/wall.tga", Tga(8, 8));
        testutil::WriteFile(dir.path() / "data/faces/wall.bmp", Bmp(2, 2));
        testutil::WriteFile(dir.path() / "data/faces.v2/anna", Tga(2, 2));
    }
    void TearDown() override
    {
        // Images hold references to registry entries, so they are given up before the entries go.
        library.Clear();
        textureRegistry.Clear();
    }

    // The order matters: cwd is built from dir.path(), and being destroyed in reverse order it
    // goes before dir does.
    testutil::TempDir dir;
    testutil::ScopedCwd cwd{dir.path()};
    RecordingDevice device;
    ImageLibrary library;
};

TEST_F(ImageLibraryTest, ADirectoryGivesOneImagePerFileLoadedAtOnce)
{
    library.LoadDirectory("data\\faces\\*.*");
    ASSERT_EQ(library.Count(), 3);
    EXPECT_EQ(library.At(0).name, "Bob");
    EXPECT_EQ(library.At(1).name, "wall");
    EXPECT_EQ(library.At(2).name, "wall");
    // wall.bmp and wall.tga name the same texture: the registry holds it twice referenced.
    EXPECT_EQ(library.At(1).texture, library.At(2).texture);
    EXPECT_EQ(library.At(1).texture->refCount, 2);
    // Names are found without regard to case.
    TextureEntry* bob = library.Find("BOB");
    ASSERT_NE(bob, nullptr);
    EXPECT_NE(bob->handle, 0u) << "loaded by LoadDirectory";
    EXPECT_EQ(bob->width, 4);
    EXPECT_NE(library.Find("Wall"), nullptr);
    EXPECT_EQ(library.Find("anna"), nullptr);
    EXPECT_EQ(textureRegistry.PendingCount(), 0);
}

TEST_F(ImageLibraryTest, APatternThatMatchesNothingIsOneImage)
{
    library.LoadDirectory("data\\faces\\bob");
    ASSERT_EQ(library.Count(), 1);
    // No file is called plain "bob", so the pattern itself becomes the image and keeps its own
    // spelling.
    EXPECT_EQ(library.At(0).name, "bob");
    EXPECT_EQ(library.At(0).texture->width, 4) << "the registry found bob.tga";
}

TEST_F(ImageLibraryTest, ADotInADirectoryIsNoExtension)
{
    library.LoadDirectory("data\\faces.v2\\*");
    ASSERT_EQ(library.Count(), 1);
    EXPECT_EQ(library.At(0).name, "anna");
    // Had the dot in the directory counted as the start of an extension, the name would have been
    // cut to "data\\faces".
    EXPECT_EQ(library.At(0).texture->name, "data\\faces.v2\\anna");
}

TEST_F(ImageLibraryTest, AddingTwiceAddsTwiceAndClearGivesEverythingBack)
{
    library.LoadDirectory("data\\faces\\Bob.tga");
    library.LoadDirectory("data\\faces\\Bob.tga");
    EXPECT_EQ(library.Count(), 2);
    library.Clear();
    EXPECT_EQ(library.Count(), 0);
    // Both images refer to the same texture, so the registry is empty only if Clear releases one
    // reference for each.
    EXPECT_EQ(textureRegistry.Count(), 0);
}

TEST_F(ImageLibraryTest, DrawNeedsAnImageOfThatName)
{
    library.LoadDirectory("data\\faces\\*.tga");
    EXPECT_FALSE(library.Draw("nobody", Vector3(0, 0, 0), 10, 10));
    // A failed Draw must not bind anything.
    EXPECT_TRUE(device.bound.empty());
    EXPECT_TRUE(library.Draw("bob", Vector3(0, 0, 0), 10, 10));
    ASSERT_FALSE(device.bound.empty());
    EXPECT_EQ(device.bound.back().second, library.Find("bob")->handle);
}

} // namespace
