// A minute of the demo game against the engine's empty frame, both timed frame by frame in the
// same run.
//
//     taskset -c 6,7 build/bench/bench_demo_minute [--seconds N] [--runs N]
//
// The game side starts the shell as the player does (data\lua_scripts\_main.lua), presses its
// New game (ShellNewGame: the intro movie, the first location, the world's start) and then plays
// N seconds of game time (60 unless --seconds says otherwise) through the world's and the
// shell's own functions and the engine's script functions: the hero walks towards the raider,
// who comes for him, and his fighter's AI fights the raider; he walks to the chest and breaks it,
// walks to the trader and reads the trader's words in the text window, opens and closes the
// HUD's windows (inventory, characteristics, hi-tech, quest list, world map), walks through the
// gate to the ruins and fights the prowler there, saves with the key bar's quick save and walks
// back through the gate to the meadow. A talk and an attack are started in the game by a click on
// the character only, which a headless run has no way to make: the hero's AI strikes the enemies,
// the chest is broken by its `damage` method, and the text window is opened with the trader's
// greeting. The steps and the game time each was reached at are written to "steps.txt" and
// printed; a minute ends where its time is up, wherever the steps are.
//
// The floor side runs the same game program in the same window with a main script that loads
// nothing: each frame is the engine's frame with nothing to draw but the clear and the present.
//
// Both sides take their frame times the same way: the script's Render callback, called once each
// drawn frame, reads the scripts' wall clock (`clock`) and writes the time since the last frame
// to "frames.txt", from the first frame of the minute to the last. Both run in a fresh directory
// holding a copy of the demo data, with settings and saves of their own (removed before every
// run, so each game makes its profile anew), in a 640 x 480 window (the size the HUD is laid out
// for). With more than one run they take turns: the game first in odd runs, the floor first in
// even ones.
//
// Prints every run (frames, median and 99th percentile of the frame time, peak memory from
// wait4's ru_maxrss) and a table of the game's figures against the floor's of the same run with
// the ratios, and the load average before and after.
// (SDL_VIDEODRIVER=offscreen, ALSOFT_DRIVERS=null and LP_NUM_THREADS=2 unless already set.)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"

namespace fs = std::filesystem;

namespace {

using benchprocess::ProcessRun;

constexpr const char* kWho = "bench_demo_minute";
constexpr const char* kGameScript = "minute_game.lua";
constexpr const char* kFloorScript = "minute_floor.lua";
constexpr const char* kFramesFile = "frames.txt";
constexpr const char* kStepsFile = "steps.txt";

// The frame recorder both sides share. BenchStartAtNextFrame(seconds) starts the minute at the
// next drawn frame; from then on BenchFrame, called in every Render, writes the wall-clock time
// since the frame before in microseconds, and ends the game once the minute's game time is over.
const char* const kRecorder = R"LUA(
bench = { pending = nil, start = nil, stop = nil, last = nil, frames = nil, steps = nil }

function BenchStartAtNextFrame(seconds)
    bench.pending = seconds
end

function BenchFrame()
    if bench.pending then
        bench.frames = openfile("frames.txt", "w")
        bench.start = currentTime
        bench.stop = currentTime + bench.pending
        bench.pending = nil
        bench.last = clock()
        return
    end
    if not bench.start then return end
    local now = clock()
    write(bench.frames, format("%.1f\n", (now - bench.last) * 1000000))
    bench.last = now
    if currentTime >= bench.stop then
        bench.start = nil
        closefile(bench.frames)
        if bench.steps then closefile(bench.steps) end
        bench.steps = nil
        Exit()
    end
end
)LUA";

// The floor: no data, no windows, no location.
std::string FloorScript(int seconds)
{
    return std::string(kRecorder) + "function Render() BenchFrame() end\nBenchStartAtNextFrame(" +
           std::to_string(seconds) + ")\n";
}

// The game: the shell and its New game, then the scripted minute.
const char* const kMinute = R"LUA(
dofile("data\\lua_scripts\\_main.lua")
local shellRender = Render
function Render() BenchFrame() shellRender() end

-- A line of steps.txt: the game time since the minute began, and what happened (nothing once the
-- minute is over).
function Say(text)
    if not bench.steps then return end
    write(bench.steps, format("%6.1f s  %s\n", currentTime - (bench.start or currentTime), text))
end

function WaitSeconds(s)
    local t = currentTime
    while currentTime < t + s do NextTask() end
end

-- The hero is within reach of (x, z) on the ground; nil without a hero.
function Near(x, z, reach)
    local hero = TraceActor()
    if not hero then return nil end
    local p = go(hero, "pos")
    return (p.x - x) * (p.x - x) + (p.z - z) * (p.z - z) < reach * reach
end

-- Walks the hero through the points (x, z, x, z, ...), each leg until he is within 25 units of
-- its end or 20 seconds have gone, or until he has left the location he started in.
function WalkThrough(points)
    local here = TrnName()
    for i = 1, getn(points), 2 do
        local x, z = points[i], points[i + 1]
        if TraceActor() then go(TraceActor(), "walk", {x = x, y = 0, z = z}) end
        local t = currentTime
        while TrnName() == here and not Near(x, z, 25) and currentTime < t + 20 do NextTask() end
        if TrnName() ~= here then return end
    end
end

function Alive(name)
    local actor = Actor(name)
    return actor and go(actor, "isAlive")
end

function Chest()
    local all = ObjectList("OBJECT3D")
    for i = 1, getn(all) do
        if go(all[i], "isType", "CHEST") then return all[i] end
    end
    return nil
end

-- The enemy hears the hero coming through the points and attacks; the hero's fighter AI strikes
-- back. Tells how the fight ended and the lowest the hero's life fell to.
function Fight(name, points)
    local hero = TraceActor()
    local full = go(hero, "hp")
    local lowest = full
    WalkThrough(points)
    local t = currentTime
    while Alive(name) and currentTime < t + 20 do
        lowest = min(lowest, go(hero, "hp"))
        NextTask()
    end
    Say(format("the %s is %s; the hero's life fell from %.0f to %.0f", name, Alive(name) and "alive" or "dead",
               full, lowest))
end

function BreakTheChest()
    local chest = Chest()
    if not chest then
        Say("no chest")
        return
    end
    local at = go(chest, "pos")
    WalkThrough({at.x, at.z - 30})
    go(chest, "damage", 1000)
    WaitSeconds(2)
    Say(format("chests left %d", CountGameObjects("CHEST")))
end

function TalkToTheTrader()
    local trader = Actor("trader")
    if not trader then
        Say("no trader")
        return
    end
    local at = go(trader, "pos")
    WalkThrough({at.x + 30, at.z})
    GUISetObjText("text_view", "caption", "Trader")
    GUISetObjText("text_view", "memo", "Welcome, traveller. I sell blades and med kits, for batteries.")
    GUIVisible("text_view", 1)
    WaitSeconds(3)
    WorldCloseText()
    Say(format("talked to the trader (hero at %.0f units from him)", Distance(go(TraceActor(), "pos"), go(trader, "pos"))))
end

function OpenTheWindows()
    local opened = 0
    for _, toggle in {WorldToggleInventory, WorldToggleCharacteristics, WorldToggleHiTech, WorldToggleQuests,
                      WorldToggleMap} do
        toggle()
        WaitSeconds(2)
        toggle()
        WaitSeconds(0.5)
        opened = opened + 1
    end
    Say(format("opened and closed %d windows", opened))
end

-- Walks through the points onto the gate of the location and waits for the hero in the next.
function GoThroughTheGate(points)
    local here = TrnName()
    WalkThrough(points)
    local t = currentTime
    while (TrnName() == here or not TraceActor()) and currentTime < t + 20 do NextTask() end
    Say(format("in %s", TrnName() or "no location"))
    WaitSeconds(1)
end

-- The quick save of the key bar (F5), carried out by the shell's next Update.
function QuickSave()
    ShellKeySave()
    while shell.request do NextTask() end
    Say(format("quick save: %s", shell.message or "no message"))
end

function Minute()
    ShellNewGame()
    while not shell.inGame do NextTask() end
    bench.steps = openfile("steps.txt", "w")
    BenchStartAtNextFrame(benchSeconds)
    NextTask()
    Say(format("new game in %s", TrnName() or "no location"))
    Fight("raider", {-100, 0, 50, 200})
    BreakTheChest()
    TalkToTheTrader()
    OpenTheWindows()
    GoThroughTheGate({-20, -140, 280, -100, 350, -100})
    Fight("prowler", {-100, -100, 100, 100})
    QuickSave()
    GoThroughTheGate({-100, -100, -300, -300})
    Say("the script's steps are done")
    while 1 do NextTask() end
end
CreateTask("Minute")
)LUA";

std::string GameScript(int seconds)
{
    return std::string(kRecorder) + "benchSeconds = " + std::to_string(seconds) + "\n" + kMinute;
}

struct Figures {
    ProcessRun process;
    std::vector<double> frameUs;
    double MedianMs() const { return benchprocess::Median(frameUs) / 1e3; }
    double P99Ms() const { return benchprocess::Quantile(frameUs, 0.99) / 1e3; }
    double PeakMb() const { return static_cast<double>(process.maxRssKb) / 1024.0; }
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<double> ReadFrames(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<double> frames;
    for (double us = 0.0; in >> us;) frames.push_back(us);
    return frames;
}

// One side's minute in dir: the settings and saves of the run before removed, the game started
// with the script, its frames read. False (told on standard error) when the game failed, wrote a
// script error or no frame.
bool RunSide(const fs::path& dir, const char* script, int seconds, Figures* out)
{
    std::error_code error;
    for (const char* old : {"config", "share", kFramesFile, kStepsFile, "script_error.log"})
        fs::remove_all(dir / old, error);
    const std::vector<std::string> argv{GAME_BINARY_PATH, "-window", "-size", "640", "480", "-luamain", script};
    // The intro, the loads and a slow machine: generous, but a game that hangs is ended.
    const double limit = 120.0 + 10.0 * seconds;
    if (!benchprocess::RunProcess(kWho, argv, dir, dir / "output.txt", limit, &out->process)) return false;
    if (fs::exists(dir / "script_error.log")) {
        std::fprintf(stderr, "%s: %s wrote a script error:\n%s\n", kWho, script,
                     ReadText(dir / "script_error.log").c_str());
        return false;
    }
    out->frameUs = ReadFrames(dir / kFramesFile);
    if (out->frameUs.empty()) {
        std::fprintf(stderr, "%s: %s timed no frame; its output ends with:\n%s\n", kWho, script,
                     benchprocess::Tail(dir / "output.txt", 2000).c_str());
        return false;
    }
    return true;
}

void PrintSide(int run, const char* name, const Figures& f)
{
    std::printf("run %2d %-6s %6zu frames  median %8.3f ms  p99 %8.3f ms  peak %7.1f MB  wall %6.1f s  cpu %6.1f s\n",
                run, name, f.frameUs.size(), f.MedianMs(), f.P99Ms(), f.PeakMb(), f.process.wallMs / 1e3,
                f.process.cpuMs / 1e3);
}

struct Turn {
    Figures game, floor;
};

void PrintTable(const std::vector<Turn>& turns)
{
    std::printf("\n%-6s %10s %10s %13s %12s %13s %10s %8s %11s\n", "run", "median ms", "p99 ms", "floor median",
                "floor p99", "ratio median", "ratio p99", "peak MB", "floor peak");
    std::vector<double> ratioMedian, ratioP99;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        const Figures& g = turns[i].game;
        const Figures& f = turns[i].floor;
        ratioMedian.push_back(g.MedianMs() / f.MedianMs());
        ratioP99.push_back(g.P99Ms() / f.P99Ms());
        std::printf("%-6zu %10.3f %10.3f %13.3f %12.3f %13.2f %10.2f %8.1f %11.1f\n", i + 1, g.MedianMs(), g.P99Ms(),
                    f.MedianMs(), f.P99Ms(), ratioMedian.back(), ratioP99.back(), g.PeakMb(), f.PeakMb());
    }
    if (turns.size() > 1) {
        const auto range = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            char text[64];
            std::snprintf(text, sizeof text, "%.2f-%.2f", v.front(), v.back());
            return std::string(text);
        };
        std::printf("ratios over the runs: median %s, p99 %s\n", range(ratioMedian).c_str(), range(ratioP99).c_str());
    }
}

bool ParseCount(const char* text, long low, long high, int* out)
{
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < low || n > high) return false;
    *out = static_cast<int>(n);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 60;
    int runs = 1;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--seconds") == 0 && hasValue && ParseCount(argv[i + 1], 1, 3600, &seconds)) {
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--runs") == 0 && hasValue && ParseCount(argv[i + 1], 1, 100, &runs)) {
            ++i;
            continue;
        }
        std::fprintf(stderr,
                     "usage: %s [--seconds N] [--runs N] (seconds of game time from 1 to 3600, default 60; "
                     "runs from 1 to 100, default 1)\n",
                     kWho);
        return 2;
    }
    benchprocess::HeadlessDefaults();
    const fs::path dir = benchprocess::MakeGameDirectory(kWho, "kesh_minute", fs::path(ENGINE_SOURCE_DIR) / "data");
    if (dir.empty()) return 1;
    std::ofstream(dir / kGameScript) << GameScript(seconds);
    std::ofstream(dir / kFloorScript) << FloorScript(seconds);

    const std::string loadBefore = benchprocess::LoadAverage();
    std::vector<Turn> turns;
    bool ok = true;
    for (int i = 0; i < runs && ok; ++i) {
        Turn turn;
        const bool floorFirst = i % 2 == 1;
        for (int k = 0; k < 2 && ok; ++k) {
            const bool floor = (k == 0) == floorFirst;
            Figures& f = floor ? turn.floor : turn.game;
            ok = RunSide(dir, floor ? kFloorScript : kGameScript, seconds, &f);
            if (!ok) break;
            PrintSide(i + 1, floor ? "floor" : "game", f);
            if (!floor) std::printf("%s", ReadText(dir / kStepsFile).c_str());
        }
        if (ok) turns.push_back(std::move(turn));
    }
    std::error_code error;
    fs::remove_all(dir, error);
    if (!ok) return 1;
    std::printf("\n%d run%s of %d s of game time; load average %s before, %s after\n", runs, runs > 1 ? "s" : "",
                seconds, loadBefore.c_str(), benchprocess::LoadAverage().c_str());
    PrintTable(turns);
    return 0;
}
