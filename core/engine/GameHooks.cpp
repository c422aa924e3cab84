#include "core/engine/GameHooks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/CommandLine.h"
#include "core/base/Keyboard.h"
#include "core/base/Log.h"
#include "core/base/MessagePump.h"
#include "core/base/Mouse.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/EffectsPort.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/GraphicsPort.h"
#include "core/engine/GuiPort.h"
#include "core/engine/LocationsPort.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ObjectsPort.h"
#include "core/engine/ScriptDraw.h"
#include "core/engine/SoundPort.h"
#include "core/io/Stream.h"
#include "core/math/Random.h"
#include "core/math/Ticker.h"
#include "core/script/EngineBusy.h"
#include "core/script/MethodRegistry.h"
#include "core/script/ScriptApiPort.h"
#include "core/script/ScriptHost.h"
#include "core/script/Tasks.h"
#include "core/text/Local.h"
#include "rendev/RDevice.h"

bool pageParity = false;
std::string languageOverride;
bool cheatMode = false;
bool effectsEnabled = true;
bool terrainRenderEnabled = true;
void* hpBarImage = nullptr;

namespace {

constexpr int kKeySpace = 32;

// How many frames are being drawn, one inside the other (FrameDrawScope).
int frameDrawDepth = 0;
// The frame being drawn shows the log (FrameLogScope).
bool frameShowsLog = false;

// The option's value, when the option is given with one; has = the option is given at all.
const char* OptionValue(const char* name, bool* has)
{
    const int i = FindOption(name);
    if (has) *has = i > 0;
    if (i > 0 && i + 1 < commandArgc) return commandArgv[i + 1];
    return nullptr;
}

// Set raw: a setglobal tag method is script code, which the engine runs only through the door.
void SetScriptGlobal(const char* name, const char* value)
{
    if (!ScriptState) return;
    lua_pushstring(ScriptState, name);
    if (value)
        lua_pushstring(ScriptState, value);
    else
        lua_pushnil(ScriptState);
    lua_rawset(ScriptState, LUA_GLOBALSINDEX);
}

void SetConfigName(const char* global, const char* option, const char* fallback)
{
    bool has = false;
    const char* value = OptionValue(option, &has);
    SetScriptGlobal(global, has ? value : fallback);
}

void SetStageFiltersPoint()
{
    if (RDevice* d = renderDevice) {
        d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
        d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
        d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
    }
}

// The engine's own 2D drawing and the scripts' primitives carry their colour in the vertices: with
// device lighting on (and no light reaching the HUD) they would all come out black.
void UnlitDrawing()
{
    if (RDevice* d = renderDevice) d->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
}

void SetNoTexture()
{
    if (RDevice* d = renderDevice) d->SetTexture(0, 0);
}

bool ConsoleStopped()
{
    const int s = console.State();
    return s == kConsoleOpen || s == kConsoleHalted;
}

} // namespace

// ------------------------------------------------------------------ start-up and shutdown

std::string MainScriptPath()
{
    bool has = false;
    const char* value = OptionValue("-luamain", &has);
    if (!has) return kDefaultMainScript;
    return value ? value : "";
}

void RunMainScript(const char* path)
{
    if (!path || !*path) return;
    // Without its main script the program would show an empty window until it is killed.
    if (RunScriptFile(ScriptState, path) == kScriptFileError)
        FatalError("Main script \"%s\" not found: the game has nothing to run", path);
}

void GameConfigure()
{
    SetConfigName("gc_config", "-config", "config.lua");
    SetConfigName("gc_config_local", "-config_local", "config_local.lua");
    SetConfigName("gc_config_local2", "-config_local2", "config_local2.lua");

    // A refused language name (Local::Init says why) reaches neither the string table nor the
    // scripts: they see gc_language only for the language really in use.
    const char* lang = OptionValue("-lang", nullptr);
    if (lang && Local::IsSafeLanguageName(lang)) languageOverride = lang;
    localStrings.Init(lang); // refuses an unsafe name itself, with a line in the trace log

    cheatMode = FindOption("-cheat") > 0;
    console.SetCheatMode(cheatMode);
    if (!languageOverride.empty()) SetScriptGlobal("gc_language", languageOverride.c_str());
    // The scripts keep the location editor for a developer's run started with "-cheat": they
    // read gc_cheat (1, or nil without the option) before the main script runs.
    if (ScriptState) {
        lua_pushliteral(ScriptState, "gc_cheat");
        if (cheatMode)
            lua_pushnumber(ScriptState, 1);
        else
            lua_pushnil(ScriptState);
        lua_rawset(ScriptState, LUA_GLOBALSINDEX);
    }

    ports::Sound().Init2D(MainWindow());
    ports::Locations().CreateSearchBuffer();
    scriptMethods.RegisterAll();
    ports::ScriptApi().RegisterGameFunctions();

    hpBarImage = ports::Graphics().NewImage("data\\bitmap\\hpbar");
    ports::Locations().LoadWalkPointModels("data\\models\\dev\\walk_point\\walk_point.mdl",
                                           "data\\models\\dev\\walk_point\\walk_point_a.mdl");
    ports::Locations().RegisterCDOBindings();
    ports::Gui().Setup();
    ports::GameFlow().LoadRules();
    randomTable.Load(RandomTable::kDefaultPath);
    ports::Objects().InitModelCache();

    const std::string mainScript = MainScriptPath();
    RunMainScript(mainScript.c_str());

    LoadPendingTextures();
    ports::Graphics().InitBackground(1.0f);
}

void GameShutdown()
{
    ports::Sound().CloseVideo();
    if (hpBarImage) {
        ports::Graphics().ReleaseImage(hpBarImage);
        hpBarImage = nullptr;
    }
    ports::GameFlow().Shutdown();
    ports::Locations().FreeWalkPointModels();
    ports::GameFlow().FreeQuests();
    ports::Gui().Clear();
    ports::ScriptApi().ClearLibraries();
    ports::Effects().Shutdown();
    ports::Objects().FreeModelCache();
    languageOverride.clear();
    ports::Locations().FreeSearchBuffer();
    ports::Sound().Shutdown2D();
    localStrings.Clear();
}

// ------------------------------------------------------------------ per tick and per frame

void GameTick()
{
    if (ports::Locations().HasActiveLocation()) ports::Locations().TickActiveLocation();
}

void GameUpdate()
{
    if (console.State() != kConsoleRunning) return;
    ports::GameFlow().DeveloperKeys();
    ports::Gui().Update();
    ports::GameFlow().Update();
    if (ConsoleStopped()) return;
    ports::Sound().Update2D();
    if (effectsEnabled) ports::Effects().UpdateFrame();
    ports::Graphics().CollectTextures();
    ports::Graphics().UpdateGammaAndFade();
}

void ScriptModeUpdate()
{
    console.EditKey(keyboard);
    if (ConsoleStopped() || !ScriptState) return;
    ports::Locations().UpdateSolidEditor();
    // The scripts' own turn: the engine holds nothing around it (an error halts the console).
    CallScript("Update", {}, ScriptCallKind::kTurn);
    // Holding space pauses the tasks; a halted console runs nothing more.
    if (!keyboard.IsDown(kKeySpace) && !ConsoleStopped()) {
        if (RunScriptTasks() != 0) SetScriptConsoleState(kConsoleHalted);
    }
}

// ------------------------------------------------------------------ rendering

void ScriptModeRender()
{
    RDevice* device = renderDevice;
    if (!device) return;
    if (console.State() == kConsoleHalted) {
        device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
        if (device->BeginScene()) device->EndScene();
        return;
    }
    ports::Graphics().PrepareView();
    ports::Graphics().BlitBeforeScene();
    if (!device->BeginScene()) return;
    RenderGameFrame();
    if (console.State() == kConsoleOpen) {
        BeginHUD();
        UnlitDrawing();
        ApplyBlendText("sa 1-sa");
        SetNoTexture();
        DrawPrimRect(Vector3{0.0f, 0.0f, 0.0f}, static_cast<float>(device->width), static_cast<float>(device->height),
                     0xb4000000u);
        ApplyBlendText("1 0");
        EndHUD();
    }
    device->EndScene();
}

bool RenderWorldAndGui()
{
    if (console.State() == kConsoleHalted) return false;
    LocationsPort& locations = ports::Locations();
    const bool active = locations.HasActiveLocation();
    ApplyBlendText("1 0");
    if (active) locations.RenderActiveLocation();
    locations.DrawSolidEditor();
    BeginHUD();
    if (active && terrainRenderEnabled) {
        ApplyBlendText("1 0");
        ports::Graphics().DrawMargins();
    }
    ApplyBlendText("sa 1-sa");
    if (active && terrainRenderEnabled) ports::Graphics().DrawScreenFade();
    // The log of running scripts lies under the editor's panels and the windows: a long log never
    // hides the model list, a menu or a hint the player needs.
    RDevice* device = renderDevice;
    if (device && frameShowsLog && console.State() == kConsoleRunning && console.HasSomethingToShow()) {
        console.DrawInFrame(0, 0, static_cast<int>(device->width), static_cast<int>(device->height));
        ApplyBlendText("sa 1-sa");
    }
    if (active) locations.DrawEditorInfo();
    ports::Gui().Render();
    ApplyRenderStateText("tf1");
    EndHUD();
    ApplyBlendText("1 0");
    return true;
}

void RunScriptRender()
{
    UnlitDrawing();
    // In the middle of the frame's drawing (an error halts the console).
    CallScript("Render");
}

void RenderGameFrame()
{
    if (!RenderWorldAndGui()) return;
    if (ports::Locations().HasActiveLocation() && ports::Locations().RenderingThumbnail()) return;
    RunScriptRender();
    if (ports::Gui().MouseCarriesItem()) return;
    ApplyBlendText("sa 1-sa");
    BeginHUD();
    SetStageFiltersPoint();
    ports::Gui().RenderCursorWindow();
    EndHUD();
    ApplyRenderStateText("tf1");
    ApplyBlendText("1 0");
}

bool DrawingFrame() { return frameDrawDepth > 0; }

FrameLogScope::FrameLogScope(bool shows) : before_(frameShowsLog) { frameShowsLog = shows; }

FrameLogScope::~FrameLogScope() { frameShowsLog = before_; }

FrameDrawScope::FrameDrawScope() { ++frameDrawDepth; }

FrameDrawScope::~FrameDrawScope() { --frameDrawDepth; }

void PresentFrame(bool noVSync)
{
    if (RDevice* d = renderDevice) {
        d->Present(noVSync);
        pageParity = !pageParity;
    }
}

// ------------------------------------------------------------------ long work

ProgressBarLayout ComputeProgressBar(double percent, int x, int y, int w, int h)
{
    ProgressBarLayout p;
    if (!(percent >= 0.0)) percent = 0.0; // also not a number
    if (percent > 100.0) percent = 100.0;
    p.percent = percent;
    const int left = x - w / 2, top = y - h / 2;
    p.frameX = static_cast<float>(left);
    p.frameY = static_cast<float>(top);
    p.frameW = static_cast<float>(w);
    p.frameH = static_cast<float>(h);
    p.troughX = static_cast<float>(left + 1);
    p.troughY = static_cast<float>(top + 1);
    p.troughW = static_cast<float>(w - 2);
    p.troughH = static_cast<float>(h - 2);
    p.barX = static_cast<float>(left + 2);
    p.barY = static_cast<float>(top + 2);
    p.barW = static_cast<float>((w - 4) * percent / 100.0);
    p.barH = static_cast<float>(h - 4);
    std::snprintf(p.text, sizeof p.text, "%d%%", static_cast<int>(percent));
    return p;
}

void DrawProgressBar(double percent, int x, int y, int w, int h, void* background)
{
    RDevice* device = renderDevice;
    if (device && device->BeginScene()) {
        BeginHUD();
        if (background) ports::Gui().RenderWindow(background);
        UnlitDrawing();
        ApplyBlendText("sa 1-sa");
        SetStageFiltersPoint();
        const ProgressBarLayout p = ComputeProgressBar(percent, x, y, w, h);
        SetNoTexture();
        DrawPrimRect(Vector3{p.frameX, p.frameY, 0.0f}, p.frameW, p.frameH, 0xff64645au);
        DrawPrimRect(Vector3{p.troughX, p.troughY, 0.0f}, p.troughW, p.troughH, 0xff282828u);
        if (p.barW > 0.0f) {
            const std::uint32_t texture = hpBarImage ? ports::Graphics().ImageTexture(hpBarImage) : 0;
            device->SetTexture(0, texture);
            DrawPrimRect(Vector3{p.barX, p.barY, 0.0f}, p.barW, p.barH, 0xffcdc8aau);
            SetNoTexture();
        }
        GraphicsPort& g = ports::Graphics();
        if (BitmapFont* font = g.SmallFont()) {
            const float width = g.TextWidth(font, p.text, -2.0f);
            const float height = g.FontHeight(font);
            // The text is data here, never a format.
            DrawTextf(font, Vector3{static_cast<float>(x) - width / 2, static_cast<float>(y) - height / 2, 0.0f}, 1.0f,
                      1.0f, -2.0f, 0xffffffffu, "%s", p.text);
        }
        EndHUD();
        device->EndScene();
    }
    PresentFrame(true);
}

void ShowLoadingScreen(const char* image, int frames, const char* scriptFunction)
{
    // The screen's script draws in the middle of the engine's work (a game started, ended or
    // loaded, a display mode changed): what it asks to replace waits for the game's next turn.
    const EngineBusy busy;
    RDevice* device = renderDevice;
    const int width = GetScreenWidth(), height = GetScreenHeight();
    void* window = image ? ports::Gui().CreatePictureWindow(image, width, height) : nullptr;
    const FrameDrawScope drawing;
    for (int i = 0; i < frames; ++i) {
        if (device && device->BeginScene()) {
            BeginHUD();
            UnlitDrawing();
            SetNoTexture();
            DrawPrimRect(Vector3{0.0f, 0.0f, 0.0f}, static_cast<float>(width), static_cast<float>(height), 0xff000000u);
            if (window) ports::Gui().RenderWindow(window);
            if (scriptFunction && *scriptFunction) CallScript(scriptFunction);
            EndHUD();
            device->EndScene();
        }
        PresentFrame(true);
    }
    if (window) ports::Gui().DeleteWindow(window);
}

void PlayMovieLoop(const char* file, bool sound, int x, int y, int width, int height)
{
    std::unique_ptr<MoviePlayer> player = ports::Sound().NewMoviePlayer();
    BeginHUD();
    if (player && file && player->Open(file)) {
        if (pageParity) PresentFrame(true);
        if (player->Start(sound, x, y, width, height)) {
            try {
                while (player->DrawFrame()) {
                    PollMessages();
                    if (logicTicker.Tick()) {
                        keyboard.Update();
                        mouse.Update();
                        if (keyboard.FirstPressed(true) != 0 || mouse.WasPressed(0)) break;
                    }
                }
            } catch (...) {
                player->Stop();
                throw;
            }
            player->Stop();
        }
    }
    keyboard.Reset();
    mouse.Reset();
    ResetFrameTimer();
    EndHUD();
    if (player) player->Close();
}
