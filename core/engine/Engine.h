// The engine's main module: start-up (EngineInit), the two halves of every frame (EngineUpdate,
// then EngineRender), the frame-timer reset after long operations and the shutdown.
//
// The frame has a variable-length part (input, GUI, scripts, sound, rendering; once per frame with
// the measured frame time) and a fixed-rate part: the world advances in logic ticks of exactly
// 0.05 s (20 per second) driven by logicTicker. Every tick that is due runs in the next update
// (see kTickTimeBudget for the one exception), so every long operation ends with ResetFrameTimer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {
class Window;
}

// ------------------------------------------------------------------ timing state
extern double gameTime;          // seconds of game time; the script global currentTime
extern std::int32_t tickCount;   // logic ticks so far; the script global frameCount
extern double frameStart;        // clock at the start of the current update
extern double lastFrameTime;     // clock at the start of the previous update
extern double frameTimeHistory[3]; // the last three clamped frame times (index 2 the newest)
extern double actFrameTime;      // averaged and scaled frame time; the script global actFrameTime
extern double frameRatio;        // actFrameTime / logicTickTime
extern double timeScale;         // factor on the frame time (1.0 normally)
extern double lastRenderTime;    // clock at the previous render
extern double renderFrameTime;   // seconds between the last two renders
extern float logicTickTime;      // 0.05: the fixed tick length; the script global frameTime

// How long the logic ticks of one update may take (seconds of the engine clock) before the rest
// of the owed ticks is dropped (the ticker restarts). Cheap ticks are never cut: a stall still runs
// every owed tick in the next update. A tick that costs more than its own 50 ms, however, can never
// be caught up with. Measured with bench/bench_engine_ticks.cpp (400 frames of 5 ms other work):
// with the plain catch-up rule, 45 ms ticks keep up (one tick an update), but 55 ms ticks owe
// 3.9 million ticks by the end and single updates run for hours of real time: the game stops
// drawing and answering input for good. With this budget, 55-100 ms ticks give at most 4 ticks
// and about 0.25 s an update: the game slows down instead of freezing. 0.2 s is also the longest
// frame time the loop accepts.
inline constexpr double kTickTimeBudget = 0.2;

// ------------------------------------------------------------------ frame state
constexpr std::size_t kCursorNameSize = 32;
constexpr std::size_t kScreenshotNameSize = 256;
extern char cursorName[kCursorNameSize];         // "normal" after start-up (SetDefCursor)
extern char screenshotName[kScreenshotNameSize]; // "scr" after start-up (ScreenShot)
extern bool screenshotRequested;
extern std::int32_t rewindKey;                   // key that skips a cut-scene (128 "enter")
extern std::int32_t editorAutosaveInterval;      // "-autosave" (default -1)
// How many times a frame forced the full script garbage collection (for tests and profiling).
extern std::uint32_t scriptCollections;

// ------------------------------------------------------------------ the frame
// Once, from the entry point. window (not owned) may be null: the device then makes a hidden one.
void EngineInit(platform::Window* window, bool fullScreen);
// Once per pass of the main loop.
void EngineUpdate();
// Once per pass of the main loop with present true; also from cut-scenes, thumbnails and script
// functions that draw a frame.
void EngineRender(bool present);
// After any long operation: the next update sees a normal frame and owes no logic ticks.
void ResetFrameTimer();
// Once, from the entry point's handler.
void EngineShutdown();

// Requests a screenshot of the next render (the script function ScreenShot): a non-empty name
// replaces the screenshot name (cut to 255 characters). Returns false, changing nothing, for a
// name that is too long.
bool RequestScreenshot(const char* name);
// The file name a screenshot name gives: ".tga" added when the name has no '.' after its last
// '\' (or '/' when it has no '\').
void ScreenshotFileName(const char* name, char* out, std::size_t outSize);
// Writes the back buffer of the render device to a TGA file (through a temporary file that is
// renamed only when complete). False when there is no device, the back buffer cannot be locked
// or the file cannot be written; the old file of that name then stays as it was.
bool WriteScreenshot(const char* fileName);

// The encoder screenshots are written with (the TGA writer of the image codecs, which the program
// installs; the engine core cannot reach the codecs itself). Without one no screenshot is written.
class Stream;
struct ImageDesc;
using ScreenshotEncoder = bool (*)(Stream& stream, const ImageDesc& image, std::uint32_t level,
                                   std::uint32_t bitsPerPixel);
void SetScreenshotEncoder(ScreenshotEncoder encoder);

// The clock the frame loop reads (seconds); null restores GetTime. Also the logic ticker's.
using EngineClockFn = double (*)();
void SetEngineClock(EngineClockFn clock);
double EngineClock();

