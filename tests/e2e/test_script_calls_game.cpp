// End to end: the engine's calls into the scripts in the real game program on the demo's world,
// and the ways around the engine's rule for what a script may free that each of them was before
// the engine called the scripts through one door: a callback of the render that draws a save's
// or a location file's picture; a tag method run while a native function reads its arguments; a
// script error thrown through the engine's lookup of a callback; a collector's finalizer; a task
// that waits inside the engine's work; loads and starts asked in one handler; an object freed as
// its own hook returned to the code that made it. Then every way the engine calls a script, each
// with a request that replaces the game and one that removes the caller.
//
// A script checks what it can see and records it in result.txt. Before the door each of these
// runs ended in a crash or a use of freed memory (which the sanitizer build reports and ends the
// run with), or left a game other than the one asked for last.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "SeamsScene.h"
#include "TestUtil.h"

namespace scriptcalls {

// The state a case ends in: the location, whether it has a hero and a camera. A new game asked
// (Renew) is one the engine has started since (intros counts the starts) and that has its hero.
const std::string kState = R"LUA(
RUINS = "data\\locations\\ruins\\ruins.trn"
function State() return " in " .. S(TrnName()) .. " hero " .. S(Hero() ~= nil) .. " camera " .. S(CameraPos() ~= nil) end
function InRuins() return TrnName() == "ruins" and Hero() end
function Renew() renewed = intros StartGame(WorldFirstLocation()) end
function Renewed() return renewed and intros > renewed and Hero() end
function FinishInANewGame() NewGame() Frames(3) Rec("new game" .. State()) Finish() end
)LUA";

} // namespace scriptcalls

using scriptcalls::kState;
using seamsgame::SeamsGame;

// The render of a save's picture (SaveGame from a task, the automatic save after a travel) and of
// a location file's (TerrainSave) calls ProfEnter, and C_BeforeScreenShot when a screenshot was
// asked in the same step; those ask for a new game. The picture is drawn and written with the
// game it shows, SaveGame answers for the save it made, and the new game comes after.
TEST_F(SeamsGame, ARequestFromThePictureOfASaveOrALocationFileWaitsUntilThePictureIsMade)
{
    const std::string result = Play(kState + R"LUA(
function ProfEnter(n) if n == "render" and arm == "prof" then arm = nil Renew() end end
function C_BeforeScreenShot(f) if arm == "shot" then arm = nil Renew() end end
function Exists(file) if readfrom(file) then readfrom() return 1 end end
pictures = {
    {"save", "prof", function() return SaveGame("probe", "probe.sav") end},
    {"shot and save", "shot", function() ScreenShot("probe") return SaveGame("probe", "probe.sav") end},
    {"location file", "prof", function()
        TerrainSave("data\\locations\\probe\\probe.trn")
        return Exists("data\\locations\\probe\\probe.trn")
    end},
    -- The automatic save draws its picture in the second frame after the one the task sees the
    -- arrival in.
    {"automatic save", nil, function()
        Depart()
        Until(function() return TrnName() == "ruins" end, 900)
        NextTask()
        arm = "prof"
        NextTask()
        return 1
    end},
}
function Driver()
    for i = 1, getn(pictures) do
        local name, hook, make = pictures[i][1], pictures[i][2], pictures[i][3]
        NewGame()
        Frames(3)
        go(Hero(), "damage", 7)
        hurt = go(Hero(), "hp")
        renewed, arm = nil, hook
        local made = make()
        local armed = arm
        Until(Renewed, 300)
        Rec(name .. " made " .. S(made) .. " armed " .. S(armed) .. " renewed " .. S(Renewed() and 1) .. State())
    end
    -- The saves hold the game they were made in (its hero hurt), not the new game their pictures
    -- asked for.
    local fresh = go(Hero(), "hp")
    Rec("load " .. S(LoadGame("probe.sav")))
    Until(function() return Hero() and go(Hero(), "hp") == hurt end, 300)
    Rec("loaded hurt " .. S(go(Hero(), "hp") == hurt and hurt < fresh) .. State())
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "save made 1 armed nil renewed 1 in meadow hero 1 camera 1;"
                      "shot and save made 1 armed nil renewed 1 in meadow hero 1 camera 1;"
                      "location file made 1 armed nil renewed 1 in meadow hero 1 camera 1;"
                      "automatic save made 1 armed nil renewed 1 in meadow hero 1 camera 1;"
                      "load 1;loaded hurt 1 in meadow hero 1 camera 1;");
}

// A vector a native function takes as a table is read raw: a tag method of the table, which would
// ask for a new game (freeing the location the function holds), is never run.
TEST_F(SeamsGame, ANativeFunctionReadsAVectorTableWithoutRunningItsTagMethods)
{
    const std::string result = Play(kState + R"LUA(
reads = 0
local t = newtag()
settagmethod(t, "index", function(v, k)
    reads = reads + 1
    if not asked then asked = 1 Renew() end
    return 0
end)
vectors = {
    {"CameraPos", function(v) return CameraPos(v) end},
    {"CameraDir", function(v) return CameraDir(v) end},
    {"CameraVUp", function(v) return CameraVUp(v) end},
    {"CameraPosDir", function(v) return CameraPosDir(v, v) end},
    {"ObjectPos", function(v) return ObjectPos(1, v) end},
    {"LoadModel", function(v) return LoadModel("data\\locations\\meadow\\crate.mdl", 1, 0, v, v) end},
    {"go walk", function(v) return go(Hero(), "walk", v) end},
}
function Driver()
    Frames(3)
    for i = 1, getn(vectors) do
        pcall(vectors[i][2], settag({}, %t))
        Frames(2)
        Rec(vectors[i][1] .. " reads " .. reads .. " asked " .. S(asked) .. State())
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    std::string expected;
    for (const char* name :
         {"CameraPos", "CameraDir", "CameraVUp", "CameraPosDir", "ObjectPos", "LoadModel", "go walk"})
        expected += std::string(name) + " reads 0 asked nil in meadow hero 1 camera 1;";
    EXPECT_EQ(result, expected);
}

// The engine finds its callbacks as plain globals: a getglobal tag method of the scripts that
// fails is never run, neither inside the work of a request (the loading screen of an end, a GUI
// event) nor from the engine's own frame (the HUD text of the hero's death), so no error jumps
// over the engine's frames, no marker of its work stays held, and the program goes on: an end
// asked afterwards ends the game at once.
TEST_F(SeamsGame, AFailingGetglobalTagMethodNeverRunsForTheEnginesCallbacks)
{
    const std::string result = Play(kState + R"LUA(
settagmethod(tag(nil), "getglobal", function(n)
    if rawgetglobal("armed") == n then armed = nil error("lookup of " .. n) end
end)
lookups = {
    {"C_DrawTextWait", function() pcall(EndGame, 1) NewGame() end},
    {"HudText", function() go(Hero(), "damage", 100000) Frames(3) end},
    {"NoSuchHandler", function()
        GUIOnChangeVis("text_view", "NoSuchHandler")
        pcall(GUIVisible, "text_view", 1)
        GUIVisible("text_view", 0)
    end},
}
function Driver()
    for i = 1, getn(lookups) do
        local name, act = lookups[i][1], lookups[i][2]
        NewGame()
        Frames(3)
        armed = name
        act()
        Frames(2)
        local m = menus
        EndGame(1)
        Rec(name .. " ended at once " .. S(menus > m) .. " looked up " .. S(armed == nil))
    end
    FinishInANewGame()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "C_DrawTextWait ended at once 1 looked up nil;HudText ended at once 1 looked up nil;"
                      "NoSuchHandler ended at once 1 looked up nil;new game in meadow hero 1 camera 1;");
}

// Scripts give no value a finalizer: the classic dialect's newproxy is not offered, so no script
// code runs inside a native function that allocates (ObjectList walking the registry).
TEST_F(SeamsGame, NoFinalizerOfTheScriptsRunsInsideANativeFunction)
{
    const std::string result = Play(kState + R"LUA(
function Driver()
    Frames(3)
    local made = pcall(function()
        local p = newproxy(rawequal(1, 1))
        getmetatable(p).__gc = function() finalized = 1 EndGame(1) end
    end)
    for i = 1, 300 do local all = ObjectList("OBJECT3D") end
    collectgarbage()
    Frames(3)
    Rec("proxy " .. S(made) .. " finalized " .. S(finalized) .. State())
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "proxy false finalized nil in meadow hero 1 camera 1;");
}

// A task whose TeleportStart calls the gate's onIn, which would wait for five frames while the
// teleport holds its work on the task's stack, is told it cannot: the wait is a script error the
// hook catches, a save there is written at once, and the end or new game asked meanwhile from
// Update comes when the teleport's work is over.
TEST_F(SeamsGame, ATaskCannotWaitInsideTheEnginesWork)
{
    const std::string result = Play(kState + R"LUA(
function WorldGateIn(m, a)
    saved = SaveGame("gate", "gate.sav")
    local f = frames
    waited, refused = pcall(function() while frames < %f + 5 do NextTask() end end)
end
function Update() if ask and frames >= askAt then local r = ask ask = nil r() end end
asks = { {"end", function() EndGame(1) end}, {"start", Renew} }
function Driver()
    for i = 1, getn(asks) do
        local name = asks[i][1]
        NewGame()
        Frames(3)
        local m = menus
        renewed = nil
        ask, askAt = asks[i][2], frames + 2
        local started = Depart()
        Until(function() return menus > %m or Renewed() end, 300)
        local ended, asked = menus - m, Renewed() and 1
        if name == "end" then NewGame() end
        Until(Hero, 300)
        Frames(3)
        Rec(name .. " started " .. S(started) .. " saved " .. S(saved) .. " waited " .. S(waited) .. " refused " ..
            S(refused and strfind(refused, "NextTask: a task cannot wait", 1, 1) and 1) .. " ended " .. ended ..
            " renewed " .. S(asked) .. State())
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "end started 1 saved 1 waited false refused 1 ended 1 renewed nil in meadow hero 1 camera 1;"
                      "start started 1 saved 1 waited false refused 1 ended 0 renewed 1 in meadow hero 1 camera 1;");
}

// Loads and starts asked in one busy handler (a window's onChangeVis inside GUIVisible) run in
// the order asked, each load with the save it read: the last one asked is the game that results,
// and the start between them is not lost.
TEST_F(SeamsGame, RequestsAskedInOneHandlerRunInOrderEachLoadWithItsOwnSave)
{
    const std::string result = Play(kState + R"LUA(
function Asked()
    if not asking then return end
    local list = asking
    asking = nil
    answers = ""
    for i = 1, getn(list) do
        if strfind(list[i], ".sav", 1, 1) then answers = answers .. S(LoadGame(list[i])) .. " " else StartGame(list[i]) end
    end
end
function Driver()
    Frames(3)
    local a = SaveGame("meadow", "a.sav")
    Depart()
    Until(function() return InRuins() and not world.arriving end, 900)
    Rec("saved " .. S(a) .. " " .. S(SaveGame("ruins", "b.sav")))
    GUIOnChangeVis("text_view", "Asked")
    orders = {
        {"A, ruins, A", {"a.sav", RUINS, "a.sav"}, "meadow"},
        {"A, meadow, B", {"a.sav", WorldFirstLocation(), "b.sav"}, "ruins"},
    }
    for i = 1, getn(orders) do
        local name, list, where = orders[i][1], orders[i][2], orders[i][3]
        local before = intros
        asking = list
        GUIVisible("text_view", 1)
        GUIVisible("text_view", 0)
        Until(function() return TrnName() == %where and intros > %before and Hero() end, 300)
        Frames(3)
        Rec(name .. " answers " .. answers .. "started " .. (intros - before) .. State())
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "saved 1 1;A, ruins, A answers 1 1 started 1 in meadow hero 1 camera 1;"
                      "A, meadow, B answers 1 1 started 1 in ruins hero 1 camera 1;");
}

// The object whose hook removes it lives on until the code that made the hook is done with it:
// the hero's evOnStartMoving clears the object lists while _WalkActivesToCursor (called by the
// script, with nothing of the engine's held) starts his walk, and his low-life hook removes him
// while his life is set.
TEST_F(SeamsGame, AnObjectRemovedByItsOwnHookOutlivesTheCodeThatMadeTheHook)
{
    const std::string result = Play(kState + R"LUA(
function Moved() moved = 1 GoListRemoveAll() end
function LowLife() low = 1 RemoveObject(Hero()) end
function Driver()
    Frames(3)
    go(Hero(), "active", 1)
    go(Hero(), "evOnStartMoving", "Moved")
    MouseSetXY(ScreenWidth() / 2, ScreenHeight() * 2 / 3)
    Until(function() _WalkActivesToCursor() return moved end, 100)
    Frames(3)
    Rec("moved " .. S(moved) .. " hero " .. S(Hero()))
    NewGame()
    Frames(3)
    SetOnLowLife("LowLife")
    go(Hero(), "damage", go(Hero(), "hp") * 0.9)
    Frames(3)
    Rec("low " .. S(low) .. " hero " .. S(Hero()))
    FinishInANewGame()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "moved 1 hero nil;low 1 hero nil;new game in meadow hero 1 camera 1;");
}

// An area removed by a script with nothing of the engine held (its model deleted at once) leaves
// the location's lists with it: the frames after it walk the location's areas without it.
TEST_F(SeamsGame, AnAreaRemovedByAScriptLeavesTheLocationsLists)
{
    testutil::WriteFile(dir / "data/dev/first.act", "(objects ACTOR) (dist 100000)\n(funcInFirst \"First\")\n");
    const std::string result = Play(kState + R"LUA(
function First(owner) areaModel = owner end
function Driver()
    Frames(3)
    local marker = "data\\locations\\meadow\\dev_marker.mdl"
    CreateDevObj("area", marker, 12, marker, "data\\dev\\first.act")
    Until(function() return areaModel end, 100)
    RemoveModel(areaModel)
    Frames(5)
    Rec("found " .. S(areaModel ~= nil) .. " gone " .. S(TrnObjName(areaModel) == nil) .. State())
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "found 1 gone 1 in meadow hero 1 camera 1;");
}

namespace scriptcalls {

// The table of the engine's calls into the scripts: each row arms a hook that acts once (Act) and
// sets it off. The act "replace" asks for a new game (Renew), which must be the game that results,
// with a hero and a camera; "remove" removes the caller (the object whose hook it is, or
// for the engine's own work every location), after which the program goes on and a new game asked
// next is the one that results. A row: {name, hook = the global to hook, arm = what else makes the
// engine call it, trigger = what sets it off, remove = how its caller is removed (given the
// hook's first two arguments)}.
const std::string kCallTable = R"LUA(
function Act(a, b)
    if not acting then return end
    local how = acting
    acting = nil
    acted = how
    if how == "replace" then Renew() else removeCaller(a, b) end
end
hooked = {}
-- The global hook calls Act after what it did before (the world's own hook, the prelude's).
function Hook(name)
    local before = rawgetglobal(name)
    hooked[name] = before or 0
    setglobal(name, function(a, b, c, d, e) if %before then %before(a, b, c, d, e) end Act(a, b) end)
end
function Unhook()
    for name, f in hooked do if f == 0 then setglobal(name, nil) else setglobal(name, f) end end
    hooked = {}
end
function FreeAll() TrnMngrFree() end
function WalkTable(rows)
    Frames(3)
    SaveGame("calls", "calls.sav")
    for i = 1, getn(rows) do
        local row = rows[i]
        for _, how in {"replace", "remove"} do
            NewGame()
            Frames(3)
            acted, renewed = nil, nil
            removeCaller = row.remove or FreeAll
            if row.hook then Hook(row.hook) end
            if row.arm then row.arm() end
            acting = how
            row.trigger()
            Until(function() return acted end, 300)
            if how == "replace" then Until(Renewed, 600) else Frames(5) end
            local after = State()
            Unhook()
            if how == "remove" then
                NewGame()
                Until(Hero, 300)
                after = State()
            end
            Rec(row.name .. " " .. how .. " " .. S(acted) .. after)
        end
    end
    Finish()
end
)LUA";

// The result WalkTable records when every row's act was made and its game resulted.
std::string Walked(std::initializer_list<const char*> names)
{
    std::string all;
    for (const char* name : names) {
        all += std::string(name) + " replace replace in meadow hero 1 camera 1;";
        all += std::string(name) + " remove remove in meadow hero 1 camera 1;";
    }
    return all;
}

} // namespace scriptcalls

using scriptcalls::kCallTable;
using scriptcalls::Walked;

// The engine's own calls: the frame's Update and Render, the profiler's, the screenshot's, the
// loading screen's, a game's start and end, the HUD's on a travel, on the hero's death and when a
// living hero is followed again.
TEST_F(SeamsGame, EveryCallOfTheEnginesFrameAndScreensKeepsToTheRule)
{
    const std::string result = Play(kState + kCallTable + R"LUA(
function Later() Frames(2) end
rows = {
    {name = "Update", hook = "Update", trigger = Later},
    {name = "Render", hook = "Render", trigger = Later},
    {name = "ProfEnter", hook = "ProfEnter", trigger = Later},
    {name = "ProfLeave", hook = "ProfLeave", trigger = Later},
    {name = "C_BeforeScreenShot", hook = "C_BeforeScreenShot", trigger = function() ScreenShot("calls") Later() end},
    {name = "C_AfterScreenShot", hook = "C_AfterScreenShot", trigger = function() ScreenShot("calls") Later() end},
    {name = "C_DrawTextWait", hook = "C_DrawTextWait", trigger = function() EndGame(1) end},
    {name = "C_DrawPepareLoadingText", hook = "C_DrawPepareLoadingText", trigger = function() LoadGame("calls.sav") end},
    {name = "Intro", hook = "Intro", trigger = function() StartGame(WorldFirstLocation()) end},
    {name = "Menu", hook = "Menu", trigger = function() EndGame(1) end},
    {name = "HudClear", hook = "HudClear", trigger = function() _Teleport(RUINS, "nowhere") Later() end},
    {name = "HudText", hook = "HudText", trigger = function() go(Hero(), "damage", 100000) Later() end},
    -- The dead hero's text goes when a living hero is followed again (a new game's).
    {name = "HudTextRemove", hook = "HudTextRemove",
     trigger = function() go(Hero(), "damage", 100000) Later() NewGame() Later() end},
}
function Driver() WalkTable(rows) end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, Walked({"Update", "Render", "ProfEnter", "ProfLeave", "C_BeforeScreenShot", "C_AfterScreenShot",
                              "C_DrawTextWait", "C_DrawPepareLoadingText", "Intro", "Menu", "HudClear", "HudText",
                              "HudTextRemove"}));
}

// The hooks of objects, teleports, areas, quests and windows and the objects' queued scripts,
// called from the location's frame, a script's request or the GUI; "remove" removes the object,
// the teleport's or the area's model or the windows the hook belongs to.
TEST_F(SeamsGame, EveryHookOfObjectsTeleportsQuestsAndWindowsKeepsToTheRule)
{
    testutil::WriteFile(dir / "data/dev/calls.def", "(onUpdateActive \"TeleportHook\") (onStart \"TeleportStartHook\") "
                                                    "(onEnd \"TeleportEndHook\")\n(active 1)\n");
    // An area about the whole location, whose trigger calls its hooks for the actors in it.
    testutil::WriteFile(dir / "data/dev/calls.act",
                        "(objects ACTOR) (dist 100000)\n(funcIn \"AreaIn\") (funcInFirst \"AreaFirst\") "
                        "(evInside \"AreaInside\")\n");
    // An area that counts the hero alone: he is inside at its first update, and outside once its
    // outline (the marker's, a few steps across) is laid at the next.
    testutil::WriteFile(dir / "data/dev/leave.act",
                        "(objects HERO) (dist 100000)\n(funcOut \"AreaOut\") (funcOutLast \"AreaOutLast\")\n");
    // The hero's blade asks more energy than he ever has: when his own fighting sense makes him
    // strike (a foe within hearing), the low-energy hook runs instead.
    testutil::WriteFile(dir / "data/items/world/blade.weapon",
                        testutil::ReadFile(dir / "data/items/world/blade.weapon") + "(requireEnergy 100000)\n");
    // The meadow gate's arch also calls a hook while the pointer is over it.
    testutil::WriteFile(dir / "data/objects/world/gate_arch.def",
                        "(onClick \"WorldGateClick\") (onOver \"ArchOver\")\n");
    const std::string result = Play(kState + kCallTable + R"LUA(
function Later() Frames(3) end
function RemoveFirst(a) RemoveObject(a) end
-- The hero a few steps west of the meadow's gate, off its ring, with the arch in sight.
function BeforeTheArch()
    local g = world.gates.meadow
    go(Hero(), "placePos", {x = g.x - 150, y = 0, z = g.z + 20})
    Later()
end
-- Moves the pointer over the screen until the hook has run (the pointer came over the arch).
function SweepThePointer()
    for y = 4, ScreenHeight(), 10 do
        for x = 4, ScreenWidth(), 10 do
            if acted then return end
            MouseSetXY(x, y)
            NextTask()
        end
    end
end
function RemoveModelOf(a) RemoveModel(a) end
function Waver()
    local p = go(Hero(), "pos")
    waver = NewObject("data\\objects\\waver.Object3D")
    go(waver, "placePos", {x = p.x + 40, y = 0, z = p.z})
    go(waver, "timeRemove", 1000)
    go(waver, "evOnEndAnim", "AnimHook")
end
function Teleporter()
    CreateDevObj("teleport", "data\\locations\\meadow\\dev_marker.mdl", 12, "data\\dev\\calls.def")
end
function Area(file)
    CreateDevObj("area", "data\\locations\\meadow\\dev_marker.mdl", 12, "data\\locations\\meadow\\dev_marker.mdl",
                 "data\\dev\\" .. (file or "calls.act"))
    Later()
end
function LeaveArea() Area("leave.act") end
-- The teleport's state hooks get its developer object's id: its model is found by its name.
function RemoveTeleporter()
    for id = 1, 256 do if TrnObjName(id) == "tel_calls_1" then RemoveModel(id) return end end
end
function Step() local p = go(Hero(), "pos") go(Hero(), "walk", {x = p.x + 120, y = 0, z = p.z}) Later() end
rows = {
    {name = "onIn", hook = "WorldGateIn", remove = RemoveModelOf,
     trigger = function() TeleportStart(WorldGate().name, nil, Hero()) Later() end},
    {name = "onOut", hook = "WorldGateOut", remove = RemoveModelOf,
     trigger = function() TeleportStart(WorldGate().name, nil, Hero()) end},
    {name = "onUpdateActive", hook = "TeleportHook", trigger = function() Teleporter() Later() end},
    {name = "onStart", hook = "TeleportStartHook", remove = RemoveModelOf,
     trigger = function() Teleporter() TeleportStart("tel_calls_1", nil, Hero()) Later() end},
    {name = "funcIn", hook = "AreaIn", remove = RemoveModelOf, trigger = Area},
    {name = "funcInFirst", hook = "AreaFirst", remove = RemoveModelOf, trigger = Area},
    {name = "evInside", hook = "AreaInside", remove = RemoveModelOf, trigger = Area},
    {name = "evOnEndAnim", hook = "AnimHook", arm = Waver, remove = RemoveFirst,
     trigger = function() Later() go(waver, "anim", "rest", 0.1, 0.3) end},
    {name = "evOnStartMoving", hook = "MoveHook", remove = RemoveFirst,
     arm = function() go(Hero(), "evOnStartMoving", "MoveHook") end, trigger = Step},
    {name = "evOnUpdateMoving", hook = "MoveHook", remove = RemoveFirst,
     arm = function() go(Hero(), "evOnUpdateMoving", "MoveHook") end, trigger = Step},
    {name = "evOnStopMoving", hook = "MoveHook", remove = RemoveFirst,
     arm = function() go(Hero(), "evOnStopMoving", "MoveHook") end, trigger = Step},
    {name = "onLowLife", hook = "LowHook", remove = function() RemoveObject(Hero()) end,
     arm = function() SetOnLowLife("LowHook") end,
     trigger = function() go(Hero(), "damage", go(Hero(), "hp") * 0.9) Later() end},
    {name = "onGlory", hook = "WorldRaiderGlory", remove = function() RemoveObject(Actor("raider")) end,
     trigger = function() go(Actor("raider"), "damage", 100000) Later() end},
    {name = "onChangeVis", hook = "VisHook", remove = function() GUIClear() end,
     arm = function() GUIOnChangeVis("text_view", "VisHook") end,
     trigger = function() GUIVisible("text_view", 1) GUIVisible("text_view", 0) Later() end},
    {name = "qScript", remove = RemoveFirst,
     trigger = function() go(Hero(), "qScript", "Act(TraceActor())") Later() end},
    {name = "onEnd", hook = "TeleportEndHook", remove = RemoveTeleporter,
     trigger = function() Teleporter() TeleportStart("tel_calls_1", nil, Hero()) TeleportEnd("tel_calls_1") Later() end},
    -- A teleport done with no destination ends at once.
    {name = "onEnd of TeleportDo", hook = "TeleportEndHook", remove = RemoveTeleporter,
     trigger = function() Teleporter() TeleportStart("tel_calls_1", nil, Hero()) TeleportDo("tel_calls_1") Later() end},
    {name = "funcOut", hook = "AreaOut", remove = RemoveModelOf, trigger = LeaveArea},
    {name = "funcOutLast", hook = "AreaOutLast", remove = RemoveModelOf, trigger = LeaveArea},
    -- The death hook the raider's definition names.
    {name = "onDie", hook = "WorldFoeDown", remove = RemoveFirst,
     trigger = function() go(Actor("raider"), "damage", 100000) Later() end},
    -- Felling the trader loses his quests.
    {name = "onFail", hook = "WorldRaiderFail", remove = function() RemoveObject(Actor("trader")) end,
     trigger = function() go(Actor("trader"), "damage", 100000) Later() end},
    {name = "evOnUpdateThrow", hook = "ThrowHook", remove = RemoveFirst,
     arm = function() Waver() go(waver, "evOnUpdateThrow", "ThrowHook") end,
     trigger = function() Later() go(waver, "throwUp", 60, 400) Later() end},
    {name = "evOnEndThrow", hook = "ThrowHook", remove = RemoveFirst,
     arm = function() Waver() go(waver, "evOnEndThrow", "ThrowHook") end,
     trigger = function() Later() go(waver, "throwUp", 60, 400) Later() end},
    {name = "mouse action onOver", hook = "ArchOver", arm = BeforeTheArch, remove = RemoveModelOf,
     trigger = SweepThePointer},
    -- Coming back to the meadow restocks the trader's shop: his evUpdateShop, with his id.
    {name = "evUpdateShop", hook = "WorldStockShop", remove = RemoveFirst,
     trigger = function() _Teleport(RUINS, "nowhere") Later() _Teleport(WorldFirstLocation(), "nowhere") Later() end},
    {name = "onLowEnergy", hook = "EnergyHook", remove = function() RemoveObject(Hero()) end,
     arm = function() SetOnLowEnergy("EnergyHook") end,
     trigger = function()
         local p = go(Actor("raider"), "pos")
         go(Hero(), "placePos", {x = p.x + 40, y = 0, z = p.z})
         Later()
     end},
}
-- The handlers an object runs when a script fires them.
for _, event in {"MouseOver", "MouseClick", "Take"} do
    local fire = "on" .. event
    tinsert(rows, {name = "evOn" .. event, hook = "FiredHook", remove = RemoveFirst,
                   arm = function() go(Hero(), "evOn" .. %event, "FiredHook") end,
                   trigger = function() go(Hero(), %fire) Later() end})
end
function Driver() WalkTable(rows) end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result,
              Walked({"onIn", "onOut", "onUpdateActive", "onStart", "funcIn", "funcInFirst", "evInside", "evOnEndAnim",
                      "evOnStartMoving", "evOnUpdateMoving", "evOnStopMoving", "onLowLife", "onGlory", "onChangeVis",
                      "qScript"}) +
                  Walked({"onEnd", "onEnd of TeleportDo", "funcOut", "funcOutLast", "onDie", "onFail",
                          "evOnUpdateThrow", "evOnEndThrow", "mouse action onOver", "evUpdateShop", "onLowEnergy"}) +
                  Walked({"evOnMouseOver", "evOnMouseClick", "evOnTake"}));
}
