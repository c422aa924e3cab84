// End to end: the windows of the game's world (data\gui\world.guigen, opened by the HUD's keys)
// in the real game program under a virtual X server, driven by real keys and clicks: each HUD
// key opens its window and closes it again, the hi-tech bar's mender heals the hurt hero, the
// characteristics name the experience and the next level's goal, the world map lists the
// locations visited, the quest window shows a quest title that wraps on lines of its own, and a
// minute of play started the way the player starts it (the shell's menu, a new game) writes no
// script error and no log line of a missing file or a fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DemoHud.h"
#include "DemoSteps.h"
#include "GameRunner.h"
#include "RealInput.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace demowindows {

namespace fs = std::filesystem;
using e2e::InputPhase;
using e2e::RunResult;

using demohud::Point;
// The hi-tech bar's quick slot (bar at (536, 400) of 48 x 48, slot 8..40 from its top-left).
constexpr Point kQuickSlot{(536 + 24) / 2, (480 - 448 + 24) / 2};
// The shell's New game button.
constexpr Point kNewGameButton{160, 92};

// The walk helpers, and a trip through the gate.
const std::string kWalk = std::string(demosteps::kWalk) + R"LUA(
-- The meadow's gate, then back on the ruins' gate after stepping off it.
function ThroughTheGate()
    Walk(-20, -140, 280, -100, 350, -100)
    return Until(function() return TrnName() == "ruins" and TraceActor() ~= nil end, 20)
end
)LUA";

class DemoWindows : public demosteps::RealInputNewGame {
protected:
    DemoWindows() : RealInputNewGame(kWalk) {}

    InputPhase Key(const std::string& key) const { return demohud::Key(display, key); }
    InputPhase Click(Point p, bool right = false) const { return e2e::ClickAt(display, p.x, p.y, right); }
};

} // namespace demowindows

using namespace demowindows;

TEST_F(DemoWindows, EachHudKeyOpensItsWindowAndClosesItAgain)
{
    const std::string result = Play(demohud::HudWindowsDriver() + R"LUA(
function Driver()
    WaitDrawn(5)
    HudWindows(1)
    Finish()
end
CreateTask("Driver")
)LUA",
                                    demohud::HudKeys(display));
    EXPECT_EQ(result, demohud::HudWindowsRecord());
    demohud::ExpectHudWindowsDrawn(dir.path());
}

TEST_F(DemoWindows, TheMenderOfTheHiTechBarHealsTheHurtHero)
{
    // The hero is hurt; "h" opens the hi-tech bar, a click on its quick slot picks the mender
    // (and closes the bar), "i" opens the inventory and a right click on it uses the mender: the
    // hero's life is full again. The mender holds one charge (batteries charge it again): hurt
    // once more, the hero gets nothing from a second right click.
    const std::string result = Play(R"LUA(
function Driver()
    WaitDrawn(5)
    local hero = TraceActor()
    local full = go(hero, "actHpMax")
    go(hero, "damage", full / 2)
    WaitDrawn(2)
    Rec("hurt " .. A(go(hero, "hp") < full))
    Rec("bar " .. A(Input(1, function() return HeroGUIVis("hiTech") end, 400)))
    Rec("picked " .. A(Input(2, function() return not HeroGUIVis("hiTech") end, 400)))
    Rec("inventory " .. A(Input(3, function() return HeroGUIVis("inv") end, 400)))
    Rec("healed " .. A(Input(4, function() return go(hero, "hp") >= full end)))
    go(hero, "damage", full / 2)
    WaitDrawn(2)
    -- The second right click, sent once; "i" after it closes the inventory, so once the window is
    -- closed the click has been taken too.
    Signal("ready_5.txt")
    while not Exists("sent_5.txt") do NextTask() end
    Rec("closed " .. A(Input(6, function() return not HeroGUIVis("inv") end, 400)))
    Rec("spent " .. A(go(hero, "hp") < full))
    Finish()
end
CreateTask("Driver")
)LUA",
                                    {Key("h"), Click(kQuickSlot), Key("i"), Click(demohud::kInventoryFreeSpot, true),
                                     Click(demohud::kInventoryFreeSpot, true), Key("i")});
    EXPECT_EQ(result, "hurt 1;bar 1;picked 1;inventory 1;healed 1;closed 1;spent 1;");
}

TEST_F(DemoWindows, TheCharacteristicsNameTheExperienceAndTheNextLevelsGoal)
{
    // "c": beside the level the window names the hero's experience and the experience the next
    // level asks for, each on a line of its own.
    const std::string result = Play(R"LUA(
function Driver()
    WaitDrawn(5)
    Rec("open " .. A(Input(1, function() return HeroGUIVis("char") end, 400)))
    WaitDrawn(2)
    local exp, goal = tonumber(GUIObjText("char", "exp")), tonumber(GUIObjText("char", "expNext"))
    Rec(A(GUIObjText("char", "levelName")) .. " " .. A(GUIObjText("char", "level")) .. ", " ..
        A(GUIObjText("char", "expName")) .. " " .. A(exp) .. ", " .. A(GUIObjText("char", "expNextName")) .. " " ..
        A(goal and exp and goal > exp))
    Finish()
end
CreateTask("Driver")
)LUA",
                                    {Key("c")});
    EXPECT_EQ(result, "open 1;Level 1, Experience 0, Next level at 1;");
}

TEST_F(DemoWindows, TheWorldMapListsTheLocationsVisited)
{
    // Before the gate the map lists the meadow alone; in the ruins it lists both.
    const std::string result = Play(R"LUA(
function Places() return GUIObjText("world_map", "place1") .. "|" .. GUIObjText("world_map", "place2") .. "|" ..
                         GUIObjText("world_map", "place3") end
function MapOpen() return GUIVisible("world_map") == 1 end
function MapClosed() return GUIVisible("world_map") ~= 1 end
function Driver()
    WaitDrawn(5)
    Rec("open " .. A(Input(1, MapOpen, 400)) .. " " .. Places())
    Rec("closed " .. A(Input(2, MapClosed, 400)))
    Rec("through " .. A(ThroughTheGate()))
    WaitDrawn(5)
    Rec("open " .. A(Input(3, MapOpen, 400)) .. " " .. Places())
    Rec("closed " .. A(Input(4, MapClosed, 400)))
    Finish()
end
CreateTask("Driver")
)LUA",
                                    {Key("m"), Key("m"), Key("m"), Key("m")});
    EXPECT_EQ(result, "open 1 Meadow||;closed 1;through 1;open 1 Meadow|Ruins|;closed 1;");
}

TEST_F(DemoWindows, AMinuteOfPlayFromTheMenuIsClean)
{
    // The shell's main script as the program runs it, New game clicked and the intro skipped by
    // keys; a click on the ground walks the hero, the HUD's windows open and close by their
    // keys, the hero goes through the gate and stays a while in the ruins.
    Script("test_main.lua", demohud::ShellMain() + kWalk + demohud::HudWindowsDriver() + R"LUA(
function Driver()
    WaitDrawn(3)
    Rec("started " .. A(Input(1, function() return shell.inGame end, 3000)))
    Rec("in " .. A(TrnName()))
    local hero = TraceActor()
    local from = go(hero, "pos")
    local target = {x = from.x + 150, y = from.y, z = from.z}
    AimAtPoint(target)
    Rec("walked " .. A(Input(2, function() return Dist(go(hero, "pos"), target) < 25 end, 400)))
    HudWindows(3)
    Rec("through " .. A(ThroughTheGate()))
    local t = currentTime
    while currentTime < t + 20 do NextTask() end
    Rec("still " .. A(TrnName()))
    Finish()
end
CreateTask("Driver")
)LUA");
    // A click on New game, then (while the intro plays, when no script runs) keys that skip it.
    const InputPhase newGame = [this](const std::string& window) {
        EXPECT_TRUE(display.LeftClick(window, kNewGameButton.x, kNewGameButton.y));
        display.XdoTool({"sleep", "1.0"});
        for (int i = 0; i < 8; ++i) display.XdoTool({"key", "x", "sleep", "0.3"});
    };
    std::vector<InputPhase> phases{newGame, e2e::AimedClick(display, dir.path())};
    for (const InputPhase& key : demohud::HudKeys(display)) phases.push_back(key);
    const RunResult r = e2e::RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"}, phases);
    demosteps::ExpectCleanRun(r, dir.path());
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"),
              "started 1;in meadow;walked 1;" + demohud::HudWindowsRecord() + "through 1;still ruins;");
    demohud::ExpectHudWindowsDrawn(dir.path());
}

TEST_F(DemoWindows, AQuestTitleThatWrapsPushesTheNextQuestDown)
{
    // The trader tells his quests; the quest window ("q") lists them, each title in a row made
    // from the list's template (224 x 20 on the 640 x 480 layout, 112 x 10 in this window, less
    // than a line of the font). The raider's title is wider than the row and wraps: every line
    // of it must show, and the next row must begin below its last line. In the picture the list's
    // text is then bands of rows, none taller than the glyphs of the window's title; left of the
    // titles stand the open quests' marks.
    const std::string result = Play(std::string(demosteps::kTraderScript) + R"LUA(
-- The windows' font, as the shell assigns it.
AssignCFont(CreateFont("data\\bitmap\\demo_font.tga", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:!?-' "))
function Driver()
    WaitDrawn(5)
    local phase = DemoTalkToTrader(1)
    Rec("texts " .. demo.texts)
    GUIVisible("actor_list", 0)
    WaitDrawn(3)
    Rec("quests " .. A(Input(phase, function() return GUIVisible("tasks") == 1 end, 400)))
    WaitDrawn(3) ScreenShot("quests")
    while not Exists("quests.tga") do NextTask() end
    Finish()
end
CreateTask("Driver")
)LUA",
                                    demosteps::Concat({demosteps::TalkToTraderInput(display, dir.path()), {Key("q")}}));
    EXPECT_EQ(result, "texts 3;quests 1;");
    e2e::Picture p;
    ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / "quests.tga"), &p));
    ASSERT_EQ(p.width, 320);
    // The runs of rows that hold light (text) pixels between the columns, top to bottom: first
    // and last row of each.
    const auto bands = [&p](int left, int right, int top, int bottom) {
        std::vector<std::pair<int, int>> found;
        for (int y = top; y < bottom; ++y) {
            bool text = false;
            for (int x = left; x < right && !text; ++x) {
                const std::uint32_t c = p.At(x, y);
                text = (c >> 16 & 0xff) > 0x90 && (c >> 8 & 0xff) > 0x90 && (c & 0xff) > 0x90;
            }
            if (!text) continue;
            if (!found.empty() && found.back().second == y - 1)
                found.back().second = y;
            else
                found.emplace_back(y, y);
        }
        return found;
    };
    // The window's title "QUESTS", centred over its top edge (row 20): one line of the font.
    const auto title = bands(60, 120, 8, 34);
    ASSERT_EQ(title.size(), 1u);
    const int glyphHeight = title[0].second - title[0].first + 1;
    ASSERT_GE(glyphHeight, 6);
    // The list "tasks": x 16..239, y 70..209 of the 640 x 480 layout (the window's top edge at
    // 40, the list's 30 below it).
    const auto rows = bands(8, 120, 35, 105);
    std::ostringstream seen;
    for (const auto& [first, last] : rows) seen << first << ".." << last << " ";
    EXPECT_GE(rows.size(), 2u) << "the wrapped title's lines: " << seen.str();
    for (const auto& [first, last] : rows)
        EXPECT_LE(last - first + 1, glyphHeight) << "a line drawn over another: " << seen.str();
    // Each quest's row begins with its mark, an open quest's a gold ring, left of the titles.
    const int rings = e2e::CountIn(p, 8, 35, 18, 105, [](std::uint32_t c) {
        return (c >> 16 & 0xff) > 120 && (c >> 8 & 0xff) > 100 && (c & 0xff) < 100;
    });
    EXPECT_GE(rings, 6) << "the open quests' rings";
}
