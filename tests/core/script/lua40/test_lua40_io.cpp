// The 4.0 io functions: they work inside the game and save directories and refuse every path
// that leads out of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/script/Lua40TestUtil.h"
#include "core/script/lua40/Lua40Io.h"

namespace {

using lua40test::Console;
using lua40test::Lua40;
namespace fs = std::filesystem;

// One script goes through the life of a file: write, append, read, seek, rename and remove. It
// leaves its results in globals, which the C++ side inspects afterwards.
TEST_F(Lua40, IoWorksInsideTheGameDirectory)
{
    Script(R"(
        assert(writeto("out.txt"))
        write("line one\n", 42, "\n")
        writeto()
        assert(appendto("out.txt"))
        write("tail 7")
        writeto()
        assert(readfrom("OUT.TXT")) -- names are case-insensitive, as on the original system
        a = read()
        b = read("*n")
        rest = read("*a")
        readfrom()
        h = openfile("out.txt", "r")
        w1 = read(h, "*w")
        seek(h, "set", 0)
        n3 = read(h, 3)
        closefile(h)
        readClosed, readError = pcall(read, h, "*a")
        hw = openfile("handle.txt", "w")
        write(hw, "via handle ", 5)
        closefile(hw)
        writeClosed, writeError = pcall(write, hw, "lost")
        ok = rename("out.txt", "moved.txt")
        gone = remove("moved.txt")
        missing = openfile("nothing.txt", "r")
        d = date("%Y")
        c = clock()
    )");
    // The file holds "line one", "42" and "tail 7" on separate lines. A plain read() returns the
    // first line without its newline, and "*n" stops right after 42, so "*a" begins with the
    // newline that was left.
    EXPECT_EQ(String("a"), "line one");
    EXPECT_EQ(Number("b"), 42);
    EXPECT_EQ(String("rest"), "\ntail 7");
    EXPECT_EQ(String("w1"), "line");
    // The word read moved the position past "line". Only the seek back to 0 makes the next three
    // characters "lin".
    EXPECT_EQ(String("n3"), "lin");
    EXPECT_EQ(testutil::ReadFile(dir.path() / "handle.txt"), "via handle 5");
    // A closed handle is no file to read or write: a script error, not a crash.
    EXPECT_EQ(Show("readClosed"), "false");
    EXPECT_NE(String("readError").find("read: no open input file"), std::string::npos) << String("readError");
    EXPECT_EQ(Show("writeClosed"), "false");
    EXPECT_NE(String("writeError").find("write: no open output file"), std::string::npos) << String("writeError");
    EXPECT_EQ(Number("ok"), 1);
    EXPECT_EQ(Number("gone"), 1);
    EXPECT_TRUE(IsNil("missing"));
    EXPECT_FALSE(fs::exists(dir.path() / "moved.txt"));
    EXPECT_EQ(String("d").size(), 4u);
    EXPECT_GE(Number("c"), 0);
}

TEST_F(Lua40, IoRefusesPathsOutsideTheGameAndSaveDirectories)
{
    // The two directories are siblings, so the outside one can be reached from the game by "..",
    // by an absolute path or through the symlink made below.
    fs::create_directories(dir.path() / "game");
    fs::create_directories(dir.path() / "outside");
    testutil::WriteFile(dir.path() / "outside" / "secret.txt", "secret");
    std::error_code ec;
    fs::create_symlink(dir.path() / "outside", dir.path() / "game" / "link", ec);
    ASSERT_FALSE(ec);
    // Moves the working directory from the fixture's root down into "game", which makes "outside"
    // lie beyond the allowed area. The guard restores the previous directory when the test body
    // ends.
    testutil::ScopedCwd inGame(dir.path() / "game");
    platform::SetSaveDirectory((dir.path() / "game" / "save").string());

    const std::string outside = (dir.path() / "outside" / "x.txt").string();
    // Backslashes are escaped twice, once for C++ and once for the script: four here are two in
    // the script text and one in the path. Between them the calls cover both separators, an
    // absolute path and the link, for reading, writing, removing and renaming.
    Script("r1, e1 = writeto('..\\\\outside\\\\x.txt')\n"
           "r2, e2 = appendto('" +
           outside +
           "')\n"
           "r3, e3 = openfile('link/x.txt', 'w')\n"
           "r4, e4 = readfrom('link\\\\secret.txt')\n"
           "r5, e5 = remove('..\\\\outside\\\\secret.txt')\n"
           "r6, e6 = rename('link/secret.txt', 'stolen.txt')\n"
           "r7, e7 = openfile('../outside/secret.txt', 'r')\n"
           "ok = pcall(openfile, 'x.txt', 'rw')\n"
           "okbb = pcall(openfile, 'x.txt', 'rbb')\n"
           "hb = openfile('modes.txt', 'wb+'); closefile(hb)\n"
           "hb2 = openfile('modes.txt', 'r+b'); closefile(hb2)\n"
           "gone = execute\n");
    // A refused path is an ordinary failure that returns nil and a message. A bad mode raises a
    // script error instead, which is why those two calls are wrapped in pcall.
    for (const char* r : {"r1", "r2", "r3", "r4", "r5", "r6", "r7"}) EXPECT_TRUE(IsNil(r)) << r;
    EXPECT_NE(String("e1").find("outside"), std::string::npos) << String("e1");
    EXPECT_EQ(Show("ok"), "false");
    EXPECT_EQ(Show("okbb"), "false");
    // One "b" is accepted before or after the "+", while "rbb" is refused. The "wb+" call has to
    // come first because it creates the file that "r+b" opens.
    EXPECT_FALSE(IsNil("hb"));
    EXPECT_FALSE(IsNil("hb2"));
    EXPECT_TRUE(IsNil("gone"));
    EXPECT_FALSE(fs::exists(dir.path() / "outside" / "x.txt"));
    // The file is still in place, so neither the remove nor the rename took effect before failing.
    EXPECT_TRUE(fs::exists(dir.path() / "outside" / "secret.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "game" / "stolen.txt"));
    // The write functions still work and output stays on standard output.
    Script("w = write('')");
    EXPECT_EQ(Number("w"), 1);
}

TEST_F(Lua40, TemporaryNamesLieInTheSaveDirectory)
{
    Script(R"(
        name = tmpname()
        assert(writeto(name))
        write("temp")
        writeto()
        removed = remove(name)
    )");
    std::string name = String("name");
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    // The directory is the one BeforeStart set.
    EXPECT_EQ(name.rfind(saveDir.string(), 0), 0u) << name;
    EXPECT_EQ(Number("removed"), 1);
}

TEST_F(Lua40, TemporaryNamesRefuseASymlinkedDirectoryThatLeadsOut)
{
    fs::create_directories(dir.path() / "game");
    fs::create_directories(dir.path() / "outside");
    fs::create_directories(dir.path() / "game" / "save");
    // By its spelling "save/tmp" lies inside the save directory. Only following the link shows
    // that it leads elsewhere.
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "game" / "save" / "tmp");
    testutil::ScopedCwd inGame(dir.path() / "game");
    platform::SetSaveDirectory((dir.path() / "game" / "save").string());
    Script("name, why = tmpname()");
    EXPECT_TRUE(IsNil("name"));
    EXPECT_NE(String("why").find("not inside the save directory"), std::string::npos) << String("why");
    // Nothing may have been created through the link before the refusal.
    EXPECT_TRUE(fs::is_empty(dir.path() / "outside"));
}

// A wrong argument names its function and place, with the reason when there is one; nothing is
// opened, read or written.
TEST_F(Lua40, WrongArgumentsNameTheFunctionAndTheArgument)
{
    // A message that ends in a newline right after the function name also proves that no reason in
    // parentheses follows. The others spell out their reason.
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"openfile()", "bad argument #1 to \"openfile\"\n"},
        {"openfile('x.txt')", "bad argument #2 to \"openfile\"\n"},
        {"openfile('x.txt', 'q')", "bad argument #2 to \"openfile\" (invalid mode)"},
        {"closefile(1)", "bad argument #1 to \"closefile\" (file handle expected)"},
        {"readfrom({})", "bad argument #1 to \"readfrom\"\n"},
        {"writeto({})", "bad argument #1 to \"writeto\"\n"},
        {"appendto({})", "bad argument #1 to \"appendto\"\n"},
        {"read(_STDIN, '*x')", "bad argument #2 to \"read\" (invalid format)"},
        {"read(_STDIN, {})", "bad argument #2 to \"read\" (invalid format)"},
        {"write(_STDOUT, {})", "bad argument #2 to \"write\" (string or number expected)"},
        {"seek(1)", "bad argument #1 to \"seek\" (open file handle expected)"},
        {"seek(_STDIN, 'up')", "bad argument #2 to \"seek\" (invalid mode)"},
        {"remove()", "bad argument #1 to \"remove\"\n"},
        {"rename('a.txt')", "bad argument #2 to \"rename\"\n"},
        {"getenv()", "bad argument #1 to \"getenv\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The call is wrapped in a function so that pcall catches the error. Script itself then
        // succeeds, and the message stays in "why".
        Script(std::string("ok, why = pcall(function() return ") + c.call + " end)");
        EXPECT_EQ(Show("ok"), "false");
        EXPECT_NE(String("why").find(c.message), std::string::npos) << String("why");
    }
    // Several calls name x.txt with a missing or invalid mode. The arguments must be checked
    // before the file is opened, or it would exist now.
    EXPECT_FALSE(fs::exists(dir.path() / "x.txt"));
}

TEST_F(Lua40, FileHandlesKeepTheirMetatable)
{
    // Scripts see false in place of the metatable, so assigning __gc through it fails and the
    // handle's finalizer cannot be removed.
    Script(R"(
        h = openfile("kept.txt", "w")
        seen = getmetatable(h)
        changed = pcall(function() getmetatable(h).__gc = nil end)
        name = tostring(h)
        closefile(h)
    )");
    EXPECT_EQ(Show("seen"), "false");
    EXPECT_EQ(Show("changed"), "false");
    EXPECT_EQ(String("name").rfind("file (", 0), 0u) << String("name");
}

TEST_F(Lua40, FilesLeftOpenAreClosedWithTheState)
{
    // The script never closes its output with writeto(), so the text is certain to be in the file
    // only once closing the state has closed the file too.
    Script(R"(writeto("open.txt"); write("kept"))");
    CloseScripting();
    EXPECT_EQ(testutil::ReadFile(dir.path() / "open.txt"), "kept");
    // The old state is gone and L still points to it. A new one is started and stored so that
    // TearDown has a running state to close.
    StartScripting();
    L = ScriptState;
}

} // namespace
