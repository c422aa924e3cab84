#include "core/engine/Engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/base/CommandLine.h"
#include "core/base/Exception.h"
#include "core/base/Keyboard.h"
#include "core/base/Log.h"
#include "core/base/MessagePump.h"
#include "core/base/Mouse.h"
#include "core/base/Time.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/EffectsPort.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameHooks.h"
#include "core/engine/GraphicsPort.h"
#include "core/engine/GuiPort.h"
#include "core/engine/LocationsPort.h"
#include "core/engine/SoundPort.h"
#include "core/io/AtomicFile.h"
#include "core/io/PakSystem.h"
#include "core/io/TextUtil.h"
#include "core/math/Ticker.h"
#include "core/script/EngineBusy.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptHost.h"
#include "platform/Events.h"
#include "platform/Settings.h"
#include "platform/System.h"
#include "platform/Window.h"
#include "rendev/RDevice.h"

char cursorName[kCursorNameSize] = "";
std::int32_t rewindKey = Keyboard::kEnter;
std::int32_t editorAutosaveInterval = -1;
std::uint32_t scriptCollections = 0;

namespace {

std::int32_t lastCutsceneTick = -1;

constexpr int kKeyF12 = 12;

// Set raw: a setglobal tag method is script code, which the engine runs only through the door.
void SetScriptNumber(const char* name, double value)
{
    if (!ScriptState) return;
    lua_pushstring(ScriptState, name);
    lua_pushnumber(ScriptState, value);
    lua_rawset(ScriptState, LUA_GLOBALSINDEX);
}

void WriteLogHeader()
{
    traceLog->Printf("----------------------------------------------------------------\n");
    traceLog->Printf("%s\n\n", LogDateLine().c_str());
    traceLog->Printf("BUILD_NUMBER        %d\n", 6);
    traceLog->Printf("BUILD_DATESTRING    %s\n\n", "May 29, 2003");
    traceLog->Printf("Computer:           %s\n", platform::HostName().c_str());
    traceLog->Printf("User:               %s\n", platform::UserName().c_str());
    const std::string system = platform::SystemVersion();
    if (!system.empty()) traceLog->Printf("OS Version:         %s\n", system.c_str());
}

// Calls the profiler function ProfEnter or ProfLeave with a section label. A failing call is
// reported like every script error (script_error.log and the console) but does not halt the
// scripts: the profiler is the engine's own bookkeeping, not the game's logic.
void CallProfiler(const char* function, const char* label)
{
    CallScript(
        function,
        [label](lua_State* L) {
            lua_pushstring(L, label);
            return 1;
        },
        ScriptCallKind::kBookkeeping);
}

} // namespace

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
    std::srand(static_cast<unsigned>(GetTime() * 1000.0) ^ static_cast<unsigned>(std::time(nullptr)));
    console.LoadHistory("History.txt");

    SetDisplayMode(window, fullScreen);
    if (!ports::Graphics().InitScreenGrid(64, 64)) AssertFailed("screen.Init(64, 64)", __FILE__, __LINE__);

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

    ports::Locations().CreatePathBuffers();
    ports::Sound().InitPositional();
    GameConfigure();
    ports::Effects().RegisterClothBindings();
    logicTicker.Start(20.0);

    gameTime = 0.0;
    tickCount = 0;
    lastCutsceneTick = -1;
    ResetFrameTimer(); // also the render timing
}

namespace {

// The messages (a quit request throws here) and the input snapshot of the frame.
void ReadInput()
{
    displayModeChanged = 0;
    PollMessages();
    keyboard.Update();
    mouse.Update();
    NoteKeyPresses();
}

// The script globals of the frame; then the game time advances by the frame time.
void PublishFrameGlobals(double dt)
{
    SetScriptNumber("currentTime", gameTime);
    SetScriptNumber("frameCount", tickCount);
    SetScriptNumber("saveAllFrames", 0.0);
    gameTime += dt;
}

// The logic ticks that are due, with a full script collection in the first tick of every fifth.
void RunDueLogicTicks()
{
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
}

// The cursor image and the info memo of the GUI.
void UpdateCursorAndInfo()
{
    if (cursorName[0])
        ports::Gui().SetCursorImage(cursorName);
    else
        ports::Gui().ClearCursorImage();
    ports::Gui().SetInfoText(nullptr);
}

// Cut-scenes draw a frame every 15 ticks (once per such tick count).
void DrawCutsceneFrame()
{
    if (!cutsceneFlag || tickCount % 15 != 0 || tickCount == lastCutsceneTick) return;
    lastCutsceneTick = tickCount;
    EngineRender(true);
    ResetFrameTimer();
}

// The rewind key acts as a left click at the mouse position, press and release in turn.
void ClickForRewind()
{
    PollMessages();
    const bool down = tickCount % 2 == 0;
    const platform::Event click =
        platform::Event::MouseButton(down ? platform::EventType::MouseDown : platform::EventType::MouseUp, mouse.X(),
                                     mouse.Y(), platform::kMouseLeft, down ? platform::kMouseLeft : 0u);
    mouse.HandleMessage(click);
}

// The clear, as far as the background does not overwrite the buffers itself.
void ClearFrame(RDevice& device)
{
    GraphicsPort& g = ports::Graphics();
    const std::uint32_t clearColour = g.ClearColor();
    if (g.HasFullScreenBitmap()) {
        device.Clear(D3DCLEAR_ZBUFFER, clearColour, 1.0f, 0);
    } else if (!g.SoftwareBackground()) {
        if (!g.TilesLoaded()) device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, clearColour, 1.0f, 0);
    } else {
        std::uint32_t flags = 0;
        if (!g.HasBitmap()) flags |= D3DCLEAR_TARGET;
        if (!g.HasDepthImage()) flags |= D3DCLEAR_ZBUFFER;
        if (flags) device.Clear(flags, clearColour, 1.0f, 0);
    }
}

} // namespace

void EngineUpdate()
{
    // The frame's own code may go on with what a hook it called removed: deleted at the end of
    // the step (core/script/EngineBusy.h).
    const EngineWork step;
    const double dt = MeasureFrameTime();
    SetScriptNumber("actFrameTime", actFrameTime);
    ReadInput();
    // A rewind frame skips a cut-scene from the keyboard.
    const bool rewindFrame = cutsceneFlag && keyboard.WasPressed(rewindKey) && !choiceFlag;
    if (keyboard.WasPressed(kKeyF12)) RequestNextScreenshot();
    PublishFrameGlobals(dt);
    RunDueLogicTicks();
    UpdateCursorAndInfo();

    ScriptModeUpdate();
    GameUpdate();
    ports::Sound().UpdatePositional();

    if (rewindFrame) {
        renderFrameTime = 0.05;
        SetScriptNumber("renderFrameTime", renderFrameTime);
    }
    DrawCutsceneFrame();
    if (rewindFrame) ClickForRewind();
}

void EngineRender(bool present)
{
    if (quitState.load() != 0 || tickCount == 0) return;
    const EngineWork step;
    const FrameDrawScope drawing;

    // The render time runs while the console is closed (an open console pauses the scripts).
    if (console.State() != kConsoleOpen) {
        MeasureRenderTime();
        CallProfiler("ProfEnter", "render");
        CallProfiler("ProfLeave", "render");
        SetScriptNumber("renderFrameTime", renderFrameTime);
    }

    RDevice* device = renderDevice;
    if (!device) return;
    const RDeviceResult check = device->CheckDevice();
    if (check != RDR_OK && check != RDR_RESTORED) return;

    ClearFrame(*device);
    {
        // The log of running scripts is drawn inside the frame, under its windows; a frame drawn
        // for a picture (a screenshot, a save's, a location's) shows the game without it.
        const FrameLogScope log(present && !screenshotRequested);
        ScriptModeRender();
    }
    TakeRequestedScreenshot();
    // The open line editor and the halted console lie over the whole frame.
    if (present && console.State() != kConsoleRunning && console.HasSomethingToShow())
        console.Draw(0, 0, static_cast<int>(device->width), static_cast<int>(device->height));

    if (present) PresentFrame(true);
    fpsCounter.Update();
}

void EngineShutdown()
{
    // The game's holders of textures (locations, models, image libraries) go first: the display's
    // release clears the texture registry, and an entry released after that is freed memory.
    GameShutdown();
    ports::Sound().ShutdownPositional();
    ports::Locations().FreePathBuffers();
    ports::Graphics().FreeBackground();
    ports::Graphics().FreeScreenGrid();
    CloseScripting();
    console.ReleaseDrawing();
    ReleaseDisplay();
}
