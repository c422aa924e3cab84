// Whole programs timed from outside, for the benchmarks that run the game as a process: a game
// directory of their own holding a copy of the demo data, a run of a program there with its output
// in a log, its wall clock, CPU time and peak memory from wait4, and the load average around it.
//
// A run that does not exit with status 0 (or outlives its time limit, when it has one, and is then
// killed) is a failure, told on standard error with the end of its log.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/System.h"

namespace benchprocess {

namespace fs = std::filesystem;

struct ProcessRun {
    double wallMs = 0.0;
    double cpuMs = 0.0; // user + system, all threads
    long maxRssKb = 0;  // the most memory the process held at once
};

// "1.23 4.56 7.89": the load averages of the last 1, 5 and 15 minutes.
inline std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return in ? a + " " + b + " " + c : "?";
}

inline std::string Tail(const fs::path& path, std::size_t bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

// Runs argv in dir with its standard output and error in log. limitSeconds > 0 kills the process
// once it has run that long. who names the caller in the messages.
inline bool RunProcess(const char* who, const std::vector<std::string>& argv, const fs::path& dir, const fs::path& log,
                       double limitSeconds, ProcessRun* out)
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
        std::fprintf(stderr, "%s: fork: %s\n", who, std::strerror(errno));
        return false;
    }
    int status = 0;
    struct rusage usage {};
    bool killed = false;
    for (;;) {
        // Without a limit wait4 blocks; with one it is asked every 50 ms.
        const pid_t r = wait4(pid, &status, limitSeconds > 0.0 ? WNOHANG : 0, &usage);
        if (r == pid) break;
        if (r < 0) {
            std::fprintf(stderr, "%s: wait4: %s\n", who, std::strerror(errno));
            return false;
        }
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > limitSeconds) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto end = std::chrono::steady_clock::now();
    if (killed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (killed)
            std::fprintf(stderr, "%s: %s ran longer than %.0f s and was killed", who, argv[0].c_str(), limitSeconds);
        else
            std::fprintf(stderr, "%s: %s ended with %s %d", who, argv[0].c_str(),
                         WIFEXITED(status) ? "status" : "signal",
                         WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        std::fprintf(stderr, "; its output ends with:\n%s\n", Tail(log, 2000).c_str());
        return false;
    }
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    out->wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    out->cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    out->maxRssKb = usage.ru_maxrss;
    return true;
}

// The value below which a fraction q of the values lie (nearest rank: the smallest value with at
// least q of them at or below it); 0 for none.
inline double Quantile(std::vector<double> v, double q)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const double rank = std::ceil(q * static_cast<double>(v.size()));
    const std::size_t index = rank < 1.0 ? 0 : static_cast<std::size_t>(rank) - 1;
    return v[std::min(index, v.size() - 1)];
}

inline double Median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Sets name to value unless the environment already has it.
inline void Default(const char* name, const char* value) { setenv(name, value, 0); }

// The game's headless defaults: the offscreen window, no sound device, and the rasteriser
// threads the game chooses for itself (one less than the processors the run may use), set here
// so that a bare floor program run beside it draws with as many.
inline void HeadlessDefaults()
{
    Default("SDL_VIDEODRIVER", "offscreen");
    Default("ALSOFT_DRIVERS", "null");
    platform::LeaveTheMainThreadAProcessor();
}

// A fresh directory under /tmp named after prefix, holding a copy of the demo data (dataDir); its
// settings and save directories ("config" and "share" in it) become those of the programs run
// from now on. Empty (with the reason on standard error) when it cannot be made.
inline fs::path MakeGameDirectory(const char* who, const char* prefix, const fs::path& dataDir)
{
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "%s: mkdtemp: %s\n", who, std::strerror(errno));
        return {};
    }
    const fs::path dir = pattern;
    std::error_code error;
    fs::copy(dataDir, dir / "data", fs::copy_options::recursive, error);
    if (error) {
        std::fprintf(stderr, "%s: the demo data cannot be copied: %s\n", who, error.message().c_str());
        fs::remove_all(dir, error);
        return {};
    }
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
    return dir;
}

} // namespace benchprocess
