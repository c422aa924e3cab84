// The settings file in place of the registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "FifoUtil.h"
#include "TestUtil.h"
#include "platform/Settings.h"

using platform::Settings;
using platform::SettingType;
using platform::SettingValue;

using testutil::ScopedEnv;

namespace {

// The section that most tests read and write. Its backslashes stand as they are in the file's
// "[...]" header; only quoted strings double them.
const std::string kKey = "Software\\Tolvaren\\Driftmoor";

// Counts the direct entries of dir, subdirectories included, without descending. Tests use it to
// show that a write left nothing beside the settings file, so a leftover of any name raises the
// count. A missing directory makes the iterator throw, which fails the test.
int CountFiles(const std::filesystem::path& dir)
{
    int n = 0;
    // Only the number of steps matters; the cast to void keeps the unused loop variable from
    // raising a warning.
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++n;
    }
    return n;
}

} // namespace

// Walks through the order of choice: an absolute XDG_CONFIG_HOME wins, then HOME with "/.config"
// added, then nothing. Each case has its own block, so its ScopedEnv objects are destroyed before
// the next case builds its own.
TEST(Settings, DefaultPathFollowsXdg)
{
    testutil::TempDir dir;
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", dir.str().c_str());
        EXPECT_EQ(Settings::DefaultPath("driftmoor"), dir.str() + "/driftmoor/settings.ini");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(Settings::DefaultPath("kesh"), "/home/someone/.config/kesh/settings.ini");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/dir"); // not absolute: ignored, as the XDG rules say
        ScopedEnv home("HOME", "/h");
        EXPECT_EQ(Settings::DefaultPath("p"), "/h/.config/p/settings.ini");
    }
    {
        // With neither variable there is no base directory, and the answer is an empty path rather
        // than a relative one. EmptyPathFails shows what a Settings object does with such a path.
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(Settings::DefaultPath("p"), "");
    }
}

TEST(Settings, ProgramSettingsUseTheProgramName)
{
    testutil::TempDir dir;
    ScopedEnv xdg("XDG_CONFIG_HOME", dir.str().c_str());
    // The program name is shared by the whole process, so the old one is kept and put back for the
    // tests that run later. The check in between is an EXPECT, not an ASSERT: a failure there
    // still reaches the line that restores the name.
    std::string before = platform::ProgramName();
    platform::SetProgramName("testprog");
    EXPECT_EQ(platform::ProgramSettings().Path(), dir.str() + "/testprog/settings.ini");
    platform::SetProgramName(before);
}

TEST(Settings, CreateKeyMakesFileAndDirectories)
{
    testutil::TempDir dir;
    ScopedEnv xdg("XDG_CONFIG_HOME", dir.str().c_str());
    Settings s(Settings::DefaultPath("driftmoor"));
    // Constructing a Settings object or asking it for a key must not create anything on disk; the
    // file and its "driftmoor" directory appear only with CreateKey.
    EXPECT_FALSE(std::filesystem::exists(s.Path()));
    EXPECT_FALSE(s.HasKey(kKey));
    EXPECT_TRUE(s.CreateKey(kKey));
    EXPECT_TRUE(std::filesystem::exists(s.Path()));
    EXPECT_TRUE(s.HasKey(kKey));
    EXPECT_TRUE(s.HasKey("software\\tolvaren\\DRIFTMOOR")); // keys ignore case
    EXPECT_EQ(testutil::ReadFile(s.Path()), "[" + kKey + "]\n");
    // Missing values of an empty key read as missing.
    std::uint32_t v = 77;
    // A failed read must leave the caller's variable alone, so a default stored there beforehand
    // survives. The 77 would show any overwriting.
    EXPECT_FALSE(s.ReadDword(kKey, "ScrWidth", &v));
    EXPECT_EQ(v, 77u);
    // Opening again changes nothing.
    EXPECT_TRUE(s.CreateKey(kKey));
    // The bytes are compared again because a second header for the same key would still satisfy
    // HasKey.
    EXPECT_EQ(testutil::ReadFile(s.Path()), "[" + kKey + "]\n");
}

TEST(Settings, RoundTripDwordsAndStrings)
{
    testutil::TempDir dir;
    Settings s((dir / "cfg/settings.ini").string());
    // Several values go in with one call. The "cfg" directory does not exist yet, so a plain
    // write, and not only CreateKey, has to make the directories on the way.
    ASSERT_TRUE(s.WriteValues(kKey, {{"ScrWidth", SettingValue::Dword(800)},
                                     {"ScrHeight", SettingValue::Dword(600)},
                                     {"ScrBitDepth", SettingValue::Dword(32)},
                                     {"fsaa", SettingValue::Dword(0)}}));
    // This string holds backslashes, quotes, a line feed and a tab. The file is read line by line,
    // so an unescaped line feed would cut the value in two, and a bare quote would end it early.
    ASSERT_TRUE(s.WriteString("Software\\Tolvaren\\Kesh", "CD", "D:\\games\\\"quoted\"\nline\ttab"));
    ASSERT_TRUE(s.WriteDword(kKey, "Big", 0xFFFFFFFFu));

    // A second object on the same path has to get its values from the file, which proves that they
    // reached the disk and not just the first object's memory.
    Settings again(s.Path());
    // f starts at 9 because the stored fsaa is 0: had it started at 0, a read that stored nothing
    // would look right.
    std::uint32_t w = 0, h = 0, b = 0, f = 9, big = 0;
    EXPECT_TRUE(again.ReadDword(kKey, "ScrWidth", &w));
    EXPECT_TRUE(again.ReadDword(kKey, "scrheight", &h)); // names ignore case
    EXPECT_TRUE(again.ReadDword(kKey, "ScrBitDepth", &b));
    EXPECT_TRUE(again.ReadDword(kKey, "fsaa", &f));
    EXPECT_TRUE(again.ReadDword(kKey, "Big", &big));
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(h, 600u);
    EXPECT_EQ(b, 32u);
    EXPECT_EQ(f, 0u);
    EXPECT_EQ(big, 0xFFFFFFFFu);
    std::string cd;
    EXPECT_TRUE(again.ReadString("Software\\Tolvaren\\Kesh", "CD", &cd));
    EXPECT_EQ(cd, "D:\\games\\\"quoted\"\nline\ttab");
    // Types are kept: a DWORD is no string and a string no DWORD.
    EXPECT_FALSE(again.ReadString(kKey, "ScrWidth", &cd));
    EXPECT_FALSE(again.ReadDword("Software\\Tolvaren\\Kesh", "CD", &w));
    auto v = again.ReadValue(kKey, "ScrWidth");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->type, SettingType::Dword);

    // Overwrite keeps one entry.
    ASSERT_TRUE(s.WriteDword(kKey, "SCRWIDTH", 1024));
    EXPECT_TRUE(s.ReadDword(kKey, "ScrWidth", &w));
    EXPECT_EQ(w, 1024u);
    std::string text = testutil::ReadFile(s.Path());
    // Equal first and last positions mean the name occurs at most once, and the next check rules
    // out that it is absent. The entry was overwritten as "SCRWIDTH" but keeps the spelling it was
    // first written with.
    EXPECT_EQ(text.find("ScrWidth"), text.rfind("ScrWidth"));
    // DWORDs are written as eight hexadecimal digits, padded with zeros: 1024 is 0x400, so
    // 00000400.
    EXPECT_NE(text.find("\"ScrWidth\"=dword:00000400"), std::string::npos) << text;
}

TEST(Settings, ReadsRegFileSyntax)
{
    testutil::TempDir dir;
    auto path = dir / "settings.ini";
    // Covers what a hand-edited file may hold: CR LF line ends, a comment, a name without quotes,
    // spaces around the name and the equals sign, and the type in capitals. After C++ unescaping,
    // the last value in the file reads a\\b\x41, which must come out as a\bA.
    testutil::WriteFile(path, "; comment\r\n"
                              "[Software\\Tolvaren\\Driftmoor]\r\n"
                              "\"ScrWidth\"=dword:00000320\r\n"
                              "  ScrHeight = DWORD:258  \r\n"
                              "\"Name\" = \"a\\\\b\\x41\"\r\n");
    Settings s(path.string());
    std::uint32_t w = 0, h = 0;
    EXPECT_TRUE(s.ReadDword(kKey, "ScrWidth", &w));
    EXPECT_TRUE(s.ReadDword(kKey, "ScrHeight", &h));
    // The digits after "dword:" are hexadecimal even without a prefix: 0x320 is 3*256 + 2*16 =
    // 800, and 0x258 is 600.
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(h, 600u);
    std::string n;
    EXPECT_TRUE(s.ReadString(kKey, "Name", &n));
    EXPECT_EQ(n, "a\\bA");
}

TEST(Settings, MalformedLinesAreIgnoredAndKept)
{
    testutil::TempDir dir;
    auto path = dir / "settings.ini";
    const std::string original = "# my notes\n"
                                 "garbage line without equals\n"
                                 "[Software\\Tolvaren\\Driftmoor]\n"
                                 "\"ScrWidth\"=dword:zz\n"         // bad hex
                                 "\"ScrHeight\"=dword:123456789\n" // too long for a DWORD
                                 "\"Unterminated\"=\"abc\n"
                                 "\"BadEscape\"=\"a\\qb\"\n"
                                 "[broken section\n"
                                 "=dword:1\n" // no name
                                 "\"ScrBitDepth\"=dword:10\n"
                                 "\"fsaa\"=hex:01\n"; // unknown type
    testutil::WriteFile(path, original);
    Settings s(path.string());
    std::uint32_t v = 5;
    EXPECT_FALSE(s.ReadDword(kKey, "ScrWidth", &v));
    EXPECT_FALSE(s.ReadDword(kKey, "ScrHeight", &v));
    EXPECT_FALSE(s.ReadValue(kKey, "Unterminated").has_value());
    EXPECT_FALSE(s.ReadValue(kKey, "BadEscape").has_value());
    EXPECT_FALSE(s.ReadValue(kKey, "fsaa").has_value());
    EXPECT_EQ(v, 5u);
    // This line stands below "[broken section" and is still found under kKey, so a header without
    // its closing bracket does not end the section before it. Its 10 is hexadecimal, hence 16.
    EXPECT_TRUE(s.ReadDword(kKey, "ScrBitDepth", &v));
    EXPECT_EQ(v, 16u);
    // A write keeps every line it did not understand.
    ASSERT_TRUE(s.WriteDword(kKey, "ScrWidth", 640));
    std::string text = testutil::ReadFile(path);
    EXPECT_NE(text.find("# my notes\n"), std::string::npos);
    EXPECT_NE(text.find("garbage line without equals\n"), std::string::npos);
    // The unreadable ScrWidth line does not count as the value's entry, so the write adds a new
    // line instead of replacing it. Both are then in the file, and the read below must find the
    // good one.
    EXPECT_NE(text.find("\"ScrWidth\"=dword:zz\n"), std::string::npos);
    EXPECT_NE(text.find("[broken section\n"), std::string::npos);
    EXPECT_NE(text.find("\"fsaa\"=hex:01\n"), std::string::npos);
    EXPECT_TRUE(s.ReadDword(kKey, "ScrWidth", &v));
    EXPECT_EQ(v, 640u);
}

// Lines the reader leaves alone are written back byte for byte: a header or value line with a
// stray CR before its CR LF must not turn into a real one after a rewrite (the header would
// otherwise capture the values below it and take them from their section).
TEST(Settings, IgnoredLinesWithStrayCarriageReturnsStayIgnoredAfterARewrite)
{
    testutil::TempDir dir;
    auto path = dir / "settings.ini";
    // Taking CR LF off "[Other]\\r\\r\\n" leaves one CR after the bracket, so it is no header and
    // ScrWidth below it still belongs to kKey. If a rewrite dropped one CR, the next read would
    // see a real [Other] section and ScrWidth would move into it.
    const std::string original = "[" + kKey +
                                 "]\r\n"
                                 "\"CD\"=\"disc\"\r\n"
                                 "[Other]\r\r\n" // not a header: the line ends in CR CR LF
                                 "\"ScrWidth\"=dword:00000280\r\n"
                                 "\"Mode\"=\"x\"\r\r\n"; // not a value line either
    testutil::WriteFile(path, original);
    Settings s(path.string());
    std::uint32_t width = 0;
    ASSERT_TRUE(s.ReadDword(kKey, "ScrWidth", &width));
    EXPECT_EQ(width, 640u);
    EXPECT_FALSE(s.HasKey("Other"));
    EXPECT_FALSE(s.ReadValue(kKey, "Mode").has_value());

    // The second round starts from a file that has already been rewritten, so damage that builds
    // up from one write to the next would show. The write goes to another key, so the lines under
    // test are only carried along.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(s.WriteDword("Another", "v", 1));
        // Reset so that the 640 of an earlier read cannot pass for a new one.
        width = 0;
        EXPECT_TRUE(s.ReadDword(kKey, "ScrWidth", &width)) << "round " << round;
        EXPECT_EQ(width, 640u);
        EXPECT_FALSE(s.HasKey("Other"));
        EXPECT_FALSE(s.ReadValue(kKey, "Mode").has_value());
    }
    const std::string text = testutil::ReadFile(path);
    EXPECT_NE(text.find("[Other]\r\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"Mode\"=\"x\"\r\r\n"), std::string::npos);
}

TEST(Settings, BinaryGarbageIsHandledCleanly)
{
    testutil::TempDir dir;
    auto path = dir / "settings.ini";
    std::string junk;
    // 7919 is odd, so the low byte of i * 7919 runs through all 256 values before it repeats; the
    // 4096 bytes hold each value 16 times, NUL and line feed included. The content is the same on
    // every run.
    for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 7919) & 0xFF));
    testutil::WriteFile(path, junk);
    Settings s(path.string());
    EXPECT_FALSE(s.ReadValue(kKey, "ScrWidth").has_value());
    EXPECT_TRUE(s.WriteDword(kKey, "ScrWidth", 1));
    std::uint32_t v = 0;
    EXPECT_TRUE(s.ReadDword(kKey, "ScrWidth", &v));
    EXPECT_EQ(v, 1u);
}

// A file holding bytes no settings text holds is damaged: nothing is read from it, and the first
// write (or SetAsideIfDamaged, at the program's start) moves it aside whole and writes a clean
// file. A hand-written file with notes, unknown lines and 8-bit text is no damaged one: kept.
TEST(Settings, ADamagedFileIsSetAsideAndAFreshOneWritten)
{
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 7919) & 0xFF));
    const std::string values = "[" + kKey + "]\n\"ScrWidth\"=dword:00000280\n";
    const struct {
        const char* name;
        std::string text;
        bool damaged;
    } cases[] = {
        {"random bytes", junk, true},
        {"a NUL byte", values + std::string(1, '\0') + "\n", true},
        {"a terminal's escape", values + "\x1b[2J\n", true},
        {"notes and 8-bit text", "# r\xe9glages\r\n" + values + "\tnot a value\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir;
        const auto path = dir / "settings.ini";
        const auto aside = dir / "settings.ini.damaged";
        testutil::WriteFile(path, c.text);
        Settings s(path.string());
        std::uint32_t width = 0;
        // In the NUL and escape cases a well-formed ScrWidth line precedes the bad byte, yet it
        // must not be read: damage anywhere rules out the whole file.
        EXPECT_EQ(s.ReadDword(kKey, "ScrWidth", &width), !c.damaged);
        ASSERT_TRUE(s.WriteDword(kKey, "fsaa", 1));
        if (c.damaged) {
            EXPECT_EQ(testutil::ReadFile(aside), c.text);
            // The fresh file holds only the value just written. ScrWidth is not carried over, even
            // where its line was intact; it survives in the file set aside.
            EXPECT_EQ(testutil::ReadFile(path), "[" + kKey + "]\n\"fsaa\"=dword:00000001\n");
        } else {
            EXPECT_FALSE(std::filesystem::exists(aside));
            // A prefix test: the old text must still open the file unchanged, with the new value
            // added after it.
            EXPECT_EQ(testutil::ReadFile(path).rfind(c.text, 0), 0u);
        }
        // The start's own look: the file it set aside, once.
        testutil::WriteFile(path, c.text);
        // In the damaged cases settings.ini.damaged is still there from the write above, and the
        // same name is expected again, not a numbered one.
        const std::optional<std::string> setAside = s.SetAsideIfDamaged();
        EXPECT_EQ(setAside.has_value(), c.damaged);
        // When nothing was set aside, value_or supplies the expected path itself, so this line
        // only tests the damaged cases.
        EXPECT_EQ(setAside.value_or(aside.string()), aside.string());
        EXPECT_EQ(testutil::ReadFile(path), c.damaged ? std::string() : c.text);
        EXPECT_FALSE(s.SetAsideIfDamaged().has_value());
    }
}

TEST(Settings, OversizedFileIsRefusedAndNotTouched)
{
    testutil::TempDir dir;
    auto path = dir / "settings.ini";
    // The filler alone is as long as the limit, so the header and value in front push the file
    // over it. That value is well formed, which shows that the file is refused whole and not read
    // up to the limit.
    std::string big = "[" + kKey + "]\n\"ScrWidth\"=dword:00000001\n" + std::string(Settings::kMaxFileSize, ';');
    testutil::WriteFile(path, big);
    Settings s(path.string());
    EXPECT_FALSE(s.ReadValue(kKey, "ScrWidth").has_value());
    // A write has to keep the lines it does not change, and it cannot do that for a file it
    // refuses to read, so it must fail and leave the file as it was.
    EXPECT_FALSE(s.WriteDword(kKey, "ScrWidth", 2));
    EXPECT_FALSE(s.CreateKey(kKey));
    EXPECT_EQ(testutil::ReadFile(path).size(), big.size());
}

TEST(Settings, DirectoryInPlaceOfTheFileFails)
{
    testutil::TempDir dir;
    std::filesystem::create_directories(dir / "settings.ini");
    Settings s((dir / "settings.ini").string());
    EXPECT_FALSE(s.CreateKey(kKey));
    EXPECT_FALSE(s.WriteDword(kKey, "a", 1));
    EXPECT_FALSE(s.ReadValue(kKey, "a").has_value());
}

TEST(Settings, UnwritableDirectoryFailsCleanly)
{
    // Permission bits do not stop root, so the directory below would be writable and the expected
    // failure would not come.
    if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    testutil::TempDir dir;
    auto sub = dir / "ro";
    std::filesystem::create_directories(sub);
    // Mode 0500 lets the owner list and enter the directory but not create files in it.
    chmod(sub.c_str(), 0500);
    Settings s((sub / "settings.ini").string());
    EXPECT_FALSE(s.CreateKey(kKey));
    // Write permission comes back before dir goes out of scope, since entries of a directory
    // without it cannot be deleted.
    chmod(sub.c_str(), 0700);
}

TEST(Settings, EmptyPathFails)
{
    Settings s("");
    EXPECT_FALSE(s.CreateKey(kKey));
    EXPECT_FALSE(s.WriteDword(kKey, "a", 1));
    EXPECT_FALSE(s.HasKey(kKey));
}

TEST(Settings, InvalidKeysAndNamesAreRefused)
{
    testutil::TempDir dir;
    Settings s((dir / "settings.ini").string());
    // These keys could not be written as one header line and read back: a line feed would split
    // the header and a "]" would close it early. An empty value name is refused likewise, matching
    // the reader, which ignores a line with no name.
    EXPECT_FALSE(s.CreateKey(""));
    EXPECT_FALSE(s.CreateKey("a\nb"));
    EXPECT_FALSE(s.CreateKey("x]"));
    EXPECT_FALSE(s.WriteDword(kKey, "", 1));
    // Odd but legal names survive a round trip.
    ASSERT_TRUE(s.WriteString(kKey, "a=b \"c\"", "v"));
    std::string v;
    EXPECT_TRUE(s.ReadString(kKey, "a=b \"c\"", &v));
    EXPECT_EQ(v, "v");
}

TEST(Settings, WritesLeaveNoTemporaryFiles)
{
    testutil::TempDir dir;
    Settings s((dir / "settings.ini").string());
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(s.WriteDword(kKey, "n", static_cast<std::uint32_t>(i)));
    // One entry means settings.ini alone: a temporary or lock file left in the directory by any of
    // the 20 writes would raise the count.
    EXPECT_EQ(CountFiles(dir.path()), 1);
}

// A write rewrites the values it changes and nothing else: a hand-written file keeps its
// spelling, spacing, case and line ends byte for byte.
TEST(Settings, WritesKeepTheLinesOfOtherValues)
{
    testutil::TempDir dir;
    auto path = dir / "settings.ini";
    const std::string head = "; mine\r\n  [Software\\Tolvaren\\Driftmoor]  \r\n";
    const std::string rest = "  ScrHeight = DWORD:258  \r\n"
                             "\"ScrBitDepth\"=dword:20\r\n"
                             "Name = \"a\\\\b\"\r\n"
                             "[Software\\Tolvaren\\Kesh]\n"
                             "cd=\"D:\\\\\"\n";
    testutil::WriteFile(path, head + "ScrWidth=dword:320\r\n" + rest);
    Settings s(path.string());
    ASSERT_TRUE(s.WriteDword(kKey, "scrwidth", 1024));
    // The changed line is written in the standard form, with a quoted name, eight digits and a
    // bare LF, even though the old one had none of these. The name keeps the file's "ScrWidth",
    // not the caller's "scrwidth". The lines around it must match byte for byte.
    EXPECT_EQ(testutil::ReadFile(path), head + "\"ScrWidth\"=dword:00000400\n" + rest);
    std::uint32_t h = 0;
    EXPECT_TRUE(s.ReadDword(kKey, "ScrHeight", &h));
    EXPECT_EQ(h, 0x258u);
}

// A settings file kept elsewhere and linked into place stays a link: the write goes to the
// file at the end of the link (relative, absolute, chained, or not yet there).
TEST(Settings, SymlinkedFileIsWrittenThrough)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& link, const std::filesystem::path& target)> make;
        bool targetExists;
    } cases[] = {
        {"absolute", [](auto& l, auto& t) { std::filesystem::create_symlink(t, l); }, true},
        {"relative", [](auto& l, auto&) { std::filesystem::create_symlink("../real/settings.ini", l); }, true},
        {"chained",
         [](auto& l, auto& t) {
             // The chain is settings.ini to middle.ini to the target. The second link is relative
             // and so resolves from the directory that holds it, not from the working directory.
             std::filesystem::create_symlink(t, l.parent_path() / "middle.ini");
             std::filesystem::create_symlink("middle.ini", l);
         },
         true},
        {"dangling", [](auto& l, auto& t) { std::filesystem::create_symlink(t, l); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir;
        const auto target = dir / "real" / "settings.ini";
        const auto link = dir / "config" / "settings.ini";
        std::filesystem::create_directories(dir / "config");
        // Made in every case, so that in the dangling one only the file is missing and the write
        // can create it in place.
        std::filesystem::create_directories(dir / "real");
        if (c.targetExists) testutil::WriteFile(target, "[" + kKey + "]\n\"fsaa\"=dword:00000002\n");
        c.make(link, target);
        Settings s(link.string());
        ASSERT_TRUE(s.WriteDword(kKey, "ScrWidth", 800));
        // Renaming a new file onto the link's own path would replace the link with a regular file;
        // the rename has to happen at the target.
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        std::uint32_t v = 0;
        EXPECT_TRUE(s.ReadDword(kKey, "ScrWidth", &v));
        EXPECT_EQ(v, 800u);
        EXPECT_NE(testutil::ReadFile(target).find("\"ScrWidth\"=dword:00000320"), std::string::npos);
        EXPECT_EQ(s.ReadDword(kKey, "fsaa", &v), c.targetExists); // the other values are kept
        EXPECT_EQ(CountFiles(dir / "real"), 1);                   // no temporary left beside the target
    }
}

// A plain open of a FIFO waits until the other end is opened, so without the refusal the first
// read could hang the test run.
TEST(Settings, FifoInPlaceOfTheFileIsRefusedNotWaitedOn)
{
    testutil::TempDir dir;
    testutil::ScopedFifo fifo(dir / "settings.ini");
    ASSERT_TRUE(fifo.Made());
    Settings s((dir / "settings.ini").string());
    std::uint32_t v = 0;
    EXPECT_FALSE(s.ReadDword(kKey, "ScrWidth", &v));
    EXPECT_FALSE(s.HasKey(kKey));
    EXPECT_FALSE(s.WriteDword(kKey, "ScrWidth", 1));
    // Deletion fails here although deleting an absent value succeeds when there is no file at all:
    // a file that cannot be read is not the same as an empty one.
    EXPECT_FALSE(s.DeleteValue(kKey, "ScrWidth"));
    EXPECT_FALSE(fifo.Rescued());
    // The failed write must not have replaced the FIFO with a regular file, nor, as the count
    // below shows, left anything beside it.
    EXPECT_TRUE(fifo.StillThere());
    EXPECT_EQ(CountFiles(dir.path()), 1);
}

TEST(Settings, DeleteValue)
{
    testutil::TempDir dir;
    Settings s((dir / "settings.ini").string());
    EXPECT_TRUE(s.DeleteValue(kKey, "x")); // nothing there
    ASSERT_TRUE(s.WriteDword(kKey, "x", 1));
    ASSERT_TRUE(s.WriteDword(kKey, "y", 2));
    EXPECT_TRUE(s.DeleteValue(kKey, "X"));
    EXPECT_FALSE(s.ReadValue(kKey, "x").has_value());
    EXPECT_TRUE(s.ReadValue(kKey, "y").has_value());
    // Deleting a value leaves its section header in place, so the key goes on existing.
    EXPECT_TRUE(s.HasKey(kKey));
}

// Four threads write ten values each under 40 different names through one object. A write rewrites
// the whole file, so two that overlapped without a lock could both start from the same old text,
// and the later one would drop the other's value.
TEST(Settings, ConcurrentWritersLoseNothing)
{
    testutil::TempDir dir;
    Settings s((dir / "settings.ini").string());
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&s, t] {
            for (int i = 0; i < 10; ++i)
                s.WriteDword(kKey, "t" + std::to_string(t) + "_" + std::to_string(i), static_cast<std::uint32_t>(i));
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 10; ++i) {
            // 99 lies outside the 0 to 9 that were written, so a read that stored nothing cannot
            // match. The writers do not check their own results; a failed write shows up here.
            std::uint32_t v = 99;
            EXPECT_TRUE(s.ReadDword(kKey, "t" + std::to_string(t) + "_" + std::to_string(i), &v));
            EXPECT_EQ(v, static_cast<std::uint32_t>(i));
        }
}

TEST(Settings, FileInPlaceOfTheDirectoryFails)
{
    // Works as root too: a regular file where a directory should be.
    testutil::TempDir dir;
    testutil::WriteFile(dir / "blocker", "x");
    // The path needs "blocker" to be a directory, so creating "blocker/sub" fails for any user,
    // unlike the permission test, which has to skip root.
    Settings s((dir / "blocker/sub/settings.ini").string());
    EXPECT_FALSE(s.CreateKey(kKey));
    EXPECT_FALSE(s.WriteDword(kKey, "a", 1));
    EXPECT_FALSE(s.ReadValue(kKey, "a").has_value());
    // The file in the way must not be removed or overwritten to make room for the directory.
    EXPECT_EQ(testutil::ReadFile(dir / "blocker"), "x");
}
