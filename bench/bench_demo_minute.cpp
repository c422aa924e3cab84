// A minute of the demo game against the engine's empty frame, both timed frame by frame in the
// same run.
//
//     taskset -c 6,7 build/bench/bench_demo_minute [--seconds N] [--runs N] [--game PATH]...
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
// to "frames.txt", from the first frame of the minute to the last, with a mark on a frame in which
// the location changed (its load or activation, behind the loading screen or the fade from black)
// and the game time it ended at. Both run in a fresh directory holding a copy of the demo data,
// with settings and saves of their own (removed before every run, so each game makes its profile
// anew), in a 640 x 480 window (the size the HUD is laid out for).
//
// Each --game puts a build of the game into the runs (default: the one built with this
// benchmark); every build plays the minute and its own empty frame, and each run starts with
// another of those sides, so that no side always follows the same one.
//
// Prints every run (frames, median and 99th percentile of the frame time and their ratio, the
// longest frame in play, the first frame, the location changes, every frame in play over 50 ms
// with its game time, the 20 slowest frames in play with the step the script reached next, peak
// memory from wait4's ru_maxrss) and per build a table of its figures against its floor's of the
// same run, and the load average before and after. "In play" leaves out the minute's first frame
// and the frames that changed the location.
// (SDL_VIDEODRIVER=offscreen and ALSOFT_DRIVERS=null unless already set; LP_NUM_THREADS as the game
// chooses it, one less than the processors the run may use, unless already set.)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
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
bench = { pending = nil, start = nil, stop = nil, last = nil, frames = nil, steps = nil, place = nil }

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
        bench.place = TrnName()
        return
    end
    if not bench.start then return end
    local now = clock()
    -- A frame that changed the location (behind its loading screen or fade) is marked 1.
    local place = TrnName()
    local changed = 0
    if place ~= bench.place then changed = 1 end
    bench.place = place
    write(bench.frames, format("%.1f %d %.2f\n", (now - bench.last) * 1000000, changed, currentTime - bench.start))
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

-- The quick save of the key bar (F5), started by the shell's next Update and written while the
-- frames go on.
function QuickSave()
    ShellKeySave()
    while shell.request or FindTask("ShellSaveTask") do NextTask() end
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

// One timed frame: its length, whether it changed the location, and the game time it ended at.
struct Frame {
    double us = 0.0;
    bool changedLocation = false;
    double at = 0.0;
};

// Frames over this are the hitches the minute lists (a frame of three 60 Hz refreshes).
constexpr double kHitchUs = 50000.0;
// How many of the slowest frames in play each game run lists.
constexpr std::size_t kSlowestListed = 20;

struct Figures {
    ProcessRun process;
    std::vector<double> frameUs;
    std::vector<Frame> frames;
    double MedianMs() const { return benchprocess::Median(frameUs) / 1e3; }
    double P99Ms() const { return benchprocess::Quantile(frameUs, 0.99) / 1e3; }
    double PeakMb() const { return static_cast<double>(process.maxRssKb) / 1024.0; }
    // Frames in play: all but the minute's first and the frames that changed the location.
    std::vector<Frame> InPlay() const
    {
        std::vector<Frame> play;
        for (std::size_t i = 1; i < frames.size(); ++i)
            if (!frames[i].changedLocation) play.push_back(frames[i]);
        return play;
    }
    double MaxInPlayMs() const
    {
        double longest = 0.0;
        for (const Frame& f : InPlay()) longest = std::max(longest, f.us);
        return longest / 1e3;
    }
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<Frame> ReadFrames(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<Frame> frames;
    Frame f;
    int changed = 0;
    while (in >> f.us >> changed >> f.at) {
        f.changedLocation = changed != 0;
        frames.push_back(f);
    }
    return frames;
}

// One side's minute in dir: the settings and saves of the run before removed, the game started
// with the script, its frames read. False (told on standard error) when the game failed, wrote a
// script error or no frame.
bool RunSide(const fs::path& dir, const std::string& game, const char* script, int seconds, Figures* out)
{
    std::error_code error;
    for (const char* old : {"config", "share", kFramesFile, kStepsFile, "script_error.log"})
        fs::remove_all(dir / old, error);
    const std::vector<std::string> argv{game, "-window", "-size", "640", "480", "-luamain", script};
    // The intro, the loads and a slow machine: generous, but a game that hangs is ended.
    const double limit = 120.0 + 10.0 * seconds;
    if (!benchprocess::RunProcess(kWho, argv, dir, dir / "output.txt", limit, &out->process)) return false;
    if (fs::exists(dir / "script_error.log")) {
        std::fprintf(stderr, "%s: %s wrote a script error:\n%s\n", kWho, script,
                     ReadText(dir / "script_error.log").c_str());
        return false;
    }
    out->frames = ReadFrames(dir / kFramesFile);
    out->frameUs.clear();
    for (const Frame& f : out->frames) out->frameUs.push_back(f.us);
    if (out->frameUs.empty()) {
        std::fprintf(stderr, "%s: %s timed no frame; its output ends with:\n%s\n", kWho, script,
                     benchprocess::Tail(dir / "output.txt", 2000).c_str());
        return false;
    }
    return true;
}

void PrintSide(int run, const std::string& name, const Figures& f)
{
    std::printf("run %2d %-12s %6zu frames  median %8.3f ms  p99 %8.3f ms  p99/median %5.2f  longest in play %8.3f ms  "
                "peak %7.1f MB  wall %6.1f s  cpu %6.1f s\n",
                run, name.c_str(), f.frameUs.size(), f.MedianMs(), f.P99Ms(), f.P99Ms() / f.MedianMs(), f.MaxInPlayMs(),
                f.PeakMb(), f.process.wallMs / 1e3, f.process.cpuMs / 1e3);
    if (f.frames.empty()) return;
    std::printf("       first frame %.1f ms;", f.frames.front().us / 1e3);
    for (const Frame& frame : f.frames)
        if (frame.changedLocation) std::printf(" location change at %.1f s: %.1f ms;", frame.at, frame.us / 1e3);
    std::printf("\n");
    for (const Frame& frame : f.InPlay())
        if (frame.us > kHitchUs)
            std::printf("       over %.0f ms in play at %.1f s: %.1f ms\n", kHitchUs / 1e3, frame.at, frame.us / 1e3);
}

// The steps with the median frame of the time since the step before: what each part of the
// minute costs a frame (the fights, the HUD's windows, the ruins).
// A line of the steps file: "<game time> s <what the script reached>".
struct Step {
    double at = 0.0;
    std::string line; // the whole line
    std::string what; // the text after the time
};

std::vector<Step> ReadSteps(const std::string& steps)
{
    std::vector<Step> out;
    std::istringstream lines(steps);
    for (std::string line; std::getline(lines, line);) {
        Step step;
        int used = 0;
        if (std::sscanf(line.c_str(), "%lf s %n", &step.at, &used) < 1) continue;
        step.what = line.substr(static_cast<std::size_t>(used));
        step.line = std::move(line);
        out.push_back(std::move(step));
    }
    return out;
}

void PrintSteps(const std::vector<Step>& steps, const Figures& f)
{
    double from = 0.0;
    for (const Step& step : steps) {
        std::vector<double> part;
        for (const Frame& frame : f.frames)
            if (frame.at > from && frame.at <= step.at && !frame.changedLocation) part.push_back(frame.us);
        if (part.empty())
            std::printf("%s\n", step.line.c_str());
        else
            std::printf("%-90s  (median frame since the step before %6.3f ms, %zu frames)\n", step.line.c_str(),
                        benchprocess::Median(part) / 1e3, part.size());
        from = step.at;
    }
}

// The slowest frames in play, slowest first, each with its game time and the step the script
// reached next (what the minute was doing then): where the tail of the frame times comes from.
void PrintSlowestFrames(const std::vector<Step>& steps, const Figures& f, std::size_t count)
{
    std::vector<Frame> play = f.InPlay();
    count = std::min(count, play.size());
    std::partial_sort(play.begin(), play.begin() + static_cast<std::ptrdiff_t>(count), play.end(),
                      [](const Frame& a, const Frame& b) { return a.us > b.us; });
    std::printf("       the %zu slowest frames in play:\n", count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto next = std::find_if(steps.begin(), steps.end(), [&](const Step& m) { return m.at >= play[i].at; });
        std::printf("       %8.1f ms at %5.1f s, next step: %s\n", play[i].us / 1e3, play[i].at,
                    next == steps.end() ? "the minute's end" : next->what.c_str());
    }
}

struct Turn {
    std::vector<Figures> games, floors; // one of each per game build, in the order given
};

void PrintTable(const std::vector<Turn>& turns, const std::vector<std::string>& games)
{
    for (std::size_t g = 0; g < games.size(); ++g) {
        std::printf("\n%s\n%-6s %10s %10s %11s %13s %13s %12s %10s %8s %11s\n", games[g].c_str(), "run", "median ms",
                    "p99 ms", "p99/median", "in play max", "floor median", "floor p99", "ratio med", "peak MB",
                    "floor peak");
        std::vector<double> ratioMedian, spread, longest;
        for (std::size_t i = 0; i < turns.size(); ++i) {
            const Figures& game = turns[i].games[g];
            const Figures& f = turns[i].floors[g];
            ratioMedian.push_back(game.MedianMs() / f.MedianMs());
            spread.push_back(game.P99Ms() / game.MedianMs());
            longest.push_back(game.MaxInPlayMs());
            std::printf("%-6zu %10.3f %10.3f %11.2f %13.1f %13.3f %12.3f %10.2f %8.1f %11.1f\n", i + 1, game.MedianMs(),
                        game.P99Ms(), spread.back(), longest.back(), f.MedianMs(), f.P99Ms(), ratioMedian.back(),
                        game.PeakMb(), f.PeakMb());
        }
        if (turns.size() > 1) {
            const auto range = [](std::vector<double> v, const char* format) {
                std::sort(v.begin(), v.end());
                char text[64];
                std::snprintf(text, sizeof text, format, v.front(), v.back());
                return std::string(text);
            };
            std::printf("over the runs: ratio of medians %s, p99/median %s, longest frame in play %s\n",
                        range(ratioMedian, "%.2f-%.2f").c_str(), range(spread, "%.2f-%.2f").c_str(),
                        range(longest, "%.1f-%.1f ms").c_str());
        }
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
    std::vector<std::string> games;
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
        if (std::strcmp(argv[i], "--game") == 0 && hasValue) {
            games.push_back(fs::absolute(argv[++i]).string());
            continue;
        }
        std::fprintf(stderr,
                     "usage: %s [--seconds N] [--runs N] [--game PATH]... (seconds of game time from 1 to 3600, "
                     "default 60; runs from 1 to 100, default 1; each --game puts another build of the game into "
                     "the turns, default the one built with this benchmark)\n",
                     kWho);
        return 2;
    }
    if (games.empty()) games.push_back(GAME_BINARY_PATH);
    benchprocess::HeadlessDefaults();
    const fs::path dir = benchprocess::MakeGameDirectory(kWho, "kesh_minute", fs::path(ENGINE_SOURCE_DIR) / "data");
    if (dir.empty()) return 1;
    std::ofstream(dir / kGameScript) << GameScript(seconds);
    std::ofstream(dir / kFloorScript) << FloorScript(seconds);

    const std::string loadBefore = benchprocess::LoadAverage();
    std::vector<Turn> turns;
    bool ok = true;
    // Each build plays the minute and its own empty frame (the floor).
    const std::size_t sides = 2 * games.size();
    for (int i = 0; i < runs && ok; ++i) {
        Turn turn;
        turn.games.resize(games.size());
        turn.floors.resize(games.size());
        // Each run starts with another side, so that no side always follows the same one.
        for (std::size_t k = 0; k < sides && ok; ++k) {
            const std::size_t side = (k + static_cast<std::size_t>(i)) % sides;
            const std::size_t build = side / 2;
            const bool floor = side % 2 == 1;
            Figures& f = floor ? turn.floors[build] : turn.games[build];
            ok = RunSide(dir, games[build], floor ? kFloorScript : kGameScript, seconds, &f);
            if (!ok) break;
            PrintSide(i + 1, (floor ? "floor " : "game ") + std::to_string(build + 1), f);
            if (!floor) {
                const std::vector<Step> steps = ReadSteps(ReadText(dir / kStepsFile));
                PrintSteps(steps, f);
                PrintSlowestFrames(steps, f, kSlowestListed);
            }
        }
        if (ok) turns.push_back(std::move(turn));
    }
    std::error_code error;
    fs::remove_all(dir, error);
    if (!ok) return 1;
    std::printf("\n%d run%s of %d s of game time; load average %s before, %s after\n", runs, runs > 1 ? "s" : "",
                seconds, loadBefore.c_str(), benchprocess::LoadAverage().c_str());
    std::vector<std::string> names;
    for (std::size_t g = 0; g < games.size(); ++g) names.push_back("game " + std::to_string(g + 1) + ": " + games[g]);
    PrintTable(turns, names);
    return 0;
}
