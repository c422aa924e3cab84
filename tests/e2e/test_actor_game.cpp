// End to end: actors of ours in a generated location in the real game program, headless. Two
// actors are created from their definition files, their standard weapons giving life 20 (one
// with a requirement its actor misses); one walks to a point, runs queued orders in order with a
// delay between them, keeps or drops its queue when stopped, loses its standard weapon by name
// and walks on. A third actor comes from the location's object list, traced by the camera.
#include <gtest/gtest.h>

#include "GameRunner.h"
#include "TestUtil.h"
#include "tools/actors/ActorGenerator.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace actorgame {

namespace fs = std::filesystem;
using e2e::RunGame;
using e2e::RunResult;

LocationDescription ActorScene()
{
    LocationDescription d;
    d.path = "data\\locations\\act\\act.trn";
    d.width = 16;
    d.height = 16;
    d.cellSize = 50.0f;
    d.name = "act";
    GeneratedTexture ground;
    ground.name = "data\\locations\\act\\ground";
    d.textures.push_back(ground);
    // Far from every walk: the actor a starts at (-63, -37), about 354 units away, and its walks
    // stay on z = -37 between x = -63 and 37.
    d.teleports.emplace_back(-300.0f, 0.0f, -300.0f);
    return d;
}

// The raw string leaves the doubled backslashes for Lua to read. Failed checks are collected and
// printed only just before Exit(), so one run reports them all. Both waits count frames drawn by
// Render, and WaitIdle gives up after its limit, so a stuck walk fails its distance check instead
// of hanging. Queued scripts leave their results in globals, where Driver reads them. The 40
// frames that let "kept" be set after a 0.5 delay show that "dropped" still being nil means a
// cleared queue, not a slow one.
const char* const kScript = R"LUA(checks = {}
local function check(name, ok)
    if not ok then tinsert(checks, name) end
end
local function dist(p, q) return sqrt((p.x - q.x) * (p.x - q.x) + (p.z - q.z) * (p.z - q.z)) end

TerrainLoad("data\\locations\\act\\act.trn")
traced = TraceActor()
check("traced from the object list", traced ~= nil and Actor(traced) == traced)
a = CreateObject("data\\actors\\a.actor")
b = CreateObject("data\\actors\\b.actor")
check("created", a ~= nil and b ~= nil and Actor(a) == a)
Place(a, {x = -63, y = 0, z = -37})
Place(b, {x = 113, y = 0, z = 63})

frames = 0
function Render()
    frames = frames + 1
end
local function WaitFrames(n)
    local r = frames
    while frames < r + n do NextTask() end
end
local function WaitIdle(limit)
    local r = frames
    repeat NextTask() until go(a, "movingState") == "idle" or frames > r + limit
end
function Driver()
    WaitFrames(3)
    check("life with the weapon's bonus", go(a, "actHpMax") == 120)
    check("life without the unmet bonus", go(b, "actHpMax") == 100)
    check("weapon carried", go(a, "isItem", "fistA") == 1)

    local p = {x = 37, y = 0, z = -37}
    go(a, "walk", p)
    WaitFrames(1)
    check("walking", go(a, "movingState") == "walk" and dist(go(a, "pos"), p) > 50)
    WaitIdle(4000)
    check("arrived", dist(go(a, "pos"), p) < 5)

    local back = {x = -13, y = 0, z = -37}
    go(a, "qWalk", back)
    go(a, "qScript", "q1 = frames; qpos = go(a, 'pos')")
    go(a, "qDelay", 0.5)
    go(a, "qScript", "q2 = frames")
    local r = frames
    repeat NextTask() until q2 ~= nil or frames > r + 4000
    check("queued walk first", qpos ~= nil and dist(qpos, back) < 5)
    check("delay between", q1 ~= nil and q2 ~= nil and q2 - q1 >= 15)
    print("queue frames " .. tostring(q1) .. " " .. tostring(q2))

    go(a, "qDelay", 0.5)
    go(a, "qScript", "kept = 1")
    go(a, "stop", 0.2, 0)
    WaitFrames(40)
    check("stop keeps the queue", kept == 1)
    go(a, "qDelay", 0.5)
    go(a, "qScript", "dropped = 1")
    go(a, "stop")
    WaitFrames(40)
    check("stop clears the queue", dropped == nil)

    check("removed", go(a, "removeItem", "fistA") == 1)
    check("gone", go(a, "isItem", "fistA") == nil)
    WaitFrames(2)
    check("life back", go(a, "actHpMax") == 100)
    check("hp kept within", go(a, "hp") <= 100)
    go(a, "walk", p)
    WaitIdle(4000)
    check("walks on", dist(go(a, "pos"), p) < 5)

    if getn(checks) > 0 then
        for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    end
    Exit()
end
CreateTask("Driver")
)LUA";

class ActorGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, while the directory has no data folder: with only the recursive option,
        // fs::copy fails on a file that already exists.
        fs::copy(fs::path(ENGINE_SOURCE_DIR) / "data", dir.path() / "data", fs::copy_options::recursive);
        std::string error;
        // A fatal failure in SetUp makes gtest skip the test body, so the game never starts on
        // half a scene.
        ASSERT_TRUE(WriteGeneratedLocation(ActorScene(), dir.str(), &error)) << error;
        ASSERT_TRUE(WriteGeneratedModel(ActorModel("walker", 1.0f, true), dir.str(), "data\\models\\walker\\walker.mdf",
                                        &error))
            << error;
        const std::string model = "(model \"data\\models\\walker\\walker.mdf\")\n";
        testutil::WriteFile(dir / "data/weapons/fista.weapon", "(codeName fistA)\n(property LIFE 20)\n");
        // Same bonus as fistA, but behind a requirement: b must stay at 100 life where a reaches
        // 100 + 20 = 120.
        testutil::WriteFile(dir / "data/weapons/fistb.weapon",
                            "(codeName fistB)\n(property LIFE 20)\n(require STRENGTH 40)\n");
        testutil::WriteFile(dir / "data/actors/a.actor",
                            model + "(walkSpeed 100)\n(standardWeapon \"data\\weapons\\fista.weapon\")\n");
        testutil::WriteFile(dir / "data/actors/b.actor",
                            model + "(walkSpeed 100)\n(standardWeapon \"data\\weapons\\fistb.weapon\")\n");
        // No walk speed and no weapon: this actor only has to be there and be traced.
        testutil::WriteFile(dir / "data/actors/c.actor", model);
        // The script never creates this actor; it finds it through TraceActor() right after the
        // terrain is loaded.
        testutil::WriteFile(dir / "data/locations/act/act.dyn",
                            "(obj \"data\\actors\\c.actor\" (id 7)\n (pos -113.000 0.000 63.000)\n (trace)\n)\n");
    }
    testutil::TempDir dir;
};

} // namespace actorgame

using namespace actorgame;

TEST_F(ActorGame, ActorsCarryWalkQueueAndLoseTheirWeapon)
{
    testutil::WriteFile(dir / "test_main.lua", kScript);
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    // Fatal, since the exit status of a run that timed out says nothing about the checks.
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    // The streamed file is read only when the expectation fails, that is, when it exists.
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;
    // Guards the line above: a script that never got going would print no failed check either.
    // This line is printed once the queue checks are done.
    EXPECT_NE(r.log.find("queue frames"), std::string::npos) << r.log;
}
