// Start-up of the game, from exec to exit, against a bare SDL + GL window (bare_window.cpp) that
// opens, clears, presents and exits. Whole processes are timed, so this is not a Google Benchmark
// program: they take turns (the floor first in odd turns, last in even ones), each run's
// wall clock is taken from fork to wait and its CPU time (user + system, all threads) from wait4.
//
//     taskset -c 6,7 build/bench/bench_startup [--runs N] [--game PATH]...
//
// --game runs another build of the game (a copy of an earlier one, say) in the same turns; given
// more than once, every one of them takes its turn after the floor, so two builds are compared in
// the same runs.
// (SDL_VIDEODRIVER=offscreen, ALSOFT_DRIVERS=null and LP_NUM_THREADS=2 unless already set.)
//
// The game runs in a fresh directory holding a copy of the demo data and a main script that ends
// the game in its first Render, so it starts every subsystem, draws and presents one frame and
// shuts down; its settings and save directories are in that directory as well. Both programs get
// a 320 x 240 window. Prints every run, then per side the median, lowest and highest figure and
// the ratio of the medians, with the load average before and after.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kExitScript = "startup_exit.lua";

struct Run {
    double wallMs = 0.0;
    double cpuMs = 0.0;
};

struct Side {
    std::string name;
    std::vector<std::string> argv;
    std::vector<Run> runs;
};

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return in ? a + " " + b + " " + c : "?";
}

std::string Tail(const fs::path& path, std::size_t bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

// Runs argv in dir with its output in log; false (with the reason on standard error) unless it
// exits with status 0.
bool RunOnce(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& log, Run* out)
{
    std::vector<char*> cargv;
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(120);
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) _exit(121);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
        execv(cargv[0], cargv.data());
        _exit(122);
    }
    if (pid < 0) {
        std::perror("bench_startup: fork");
        return false;
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("bench_startup: wait4");
        return false;
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_startup: %s ended with %s %d; its output ends with:\n%s\n", argv[0].c_str(),
                     WIFEXITED(status) ? "status" : "signal",
                     WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status), Tail(log, 2000).c_str());
        return false;
    }
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    out->wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    out->cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    return true;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

void Summary(const Side& side, const Side& floor)
{
    std::vector<double> wall, cpu, floorWall, floorCpu;
    for (const Run& r : side.runs) wall.push_back(r.wallMs), cpu.push_back(r.cpuMs);
    for (const Run& r : floor.runs) floorWall.push_back(r.wallMs), floorCpu.push_back(r.cpuMs);
    std::printf("%-14s wall %7.1f ms (%7.1f-%7.1f)  cpu %7.1f ms (%7.1f-%7.1f)", side.name.c_str(), Median(wall),
                *std::min_element(wall.begin(), wall.end()), *std::max_element(wall.begin(), wall.end()), Median(cpu),
                *std::min_element(cpu.begin(), cpu.end()), *std::max_element(cpu.begin(), cpu.end()));
    if (&side != &floor)
        std::printf("  ratio wall %.2f cpu %.2f", Median(wall) / Median(floorWall), Median(cpu) / Median(floorCpu));
    std::printf("\n");
}

// Sets name to value unless the environment already has it.
void Default(const char* name, const char* value) { setenv(name, value, 0); }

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
    Default("SDL_VIDEODRIVER", "offscreen");
    Default("ALSOFT_DRIVERS", "null");
    Default("LP_NUM_THREADS", "2");

    char pattern[] = "/tmp/kesh_startup_XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("bench_startup: mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    std::error_code error;
    fs::copy(fs::path(ENGINE_SOURCE_DIR) / "data", dir / "data", fs::copy_options::recursive, error);
    if (error) {
        std::fprintf(stderr, "bench_startup: the demo data cannot be copied: %s\n", error.message().c_str());
        fs::remove_all(dir, error);
        return 1;
    }
    {
        std::ofstream script(dir / kExitScript);
        script << "function Render()\n    Exit()\nend\n";
    }
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);

    // The floor first, then the games; every other turn in the opposite order.
    std::vector<Side> sides{{"floor", {BARE_WINDOW_PATH, "320", "240"}, {}}};
    for (const std::string& path : games)
        sides.push_back({fs::path(path).filename().string(),
                         {path, "-window", "-size", "320", "240", "-luamain", kExitScript},
                         {}});
    const std::string loadBefore = LoadAverage();
    bool ok = true;
    for (int i = 0; i < runs && ok; ++i) {
        for (std::size_t k = 0; k < sides.size() && ok; ++k) {
            Side& side = sides[i % 2 ? sides.size() - 1 - k : k];
            Run r;
            if (!(ok = RunOnce(side.argv, dir, dir / "output.txt", &r))) break;
            side.runs.push_back(r);
            std::printf("run %2d %-14s wall %7.1f ms  cpu %7.1f ms\n", i + 1, side.name.c_str(), r.wallMs, r.cpuMs);
        }
    }
    fs::remove_all(dir, error);
    if (!ok) return 1;
    std::printf("\n%d runs each; load average %s before, %s after\n", runs, loadBefore.c_str(), LoadAverage().c_str());
    for (const Side& side : sides) Summary(side, sides[0]);
    return 0;
}
