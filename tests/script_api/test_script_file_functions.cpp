// The file and directory script functions: listings, dates, directories made and removed, saved
// game titles, text-file values and lines, path names; every path kept inside the game and save
// directories.
#include "ScriptApiTestUtil.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "TestUtil.h"
#include "platform/PathResolver.h"

namespace {

namespace fs = std::filesystem;
using scriptapitest::ScriptApiFixture;

// Exercises the file and directory script functions on real files in a temporary game directory,
// with the save directory set below it. Tests write their files from C++, call the functions
// through the script host, and compare the script values or error texts with what is on disk.
// Other temporary directories stand for places outside both roots, where nothing may be read, made
// or removed. Script paths use backslashes and any letter case, while the C++ side uses the names
// as they are on disk.
class FileFunctions : public ScriptApiFixture {
protected:
    void BeforeStart() override
    {
        ScriptApiFixture::BeforeStart();
        // The save directory lies inside the temporary directory, so whatever a test makes there
        // goes away with it.
        platform::SetSaveDirectory((dir.path() / "save").string());
    }
    void TearDown() override
    {
        ScriptApiFixture::TearDown();
        // The setting belongs to the process and not to the fixture, so it is put back once the
        // base teardown is done.
        platform::SetSaveDirectory("");
    }
    fs::path Game(const std::string& rel) const { return dir.path() / rel; }
    // The script error of a failing call, or "" when it ran.
    std::string ErrorOf(const std::string& code) { return Run(code) == 0 ? "" : LastError(); }
};

TEST_F(FileFunctions, PathNamesAreCutAndExtracted)
{
    // Four backslashes in the C++ text are two in the script source and one in the path. In
    // data\a.b\c the last dot stands before "b", so the cut leaves data\a and the extension is
    // b\c. The number 12.5 becomes the text "12.5" and loses its ".5".
    ExpectValues({
        {"CutFileExt('data\\\\a.b\\\\c')", "data\\a"}, // the last "." counts, even in a directory
        {"ExtractFileExt('data\\\\a.b\\\\c')", "b\\c"},
        {"CutFileExt('noext')", "noext"},
        {"ExtractFileExt('noext')", ""},
        {"ExtractFileName('data\\\\x\\\\y.tga')", "y.tga"},
        {"ExtractFileName('data\\\\x\\\\y.tga', 0)", "y"},
        {"ExtractFileName('data\\\\x\\\\y.tga', 1)", "y.tga"},
        {"ExtractFileName('data\\\\x\\\\y.tga', '0')", "y.tga"}, // a flag counts only as a number
        {"ExtractFileName('plain.txt', 0)", "plain"},
        {"CutFileExt(12.5)", "12"}, // numbers are read as their text
    });
    for (const char* f : {"CutFileExt", "ExtractFileExt", "ExtractFileName", "FileToStr", "IsFileInDir"})
        EXPECT_NE(ErrorOf(std::string(f) + "({})").find(std::string("bad argument #1 to \"") + f + "\""),
                  std::string::npos)
            << f;
}

TEST_F(FileFunctions, DirectoriesAreMadeFoundAndRemovedInsideTheRootsOnly)
{
    // The rows build on each other. Making a directory that exists counts as success, and its
    // other letter case finds the same one. Plain removal fails because Deep is still inside; the
    // second argument 1 removes the whole tree.
    ExpectValues({
        {"CreateDirectory('data\\\\New\\\\Deep')", "1"},
        {"CreateDirectory('data\\\\new\\\\deep')", "1"}, // there already
        {"FindDir('DATA\\\\NEW')", "1"},
        {"FindDir('data\\\\ne*')", "1"},
        {"FindDir('data\\\\nothing')", "nil"},
        {"RemoveDirectory('data\\\\new')", "nil"}, // not empty
        {"RemoveDirectory('data\\\\new', 1)", "1"},
        {"FindDir('data\\\\new')", "nil"},
    });
    EXPECT_FALSE(fs::exists(Game("data/New")));

    // A tree with a symlink leading out: the link goes, its target stays.
    testutil::TempDir outside;
    // This file is the witness: if the removal followed the link instead of deleting it, the file
    // would be gone.
    testutil::WriteFile(outside / "keep.txt", "kept");
    fs::create_directories(Game("tree/sub"));
    fs::create_directory_symlink(outside.path(), Game("tree/sub/link"));
    EXPECT_EQ(Eval("RemoveDirectory('tree', 1)"), "1");
    EXPECT_FALSE(fs::exists(Game("tree")));
    EXPECT_EQ(testutil::ReadFile(outside / "keep.txt"), "kept");

    // Outside the roots nothing is made, found or removed.
    const std::string name = outside.path().filename().string();
    // The outside directory is tried both through ".." and by its absolute path, since each form
    // has to be refused. The "." row names the game directory itself, which cannot be removed even
    // with the tree flag.
    ExpectValues({
        {("CreateDirectory('..\\\\" + name + "\\\\made')").c_str(), "nil"},
        {("CreateDirectory('" + outside.str() + "/made')").c_str(), "nil"},
        {("FindDir('..\\\\" + name + "')").c_str(), "nil"},
        {("RemoveDirectory('..\\\\" + name + "', 1)").c_str(), "nil"},
        {("RemoveDirectory('" + outside.str() + "', 1)").c_str(), "nil"},
        {"RemoveDirectory('.', 1)", "nil"},
    });
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_FALSE(fs::exists(outside / "made"));
    // The save directory is the other root.
    EXPECT_EQ(Eval("CreateDirectory('" + (dir.path() / "save" / "profile").string() + "')"), "1");
    EXPECT_TRUE(fs::is_directory(dir.path() / "save" / "profile"));

    EXPECT_NE(ErrorOf("FindDir({})").find("bad argument #1 to \"FindDir\" (dir name expected)"), std::string::npos);
    EXPECT_NE(ErrorOf("RemoveDirectory()").find("bad argument #1 to \"RemoveDirectory\""), std::string::npos);
}

TEST_F(FileFunctions, FileDatesAndListings)
{
    testutil::WriteFile(Game("data/a.txt"), "a");
    testutil::WriteFile(Game("data/B.txt"), "b");
    testutil::WriteFile(Game("data/c.dat"), "c");
    fs::create_directories(Game("data/sub"));
    struct stat st {};
    // The expected date comes from the file's own time stamp, so the test does not depend on the
    // clock. localtime_r counts years from 1900 and months from 0, hence the + 1900 and + 1 below.
    ASSERT_EQ(stat(Game("data/B.txt").c_str(), &st), 0);
    std::tm t{};
    localtime_r(&st.st_mtime, &t);

    // One match gives seven results: the time in seconds, then year, month, day, hour, minute and
    // second. No match gives no results at all, which select('#') tells apart from a single nil.
    ASSERT_EQ(Run("s, y, mo, d, h, mi, se = FDateTime('data\\\\b.TXT')\n"
                  "n = select('#', FDateTime('data\\\\*.nothing'))\n"
                  "first = FDateTime('data\\\\*.txt')"),
              0);
    EXPECT_EQ(Number("s"), static_cast<double>(st.st_mtime));
    EXPECT_EQ(Number("y"), t.tm_year + 1900);
    EXPECT_EQ(Number("mo"), t.tm_mon + 1);
    EXPECT_EQ(Number("d"), t.tm_mday);
    EXPECT_EQ(Number("se"), t.tm_sec);
    EXPECT_EQ(Number("n"), 0);
    EXPECT_EQ(Number("first"), static_cast<double>(st.st_mtime)); // B.txt sorts before a.txt

    // GetFilesList returns the list and a second value for the parent entry. A second argument of
    // 1 lists directories instead of files, and the third sets how much detail an entry has.
    // Indexing a call or taking its length uses only the first result, the list.
    ASSERT_EQ(Run("files, up = GetFilesList('data\\\\*.*')\n"
                  "fs = table.concat(files, ',')\n"
                  "dirs, up2 = GetFilesList('data\\\\*', 1)\n"
                  "ds = table.concat(dirs, ',')\n"
                  "top, up3 = GetFilesList('*', 1)\n"
                  "none, up4 = GetFilesList('data\\\\*.none')\n"
                  "nn = #none\n"
                  "outside = #GetFilesList('..\\\\*')\n"
                  "detail = GetFilesList('data\\\\a.txt', 0, 2)[1]\n"
                  "brief = GetFilesList('data\\\\a.txt', 0, 1)[1]"),
              0)
        << LastError();
    // Names sort by character code, so the capital B (66) comes before the small a (97). The
    // directory sub is left out.
    EXPECT_EQ(String("fs"), "B.txt,a.txt,c.dat");
    EXPECT_TRUE(IsNil("up")) << "files only: the parent entry is a directory";
    EXPECT_EQ(String("ds"), "sub");
    EXPECT_EQ(Number("up2"), 1) << "a directory below the game directory has a parent entry";
    EXPECT_TRUE(IsNil("up3")) << "nothing above the game directory";
    EXPECT_EQ(Number("nn"), 0);
    EXPECT_TRUE(IsNil("up4"));
    // A pattern outside the roots gives an empty list and not an error.
    EXPECT_EQ(Number("outside"), 0);
    ASSERT_EQ(Run("dn, dt, dy, dsec = detail.name, detail.time, detail.year, detail.sec\n"
                  "bn, by = brief.name, brief.year"),
              0);
    EXPECT_EQ(String("dn"), "a.txt");
    EXPECT_GT(Number("dt"), 0);
    EXPECT_GT(Number("dy"), 2000);
    EXPECT_EQ(String("bn"), "a.txt");
    EXPECT_TRUE(IsNil("by")) << "detail 1 has no local-time fields";

    EXPECT_NE(ErrorOf("FDateTime()").find("bad argument #1 to \"FDateTime\" (file name expected)"), std::string::npos);
    EXPECT_NE(ErrorOf("GetFilesList({})").find("bad argument #1 to \"GetFilesList\""), std::string::npos);
    ExpectValues({
        {"IsFileInDir('data\\\\*.dat')", "1"},
        {"IsFileInDir('data\\\\*.zip')", "nil"},
        {"IsFileInDir('data\\\\sub')", "nil"}, // a directory is no file
    });
    testutil::WriteFile(Game("data/sub/deep.zip"), "z");
    // deep.zip lies one level down in data/sub, so only the call with the flag 1 finds it.
    ExpectValues({{"IsFileInDir('data\\\\*.zip')", "nil"}, {"IsFileInDir('data\\\\*.zip', 1)", "1"}});
}

TEST_F(FileFunctions, SavedGameTitles)
{
    // The title is the first 32 bytes of a save and ends at the first zero byte. Here 40 zero
    // bytes with "My Save" written over the first seven give just that text.
    std::string title(40, '\0');
    title.replace(0, 7, "My Save");
    testutil::WriteFile(Game("save/one.sav"), title);
    testutil::WriteFile(Game("save/short.sav"), std::string(20, 'x'));
    // All 32 bytes are used and no zero byte ends the title, so reading must stop at 32 and leave
    // "tail" out.
    testutil::WriteFile(Game("save/full.sav"), std::string(32, 'f') + "tail");
    testutil::WriteFile(Game("save/empty.sav"), std::string(32, '\0'));
    ExpectValues({
        {"NameSavedGame('save\\\\one.sav')", "My Save"},
        {"NameSavedGame('save\\\\short.sav')", "nil"}, // shorter than the 32-byte title
        {"NameSavedGame('save\\\\full.sav')", std::string(32, 'f').c_str()},
        {"NameSavedGame('save\\\\empty.sav')", "nil"},
        {"NameSavedGame('save\\\\missing.sav')", "nil"},
    });
    EXPECT_NE(ErrorOf("NameSavedGame(nil)").find("bad argument #1 to \"NameSavedGame\" (file name expected)"),
              std::string::npos);
}

TEST_F(FileFunctions, ValuesOfDefinitionFiles)
{
    // Each list is a name and its values in parentheses, and quotes keep a value with a blank
    // together. The name title appears twice to show which one wins, empty has no value, and the
    // 1500 characters of long go past the 1023 that are returned.
    testutil::WriteFile(Game("data/info.txt"),
                        "# about\n(title \"Hello there\")\n(count 3 4)\n(empty)\n(title second)\n"
                        "(long " +
                            std::string(1500, 'v') + ")\n");
    ExpectValues({
        {"StrInFile('data\\\\info.txt', 'title')", "Hello there"}, // the first list of that name
        {"StrInFile('data\\\\info.txt', 'count')", "3"},
        {"StrInFile('data\\\\info.txt', 'Title')", "nil"}, // names compare exactly
        {"StrInFile('data\\\\info.txt', 'nothing')", "nil"},
        {"#StrInFile('data\\\\info.txt', 'long')", "1023"},
    });
    // A list without a value and a file that is not there are script errors, not the end.
    EXPECT_NE(ErrorOf("StrInFile('data\\\\info.txt', 'empty')").find("StrInFile:"), std::string::npos);
    EXPECT_NE(ErrorOf("StrInFile('data\\\\gone.txt', 'title')").find("gone.txt"), std::string::npos);
    // The failures above must end as script errors and leave no exception waiting in the host, or
    // a later call could meet it.
    EXPECT_FALSE(ScriptHasPendingException());
    EXPECT_NE(ErrorOf("StrInFile('data\\\\info.txt')").find("bad argument #2 to \"StrInFile\""), std::string::npos);
}

TEST_F(FileFunctions, TextFilesJoinedAndDescribed)
{
    // Blank lines at the start are dropped and the carriage return goes with its line end. The
    // blank line between a and b stays as an empty piece, so the result is "a||b", and the last
    // line end adds nothing.
    testutil::WriteFile(Game("data/lines.txt"), "\n\na\r\n\nb\n");
    // Five lines leave two entries. noblank has no description, and "broken" is skipped because no
    // blank follows its closing quote. plain and PLAIN share one lower-case key, so the later line
    // replaces the earlier.
    testutil::WriteFile(Game("data/faces/descript.ion"),
                        "\"two words\" 1 2\nplain first  rest\nnoblank\n\"broken\"x y\nPLAIN last one\n");
    testutil::TempDir outside;
    testutil::WriteFile(outside / "secret.txt", "secret");
    ExpectValues({
        {"FileToStr('data\\\\lines.txt')", "a||b"},
        {"FileToStr('data\\\\missing.txt')", "nil"},
        {("FileToStr('" + (outside / "secret.txt").string() + "')").c_str(), "nil"},
    });
    // The directory, the directory with a trailing backslash and the description file itself, in
    // another letter case, must all give the same table.
    const char* calls[] = {"GetFilesDescription('data\\\\faces')", "GetFilesDescription('data\\\\faces\\\\')",
                           "GetFilesDescription('data\\\\faces\\\\DESCRIPT.ION')"};
    for (const char* call : calls) {
        // The entries have text keys, which the # operator does not count, so the script counts
        // them with pairs.
        ASSERT_EQ(Run(std::string("t = ") + call +
                      "\nn = 0 for k in pairs(t) do n = n + 1 end\n"
                      "a, b = t['two words'], t.plain"),
                  0)
            << call;
        EXPECT_EQ(Number("n"), 2) << call;
        EXPECT_EQ(String("a"), "1 2") << call;
        EXPECT_EQ(String("b"), "last one") << call << ": the last of two descriptions, names lower-cased";
    }
    testutil::WriteFile(Game("descript.ion"), "top.txt the game directory's\n");
    // Without an argument the game directory's own descriptions are read. For a missing directory
    // the result is an empty table and not nil, since next(nil) would be a script error.
    ExpectValues({
        {"GetFilesDescription()['top.txt']", "the game directory's"},
        {"next(GetFilesDescription('data\\\\none'))", "nil"},
    });
}

} // namespace
