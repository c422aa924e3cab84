// End to end: requests that free the game, a location or an object, made by a script the engine
// calls in the middle of its own work, in the real game program on the demo's world. Each is
// carried out once that work is over (a deletion at the end of the frame's walk, a new or loaded
// game in the game's next update) and the program goes on: an object's end-of-animation handler
// clearing the object lists in the middle of the location's frame; a traveller removed between
// the two halves of a teleport; a game loaded or started from the hooks of a travel's arrival
// and departure (the gates' onOut and onIn, HudClear and HudText, a busy teleport's onEnd) and
// from a quest's hooks when the kill comes from a script task; the objects of the location
// arrived at cleared by the arrival's hooks while the travel holds the hero; a group's members
// removed by its teleport's hook while the group is placed; the tracked quests emptied by a
// quest's hook while the game walks them; a game started by the loading screen's script. The
// editor's cases, which need
// the developer's keys and clicks, run under a virtual X server (test_seams_real_input.cpp).
//
// A script checks what it can see (the objects, the location, the answers) and records it in
// result.txt; before the engine held these requests back, each of these runs ended in a crash
// or a use of freed memory (which the sanitizer build reports and ends the run with).
#include <gtest/gtest.h>

#include <string>

#include "SeamsScene.h"
#include "TestUtil.h"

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


TEST_F(SeamsGame, AGameLoadedOrStartedWhileTheArrivalIsUnderWayReplacesItAfterwards)
{
    // The hero goes through the meadow's gate; while the ruins are entered a hook asks for the
    // meadow's save or a new game: the arrival gate's onOut, the HUD callbacks the location
    // change calls, and the onEnd of another teleport of the meadow that was still departing.
    // The load answers at once from the save it read; the game is replaced once the travel is
    // over: back in the meadow, one location seen.
    Script("data/dev/seams.def", "(onIn \"SeamsIn\")\n(onEnd \"SeamsEnd\")\n");
    const std::string result = Play(seamsgame::kRequests + R"LUA(
function SeamsIn(model, actor) end
function SeamsEnd(dev, active) end
originals.SeamsEnd = SeamsEnd
arrivals = {
    {"onOut load", "WorldGateOut", "load"},
    {"onOut start", "WorldGateOut", "start"},
    {"HudClear load", "HudClear", "load"},
    {"HudText load", "HudText", "load"},
    {"onEnd load", "SeamsEnd", "load"},
}
function Driver()
    for i = 1, getn(arrivals) do
        local name, hook, request = arrivals[i][1], arrivals[i][2], arrivals[i][3]
        NewGame()
        Frames(3)
        local saved = SaveHere()
        local before = intros
        if hook == "SeamsEnd" then
            -- A teleport of the meadow departs (its onIn runs) and stays busy while the game
            -- travels by another way.
            CreateDevObj("teleport", "data\\locations\\meadow\\dev_marker.mdl", 12, "data\\dev\\seams.def")
            TeleportDest("tel_seams_1", nil, "data\\locations\\ruins\\ruins.trn")
            Hook(hook, request)
            TeleportStart("tel_seams_1", nil, Hero())
            _Teleport("data\\locations\\ruins\\ruins.trn", "nowhere")
        else
            Hook(hook, request)
            Depart()
        end
        Until(function() return answer and TrnName() == "meadow" and Visited() == 1 end, 900)
        Unhook()
        Rec("saved " .. S(saved))
        After(name, before)
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "saved 1;onOut load answer 1 in meadow visited 1 hero 1 started 0;"
                      "saved 1;onOut start answer 1 in meadow visited 1 hero 1 started 1;"
                      "saved 1;HudClear load answer 1 in meadow visited 1 hero 1 started 0;"
                      "saved 1;HudText load answer 1 in meadow visited 1 hero 1 started 0;"
                      "saved 1;onEnd load answer 1 in meadow visited 1 hero 1 started 0;");
}

// The hooks of the arrival (the arrival gate's onOut, the HUD callbacks of the location change)
// clear the objects of the location arrived at, the hero among them, while the travel still holds
// him: he is deleted after the travel, and the game goes on in the ruins without him.
TEST_F(SeamsGame, AnArrivalsHookThatClearsTheObjectsTakesTheHeroAfterTheTravel)
{
    const std::string result = Play(seamsgame::kRequests + R"LUA(
function Driver()
    for _, hook in {"WorldGateOut", "HudClear"} do
        NewGame()
        Frames(3)
        Hook(hook, "clear")
        Depart()
        Until(function() return answer and TrnName() == "ruins" end, 900)
        Unhook()
        Frames(3)
        Rec(hook .. " " .. S(answer) .. " in " .. S(TrnName()) .. " hero " .. S(Hero()))
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "WorldGateOut 1 in ruins hero nil;HudClear 1 in ruins hero nil;");
}

TEST_F(SeamsGame, AGameLoadedOrStartedFromADeparturesHookReplacesItAfterwards)
{
    // The departure gate's onIn asks for a new game (in the meadow), or, after a travel to the
    // ruins, for the meadow's save (in the ruins). The teleport's start answers as always; the
    // game is replaced in the next update.
    const std::string result = Play(seamsgame::kRequests + R"LUA(
function Driver()
    NewGame()
    Frames(3)
    local before = intros
    Hook("WorldGateIn", "start")
    Rec("start " .. S(Depart()))
    Until(function() return answer and intros > before and Hero() end, 600)
    Unhook()
    After("meadow onIn start", before)

    NewGame()
    Frames(3)
    local saved = SaveHere()
    before = intros
    Depart()
    Until(function() return TrnName() == "ruins" and not world.arriving and Hero() end, 900)
    Rec("saved " .. S(saved) .. " in " .. S(TrnName()) .. " visited " .. Visited())
    Hook("WorldGateIn", "load")
    Rec("start " .. S(Depart()))
    Until(function() return answer and TrnName() == "meadow" end, 600)
    Unhook()
    After("ruins onIn load", before)
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "start 1;meadow onIn start answer 1 in meadow visited 1 hero 1 started 1;"
                      "saved 1 in ruins visited 2;start 1;ruins onIn load answer 1 in meadow visited 1 hero 1 "
                      "started 0;");
}

// A group placed by a script (LoadGroup) whose teleport is made active by its definition: the
// members are activated one after another, and the teleport's hook removes every model of the
// location, the group's included, while the later members still wait. The placement goes on
// over them and the game plays on; the hook is not told of locations only checked (StartGame
// and _Teleport read a location aside, whole, before they commit to it).
TEST_F(SeamsGame, AGroupsTeleportHookRemovingTheGroupWhileItIsPlacedFreesItAfterwards)
{
    testutil::WriteFile(dir / "data/objects/world/hooked.def", "(onUpdateActive \"Hook\")\n(active 1)\n");
    std::string group = "(obj DEV_MODEL (init \"data\\locations\\meadow\\dev_marker.mdl\")\n (_id 1)\n"
                        " (pos 0 0 0)\n (devObj TELEPORT (id 1) (fileName \"data\\objects\\world\\hooked.def\"))\n)\n";
    for (int id = 2; id <= 4; ++id)
        group += "(obj MODEL (init \"data\\locations\\meadow\\crate.mdl\")\n (_id " + std::to_string(id) + ")\n (pos " +
                 std::to_string(id * 30) + " 0 0)\n)\n";
    testutil::WriteFile(dir / "data/groups/hooked.gr", group);
    // A copy of the meadow with the group's teleport in it, to travel to.
    const std::string meadow = testutil::ReadFile(dir / "data/locations/meadow/meadow.trn");
    testutil::WriteFile(dir / "data/locations/hooked/hooked.trn", meadow + group.substr(0, group.find(")\n)\n") + 4));
    std::filesystem::copy_file(dir / "data/locations/meadow/meadow.tga", dir / "data/locations/hooked/hooked.tga");
    const std::string result = Play(R"LUA(
hooks = 0
-- The first call comes with the teleport's definition, while it is read; the second with its
-- activation, when the group has joined the location.
function Hook() hooks = hooks + 1 if hooks == 2 then for id = 1, 20000 do RemoveModel(id) end end end
function Driver()
    Frames(3)
    local ok, err = pcall(LoadGroup, "data\\groups\\hooked.gr")
    Rec("placed " .. S(ok) .. " hooks " .. hooks)
    Frames(3)
    Rec("plays " .. S(TrnName()) .. " " .. S(Hero() ~= nil))
    local before = hooks
    ok = pcall(_Teleport, "data\\locations\\hooked\\hooked.trn", "start")
    Rec("checked " .. S(ok) .. " told " .. (hooks - before))
    Rec("arrived told " .. S(Until(function() return hooks > before end, 300)))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "placed true hooks 2;plays meadow 1;checked true told 0;arrived told 1;");
}

// The loading screen's script draws while a game is started (C_DrawTextWait) or a save is read
// (C_DrawPepareLoadingText). A new game it asks for starts after the work under way, in the
// game's next update: it is neither undone by that work nor run in the middle of it.
TEST_F(SeamsGame, AGameStartedByTheLoadingScreensScriptStartsAfterTheWorkUnderWay)
{
    const std::string result = Play(seamsgame::kRequests + R"LUA(
function Ruins() StartGame("data\\locations\\ruins\\ruins.trn") end
function C_DrawTextWait() if arm == "start" then arm = nil Ruins() end end
function C_DrawPepareLoadingText() if arm == "load" then arm = nil Ruins() end end
function Driver()
    Frames(3)
    Rec("saved " .. S(SaveHere()))
    for _, step in {"start", "load"} do
        NewGame()
        Frames(3)
        local before = intros
        arm = step
        if step == "start" then NewGame() else Rec("load " .. S(LoadGame("seams.sav"))) end
        Until(function() return TrnName() == "ruins" end, 300)
        Rec(step .. " in " .. S(TrnName()) .. " games " .. (intros - before))
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "saved 1;start in ruins games 2;load 1;load in ruins games 1;");
}

// The raider quest's glory hook forgets the locations visited, which empties the list of tracked
// quests the game is walking: the walk goes on over what it was walking, and the game plays on.
TEST_F(SeamsGame, AQuestHookThatEmptiesTheTrackedQuestsLeavesTheWalkSound)
{
    const std::string result = Play(seamsgame::kRequests + R"LUA(
function Driver()
    Frames(3)
    Hook("WorldRaiderGlory", "forget")
    go(Actor("raider"), "damage", 100000)
    Unhook()
    Frames(3)
    Rec("asked " .. S(answer) .. " visited " .. Visited() .. " in " .. S(TrnName()) .. " hero " .. S(Hero() ~= nil))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "asked 1 visited 0 in meadow hero 1;");
}

TEST_F(SeamsGame, AQuestHookEndsStartsOrLoadsAGameWhenATaskMakesTheKill)
{
    // A script task fells the raider (the raider quest is won) or the trader (both quests are
    // lost); the quest's hook ends the game, starts a new one or loads the meadow's save made
    // before the kill. The quests' walk finishes first; the game is replaced in the next update.
    const std::string result = Play(seamsgame::kRequests + R"LUA(
kills = {
    {"glory end", "WorldRaiderGlory", "finish", "raider"},
    {"glory start", "WorldRaiderGlory", "start", "raider"},
    {"glory load", "WorldRaiderGlory", "load", "raider"},
    {"fail load", "WorldRaiderFail", "load", "trader"},
}
function Driver()
    for i = 1, getn(kills) do
        local name, hook, request, victim = kills[i][1], kills[i][2], kills[i][3], kills[i][4]
        NewGame()
        Frames(3)
        SaveHere()
        local before, ended = intros, menus
        Hook(hook, request)
        go(Actor(victim), "damage", 100000)
        local asked = answer
        Until(function()
            if request == "finish" then return menus > ended end
            local felled = Actor(%victim)
            return answer and TrnName() == "meadow" and felled and go(felled, "isAlive")
        end, 600)
        Unhook()
        local felled = Actor(victim)
        Rec(name .. " asked " .. S(asked) .. " ended " .. menus - ended .. " started " .. intros - before ..
            " in " .. S(TrnName()) .. " " .. victim .. " alive " .. S(felled and go(felled, "isAlive")))
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "glory end asked 1 ended 1 started 0 in nil raider alive nil;"
                      "glory start asked 1 ended 0 started 1 in meadow raider alive 1;"
                      "glory load asked 1 ended 0 started 0 in meadow raider alive 1;"
                      "fail load asked 1 ended 0 started 0 in meadow trader alive 1;");
}

TEST_F(SeamsGame, TheEditorLetsGoOfTheObjectItSelectedWhenTheListIsCleared)
{
    // With the location's update switched off and the editor on, an object made and selected for
    // the editor (NewObject's third argument) stays selected over the frames, and the editor's
    // drawing asks every model it draws whether it is the selected one; the object list is
    // cleared. The frames drawn after it show no selection; the new object is gone.
    const std::string result = Play(R"LUA(
function Driver()
    Frames(3)
    TerrainEnableUpdate(0)
    TerrainEnableEditor(1)
    local made = NewObject("data\\items\\world\\battery.item", nil, 1)
    GoListRemoveAll()
    Frames(5)
    TerrainEnableEditor(0)
    TerrainEnableUpdate(1)
    Frames(3)
    Rec("made " .. S(made ~= nil) .. " listed " .. S(Listed(made)) .. " hero " .. S(Hero() ~= nil))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "made 1 listed nil hero nil;");
}
