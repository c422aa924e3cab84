// Real mouse and keyboard input for end-to-end tests: a virtual X server (Xvfb) of the test's
// own, the game run in it through SDL's X11 driver, and events sent to the game's window with
// xdotool, exactly as a player's hand would send them (the program has no test-only input path).
//
// The server picks a free display number itself (-displayfd), so tests of several worktrees and
// runs never share one. Tests synchronise with the game's scripts by files, never by sleeping:
// the script writes "ready_<k>.txt" when phase k may get its input; the test sends the input and
// writes "sent_<k>.txt"; the script goes on when it has seen what the input did.
//
// To watch such a test by hand, start `Xvfb :5 -screen 0 640x480x24 &`, run the game with
// `DISPLAY=:5 SDL_VIDEODRIVER=x11 ./game -window -size 320 240 -luamain test_main.lua` in a game
// directory and send input with `DISPLAY=:5 xdotool search --name '^Driftmoor$'` and
// `xdotool mousemove --window <id> 100 120 click 1`.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "GameRunner.h"
#include "LocationProjection.h"
#include "tools/actors/ActorGenerator.h"
#include "tools/actors/ItemGenerator.h"
#include "tools/gui/GuiGenerator.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

namespace e2e {

// The program of that name on the PATH; empty when there is none.
inline std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= all.size()) {
        const std::size_t end = all.find(':', start);
        const std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// A virtual X server for one test, stopped with the object.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay() { Stop(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Starts Xvfb with a screen of width x height and waits until it accepts clients (it writes
    // its display number then). False with the reason when it is not installed or does not start.
    bool Start(std::string* why, int width = 640, int height = 480)
    {
        const std::string xvfb = FindProgram("Xvfb");
        if (xvfb.empty()) {
            *why = "Xvfb is not installed (setup.sh installs xvfb and xdotool)";
            return false;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            *why = "no pipe";
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
            char buffer[16];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        if (number.empty() || number.find('\n') == std::string::npos) {
            *why = "Xvfb did not start";
            Stop();
            return false;
        }
        name_ = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

    // ":<number>"
    const std::string& Name() const { return name_; }

    // Runs xdotool on this display with the arguments; true when it succeeded (its standard
    // output in output).
    bool XdoTool(const std::vector<std::string>& args, std::string* output = nullptr) const
    {
        static const std::string tool = FindProgram("xdotool");
        if (tool.empty()) return false;
        int fds[2];
        if (pipe(fds) != 0) return false;
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            dup2(fds[1], 1);
            close(fds[1]);
            setenv("DISPLAY", name_.c_str(), 1);
            std::vector<std::string> all{tool};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(tool.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        std::string out;
        char buffer[256];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (output) *output = out;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // A left click at the window's coordinates: the pointer rests there a moment first (the game
    // sees what lies under it), then the button is held a moment.
    bool LeftClick(const std::string& window, int x, int y) const { return Click(window, x, y, 1); }
    // The same with the right button.
    bool RightClick(const std::string& window, int x, int y) const { return Click(window, x, y, 3); }

    // The game's main window ("Driftmoor"), or "" while it is not shown.
    std::string GameWindow() const
    {
        std::string out;
        if (!XdoTool({"search", "--onlyvisible", "--name", "^Driftmoor$"}, &out)) return {};
        return out.substr(0, out.find('\n'));
    }

private:
    bool Click(const std::string& window, int x, int y, int button) const
    {
        const std::string b = std::to_string(button);
        return XdoTool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "sleep", "0.2",
                        "mousedown", b, "sleep", "0.1", "mouseup", b});
    }

    pid_t pid_ = -1;
    std::string name_;
};

// The script side of the phases, put in front of every real-input test's script: the log
// (Rec, written to "result.txt" by Finish), the frames drawn (renders, counted by Render: a script
// that defines its own Render keeps counting them), waiting on them (WaitDrawn, WaitFor), and
// Input(k, done, limit, again), which asks for the input of phase k and waits until done() holds.
// A busy machine may hand an event to a window that is not taking it yet: after limit task steps
// (150 when not given) without done() the phase is asked for again, four times at most, so a test
// that never sees its event fails on the log, not on a hang. Before asking again Input calls
// again() when given, else it repeats the aim (Aim, AimAtPoint) made since the last Input: the
// target is aimed at anew from the camera of the moment, since the input that went astray may
// have moved the hero and the camera (an aimed point off the window is not clicked at all).
// Input answers whether done() held.
inline constexpr const char* kInputScript = R"LUA(log = ""
function Rec(s) log = log .. s .. ";" end
function A(v) if v == nil then return "nil" end return tostring(v) end
function Exists(name) local f = openfile(name, "r") if f then closefile(f) return 1 end return nil end
function Signal(name) writeto(name) write("1\n") writeto() end
renders = 0
function Render() renders = renders + 1 end
function WaitDrawn(n) local r = renders while renders < r + n do NextTask() end end
function WaitFor(done, limit) local r = renders while not done() and renders < r + limit do NextTask() end end
nextAim = nil
function Input(k, done, limit, again)
    again = again or nextAim
    nextAim = nil
    local tries = 0
    while tries < 4 do
        Signal("ready_" .. k .. ".txt")
        while not Exists("sent_" .. k .. ".txt") do NextTask() end
        local i = 0
        while not done() and i < (limit or 150) do NextTask() i = i + 1 end
        if done() then return 1 end
        tries = tries + 1
        -- The last try's input is not asked for again: sent while the game ends, it would meet
        -- a display that is closing.
        if tries < 4 then
            if again then
                again()
                nextAim = nil
            end
            if done() then return 1 end
            remove("sent_" .. k .. ".txt")
        end
    end
    return nil
end
function Finish() writeto("result.txt") write(log) writeto() Exit() end
-- Waits until the camera rests (it follows the hero smoothly; at most 300 frames).
function RestingCamera()
    local last
    WaitFor(function()
        local p = CameraPos()
        local still = last and abs(p.x - last.x) + abs(p.y - last.y) + abs(p.z - last.z) < 0.01
        last = p
        return still
    end, 300)
end
-- Writes the camera's position and direction and the world point p into "aim.txt" (AimedClick).
function WriteAim(p)
    local e, d = CameraPos(), CameraDir()
    writeto("aim.txt")
    write(e.x .. " " .. e.y .. " " .. e.z .. " " .. d.x .. " " .. d.y .. " " .. d.z .. " " ..
          p.x .. " " .. p.y .. " " .. p.z .. "\n")
    writeto()
end
-- Waits until the camera rests, then aims at the world point p.
function AimAtPoint(p)
    RestingCamera()
    WriteAim(p)
    nextAim = function() AimAtPoint(%p) end
end
-- Waits until the camera rests, then aims at a point 30 units above the named object's feet.
function Aim(name)
    RestingCamera()
    local o = go(name, "pos")
    WriteAim({x = o.x, y = o.y + 30, z = o.z})
    nextAim = function() Aim(%name) end
end
)LUA";

// The flat 16 x 16 location of 50-unit cells the real-input tests play in:
// "data\locations\<name>\<name>.trn" with one ground texture.
inline LocationDescription FlatLocation(const std::string& name)
{
    LocationDescription d;
    d.path = "data\\locations\\" + name + "\\" + name + ".trn";
    d.width = 16;
    d.height = 16;
    d.cellSize = 50.0f;
    d.name = name;
    GeneratedTexture ground;
    ground.name = "data\\locations\\" + name + "\\ground";
    d.textures.push_back(ground);
    return d;
}

// A control of the kind at window position (x, y) (its lower-left corner, y counted down from
// the window's top) of w x h, with raw keys.
inline GeneratedGuiControl ControlAt(const std::string& kind, const std::string& name, int x, int y, int w, int h,
                                     std::vector<std::string> keys = {})
{
    return GuiControlAt(kind, name, x, y, w, h, std::move(keys));
}

// A window of the 320 x 240 screen with its lower-left corner at (x, y), y upwards, and one
// control that fills it.
inline GeneratedGuiWindow OneControlWindow(const std::string& name, int x, int y, int w, int h,
                                           const GeneratedGuiControl& control)
{
    GeneratedGuiWindow window;
    window.name = name;
    window.screenSize = std::array<int, 2>{320, 240};
    window.x = x, window.y = y;
    window.size = std::array<int, 2>{w, h};
    window.controls = {control};
    return window;
}

// The input of one phase, given the game's window id.
using InputPhase = std::function<void(const std::string& window)>;

// A click at the window's coordinates, with the left button or the right one.
inline InputPhase ClickAt(const VirtualDisplay& display, int x, int y, bool right = false)
{
    return [&display, x, y, right](const std::string& window) {
        EXPECT_TRUE(right ? display.RightClick(window, x, y) : display.LeftClick(window, x, y));
    };
}

// The pointer moved to the window's coordinates, no button pressed.
inline InputPhase PointerAt(const VirtualDisplay& display, int x, int y)
{
    return [&display, x, y](const std::string& window) {
        EXPECT_TRUE(display.XdoTool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)}));
    };
}

// A key stroke (an xdotool key name) to the game's window: the window gets the input focus first
// (a busy machine may not have given it yet when the game asks for its input), the pointer rests
// over it.
inline InputPhase FocusedKeyStroke(const VirtualDisplay& display, const std::string& key)
{
    return [&display, key](const std::string& window) {
        EXPECT_TRUE(display.XdoTool(
            {"windowfocus", "--sync", window, "mousemove", "--window", window, "160", "120", "key", key}));
    };
}

// A wheel notch (button 4 up, 5 down) with the pointer at the window's coordinates.
inline InputPhase WheelAt(const VirtualDisplay& display, int x, int y, int button)
{
    return [&display, x, y, button](const std::string& window) {
        EXPECT_TRUE(display.XdoTool(
            {"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", std::to_string(button)}));
    };
}

// A stroke of the named key (xdotool's names: "Escape", "F5", "comma") sent to the window as it is.
inline InputPhase KeyStroke(const VirtualDisplay& display, const char* name)
{
    return [&display, name](const std::string& window) {
        EXPECT_TRUE(display.XdoTool({"key", "--window", window, name}));
    };
}

// The model of the real-input tests' characters.
inline constexpr const char* kFighterModel = "data\\models\\fighter\\fighter.mdf";

// A hero definition at path that fights with its fists (the fighter model, the fist weapon and
// the hero's rows written along), with further rows such as its windows.
inline bool WriteFighterHero(const std::string& root, const std::string& path, const std::vector<DefinitionRow>& extra,
                             std::string* error)
{
    if (!WriteGeneratedModel(FighterModel("fighter", 1.0f), root, kFighterModel, error)) return false;
    if (!WriteItemDefinition({"data\\weapons\\fist.weapon", FixedDamageWeaponRows("fist", 1.0f, 40.0f)}, root, error))
        return false;
    ActorDefinition hero{path, kFighterModel, FighterRows("data\\weapons\\fist.weapon", "", 100.0f)};
    for (const DefinitionRow& row : HeroRows(20, 0)) hero.rows.push_back(row);
    hero.rows.insert(hero.rows.end(), extra.begin(), extra.end());
    return WriteActorDefinition(hero, root, error);
}

// A game directory and a virtual display of the test's own; the test is skipped when the display
// cannot start.
class RealInputGame : public GameDirectory {
protected:
    void SetUp() override
    {
        GameDirectory::SetUp();
        std::string why;
        if (!display.Start(&why)) GTEST_SKIP() << why;
    }

    VirtualDisplay display;
};

// The point the script's Aim wrote into "aim.txt" in the game directory (or into the file named,
// where the script kept an aim it made before), seen through the camera it wrote, on the window
// (320 x 240 unless another size is given); false when there is no aim or the camera does not
// show it.
inline bool AimedPoint(const fs::path& dir, int* x, int* y, std::array<int, 2> window = {320, 240},
                       const char* file = "aim.txt")
{
    std::istringstream in(testutil::ReadFile(dir / file));
    Vector3 eye, view, point;
    in >> eye.x >> eye.y >> eye.z >> view.x >> view.y >> view.z >> point.x >> point.y >> point.z;
    EXPECT_TRUE(in) << "no aim";
    if (!in) return false;
    ProjectThroughCamera(eye, view, window[0], window[1], point, x, y);
    return *x >= 0 && *y >= 0 && *x < window[0] && *y < window[1];
}

// A left click on the point the script aimed at (AimedPoint), on a window of that size.
inline InputPhase AimedClick(const VirtualDisplay& display, const fs::path& dir, std::array<int, 2> window = {320, 240})
{
    return [&display, dir, window](const std::string& game) {
        int x = 0, y = 0;
        // A point the camera no longer shows is not clicked: the script asks again, aimed anew.
        if (!AimedPoint(dir, &x, &y, window)) return;
        EXPECT_TRUE(display.LeftClick(game, x, y));
    };
}

// The pointer moved onto the point the script aimed at (AimedPoint), no button pressed.
inline InputPhase AimedPointer(const VirtualDisplay& display, const fs::path& dir)
{
    return [&display, dir](const std::string& window) {
        int x = 0, y = 0;
        if (!AimedPoint(dir, &x, &y)) return;
        EXPECT_TRUE(display.XdoTool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)}));
    };
}

// The pointer rests on the point the script aimed at (AimedPoint) in the focused window, then
// xdotool gets the further arguments: a chord such as {"keydown", "ctrl", "click", "1", "keyup",
// "ctrl"}.
inline InputPhase AimedXdo(const VirtualDisplay& display, const fs::path& dir, std::vector<std::string> then)
{
    return [&display, dir, then](const std::string& window) {
        int x = 0, y = 0;
        if (!AimedPoint(dir, &x, &y)) return;
        std::vector<std::string> all{"windowfocus",     "--sync",          window,  "mousemove", "--window", window,
                                     std::to_string(x), std::to_string(y), "sleep", "0.3"};
        all.insert(all.end(), then.begin(), then.end());
        EXPECT_TRUE(display.XdoTool(all));
    };
}

// Runs the game in the display (a 320 x 240 window unless another size is given) with the
// arguments; each phase's input is sent once the script has written ready_<k>.txt (k from 1),
// followed by sent_<k>.txt. A script that removes sent_<k>.txt asks for the phase again (its input
// did not arrive). A watch, when given, runs at every step of the wait: a test that judges what
// the game shows answers there.
inline RunResult RunGameWithInput(const VirtualDisplay& display, const fs::path& dir,
                                  const std::vector<std::string>& args, const std::vector<InputPhase>& phases,
                                  double limitSeconds = 240.0, const std::function<void()>& watch = nullptr,
                                  std::array<int, 2> windowSize = {320, 240})
{
    auto step = [&]() {
        if (watch) watch();
        for (std::size_t i = 0; i < phases.size(); ++i) {
            const std::string k = std::to_string(i + 1);
            if (!fs::exists(dir / ("ready_" + k + ".txt")) || fs::exists(dir / ("sent_" + k + ".txt"))) continue;
            // Looked up for every phase: the game may replace its window while it runs.
            const std::string window = display.GameWindow();
            if (window.empty()) return false;
            phases[i](window);
            testutil::WriteFile(dir / ("sent_" + k + ".txt"), "1\n");
        }
        return false;
    };
    std::vector<std::string> all{"-window", "-size", std::to_string(windowSize[0]), std::to_string(windowSize[1])};
    all.insert(all.end(), args.begin(), args.end());
    return RunGameWithArguments(dir, all, step, limitSeconds,
                                {{"DISPLAY", display.Name()}, {"SDL_VIDEODRIVER", "x11"}});
}

} // namespace e2e
