#include "core/engine/Engine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <sys/utsname.h>
#include <unistd.h>

#include "core/base/CommandLine.h"
#include "core/base/Exception.h"
#include "core/base/Keyboard.h"
#include "core/base/Log.h"
#include "core/base/MessagePump.h"
#include "core/base/Mouse.h"
#include "core/base/Time.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/GameHooks.h"
#include "core/engine/Services.h"
#include "core/io/AtomicFile.h"
#include "core/io/PakSystem.h"
#include "core/io/TextUtil.h"
#include "core/math/Ticker.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptHost.h"
#include "platform/Events.h"
#include "platform/Settings.h"
#include "platform/Window.h"
#include "rendev/RDevice.h"

double gameTime = 0.0;
std::int32_t tickCount = 0;
double frameStart = 0.0;
double lastFrameTime = 0.0;
double frameTimeHistory[3] = {0.01, 0.01, 0.01};
double actFrameTime = 0.01;
double frameRatio = 0.01 / 0.05;
double timeScale = 1.0;
double lastRenderTime = 0.0;
double renderFrameTime = 0.0;
float logicTickTime = 0.05f;

char cursorName[kCursorNameSize] = "";
char screenshotName[kScreenshotNameSize] = "scr";
bool screenshotRequested = false;
std::int32_t rewindKey = Keyboard::kEnter;
std::int32_t editorAutosaveInterval = -1;
std::uint32_t scriptCollections = 0;

namespace {

EngineClockFn clockFn = nullptr;
ScreenshotEncoder encoder = nullptr;
std::int32_t lastCutsceneTick = -1;

// The frame-time bounds are single-precision constants widened to double, as designed.
constexpr double kMaxFrameTime = static_cast<double>(0.2f);
constexpr double kMinFrameTime = static_cast<double>(0.0001f);
constexpr double kResetFrameTime = static_cast<double>(0.01f);
constexpr double kResetRenderTime = static_cast<double>(0.1f);

constexpr int kKeyF12 = 12;

void SetScriptNumber(const char* name, double value)
{
    if (!ScriptState) return;
    lua_pushnumber(ScriptState, value);
    lua_setglobal(ScriptState, name);
}

void WriteLogHeader()
{
    traceLog->Printf("----------------------------------------------------------------\n");
    traceLog->Printf("%s\n\n", LogDateLine().c_str());
    traceLog->Printf("BUILD_NUMBER        %d\n", 6);
    traceLog->Printf("BUILD_DATESTRING    %s\n\n", "May 29, 2003");
    char host[16] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    host[sizeof host - 1] = '\0';
    traceLog->Printf("Computer:           %s\n", host);
    char user[199] = {};
    if (getlogin_r(user, sizeof user - 1) != 0) {
        const char* env = std::getenv("USER");
        std::snprintf(user, sizeof user, "%s", env ? env : "");
    }
    traceLog->Printf("User:               %s\n", user);
    struct utsname system{};
    if (uname(&system) == 0) traceLog->Printf("OS Version:         %s %s\n", system.sysname, system.release);
}

// Calls the profiler function ProfEnter or ProfLeave with a section label. A failing call is
// reported like every script error (script_error.log and the console) but does not halt the
// scripts: the profiler is the engine's own bookkeeping, not the game's logic.
void CallProfiler(const char* function, const char* label)
{
    lua_State* L = ScriptState;
    if (!L) return;
    lua_getglobal(L, function);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushstring(L, label);
    if (ScriptCall(L, 1, 0) != 0) lua_pop(L, 1); // the message, already delivered
}

} // namespace

double EngineClock() { return clockFn ? clockFn() : GetTime(); }

void SetEngineClock(EngineClockFn clock)
{
    clockFn = clock;
    logicTicker.SetTimeSource(clock);
    fpsCounter.SetTimeSource(clock);
}

void SetScreenshotEncoder(ScreenshotEncoder e) { encoder = e; }

void ResetFrameTimer()
{
    logicTicker.Restart();
    const double now = EngineClock();
    lastRenderTime = now;
    renderFrameTime = kResetRenderTime;
    actFrameTime = kResetFrameTime;
    for (double& t : frameTimeHistory) t = kResetFrameTime;
    frameStart = now;
    lastFrameTime = now - kResetFrameTime;
    frameRatio = kResetFrameTime / 0.05;
}

void EngineInit(platform::Window* window, bool fullScreen)
{
    std::snprintf(cursorName, sizeof cursorName, "%s", "normal");
    // Before the main chunk runs: a screenshot it asks for keeps its name.
    std::snprintf(screenshotName, sizeof screenshotName, "%s", "scr");
    ResetFrameTimer();
    pakSystem.ReadCdPath();
    WriteLogHeader();
    CleanAtomicTemporaries();

    if (int i = FindOption("-autosave"); i > 0 && i + 1 < commandArgc) {
        const long long v = std::strtoll(commandArgv[i + 1], nullptr, 10);
        editorAutosaveInterval = static_cast<std::int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
    }

    console.Init(2048, 16384);
    InstallConsoleScriptSink();
    std::srand(static_cast<unsigned>(GetTime() * 1000.0) ^ static_cast<unsigned>(std::time(nullptr)));
    console.LoadHistory("History.txt");

    SetDisplayMode(window, fullScreen);
    if (!services::Graphics().InitScreenGrid(64, 64)) AssertFailed("screen.Init(64, 64)", __FILE__, __LINE__);

    SetScriptMemoryLimit(ScriptMemoryLimitSetting(platform::ProgramSettings()));
    StartScripting();
    SetScriptNumber("currentTime", 0.0);
    SetScriptNumber("frameCount", 0.0);
    SetScriptNumber("frameTime", 0.05);
    SetScriptNumber("actFrameTime", actFrameTime);
    SetScriptNumber("renderFrameTime", 0.0);
    SetScriptNumber("saveAllFrames", 0.0);

    keyboard.SetMultibyte(false);
    keyboard.Reset();
    mouse.Reset();
    if (window) mouse.TakePosition(*window);

    services::Locations().CreatePathBuffers();
    services::Sound().InitPositional();
    GameConfigure();
    services::Effects().RegisterClothBindings();
    logicTicker.Start(20.0);

    gameTime = 0.0;
    tickCount = 0;
    lastCutsceneTick = -1;
    ResetFrameTimer(); // also the render timing
}

void EngineUpdate()
{
    // 1-2: the clamped, averaged and scaled frame time. A frame shorter than the shortest frame
    // time still counts as that long, so game time would run ahead of the clock while frames
    // take microseconds (before the first tick nothing is drawn): wait out the rest of it.
    if (!clockFn) {
        const double early = kMinFrameTime - (EngineClock() - lastFrameTime);
        if (early > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(early));
    }
    frameStart = EngineClock();
    double dt = frameStart - lastFrameTime;
    if (dt > kMaxFrameTime) dt = kMaxFrameTime;
    lastFrameTime = frameStart;
    if (dt < kMinFrameTime) dt = kMinFrameTime;
    frameTimeHistory[0] = frameTimeHistory[1];
    frameTimeHistory[1] = frameTimeHistory[2];
    frameTimeHistory[2] = dt;
    actFrameTime = (frameTimeHistory[0] + frameTimeHistory[1] + frameTimeHistory[2]) / 3.0 * timeScale;
    frameRatio = actFrameTime / 0.05;
    SetScriptNumber("actFrameTime", actFrameTime);

    // 3-4: messages (a quit request throws here) and the input snapshot.
    displayModeChanged = 0;
    PollMessages();
    keyboard.Update();
    mouse.Update();

    // 5: a rewind frame skips a cut-scene from the keyboard.
    const bool rewindFrame = cutsceneFlag && keyboard.WasPressed(rewindKey) && !choiceFlag;

    // 6: the screenshot key.
    if (keyboard.WasPressed(kKeyF12)) {
        std::string next = UniqueName(screenshotName, "scr");
        std::snprintf(screenshotName, sizeof screenshotName, "%s", next.c_str());
        screenshotRequested = true;
    }

    // 7-8.
    SetScriptNumber("currentTime", gameTime);
    SetScriptNumber("frameCount", tickCount);
    SetScriptNumber("saveAllFrames", 0.0);
    gameTime += dt;

    // 9: the logic ticks that are due.
    bool collected = false;
    const double ticksStart = EngineClock();
    while (logicTicker.Tick()) {
        ++tickCount;
        CallProfiler("ProfEnter", "gc");
        if (!collected && tickCount % 5 == 0) {
            collected = true;
            if (ScriptState) lua_gc(ScriptState, LUA_GCCOLLECT, 0);
            ++scriptCollections;
        }
        CallProfiler("ProfLeave", "gc");
        GameTick();
        if (EngineClock() - ticksStart > kTickTimeBudget) {
            // The ticks cost more than the time they stand for: drop the rest rather than owe
            // more every frame (see kTickTimeBudget).
            logicTicker.Restart();
            break;
        }
    }

    // 10: the cursor image and the info memo.
    if (cursorName[0])
        services::Gui().SetCursorImage(cursorName);
    else
        services::Gui().ClearCursorImage();
    services::Gui().SetInfoText(nullptr);

    // 11-12.
    ScriptModeUpdate();
    GameUpdate();
    services::Sound().UpdatePositional();

    // 13.
    if (rewindFrame) {
        renderFrameTime = 0.05;
        SetScriptNumber("renderFrameTime", renderFrameTime);
    }

    // 14: cut-scenes draw a frame every 15 ticks (once per such tick count).
    if (cutsceneFlag && tickCount % 15 == 0 && tickCount != lastCutsceneTick) {
        lastCutsceneTick = tickCount;
        EngineRender(true);
        ResetFrameTimer();
    }

    // 15: the rewind key acts as a left click at the mouse position, press and release in turn.
    if (rewindFrame) {
        PollMessages();
        const bool down = tickCount % 2 == 0;
        const platform::Event click = platform::Event::MouseButton(
            down ? platform::EventType::MouseDown : platform::EventType::MouseUp, mouse.X(), mouse.Y(),
            platform::kMouseLeft, down ? platform::kMouseLeft : 0u);
        mouse.HandleMessage(click);
    }
}

void ScreenshotFileName(const char* name, char* out, std::size_t outSize)
{
    if (!out || outSize == 0) return;
    if (!name) name = "";
    const char* slash = std::strrchr(name, '\\');
    if (!slash) slash = std::strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    if (std::strchr(base, '.'))
        std::snprintf(out, outSize, "%s", name);
    else
        std::snprintf(out, outSize, "%s.tga", name);
}

bool RequestScreenshot(const char* name)
{
    if (name && *name) {
        if (std::strlen(name) >= kScreenshotNameSize) return false;
        std::snprintf(screenshotName, sizeof screenshotName, "%s", name);
    }
    screenshotRequested = true;
    return true;
}

bool WriteScreenshot(const char* fileName)
{
    RDevice* device = renderDevice;
    if (!device || !fileName) return false;
    if (!encoder) {
        traceLog->Printf("Screenshot: no image encoder installed\n");
        return false;
    }
    AtomicFileStream file;
    if (file.Open(fileName) != kStreamOk) {
        traceLog->Printf("Screenshot: \"%s\" cannot be created\n", fileName);
        return false;
    }
    ImageDesc back;
    if (!device->LockBack(&back, false)) {
        traceLog->Printf("Screenshot: the back buffer cannot be locked\n");
        return false; // the temporary file is discarded
    }
    const std::uint32_t bits = device->displayFormat.bitsPerPixel;
    const bool written = encoder(file, back, 0, bits);
    device->UnlockBack();
    std::string error;
    if (!written || !file.Commit(&error)) {
        traceLog->Printf("Screenshot: \"%s\" could not be written %s\n", fileName, error.c_str());
        return false;
    }
    return true;
}

void EngineRender(bool present)
{
    // 1.
    if (quitState.load() != 0 || tickCount == 0) return;

    // 2.
    if (console.State() != kConsoleOpen) {
        const double now = EngineClock();
        renderFrameTime = now - lastRenderTime;
        lastRenderTime = now;
        CallProfiler("ProfEnter", "render");
        CallProfiler("ProfLeave", "render");
        SetScriptNumber("renderFrameTime", renderFrameTime);
    }

    // 3.
    RDevice* device = renderDevice;
    if (!device) return;
    const RDeviceResult check = device->CheckDevice();
    if (check != RDR_OK && check != RDR_RESTORED) return;

    // 4: the clear, as far as the background does not overwrite the buffers itself.
    GraphicsServices& g = services::Graphics();
    const std::uint32_t clearColour = g.ClearColor();
    if (g.HasFullScreenBitmap()) {
        device->Clear(D3DCLEAR_ZBUFFER, clearColour, 1.0f, 0);
    } else if (!g.SoftwareBackground()) {
        if (!g.TilesLoaded()) device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, clearColour, 1.0f, 0);
    } else {
        std::uint32_t flags = 0;
        if (!g.HasBitmap()) flags |= D3DCLEAR_TARGET;
        if (!g.HasDepthImage()) flags |= D3DCLEAR_ZBUFFER;
        if (flags) device->Clear(flags, clearColour, 1.0f, 0);
    }

    // 5.
    ScriptModeRender();

    // 6: the screenshot.
    if (screenshotRequested) {
        screenshotRequested = false;
        char fileName[kScreenshotNameSize + 8];
        ScreenshotFileName(screenshotName, fileName, sizeof fileName);
        if (WriteScreenshot(fileName)) {
            bool called = false;
            if (ScriptState) {
                lua_getglobal(ScriptState, "C_AfterScreenShot");
                const bool exists = lua_isfunction(ScriptState, -1);
                lua_pop(ScriptState, 1);
                if (exists) {
                    CallScriptGlobalString(ScriptState, "C_AfterScreenShot", fileName);
                    called = true;
                }
            }
            if (!called)
                console.Printf("Saved screenshot to %s", fileName); // also reaches the trace log
            else
                traceLog->Printf("Saved screenshot to %s\n", fileName);
            ResetFrameTimer();
        }
    }

    // 7: the console over the frame.
    if (console.Output().Count() > 0 || console.State() == kConsoleOpen)
        console.Draw(0, 0, static_cast<int>(device->width), static_cast<int>(device->height));

    // 8-9.
    if (present) PresentFrame(true);
    fpsCounter.Update();
}

void EngineShutdown()
{
    GameShutdown();
    services::Sound().ShutdownPositional();
    services::Locations().FreePathBuffers();
    services::Graphics().FreeBackground();
    services::Graphics().FreeScreenGrid();
    CloseScripting();
    SetScriptConsoleSink(nullptr);
    console.ReleaseDrawing();
    ReleaseDisplay();
}
