// The game-loop hooks: the fixed set of calls with which the engine's main loop reaches the game's
// subsystems (configuration at start-up, teardown, the per-tick world step, the per-frame game
// update, the per-frame script step and the scene render), the screens shown during long work
// (progress bar, loading screen) and the present step.
//
// The subsystems above the engine core are reached through their ports (core/engine/*Port.h).
#pragma once

#include <cstdint>
#include <string>

// ------------------------------------------------------------------ state
extern bool pageParity;              // toggled by every PresentFrame
extern std::string languageOverride; // copy of the "-lang" value (empty: none)
extern bool cheatMode;               // "-cheat" given
extern bool effectsEnabled;          // 1 at start; the script function UpdateObjects sets it
extern bool terrainRenderEnabled;    // on at start; the script function TerrainEnableRender
extern void* hpBarImage;             // "data\bitmap\hpbar" (a named image of the graphics side)

// The main script run when "-luamain" is not given.
inline constexpr const char* kDefaultMainScript = "data\\lua_scripts\\_main.lua";

// ------------------------------------------------------------------ hooks
void GameConfigure();
void GameShutdown();
void GameTick();
void GameUpdate();
void ScriptModeUpdate();
void ScriptModeRender();
bool RenderWorldAndGui();
void RunScriptRender();
void RenderGameFrame();
void PresentFrame(bool noVSync);

// ------------------------------------------------------------------ frames being drawn
// True while a frame is being drawn (EngineRender, a loading screen). The script functions that
// draw a whole frame of their own (GameRender, ClearScene) do nothing then: called from the
// frame's own Render or from a loading screen's callback they would start the frame again inside
// itself, and that frame would call them again, without end.
bool DrawingFrame();
// Marks a frame as being drawn for the scope's lifetime (nested scopes count).
class FrameDrawScope {
public:
    FrameDrawScope();
    ~FrameDrawScope();
    FrameDrawScope(const FrameDrawScope&) = delete;
    FrameDrawScope& operator=(const FrameDrawScope&) = delete;
};

// Whether the frame being drawn shows the log of running scripts under its windows (the frame the
// player sees; not a picture taken of it: a screenshot, a save's or a location's picture). Set
// for the scope's lifetime, the previous answer restored after it (a picture drawn inside a frame
// draws no log).
class FrameLogScope {
public:
    explicit FrameLogScope(bool shows);
    ~FrameLogScope();
    FrameLogScope(const FrameLogScope&) = delete;
    FrameLogScope& operator=(const FrameLogScope&) = delete;

private:
    bool before_;
};

// The main script GameConfigure runs: the "-luamain" value, the default without the option, and
// empty when the option is the last argument (no main script).
std::string MainScriptPath();

// Runs the main script. One that cannot be opened (missing, a directory, outside the game
// directory) is a fatal error: the program ends with it and a failure status.
void RunMainScript(const char* path);

// ------------------------------------------------------------------ progress bar
// What DrawProgressBar draws, computed from its arguments. Every rectangle is given by its
// lower-left corner and size in HUD pixels (x from the left edge, y upwards from the bottom edge),
// the coordinates the bar is drawn in.
struct ProgressBarLayout {
    double percent = 0; // clamped to 0..100
    float frameX = 0, frameY = 0, frameW = 0, frameH = 0;
    float troughX = 0, troughY = 0, troughW = 0, troughH = 0;
    float barX = 0, barY = 0, barW = 0, barH = 0; // barW is 0 for an empty bar
    char text[16] = {};                           // the percentage, e.g. "49%"
};
ProgressBarLayout ComputeProgressBar(double percent, int x, int y, int w, int h);

// Draws and presents one frame with a progress bar centred on (x, y) in HUD pixels (y upwards from
// the bottom edge, like the percentage text drawn over it); background is a GUI window drawn first
// (may be null).
void DrawProgressBar(double percent, int x, int y, int w, int h, void* background);
// Draws and presents frames with a full-screen image; scriptFunction (may be null) is called in
// each frame when the script global exists.
void ShowLoadingScreen(const char* image, int frames, const char* scriptFunction);
// Plays a video in the rectangle until it ends or a key or mouse button is pressed (checked once
// per logic tick). Nothing happens when video is not available or the file cannot be opened.
void PlayMovieLoop(const char* file, bool sound, int x, int y, int width, int height);
