// Files and directories: search, listing, attributes, creating and removing trees, atomic writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "FifoUtil.h"
#include "RootsUtil.h"
#include "TestUtil.h"
#include "core/io/AtomicFile.h"
#include "core/io/FileUtil.h"
#include "platform/PathResolver.h"
#include "platform/SafeWrite.h"
#include "platform/Settings.h"

namespace fs = std::filesystem;

namespace {

// Each test builds a small tree on disk, calls the file helpers with game-style paths
// (backslashes, any letter case) and then checks the disk itself through std::filesystem.
// googletest makes a new fixture per test, so the roots start fresh. Game() maps a relative name
// into the game directory, while dir_ is the base that holds the game and save directories side by
// side. Files placed directly under dir_ therefore lie outside both roots, and the tests use them
// to show that searches, deletions and writes stay inside.
class FileUtilTest : public ::testing::Test {
protected:
    fs::path Game(const std::string& rel) const { return roots_.Game(rel); }

    testutil::ScopedRoots roots_;
    // Members are initialised in declaration order, so roots_ has to stand above this reference,
    // which is taken from it.
    const fs::path& dir_ = roots_.Base();
};

TEST(Wildcards, MatchLikeTheFileSearch)
{
    // The pattern must cover the whole name: for "a*b*c" the stars take "XX" and "YY", and without
    // the final c the match fails. A "?" needs exactly one character, so "wll.tga" fails. As in
    // DOS, ".*" also accepts a name with no dot, hence "readme" and "x".
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "readme", true},
        {"*.*", "a.b.c", true},
        {"*.tga", "Wall.TGA", true},
        {"*.tga", "wall.tgax", false},
        {"w?ll.*", "wall.tga", true},
        {"w?ll.*", "wll.tga", false},
        {"*", "", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"save_*.sav", "SAVE_00001.SAV", true},
        {"x.*", "x", true},
    };
    for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(FileUtilTest, FileExistsInDirSearchesSubdirectoriesAndTheGameDirectory)
{
    // The target lies two levels below data/levels, so a plain search has to miss it and a
    // recursive one has to descend more than one level.
    testutil::WriteFile(Game("data/levels/a/deep/target.lvl"), "x");
    testutil::WriteFile(Game("top.cfg"), "x");
    fs::create_directories(Game("data/levels/dir.lvl")); // a directory never counts

    EXPECT_FALSE(FileExistsInDir("data\\levels\\target.lvl", false));
    EXPECT_TRUE(FileExistsInDir("data\\levels\\target.lvl", true));
    // "*.LVL" also fits the directory dir.lvl, but only target.lvl can make this true, because
    // directories do not count.
    EXPECT_TRUE(FileExistsInDir("DATA\\Levels\\*.LVL", true));
    EXPECT_FALSE(FileExistsInDir("data\\levels\\dir.lvl", false));
    EXPECT_FALSE(FileExistsInDir("data\\levels\\nothing.lvl", true));
    // No directory: the game directory, not the root of the file system.
    EXPECT_TRUE(FileExistsInDir("top.cfg", false));
    EXPECT_TRUE(FileExistsInDir("target.lvl", true));
    // Unix systems keep a passwd file in /etc, so a recursive search that began at "/" would find
    // one.
    EXPECT_FALSE(FileExistsInDir("passwd", true));
}

// Start-up may name a game directory other than the working directory: a pattern without a
// directory, and every listing, then look there and not in the working directory.
TEST_F(FileUtilTest, SearchesFollowAGameDirectoryOtherThanTheWorkingDirectory)
{
    testutil::WriteFile(Game("top.cfg"), "x");
    testutil::WriteFile(Game("data/levels/a/target.lvl"), "x");
    fs::create_directories(dir_ / "elsewhere");
    testutil::WriteFile(dir_ / "elsewhere/stray.cfg", "x");
    // From here the working directory and the game directory disagree: stray.cfg is in the first,
    // top.cfg in the second. A lookup in the wrong place changes the result either way.
    testutil::ScopedCwd away(dir_ / "elsewhere");
    platform::SetGameDirectory((dir_ / "game").string());

    EXPECT_TRUE(FileExistsInDir("TOP.cfg", false));
    EXPECT_TRUE(FileExistsInDir("*.cfg", false));
    EXPECT_FALSE(FileExistsInDir("stray.cfg", true));
    EXPECT_TRUE(FileExistsInDir("target.lvl", true));
    std::vector<std::string> names;
    EXPECT_EQ(ListFiles("*.cfg", kFileAttrAll & ~kFileAttrDirectory, names), 1);
    EXPECT_EQ(names, std::vector<std::string>{"top.cfg"});
    EXPECT_EQ(FileAttributesMatch("data\\LEVELS", kFileAttrDirectory), 1);

    // The game directory is set for the whole process, so it is cleared by hand for the tests that
    // follow. EXPECT failures do not leave the function, so this line is still reached after one.
    platform::SetGameDirectory("");
}

TEST_F(FileUtilTest, RecursiveSearchDoesNotFollowDirectoryLinks)
{
    fs::create_directories(Game("loop"));
    // The link points at its own parent, so a search that followed it would go round
    // loop/again/again. The second link, loop/out, leads to a real secret.txt, which only a search
    // that follows links could find.
    fs::create_directory_symlink(Game("loop"), Game("loop/again"));
    fs::create_directories(dir_ / "elsewhere");
    testutil::WriteFile(dir_ / "elsewhere/secret.txt", "x");
    fs::create_directory_symlink(dir_ / "elsewhere", Game("loop/out"));
    EXPECT_FALSE(FileExistsInDir("loop\\secret.txt", true));
}

TEST_F(FileUtilTest, ListFilesByAttributes)
{
    testutil::WriteFile(Game("d/b.txt"), "x");
    testutil::WriteFile(Game("d/A.TXT"), "x");
    testutil::WriteFile(Game("d/c.dat"), "x");
    fs::create_directories(Game("d/sub.txt"));
    // The old element shows that ListFiles appends to the vector, and its return value counts just
    // the new names: 2, while the vector holds 3.
    std::vector<std::string> names = {"kept"};
    // The inverted mask leaves out directories, so sub.txt is skipped although its name fits.
    // Results keep the directory as the caller typed it ("D\\") and the file name as it is on
    // disk.
    EXPECT_EQ(ListFiles("D\\*.txt", ~static_cast<std::uint32_t>(kFileAttrDirectory), names), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "D\\A.TXT", "D\\b.txt"}));

    names.clear();
    // With only the directory bit asked for, the count of 1 also shows that "." and ".." are not
    // reported.
    EXPECT_EQ(ListFiles("d\\*.*", kFileAttrDirectory, names), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"d\\sub.txt"}));

    testutil::ScopedCwd inD(Game("d"));
    names.clear();
    EXPECT_EQ(ListFiles("*.dat", kFileAttrAll, names), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"c.dat"}));
    EXPECT_EQ(ListFiles("missing\\*.*", kFileAttrAll, names), 0);
}

TEST_F(FileUtilTest, FileAttributesMatch)
{
    testutil::WriteFile(Game("f.txt"), "12345");
    FileFindRecord rec;
    // The result has three values: 1 for a match, -1 when the path exists but lacks the wanted
    // attributes, 0 when nothing is there. On a match the record gets the on-disk spelling, not
    // the caller's.
    EXPECT_EQ(FileAttributesMatch("F.TXT", kFileAttrArchive, &rec), 1);
    EXPECT_EQ(rec.size, 5u);
    EXPECT_EQ(rec.name, "f.txt");
    EXPECT_EQ(rec.attributes & kFileAttrDirectory, 0u);
    EXPECT_EQ(FileAttributesMatch("f.txt", kFileAttrDirectory), -1);
    EXPECT_EQ(FileAttributesMatch("nothing", kFileAttrAll), 0);
    fs::create_directories(Game("dir"));
    EXPECT_EQ(FileAttributesMatch("dir", kFileAttrDirectory), 1);
}

TEST_F(FileUtilTest, CreateDirectoryPath)
{
    EXPECT_TRUE(CreateDirectoryPath("users\\Alice\\saves"));
    EXPECT_TRUE(fs::is_directory(Game("users/Alice/saves")));
    EXPECT_TRUE(CreateDirectoryPath("USERS\\alice\\Saves")); // exists already (any case)
    // A second tree in the caller's spelling would mean that existing directories were not matched
    // ignoring case.
    EXPECT_FALSE(fs::exists(Game("USERS")));
    testutil::WriteFile(Game("file"), "x");
    // A regular file blocks the path both as its last part and as a parent further up.
    EXPECT_FALSE(CreateDirectoryPath("file"));
    EXPECT_FALSE(CreateDirectoryPath("file\\below"));
    // Absolute paths are accepted when they lie in a root; the save directory is the second one.
    EXPECT_TRUE(CreateDirectoryPath((dir_ / "save" / "profile").string().c_str()));
    // Outside both roots.
    EXPECT_FALSE(CreateDirectoryPath("..\\escape"));
    EXPECT_FALSE(CreateDirectoryPath((dir_ / "escape2").string().c_str()));
    EXPECT_FALSE(fs::exists(dir_ / "escape"));
    EXPECT_FALSE(fs::exists(dir_ / "escape2"));
}

TEST_F(FileUtilTest, RemoveDirectoryTreeNeverFollowsSymlinks)
{
    // Something precious outside the roots, linked from inside the tree.
    testutil::WriteFile(dir_ / "precious/keep.txt", "keep");
    testutil::WriteFile(Game("tree/a.txt"), "x");
    testutil::WriteFile(Game("tree/sub/b.txt"), "x");
    testutil::WriteFile(Game("tree/sub/deeper/c.txt"), "x");
    // One link to a directory and one to a file. The removal has to unlink both, or the tree could
    // not go, yet must not enter or delete what they point at.
    fs::create_directory_symlink(dir_ / "precious", Game("tree/sub/link_dir"));
    fs::create_symlink(dir_ / "precious/keep.txt", Game("tree/link_file"));

    EXPECT_FALSE(RemoveDirectoryTree("tree", false)); // not empty
    EXPECT_TRUE(RemoveDirectoryTree("TREE", true));
    EXPECT_FALSE(fs::exists(Game("tree")));
    EXPECT_EQ(testutil::ReadFile(dir_ / "precious/keep.txt"), "keep");
}

TEST_F(FileUtilTest, RemoveDirectoryTreeRefusesOutsideAndLinkedRoots)
{
    testutil::WriteFile(dir_ / "precious/keep.txt", "keep");
    fs::create_directory_symlink(dir_ / "precious", Game("linked"));
    const std::string outside = (dir_ / "precious").string();
    struct Case {
        // Covered are climbing out, an absolute path outside, a link to the outside, the game
        // directory itself and an empty path. In "linked\\..\\..\\precious" the first ".." cancels
        // linked when read as text, and the second then leaves the game directory.
        std::string path;
    } cases[] = {{"..\\precious"}, {outside}, {"linked"}, {"linked\\..\\..\\precious"}, {"."}, {""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(RemoveDirectoryTree(c.path.c_str(), true));
        EXPECT_EQ(testutil::ReadFile(dir_ / "precious/keep.txt"), "keep");
    }
    // Refusing has to leave the link in place too, not just its target.
    EXPECT_TRUE(fs::is_symlink(Game("linked")));
    // The roots themselves are never removed.
    EXPECT_FALSE(RemoveDirectoryTree((dir_ / "save").string().c_str(), true));
    EXPECT_FALSE(RemoveDirectoryTree((dir_ / "game").string().c_str(), true));
    EXPECT_TRUE(fs::exists(dir_ / "save"));
}

TEST_F(FileUtilTest, DeleteFilePathRemovesLinksNotTargets)
{
    testutil::WriteFile(dir_ / "precious.txt", "keep");
    fs::create_symlink(dir_ / "precious.txt", Game("link.txt"));
    testutil::WriteFile(Game("Plain.txt"), "x");
    EXPECT_TRUE(DeleteFilePath("link.txt"));
    EXPECT_TRUE(DeleteFilePath("plain.TXT"));
    // The file went with the call above, so deleting it again reports failure.
    EXPECT_FALSE(DeleteFilePath("plain.txt"));
    EXPECT_FALSE(DeleteFilePath("..\\precious.txt"));
    EXPECT_EQ(testutil::ReadFile(dir_ / "precious.txt"), "keep");
}

TEST_F(FileUtilTest, AtomicWriteReplacesWholeOrNotAtAll)
{
    std::string error;
    ASSERT_TRUE(WriteFileAtomic("slot.sav", "first", 5, &error)) << error;
    EXPECT_EQ(testutil::ReadFile(Game("slot.sav")), "first");
    ASSERT_TRUE(WriteFileAtomic("SLOT.SAV", "second version", 14, &error)) << error;
    EXPECT_EQ(testutil::ReadFile(Game("slot.sav")), "second version");
    EXPECT_FALSE(fs::exists(Game("SLOT.SAV")));

    {
        // Abandoned half way: the old file stays, no temporary file is left behind.
        AtomicFileStream f;
        // Nothing commits this stream, so leaving the block has to discard the temporary file seen
        // below and leave slot.sav alone.
        ASSERT_EQ(f.Open("slot.sav"), kStreamOk);
        f.WriteText("partial");
        EXPECT_TRUE(fs::exists(f.TempPath()));
    }
    EXPECT_EQ(testutil::ReadFile(Game("slot.sav")), "second version");

    {
        // A failed write makes Commit fail and keeps the old file.
        AtomicFileStream f;
        ASSERT_EQ(f.Open("slot.sav"), kStreamOk);
        f.WriteText("x");
        // Setting the error by hand stands in for a failed write, with no need for a full disk.
        f.SetError(kStreamWriteError);
        EXPECT_FALSE(f.Commit(&error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(testutil::ReadFile(Game("slot.sav")), "second version");

    {
        AtomicFileStream f;
        ASSERT_EQ(f.Open("slot.sav"), kStreamOk);
        f.WriteText("a\nb");
        f.WriteU32(7);
        EXPECT_TRUE(f.Commit(&error)) << error;
        EXPECT_EQ(f.State(), kStreamClosed);
    }
    // WriteText turns "\n" into "\r\n", giving 4 bytes, and WriteU32 adds 07 00 00 00, lowest byte
    // first. The length 8 is passed because the string would otherwise end at the first zero byte.
    EXPECT_EQ(testutil::ReadFile(Game("slot.sav")), std::string("a\r\nb\x07\0\0\0", 8));

    int files = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "game")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1) << "temporary files left behind";

    EXPECT_FALSE(WriteFileAtomic("..\\outside.sav", "x", 1, &error));
    EXPECT_FALSE(fs::exists(dir_ / "outside.sav"));
    // The parent directory is missing, and an atomic write does not create it.
    EXPECT_FALSE(WriteFileAtomic("nodir\\x.sav", "x", 1, &error));
}

// A save that is a symlink inside the roots is replaced where it points (the link stays); one
// leading out, a FIFO or a directory in its place is refused and nothing changes.
TEST_F(FileUtilTest, AtomicWritesGoThroughLinksInsideAndRefuseTheRest)
{
    fs::create_directories(Game("real"));
    testutil::WriteFile(Game("real/slot.sav"), "old");
    fs::create_symlink("real/slot.sav", Game("slot.sav"));
    fs::create_directories(dir_ / "outside");
    testutil::WriteFile(dir_ / "outside/victim", "precious");
    fs::create_symlink(dir_ / "outside/victim", Game("out.sav"));
    fs::create_directories(Game("dir.sav"));
    // Opening a FIFO for writing normally blocks until a reader opens it, so a writer that did not
    // look at the file type first could hang here.
    testutil::ScopedFifo fifo(Game("pipe.sav"));
    ASSERT_TRUE(fifo.Made());

    std::string error;
    ASSERT_TRUE(WriteFileAtomic("slot.sav", "new", 3, &error)) << error;
    // Renaming the temporary onto slot.sav itself would have replaced the link with a plain file.
    EXPECT_TRUE(fs::is_symlink(Game("slot.sav")));
    EXPECT_EQ(testutil::ReadFile(Game("real/slot.sav")), "new");
    for (const char* refused : {"out.sav", "dir.sav", "pipe.sav"}) {
        EXPECT_FALSE(WriteFileAtomic(refused, "x", 1, &error)) << refused;
    }
    EXPECT_EQ(testutil::ReadFile(dir_ / "outside/victim"), "precious");
    EXPECT_TRUE(fs::is_symlink(Game("out.sav")));
    EXPECT_TRUE(fifo.StillThere());
    EXPECT_FALSE(fifo.Rescued());
    int files = 0;
    // The walk is recursive because a temporary for the linked save could also be left in real/.
    for (const auto& e : fs::recursive_directory_iterator(Game("")))
        files += platform::IsTemporaryName(e.path().filename().string());
    EXPECT_EQ(files, 0);
}

// A writer killed between creating its temporary and renaming it leaves the temporary behind:
// the next start removes such files from the game, save and settings directories.
TEST_F(FileUtilTest, TemporariesOfKilledWritersAreCleanedAtStart)
{
    // This has to come before the settings path is asked for, so that the settings file lies in
    // the test's tree and not in the user's own configuration.
    testutil::ScopedEnv config("XDG_CONFIG_HOME", (dir_ / "config").c_str());
    const fs::path settings = platform::ProgramSettings().Path();
    const fs::path left[] = {Game("slot.sav.kesh-tmp.a1b2c3"), Game("shots/s.tga.kesh-tmp.ZZZZZZ"),
                             dir_ / "save/profile/p.sav.kesh-tmp.q9q9q9", settings.string() + ".kesh-tmp.x0x0x0"};
    // Access and modification time are both put a minute back, so the files look left over from an
    // earlier run and not like those of a writer still at work.
    const timespec old[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
    for (const fs::path& p : left) {
        testutil::WriteFile(p, "partial");
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), old, 0), 0);
    }
    // A finished save whose name is the front part of a leftover's name must survive the cleaning.
    testutil::WriteFile(Game("slot.sav"), "whole");
    CleanAtomicTemporaries();
    for (const fs::path& p : left) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_EQ(testutil::ReadFile(Game("slot.sav")), "whole");
}

} // namespace
