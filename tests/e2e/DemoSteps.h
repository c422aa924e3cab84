// Steps of the demo game played with real input, for the end-to-end tests that string them
// together: talking to the trader (his texts, the quest), buying from his shop, finishing the
// quest at him, taking an item that lies on the ground. Each step is a Lua function of the test's
// own main script and the list of real input phases it asks for, in order.
//
// The Lua side runs on top of e2e::kInputScript (Rec, A, Input, Aim, WaitDrawn, WaitFor) after
// the world's script (data\lua_scripts\world\world.lua) is loaded: put kTraderScript into the test
// script after the new game has started. A step function takes the number of its first phase and
// returns the number of the next step's first phase; it always uses the same count of phases
// (a phase it has no need for is never asked for), so that the C++ list of phases lines up:
//
//     local k = DemoTalkToTrader(1)        -- phases 1 .. kTalkPhases
//     k = DemoBuyFromTrader(k, "saber")    -- the next two
//     ...
//     k = DemoFinishQuestAtTrader(k)       -- kTalkPhases more
//
//     RunGameWithInput(display, dir, args,
//                      demosteps::Concat({demosteps::TalkToTraderInput(display, dir),
//                                         demosteps::BuyFromTraderInput(display, 0, 0), ...,
//                                         demosteps::FinishQuestAtTraderInput(display, dir)}));
//
// What a step saw is left in the Lua table `demo` (texts read, whether the trader's menu opened).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DemoHud.h"
#include "GameRunner.h"
#include "RealInput.h"
#include "TestUtil.h"

namespace demosteps {

// No script error, and no log line of a file looked for and not found or of a fault.
inline void ExpectCleanRun(const e2e::RunResult& r, const std::filesystem::path& dir)
{
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_TRUE(r.exited) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(std::filesystem::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    std::istringstream lines(r.log);
    for (std::string line; std::getline(lines, line);)
        for (const char* fault : {"no image", "not found", "annot open", "annot find", "issing", "rror", "ailed"})
            EXPECT_EQ(line.find(fault), std::string::npos) << line;
}

// A new game started the way the shell starts it: the world's scripts, the first location loaded
// by Intro (no movie), then the world's start.
inline constexpr const char* kNewGame = R"LUA(
dofile("data\\lua_scripts\\world\\world.lua")
function Intro(next) TerrainLoad() end
StartGame(WorldFirstLocation())
TerrainEnableEditor(0)
WorldStart()
)LUA";

// Helpers of the recording scripts: the distance on the ground, a wait of up to `limit` seconds
// of game time for done(), and a walk of the hero through the points given (x, z, x, z, ...),
// each leg within the path search's reach, until he is at the last or has left the location he
// started in.
inline constexpr const char* kWalk = R"LUA(
function Dist(p, q) return sqrt((p.x - q.x) * (p.x - q.x) + (p.z - q.z) * (p.z - q.z)) end
function Until(done, limit) local t = currentTime while not done() and currentTime < t + limit do NextTask() end return done() end
function Walk(...)
    local here = TrnName()
    for i = 1, arg.n, 2 do
        local x, z = arg[i], arg[i + 1]
        go(TraceActor(), "walk", {x = x, y = 0, z = z})
        Until(function() return TrnName() ~= %here or Dist(go(TraceActor(), "pos"), {x = %x, z = %z}) < 20 end, 20)
    end
end
)LUA";

// The 320 x 240 window of the real-input tests shows the game's 640 x 480 layout at half size.
// The text window of quests and dialogs (data\gui\world.guigen: 560 x 140 at (40, 8) from the
// lower left) has its close button at (464..552, 6..30) from its top.
constexpr int kTextCloseX = (40 + 508) / 2, kTextCloseY = (480 - 8 - 140 + 18) / 2;

// The trader's menu ("actor_list", 240 x 140 at (200, 180)): its list's first row (trade) is
// 24 high, from 36 below the window's top. His shop ("shop", 304 x 200 at (8, 8)): the shelf's
// 32-pixel cells from (8, 40) of the window's top left.
constexpr int kTradeRowX = (200 + 8 + 112) / 2, kTradeRowY = (480 - 180 - 140 + 36 + 12) / 2;
constexpr int kShelfCellX = (8 + 8 + 16) / 2, kShelfCellY = (480 - 8 - 200 + 40 + 16) / 2;
constexpr int kShelfCell = 32 / 2;
// The buy dialog a left click on a shelf's cell opens (the dialogs' template "sizeable" of
// data\gui\world.guigen, copied and sized to its lines) stands in the middle of the window,
// wherever the click fell. Its reference screen of 400 x 300 makes its scale 0.8 on the 320 x 240
// window, letters and all: the saber's dialog spans columns 127..192 and rows 77..162. From its
// bottom up: the side margin (20 x 0.8), the cancel line (the font's 16 rows x 0.55 x 0.8), the
// gap above it (2 x 0.8) and the buy line: the buy button spans rows 131..138, the cancel button
// 140..147; both span the dialog's width inside its margins, their texts centred on column 160.
constexpr int kDialogButtonX = 160, kBuyButtonY = 134, kCancelButtonY = 143;

// The phases of one talk: the click on the trader, then a click on the text window's button
// for each text he tells (at most three in one talk).
constexpr int kTalkTexts = 3;
constexpr int kTalkPhases = 1 + kTalkTexts;

// The Lua functions of the steps. DemoTalkToTrader(k): waits for the camera to rest, clicks on
// the trader (phase k) and waits until the hero has walked to him and a text opens; closes each
// text he tells with the button (phases k + 1 ..); a talk ends in his menu ("actor_list"), which
// the step leaves open. demo.texts is the count of texts read, demo.menu whether the menu opened.
inline constexpr const char* kTraderScript = R"LUA(
demo = { shows = 0, texts = 0, menu = nil }
-- Every opening of the text window is counted: closing one text may open the next in the same
-- frame, so that the window is never seen closed in between.
function DemoTextShown()
    if GUIVisible("text_view") == 1 then demo.shows = demo.shows + 1 end
end
GUIOnChangeVis("text_view", "DemoTextShown")

-- At a point `height` above the object's feet (a small thing lying on the ground).
function DemoAimLow(name, height)
    local o = go(name, "pos")
    AimAtPoint({x = o.x, y = o.y + height, z = o.z})
end

-- At the middle of the object's box (a small thing, or a chest), taken once the camera rests.
function DemoAimMiddle(object)
    RestingCamera()
    AimAtPoint(go(object, "boxMiddle", 0.5))
end

function DemoTextOpen() return GUIVisible("text_view") == 1 end

-- Closes the texts open one after the other with the phases k .. k + n - 1; the count read.
function DemoCloseTexts(k, n)
    local read = 0
    for i = 0, n - 1 do
        if not DemoTextOpen() then break end
        read = read + 1
        local shows = demo.shows
        Input(k + i, function() return not DemoTextOpen() or demo.shows > %shows end, 150)
        WaitDrawn(5)
    end
    return read
end

function DemoTalkToTrader(k)
    demo.texts = 0
    demo.menu = nil
    Aim("trader")
    if Input(k, DemoTextOpen, 600) then
        demo.texts = DemoCloseTexts(k + 1, 3)
        WaitFor(function() return GUIVisible("actor_list") == 1 end, 100)
        demo.menu = GUIVisible("actor_list") == 1
    end
    return k + 4
end

-- Finishing a quest at the trader is the same talk: he tells the outcome of each quest won (and
-- takes what was brought), and the reward lands at the hero's feet when its text is closed.
function DemoFinishQuestAtTrader(k) return DemoTalkToTrader(k) end

-- DemoBuyFromTrader(k, column, row): with the trader's menu open (after DemoTalkToTrader), a
-- click on its trade row (phase k) opens the shop beside the inventory; a right click on the
-- shelf's cell (phase k + 1) buys what lies there. demo.shop: the shop opened; demo.bought:
-- the hero holds the item named `wanted` afterwards.
function DemoBuyFromTrader(k, wanted)
    demo.shop = Input(k, function() return GUIVisible("shop") == 1 end, 300)
    WaitDrawn(5)
    demo.bought = Input(k + 1, function() return go(TraceActor(), "isItem", %wanted) end, 300)
    WaitDrawn(5)
    return k + 2
end

-- DemoTakeItemNear(k, name, p, held): takes the item lying nearest to the point p (x, z) whose file
-- name holds `name` ("battery" for data\items\world\battery.item): once the item rests, the
-- hero walks to stand beside it (60 east, never in front of it as the camera sees it), the step
-- aims at the middle of the item's box and its click (phase k) sends the hero to pick it up; it
-- waits until the hero holds an item of that code name and the item no longer lies in the
-- location. A click that went astray (it may have walked the hero off) is aimed anew from beside
-- the item. demo.item: the item found (nil: none lies there); demo.taken: the hero holds it
-- afterwards. held(), when given, tells instead whether the hero holds it (an item made for a
-- quest's reward goes by another code name).
function DemoItemNear(name, p)
    local best, bestDistance
    local all = ObjectList("OBJECT3D")
    for i = 1, getn(all) do
        if strfind(tostring(GetFileName(all[i])), name, 1, 1) then
            local q = go(all[i], "pos")
            local d = sqrt((q.x - p.x) * (q.x - p.x) + (q.z - p.z) * (q.z - p.z))
            if not bestDistance or d < bestDistance then best, bestDistance = all[i], d end
        end
    end
    return best
end
-- Waits until the object lies still (a dropped item may still fall or roll): its position the
-- same over five frames in a row (at most 300 frames).
function DemoAtRest(object)
    local last, still = nil, 0
    WaitFor(function()
        local p = go(%object, "pos")
        if p and last and abs(p.x - last.x) + abs(p.y - last.y) + abs(p.z - last.z) < 0.01 then
            still = still + 1
        else
            still = 0
        end
        last = p
        return still >= 5
    end, 300)
end
function DemoTakeItemNear(k, name, p, held)
    held = held or function() return go(TraceActor(), "isItem", %name) end
    demo.taken = nil
    demo.item = DemoItemNear(name, p)
    if demo.item then
        local item = demo.item
        local key = DemoObjectKey(item)
        local lies = function() return DemoObjectsNow()[%key] end
        local aim = function()
            if not %lies() then return end
            DemoAtRest(%item)
            local at = go(%item, "pos")
            Walk(at.x + 60, at.z)
            DemoAimMiddle(%item)
        end
        aim()
        demo.taken = Input(k, function()
            return %held() and not %lies()
        end, 600, aim)
    end
    return k + 1
end

-- The objects of the location now, as a set, and the count of objects not in such a set that
-- lie within reach of a point (a reward left at the hero's feet). An object is known by its id
-- and its file: a new object may take the id of one that left (a dead raider's).
function DemoObjectKey(id) return id .. " " .. tostring(GetFileName(id)) end
function DemoObjectsNow()
    local known = {}
    local all = ObjectList("OBJECT3D")
    for i = 1, getn(all) do known[DemoObjectKey(all[i])] = 1 end
    return known
end
function DemoNewObjectsNear(known, p, reach)
    local count = 0
    local all = ObjectList("OBJECT3D")
    for i = 1, getn(all) do
        local q = go(all[i], "pos")
        if not known[DemoObjectKey(all[i])] and sqrt((q.x - p.x) * (q.x - p.x) + (q.z - p.z) * (q.z - p.z)) < reach then
            count = count + 1
        end
    end
    return count
end
)LUA";

// The real input of DemoTalkToTrader: the aimed click on the trader, then the clicks on the
// text window's button.
inline std::vector<e2e::InputPhase> TalkToTraderInput(const e2e::VirtualDisplay& display,
                                                      const std::filesystem::path& dir)
{
    std::vector<e2e::InputPhase> phases{e2e::AimedClick(display, dir)};
    for (int i = 0; i < kTalkTexts; ++i) phases.push_back(e2e::ClickAt(display, kTextCloseX, kTextCloseY));
    return phases;
}

// The real input of DemoFinishQuestAtTrader: the same as a talk's.
inline std::vector<e2e::InputPhase> FinishQuestAtTraderInput(const e2e::VirtualDisplay& display,
                                                             const std::filesystem::path& dir)
{
    return TalkToTraderInput(display, dir);
}

// The real input of DemoBuyFromTrader: the trade row, then a right click on the shelf's cell
// (column, row from the top left).
inline std::vector<e2e::InputPhase> BuyFromTraderInput(const e2e::VirtualDisplay& display, int column, int row)
{
    return {e2e::ClickAt(display, kTradeRowX, kTradeRowY),
            e2e::ClickAt(display, kShelfCellX + column * kShelfCell, kShelfCellY + row * kShelfCell, true)};
}

// The real input of DemoTakeItemNear: the click on the middle of the item the step aimed at.
inline std::vector<e2e::InputPhase> TakeItemInput(const e2e::VirtualDisplay& display, const std::filesystem::path& dir)
{
    return {e2e::AimedClick(display, dir)};
}

// A new game of the demo world in a window of the virtual display, played with real input: the
// test's Lua helpers are put between the new game's start and each test's script.
class RealInputNewGame : public e2e::GameDirectory {
protected:
    explicit RealInputNewGame(std::string helpers) : helpers_(std::move(helpers)) {}

    void SetUp() override
    {
        GameDirectory::SetUp();
        if (HasFatalFailure()) return;
        std::string why;
        if (!display.Start(&why)) GTEST_SKIP() << why;
    }

    // Runs the world's new game with the script after it and the phases' input; returns what
    // the script recorded.
    std::string Play(const std::string& script, const std::vector<e2e::InputPhase>& phases)
    {
        Script("test_main.lua", std::string(e2e::kInputScript) + kNewGame + helpers_ + script);
        const e2e::RunResult r = e2e::RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"}, phases);
        ExpectCleanRun(r, dir.path());
        return testutil::ReadFile(dir / "result.txt");
    }

    e2e::VirtualDisplay display;

private:
    std::string helpers_;
};

// What the game tells the player, kept for the scripts of the shell's games: every line of the
// shell's message line, in capitals with "|" after each, in `said`; Said(part) tells whether one
// holds the text, SaidLike(pattern) whether one matches the pattern (1 or nil).
inline constexpr const char* kSaidScript = R"LUA(
said = ""
local shellSay = ShellSay
function ShellSay(text, seconds)
    said = said .. strupper(text) .. "|"
    shellSay(text, seconds)
end
function Said(part) if strfind(said, part, 1, 1) then return 1 end end
function SaidLike(pattern) if strfind(said, pattern) then return 1 end end
)LUA";

// NewGame() for the drivers of the shell's games: starts a new game by the shell's own request
// and waits until it is drawn.
inline constexpr const char* kShellNewGame = R"LUA(
function NewGame()
    WaitDrawn(2)
    ShellNewGame()
    WaitFor(function() return shell.inGame end, 3000)
    WaitDrawn(3)
end
)LUA";

// A game as the program runs it (the shell's main script, demohud::ShellMain) with the steps of
// the trader, the walk helpers and what the game tells the player (kSaidScript) at hand, and the
// test's script after them, whose Driver() runs as a task: NewGame() starts a new game by the
// shell's own request.
inline std::string ShellGame(const std::string& driver)
{
    return demohud::ShellMain() + kWalk + kTraderScript + kSaidScript + kShellNewGame + driver +
           "CreateTask(\"Driver\")\n";
}

// Shot(name) for the drivers of the shell's games: a screenshot, waited for until it is written.
inline constexpr const char* kShotScript = R"LUA(
function Shot(name)
    ScreenShot(name)
    while not Exists(name .. ".tga") do NextTask() end
end
)LUA";

// The shell's game (ShellGame) played with real input in a window of a virtual display of the
// test's own: a 320 x 240 window on a 640 x 480 screen unless other sizes are given. The test is
// skipped when the display cannot start. Play runs the driver (after the helpers given) with the
// phases, expects a clean run and answers what the script recorded; log keeps the game's output.
class RealInputShellGame : public e2e::GameDirectory {
protected:
    explicit RealInputShellGame(std::string helpers = {}, std::array<int, 2> window = {320, 240},
                                std::array<int, 2> screen = {640, 480})
        : helpers_(std::move(helpers)), window_(window), screen_(screen)
    {}

    void SetUp() override
    {
        GameDirectory::SetUp();
        if (HasFatalFailure()) return;
        std::string why;
        if (!display.Start(&why, screen_[0], screen_[1])) GTEST_SKIP() << why;
    }

    std::string Play(const std::string& driver, const std::vector<e2e::InputPhase>& phases)
    {
        Script("test_main.lua", ShellGame(helpers_ + driver));
        const e2e::RunResult r =
            e2e::RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"}, phases, 240.0, nullptr, window_);
        ExpectCleanRun(r, dir.path());
        log = r.log;
        return testutil::ReadFile(dir / "result.txt");
    }

    e2e::VirtualDisplay display;
    std::string log;

private:
    std::string helpers_;
    std::array<int, 2> window_, screen_;
};

// The phases of several steps, one after the other.
inline std::vector<e2e::InputPhase> Concat(const std::vector<std::vector<e2e::InputPhase>>& steps)
{
    std::vector<e2e::InputPhase> all;
    for (const auto& step : steps) all.insert(all.end(), step.begin(), step.end());
    return all;
}

} // namespace demosteps
