// Text, path and number utilities.
#include <gtest/gtest.h>

#include <string>

#include "core/io/TextUtil.h"

namespace {

TEST(Utf8, ToWideDecodesDropsBrokenSequencesAndKeeps16Bits)
{
    // A limit of -1 means no limit. C5 BC decodes as 5 << 6 | 0x3C = 0x17C. When a sequence
    // breaks, the bytes read so far are dropped and decoding resumes at the byte that broke it, so
    // C5 41 still gives "A". A lone continuation byte is not dropped but yields a character. The
    // last literal is written in two pieces because 'b' is a hex digit and would otherwise join
    // the escape before it.
    struct Case {
        std::string bytes;
        int limit;
        std::u16string expected;
    } cases[] = {
        {"\xC5\xBC", -1, u"\u017C"},
        {"\xC5\x41", -1, u"A"},                                        // broken lead byte dropped
        {"\xF0\x9F\x98\x80", -1, std::u16string(1, char16_t(0xF600))}, // low 16 bits of U+1F600
        {"abc", 2, u"ab"},
        {"abc", 0, u""},
        {"\x80z", -1, std::u16string(1, char16_t(0)) + u"z"}, // lone continuation: its low 6 bits
        {"\xBFz", -1, std::u16string(1, char16_t(0x3F)) + u"z"},
        {"\xE2\x82\xAC!", -1, u"\u20AC!"},
        {"\xE2\x82", -1, u""}, // cut at the end of the text
        {"\xE2\x82x", -1, u"x"},
        {"a\xC3\xA9"
         "b",
         -1, u"a\u00E9b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Utf8ToWide(c.bytes, c.limit), c.expected);
    }
}

TEST(Utf8, ToWideIntoBufferCutsToCapacity)
{
    char16_t buf[4];
    // A value no call here writes, so a unit that was left alone can be recognised.
    for (char16_t& u : buf) u = 0xFFFF;
    // The capacity counts the terminator and the result does not: 3 units hold "ab" and a zero.
    // The optional last argument limits the text further.
    EXPECT_EQ(Utf8ToWide("abcdef", buf, 3), 2);
    EXPECT_EQ(buf[0], u'a');
    EXPECT_EQ(buf[1], u'b');
    EXPECT_EQ(buf[2], 0);
    EXPECT_EQ(buf[3], 0xFFFF) << "wrote past the capacity";
    EXPECT_EQ(Utf8ToWide("abcdef", buf, 4, 1), 1);
    EXPECT_EQ(buf[1], 0);
    // Null text still writes a terminator, so the buffer holds an empty string and not the
    // previous one.
    EXPECT_EQ(Utf8ToWide(nullptr, buf, 4), 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(Utf8ToWide("x", buf, 0), 0);
}

TEST(Utf8, CharLength)
{
    // Counts the lead byte and the continuation bytes that really follow it, up to the length the
    // lead byte announces: E2 41 gives 1, a cut F0 9F gives 2, and the second BC after C5 is not
    // counted. Broken text still gives at least 1, so a loop stepping by the result moves on.
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"a", 1},
        {"\xE2\x82\xAC", 3},
        {"\xE2\x41", 1},
        {"\x80", 1},
        {"\xC5\xBC\xBC", 2},
        {"\xF0\x9F\x98\x80", 4},
        {"\xF0\x9F", 2},
    };
    // A null char pointer must not be streamed, hence the replacement text.
    for (const Case& c : cases) EXPECT_EQ(Utf8CharLength(c.text), c.expected) << (c.text ? c.text : "null");
}

TEST(Text, IsBlankCutSubStringAndSpecialNames)
{
    EXPECT_TRUE(IsBlank(nullptr));
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank(" \t"));
    EXPECT_FALSE(IsBlank(" a "));
    EXPECT_TRUE(IsBlank("\xC5\xBC\xFF")); // bytes above 127 count as blank

    std::string out = "untouched";
    // Only the first match is removed: "abcabc" loses the "bc" at index 1 and becomes "aabc".
    // Without a match the output string is left as it was.
    EXPECT_TRUE(CutSubString(out, "abcabc", "bc"));
    EXPECT_EQ(out, "aabc");
    out = "untouched";
    EXPECT_FALSE(CutSubString(out, "abc", "x"));
    EXPECT_EQ(out, "untouched");

    EXPECT_FALSE(IsSpecialTargetName("player"));
    EXPECT_FALSE(IsSpecialTargetName(""));

    EXPECT_EQ(CompareNoCase("Data\\A", "data\\a"), 0);
    // Holds only with case folding, since 'B' (66) is below 'a' (97) as a plain byte.
    EXPECT_LT(CompareNoCase("a", "B"), 0);
    EXPECT_LT(CompareNoCase("_", "a"), 0); // '_' (95) sorts before folded letters
    // Bytes compare as unsigned: 0xE9 is 233, above 'z' (122). As a signed char it would be
    // negative and sort first.
    EXPECT_GT(CompareNoCase("\xE9", "z"), 0);
}

TEST(Paths, SplitAndJoin)
{
    EXPECT_EQ(PathDir("data\\textures\\wall.tga"), "data\\textures");
    EXPECT_EQ(PathDir("wall.tga"), "");
    EXPECT_EQ(PathFileName("data\\textures\\wall.tga", false), "wall");
    EXPECT_EQ(PathFileName("data\\textures\\wall.tga", true), "wall.tga");
    EXPECT_EQ(PathFileName("wall.v2.tga", false), "wall.v2");
    EXPECT_EQ(PathFileName("data\\noext", false), "noext");
    // PathCutExt pays no attention to backslashes, so a dot in a directory name cuts the path
    // there.
    EXPECT_EQ(PathCutExt("data\\my.dir\\file"), "data\\my");
    EXPECT_EQ(PathCutExt("data\\file.txt"), "data\\file");
    EXPECT_EQ(PathCutExt("noext"), "noext");
    EXPECT_EQ(PathExt("a\\b.tga"), "tga");
    EXPECT_EQ(PathExt("a\\b"), "");
    EXPECT_EQ(PathChangeExt("a\\b.tga", "rds"), "a\\b.rds");
    // A null extension removes the old one together with its dot; a path without an extension gets
    // the new one added.
    EXPECT_EQ(PathChangeExt("a\\b.tga", nullptr), "a\\b");
    EXPECT_EQ(PathChangeExt("a\\b", "mat"), "a\\b.mat");
}

TEST(Numbers, DigitsAndBases)
{
    EXPECT_EQ(DigitValue('z', 36), 35);
    EXPECT_EQ(DigitValue('Z', 36), 35);
    // Digits too large for the base are lowered to base - 1, and characters that are no digits
    // count as 0.
    EXPECT_EQ(DigitValue('a', 10), 9);
    EXPECT_EQ(DigitValue('#', 16), 0);
    EXPECT_EQ(DigitValue('7', 8), 7);
    EXPECT_EQ(DigitValue('9', 8), 7);
    // 35 * 36 + 35 = 1295.
    EXPECT_EQ(ParseBase("zz", 36), 1295);
    EXPECT_EQ(ParseBase("10", 2), 2);
    EXPECT_EQ(ParseBase("", 36), 0);
    EXPECT_EQ(ParseBase("ff", 16), 255);

    // The width is a minimum and does not shorten longer numbers. Zeros go in front of the
    // finished text, sign included, so -42 at width 5 becomes "00-42". In base 16, -1 is printed
    // as its unsigned 32-bit pattern.
    struct Case {
        int value, base, width;
        std::string expected;
    } cases[] = {
        {255, 16, 4, "00ff"}, {100000, 10, 5, "100000"}, {-42, 10, 5, "00-42"}, {0, 36, 0, "0"},
        {1295, 36, 3, "0zz"}, {-1, 16, 0, "ffffffff"},   {5, 2, 0, "101"},
    };
    for (const Case& c : cases) EXPECT_EQ(IntToPadded(c.value, c.base, c.width), c.expected);
    // However large the width, the result stops at 511 characters.
    EXPECT_EQ(IntToPadded(1, 10, 100000).size(), 511u);
    // Ids round-trip through base 36.
    for (int id : {0, 1, 35, 36, 1295, 46655, 123456789, 0x7FFFFFFF})
        EXPECT_EQ(ParseBase(IntToPadded(id, 36, 0), 36), id);
}

TEST(Numbers, UniqueName)
{
    // The number after the last underscore is raised by one and padded to five digits; a suffix
    // that is not a number counts as 0. The fallback is used only when the previous name is null
    // or empty. For 12345678 the digits read are 1234567, which gives 1234568.
    struct Case {
        const char* previous;
        const char* fallback;
        std::string expected;
    } cases[] = {
        {nullptr, "scr", "scr_00001"},          {"", "movie", "movie_00001"},      {"shot", "scr", "shot_00001"},
        {"scr_7", "scr", "scr_00008"},          {"scr_00009", "scr", "scr_00010"}, {"scr_99999", "scr", "scr_100000"},
        {"scr_12345678", "scr", "scr_1234568"}, // only seven digits are read
        {"scr_x1", "scr", "scr_00001"},         {"scr_", "scr", "scr_00001"},      {"a_b_00002", "scr", "a_b_00003"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UniqueName(c.previous, c.fallback), c.expected) << (c.previous ? c.previous : "null");
}

} // namespace
