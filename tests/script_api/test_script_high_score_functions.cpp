// High-score tables and the mini-game availability file, read and written through the scripts.
#include "ScriptApiTestUtil.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TestUtil.h"

namespace {

namespace fs = std::filesystem;
using scriptapitest::ScriptApiFixture;

// The table tests look at a file from two sides: Add drives the script functions and reports what
// scripts see, while Words shows what lies on disk, so an entry that is stored but not listed is
// noticed.
class HighScores : public ScriptApiFixture {
protected:
    // The file's bytes as 32-bit little-endian words.
    std::vector<std::uint32_t> Words(const std::string& name)
    {
        const std::string bytes = testutil::ReadFile(dir.path() / name);
        std::vector<std::uint32_t> words;
        // A tail of fewer than four bytes is dropped. Each word is built from its highest byte
        // down, so 07 00 00 00 gives 7; the cast keeps bytes from 0x80 up from spreading their
        // sign.
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            std::uint32_t w = 0;
            for (int k = 3; k >= 0; --k)
                w = w << 8 | static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            words.push_back(w);
        }
        return words;
    }
    static std::uint32_t FloatWord(float f)
    {
        // The bits are copied, not the value converted, so a float can be compared exactly with a
        // word from the file.
        std::uint32_t w;
        std::memcpy(&w, &f, sizeof w);
        return w;
    }
    // The places the scores took ("-" for none) and the table read back, e.g. "1 2 - | 5,3".
    std::string Add(const std::string& function, const std::string& file, std::initializer_list<const char*> scores,
                    const char* reader = "GetHighScores")
    {
        // Scores are pasted in as script source, so "10, 2" passes two arguments.
        std::string code = "local places = {}\n";
        for (const char* s : scores)
            code += "places[#places + 1] = tostring(" + function + "('" + file + "', " + s + ") or '-')\n";
        code +=
            "r = table.concat(places, ' ') .. ' | ' .. table.concat(" + std::string(reader) + "('" + file + "'), ',')";
        EXPECT_EQ(Run(code), 0) << LastError();
        return String("r");
    }
    // A script that succeeds gives an empty string, in which no expected message can be found, so
    // the caller's check fails.
    std::string ErrorOf(const std::string& code) { return Run(code) == 0 ? "" : LastError(); }
};

TEST_F(HighScores, IntegerTables)
{
    // Step by step: 5 leads; 9 goes ahead of it; the second 5 lands at 3; -3 and 1 beat nothing in
    // 9,5,5; 7.9 is cut to 7, takes place 2 and pushes a 5 out.
    EXPECT_EQ(Add("AddHighScore", "ints.hs", {"5", "9", "5", "-3", "1", "7.9"}), "1 1 3 - - 2 | 9,7,5");
    EXPECT_EQ(Words("ints.hs"), (std::vector<std::uint32_t>{9, 7, 5}));
    // An empty table is three -1 entries; a score equal to a stored one goes after it.
    EXPECT_EQ(Add("AddHighScore", "two.hs", {"0", "0"}), "1 2 | 0,0");
    // The unused third entry is -1 on disk, and the reader leaves it out.
    EXPECT_EQ(Words("two.hs"), (std::vector<std::uint32_t>{0, 0, 0xFFFFFFFFu}));
    EXPECT_EQ(Eval("#GetHighScores('none.hs')"), "0");
    EXPECT_FALSE(fs::exists(dir.path() / "none.hs")) << "reading writes nothing";
}

TEST_F(HighScores, FloatTables)
{
    // -0.5 takes place 3 and is stored, as the words below show, yet the reader lists just 2.5 and
    // 0. -1 and -7 rank below it in a full table.
    EXPECT_EQ(Add("AddHighScoreFloat", "f.hs", {"0", "2.5", "-0.5", "-1", "-7"}, "GetHighScoresFloat"),
              "1 1 3 - - | 2.5,0");
    EXPECT_EQ(Words("f.hs"), (std::vector<std::uint32_t>{FloatWord(2.5f), FloatWord(0.0f), FloatWord(-0.5f)}));
}

TEST_F(HighScores, PairTablesRankByDifferenceThenHighHalf)
{
    // (9, 0) ranks ahead of (10, 2): difference 9 beats 8; (10, 1) and (9, 0) differ by 9 both,
    // and the larger high half goes first.
    EXPECT_EQ(Add("AddHighScore2", "p.hs", {"10, 2", "9, 0", "10, 1"}), "1 1 1 | 655361,589824,655362");
    // The first number fills the high 16 bits and the second the low ones: 10 * 65536 + 1 = 655361
    // = 0x000A0001.
    EXPECT_EQ(Words("p.hs"), (std::vector<std::uint32_t>{0x000A0001u, 0x00090000u, 0x000A0002u}));
    EXPECT_EQ(Add("AddHighScore2", "p.hs", {"1, 5"}), "- | 655361,589824,655362");
}

TEST_F(HighScores, ShortAndLongFilesAndWhereTheyMayLie)
{
    // The explicit length is needed because the literal holds zero bytes, at which a plain C
    // string would end.
    testutil::WriteFile(dir.path() / "five.hs", std::string("\x07\x00\x00\x00\x01", 5));
    EXPECT_EQ(Eval("table.concat(GetHighScores('five.hs'), ',')"), "7") << "5 bytes hold one entry";
    testutil::WriteFile(dir.path() / "twenty.hs",
                        std::string("\x03\0\0\0\x02\0\0\0\x01\0\0\0\x09\0\0\0\x09\0\0\0", 20));
    EXPECT_EQ(Eval("table.concat(GetHighScores('twenty.hs'), ',')"), "3,2,1");
    // The 9s past the third entry are ignored. The new 2 goes behind the stored 2, and the 1 drops
    // out.
    EXPECT_EQ(Add("AddHighScore", "twenty.hs", {"2"}), "3 | 3,2,2");
    EXPECT_EQ(testutil::ReadFile(dir.path() / "twenty.hs").size(), 12u) << "always written as three entries";

    // A table outside the game and save directories reads empty and is not written; the place
    // is still given.
    testutil::TempDir outside;
    const std::string path = (outside / "x.hs").string();
    EXPECT_EQ(Add("AddHighScore", path, {"4"}), "1 | ");
    EXPECT_FALSE(fs::exists(outside / "x.hs"));
    // Replaced whole: no temporary file stays behind.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(HighScores, ArgumentErrorsNameTheFunction)
{
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"AddHighScore()", "bad argument #1 to \"AddHighScore\""},
        {"AddHighScore('f.hs')", "bad argument #2 to \"AddHighScore\""},
        {"AddHighScoreFloat('f.hs', {})", "bad argument #2 to \"AddHighScoreFloat\""},
        {"AddHighScore2('f.hs', 1)", "bad argument #3 to \"AddHighScore2\""},
        {"GetHighScores({})", "bad argument #1 to \"GetHighScores\""},
        {"GetHighScoresFloat()", "bad argument #1 to \"GetHighScoresFloat\""},
        {"SetMiniGameAvailable('x')", "bad argument #1 to \"SetMiniGameAvailable\""},
    };
    for (const auto& c : cases) EXPECT_NE(ErrorOf(c.code).find(c.error), std::string::npos) << c.code;
    // The failing calls that named f.hs did not create it.
    EXPECT_FALSE(fs::exists(dir.path() / "f.hs"));
}

TEST_F(HighScores, MiniGameAvailability)
{
    // Without the scripts' directory nothing is read or written.
    EXPECT_EQ(Run("SetMiniGameAvailable(1)"), 0);
    EXPECT_EQ(Eval("next(GetMiniGamesAvailable())"), "nil");
    ASSERT_EQ(Run("gc_savedGamesDir = 'shared'"), 0);
    fs::create_directories(dir.path() / "shared");
    EXPECT_EQ(Eval("next(GetMiniGamesAvailable())"), "nil") << "no file: an empty table";
    // Indexes past the table change nothing and write nothing.
    ASSERT_EQ(
        Run("SetMiniGameAvailable(0) SetMiniGameAvailable(6) SetMiniGameAvailable(-1) SetMiniGameAvailable(1e10)"), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "shared" / "mg_av"));
    // An omitted value stores 1, while an explicit nil stores 0 and so clears the 9. Values keep
    // their low byte: 258 is 0x102 and becomes 2, -1 becomes 0xFF. Index 1.7 is cut to 1.
    ASSERT_EQ(Run("SetMiniGameAvailable(3) SetMiniGameAvailable(4, 258) SetMiniGameAvailable(5, -1)\n"
                  "SetMiniGameAvailable(2, 9) SetMiniGameAvailable(2, nil) SetMiniGameAvailable(1.7, 6)"),
              0);
    EXPECT_EQ(testutil::ReadFile(dir.path() / "shared" / "mg_av"), std::string("\x06\x00\x01\x02\xFF", 5));
    // A stored 0 reads back as nil, so t[2] needs tostring; joining nil directly would be a script
    // error.
    ASSERT_EQ(Run("local t = GetMiniGamesAvailable() r = tostring(t[1]) .. tostring(t[2]) .. t[3] .. t[4] .. t[5]"), 0);
    EXPECT_EQ(String("r"), "6nil12255");
    // A short file reads its missing bytes as 0.
    testutil::WriteFile(dir.path() / "shared" / "mg_av", "\x01");
    ASSERT_EQ(Run("SetMiniGameAvailable(2)"), 0);
    EXPECT_EQ(testutil::ReadFile(dir.path() / "shared" / "mg_av"), std::string("\x01\x01\x00\x00\x00", 5));
}

} // namespace
