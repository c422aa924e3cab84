// End to end: the game's world (data\lua_scripts\world\world.lua and the data generated from
// data\locations\world.locgen, data\actors\world.actorgen, data\quests\world.questgen and
// data\gui\world.guigen) in the real game program. A new game starts the way the shell starts it
// (StartGame with the rules file's first location, the location loaded by Intro, then
// WorldStart); the scripts of these tests only watch and record. Where the player's mouse
// matters the game runs under a virtual X server with real clicks.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "DemoSteps.h"
#include "GameRunner.h"
#include "LocationProjection.h"
#include "RealInput.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace demoworld {

namespace fs = std::filesystem;
using e2e::RunGame;
using e2e::RunResult;

// The start of a new game as the shell makes it, and the helpers of the recording scripts.
// The new game's start with the walk helpers, and two more helpers of the recording scripts.
const std::string kNewGame = std::string(demosteps::kWalk) + R"LUA(
function S(v) if v == nil then return "nil" end return tostring(v) end
function Seconds(s) local t = currentTime while currentTime < t + s do NextTask() end end
)LUA" + demosteps::kNewGame;

// No script error, and no line of the log about a file looked for and not found or a fault. The
// loading screen is the shell's picture, not the world's: its line does not count here.
void ExpectCleanRun(const RunResult& r, const fs::path& dir)
{
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    std::istringstream lines(r.log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("data\\bitmap\\load_screen") != std::string::npos) continue;
        for (const char* fault : {"no image", "not found", "annot open", "annot find", "issing", "rror"})
            EXPECT_EQ(line.find(fault), std::string::npos) << line;
    }
}

class DemoWorld : public e2e::GameDirectory {
protected:
    // Runs the script after the new game's start and returns what it recorded in result.txt.
    std::string Play(const std::string& script)
    {
        Script("test_main.lua", std::string("log = \"\"\nfunction Rec(s) log = log .. s .. \";\" end\n") +
                                    "function Finish() writeto(\"result.txt\") write(log) writeto() Exit() end\n" +
                                    kNewGame + script);
        const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
        ExpectCleanRun(r, dir.path());
        return testutil::ReadFile(dir / "result.txt");
    }
};

} // namespace demoworld

using namespace demoworld;

TEST_F(DemoWorld, TheFirstLocationLoadsWithEveryoneInPlace)
{
    const std::string result = Play(R"LUA(
function Driver()
    Seconds(1)
    local hero = TraceActor()
    Rec("location " .. S(TrnName()))
    Rec("hero " .. S(hero ~= nil and Actor("hero") == hero))
    for _, name in {"trader", "raider"} do Rec(name .. " " .. S(Actor(name) ~= nil)) end
    Rec("chests " .. CountGameObjects("CHEST") .. " mines " .. CountGameObjects("MINE"))
    Rec("hud " .. S(GUIVisible("world_hud")))
    local quests = ListQuests()
    Rec("quests " .. getn(quests) .. " " .. S(quests[1]))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "location meadow;hero 1;trader 1;raider 1;chests 1 mines 1;hud 1;"
                      "quests 2 data\\quests\\world\\raider.qst;");
}

TEST_F(DemoWorld, RunModeAnswersTheRunFlagAScriptSets)
{
    // The flag, not whether the hero moves: he stands when it is set and runs on when it is
    // cleared, and reads back what was set each time.
    const std::string result = Play(R"LUA(
function Driver()
    Seconds(0.5)
    Rec("standing " .. S(RunMode()))
    Rec("set " .. S(RunMode(1)) .. " " .. S(RunMode()))
    go(TraceActor(), "walk", {x = -100, y = 0, z = 0}, 1)
    Seconds(0.3)
    Rec("moving " .. S(RunMode()))
    Rec("cleared " .. S(RunMode(0)) .. " " .. S(RunMode()))
    Seconds(0.3)
    Rec("then " .. S(RunMode()))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "standing nil;set 1 1;moving 1;cleared nil nil;then nil;");
}

TEST_F(DemoWorld, MainThemeAnswersNilWhileTheRulesNameTheOutrosMusic)
{
    // The rules' theme is the music the game plays after the outro; no script sets a theme of
    // the game's own, so MainTheme has none to report.
    const std::string result = Play(R"LUA(
function Driver()
    Seconds(0.2)
    Rec("theme " .. S(MainTheme()) .. " " .. S(MainTheme(1, "x")))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "theme nil nil;");
}

TEST_F(DemoWorld, TheRaiderAttacksTheHeroWhoComesNear)
{
    // The hero walks towards the raider and stops short of it: the raider, hearing him, comes
    // and strikes; the hero's life falls. The hero strikes back only once attacked, and the
    // raider's blows may miss him: on a loaded machine his answer once felled the raider before
    // a blow of it had landed. A raider fallen by the hero's hand attacked him too.
    const std::string result = Play(R"LUA(
function Driver()
    Seconds(0.5)
    local hero, raider = TraceActor(), Actor("raider")
    local full = go(hero, "hp")
    local start = go(raider, "pos")
    Walk(-100, 0, 50, 200)
    local fought = Until(function()
        return go(hero, "hp") < full or Actor("raider") == nil or go(%raider, "hp") <= 0
    end, 30)
    Rec("fought " .. S(fought ~= nil))
    Rec("raider came " .. S(Actor("raider") == nil or Dist(go(raider, "pos"), start) > 50))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "fought 1;raider came 1;");
}

TEST_F(DemoWorld, TheGatesCarryTheHeroToTheRuinsAndBack)
{
    // The hero walks onto the meadow's gate and arrives on the ruins' gate; once he has stepped
    // off it and onto it again he is back on the meadow's gate, and both locations are on the
    // world map.
    const std::string result = Play(R"LUA(
function There(name) return function() return TrnName() == name and TraceActor() ~= nil end end
function Driver()
    Seconds(0.5)
    Walk(-20, -140, 280, -100, 350, -100)
    Rec("ruins " .. S(Until(There("ruins"), 20) ~= nil))
    Seconds(1)
    Rec("on the ruins' gate " .. S(Dist(go(TraceActor(), "pos"), {x = -300, z = -300}) < 40))
    Walk(-100, -100, -300, -300)
    Rec("meadow " .. S(Until(There("meadow"), 20) ~= nil))
    Seconds(1)
    Rec("on the meadow's gate " .. S(Dist(go(TraceActor(), "pos"), {x = 350, z = -100}) < 40))
    local visited = ListTrnVisited()
    local names = ""
    for i = 1, getn(visited) do names = names .. " " .. visited[i].nameVis end
    Rec("visited" .. names)
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "ruins 1;on the ruins' gate 1;meadow 1;on the meadow's gate 1;visited Meadow Ruins;");
}

namespace demoworld {

// The same start with real clicks: the game in a 320 x 240 window of a virtual display.
class DemoWorldRealInput : public DemoWorld {
protected:
    void SetUp() override
    {
        DemoWorld::SetUp();
        if (HasFatalFailure()) return;
        std::string why;
        if (!display.Start(&why)) GTEST_SKIP() << why;
    }

    std::string PlayWithInput(const std::string& script, const std::vector<e2e::InputPhase>& phases)
    {
        Script("test_main.lua", std::string(e2e::kInputScript) + kNewGame + script);
        const RunResult r = e2e::RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"}, phases);
        EXPECT_TRUE(r.exited) << r.log;
        ExpectCleanRun(r, dir.path());
        return testutil::ReadFile(dir / "result.txt");
    }

    e2e::InputPhase ClickAimed() const { return e2e::AimedClick(display, dir.path()); }
    e2e::InputPhase Click(int x, int y) const
    {
        return [this, x, y](const std::string& window) { EXPECT_TRUE(display.LeftClick(window, x, y)); };
    }

    e2e::VirtualDisplay display;
};

} // namespace demoworld

TEST_F(DemoWorldRealInput, AClickOnTheGroundWalksTheHeroThereAndTheCameraFollows)
{
    // The script aims at a point of open grass 200 units east of the hero, seen through the
    // resting camera; the click sends the hero there.
    const std::string result = PlayWithInput(R"LUA(
function Driver()
    Seconds(0.5)
    local hero = TraceActor()
    local from = go(hero, "pos")
    local target = {x = from.x + 200, y = from.y, z = from.z}
    AimAtPoint(target)
    local camera = CameraPos()
    Rec("walked " .. A(Input(1, function() return Dist(go(hero, "pos"), target) < 25 end, 400)))
    -- The camera closes a tenth of its gap a frame: on a slow machine it trails the hero further.
    RestingCamera()
    Rec("camera followed " .. A(CameraPos().x - camera.x > 100))
    Finish()
end
CreateTask("Driver")
)LUA",
                                             {ClickAimed()});
    EXPECT_EQ(result, "walked 1;camera followed 1;");
}

TEST_F(DemoWorldRealInput, TheTraderGivesTheQuestAndRewardsItsEnd)
{
    // A click on the trader: the hero walks to him and hears his three texts (the raider's task,
    // the dagger's and the greeting), each closed by a click on the text window's button; the
    // talk ends in his menu. The raider's death wins its quest; a second click on the trader
    // tells the outcome (one text: the dagger is not brought) and leaves one reward at the
    // hero's feet.
    const std::string result = PlayWithInput(std::string(demosteps::kTraderScript) + R"LUA(
function WorldRaiderGlory() gloried = 1 end
function Driver()
    Seconds(0.5)
    local phase = DemoTalkToTrader(1)
    Rec("texts " .. demo.texts .. " menu " .. A(demo.menu))
    GUIVisible("actor_list", 0)
    go("raider", "damage", 100000)
    WaitFor(function() return gloried end, 200)
    Rec("gloried " .. A(gloried))
    local known = DemoObjectsNow()
    DemoTalkToTrader(phase)
    WaitDrawn(5)
    Rec("texts " .. demo.texts .. " menu " .. A(demo.menu))
    Rec("rewards " .. DemoNewObjectsNear(known, go(TraceActor(), "pos"), 100))
    Finish()
end
CreateTask("Driver")
)LUA",
                                             demosteps::Concat({demosteps::TalkToTraderInput(display, dir.path()),
                                                                demosteps::TalkToTraderInput(display, dir.path())}));
    EXPECT_EQ(result, "texts 3 menu 1;gloried 1;texts 1 menu 1;rewards 1;");
}

TEST_F(DemoWorldRealInput, TheTraderTakesBackTheDaggerTheRaiderDropsForAReward)
{
    // The raider dies where it stands and leaves the trader's dagger; the hero walks near and a
    // click on the dagger takes it, which wins the dagger's quest. Back at the trader, a click
    // on him tells both outcomes: he takes the dagger and leaves two rewards.
    const std::string result = PlayWithInput(std::string(demosteps::kTraderScript) + R"LUA(
function WorldDaggerGlory() found = 1 end
function Dagger()
    local all = ObjectList("OBJECT3D")
    for i = 1, getn(all) do
        if strfind(tostring(GetFileName(all[i])), "dagger") then return all[i] end
    end
end
function Driver()
    Seconds(0.5)
    local hero = TraceActor()
    local phase = DemoTalkToTrader(1)
    Rec("texts " .. demo.texts)
    GUIVisible("actor_list", 0)
    local raider = go("raider", "pos")
    go("raider", "damage", 100000)
    Rec("dropped " .. A(Until(function() return Dagger() end, 20) ~= nil))
    local dagger = Dagger()
    local at = go(dagger, "pos")
    Walk(at.x, at.z + 60)
    DemoAimLow(dagger, 5)
    Rec("taken " .. A(Input(phase, function() return go(TraceActor(), "isItem", "dagger") end, 600)))
    Rec("found " .. A(found))
    Walk(-180, -120)
    local known = DemoObjectsNow()
    DemoTalkToTrader(phase + 1)
    Rec("texts " .. demo.texts .. " menu " .. A(demo.menu))
    Rec("dagger " .. A(go(hero, "isItem", "dagger")))
    Rec("rewards " .. DemoNewObjectsNear(known, go(hero, "pos"), 100))
    Finish()
end
CreateTask("Driver")
)LUA",
                                             demosteps::Concat({demosteps::TalkToTraderInput(display, dir.path()),
                                                                {ClickAimed()},
                                                                demosteps::TalkToTraderInput(display, dir.path())}));
    EXPECT_EQ(result, "texts 3;dropped 1;taken 1;found 1;texts 2 menu 1;dagger nil;rewards 2;");
}

TEST_F(DemoWorldRealInput, TheChestBrokenByClicksLeavesABatteryTakenByAClick)
{
    // The hero walks beside the strongbox; clicks on it strike until it breaks and drops its
    // battery; once the battery rests, a click on it sends the hero to pick it up (the hero
    // carries batteries from the start: the step waits until this one has left the ground).
    // The meadow's raider leaves first: by the battery the hero is within its hearing, and
    // whether it comes before the click or after depends on the machine's speed; a hero who
    // answers its attack takes each click as one more strike at it, not as the way to the
    // battery.
    const std::string result =
        PlayWithInput(std::string(demosteps::kTraderScript) + R"LUA(
function Driver()
    Seconds(0.5)
    RemoveObject(Actor("raider"))
    Rec("raider gone " .. A(Until(function() return Actor("raider") == nil end, 5)))
    local chest = DemoItemNear("strongbox", {x = -100, z = 250})
    Rec("chest " .. A(chest ~= nil))
    local at = go(chest, "pos")
    Walk(at.x + 60, at.z)
    DemoAimMiddle(chest)
    Rec("broken " .. A(Input(1, function() return not go(%chest, "isAlive") end, 600)))
    Rec("battery lies " .. A(Until(function() return DemoItemNear("battery", %at) end, 20) ~= nil))
    DemoTakeItemNear(2, "battery", at)
    Rec("taken " .. A(demo.taken))
    Rec("holds " .. A(go(TraceActor(), "isItem", "battery")))
    Finish()
end
CreateTask("Driver")
)LUA",
                      demosteps::Concat({{ClickAimed()}, demosteps::TakeItemInput(display, dir.path())}));
    EXPECT_EQ(result, "raider gone 1;chest 1;broken 1;battery lies 1;taken 1;holds 1;");
}

TEST_F(DemoWorldRealInput, ABatteryBesideTheHeroJoinsHisPurseAtAClick)
{
    // A battery lies beside the hero, within his reach: a click on it takes it at once, and it
    // joins the stack of his purse (the purse's label counts more batteries), which disposes of
    // the battery picked up. The pick-up must end there, the battery gone from the ground.
    const std::string result = PlayWithInput(std::string(demosteps::kTraderScript) + R"LUA(
function Driver()
    Seconds(0.5)
    local hero = TraceActor()
    local before = tonumber(GUIObjText("inv", "money"))
    local p = go(hero, "pos")
    local battery = CreateObject("data\\items\\world\\battery.item")
    Place(battery, {x = p.x + 15, y = p.y, z = p.z})
    DemoAtRest(battery)
    local key = DemoObjectKey(battery)
    DemoAimMiddle(battery)
    Rec("taken " .. A(Input(1, function() return not DemoObjectsNow()[%key] end, 300)))
    WaitDrawn(2)
    Rec("purse " .. A(tonumber(GUIObjText("inv", "money")) > before))
    Finish()
end
CreateTask("Driver")
)LUA",
                                             {ClickAimed()});
    EXPECT_EQ(result, "taken 1;purse 1;");
}

TEST_F(DemoWorldRealInput, TheWheelAndTheCommaAndFullStopKeysTurnTheCameraAroundTheHero)
{
    // The camera follows the hero: a wheel notch either way and the keys , and . turn it about
    // him (its yaw changes, he stays in the middle of the view).
    const std::string result = PlayWithInput(R"LUA(
function Yaw() return CameraRy() end
function Turned(from) return function() return abs(CameraRy() - %from) > 0.02 end end
function Driver()
    Seconds(0.5)
    for k = 1, 4 do
        RestingCamera()
        Rec(A(Input(k, Turned(Yaw()), 300)))
    end
    Finish()
end
CreateTask("Driver")
)LUA",
                                             {e2e::WheelAt(display, 160, 120, 5), e2e::WheelAt(display, 160, 120, 4),
                                              e2e::KeyStroke(display, "comma"), e2e::KeyStroke(display, "period")});
    EXPECT_EQ(result, "1;1;1;1;");
}
