// The text script functions: localised texts and the string-table variant, case, comparison and
// the character functions in both text modes.
#include "ScriptApiTestUtil.h"

#include <string>

#include "TestUtil.h"
#include "core/base/CodePage.h"
#include "core/text/Local.h"

namespace {

using scriptapitest::ScriptApiFixture;

// Runs short script snippets through the shared script fixture and compares what they return, or
// leave in script globals, with expected text. The functions under test depend on process-wide
// state: the text mode, the code page, the variant's suffix and number, and the string table.
// Tests change it directly or through the script, and TearDown puts it back before the base
// fixture goes down. Failing calls are checked through the error message they leave.
class TextFunctions : public ScriptApiFixture {
protected:
    void TearDown() override
    {
        utf8Mode = 0;
        SetTextCodePage(1252);
        SetStringIdent(nullptr);
        stringIdentNumber = 1;
        localStrings.Clear();
        ScriptApiFixture::TearDown();
    }
    // Returns an empty string when the code runs, so a call that wrongly succeeds also fails the
    // searches for a message.
    std::string ErrorOf(const std::string& code) { return Run(code) == 0 ? "" : LastError(); }
};

TEST_F(TextFunctions, LocalisedTextsAndTheVariant)
{
    localStrings.Set("greet", "Hello");
    // A variant's text is stored under the plain key, a dot and the suffix, so 'greet.formal' is
    // found only once the suffix 'formal' is set.
    localStrings.Set("greet.formal", "Good day");
    ExpectValues({
        {"Str('greet')", "Hello"},
        {"Str('missing')", "-- not found --: missing"},
        {"LocalText('greet')", "Hello"},
        {"LocalText('missing')", "nil"},
        {"select('#', GetIdent())", "0"}, // no variant yet
    });
    // The number comes back as an integer with its fraction cut off: 7.9 reads as 7, not 8.
    ASSERT_EQ(Run("SetIdent('formal', 7.9)\nv, n = GetIdent()"), 0);
    EXPECT_EQ(String("v"), "formal");
    EXPECT_EQ(Number("n"), 7);
    ExpectValues({{"Str('greet')", "Good day"}, {"LocalText('greet')", "Good day"}});
    ASSERT_EQ(Run("SetIdent('averylongsuffix', 1)\nv = GetIdent()"), 0);
    EXPECT_EQ(String("v"), "averylong") << "the first 9 characters";
    EXPECT_NE(ErrorOf("SetIdent('x')").find("bad argument #2 to \"SetIdent\""), std::string::npos);
    EXPECT_NE(ErrorOf("Str()").find("bad argument #1 to \"Str\""), std::string::npos);
}

TEST_F(TextFunctions, CaseFollowsTheTextModeAndItsCodePage)
{
    ExpectValues({
        {"CharUpper('abc xyz 123')", "ABC XYZ 123"},
        {"CharLower('ABC Xyz')", "abc xyz"},
        {"CharUpper('caf\\233')", "CAF\xC9"}, // Western: e-acute
        {"#CharUpper(string.rep('a', 2000))", "1023"},
    });
    // Bytes 185 and 191 have a case only under this code page: B9 becomes A5 and BF becomes AF.
    // Under 1252 they are signs without case.
    SetTextCodePage(1250); // Polish texts: a-ogonek, z-dot
    ExpectValues({{"CharUpper('\\185\\191')", "\xA5\xAF"}, {"CharLower('\\165\\175')", "\xB9\xBF"}});
    SetTextCodePage(1252);
    utf8Mode = 1;
    // 600 characters of two bytes make 1200 bytes. The limit of 1023 would split the 512th
    // character, so 511 whole ones remain, which is 1022 bytes.
    ExpectValues({
        {"CharUpper('za\\197\\188\\195\\179\\197\\130\\208\\182')", "ZA\xC5\xBB\xC3\x93\xC5\x81\xD0\x96"}, // zażółж
        {"CharLower('\\208\\150X')", "\xD0\xB6x"},
        {"#CharUpper(string.rep('\\197\\188', 600))", "1022"}, // cut between characters
    });
    EXPECT_NE(ErrorOf("CharUpper()").find("bad argument #1 to \"CharUpper\""), std::string::npos);
}

TEST_F(TextFunctions, ComparisonSearchAndCutting)
{
    // Positions from strchr count from 1, so the end of a six-character text is 7. StrCutSubStr
    // removes the first match only: 'abcabc' loses one 'bc' and leaves 'aabc'.
    ExpectValues({
        {"StrCmp('a', 'b')", "-1"},
        {"StrCmp('b', 'a')", "1"},
        {"StrCmp('same', 'same')", "0"},
        {"StrCmp('\\233', 'z')", "1"}, // bytes compare unsigned
        {"StrCmp('ab', 'a')", "1"},
        {"StrCmp(1, '1')", "0"},
        {"strchr('xycxyc', 'c')", "3"},
        {"strchr('xycxyc', 'cz')", "3"}, // the first character of c
        {"strchr('xycxyc', 'q')", "nil"},
        {"strchr('xycxyc', '')", "7"}, // the terminating zero
        {"StrCutSubStr('abcabc', 'bc')", "aabc"},
        {"StrCutSubStr('abc', 'x')", "nil"},
        {"StrCutSubStr('abc', '')", "abc"}, // removing nothing leaves the text
    });
    EXPECT_NE(ErrorOf("StrCmp('a')").find("bad argument #2 to \"StrCmp\""), std::string::npos);
    EXPECT_NE(ErrorOf("strchr(nil, 'a')").find("bad argument #1 to \"strchr\""), std::string::npos);
}

TEST_F(TextFunctions, LettersAndLengthsInBothTextModes)
{
    // The position counts bytes from 1 in both modes, and values below 1 act as 1. In UTF-8 the
    // returned length leads to the next letter: position 2 plus length 2 gives 4, the end of the
    // three-byte text.
    const struct {
        int utf8;
        const char* call;
        const char* result; // letter and length, or "none"
    } cases[] = {
        {0, "GetLetter('abc')", "a,1"},
        {0, "GetLetter('abc', 0)", "a,1"},
        {0, "GetLetter('abc', -5)", "a,1"},
        {0, "GetLetter('abc', 3)", "c,1"},
        {0, "GetLetter('abc', 4)", ",1"}, // one past the last character
        {0, "GetLetter('abc', 5)", "none"},
        {0, "GetLetter('a\\197\\188', 2)", "\xC5,1"},
        {1, "GetLetter('a\\197\\188', 2)", "\xC5\xBC,2"},
        {1, "GetLetter('a\\197\\188', 4)", ",0"},
        {1, "GetLetter('a\\197\\188', 5)", "none"},
        {1, "GetLetter('\\226\\130\\172!', 1)", "\xE2\x82\xAC,3"},
    };
    for (const auto& c : cases) {
        utf8Mode = c.utf8;
        // select('#') tells a call that returns nothing from one that returns values. With n at 0
        // the 'and' picks 'none', and the concatenation, which would fail on nil, is not
        // evaluated.
        ASSERT_EQ(Run(std::string("n = select('#', ") + c.call + ") l, k = " + c.call +
                      "\n"
                      "r = n == 0 and 'none' or (l .. ',' .. k)"),
                  0)
            << c.call;
        EXPECT_EQ(String("r"), c.result) << c.call << " utf8 " << c.utf8;
    }
    utf8Mode = 0;
    EXPECT_EQ(Eval("SLen('a\\197\\188')"), "3");
    utf8Mode = 1;
    EXPECT_EQ(Eval("SLen('a\\197\\188')"), "2");
    EXPECT_EQ(Eval("SLen(string.rep('x', 3000))"), "2047");
    EXPECT_NE(ErrorOf("GetLetter()").find("bad argument #1 to \"GetLetter\""), std::string::npos);
}

} // namespace
