// End to end: the demo's meadow as a level designer left it (tests/e2e/fixtures/edited-meadow:
// its ".trn", ".col", ".area" and ".dyn", saved by the editor's F6 after a hill, a pit and a
// level block with slopes cut the meadow in two: the hero's start and the trader on the west,
// the gate on the east). In a player's new game the hero walks across his side of it; the ground
// the edits made steep or covered stays in his way. The ".area" file was stored by a build that
// kept only the ground reached from the gate.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DemoSteps.h"
#include "GameRunner.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace walkareagame {

namespace fs = std::filesystem;

class WalkAreaGame : public e2e::GameDirectory {};

} // namespace walkareagame

using walkareagame::WalkAreaGame;

TEST_F(WalkAreaGame, TheHeroWalksAcrossHisSideOfADesignersEditedMeadow)
{
    const fs::path fixture = fs::path(ENGINE_SOURCE_DIR) / "tests/e2e/fixtures/edited-meadow";
    for (const char* ext : {".trn", ".col", ".area", ".dyn"})
        fs::copy_file(fixture / (std::string("meadow") + ext),
                      dir / "data/locations/meadow" / (std::string("meadow") + ext),
                      fs::copy_options::overwrite_existing);
    // Each leg is walked by a walk order; "at" is where the hero stands afterwards. The legs go
    // from his start south along the west rim, then north and east along the meadow's north edge
    // to the pit; the last order sends him to the far side of the cut, which he cannot reach.
    Script("test_main.lua", std::string("log = \"\"\nfunction Rec(s) log = log .. s .. \";\" end\n") +
                                demosteps::kNewGame + demosteps::kWalk + R"LUA(
function Driver()
    local hero = TraceActor()
    local legs = {{-370, 100}, {-320, -180}, {-50, -330}}
    for i = 1, getn(legs) do
        local x, z = legs[i][1], legs[i][2]
        Walk(x, z)
        Rec(format("leg %d %s", i, A(Dist(go(hero, "pos"), {x = x, z = z}) < 20)))
    end
    go(hero, "walk", {x = 200, y = 0, z = -100})
    Until(function() return not go(%hero, "isMoving") end, 20)
    local p = go(hero, "pos")
    Rec("stays west " .. A(p.x < 0))
    writeto("result.txt") write(log) writeto()
    Exit()
end
function A(v) if v == nil then return "nil" end return tostring(v) end
CreateTask("Driver")
)LUA");
    const e2e::RunResult r = e2e::RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, 240.0);
    demosteps::ExpectCleanRun(r, dir.path());
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"), "leg 1 1;leg 2 1;leg 3 1;stays west 1;") << r.log;
}
