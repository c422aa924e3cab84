/*
 * Exercises the life of a texture in the global registry: Acquire finds or makes an entry and
 * queues it, LoadPending reads the queued files and creates device textures, and Release, Collect
 * and Clear take entries away again. Real image files are written to a temporary working
 * directory, and a recording device shows what was created and released. Inside a script task a
 * release to zero leaves the entry for Collect, which the last fixture tests with tasks run by the
 * script host.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "JpegFixtures.h"
#include "RecordingDevice.h"
#include "TestUtil.h"
#include "core/io/Stream.h"
#include "core/script/HostTestUtil.h"
#include "core/script/ScriptHost.h"
#include "core/script/Tasks.h"
#include "graphics/TextureRegistry.h"

namespace {

using imagefix::MakeTgaRaw;
using imagefix::TgaSpec;

// An uncompressed 24-bit TGA of w x h pixels, all of one colour.
std::string Tga24(std::uint32_t w, std::uint32_t h, std::uint32_t colour = 0x336699)
{
    TgaSpec s;
    s.width = w;
    s.height = h;
    s.depth = 24;
    return MakeTgaRaw(s, std::vector<std::uint32_t>(w * h, colour));
}

std::string Bmp24(std::int32_t w, std::int32_t h)
{
    imagefix::BmpSpec s;
    s.width = w;
    s.height = h;
    s.bits = 24;
    // One value for each pixel, without the row padding of the stored file.
    s.pixels.assign(static_cast<std::size_t>(w * h), 0x112233);
    return imagefix::MakeBmp(s);
}

std::string Rds32(std::uint32_t w, std::uint32_t h)
{
    imagefix::RdsSpec s;
    imagefix::SetRdsFormat(s, 32, 0, 0xff0000, 0xff00, 0xff, 0xff000000);
    s.width = w;
    s.height = h;
    s.sizes = {w * 4}; // the stored row length of the one level
    s.levelData.assign(w * h * 4, '\x7f');
    return imagefix::MakeRds(s);
}

std::string Jpeg(std::uint32_t w, std::uint32_t h)
{
    return imagefix::CompressJpeg(w, h, 3, std::vector<std::uint8_t>(w * h * 3, 128));
}

class TextureRegistryTest : public ::testing::Test {
protected:
    // TearDown runs before the fixture's members are destroyed, so the device still exists when
    // Clear releases its textures.
    void TearDown() override { textureRegistry.Clear(); }

    void Write(const std::string& rel, const std::string& bytes) { testutil::WriteFile(dir.path() / rel, bytes); }
    void LoadPending(const char* directory = "")
    {
        // A new stream for each call is enough, since the queue lives in the registry and not in
        // the stream.
        PakFile stream;
        textureRegistry.LoadPending(stream, directory);
    }

    testutil::TempDir dir;
    // Declared after dir, so it is destroyed first and the working directory is given up before
    // the temporary directory goes.
    testutil::ScopedCwd cwd{dir.path()};
    RecordingDevice device;
};

TEST_F(TextureRegistryTest, NamesFoldCaseAndStageHintsKeepEntriesApart)
{
    // An entry is known by its stage hint together with its lower-case name. The first two calls
    // therefore share one entry with two references, while the same name on stage 1 gets its own,
    // and both entries wait in the queue with handle 0.
    TextureEntry* a = textureRegistry.Acquire(0, "Data\\Wall");
    TextureEntry* b = textureRegistry.Acquire(0, "data\\WALL");
    TextureEntry* c = textureRegistry.Acquire(1, "data\\wall");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->refCount, 2);
    EXPECT_EQ(a->name, "data\\wall");
    EXPECT_EQ(a->handle, 0u);
    EXPECT_EQ(textureRegistry.Count(), 2);
    EXPECT_EQ(textureRegistry.PendingCount(), 2);
    EXPECT_EQ(textureRegistry.Find(1, "DATA\\wall"), c);
    EXPECT_EQ(textureRegistry.Find(2, "data\\wall"), nullptr);
}

TEST_F(TextureRegistryTest, AnImageExtensionInTheNameIsDroppedBeforeTheLoaderAddsItsOwn)
{
    // FileBase drops one known extension in any case and leaves the case of the rest alone. It
    // looks only at the file name, so the dot in "models.tga\\crate" does not count, and it never
    // leaves that name empty, so ".tga" stays whole.
    const struct {
        const char* name;
        const char* base;
    } cases[] = {
        {"Textures\\Crate.TGA", "Textures\\Crate"},
        {"crate.bmp", "crate"},
        {"crate.jpg", "crate"},
        {"crate.rds", "crate"},
        {"crate.tga.tga", "crate.tga"}, // one extension only
        {"crate.png", "crate.png"},     // not a format the loader reads
        {"crate.jpeg", "crate.jpeg"},
        {"data\\.tga", "data\\.tga"}, // the extension is the whole file name
        {".tga", ".tga"},
        {"crate.tgax", "crate.tgax"},
        {"models.tga\\crate", "models.tga\\crate"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextureRegistry::FileBase(c.name), c.base) << c.name;

    // Named with its extension, the texture still loads from its file; an .rds beside it (the
    // converted form of the same picture) comes first, as for a name without extension.
    Write("data/crate.tga", Tga24(4, 2));
    Write("data/door.tga", Tga24(8, 2));
    Write("data/door.rds", Rds32(3, 2));
    TextureEntry* crate = textureRegistry.Acquire(0, "Crate.TGA");
    TextureEntry* door = textureRegistry.Acquire(0, "door.tga");
    // The entry keeps the extension in its name; it is dropped only to find the file.
    EXPECT_EQ(crate->name, "crate.tga");
    LoadPending("data");
    EXPECT_NE(crate->handle, 0u);
    EXPECT_EQ(crate->width, 4);
    // 3 is the width of the .rds, 8 that of the .tga the name asks for.
    EXPECT_EQ(door->width, 3);
}

TEST_F(TextureRegistryTest, TheFirstFormatThatDecodesWins)
{
    // Each file has its own width, so the one chosen shows in the entry.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> files;
        std::int32_t width;
    };
    // The rows fix the order: .rds goes before .tga, and .bmp before .jpg before .tga. A file that
    // exists but does not decode passes the turn to the next format, and width 0 stands for a
    // texture where none worked.
    const std::vector<Case> cases = {
        {"rds before tga", {{".rds", Rds32(3, 2)}, {".tga", Tga24(5, 2)}}, 3},
        {"bmp before jpg and tga", {{".bmp", Bmp24(6, 2)}, {".jpg", Jpeg(7, 2)}, {".tga", Tga24(5, 2)}}, 6},
        {"jpg before tga", {{".jpg", Jpeg(7, 2)}, {".tga", Tga24(5, 2)}}, 7},
        {"an undecodable rds gives way", {{".rds", "RDS garbage"}, {".tga", Tga24(5, 2)}}, 5},
        {"nothing decodes", {{".bmp", "BM"}}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new base name for each case keeps the files and entries of earlier cases out of the
        // search.
        const std::string name = "tex" + std::to_string(n++);
        for (const auto& [ext, bytes] : c.files) Write(name + ext, bytes);
        TextureEntry* e = textureRegistry.Acquire(0, name.c_str());
        LoadPending();
        EXPECT_EQ(e->width, c.width) << c.what;
        EXPECT_EQ(e->handle != 0, c.width != 0) << c.what;
        if (e->handle) {
            EXPECT_EQ(device.textures[e->handle].flags, TextureRegistry::kCreationFlags) << c.what;
        }
    }
    // The failed texture has left the queue as well.
    EXPECT_EQ(textureRegistry.PendingCount(), 0);
}

TEST_F(TextureRegistryTest, A32BitTgaAlwaysGetsAnAlphaChannel)
{
    TgaSpec s;
    s.width = 2;
    s.height = 2;
    s.depth = 32;
    // In a TGA header the low four bits of the descriptor count the alpha bits. Zero claims there
    // are none, yet the pixels carry 0x80 in their top byte, and the texture must still get 8 bits
    // of alpha at shift 24.
    s.descriptor = 0; // no attribute bits
    Write("glass.tga", MakeTgaRaw(s, std::vector<std::uint32_t>(4, 0x80ff0000u)));
    TextureEntry* e = textureRegistry.Acquire(0, "glass");
    LoadPending();
    ASSERT_NE(e->handle, 0u);
    const PixelFormat& f = device.textures[e->handle].format;
    EXPECT_EQ(f.alpha.mask, 0xff000000u);
    EXPECT_EQ(f.alpha.bits, 8u);
    EXPECT_EQ(f.alpha.shift, 24u);
}

TEST_F(TextureRegistryTest, TheDirectoryIsJoinedWithOneBackslash)
{
    Write("data/tex/wall.tga", Tga24(4, 4));
    Write("data/tex/door.tga", Tga24(8, 4));
    TextureEntry* wall = textureRegistry.Acquire(0, "wall");
    LoadPending("data\\tex");
    // Acquired after the first load, so that it is the second call, with the trailing backslash,
    // that has to find the file.
    TextureEntry* door = textureRegistry.Acquire(0, "door");
    LoadPending("data\\tex\\");
    EXPECT_EQ(wall->width, 4);
    EXPECT_EQ(door->width, 8);
}

TEST_F(TextureRegistryTest, AFailedLoadKeepsTheEntryAndIsNotRetried)
{
    TextureEntry* e = textureRegistry.Acquire(0, "missing");
    LoadPending();
    EXPECT_EQ(e->handle, 0u);
    EXPECT_EQ(textureRegistry.Count(), 1);
    // The file is there now, but the failed load took the entry off the queue, so another
    // LoadPending does not look for it. QueueAllForReload puts it back, and the next load
    // succeeds.
    Write("missing.tga", Tga24(2, 2));
    LoadPending();
    EXPECT_EQ(e->handle, 0u) << "not queued again";
    textureRegistry.QueueAllForReload();
    LoadPending();
    EXPECT_NE(e->handle, 0u);
}

TEST_F(TextureRegistryTest, NamesLeadingOutOfTheGameDirectoryAreNotRead)
{
    testutil::TempDir outside;
    // The file is real and decodable, so a handle of 0 means that the name was refused and not
    // that the file was missing. One name is absolute and the other climbs up with "..", which
    // relies on both temporary directories having the same parent.
    testutil::WriteFile(outside / "secret.tga", Tga24(2, 2));
    const std::string absolute = (outside / "secret").string();
    const std::string relative = "..\\" + outside.path().filename().string() + "\\secret";
    TextureEntry* a = textureRegistry.Acquire(0, absolute.c_str());
    TextureEntry* b = textureRegistry.Acquire(0, relative.c_str());
    LoadPending();
    EXPECT_EQ(a->handle, 0u);
    EXPECT_EQ(b->handle, 0u);
    EXPECT_EQ(device.created, 0);
}

TEST_F(TextureRegistryTest, ReleaseRemovesAtZeroAndFreesTheDeviceTexture)
{
    Write("wall.tga", Tga24(2, 2));
    TextureEntry* e = textureRegistry.Acquire(0, "wall");
    textureRegistry.Acquire(0, "wall");
    LoadPending();
    // Copied now because the last Release removes the entry, after which e must not be read.
    const std::uint32_t handle = e->handle;
    // Release returns the references that remain: two were taken, so the first call gives 1 and
    // leaves the device texture alone, and the second gives 0 and frees it.
    EXPECT_EQ(textureRegistry.Release(e), 1);
    EXPECT_TRUE(device.released.empty());
    EXPECT_EQ(textureRegistry.Release(e), 0);
    EXPECT_EQ(textureRegistry.Count(), 0);
    EXPECT_EQ(device.released, std::vector<std::uint32_t>{handle});

    // A count already at 0 (outside a task) removes at once; null and foreign entries give 0.
    TextureEntry* z = textureRegistry.Acquire(0, "zero");
    z->refCount = 0;
    EXPECT_EQ(textureRegistry.Release(z), 0);
    EXPECT_EQ(textureRegistry.Count(), 0);
    EXPECT_EQ(textureRegistry.PendingCount(), 0) << "a removed entry leaves the pending list too";
    EXPECT_EQ(textureRegistry.Release(nullptr), 0);
    // This entry is on the stack and not in the registry, so Release must neither count it down to
    // a removal nor try to free it.
    TextureEntry foreign;
    foreign.refCount = 1;
    foreign.name = "foreign";
    EXPECT_EQ(textureRegistry.Release(&foreign), 0);
}

TEST_F(TextureRegistryTest, CollectRemovesEveryUnreferencedEntryEvenNeighbours)
{
    for (const char* name : {"a", "b", "c", "d", "e"}) textureRegistry.Acquire(0, name);
    // The counts are set directly because Release, outside a task, would remove the entries at
    // once and leave nothing to collect. b and c are neighbours: when b goes, c moves into its
    // place, and a loop that stepped on regardless would miss it. e tests the end of the list.
    for (const char* name : {"b", "c", "e"}) textureRegistry.Find(0, name)->refCount = 0;
    textureRegistry.Collect();
    ASSERT_EQ(textureRegistry.Count(), 2);
    EXPECT_EQ(textureRegistry.At(0)->name, "a");
    EXPECT_EQ(textureRegistry.At(1)->name, "d");
}

TEST_F(TextureRegistryTest, ReleaseTexturesKeepsEntriesClearFreesThem)
{
    Write("a.tga", Tga24(2, 2));
    Write("b.tga", Tga24(2, 2));
    TextureEntry* a = textureRegistry.Acquire(0, "a");
    textureRegistry.Acquire(0, "b");
    LoadPending();
    // Never loaded, so it has no device texture: three entries remain after the call but only two
    // textures are released. The call also empties the queue.
    textureRegistry.Acquire(0, "c"); // pending
    textureRegistry.ReleaseTextures();
    EXPECT_EQ(a->handle, 0u);
    EXPECT_EQ(device.released.size(), 2u);
    EXPECT_EQ(textureRegistry.Count(), 3);
    EXPECT_EQ(textureRegistry.PendingCount(), 0);
    textureRegistry.Clear();
    EXPECT_EQ(textureRegistry.Count(), 0);
}

// Inside a script task the entry released to 0 stays until the frame's collection.
class TextureRegistryTaskTest : public scripttest::ScriptFixture {
protected:
    void TearDown() override
    {
        // The registry is emptied before the base fixture takes down what it set up, and while the
        // device member still exists.
        textureRegistry.Clear();
        scripttest::ScriptFixture::TearDown();
    }
    RecordingDevice device;
};

// The count goes from 1 to 0 and back to 1 within one task. As the removal waits, Acquire finds
// the same entry with its texture still loaded. The returned 0 tells Lua that there are no
// results.
int ReleaseAndAcquire(lua_State* /*L*/)
{
    TextureEntry* e = textureRegistry.Find(0, "wall");
    textureRegistry.Release(e);
    textureRegistry.Acquire(0, "wall");
    return 0;
}

int ReleaseOnly(lua_State* /*L*/)
{
    textureRegistry.Release(textureRegistry.Find(0, "wall"));
    return 0;
}

TEST_F(TextureRegistryTaskTest, ReleaseInsideATaskWaitsForCollect)
{
    testutil::WriteFile(dir.path() / "wall.tga", Tga24(2, 2));
    TextureEntry* e = textureRegistry.Acquire(0, "wall");
    PakFile stream;
    textureRegistry.LoadPending(stream, "");
    const std::uint32_t handle = e->handle;
    ASSERT_NE(handle, 0u);

    RegisterScriptFunction(L, "ReleaseAndAcquire", ReleaseAndAcquire);
    RegisterScriptFunction(L, "ReleaseOnly", ReleaseOnly);
    ASSERT_EQ(Run("function T1() ReleaseAndAcquire() end CreateTask('T1')"), 0);
    ASSERT_EQ(RunScriptTasks(), 0);
    ASSERT_EQ(textureRegistry.Find(0, "wall"), e);
    EXPECT_EQ(e->refCount, 1);
    EXPECT_EQ(e->handle, handle) << "not reloaded";
    // With the count back at 1, the collection must leave the entry alone.
    textureRegistry.Collect();
    EXPECT_EQ(textureRegistry.Find(0, "wall"), e);

    ASSERT_EQ(Run("function T2() ReleaseOnly() end CreateTask('T2')"), 0);
    ASSERT_EQ(RunScriptTasks(), 0);
    EXPECT_EQ(textureRegistry.Find(0, "wall"), e) << "kept until the collection";
    // Here nothing took the entry up again, so its count is still 0 and the collection removes it.
    textureRegistry.Collect();
    EXPECT_EQ(textureRegistry.Find(0, "wall"), nullptr);
    // One release in the whole test: the first task did not free the texture, and the collection
    // freed it once.
    EXPECT_EQ(device.released, std::vector<std::uint32_t>{handle});
}

} // namespace
