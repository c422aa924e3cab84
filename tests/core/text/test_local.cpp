#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <zip.h>

#include "FatalUtil.h"
#include "TestUtil.h"
#include "core/base/Exception.h"
#include "core/io/PakSystem.h"
#include "core/text/Local.h"
#include "core/text/WindowTitlePort.h"

namespace {

const std::string kBom = "\xEF\xBB\xBF";

class LocalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        utf8Mode = 0;
        SetStringIdent("");
    }
    void TearDown() override
    {
        utf8Mode = 0;
        SetStringIdent("");
        ports::SetWindowTitlePort(nullptr);
    }

    // Writes a string file under data\local\ (the default language directory).
    void Write(const std::string& rel, const std::string& text) { testutil::WriteFile(dir_ / rel, text); }

    void AddText(const std::string& text)
    {
        Write("s.txt", text);
        table_.Add("s.txt");
    }

    testutil::TempDir dir_;
    testutil::ScopedCwd cwd_{dir_.path()};
    Local table_;
};

} // namespace

TEST_F(LocalTest, ReadsKeysTextsAndComments)
{
    AddText("// header comment\n"
            "\n"
            "   \t\n"
            "gme.a = plain\n"
            "gme.b = \"with blanks\" ignored tokens\n"
            "gme.c = \"say \"\"hi\"\"\"\n"
            "gme.d = \"a // not a comment\" // a comment\n"
            "\"quoted.key\" = x\r\n"
            "gme.e = {\n"
            "last = \"\"");
    EXPECT_STREQ(table_.Get("gme.a"), "plain");
    EXPECT_STREQ(table_.Get("gme.b"), "with blanks");
    EXPECT_STREQ(table_.Get("gme.c"), "say \"hi\"");
    EXPECT_STREQ(table_.Get("gme.d"), "a // not a comment");
    EXPECT_STREQ(table_.Get("quoted.key"), "x");
    EXPECT_STREQ(table_.Get("gme.e"), "{");
    EXPECT_STREQ(table_.Get("last"), "");
    EXPECT_EQ(table_.Count(), 7u);
}

TEST_F(LocalTest, SpeechPlaceholderReplacesOnlyTheFirst)
{
    AddText("k1 = \"Hello <> there <>\"\nk2 = \"no mark\"\n");
    EXPECT_STREQ(table_.Get("k1"), "Hello <voices\\k1.wav> there <>");
    EXPECT_STREQ(table_.Get("k2"), "no mark");
}

TEST_F(LocalTest, ByteOrderMark)
{
    struct Case {
        std::string bytes;
        bool utf8;
        std::size_t entries;
    } cases[] = {
        {"k = v\n", false, 1},
        {kBom, true, 0}, // exactly the mark: an empty file in UTF-8
        {kBom + "k = \"\xC5\x82\"\n", true, 1},
        {"\xEF = a", false, 1}, // the mark's first bytes alone are text: read from the start
        {"\xEF\xBB = b", false, 1},
        {"\n", false, 0},
        {"\r\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        utf8Mode = 0;
        Local table;
        Write("s.txt", c.bytes);
        table.Add("s.txt");
        EXPECT_EQ(utf8Mode, c.utf8 ? 1 : 0);
        EXPECT_EQ(table.Count(), c.entries);
    }
    // Two bytes of a mark are read as text, not skipped.
    utf8Mode = 0;
    Write("s.txt", "\xEF\xBB");
    EXPECT_EQ(testutil::FatalMessage([&] { table_.Add("s.txt"); }),
              "File format error!\n  File: \"s.txt\"\n  Line number: 1\n  Data: \"\xEF\xBB\"");
    EXPECT_EQ(utf8Mode, 0);
}

TEST_F(LocalTest, LaterKeysReplaceEarlierOnesIgnoringCase)
{
    AddText("Gme.Title = first\nother = o\ngme.title = second\n");
    EXPECT_EQ(table_.Count(), 2u);
    EXPECT_STREQ(table_.Get("GME.TITLE"), "second");

    // The same key in both files: the later file wins.
    Write("data/local/strings_errors.txt", "err.x = early\nshared = errors\n");
    Write("data/local/strings.txt", "SHARED = strings\n");
    Local table;
    table.Init(nullptr);
    EXPECT_STREQ(table.Get("shared"), "strings");
    EXPECT_STREQ(table.Get("err.x"), "early");
}

TEST_F(LocalTest, VariantKeysFollowTheIdent)
{
    std::string key60(60, 'k');
    std::string key52(52, 'k');
    AddText("gme.x = base\ngme.x.b = variant\n" + key52 + ".b = \"cut variant\"\n" + key60 + " = \"long base\"\n");

    EXPECT_STREQ(table_.Get("gme.x"), "base"); // empty ident: only the key itself
    SetStringIdent("b");
    EXPECT_STREQ(table_.Get("gme.x"), "variant");
    EXPECT_STREQ(table_.Get(key60.c_str()), "cut variant"); // 52 characters, ".", suffix
    SetStringIdent("c");
    EXPECT_STREQ(table_.Get("gme.x"), "base"); // no variant: the key alone
    EXPECT_STREQ(table_.Get(key60.c_str()), "long base");

    SetStringIdent("0123456789abc"); // cut to nine characters
    EXPECT_STREQ(stringIdent, "012345678");
}

TEST_F(LocalTest, MissingKeys)
{
    AddText("a = b\n");
    EXPECT_EQ(table_.Get("missing", true), nullptr);
    std::string k102(102, 'm');
    std::string k103(103, 'm');
    EXPECT_EQ(std::string(table_.Get(k102.c_str())), "-- not found --: " + k102);
    EXPECT_EQ(std::string(table_.Get(k103.c_str())), "-- not found --: ");
    const char* first = table_.Get("one");
    const char* second = table_.Get("two");
    EXPECT_EQ(first, second); // one buffer, overwritten
    EXPECT_STREQ(second, "-- not found --: two");
    EXPECT_STREQ(table_.Get(nullptr), "-- not found --: ");
}

TEST_F(LocalTest, MalformedLinesAreFatalAndAddNothing)
{
    struct Case {
        const char* line;
    } cases[] = {
        {"onlykey"},          {"key ="}, {"key == text"}, {"key=text"}, {"key : text"}, {"\"open key = text"},
        {"key = // comment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Local table;
        Write("bad.txt", std::string("good = 1\n\n") + c.line + "\nlater = 2\n");
        std::string msg = testutil::FatalMessage([&] { table.Add("bad.txt"); });
        EXPECT_EQ(msg, std::string("File format error!\n  File: \"bad.txt\"\n  Line number: 3\n  Data: \"") + c.line +
                           "\n\"");
        EXPECT_EQ(table.Count(), 0u);
    }
}

// A quoted text whose closing quote is missing runs to the end of its line, line feed included
// (CR LF read as LF); the lines after it are read as usual.
TEST_F(LocalTest, UnterminatedQuotedTextRunsToTheLineEnd)
{
    AddText("a = \"open text\nb = \"crlf \"\"x\"\"\r\nc = \"last line");
    EXPECT_STREQ(table_.Get("a"), "open text\n");
    EXPECT_STREQ(table_.Get("b"), "crlf \"x\"\n");
    EXPECT_STREQ(table_.Get("c"), "last line");
    EXPECT_EQ(table_.Count(), 3u);
}

TEST_F(LocalTest, OverlongLinesAndKeysAreRefused)
{
    Write("long.txt", "k = \"" + std::string(9000, 'x') + "\"\n");
    EXPECT_EQ(testutil::FatalMessage([&] { table_.Add("long.txt"); }),
              "Line too long (more than 8191 bytes)!\n  File: \"long.txt\"\n  Line number: 1");

    // A line of exactly 8191 bytes is fine.
    std::string text(8191 - 6, 'y');
    Write("edge.txt", "k = \"" + text + "\"\r\n");
    table_.Add("edge.txt");
    EXPECT_EQ(std::string(table_.Get("k")), text);

    Write("key.txt", "\n" + std::string(1024, 'k') + " = v\n");
    EXPECT_EQ(testutil::FatalMessage([&] { table_.Add("key.txt"); }),
              "String key too long (more than 1023 bytes)!\n  File: \"key.txt\"\n  Line number: 2");
    Write("key.txt", std::string(1023, 'k') + " = v\n");
    table_.Add("key.txt");
    EXPECT_STREQ(table_.Get(std::string(1023, 'K').c_str()), "v");
}

TEST_F(LocalTest, MissingFileIsFatal)
{
    EXPECT_EQ(testutil::FatalMessage([&] { table_.Add("nope.txt"); }), "Could not open \"nope.txt\".");
    EXPECT_EQ(testutil::FatalMessage([&] { table_.Init(nullptr); }),
              "Could not open \"data\\local\\strings_errors.txt\".");
}

TEST_F(LocalTest, LanguageDirectories)
{
    Write("data/local/strings_errors.txt", "e = default\n");
    Write("data/local/strings.txt", "s = default\n");
    Write("data/local/Polski/strings_errors.txt", "e = pl\n");
    Write("data/local/Polski/strings.txt", "s = pl\n");

    Local pl;
    pl.Init("polski"); // directory names are found ignoring case
    EXPECT_EQ(pl.Directory(), "data\\local\\polski\\");
    EXPECT_STREQ(pl.Get("s"), "pl");
    char buf[64];
    EXPECT_STREQ(pl.MakePath(buf, sizeof buf, "config.txt"), "data\\local\\polski\\config.txt");
    char tiny[8];
    EXPECT_STREQ(pl.MakePath(tiny, sizeof tiny, "config.txt"), "data\\lo");

    Local def;
    def.Init("");
    EXPECT_EQ(def.Directory(), "data\\local\\");
    EXPECT_STREQ(def.Get("e"), "default");

    // Names that could leave the data directory fall back to the default language.
    for (const char* bad : {"..", "../local", "..\\..", "/etc", "a/b", "a\\b", "c:x", "x\ny"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Local::IsSafeLanguageName(bad));
        Local t;
        t.Init(bad);
        EXPECT_EQ(t.Directory(), "data\\local\\");
        EXPECT_STREQ(t.Get("s"), "default");
    }
    EXPECT_TRUE(Local::IsSafeLanguageName("english"));

    Local missing;
    EXPECT_EQ(testutil::FatalMessage([&] { missing.Init("klingon"); }),
              "Could not open \"data\\local\\klingon\\strings_errors.txt\".");
}

namespace {
std::string lastTitle;
bool lastTitleUtf8 = false;
int titleCalls = 0;
class RecordingTitle final : public WindowTitlePort {
public:
    void SetTitle(const char* text, bool utf8) override
    {
        lastTitle = text;
        lastTitleUtf8 = utf8;
        ++titleCalls;
    }
};
} // namespace

TEST_F(LocalTest, WindowTitleFromTheTable)
{
    RecordingTitle recording;
    ports::SetWindowTitlePort(&recording);
    titleCalls = 0;
    Write("data/local/strings_errors.txt", "");
    Write("data/local/strings.txt", "gme.gameTitle = \"Kesh Game\"\n");
    Local t;
    t.Init(nullptr);
    EXPECT_EQ(titleCalls, 1);
    EXPECT_EQ(lastTitle, "Kesh Game");
    EXPECT_FALSE(lastTitleUtf8);

    // UTF-8 mode: cut after 127 characters as the wide decoder counts them (a four-byte
    // sequence is one character), never inside a character.
    std::string longTitle;
    for (int i = 0; i < 100; ++i) longTitle += "\xC5\x82";        // 100 characters
    for (int i = 0; i < 40; ++i) longTitle += "\xF0\x9F\x98\x80"; // one character each
    Write("data/local/strings.txt", kBom + "gme.gameTitle = \"" + longTitle + "\"\n");
    Local u;
    u.Init(nullptr);
    EXPECT_EQ(titleCalls, 2);
    EXPECT_TRUE(lastTitleUtf8);
    EXPECT_EQ(lastTitle, longTitle.substr(0, 200 + 27 * 4)); // 100 + 27 characters

    // A broken sequence decodes to nothing and does not count.
    std::string broken = "\xC5"
                         "A";
    for (int i = 0; i < 130; ++i) broken += "b";
    Write("data/local/strings.txt", kBom + "gme.gameTitle = \"" + broken + "\"\n");
    Local b;
    b.Init(nullptr);
    EXPECT_EQ(lastTitle, broken.substr(0, 1 + 127)); // "A" and 126 b

    // No title key: the title stays.
    Write("data/local/strings.txt", "x = y\n");
    Local n;
    n.Init(nullptr);
    EXPECT_EQ(titleCalls, 3);
}

TEST_F(LocalTest, SetKeepsOrderAndPointersStable)
{
    table_.Set("m", "1");
    const char* m = table_.Get("m");
    for (int i = 0; i < 200; ++i) table_.Set(("key" + std::to_string(i)).c_str(), "v");
    EXPECT_EQ(table_.Get("m"), m); // texts stay where they are while other keys are added
    table_.Set("M", "2");
    EXPECT_STREQ(table_.Get("m"), "2");
    EXPECT_EQ(table_.Count(), 201u);
    for (int i = 0; i < 200; ++i) EXPECT_STREQ(table_.Get(("KEY" + std::to_string(i)).c_str(), true), "v");
    table_.Clear();
    EXPECT_EQ(table_.Count(), 0u);
    EXPECT_EQ(table_.Get("m", true), nullptr);
}

// A whole file is merged into the table at once: whatever the order of its keys, every key is
// found afterwards, the last text of a key wins within the file and over the table, and texts of
// keys the file does not name stay where they are.
TEST_F(LocalTest, FilesMergeIntoTheTableInAnyOrder)
{
    struct Case {
        const char* name;
        std::function<int(int)> order; // line i holds key order(i)
    } cases[] = {
        {"ascending", [](int i) { return i; }},
        {"descending", [](int i) { return 4999 - i; }},
        {"scattered", [](int i) { return i * 3181 % 5000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Local table;
        // Keys the file shares with the table (every tenth, in another case) and keys it does not.
        for (int k = 0; k < 5000; k += 10) table.Set(("KEY." + std::to_string(k)).c_str(), "old");
        table.Set("aaa.before", "kept");
        table.Set("zzz.after", "kept");
        const char* kept = table.Get("aaa.before");
        std::string text;
        for (int i = 0; i < 5000; ++i) {
            const int k = c.order(i);
            text += "key." + std::to_string(k) + " = v" + std::to_string(k) + "\n";
            if (k % 7 == 0) text += "Key." + std::to_string(k) + " = \"w" + std::to_string(k) + "\"\n";
        }
        table.AddMemory(text.data(), text.size(), "merge.txt");
        EXPECT_EQ(table.Count(), 5002u);
        for (int k = 0; k < 5000; ++k) {
            const std::string want = (k % 7 == 0 ? "w" : "v") + std::to_string(k);
            ASSERT_STREQ(table.Get(("kEy." + std::to_string(k)).c_str(), true), want.c_str()) << k;
        }
        EXPECT_EQ(table.Get("aaa.before"), kept);
        EXPECT_STREQ(table.Get("zzz.after"), "kept");
        EXPECT_EQ(table.Get("key.5000", true), nullptr);
    }
}

TEST_F(LocalTest, StringFilesFromAPakArchive)
{
    zipFile zf = zipOpen((dir_ / "data.pak").string().c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    const std::pair<const char*, std::string> entries[] = {
        {"local/strings_errors.txt", "err.a = \"from the archive\"\n"},
        {"local/strings.txt", kBom + "gme.b = \"\xC5\x82\"\n"},
    };
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(zf, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);

    Local t;
    t.Init(nullptr);
    EXPECT_STREQ(t.Get("err.a"), "from the archive");
    EXPECT_STREQ(t.Get("gme.b"), "\xC5\x82");
    EXPECT_EQ(utf8Mode, 1);
    pakSystem.UnmountAll();
}
