// Start-up of the game, from exec to exit, against a bare SDL + GL + OpenAL program
// (bare_window.cpp) that opens the audio device and a window, presents a cleared frame (what the
// game's first frame is with the script below) and exits. Whole processes are timed, so this is
// not a Google Benchmark program: they take turns (the floor first in odd turns, last in even
// ones), each run's wall clock is taken from fork to wait and its CPU time (user + system, all
// threads) from wait4.
//
//     taskset -c 6,7 build/bench/bench_startup [--runs N] [--game PATH]...
//
// --game runs another build of the game (a copy of an earlier one, say) in the same turns; given
// more than once, every one of them takes its turn after the floor, so two builds are compared in
// the same runs.
// (SDL_VIDEODRIVER=offscreen and ALSOFT_DRIVERS=null unless already set; LP_NUM_THREADS as the game
// chooses it, one less than the processors the run may use, unless already set.)
//
// The game runs in a fresh directory holding a copy of the demo data and a main script that ends
// the game in its first Render, so it starts every subsystem, draws and presents one frame and
// shuts down; its settings and save directories are in that directory as well. Both programs get
// a 320 x 240 window. Prints every run, then per side the median, lowest and highest figure and
// the ratio of the medians, with the load average before and after.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"

namespace fs = std::filesystem;

namespace {

using benchprocess::Median;
using Run = benchprocess::ProcessRun;

constexpr const char* kExitScript = "startup_exit.lua";

struct Side {
    std::string name;
    std::vector<std::string> argv;
    std::vector<Run> runs;
};

void Summary(const Side& side, const Side& floor)
{
    std::vector<double> wall, cpu, floorWall, floorCpu;
    for (const Run& r : side.runs) wall.push_back(r.wallMs), cpu.push_back(r.cpuMs);
    for (const Run& r : floor.runs) floorWall.push_back(r.wallMs), floorCpu.push_back(r.cpuMs);
    std::printf("%-18s wall %7.1f ms (%7.1f-%7.1f)  cpu %7.1f ms (%7.1f-%7.1f)", side.name.c_str(), Median(wall),
                *std::min_element(wall.begin(), wall.end()), *std::max_element(wall.begin(), wall.end()), Median(cpu),
                *std::min_element(cpu.begin(), cpu.end()), *std::max_element(cpu.begin(), cpu.end()));
    if (&side != &floor)
        std::printf("  ratio wall %.2f cpu %.2f", Median(wall) / Median(floorWall), Median(cpu) / Median(floorCpu));
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 10;
    std::vector<std::string> games;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
        if (std::strcmp(argv[i], "--runs") == 0 && end && end != argv[i + 1] && *end == '\0' && n >= 1 && n <= 1000) {
            runs = static_cast<int>(n);
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--game") == 0 && i + 1 < argc && access(argv[i + 1], X_OK) == 0) {
            games.push_back(fs::absolute(argv[i + 1]).string());
            ++i;
            continue;
        }
        std::fprintf(stderr, "usage: bench_startup [--runs N] [--game PATH]... (N from 1 to 1000, default 10; PATH "
                             "an executable game, default the one built with this benchmark)\n");
        return 2;
    }
    if (games.empty()) games.push_back(GAME_BINARY_PATH);
    benchprocess::HeadlessDefaults();
    const fs::path dir =
        benchprocess::MakeGameDirectory("bench_startup", "kesh_startup", fs::path(ENGINE_SOURCE_DIR) / "data");
    if (dir.empty()) return 1;
    {
        std::ofstream script(dir / kExitScript);
        script << "function Render()\n    Exit()\nend\n";
    }

    // The floor first, then the games; every other turn in the opposite order.
    std::vector<Side> sides{{"floor", {BARE_WINDOW_PATH, "320", "240"}, {}}};
    for (const std::string& path : games)
        sides.push_back({(fs::path(path).parent_path().parent_path().filename() / fs::path(path).filename()).string(),
                         {path, "-window", "-size", "320", "240", "-luamain", kExitScript},
                         {}});
    const std::string loadBefore = benchprocess::LoadAverage();
    bool ok = true;
    for (int i = 0; i < runs && ok; ++i) {
        for (std::size_t k = 0; k < sides.size() && ok; ++k) {
            Side& side = sides[i % 2 ? sides.size() - 1 - k : k];
            Run r;
            if (!(ok = benchprocess::RunProcess("bench_startup", side.argv, dir, dir / "output.txt", 0.0, &r))) break;
            side.runs.push_back(r);
            std::printf("run %2d %-18s wall %7.1f ms  cpu %7.1f ms\n", i + 1, side.name.c_str(), r.wallMs, r.cpuMs);
        }
    }
    std::error_code error;
    fs::remove_all(dir, error);
    if (!ok) return 1;
    std::printf("\n%d runs each; load average %s before, %s after\n", runs, loadBefore.c_str(),
                benchprocess::LoadAverage().c_str());
    for (const Side& side : sides) Summary(side, sides[0]);
    return 0;
}
