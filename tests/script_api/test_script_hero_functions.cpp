// The hero script functions: Difficulty stored as given (truncated), ActFrameTime showing a slowed
// time scale, and FreePoints without a location.
#include <gtest/gtest.h>

#include "ScriptApiTestUtil.h"

#include "actors/Hero.h"
#include "core/engine/FrameTiming.h"

namespace {

class ScriptHeroFunctionsTest : public scriptapitest::ScriptApiFixture {
protected:
    void TearDown() override
    {
        SetGameDifficulty(2);
        actFrameTime = savedFrameTime;
        ScriptApiFixture::TearDown();
    }
    double savedFrameTime = actFrameTime;
};

} // namespace

TEST_F(ScriptHeroFunctionsTest, DifficultyIsStoredAsGiven)
{
    ExpectValues({{"Difficulty()", "2"},
                  {"Difficulty(3)", "3"},
                  {"Difficulty()", "3"},
                  {"Difficulty(5.7)", "5"},
                  {"Difficulty(-1)", "-1"},
                  {"Difficulty('x')", "-1"},
                  {"Difficulty(1)", "1"}});
    EXPECT_EQ(GameDifficulty(), 1);
}

TEST_F(ScriptHeroFunctionsTest, ActFrameTimeShowsTheTimeScale)
{
    actFrameTime = 0.05;
    EXPECT_EQ(Eval("ActFrameTime()"), "0.05");
    // A slowed game time (0.3) shows in the frame time the engine computes.
    actFrameTime = 0.05 * 0.3;
    EXPECT_EQ(Eval("ActFrameTime()"), "0.015");
}

TEST_F(ScriptHeroFunctionsTest, FreePointsWithoutALocationIsNothing)
{
    ExpectValues({{"FreePoints()", "nil"}, {"FreePoints(4)", "nil"}});
}
