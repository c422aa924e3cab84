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
    // recorded in result.txt. early runs before the prelude's new game: the hooks that the
    // locations' definitions name (a hook called before the scripts define it is dropped).
    std::string Play(const std::string& script, const std::string& early = std::string())
    {
        Script("test_main.lua", early + kPrelude + script);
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

// The two locations of the world and the state a case ends in. fresh is the life of a new game's
// hero; a case sets hurt to the life of the hero it hurt and saved to the life of the hero of
// the save it loads. Where() says where the game is and whose hero it has.
inline const std::string kGames = R"LUA(
MEADOW = WorldFirstLocation()
RUINS = "data\\locations\\ruins\\ruins.trn"
fresh = go(Hero(), "hp")
-- The other location than the place named (a location's name, or nil).
function Other(place) if place == "ruins" then return MEADOW end return RUINS end
-- A hurt hero heals slowly, and a save keeps his life to a tenth: a life up to 25 above the one
-- given counts as it. Hurt(n) takes n of the hero's life (100 for hurt, 40 for saved).
function Hurt(n) go(Hero(), "damage", n) return go(Hero(), "hp") end
function Life()
    local hero = Hero()
    if not hero then return "none" end
    local hp = go(hero, "hp")
    local function Near(v) return v and hp > v - 1 and hp < v + 25 end
    if hp > fresh - 1 then return "fresh" elseif Near(hurt) then return "hurt" elseif Near(saved) then return "saved" end
    return S(floor(hp))
end
function Where()
    return "in " .. S(TrnName()) .. " hero " .. Life() .. (TrnName() and CameraPos() == nil and " no camera" or "")
end
-- Whether the hero has arrived in the location of that name, through its gate.
function Arrived(place) return TrnName() == place and Hero() and not world.arriving end
function InRuins() return Arrived("ruins") end
function InMeadow() return Arrived("meadow") end
-- Whether the save of that name (in the user's save directory) is in place.
function Saved(name)
    local file = GetSaveDir() .. name
    if not readfrom(file) then return nil end
    readfrom()
    return 1
end
-- The objects of the active location made from the hero's definition.
function Heroes()
    local n, all = 0, ObjectList("OBJECT3D")
    for i = 1, getn(all) do
        local file = GetFileName(all[i])
        if file and strfind(file, "hero.hero", 1, 1) then n = n + 1 end
    end
    return n
end
)LUA";

} // namespace seamsgame
