// MovingObjectState: the movement lines after the destroyable ones (only movState and ang while
// idle; speed, destination and direction while moving; stopOnEnd only when clear), their read
// back, bad values refused, and a moving object's movement taken and given back.
#include <gtest/gtest.h>

#include "RecordTestUtil.h"

#include <string>

#include "core/base/Exception.h"
#include "objects/MovingObject.h"

namespace {

// The headings and the speed are different numbers, so a line written from the wrong field fails
// the comparison. Fields not assigned here, flags among them, keep the record's defaults.
MovingObjectState MovingRecord(int movingState, bool stopOnEnd)
{
    MovingObjectState r;
    r.id = 42;
    r.movingState = movingState;
    r.currentHeading = 12.5f;
    r.targetHeading = 270.0f;
    r.movingSpeed = 55.25f;
    r.stopMovingOnEnd = stopOnEnd;
    r.destination = Vector3(10.5f, 2.5f, -7.25f);
    r.moveDirection = Vector3(0.6f, 0.0f, -0.8f);
    return r;
}

} // namespace

TEST(MovingObjectStateTest, LinesByMovement)
{
    struct Case {
        int movingState;
        bool stopOnEnd;
        std::vector<std::string> lines; // after the base's lines
    };
    const Case cases[] = {
        {0, true, {"(movState 0)", "(ang 12.5 270.0)"}},
        {0, false, {"(movState 0)", "(ang 12.5 270.0)"}},
        {1,
         true,
         {"(movState 1)", "(ang 12.5 270.0)", "(movSpeed 55.25)", "(movDest 10.50 2.5 -7.25)",
          "(movDir 0.60 0.0 -0.80)"}},
        {2,
         false,
         {"(movState 2)", "(ang 12.5 270.0)", "(movSpeed 55.25)", "(stopOnEnd 0)", "(movDest 10.50 2.5 -7.25)",
          "(movDir 0.60 0.0 -0.80)"}},
    };
    // The base's own line count is measured rather than written down, so lines added to the base
    // do not break this test. The movement lines then start at index base; for an idle record the
    // total must be base + 2, for state 2 with stopOnEnd clear base + 6.
    const std::size_t base = recordtest::Lines(ToDestroyState()).size();
    for (const Case& c : cases) {
        const std::vector<std::string> lines = recordtest::Lines(MovingRecord(c.movingState, c.stopOnEnd));
        // This has to be an ASSERT: the loop below indexes lines[base + i] and would run past the
        // end of a shorter list.
        ASSERT_EQ(lines.size(), base + c.lines.size()) << c.movingState;
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[base + i], c.lines[i]) << c.movingState;
    }
}

TEST(MovingObjectStateTest, ReadsBackWhatItWrote)
{
    for (int movingState : {0, 1, 2}) {
        for (bool stopOnEnd : {true, false}) {
            const MovingObjectState written = MovingRecord(movingState, stopOnEnd);
            MovingObjectState read;
            recordtest::ReadEntry(recordtest::EntryText(written, "D_MOV"), read);
            EXPECT_EQ(read.id, 42);
            EXPECT_EQ(read.flags, 0x486u);
            EXPECT_EQ(read.movingState, movingState);
            EXPECT_FLOAT_EQ(read.currentHeading, 12.5f);
            EXPECT_FLOAT_EQ(read.targetHeading, 270.0f);
            if (movingState == 0) {
                // Nothing of a movement is written while idle: the defaults stay.
                EXPECT_FLOAT_EQ(read.movingSpeed, 0.0f);
                // Also holds for the record written with stopOnEnd false: idle, that flag is not
                // written, so it is lost and comes back true.
                EXPECT_TRUE(read.stopMovingOnEnd);
                EXPECT_FLOAT_EQ(read.moveDirection.z, 1.0f);
                continue;
            }
            // A clear flag travels as "(stopOnEnd 0)". A set one has no line at all and comes back
            // true because that is the default of a fresh record.
            EXPECT_EQ(read.stopMovingOnEnd, stopOnEnd) << movingState;
            EXPECT_FLOAT_EQ(read.movingSpeed, 55.25f);
            EXPECT_NEAR(read.destination.x, 10.5f, 1e-4f);
            EXPECT_NEAR(read.destination.y, 2.5f, 1e-4f);
            EXPECT_NEAR(read.destination.z, -7.25f, 1e-4f);
            EXPECT_NEAR(read.moveDirection.x, 0.6f, 1e-4f);
            EXPECT_NEAR(read.moveDirection.z, -0.8f, 1e-4f);
        }
    }
}

TEST(MovingObjectStateTest, BadValuesAreRefused)
{
    struct Case {
        const char* line;
        bool formatError; // StateFormatError; else the format's missing-data error
    };
    // Too few values, such as one of the two for ang or two of the three for movDest, are the
    // missing-data case. A value that is present but not a number, or a number past the last state
    // (3, where 0 to 2 are accepted), is the format error.
    const Case cases[] = {{"(movState)", false},
                          {"(movState x!)", true},
                          {"(movState 3)", true},
                          {"(ang 1)", false},
                          {"(movDest 1 2)", false},
                          {"(movSpeed)", false},
                          {"(movState zzzzzzzzzzzzzzzzzzzz)", true}};
    for (const Case& c : cases) {
        MovingObjectState read;
        const std::string text = std::string("(obj D_MOV\n (id 1)\n ") + c.line + "\n)\n";
        if (c.formatError)
            EXPECT_THROW(recordtest::ReadEntry(text, read), StateFormatError) << c.line;
        else
            EXPECT_THROW(recordtest::ReadEntry(text, read), Exception) << c.line;
    }
}

// The unknown key carries three values, so the reader has to step over the whole entry to find
// movState behind it. The entry also has no id line, which is accepted.
TEST(MovingObjectStateTest, UnknownKeysAreSkipped)
{
    MovingObjectState read;
    recordtest::ReadEntry("(obj D_MOV\n (colour 1 2 3)\n (movState 1)\n (movSpeed 3.5)\n)\n", read);
    EXPECT_EQ(read.movingState, 1);
    EXPECT_FLOAT_EQ(read.movingSpeed, 3.5f);
}
