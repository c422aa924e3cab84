// The path resolver: backslashes, case-insensitive components, the listing cache and the
// inside-roots check for writing and deleting.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "RootsUtil.h"
#include "TestUtil.h"
#include "platform/PathResolver.h"

namespace fs = std::filesystem;

namespace {

class PathResolverTest : public ::testing::Test {
protected:
    fs::path Game(const std::string& rel) const { return roots_.Game(rel); }

    testutil::ScopedRoots roots_;
    const fs::path& dir_ = roots_.Base();
};

TEST_F(PathResolverTest, ResolvesEachComponentIgnoringCase)
{
    testutil::WriteFile(Game("Data/Textures/Wall.TGA"), "x");
    struct Case {
        const char* data;
        const char* native;
    } cases[] = {
        {"data\\textures\\wall.tga", "Data/Textures/Wall.TGA"},
        {"DATA/TEXTURES/WALL.TGA", "Data/Textures/Wall.TGA"},
        {"data\\\\textures\\wall.tga", "Data/Textures/Wall.TGA"},
        {"Data\\Textures\\", "Data/Textures"},
        {"data\\NewDir\\File.txt", "Data/NewDir/File.txt"}, // the missing rest is kept as written
        {"data\\.\\textures", "Data/./Textures"},
        // A leading backslash is the game directory, as the pak file system reads it.
        {"\\data\\textures\\wall.tga", "Data/Textures/Wall.TGA"},
        {"\\\\Data/Textures", "Data/Textures"},
        {"", "."},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::ResolvePath(c.data), c.native) << c.data;
}

TEST_F(PathResolverTest, ExactSpellingWinsOverOtherCases)
{
    testutil::WriteFile(Game("d/a.txt"), "lower");
    testutil::WriteFile(Game("d/A.txt"), "upper");
    EXPECT_EQ(platform::ResolvePath("d\\A.txt"), "d/A.txt");
    EXPECT_EQ(platform::ResolvePath("d\\a.txt"), "d/a.txt");
    const std::string any = platform::ResolvePath("d\\a.TXT");
    EXPECT_TRUE(any == "d/A.txt" || any == "d/a.txt") << any;
}

// Absolute paths are resolved like relative ones inside the game and save directories; outside
// them, and below a path that climbs out, nothing is listed: what is named there is kept as
// written (no file a script names is read from there).
TEST_F(PathResolverTest, AbsolutePathsAndAGameDirectory)
{
    testutil::WriteFile(dir_ / "Other/Data/X.txt", "x");
    testutil::WriteFile(Game("Data/X.txt"), "x");
    const std::string base = (dir_ / "Other").string();
    const std::string game = fs::current_path().string();
    EXPECT_EQ(platform::ResolvePath(game + "\\data\\x.TXT"), game + "/Data/X.txt");
    std::string folded = game;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(platform::ResolvePath(folded + "/data/x.txt"), game + "/Data/X.txt") << "a root in another case";
    EXPECT_EQ(platform::ResolvePath(base + "\\data\\x.TXT"), base + "/data/x.TXT");
    EXPECT_EQ(platform::ResolvePath("..\\Other\\data\\x.TXT"), "../Other/data/x.TXT");
    EXPECT_EQ(platform::ResolvePath("data\\..\\..\\Other\\Data"), "Data/../../Other/Data");

    platform::SetGameDirectory(base);
    EXPECT_EQ(platform::GameDirectory(), base);
    EXPECT_EQ(platform::ResolvePath("data\\x.txt"), base + "/Data/X.txt");
    EXPECT_EQ(platform::ResolvePath("\\data\\x.txt"), base + "/Data/X.txt");
    platform::SetGameDirectory("");
    EXPECT_EQ(platform::GameDirectory(), fs::current_path().string());
}

TEST_F(PathResolverTest, SeesFilesCreatedAfterALookup)
{
    fs::create_directories(Game("fresh"));
    EXPECT_EQ(platform::ResolvePath("fresh\\NEW.txt"), "fresh/NEW.txt");
    testutil::WriteFile(Game("fresh/new.txt"), "x"); // at once, within the same clock tick
    EXPECT_EQ(platform::ResolvePath("fresh\\NEW.txt"), "fresh/new.txt");

    // A listing read long after its directory changed, then a change: the new time shows it.
    fs::create_directories(Game("old"));
    testutil::WriteFile(Game("old/a.txt"), "x");
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Game("old").c_str(), times, 0), 0);
    EXPECT_EQ(platform::ResolvePath("old\\A.TXT"), "old/a.txt");
    testutil::WriteFile(Game("old/b.txt"), "x");
    EXPECT_EQ(platform::ResolvePath("old\\B.TXT"), "old/b.txt");
    fs::remove(Game("old/a.txt"));
    EXPECT_EQ(platform::ResolvePath("old\\A.TXT"), "old/A.TXT");

    platform::InvalidateDirectoryCache(Game("old").string());
    platform::InvalidateAllDirectoryCaches();
    EXPECT_EQ(platform::ResolvePath("old\\B.TXT"), "old/b.txt");
}

// Listings read long after their directories changed are taken from the cache for names spelled
// as on disk; a name that differs in case, a missing name and a directory gone behind the
// resolver's back all look again.
TEST_F(PathResolverTest, StaleListingsOnTheWayAreNoticed)
{
    testutil::WriteFile(Game("set/Sub/x.txt"), "x");
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const char* d : {".", "set", "set/Sub"}) ASSERT_EQ(utimensat(AT_FDCWD, Game(d).c_str(), times, 0), 0);
    std::string native;
    EXPECT_TRUE(platform::ResolveExisting("set\\sub\\X.TXT", native));
    EXPECT_EQ(native, "set/Sub/x.txt");

    // The exact spelling appears next to the one that matched ignoring case: it wins.
    testutil::WriteFile(Game("set/sub/x.txt"), "y");
    EXPECT_TRUE(platform::ResolveExisting("set\\sub\\x.txt", native));
    EXPECT_EQ(native, "set/sub/x.txt");

    // A directory taken from the cache has gone: the whole path is looked up again.
    ASSERT_EQ(platform::ResolvePath("set\\Sub\\x.txt"), "set/Sub/x.txt");
    fs::rename(Game("set/Sub"), Game("set/Moved"));
    EXPECT_TRUE(platform::ResolveExisting("set\\Sub\\x.txt", native));
    EXPECT_EQ(native, "set/sub/x.txt");
    EXPECT_TRUE(platform::ResolveExisting("SET\\moved\\X.txt", native));
    EXPECT_EQ(native, "set/Moved/x.txt");

    // Missing names: false, with the path still built as written from there on.
    for (const char* missing : {"set\\Moved\\y.txt", "set\\Gone\\x.txt", "none\\x.txt", "set\\Moved\\x.txt\\z"}) {
        EXPECT_FALSE(platform::ResolveExisting(missing, native)) << missing;
        EXPECT_EQ(native, platform::ResolvePath(missing));
    }
    EXPECT_EQ(native, "set/Moved/x.txt/z");
}

TEST_F(PathResolverTest, ToNativeSeparatorsOnlyRewritesText)
{
    EXPECT_EQ(platform::ToNativeSeparators("a\\B\\c.txt"), "a/B/c.txt");
}

TEST_F(PathResolverTest, NativeParentOfPaths)
{
    const struct {
        const char* path;
        const char* parent;
    } cases[] = {{"file.txt", "."}, {"", "."}, {"/etc", "/"}, {"/a/b/c.sav", "/a/b"}, {"save/slot1.sav", "save"}};
    for (const auto& c : cases) EXPECT_EQ(platform::NativeParent(c.path), c.parent) << c.path;
}

TEST_F(PathResolverTest, WritePathsMustStayInsideTheRoots)
{
    fs::create_directories(dir_ / "outside");
    fs::create_directory_symlink(dir_ / "outside", Game("link_out"));
    fs::create_directory_symlink(Game("."), Game("link_in"));
    fs::create_symlink(dir_ / "outside/target.txt", Game("file_link_out"));
    fs::create_symlink(Game("nothing_here"), Game("dangling"));
    const std::string outsideAbs = (dir_ / "outside" / "x.sav").string();
    const std::string saveAbs = (dir_ / "save" / "Profile" / "x.sav").string();

    using platform::WriteAccess;
    struct Case {
        std::string path;
        WriteAccess access;
        bool allowed;
    } cases[] = {
        {"x.sav", WriteAccess::Write, true},
        {"new\\dir\\x.sav", WriteAccess::Write, true},
        {"sub\\..\\x.sav", WriteAccess::Write, true},
        {"..\\x.sav", WriteAccess::Write, false},
        // Checked after the leading backslash is read as the game directory.
        {"\\x.sav", WriteAccess::Write, true},
        {"\\..\\x.sav", WriteAccess::Write, false},
        {"\\link_out\\x.sav", WriteAccess::Write, false},
        {"sub\\..\\..\\x.sav", WriteAccess::Write, false},
        {"a\\b\\..\\..\\..\\x.sav", WriteAccess::Write, false},
        {outsideAbs, WriteAccess::Write, false},
        {saveAbs, WriteAccess::Write, true},
        {"link_out\\x.sav", WriteAccess::Write, false},
        {"LINK_OUT\\x.sav", WriteAccess::Write, false},
        {"link_in\\x.sav", WriteAccess::Write, true},
        {"file_link_out", WriteAccess::Write, false},
        {"dangling", WriteAccess::Write, false},
        {"link_out", WriteAccess::Delete, true}, // the link itself goes, not its target
        {"link_out\\x.sav", WriteAccess::Delete, false},
        {"file_link_out", WriteAccess::Delete, true},
        {".", WriteAccess::Delete, false},
        {(dir_ / "game").string(), WriteAccess::Delete, false}, // a root itself
        {(dir_ / "save").string(), WriteAccess::Delete, false},
        {(dir_ / "game").string(), WriteAccess::Write, true},
        {"", WriteAccess::Write, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string native = "unchanged", error;
        EXPECT_EQ(platform::CheckWritePath(c.path, c.access, native, &error), c.allowed);
        if (c.allowed) {
            EXPECT_EQ(native, platform::ResolvePath(c.path));
        } else {
            EXPECT_EQ(native, "unchanged");
            EXPECT_NE(error.find("outside the game and save directories"), std::string::npos) << error;
        }
    }
}

TEST_F(PathResolverTest, SaveDirectoryMayNotExistYet)
{
    platform::SetSaveDirectory((dir_ / "later" / "saves").string());
    std::string native;
    EXPECT_TRUE(
        platform::CheckWritePath((dir_ / "later/saves/a/b.sav").string(), platform::WriteAccess::Write, native));
    EXPECT_FALSE(platform::CheckWritePath((dir_ / "later/other.sav").string(), platform::WriteAccess::Write, native));
    EXPECT_TRUE(platform::IsInsideRoots("x/y"));
    EXPECT_FALSE(platform::IsInsideRoots("/"));
}

// The save directory as scripts name it ("save\\..." as GetSaveDir gives it) is one place for
// every open, write, listing and check: below the save root, never in the game directory, whose
// own folders of other names stay its own.
TEST_F(PathResolverTest, TheScriptsSaveDirectoryNameLeadsToTheSaveDirectory)
{
    testutil::WriteFile(dir_ / "save/saves/game/user_0/Slot.sav", "x");
    testutil::WriteFile(Game("saves/game/user_0/slot.sav"), "the game directory's own");
    testutil::WriteFile(Game("data/saves/game/x.txt"), "x");
    const std::string saves = (dir_ / "save/saves/game").string();
    struct Case {
        const char* path;
        std::string mapped;   // where it resolves while "saves\\game" names the save directory
        std::string unmapped; // and without the name
    } cases[] = {
        {"saves\\game\\user_0\\slot.sav", saves + "/user_0/Slot.sav", "saves/game/user_0/slot.sav"},
        {"SAVES/Game\\user_0\\new.sav", saves + "/user_0/new.sav", "saves/game/user_0/new.sav"},
        {"saves\\game", saves, "saves/game"},
        {"saves\\gameplay\\x.txt", "saves/gameplay/x.txt", "saves/gameplay/x.txt"},
        {"saves\\x.txt", "saves/x.txt", "saves/x.txt"},
        {"data\\saves\\game\\x.txt", "data/saves/game/x.txt", "data/saves/game/x.txt"},
    };
    struct Name {
        const char* scriptName;
        bool mapped;
    };
    for (const Name& name : {Name{"saves\\game", true}, Name{"", false}, Name{"saves\\..\\game", false}}) {
        SCOPED_TRACE(name.scriptName);
        platform::SetScriptSaveDirectory(name.scriptName);
        for (const Case& c : cases)
            EXPECT_EQ(platform::ResolvePath(c.path), name.mapped ? c.mapped : c.unmapped) << c.path;
        std::string native, error;
        EXPECT_FALSE(platform::CheckWritePath("saves\\game\\..\\..\\..\\..\\x.sav", platform::WriteAccess::Write,
                                              native, &error))
            << native;
    }
    platform::SetScriptSaveDirectory("");
}

// The check after the tree changed under paths it already accepted: a directory swapped for a
// symlink out, a file that appeared, a directory renamed. Both with the working directory as
// the game directory and with a game directory set apart from it.
TEST_F(PathResolverTest, ChecksSeeChangesAfterEarlierChecks)
{
    fs::create_directories(dir_ / "outside" / "fx");
    testutil::WriteFile(dir_ / "outside/fx/a.def", "x");
    for (const bool setGameDir : {false, true}) {
        SCOPED_TRACE(setGameDir ? "game directory set" : "working directory");
        const fs::path game = setGameDir ? dir_ / "game2" : Game(".");
        platform::SetGameDirectory(setGameDir ? game.string() : std::string());
        testutil::WriteFile(game / "data/fx/a.def", "x");
        const auto inside = [](const char* data) { return platform::IsInsideRoots(platform::ResolvePath(data)); };
        const auto deletable = [](const char* data) {
            return platform::IsInsideRoots(platform::ResolvePath(data), platform::WriteAccess::Delete);
        };

        EXPECT_TRUE(inside("data\\FX\\a.def"));
        EXPECT_TRUE(deletable("data\\fx\\a.def"));
        // The directory goes out and a symlink to the outside takes its name.
        fs::rename(game / "data/fx", game / "data/fx_old");
        fs::create_directory_symlink(dir_ / "outside/fx", game / "data/fx");
        EXPECT_FALSE(inside("data\\FX\\a.def"));
        EXPECT_FALSE(inside("data\\fx\\a.def"));
        EXPECT_FALSE(deletable("data\\fx\\a.def"));
        EXPECT_TRUE(deletable("data\\fx")); // the link itself
        // A file that appears after a check of its directory is found, inside.
        EXPECT_EQ(platform::ResolvePath("data\\fx_old\\NEW.def"),
                  (setGameDir ? game.string() + "/" : std::string()) + "data/fx_old/NEW.def");
        testutil::WriteFile(game / "data/fx_old/new.def", "x");
        std::string native;
        EXPECT_TRUE(platform::ResolveExisting("data\\fx_old\\NEW.def", native));
        EXPECT_TRUE(platform::IsInsideRoots(native));
        // A renamed directory: the old name is gone, the new one is inside.
        fs::rename(game / "data/fx_old", game / "data/Moved");
        EXPECT_FALSE(platform::ResolveExisting("data\\fx_old\\new.def", native));
        EXPECT_TRUE(inside("data\\moved\\NEW.def"));
        // A file symlink leading out, and ".." escapes through a directory that exists.
        fs::create_symlink(dir_ / "outside/fx/a.def", game / "data/Moved/out.def");
        EXPECT_FALSE(inside("data\\moved\\out.def"));
        EXPECT_TRUE(deletable("data\\moved\\out.def"));
        EXPECT_FALSE(inside("data\\moved\\..\\..\\..\\outside\\fx\\a.def"));
        EXPECT_FALSE(deletable("data\\..\\.."));
        EXPECT_TRUE(inside("data\\moved\\..\\moved\\new.def"));
    }
}

// Inside a lookup batch a directory checked once is not checked again, but the inside-roots check
// still looks at the tree as it is, entries the engine makes itself show at once, and a change
// made behind the engine's back shows after the batch.
TEST_F(PathResolverTest, LookupBatchesKeepTheChecksExact)
{
    fs::create_directories(dir_ / "outside" / "fx");
    testutil::WriteFile(dir_ / "outside/fx/a.def", "x");
    for (const bool setGameDir : {false, true}) {
        SCOPED_TRACE(setGameDir ? "game directory set" : "working directory");
        const fs::path game = setGameDir ? dir_ / "game3" : Game(".");
        const std::string prefix = setGameDir ? game.string() + "/" : std::string();
        platform::SetGameDirectory(setGameDir ? game.string() : std::string());
        testutil::WriteFile(game / "data/fx/a.def", "x");
        std::string native;
        {
            platform::LookupBatch batch;
            ASSERT_TRUE(platform::ResolveExisting("data\\fx\\A.DEF", native));
            EXPECT_EQ(native, prefix + "data/fx/a.def");
            EXPECT_TRUE(platform::IsInsideRoots(native));
            // Swapped for a symlink out within the batch: refused all the same.
            fs::rename(game / "data/fx", game / "data/fx_old");
            fs::create_directory_symlink(dir_ / "outside/fx", game / "data/fx");
            EXPECT_FALSE(platform::IsInsideRoots(native));
            // Made by the engine within the batch (the listings of the directories it changed are
            // forgotten, as its own renames and creations do): found.
            platform::LookupBatch nested;
            platform::InvalidateDirectoryCache(prefix + "data");
            testutil::WriteFile(game / "data/fx_old/Made.def", "x");
            platform::InvalidateDirectoryCache(prefix + "data/fx_old");
            EXPECT_TRUE(platform::ResolveExisting("data\\fx_old\\made.def", native));
            EXPECT_EQ(native, prefix + "data/fx_old/Made.def");
            // Made behind the engine's back within the batch.
            testutil::WriteFile(game / "data/fx_old/Late.def", "x");
            platform::ResolveExisting("data\\fx_old\\late.def", native);
        }
        EXPECT_TRUE(platform::ResolveExisting("data\\fx_old\\late.def", native));
        EXPECT_EQ(native, prefix + "data/fx_old/Late.def");
        EXPECT_TRUE(platform::IsInsideRoots(native));
        EXPECT_FALSE(platform::IsInsideRoots(platform::ResolvePath("data\\fx\\a.def")));
        // The game directory itself replaced after checks: they follow the new one, where the
        // same name is a symlink out.
        if (setGameDir) {
            EXPECT_TRUE(platform::IsInsideRoots(prefix + "data/fx_old/Late.def"));
            fs::rename(game, dir_ / "game3_old");
            fs::create_directories(game / "data/fx_old");
            fs::create_symlink(dir_ / "outside/fx/a.def", game / "data/fx_old/Late.def");
            EXPECT_FALSE(platform::IsInsideRoots(prefix + "data/fx_old/Late.def"));
            platform::LookupBatch batch;
            EXPECT_FALSE(platform::IsInsideRoots(prefix + "data/fx_old/Late.def"));
        }
    }
}

// The checked open for reading: a regular file inside the game or save directory opens, whatever
// the case of its name and whichever links inside the roots lead to it (relative or absolute, from
// one root into the other); every path outside is refused without an open; a FIFO or a directory
// is refused at once. With the working directory as the game directory and with a game directory
// set apart from it.
TEST_F(PathResolverTest, CheckedOpensReadOnlyWhatLiesInside)
{
    using platform::DataOpen;
    fs::create_directories(dir_ / "outside" / "fx");
    testutil::WriteFile(dir_ / "outside/fx/a.def", "out");
    testutil::WriteFile(dir_ / "save/Profile/p.sav", "saved");
    for (const bool setGameDir : {false, true}) {
        SCOPED_TRACE(setGameDir ? "game directory set" : "working directory");
        const fs::path game = setGameDir ? dir_ / "game4" : Game(".");
        platform::SetGameDirectory(setGameDir ? game.string() : std::string());
        testutil::WriteFile(game / "data/Fx/a.def", "inside");
        fs::create_directory_symlink(dir_ / "outside/fx", game / "data/link_out");
        fs::create_symlink(dir_ / "outside/fx/a.def", game / "data/file_out.def");
        fs::create_symlink("Fx/a.def", game / "data/file_in.def");
        fs::create_symlink("../../outside/fx/a.def", game / "data/climb_out.def");
        fs::create_symlink(fs::absolute(game / "data/Fx/a.def"), game / "data/absolute_in.def");
        fs::create_symlink(dir_ / "save/Profile/p.sav", game / "data/to_save.sav");
        fs::create_directory_symlink("Fx", game / "data/fx_link");
        ASSERT_EQ(mkfifo((game / "data/pipe.def").c_str(), 0600), 0);

        struct Case {
            std::string path;
            const char* content; // opened: its bytes
            DataOpen result;
        } cases[] = {
            {"data\\FX\\A.DEF", "inside", DataOpen::kOpened},
            {"data/fx/a.def", "inside", DataOpen::kOpened},
            {"\\data\\\\fx\\a.def", "inside", DataOpen::kOpened},
            {"data\\fx\\..\\fx\\a.def", "inside", DataOpen::kOpened},
            {"data\\file_in.def", "inside", DataOpen::kOpened},
            {"data\\absolute_in.def", "inside", DataOpen::kOpened},
            {"data\\fx_link\\a.def", "inside", DataOpen::kOpened},
            {"data\\to_save.sav", "saved", DataOpen::kOpened},
            {(dir_ / "save/Profile/p.sav").string(), "saved", DataOpen::kOpened},
            {"data\\fx\\none.def", nullptr, DataOpen::kMissing},
            {"data\\none\\..\\fx\\a.def", nullptr, DataOpen::kMissing},
            {"", nullptr, DataOpen::kMissing},
            {"data\\fx", nullptr, DataOpen::kNotAFile},
            {"data\\pipe.def", nullptr, DataOpen::kNotAFile}, // never waited on
            {"..\\outside\\fx\\a.def", nullptr, DataOpen::kOutside},
            {"data\\..\\..\\..\\outside\\fx\\a.def", nullptr, DataOpen::kOutside},
            {(dir_ / "outside/fx/a.def").string(), nullptr, DataOpen::kOutside},
            {"data\\link_out\\a.def", nullptr, DataOpen::kOutside},
            {"data\\LINK_OUT\\a.def", nullptr, DataOpen::kOutside},
            {"data\\file_out.def", nullptr, DataOpen::kOutside},
            {"data\\climb_out.def", nullptr, DataOpen::kOutside},
            {"data\\link_out\\none.def", nullptr, DataOpen::kOutside},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            std::int64_t size = -1;
            int fd = -1;
            EXPECT_EQ(platform::OpenDataFile(c.path, fd, size), c.result);
            if (!c.content) {
                EXPECT_LT(fd, 0);
                continue;
            }
            ASSERT_GE(fd, 0);
            std::string bytes(static_cast<std::size_t>(size), '\0');
            EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
            EXPECT_EQ(bytes, c.content);
            EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
            close(fd);
        }

        // The tree changes after opens that went through: a file replaced under the same name is
        // the new one, a directory swapped for a symlink out is refused, within a batch as well.
        platform::LookupBatch batch;
        std::int64_t size = -1;
        int fd = -1;
        ASSERT_EQ(platform::OpenDataFile("data\\fx\\a.def", fd, size), DataOpen::kOpened);
        close(fd);
        fs::remove(game / "data/Fx/a.def");
        testutil::WriteFile(game / "data/Fx/A.def", "replaced");
        ASSERT_EQ(platform::OpenDataFile("data\\fx\\a.def", fd, size), DataOpen::kOpened);
        EXPECT_EQ(size, 8);
        close(fd);
        fs::rename(game / "data/Fx", game / "data/fx_old");
        fs::create_directory_symlink(dir_ / "outside/fx", game / "data/Fx");
        EXPECT_EQ(platform::OpenDataFile("data\\fx\\a.def", fd, size), DataOpen::kOutside);
        EXPECT_LT(fd, 0);
        fs::remove(game / "data/pipe.def");
    }
}

} // namespace
