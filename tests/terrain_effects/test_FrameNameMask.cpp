// Frame texture names from "fileNameMask" records: the one integer conversion a mask may hold,
// the masks refused, and the frame numbers a record asks for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/text/Parcon.h"
#include "terrain_effects/FrameNameMask.h"

namespace {

// Checks how printf-like frame masks become texture names, on two levels: ExpandFrameNameMask
// turns one mask and one number into one name, and ExpandFrameNameRecord reads a parsed record and
// yields its whole list of names. Tables of rows drive most cases, and each failure message
// carries the row's text.
struct Expanded {
    const char* mask;
    int index;
    const char* name;
};

TEST(FrameNameMask, ExpandsOneIntegerConversion)
{
    // A width is a minimum, so "%1d" keeps all of 123. "%05d" puts its zeros after the sign, which
    // turns -42 into -0042, and "%u" shows -1 as 2^32 - 1.
    const Expanded rows[] = {
        {"fire%d.tga", 3, "fire3.tga"},
        {"fire%03d.tga", 7, "fire007.tga"},
        {"f%-3d|", 5, "f5  |"},
        {"f%+d", 4, "f+4"},
        {"f% d", 4, "f 4"},
        {"100%%_%d", 1, "100%_1"},
        {"f%u", -1, "f4294967295"},
        {"f%5d", -42, "f  -42"},
        {"f%05d", -42, "f-0042"},
        {"f%i", 12, "f12"},
        {"%d%%", 0, "0%"},
        {"f%1d", 123, "f123"},
    };
    for (const Expanded& row : rows) {
        std::string name = "untouched", error;
        ASSERT_TRUE(ExpandFrameNameMask(row.mask, row.index, name, &error)) << row.mask << ": " << error;
        EXPECT_EQ(name, row.name) << row.mask;
    }
}

TEST(FrameNameMask, RefusesEveryOtherMask)
{
    // "%%" alone is a literal percent sign and leaves no integer conversion. "a%d\nb" does hold a
    // valid one, so only its line break can be the cause of the refusal.
    const char* refused[] = {"fire.tga", "f%d%d", "f%s", "f%n", "f%.2d", "f%ld", "f%x",
                             "f%1000d",  "f%",    "f%-", "%c",  "%p",    "%%",   "a%d\nb"};
    for (const char* mask : refused) {
        std::string name = "untouched", error;
        EXPECT_FALSE(ExpandFrameNameMask(mask, 1, name, &error)) << mask;
        EXPECT_EQ(name, "untouched") << mask;
        EXPECT_FALSE(error.empty()) << mask;
    }
}

TEST(FrameNameMask, NamesOf512CharactersAreRefused)
{
    std::string name;
    const std::string longest = std::string(508, 'a') + "%d"; // 508 + "123": 511 characters
    ASSERT_TRUE(ExpandFrameNameMask(longest, 123, name));
    EXPECT_EQ(name.size(), 511u);
    // 509 + 3 gives 512, one too many, though the mask itself is only 511 long: the expanded name
    // is what counts.
    EXPECT_FALSE(ExpandFrameNameMask(std::string(509, 'a') + "%d", 123, name));
    EXPECT_FALSE(ExpandFrameNameMask("f%999d", 1, name));
    EXPECT_EQ(name.size(), 511u) << "a refused mask leaves the output as it was";
}

struct Record {
    const char* text;
    bool accepted;
    std::vector<std::string> names;
};

TEST(FrameNameMask, RecordsGiveACountOrAFirstAndLast)
{
    // One number is a count starting from 0; two are a first and last frame, both included, so "2
    // 5" gives four names. A count of zero or less is accepted as an empty list, while a reversed
    // range is refused.
    const Record rows[] = {
        {"(fileNameMask \"f%d\" 4)", true, {"f0", "f1", "f2", "f3"}},
        {"(fileNameMask \"f%d\" 2 5)", true, {"f2", "f3", "f4", "f5"}},
        {"(fileNameMask \"f%02d\" 7 7)", true, {"f07"}},
        {"(fileNameMask \"f%d\" 0)", true, {}},
        {"(fileNameMask \"f%d\" -3)", true, {}},
        {"(fileNameMask \"f%d\" 5 2)", false, {}},
        {"(fileNameMask \"f%d\" 0 5000)", false, {}},
        {"(fileNameMask \"f%d\" 2000000000)", false, {}},
        {"(fileNameMask \"f%s\" 2)", false, {}},
        {"(fileNameMask (f) 2)", false, {}},
    };
    for (const Record& row : rows) {
        Parcon parser;
        ASSERT_TRUE(parser.ParseMemory(row.text, std::strlen(row.text), "mask.def"));
        // Top-level records are counted from 1 under the root.
        ParconCursor cursor(parser.Root()->At(1), 0);
        // The old entry must vanish even when the record is refused, unlike the single name above,
        // which a refusal leaves alone.
        std::vector<std::string> names = {"old"};
        std::string error;
        EXPECT_EQ(ExpandFrameNameRecord(cursor, names, &error), row.accepted) << row.text << ": " << error;
        EXPECT_EQ(names, row.names) << row.text;
        if (!row.accepted) {
            EXPECT_FALSE(error.empty()) << row.text;
        }
    }
}

} // namespace
