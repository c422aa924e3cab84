// End to end: requests that free the game, a location or an object, made by a script the engine
// calls in the middle of its own work, in the real game program on the demo's world. Each is
// carried out once that work is over (a deletion at the end of the frame's walk, a new or loaded
// game in the game's next update) and the program goes on: an object's end-of-animation handler
// clearing the object lists in the middle of the location's frame; a traveller removed between
// the two halves of a teleport; a game loaded or started from the hooks of a travel's arrival
// and departure (the gates' onOut and onIn, HudClear and HudText, a busy teleport's onEnd) and
// from a quest's hooks when the kill comes from a script task. The editor's cases, which need
// the developer's keys and clicks, run under a virtual X server (test_seams_real_input.cpp).
//
// A script checks what it can see (the objects, the location, the answers) and records it in
// result.txt; before the engine held these requests back, each of these runs ended in a crash
// or a use of freed memory (which the sanitizer build reports and ends the run with).
#include <gtest/gtest.h>

#include <string>

#include "DemoSteps.h"
#include "GameRunner.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace seamsgame {

namespace fs = std::filesystem;
using e2e::RunGame;
using e2e::RunResult;

// The recording helpers, the frame count, and a new game of the demo's world as the shell starts
// one: NewGame() from a script task replaces whatever game runs. Intro counts the games started
// (Intro runs when StartGame has freed the old game) and Menu the games ended.
const std::string kPrelude = R"LUA(
log = ""
function Rec(s) log = log .. s .. ";" end
function S(v) if v == nil then return "nil" end return tostring(v) end
function Finish() writeto("result.txt") write(log) writeto() Exit() end
frames = 0
function Render() frames = frames + 1 end
function Frames(n) local r = frames while frames < r + n do NextTask() end end
function Until(done, limit) local r = frames while not done() and frames < r + limit do NextTask() end return done() end
dofile("data\\lua_scripts\\world\\world.lua")
intros, menus = 0, 0
function Intro(next) intros = intros + 1 TerrainLoad() end
function Menu() menus = menus + 1 end
function NewGame()
    StartGame(WorldFirstLocation())
    TerrainEnableEditor(0)
    WorldStart()
end
-- The visited locations' count: 1 in a new game's meadow, 2 once the ruins were seen.
function Visited() return getn(ListTrnVisited()) end
-- The hero's id, or nil.
function Hero() return TraceActor() end
-- Whether the game object is in the active location's object list.
function Listed(id)
    local all = ObjectList("OBJECT3D")
    for i = 1, getn(all) do if all[i] == id then return 1 end end
    return nil
end
NewGame()
)LUA";

class SeamsGame : public e2e::GameDirectory {
protected:
    // Runs the script after the prelude; the run must end by itself, cleanly. What the script
    // recorded in result.txt.
    std::string Play(const std::string& script)
    {
        Script("test_main.lua", kPrelude + script);
        const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, 300.0);
        demosteps::ExpectCleanRun(r, dir.path());
        return testutil::ReadFile(dir / "result.txt");
    }
};

} // namespace seamsgame

using seamsgame::SeamsGame;

TEST_F(SeamsGame, AnEndOfAnimationHandlerClearsTheObjectListsInTheMiddleOfTheFrame)
{
    // A skeletal object that is not persistent stands in view beside the hero; its animation
    // ends while the location's frame walks the objects it sees, and the handler clears the
    // object list, all of it or the objects that are not persistent (itself). The frame goes on
    // without them.
    const std::string result = Play(R"LUA(
clears = { {"all", GoListRemoveAll}, {"nonpersistent", GoListRemoveNonpersistent} }
function Driver()
    for i = 1, getn(clears) do
        if i > 1 then NewGame() end
        Frames(3)
        local name, clear = clears[i][1], clears[i][2]
        local p = go(Hero(), "pos")
        local waver = NewObject("data\\objects\\waver.Object3D")
        go(waver, "placePos", {x = p.x + 40, y = 0, z = p.z})
        -- Gone by itself only long after the test: not persistent.
        go(waver, "timeRemove", 1000)
        Frames(3)
        ended = nil
        AnimEnded = function(who) ended = who %clear() end
        go(waver, "evOnEndAnim", "AnimEnded")
        go(waver, "anim", "rest", 0.1, 0.3)
        Until(function() return ended end, 300)
        Frames(3)
        Rec(name .. " ended " .. S(ended == waver) .. " listed " .. S(Listed(waver)) .. " hero " .. S(Hero() ~= nil))
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "all ended 1 listed nil hero nil;nonpersistent ended 1 listed nil hero 1;");
}

TEST_F(SeamsGame, ATravellerRemovedBetweenTheHalvesOfATeleportIsNoLongerCarried)
{
    // The hero starts through the meadow's gate; in the same frame the script removes him (the
    // whole object list, or him alone), and two frames later it finishes the departure. The
    // teleport carries no one: the game travels to the ruins all the same, without a hero.
    const std::string result = Play(R"LUA(
removals = {
    {"list", function() GoListRemoveAll() end},
    {"hero", function() RemoveObject(Hero()) end},
}
function Driver()
    for i = 1, getn(removals) do
        if i > 1 then NewGame() end
        Frames(3)
        local name, remove = removals[i][1], removals[i][2]
        local gate = WorldGate().name
        local started = TeleportStart(gate, nil, Hero())
        -- The world's own departure would finish it half a second later.
        world.departing = nil
        remove()
        Frames(2)
        TeleportDo(gate)
        Until(function() return TrnName() == "ruins" end, 300)
        Rec(name .. " started " .. S(started) .. " in " .. S(TrnName()) .. " hero " .. S(Hero()))
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "list started 1 in ruins hero nil;hero started 1 in ruins hero nil;");
}

TEST_F(SeamsGame, TheEditorLetsGoOfTheObjectItSelectedWhenTheListIsCleared)
{
    // With the location's update switched off, an object made and selected for the editor
    // (NewObject's third argument) stays selected over the frames; the object list is cleared.
    // The frames drawn after it show no selection; the new object is gone.
    const std::string result = Play(R"LUA(
function Driver()
    Frames(3)
    TerrainEnableUpdate(0)
    local made = NewObject("data\\items\\world\\battery.item", nil, 1)
    GoListRemoveAll()
    Frames(5)
    TerrainEnableUpdate(1)
    Frames(3)
    Rec("made " .. S(made ~= nil) .. " listed " .. S(Listed(made)) .. " hero " .. S(Hero() ~= nil))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "made 1 listed nil hero nil;");
}
