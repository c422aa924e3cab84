#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/text/GetToken.h"
#include "core/text/TextNumber.h"

namespace {

std::vector<std::string> AllTokens(const char* text)
{
    std::vector<std::string> out;
    std::string token;
    const char* p = text;
    while ((p = GetToken(token, p)) != nullptr) out.push_back(token);
    EXPECT_TRUE(token.empty());
    return out;
}

} // namespace

TEST(GetToken, SplitsBracesWordsQuotesAndComments)
{
    const char* text = "{a \"b\"\"c\" // comment } x\n d";
    EXPECT_EQ(AllTokens(text), (std::vector<std::string>{"{", "a", "b\"c", "d"}));
}

TEST(GetToken, TableOfTexts)
{
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", {}},
        {"   \t\r\n", {}},
        {"// only a comment", {}},
        {"a//b", {"a//b"}},                   // "//" only starts a comment where a token would
        {"a{b}c", {"a", "{", "b", "}", "c"}}, // braces end words
        {"say\"hi\" x", {"say\"hi\"", "x"}},  // quotes inside a word are ordinary
        {"\"a // b\" c", {"a // b", "c"}},    // a comment marker inside quotes is text
        {"\"\"", {""}},                       // empty quoted token
        {"\"x\"y", {"x", "y"}},               // the text after the closing quote goes on
        {"k = \"Hello <> there\"", {"k", "=", "Hello <> there"}},
        {"\x01"
         "a\x1f"
         "b\x7f",
         {"a", "b\x7f"}}, // bytes below '!' separate, DEL does not
        {"\xc5\x82\xc3\xb3"
         "d\xc5\xba",
         {"\xc5\x82\xc3\xb3"
          "d\xc5\xba"}}, // bytes 128-255 are text
    };
    for (const Case& c : cases) EXPECT_EQ(AllTokens(c.text), c.tokens) << "text: " << c.text;
}

TEST(GetToken, NullTextAndEndOfInput)
{
    std::string token = "old";
    EXPECT_EQ(GetToken(token, nullptr), nullptr);
    EXPECT_TRUE(token.empty());
    char buf[8] = "old";
    EXPECT_EQ(GetToken(buf, sizeof buf, "   // x"), nullptr);
    EXPECT_STREQ(buf, "");
}

TEST(GetToken, ReportsUnterminatedQuotes)
{
    std::string token;
    TokenInfo info;
    const char* rest = GetToken(token, "\"open text\n", &info);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(*rest, '\0');
    EXPECT_TRUE(info.quoted);
    EXPECT_TRUE(info.unterminated);
    EXPECT_EQ(token, "open text\n");

    rest = GetToken(token, "\"closed\" x", &info);
    EXPECT_TRUE(info.quoted);
    EXPECT_FALSE(info.unterminated);
    EXPECT_STREQ(rest, " x");
}

TEST(GetToken, FixedBufferNeverOverflows)
{
    char buf[5];
    std::memset(buf, 'Z', sizeof buf);
    TokenInfo info;
    const char* rest = GetToken(buf, 4, "abcdefgh next", &info);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], 'Z'); // nothing written past the size given
    EXPECT_TRUE(info.truncated);
    EXPECT_EQ(info.length, 8u);
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(rest, " next"); // the whole token is consumed even when cut

    rest = GetToken(buf, 0, "abc", &info);
    EXPECT_NE(rest, nullptr);
    EXPECT_TRUE(info.truncated);
}

TEST(TextNumber, DecimalPrefixes)
{
    struct Case {
        const char* text;
        double value;
        int used;
    } cases[] = {
        {"12abc", 12, 2}, {" -7", -7, 3}, {"x", 0, 0},       {"1.5", 1.5, 3}, {"+2e3", 2000, 4},
        {"1e", 1, 1},     {".5", 0.5, 2}, {"5.", 5, 2},      {".", 0, 0},     {"0x10", 0, 1},
        {"inf", 0, 0},    {"nan", 0, 0},  {"1.2.3", 1.2, 3}, {"-", 0, 0},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_NEAR(ParseDecimalPrefix(c.text, &end), c.value, 1e-9) << c.text;
        EXPECT_EQ(end - c.text, c.used) << c.text;
    }
    EXPECT_TRUE(std::isinf(ParseDecimalPrefix("1e999")));
}

// Floats are written in the form a text format has always had when that form is exact, and
// otherwise with just enough digits: what is written reads back as the same float.
TEST(TextNumber, FloatsAreWrittenSoThatTheyReadBack)
{
    struct Case {
        float value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.5f, 2, "0.50"},       {50.0f, 2, "50.00"}, {-1.25f, 3, "-1.250"},          {0.003f, 2, "0.003"},
        {1.0e-7f, 3, "1e-07"},   {0.1f, 1, "0.1"},    {123456.789f, 3, "123456.789"}, {0.0f, 2, "0.00"},
        {std::nanf(""), 2, "0"}, {-INFINITY, 3, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatExactFloat(c.value, c.decimals), c.text) << c.value;
    // Every float of a wide sweep reads back exactly, whatever the places asked for.
    for (float v = 1.0e-6f; v < 1.0e6f; v *= 1.37f)
        for (float sign : {1.0f, -1.0f})
            for (int places : {0, 2, 3, 5}) {
                const std::string text = FormatExactFloat(sign * v, places);
                EXPECT_EQ(static_cast<float>(ParseDecimalPrefix(text.c_str())), sign * v) << text;
            }
}

TEST(TextNumber, IntegerPrefixesClampToInt)
{
    EXPECT_EQ(ParseIntPrefix("12abc"), 12);
    EXPECT_EQ(ParseIntPrefix("-7"), -7);
    EXPECT_EQ(ParseIntPrefix("  +3"), 3);
    EXPECT_EQ(ParseIntPrefix("x"), 0);
    EXPECT_EQ(ParseIntPrefix("99999999999999999999"), 2147483647);
    EXPECT_EQ(ParseIntPrefix("-99999999999999999999"), -2147483647 - 1);
    EXPECT_EQ(ParseIntPrefix(nullptr), 0);
}
