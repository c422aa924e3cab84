// Starting the real game program headless in a game directory of its own, and reading the
// screenshots it writes. Shared by the end-to-end tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestUtil.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

struct RunResult {
    bool exited = false;   // ended by itself (or by our polite quit request)
    int status = -1;       // exit status when exited
    bool timedOut = false; // had to be killed
    std::string log;       // stdout and stderr (the trace log)
    long maxRssKb = 0;     // the most memory the program held at once
};

// Starts the game in dir with exactly these arguments, its output going to outputPath, and
// returns its process id (-1 when it could not be started). environment replaces or adds
// variables of the game's environment; its settings and save directories are always "config"
// and "share" in dir. fileSizeLimit (bytes) bounds every file the game writes, as a disk that is
// almost full does: a write past it fails (EFBIG) instead of ending the program.
inline pid_t StartGameProcess(const fs::path& dir, const std::vector<std::string>& args, const fs::path& outputPath,
                              const std::map<std::string, std::string>& environment = {},
                              rlim_t fileSizeLimit = RLIM_INFINITY)
{
    std::vector<std::string> env;
    std::map<std::string, std::string> vars = environment;
    vars["XDG_CONFIG_HOME"] = (dir / "config").string();
    vars["XDG_DATA_HOME"] = (dir / "share").string();
    // No session bus: without an address libdbus starts one of its own for the X display
    // (dbus-launch), and with many games starting at once SDL's video start-up could wait on that
    // for good. An address that refuses at once lets SDL go on without the bus it does not need.
    if (!vars.count("DBUS_SESSION_BUS_ADDRESS")) vars["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/bus";
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        if (!vars.count(kv.substr(0, kv.find('=')))) env.push_back(kv);
    }
    for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
    std::vector<std::string> argv{GAME_BINARY_PATH};
    argv.insert(argv.end(), args.begin(), args.end());

    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(120);
        const int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) _exit(121);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
        if (fileSizeLimit != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = fileSizeLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execve(cargv[0], cargv.data(), cenv.data());
        _exit(122);
    }
    return pid < 0 ? -1 : pid;
}

// Starts the game in dir with exactly these arguments (StartGameProcess); when stopWhen returns
// true the game is asked to quit (SIGTERM, which the windowing layer turns into a close request).
// Killed after the time limit.
inline RunResult RunGameWithArguments(const fs::path& dir, const std::vector<std::string>& args,
                                      const std::function<bool()>& stopWhen = nullptr, double limitSeconds = 90.0,
                                      const std::map<std::string, std::string>& environment = {},
                                      rlim_t fileSizeLimit = RLIM_INFINITY)
{
    RunResult result;
    const fs::path logPath = dir / "game_output.txt";
    const pid_t pid = StartGameProcess(dir, args, logPath, environment, fileSizeLimit);
    if (pid < 0) return result;

    const auto start = std::chrono::steady_clock::now();
    bool asked = false;
    int wstatus = 0;
    struct rusage usage {};
    for (;;) {
        const pid_t r = wait4(pid, &wstatus, WNOHANG, &usage);
        if (r == pid) break;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > limitSeconds) {
            kill(pid, SIGKILL);
            wait4(pid, &wstatus, 0, &usage);
            result.timedOut = true;
            break;
        }
        if (!asked && stopWhen && stopWhen()) {
            kill(pid, SIGTERM);
            asked = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!result.timedOut && WIFEXITED(wstatus)) {
        result.exited = true;
        result.status = WEXITSTATUS(wstatus);
    }
    result.log = testutil::ReadFile(logPath);
    result.maxRssKb = usage.ru_maxrss;
    return result;
}

// The same in a small window: "-window -size 320 240" and then the arguments.
inline RunResult RunGame(const fs::path& dir, const std::vector<std::string>& args,
                         const std::function<bool()>& stopWhen = nullptr, double limitSeconds = 90.0,
                         const std::map<std::string, std::string>& environment = {},
                         rlim_t fileSizeLimit = RLIM_INFINITY)
{
    std::vector<std::string> all{"-window", "-size", "320", "240"};
    all.insert(all.end(), args.begin(), args.end());
    return RunGameWithArguments(dir, all, stopWhen, limitSeconds, environment, fileSizeLimit);
}

// A TGA image decoded into 0xRRGGBB pixels, row 0 at the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline bool DecodeTga(const std::string& bytes, Picture* out)
{
    if (bytes.size() < 18) return false;
    auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const std::size_t idLength = u8(0);
    if (u8(1) != 0 || u8(2) != 2) return false; // uncompressed true colour only
    const int w = u8(12) | (u8(13) << 8);
    const int h = u8(14) | (u8(15) << 8);
    const int bpp = u8(16);
    const bool topDown = (u8(17) & 0x20) != 0;
    if (bpp != 24 && bpp != 32) return false;
    const std::size_t bytesPer = static_cast<std::size_t>(bpp / 8);
    const std::size_t first = 18 + idLength;
    if (w <= 0 || h <= 0 || bytes.size() < first + bytesPer * static_cast<std::size_t>(w) * h) return false;
    out->width = w;
    out->height = h;
    out->pixels.resize(static_cast<std::size_t>(w) * h);
    for (int row = 0; row < h; ++row) {
        const int y = topDown ? row : h - 1 - row;
        for (int x = 0; x < w; ++x) {
            const std::size_t o = first + (static_cast<std::size_t>(row) * w + x) * bytesPer;
            out->pixels[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint32_t>(u8(o)) |
                                                               (static_cast<std::uint32_t>(u8(o + 1)) << 8) |
                                                               (static_cast<std::uint32_t>(u8(o + 2)) << 16);
        }
    }
    return true;
}

// The screenshot "<name>.tga" the game wrote into dir, decoded (a test failure when it cannot be).
inline Picture LoadShot(const fs::path& dir, const std::string& name)
{
    Picture p;
    EXPECT_TRUE(DecodeTga(testutil::ReadFile(dir / (name + ".tga")), &p)) << name;
    return p;
}

// The count of pixels of the rectangle [left, right) x [top, bottom) of the picture that pass the
// test (the part of it inside the picture).
template <typename Test>
int CountIn(const Picture& p, int left, int top, int right, int bottom, Test test)
{
    int n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, p.height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, p.width); ++x) n += test(p.At(x, y)) ? 1 : 0;
    return n;
}

inline bool NearColour(std::uint32_t got, std::uint32_t want, int tolerance = 2)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((got >> shift) & 0xff), b = static_cast<int>((want >> shift) & 0xff);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

// A game directory of its own for each test: a copy of the demo data, and files the test adds.
class GameDirectory : public ::testing::Test {
protected:
    void SetUp() override { fs::copy(fs::path(ENGINE_SOURCE_DIR) / "data", dir / "data", fs::copy_options::recursive); }
    void Script(const char* name, const std::string& text) { testutil::WriteFile(dir / name, text); }
    bool Exists(const char* name) const { return fs::exists(dir / name); }
    // Checks collected by a test's main script: check(name, ok) notes a failed one, Report()
    // prints each as "check failed: <name>" (which RunCleanScript looks for) and ends the game.
    static constexpr const char kCheckScript[] = R"(checks = {}
function check(name, ok)
    if not ok then tinsert(checks, name) end
end
function Report()
    for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    Exit()
end
)";
    // The opening of a test's main script that counts the frames drawn: its Render counts them in
    // `frames`, and WaitFrames(n) (local to the script) returns to the script's task once n more
    // have been drawn. Tests wait for frames, never for a time.
    static constexpr const char kFrameCounterScript[] = R"(frames = 0
function Render() frames = frames + 1 end
local function WaitFrames(n)
    local r = frames
    while frames < r + n do NextTask() end
end
)";
    // Runs the game (RunGame) with this text as its main script; the run must end by itself with
    // status 0, without a script error and without a failed check of the script's own ("check
    // failed" in the log).
    RunResult RunCleanScript(const std::string& script)
    {
        Script("test_main.lua", script);
        const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
        EXPECT_FALSE(r.timedOut) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;
        EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
        return r;
    }

    testutil::TempDir dir;
};

} // namespace e2e
