// End to end: the requests that once went around the game's queue, in the real game program on
// the demo's world. A save asked by a hook that a load or a travel runs (a gate's state hooks,
// added to the world's gate definition as a designer would) while the saved state is being
// restored from; a travel asked by the arrival of another, or after a start in one handler; a
// location created while a travel arrives; a load asked by a start's Intro while an end asked
// before it waits; a portal whose end hook creates a location while the portal is taken out of
// every location. Before the queue held them each of these ended in a use of freed memory (which
// the sanitizer build reports and ends the run with) or left a game other than the one asked for
// last.
#include <gtest/gtest.h>

#include <string>

#include "SeamsScene.h"
#include "TestUtil.h"

using seamsgame::SeamsGame;

namespace {

// The world's gate definition with more hooks of its own.
void AddGateHooks(const std::filesystem::path& dir, const std::string& lines)
{
    const std::filesystem::path gate = dir / "data/objects/world/gate.def";
    testutil::WriteFile(gate, testutil::ReadFile(gate) + lines);
}

} // namespace

// A gate hook saves while the saved state is restored from: a load that restores the location the
// gate stands in (onUpdateActive), a travel to a location a load kept loaded (the same hook, as
// the location's state is applied on arrival), and a load that gives up the location whose gate
// is busy (onEnd, as the gate's trip is ended; the cave, a copy of the ruins, comes before the
// meadow the load goes on with). The save answers that it was taken, and holds the whole game
// once the load or the travel is over: it loads back with the hero as he was.
TEST_F(SeamsGame, ASaveAskedByAHookOfALoadOrATravelHoldsTheGameItBrings)
{
    AddGateHooks(dir.path(), "(onUpdateActive \"GateHook\")\n(onEnd \"GateHook\")\n");
    const std::filesystem::path ruins = dir / "data/locations/ruins", cave = dir / "data/locations/cave";
    std::filesystem::create_directories(cave);
    for (const char* extension : {".trn", ".dyn", ".tga"})
        std::filesystem::copy_file(ruins / (std::string("ruins") + extension),
                                   cave / (std::string("cave") + extension));
    const std::string early =
        "function GateHook() if armed then armed = nil answer = SaveGame(\"C\", \"c.sav\") end end\n";
    const std::string result = Play(seamsgame::kGames + R"LUA(
CAVE = "data\\locations\\cave\\cave.trn"
cases = {
    {"load", function()
        armed = 1
        return LoadGame("b.sav")
    end},
    {"travel to a kept location", function()
        Depart()
        Until(InRuins, 900)
        Depart()
        Until(InMeadow, 900)
        SaveGame("B", "b.sav")
        LoadGame("b.sav")
        Frames(3)
        armed = 1
        Depart()
        return Until(InRuins, 900) and 1
    end},
    {"load giving up a busy gate", function()
        _Teleport(CAVE, "nowhere")
        Until(function() return TrnName() == "ruins" and Hero() end, 900)
        TeleportStart(WorldGate().name, nil, Hero())
        -- The world's own departure would finish the trip half a second later.
        world.departing = nil
        armed = 1
        return LoadGame("b.sav")
    end},
}
function Driver()
    for i = 1, getn(cases) do
        NewGame()
        Frames(3)
        hurt = Hurt(100)
        SaveGame("B", "b.sav")
        answer = nil
        local asked = cases[i][2]()
        Until(function() return answer and Saved("c.sav") end, 600)
        Rec(cases[i][1] .. " " .. S(asked) .. " saved " .. S(answer) .. " " .. Where())
        LoadGame("c.sav")
        Until(function() return Life() == "hurt" end, 300)
        Rec("back " .. Where())
    end
    Finish()
end
CreateTask("Driver")
)LUA",
                                    early);
    EXPECT_EQ(result, "load 1 saved 1 in meadow hero hurt;back in meadow hero hurt;"
                      "travel to a kept location 1 saved 1 in ruins hero hurt;back in ruins hero hurt;"
                      "load giving up a busy gate 1 saved 1 in meadow hero hurt;back in meadow hero hurt;");
}

// The arrival gate's onOut asks for a travel back to the meadow, and saves: the hero is the
// camera's already (TraceActor finds him), the save holds him in the ruins, and the travel asked
// there is carried out after the one under way, as the same call from the scripts' turn is.
TEST_F(SeamsGame, ATravelAndASaveAskedOnArrivalAreCarriedOutAfterIt)
{
    const std::string result = Play(seamsgame::kGames + R"LUA(
function Driver()
    Frames(3)
    local original = WorldGateOut
    WorldGateOut = function(model, actor)
        %original(model, actor)
        WorldGateOut = %original
        traced = TraceActor()
        answer = SaveGame("arrival", "arrival.sav")
        _Teleport(MEADOW, "nowhere")
    end
    Depart()
    Until(function() return answer and TrnName() == "meadow" and Visited() == 2 end, 900)
    Rec("traced " .. S(traced ~= nil) .. " saved " .. S(answer) .. " " .. Where())
    Until(function() return Saved("arrival.sav") end, 300)
    LoadGame("arrival.sav")
    Until(function() return TrnName() == "ruins" end, 300)
    Rec("back " .. Where())
    -- The same travel asked from the scripts' turn.
    _Teleport(MEADOW, "nowhere")
    Until(function() return TrnName() == "meadow" end, 300)
    Rec("turn " .. Where())
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "traced 1 saved 1 in meadow hero fresh;back in ruins hero fresh;turn in meadow hero fresh;");
}

// One handler (the hero's mouse click, fired by a script) asks for a new game and then for a
// travel to the ruins: the travel comes after the start, as it does when the scripts' turn asks.
TEST_F(SeamsGame, ATravelAskedAfterAStartInOneHandlerIsCarriedOutInTheNewGame)
{
    const std::string result = Play(seamsgame::kGames + R"LUA(
function Clicked() StartGame(MEADOW) _Teleport(RUINS, "nowhere") end
function Driver()
    for _, from in {"handler", "turn"} do
        NewGame()
        Frames(3)
        hurt = Hurt(100)
        local before = intros
        if from == "handler" then
            go(Hero(), "evOnMouseClick", "Clicked")
            go(Hero(), "onMouseClick")
        else
            Clicked()
        end
        Until(function() return intros > before and TrnName() == "ruins" and Hero() end, 600)
        Rec(from .. " started " .. (intros - before) .. " " .. Where())
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "handler started 1 in ruins hero fresh;turn started 1 in ruins hero fresh;");
}

// CreateNewLocation asked by HudText while a travel arrives in the ruins (the hero hurt) gives what
// it gives from the scripts' turn once the travel is over: a new meadow with its own objects, its
// own hero under the camera where the file places him, and the hurt hero left in the ruins.
TEST_F(SeamsGame, ALocationCreatedWhileATravelArrivesHoldsItsOwnObjectsOnly)
{
    const std::string result = Play(seamsgame::kGames + R"LUA(
function Driver()
    for _, from in {"HudText", "turn"} do
        NewGame()
        Frames(3)
        hurt = Hurt(100)
        made = nil
        local original = HudText
        if from == "HudText" then
            HudText = function(a, b, c, d, e)
                if %original then %original(a, b, c, d, e) end
                if TrnName() == "ruins" and not made then made = 1 CreateNewLocation(MEADOW) end
            end
        end
        Depart()
        Until(function() return TrnName() == "ruins" and not world.arriving or made end, 900)
        HudText = original
        if from == "turn" then
            Until(function() return not world.arriving end, 300)
            made = 1
            CreateNewLocation(MEADOW)
        end
        Until(function() return TrnName() == "meadow" and Hero() end, 300)
        local p = go(Hero(), "pos")
        Rec(from .. " " .. Where() .. " heroes " .. Heroes() .. " at " .. floor(p.x) .. " " .. floor(p.z))
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result,
              "HudText in meadow hero fresh heroes 1 at -320 -180;turn in meadow hero fresh heroes 1 at -320 -180;");
}

// A handler (the trader's mouse click) asks for a new game and then for the game's end; the
// start's Intro, run while the end still waits, loads a save. The load was asked last: it is the
// game that results, after the end.
TEST_F(SeamsGame, ALoadAskedByAStartsIntroComesAfterTheEndAskedBeforeIt)
{
    const std::string result = Play(seamsgame::kGames + R"LUA(
function Clicked() StartGame(MEADOW) EndGame(1) end
function Driver()
    Frames(3)
    hurt = Hurt(100)
    SaveGame("intro", "intro.sav")
    NewGame()
    Frames(3)
    local original = Intro
    Intro = function(next)
        %original(next)
        Intro = %original
        answer = LoadGame("intro.sav")
    end
    local ended = menus
    go(Actor("trader"), "evOnMouseClick", "Clicked")
    go(Actor("trader"), "onMouseClick")
    Until(function() return menus > ended and Hero() end, 600)
    Rec("loaded " .. S(answer) .. " ended " .. (menus - ended) .. " " .. Where())
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "loaded 1 ended 1 in meadow hero hurt;");
}

// A portal home (the rules name the village, the point there and the portal's group, whose
// teleport's end hook creates a location) stands in the meadow, restored from a saved game with
// the ruins loaded beside it; the hero starts through it, and a load of the same save takes the
// portal out of every loaded location, ending the busy trip. The location the hook asks for is
// made after the load, whole, and the walk over the loaded locations goes on over the list it
// walks.
TEST_F(SeamsGame, APortalsEndHookCreatingALocationWhileThePortalIsTakenOutWaitsForTheLoad)
{
    const std::filesystem::path rules = dir / "data/config/config.txt";
    testutil::WriteFile(rules, testutil::ReadFile(rules) +
                                   "(village \"data\\locations\\ruins\\ruins.trn\")\n(portalPoint \"teleport_1\")\n"
                                   "(portalGroup \"data\\groups\\portal.gr\")\n");
    testutil::WriteFile(dir / "data/objects/world/portal.def", "(onIn \"PortalIn\")\n(onEnd \"PortalEnd\")\n");
    testutil::WriteFile(dir / "data/groups/portal.gr",
                        "(obj DEV_MODEL (init \"data\\locations\\meadow\\dev_marker.mdl\")\n (_id 1)\n (pos 0 0 0)\n"
                        " (devObj TELEPORT (id 1) (fileName \"data\\objects\\world\\portal.def\"))\n)\n");
    const std::string early =
        "function PortalIn() end\n"
        "function PortalEnd() if armed then armed = nil CreateNewLocation(MEADOW) ended = 1 end end\n";
    const std::string result = Play(seamsgame::kGames + R"LUA(
-- The meadow's save with both ends of a portal added, as a save of a game with a portal open
-- holds them (the file without its closing check line is read as it stands).
function SaveWithAPortal()
    SaveGame("portal", "portal.sav")
    local file = GetSaveDir() .. "portal.sav"
    readfrom(file)
    local text = read("*a")
    readfrom()
    text = gsub(text, "%(check [0-9]+ [0-9]+%)\n$", "")
    writeto(file)
    write(text)
    write("(portal0\n (trn \"data\\locations\\meadow\\meadow.trn\")\n (dest \"data\\locations\\ruins\\ruins.trn\")\n (pos -250 0 -180)\n)\n")
    write("(portal1\n (trn \"data\\locations\\ruins\\ruins.trn\")\n (dest \"data\\locations\\meadow\\meadow.trn\")\n (posName \"teleport_1\")\n)\n")
    writeto()
end
function PortalName()
    for id = 1, 256 do
        local name = TrnObjName(id)
        if name and strsub(name, 1, 10) == "tel_portal" then return name end
    end
end
function Driver()
    Frames(3)
    -- The ruins stay loaded behind the meadow: the portal's walk goes on past the meadow.
    Depart()
    Until(InRuins, 900)
    Depart()
    Until(InMeadow, 900)
    SaveWithAPortal()
    Rec("load " .. S(LoadGame("portal.sav")))
    Until(PortalName, 300)
    Rec("portal " .. S(PortalName() ~= nil))
    Rec("start " .. S(TeleportStart(PortalName(), nil, Hero())))
    armed = 1
    Rec("load " .. S(LoadGame("portal.sav")))
    Until(function() return ended and TrnName() == "meadow" and Hero() and Heroes() == 1 end, 300)
    Rec("ended " .. S(ended) .. " " .. Where())
    Finish()
end
CreateTask("Driver")
)LUA",
                                    early);
    EXPECT_EQ(result, "load 1;portal 1;start 1;load 1;ended 1 in meadow hero fresh;");
}

// One handler (the trader's mouse click) kills the hero, loads a save and saves: the save waits
// behind the load and holds the game the load brings, whose hero lives, as the same lines give
// from the scripts' turn once the load is over. A save asked while no load waits in a game whose
// hero is dead is refused.
TEST_F(SeamsGame, ASaveAskedBehindALoadIsNotRefusedForTheHeroTheLoadReplaces)
{
    const std::string result = Play(seamsgame::kGames + R"LUA(
function Clicked()
    go(Hero(), "damage", go(Hero(), "hp") + 10)
    answer = LoadGame("behind.sav")
    saved = SaveGame("C", "behind_c.sav")
end
function Driver()
    Frames(3)
    hurt = Hurt(100)
    SaveGame("B", "behind.sav")
    NewGame()
    Frames(3)
    go(Actor("trader"), "evOnMouseClick", "Clicked")
    go(Actor("trader"), "onMouseClick")
    Until(function() return Life() == "hurt" and Saved("behind_c.sav") end, 600)
    Rec("load " .. S(answer) .. " save " .. S(saved) .. " " .. Where())
    NewGame()
    Frames(3)
    LoadGame("behind_c.sav")
    Until(function() return Life() == "hurt" end, 300)
    Rec("back " .. Where())
    go(Hero(), "damage", go(Hero(), "hp") + 10)
    Rec("dead " .. S(SaveGame("D", "behind_d.sav")))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "load 1 save 1 in meadow hero hurt;back in meadow hero hurt;dead nil;");
}
