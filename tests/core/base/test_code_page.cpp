// The code page of the game's 8-bit texts: chosen by the language, converting both ways, and the
// case of its letters.
#include <gtest/gtest.h>

#include <string>

#include "core/base/CodePage.h"

namespace {

// Checks the mapping between the bytes of the game's texts and Unicode, which depends on one
// process-wide code page. Tests set that page before converting, because the conversion calls take
// no page of their own. TearDown puts 1252 back, so a page chosen in one test does not reach the
// next.
class CodePage : public ::testing::Test {
protected:
    void TearDown() override { SetTextCodePage(1252); }
};

TEST_F(CodePage, TheLanguageChoosesTheCodePage)
{
    // Names match whole and in any letter case, short codes included. Unknown, empty and null
    // names give 1252, and polishx shows that a matching beginning is not enough.
    const struct {
        const char* language;
        int codePage;
    } cases[] = {
        {"polish", 1250},  {"Polish", 1250}, {"PL", 1250},        {"czech", 1250},     {"hungarian", 1250},
        {"russian", 1251}, {"ru", 1251},     {"Ukrainian", 1251}, {"bulgarian", 1251}, {"english", 1252},
        {"german", 1252},  {"", 1252},       {nullptr, 1252},     {"polishx", 1252},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodePageForLanguage(c.language), c.codePage) << (c.language ? c.language : "null");
    SetTextCodePage(437);
    EXPECT_EQ(TextCodePage(), 1252) << "only the three code pages of the texts";
}

TEST_F(CodePage, BytesAndCodePointsConvertBothWays)
{
    // The same byte differs by page: 0xE6 is 0x107 in 1250 but 0x436 in 1251. The euro sign sits
    // at 0x80 in two pages and at 0x88 in 1251.
    const struct {
        int codePage;
        unsigned char byte;
        std::uint32_t codePoint;
    } cases[] = {
        {1250, 0xB9, 0x105}, {1250, 0x9C, 0x15B},  {1250, 0xE6, 0x107}, {1250, 0x80, 0x20AC},
        {1251, 0xE6, 0x436}, {1251, 0xC0, 0x410},  {1251, 0xA8, 0x401}, {1251, 0x88, 0x20AC},
        {1252, 0xE9, 0xE9},  {1252, 0x80, 0x20AC}, {1252, 0x9F, 0x178}, {1252, 'A', 'A'},
    };
    for (const auto& c : cases) {
        SetTextCodePage(c.codePage);
        EXPECT_EQ(CodePageToUnicode(c.byte), c.codePoint) << c.codePage << " " << int(c.byte);
        EXPECT_EQ(UnicodeToCodePage(c.codePoint), c.byte) << c.codePage << " " << c.codePoint;
    }
    SetTextCodePage(1252);
    // Zero is the answer for no mapping in both directions.
    EXPECT_EQ(CodePageToUnicode(0x81), 0u) << "unassigned";
    EXPECT_EQ(UnicodeToCodePage(0x436), 0) << "not in the code page";
    // Polish text read as Polish, not as Western.
    SetTextCodePage(1250);
    EXPECT_EQ(CodePageToUtf8("\xA3\xF3\xBF\xEAko"), "\xC5\x81\xC3\xB3\xC5\xBC\xC4\x99ko"); // Łóżęko
    SetTextCodePage(1252);
    // The unassigned 0x81 adds nothing to the result.
    EXPECT_EQ(CodePageToUtf8("caf\xE9 \x80\x81"), "caf\xC3\xA9 \xE2\x82\xAC");
    std::string s;
    // One code point for each UTF-8 length, from one byte to four.
    for (std::uint32_t cp : {0x41u, 0xE9u, 0x20ACu, 0x1F600u}) AppendUtf8(s, cp);
    EXPECT_EQ(s, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST_F(CodePage, LettersChangeCaseWithinTheirCodePage)
{
    const struct {
        std::uint32_t lower;
        std::uint32_t upper;
    } letters[] = {{'a', 'A'},     {0xE9, 0xC9},   {0x105, 0x104}, {0x142, 0x141},
                   {0x17C, 0x17B}, {0x436, 0x416}, {0x451, 0x401}, {0xFF, 0x178}};
    for (const auto& l : letters) {
        EXPECT_EQ(UpperCodePoint(l.lower), l.upper) << l.lower;
        EXPECT_EQ(LowerCodePoint(l.upper), l.lower) << l.upper;
    }
    // These stay as they are, even the sharp s, whose usual capital is two letters, and the micro
    // sign, whose capital is a Greek letter.
    for (std::uint32_t other : {0x31u, 0xDFu, 0xB5u, 0x4E2Du, 0x20ACu}) {
        EXPECT_EQ(UpperCodePoint(other), other);
        EXPECT_EQ(LowerCodePoint(other), other);
    }
    SetTextCodePage(1250);
    // In code points this is 0x105 to 0x104, which page 1250 stores at 0xA5.
    EXPECT_EQ(UpperCodePageByte(0xB9), 0xA5); // a-ogonek
    EXPECT_EQ(LowerCodePageByte(0x8C), 0x9C); // S-acute
    SetTextCodePage(1251);
    EXPECT_EQ(UpperCodePageByte(0xE6), 0xC6); // zhe
    SetTextCodePage(1252);
    // The capital is 0x178, stored at 0x9F; subtracting 0x20, as for most Western letters, would
    // give 0xDF, the sharp s.
    EXPECT_EQ(UpperCodePageByte(0xFF), 0x9F); // y-diaeresis
    EXPECT_EQ(UpperCodePageByte('1'), '1');
}

} // namespace
