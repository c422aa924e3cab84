// End to end: an actor's queued location change in the real game program, headless. The hero
// walks to the gate and then leaves: the change runs the script's Task_ChangeLocation with the
// request, the exit and enter paths and the hero's id, and the task's travel carries the hero to
// the named point of the second location. A change queued while the script flag levelLoading is
// set is skipped; one without paths hands nil to the task.
#include <gtest/gtest.h>

#include "GameRunner.h"
#include "TestUtil.h"
#include "TravelScene.h"

// A named namespace: the test files of this folder are compiled together.
namespace locationchangegame {

namespace fs = std::filesystem;
using e2e::RunGame;
using e2e::RunResult;

const char* const kChangeScript = R"LUA(checks = {}
local function check(name, ok)
    if not ok then tinsert(checks, name) end
end
local function dist(p, q) return sqrt((p.x - q.x) * (p.x - q.x) + (p.z - q.z) * (p.z - q.z)) end

function Intro(how)
    if how == "TerrainLoad" then TerrainLoad() end
end
function Menu() end

frames = 0
function Render()
    frames = frames + 1
end

changes = 0
function Task_ChangeLocation()
    changes = changes + 1
    seen = {request = changeLocationRequest, exit = levelExitPath, enter = levelEnterPath,
            actor = levelExitActor, from = TrnName()}
    if levelExitActor ~= nil then seen.pos = go(levelExitActor, "pos") end
    if changeLocationRequest ~= nil then _Teleport(changeLocationRequest, levelEnterPath) end
    EndTask()
end

StartGame("data\\locations\\ca\\ca.trn")
hero = TraceActor()
check("hero followed", hero ~= nil)

-- The only actor of the active location.
local function FindHero()
    local all = ObjectList("OBJECT3D")
    for i = 1, getn(all) do
        if Actor(all[i]) == all[i] then return all[i] end
    end
    return nil
end

local function WaitUntil(done, limit)
    local r = frames
    repeat NextTask() until done() or frames > r + limit
end

function Driver()
    NextTask()
    levelLoading = 1
    go(hero, "qChangeLocation", "data\\locations\\cb\\cb.trn", "gate", "arrival")
    WaitUntil(function() return nil end, 10)
    check("skipped while a location loads", changes == 0 and TrnName() == "ca")
    levelLoading = 0

    local gate = {x = -13, y = 0, z = 63}
    go(hero, "qWalk", gate)
    go(hero, "qChangeLocation", "data\\locations\\cb\\cb.trn", "gate", "arrival")
    WaitUntil(function() return changes > 0 end, 4000)
    check("the change task ran once", changes == 1)
    if seen ~= nil then
        print("change " .. tostring(seen.request) .. " " .. tostring(seen.exit) .. " " .. tostring(seen.enter) ..
              " " .. tostring(seen.actor) .. " from " .. tostring(seen.from))
        check("the request", seen.request == "data\\locations\\cb\\cb.trn")
        check("the exit path", seen.exit == "gate")
        check("the enter path", seen.enter == "arrival")
        check("the leaving actor", seen.actor == hero)
        check("left from the first location", seen.from == "ca")
        check("after the walk to the gate", seen.pos ~= nil and dist(seen.pos, gate) < 5)
    end
    WaitUntil(function() return TrnName() == "cb" end, 100)
    check("travelled", TrnName() == "cb")
    hero = FindHero()
    check("the hero came along", hero ~= nil)
    if hero ~= nil then
        local p = go(hero, "pos")
        print("hero at " .. p.x .. " " .. p.z)
        check("at the enter point", abs(p.x - 75) < 1 and abs(p.z + 25) < 1)
    end

    seen = nil
    go(hero, "qChangeLocation")
    WaitUntil(function() return changes > 1 end, 100)
    check("a change without paths", changes == 2 and seen ~= nil)
    if seen ~= nil then
        check("nil paths", seen.request == nil and seen.exit == nil and seen.enter == nil and seen.actor == hero)
    end
    WaitUntil(function() return nil end, 5)
    check("no travel without a request", TrnName() == "cb" and changes == 2)

    if getn(checks) > 0 then
        for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    end
    print("change done")
    Exit()
end
CreateTask("Driver")
)LUA";

class LocationChangeGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(e2e::WriteTravelGame(dir.path(), {"ca", "cb"}, &error)) << error;
    }
    testutil::TempDir dir;
};

} // namespace locationchangegame

using namespace locationchangegame;

TEST_F(LocationChangeGame, AQueuedChangeRunsTheScriptsChangeTaskThatTravels)
{
    testutil::WriteFile(dir / "test_main.lua", kChangeScript);
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("change done"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("skipped while a location loads"), std::string::npos) << r.log;
}
