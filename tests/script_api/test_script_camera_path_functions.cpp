// The camera-path script functions over the program's one path.
#include "ScriptApiTestUtil.h"

#include <filesystem>
#include <string>

#include "location/CamPath.h"

namespace {

// Runs the camera-path script functions through the script host and checks them both by their
// script results and in camPath, the C++ object behind them. That object is global and outlives a
// test, so the fixture resets it after the base set-up and again before the base teardown. The
// tests build and play a path, edit a selected point, save and load, and end with the argument
// errors. Script calls build on the state earlier calls left, so their order within a test
// matters.
class CamPathFunctions : public scriptapitest::ScriptApiFixture {
protected:
    void SetUp() override
    {
        scriptapitest::ScriptApiFixture::SetUp();
        camPath.Init();
    }
    void TearDown() override
    {
        camPath.Init();
        scriptapitest::ScriptApiFixture::TearDown();
    }
    // Five points, one every 100 units along x, all looking down -z.
    void BuildFive()
    {
        // The points lie at x = 0, 100, 200, 300 and 400, so a sampled x of 300 means point 3.
        // CamPathInit() runs first, which drops points added earlier in the same test.
        ASSERT_EQ(Run("CamPathInit()\n"
                      "for i = 0, 4 do CamPathAddPoint({x = 100 * i, y = 20, z = 0}, {x = 0, y = 0, z = -1}) end"),
                  0)
            << LastError();
    }
};

TEST_F(CamPathFunctions, BuildPlayAndSample)
{
    ASSERT_EQ(Run("CamPathInit() for i = 0, 3 do CamPathAddPoint({x = i, y = 0, z = 0}, {x = 0, y = 0, z = -1}) end"),
              0);
    // Four points are too few to play: the start answers nil, and so does a sample while nothing
    // plays.
    ExpectValues({{"CamPathStart(0)", "nil"}, {"CamPathGetPos(0)", "nil"}});
    BuildFive();
    // Time counts from the start value at one segment per unit, so 53 is three segments after 50,
    // at x = 300.
    ExpectValues({
        {"CamPathStart(50)", "1"},
        {"CamPathGetPos(50)", "0,20,0"},
        {"CamPathGetPos(53)", "300,20,0"},
        {"CamPathGetPos(55)", "0,20,0"}, // the loop closes after five segments
        {"CamPathGetDir(51)", "0,0,-1"},
        {"select(2, CamPathGetDir(51))", "0"},
        {"select('#', CamPathGetDir(51))", "2"},
    });
    ASSERT_EQ(Run("CamPathStop()"), 0);
    ExpectValues({{"CamPathGetPos(51)", "nil"}});
}

TEST_F(CamPathFunctions, SelectChangeDeleteAndDistance)
{
    BuildFive();
    ASSERT_EQ(Run("CamPathSelectPoint({x = 190, y = 0, z = 0})"), 0);
    // x = 190 is nearest to point 2 at (200, 20, 0), which leaves only the 30 units along z.
    ExpectValues({{"CamPathDistToCurrentPoint({x = 200, y = 20, z = 30})", "30"}});
    ASSERT_EQ(Run("CamPathChangePoint({x = 200, y = 60, z = 0}, {x = 1, y = 0, z = 0})"), 0);
    ExpectValues({{"CamPathDistToCurrentPoint({x = 200, y = 20, z = 0})", "40"}});
    EXPECT_EQ(camPath.directions[2], (CamVec4{1, 0, 0, 0}));
    ASSERT_EQ(Run("CamPathDelPoint() CamPathCompile() CamPathDraw()"), 0);
    EXPECT_EQ(camPath.PointCount(), 4);
    // Point 2 was selected and deleted, so the selection steps back to 1.
    EXPECT_EQ(camPath.selected, 1);
    ASSERT_EQ(Run("CamPathInit()"), 0);
    ExpectValues({{"CamPathDistToCurrentPoint({x = 0, y = 0, z = 0})", "nil"}});
}

TEST_F(CamPathFunctions, SaveAndLoadThroughTheScripts)
{
    BuildFive();
    // The path is emptied between save and load, so the five points can only come from the file,
    // found here under another letter case.
    ASSERT_EQ(Run("CamPathSave('fly.cam') CamPathInit() CamPathLoad('FLY.CAM')"), 0) << LastError();
    EXPECT_TRUE(std::filesystem::exists("fly.cam"));
    EXPECT_EQ(camPath.PointCount(), 5);
    ExpectValues({{"CamPathStart(0)", "1"}, {"CamPathGetPos(2)", "200,20,0"}});
    // A refused name or a damaged file changes nothing.
    ASSERT_EQ(Run("CamPathStop() CamPathSave('../outside.cam') CamPathLoad('../../etc/passwd')"), 0);
    EXPECT_FALSE(std::filesystem::exists("../outside.cam"));
    EXPECT_EQ(camPath.PointCount(), 5);
}

TEST_F(CamPathFunctions, ArgumentErrors)
{
    ExpectArgErrors({
        {"CamPathAddPoint(1, 2, 3)", "CamPathAddPoint", 1},
        {"CamPathAddPoint({x = 1, y = 2, z = 3})", "CamPathAddPoint", 2},
        {"CamPathChangePoint({x = 1, y = 2, z = 3}, 'a')", "CamPathChangePoint", 2},
        {"CamPathSelectPoint()", "CamPathSelectPoint", 1},
        {"CamPathDistToCurrentPoint(5)", "CamPathDistToCurrentPoint", 1},
        {"CamPathStart('soon')", "CamPathStart", 1},
        {"CamPathGetPos()", "CamPathGetPos", 1},
        {"CamPathGetDir({})", "CamPathGetDir", 1},
        {"CamPathSave()", "CamPathSave", 1},
        {"CamPathLoad({})", "CamPathLoad", 1},
    });
}

} // namespace
