// End to end: the demo's two walkers in the real game program, headless. Each is created from
// its generated definition, stands on its first developer point (a grid corner) and walks to the
// other one, arriving on the point itself, then turns back.
#include <gtest/gtest.h>

#include "GameRunner.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace demowalkers {

class DemoWalkers : public e2e::GameDirectory {};

TEST_F(DemoWalkers, BothWalkersReachTheirFarPointAndTurnBack)
{
    Script("test_main.lua", R"(dofile("data\\lua_scripts\\showcase.lua")
local demoRender = Render
local arrived = {}
local turned = {}
local n = 0
function Render()
    demoRender()
    n = n + 1
    local done = getn(locdemo.walkers) == 2
    for i = 1, getn(locdemo.walkers) do
        local w = locdemo.walkers[i]
        local p = go(w.id, "pos")
        local goal = w.goal
        if not arrived[i] and abs(p.x - goal.x) < 0.5 and abs(p.z - goal.z) < 0.5 then
            arrived[i] = n
            print(format("walker %d arrived at frame %d", i, n))
        end
        if arrived[i] and not turned[i] and n > arrived[i] + 5 and go(w.id, "movingState") == "walk" then
            turned[i] = 1
            print(format("walker %d walks back", i))
        end
        if not turned[i] then done = nil end
    end
    if done or n > 6000 then Exit() end
end
-- Where each walker heads first: the point it does not start on (as the location places it).
locdemo.walkers[1].goal = { x = -350, z = 300 }
locdemo.walkers[2].goal = { x = 150, z = 300 }
)");
    const e2e::RunResult r = e2e::RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, 300.0);
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    for (int i = 1; i <= 2; ++i) {
        const std::string which = "walker " + std::to_string(i);
        EXPECT_NE(r.log.find(which + " arrived at frame"), std::string::npos) << r.log;
        EXPECT_NE(r.log.find(which + " walks back"), std::string::npos) << r.log;
    }
}

} // namespace demowalkers
