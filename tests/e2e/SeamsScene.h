// The scene of the seams tests: the real game program on the demo's world, driven by a script
// that makes requests from the callbacks the engine makes in the middle of its work and records
// what it sees in result.txt. Shared by the end-to-end tests of those callbacks.
#pragma once

#include <string>

#include "DemoSteps.h"
#include "GameRunner.h"
#include "TestUtil.h"

namespace seamsgame {

using e2e::RunGame;
using e2e::RunResult;

// The recording helpers, the frame count, and a new game of the demo's world as the shell starts
// one: NewGame() from a script task replaces whatever game runs. Intro counts the games started
// (Intro runs when StartGame has freed the old game) and Menu the games ended.
inline const std::string kPrelude = R"LUA(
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
-- Sends the hero through the gate of the active location with the world's own departure.
function Depart() return TeleportStart(WorldGate().name, nil, Hero()) end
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

// A saved game of the new game's meadow ("seams.sav" of the current user), the hooks a case
// replaces put back afterwards, and the requests the hooks make: the answer of LoadGame, or 1
// for StartGame (which answers nothing). A hook acts once, when armed.
inline const std::string kRequests = R"LUA(
function SaveHere() return SaveGame("seams", "seams.sav") end
requests = {
    load = function() answer = LoadGame("seams.sav") end,
    start = function() answer = 1 StartGame(WorldFirstLocation()) end,
    finish = function() answer = 1 EndGame(1) end,
    clear = function() answer = 1 GoListRemoveAll() end,
    forget = function() answer = 1 ClearTrnVisited() end,
}
originals = { WorldGateIn = WorldGateIn, WorldGateOut = WorldGateOut, HudClear = HudClear, HudText = HudText,
              WorldRaiderGlory = WorldRaiderGlory, WorldRaiderFail = WorldRaiderFail }
-- Replaces the global hook with one that makes the request once it is armed (the hook's own
-- work first, so that the world's story goes on as before).
function Hook(name, request)
    armed, answer = 1, nil
    local original = originals[name]
    setglobal(name, function(a, b, c, d, e)
        if %original then %original(a, b, c, d, e) end
        if armed then
            armed = nil
            requests[%request]()
        end
    end)
end
function Unhook()
    armed = nil
    for name, f in originals do setglobal(name, f) end
end
-- The state after a request that replaced the game: its answer, the location, how many
-- locations the game has seen, and whether it has a hero.
function After(name, before)
    Rec(name .. " answer " .. S(answer) .. " in " .. S(TrnName()) .. " visited " .. Visited() ..
        " hero " .. S(Hero() ~= nil) .. " started " .. intros - before)
end
)LUA";

} // namespace seamsgame
