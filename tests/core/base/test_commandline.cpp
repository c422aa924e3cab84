// The command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/CommandLine.h"

namespace {

// Checks how a command line is cut into arguments and how options are then looked up. Split calls
// SplitCommandLine twice, first with null arrays to measure and then with storage of that size,
// and expects both passes to agree. The CommandLine tests work on the shared commandArgc and
// commandArgv, so each sets them anew before reading. The last tests watch what is printed at
// process exit.
std::vector<std::string> Split(const char* text)
{
    int count = -1;
    std::size_t bytes = 0;
    SplitCommandLine(text, nullptr, &count, nullptr, &bytes);
    // The extra slot leaves room for a closing null and keeps the pointer non-null when there are
    // no arguments, since null would mean measuring only.
    std::vector<char*> pointers(static_cast<std::size_t>(count) + 1);
    // The filler is not zero, so a missing terminator would show in the result.
    std::string buffer(bytes, '#');
    int count2 = -1;
    std::size_t bytes2 = 0;
    SplitCommandLine(text, pointers.data(), &count2, buffer.data(), &bytes2);
    EXPECT_EQ(count, count2);
    EXPECT_EQ(bytes, bytes2);
    std::vector<std::string> out;
    // Copies each argument, because the pointers lead into the local buffer.
    for (int i = 0; i < count2; ++i) out.emplace_back(pointers[static_cast<std::size_t>(i)]);
    return out;
}

using V = std::vector<std::string>;

} // namespace

TEST(SplitCommandLine, QuotedValue)
{
    EXPECT_EQ(Split("game.exe -size \"800\" 600"), (V{"game.exe", "-size", "800", "600"}));
}

TEST(SplitCommandLine, CountsBytes)
{
    int count = 0;
    std::size_t bytes = 0;
    SplitCommandLine("ab  c", nullptr, &count, nullptr, &bytes);
    EXPECT_EQ(count, 2);
    // Each argument counts with its terminator: 3 for ab and 2 for c.
    EXPECT_EQ(bytes, 5u); // "ab\0c\0"
}

// No blank is needed after the closing quote; c starts a new argument.
TEST(SplitCommandLine, ClosingQuoteEndsArgument) { EXPECT_EQ(Split("\"a b\"c"), (V{"a b", "c"})); }

TEST(SplitCommandLine, EscapedQuoteInsideQuotes)
{
    EXPECT_EQ(Split("\"say \\\"hi\\\"\" x"), (V{"say \"hi\"", "x"}));
    // A backslash not before a quote stays.
    EXPECT_EQ(Split("\"c:\\dir\\\" y"), (V{"c:\\dir\" y"}));
}

TEST(SplitCommandLine, UnterminatedQuoteRunsToEnd) { EXPECT_EQ(Split("a \"b c"), (V{"a", "b c"})); }

TEST(SplitCommandLine, ControlCharactersSeparate)
{
    // The literal is split because a c straight after \x01 would be read as another hex digit.
    EXPECT_EQ(Split("\ta\r\nb\x01"
                    "c"),
              (V{"a", "b", "c"}));
}

TEST(SplitCommandLine, EmptyAndBlank)
{
    EXPECT_TRUE(Split("").empty());
    EXPECT_TRUE(Split("   \t ").empty());
    EXPECT_TRUE(Split(nullptr).empty());
    // An empty pair of quotes is an argument, unlike blank text.
    EXPECT_EQ(Split("\"\""), (V{""}));
}

// Where char is signed these bytes are negative, so a plain signed comparison with the blank would
// take them for separators.
TEST(SplitCommandLine, HighBytesAreNotSeparators) { EXPECT_EQ(Split("caf\xC3\xA9 x"), (V{"caf\xC3\xA9", "x"})); }

TEST(CommandLine, StartsFromProcessArguments)
{
    // Static construction read /proc/self/cmdline: entry 0 is this test program.
    ParseCommandLine();
    ASSERT_GE(commandArgc, 1);
    EXPECT_NE(std::string(commandArgv[0]).find("core_base_tests"), std::string::npos);
    EXPECT_EQ(commandArgv[commandArgc], nullptr);
}

TEST(CommandLine, FindOptionIgnoresCase)
{
    SetCommandLineText("game -WINDOW -size 800 600 -bit");
    ASSERT_EQ(commandArgc, 6);
    EXPECT_EQ(commandArgv[6], nullptr);
    EXPECT_EQ(FindOption("-window"), 1);
    EXPECT_EQ(FindOption("-Size"), 2);
    // Zero can mean not found because index 0 belongs to the program name.
    EXPECT_EQ(FindOption("-missing"), 0);
    EXPECT_EQ(FindOption(nullptr), 0);
    // The program name (index 0) is never an option.
    EXPECT_EQ(FindOption("game"), 0);
    // An option that is the last argument has no value.
    int bit = FindOption("-bit");
    EXPECT_EQ(bit, 5);
    EXPECT_FALSE(bit + 1 < commandArgc);
    // Index 6 equals the argument count, and asking for it gives null, so a missing value can be
    // detected.
    EXPECT_EQ(CommandArg(bit + 1), nullptr);
    EXPECT_STREQ(CommandArg(3), "800");
}

TEST(CommandLine, FirstMatchWins)
{
    SetCommandLineText("g -x 1 -X 2");
    EXPECT_EQ(FindOption("-x"), 1);
}

TEST(CommandLine, SetCommandLineFromArgv)
{
    const char* argv[] = {"prog", "-lang", "de", nullptr};
    SetCommandLine(3, argv);
    ASSERT_EQ(commandArgc, 3);
    EXPECT_EQ(FindOption("-LANG"), 1);
    EXPECT_STREQ(commandArgv[2], "de");
    // Even without arguments the array exists and holds its closing null, so it can be walked
    // without a check.
    SetCommandLine(0, nullptr);
    EXPECT_EQ(commandArgc, 0);
    ASSERT_NE(commandArgv, nullptr);
    EXPECT_EQ(commandArgv[0], nullptr);
    EXPECT_EQ(FindOption("-lang"), 0);
}

// The statement runs in a child process, so neither the exit nor the filled message touches the
// other tests; the pattern is matched against the child's stderr.
TEST(CommandLineDeathTest, ExitMessageShownAtProcessExit)
{
    // Headless (SDL_VIDEODRIVER=offscreen): the box falls back to stderr.
    EXPECT_EXIT(
        {
            std::snprintf(exitMessage, kExitMessageSize, "%s", "Generic initialization error.");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "Generic initialization error\\.");
}

TEST(CommandLineDeathTest, EmptyExitMessageShowsNothing)
{
    // The anchors allow nothing on stderr but the marker.
    EXPECT_EXIT(
        {
            exitMessage[0] = '\0';
            std::fprintf(stderr, "marker");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^marker$");
}
