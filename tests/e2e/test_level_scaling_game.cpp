// End to end: the real game scales the enemies of a location when it becomes active. The rules
// name three game locations and an enemy increase from 0.2 to 0.8. A script loads the first game
// location, whose two giants are scaled at level 1 and make its visit worth their experience,
// then a second location with enemies of two definitions. Their hit points, read through the
// script, are those of a hero of the level that value gives, hardened by the progress, times the
// definitions' factors: worked out by hand below.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "GameRunner.h"
#include "TestUtil.h"
#include "tools/actors/ActorGenerator.h"
#include "tools/game/RulesGenerator.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace scalinggame {

namespace fs = std::filesystem;
using e2e::RunGame;
using e2e::RunResult;

LocationDescription ScalingScene(const std::string& name)
{
    LocationDescription d;
    d.path = "data\\locations\\" + name + "\\" + name + ".trn";
    d.width = 16;
    d.height = 16;
    d.cellSize = 50.0f;
    d.name = name;
    GeneratedTexture ground;
    ground.name = "data\\locations\\" + name + "\\ground";
    d.textures.push_back(ground);
    return d;
}

// Prints "hp <name> <maximum> <current>" for the giant after the first load and for each enemy of
// the second location after its first frames, then ends.
const char* const kScript = R"LUA(local function show(n)
    print("hp " .. n .. " " .. tostring(go(n, "actHpMax")) .. " " .. tostring(go(n, "hp")))
end
TerrainLoad("data\\locations\\first\\first.trn")
show("giant")
TerrainLoad("data\\locations\\scale\\scale.trn")
frames = 0
function Render()
    frames = frames + 1
end
function Driver()
    local r = frames
    while frames < r + 2 do NextTask() end
    show("brute")
    show("runt")
    Exit()
end
CreateTask("Driver")
)LUA";

// The "hp" lines of the log by enemy name: maximum and current hit points.
std::map<std::string, std::pair<double, double>> HitPoints(const std::string& log)
{
    std::map<std::string, std::pair<double, double>> out;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find("hp ");
        if (at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + 3));
        std::string name;
        double maximum = 0.0, current = 0.0;
        if (fields >> name >> maximum >> current) out[name] = {maximum, current};
    }
    return out;
}

class LevelScalingGame : public e2e::GameDirectory {};

} // namespace scalinggame

using namespace scalinggame;

TEST_F(LevelScalingGame, EnemiesOfAnActivatedLocationHaveTheHitPointsOfTheirLevel)
{
    std::string error;
    ASSERT_TRUE(WriteRulesFile({{"gameLocations", {"first.trn", "b.trn", "c.trn"}},
                                {"enemyCharIncr", {"0.2", "0.8"}},
                                {"energyDamIncr", {"0.4"}}},
                               "data\\config\\config.txt", dir.str(), &error))
        << error;
    for (const char* name : {"first", "scale"})
        ASSERT_TRUE(WriteGeneratedLocation(ScalingScene(name), dir.str(), &error)) << error;
    ASSERT_TRUE(
        WriteGeneratedModel(ActorModel("walker", 1.0f, true), dir.str(), "data\\models\\walker\\walker.mdf", &error))
        << error;
    const std::string model = "(model \"data\\models\\walker\\walker.mdf\")\n";
    testutil::WriteFile(dir / "data/actors/giant.enemy", model + "(charFactors 2 100 1 0)\n");
    testutil::WriteFile(dir / "data/actors/brute.enemy", model + "(charFactors 1 3 1 0)\n");
    testutil::WriteFile(dir / "data/actors/runt.enemy", model + "(charFactors 2 0.5 1 1)\n");
    testutil::WriteFile(dir / "data/locations/first/first.dyn",
                        "(obj \"data\\actors\\giant.enemy\" (id 1)\n (pos -113.000 0.000 63.000)\n)\n"
                        "(obj \"data\\actors\\giant.enemy\" (id 2)\n (pos 87.000 0.000 -37.000)\n)\n");
    testutil::WriteFile(dir / "data/locations/scale/scale.dyn",
                        "(obj \"data\\actors\\brute.enemy\" (id 3)\n (pos -113.000 0.000 63.000)\n)\n"
                        "(obj \"data\\actors\\runt.enemy\" (id 4)\n (pos 87.000 0.000 -37.000)\n)\n");
    Script("scale_main.lua", kScript);
    const RunResult r = RunGame(dir.path(), {"-luamain", "scale_main.lua"});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");

    // The first location at level 1 (nothing visited): hit-point base (1 + 4 x 20 + 9) x 0.2 = 18,
    // a giant 18 x 100 = 1800 and worth ((0 + 0) x 2 + 1800 x 0.2) x 2.2 x 2 = 1584; the visit
    // of its two giants is worth 3168. One game location of three visited: progress
    // 1 / (3 - 1) = 0.5, so the increase is 0.2 + (0.8 - 0.2) x 0.5 = 0.5. The hero level reached
    // with 3168 experience (first step 2000, ratio 1.2): 1 + ln(1 + 3168 x 0.2 / 2000) / ln 1.2 =
    // 2.5094; hardened: (2.5094 - 1) x 1.5 + 1 = 3.2642. Points (3.2642 - 1) x 5 / 4 = 2.83,
    // rounded 3: endurance 20 + 3 = 23; whole level 3. Hit-point base (3 + 4 x 23 + 9) x 0.2 = 20.8.
    const double base = 20.8;
    const auto hp = HitPoints(r.log);
    const struct {
        const char* name;
        double expected;
    } enemies[] = {{"giant", 1800.0}, {"brute", base * 3.0}, {"runt", base * 0.5}};
    for (const auto& e : enemies) {
        auto it = hp.find(e.name);
        ASSERT_NE(it, hp.end()) << e.name << "\n" << r.log;
        EXPECT_NEAR(it->second.first, e.expected, 1e-3) << e.name;
        EXPECT_NEAR(it->second.second, e.expected, 1e-3) << e.name; // whole at the start
    }
}
