// End to end: a game played through its flow in the real game program, headless. StartGame runs
// the script's Intro, which loads the first location; _Teleport carries the hero to a named point
// of a second location in the next frame; the first location is unloaded after the second travel
// that leaves it behind; the hero's death reaches the script's HudText once; EndGame(1) frees the
// game and runs the script's Menu, and EndGame() does the same in the next frame. Freeing the
// locations from a GUI handler waits for the game's update.
#include <gtest/gtest.h>

#include "GameRunner.h"
#include "TestUtil.h"
#include "TravelScene.h"
#include "tools/gui/GuiGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace gameflowgame {

namespace fs = std::filesystem;
using e2e::RunGame;
using e2e::RunResult;

// Failed checks add their names to a list, and Driver prints it only at its end, so one run
// reports them together. The code outside functions runs while the script loads; Driver then lets
// a frame pass with NextTask(), which separates "not yet" from "in the next frame". After the
// travel to fc the index is 2 of 2, not 3 of 3, because fa is gone. The wait for the death text
// gives up after 20 frames, and five more frames follow so that a repeated text would be counted.
// The raw string keeps each double backslash, which Lua reads as one.
const char* const kFlowScript = R"LUA(checks = {}
local function check(name, ok)
    if not ok then tinsert(checks, name) end
end

hud = {}
function HudText(text, time, colour, flag, extra)
    tinsert(hud, {text = text, time = time})
end
intros = 0
function Intro(how)
    intros = intros + 1
    introArg = how
    if how == "TerrainLoad" then TerrainLoad() end
end
menus = 0
function Menu()
    menus = menus + 1
end

StartGame("data\\locations\\fa\\fa.trn")
check("intro once with its loader", intros == 1 and introArg == "TerrainLoad")
check("first location", TerrainLoaded() == 1 and TrnName() == "fa")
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

function Driver()
    NextTask()
    local index, count = GetTrnId()
    check("one loaded", index == 1 and count == 1)

    _Teleport("data\\locations\\fb\\fb.trn", "arrival")
    check("not before the next frame", TrnName() == "fa")
    NextTask()
    check("second location in the next frame", TrnName() == "fb")
    index, count = GetTrnId()
    check("first one kept for one more travel", index == 2 and count == 2)
    hero = FindHero()
    check("hero came along", hero ~= nil)
    if hero ~= nil then
        local p = go(hero, "pos")
        print("hero at " .. p.x .. " " .. p.z)
        check("hero at the named point", abs(p.x - 75) < 1 and abs(p.z + 25) < 1)
    end

    _Teleport("data\\locations\\fc\\fc.trn", "arrival")
    NextTask()
    check("third location", TrnName() == "fc")
    index, count = GetTrnId()
    print("after the second travel " .. index .. " of " .. count)
    check("first location unloaded", index == 2 and count == 2)
    _Teleport("data\\locations\\fd\\fd.trn", "arrival")
    NextTask()
    index, count = GetTrnId()
    check("fourth location, second unloaded", TrnName() == "fd" and index == 2 and count == 2)

    hero = FindHero()
    check("hero still along", hero ~= nil)
    if hero ~= nil then
        go(hero, "damage", 1000000)
        local waited = 0
        while getn(hud) == 0 and waited < 20 do NextTask() waited = waited + 1 end
        for i = 1, 5 do NextTask() end
        check("death shown once", getn(hud) == 1)
        if getn(hud) > 0 then
            print("death text " .. hud[1].text .. " " .. hud[1].time)
            check("death line", hud[1].text == Str("msg.heroIsDead") and hud[1].time == 50000)
        end
    end

    EndGame(1)
    check("menu at once", menus == 1)
    check("nothing loaded after the end", TerrainLoaded() == nil)

    StartGame("data\\locations\\fa\\fa.trn")
    check("second game", intros == 2 and TrnName() == "fa")
    EndGame()
    check("not ended before the next frame", menus == 1 and TerrainLoaded() == 1)
    NextTask()
    check("ended in the next frame", menus == 2 and TerrainLoaded() == nil)

    if getn(checks) > 0 then
        for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    end
    print("flow done")
    Exit()
end
CreateTask("Driver")
)LUA";

// gtest builds a new fixture object, and with it a new dir, for each test, so the two
// test_main.lua scripts and their logs do not mix.
class GameFlowGame : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no game starts without its
    // locations. The flow test needs all four, one to start in and three to travel to; the handler
    // test loads only fa and fb.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(e2e::WriteTravelGame(dir.path(), {"fa", "fb", "fc", "fd"}, &error)) << error;
    }
    // Lives until the fixture is destroyed, after the test body, so the expectations can still
    // read what the game wrote.
    testutil::TempDir dir;
};

} // namespace gameflowgame

using namespace gameflowgame;

// The script does the checking inside the game; this side judges only the finished process, its
// files and its log.
TEST_F(GameFlowGame, StartsTravelsShowsTheDeathAndEnds)
{
    testutil::WriteFile(dir / "test_main.lua", kFlowScript);
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    // Ends the test at a timeout, as a run cut short would also fail the expectations below and
    // hide the cause.
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    // The text after << is evaluated only when the expectation fails, so the error log is read
    // only if it exists.
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;
    // Needed beside the search above: a script that stopped halfway would report no failed check.
    // The reverse holds too, since "flow done" is printed even after failed checks.
    EXPECT_NE(r.log.find("flow done"), std::string::npos) << r.log;
}

// The window exists only to give the script a visibility change whose handler runs inside the
// GUIVisible call.
TEST_F(GameFlowGame, FreeingTheLocationsFromAGuiHandlerWaitsForTheGamesUpdate)
{
    GeneratedGuiImage background;
    background.file = "data\\gui\\w_bg";
    background.colour = 0x202020;
    // y is the image's lower edge, counted down from the window's top: 60 with a height of 60
    // covers rows 0 to 59, the whole window.
    background.y = 60, background.w = 80, background.h = 60;
    background.screenW = 320, background.screenH = 240;
    GeneratedGuiWindow window;
    // The script addresses the window by this name, in GUIOnChangeVis and GUIVisible, and by its
    // path only in AddGUI.
    window.name = "w";
    window.screenSize = std::array<int, 2>{320, 240};
    window.size = std::array<int, 2>{80, 60};
    // The list takes a copy, so the background must be filled in before this line.
    window.images = {background};
    std::string error;
    ASSERT_TRUE(WriteGeneratedGuiWindow(window, dir.str(), "data\\gui\\w.gui", &error)) << error;

    // OnVis stores the location name it sees in the global "inside", which the code after
    // GUIVisible compares with "fa". A frame later the count must be 1: with the load done but the
    // freeing lost, fa would still be there beside fb.
    testutil::WriteFile(dir / "test_main.lua", R"LUA(checks = {}
local function check(name, ok)
    if not ok then tinsert(checks, name) end
end
TerrainLoad("data\\locations\\fa\\fa.trn")
check("loaded", TerrainLoaded() == 1)
AddGUI("data\\gui\\w.gui")
function OnVis()
    TrnMngrFree()
    TerrainLoad("data\\locations\\fb\\fb.trn")
    inside = TrnName()
end
GUIOnChangeVis("w", "OnVis")
GUIVisible("w", 1)
check("handler ran", inside ~= nil)
check("the location stays while the handler runs", inside == "fa" and TrnName() == "fa")
function Driver()
    NextTask()
    local index, count = GetTrnId()
    check("freed and loaded in the game's update", TrnName() == "fb" and count == 1)
    if getn(checks) > 0 then
        for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    end
    print("handler done")
    Exit()
end
CreateTask("Driver")
)LUA");
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;
    // Shows that Driver got past its NextTask() and reached its last lines.
    EXPECT_NE(r.log.find("handler done"), std::string::npos) << r.log;
}
