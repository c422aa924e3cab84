// The engine's frame timing: the clock the frame loop reads, the measured and averaged frame time,
// the game time and the logic-tick count, and the reset after long operations.
//
// The frame has a variable-length part (input, GUI, scripts, sound, rendering; once per frame with
// the measured frame time) and a fixed-rate part: the world advances in logic ticks of exactly
// 0.05 s (20 per second) driven by logicTicker. Every tick that is due runs in the next update
// (see kTickTimeBudget for the one exception), so every long operation ends with ResetFrameTimer.
#pragma once

#include <cstdint>

// ------------------------------------------------------------------ timing state
extern double gameTime;            // seconds of game time; the script global currentTime
extern std::int32_t tickCount;     // logic ticks so far; the script global frameCount
extern double frameStart;          // clock at the start of the current update
extern double lastFrameTime;       // clock at the start of the previous update
extern double frameTimeHistory[3]; // the last three clamped frame times (index 2 the newest)
extern double actFrameTime;        // averaged and scaled frame time; the script global actFrameTime
extern double frameRatio;          // actFrameTime / logicTickTime
extern double timeScale;           // factor on the frame time (1.0 normally)
extern double lastRenderTime;      // clock at the previous render
extern double renderFrameTime;     // seconds between the last two renders
extern float logicTickTime;        // 0.05: the fixed tick length; the script global frameTime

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

// After any long operation: the next update sees a normal frame and owes no logic ticks.
void ResetFrameTimer();

// The start of an update: the frame time since the previous one, clamped to 0.0001..0.2 s, goes
// into frameTimeHistory; actFrameTime (the average of the last three, times timeScale),
// frameRatio, frameStart and lastFrameTime follow. Returns the clamped frame time. With the real
// clock, a frame shorter than the shortest frame time first waits out the rest of it: game time
// would otherwise run ahead of the clock while frames take microseconds.
double MeasureFrameTime();

// The start of a render: renderFrameTime is the clock since the previous render.
void MeasureRenderTime();

// actFrameTime with the game's time scale taken out (the average it was made from while the scale
// is 0): what the player's hand moves (the camera's keys, the editors' keys) keeps its speed while
// the game runs slowed down.
double RealFrameTime();

// How many periods of 1/rate seconds of the engine clock ended within the current frame time (the
// clamped one of frameTimeHistory): a step that was made for `rate` frames a second, taken by time
// at any frame rate. Over frames that follow one another the counts add up to the periods of their
// whole span. 0 for a rate that is not above 0.
int StepsThisFrame(double rate);

// Held keys that act by a fixed step (the editors' turn, scale, pan and height keys) repeat as a
// keyboard's own repeat does: the press is one step, so a tap is one step however long it lasts
// and however many frames see it (a 50 ms tap had taken 4 to 7 steps); a key still held
// kKeyRepeatDelay seconds after it went down then takes kKeyRepeatRate steps a second. Both are
// counted by the engine clock, so they hold at any frame rate. 30 a second is the engine's frame
// rate of reference (an actor's queued delay counts 30 frames a second too); the delay is a
// desktop's usual first repeat.
inline constexpr double kKeyRepeatDelay = 0.3;
inline constexpr double kKeyRepeatRate = 30.0;

// After each input snapshot: notes the frame in which each key went down (the engine's frame
// calls it; a test that takes snapshots itself calls it after them).
void NoteKeyPresses();

// The steps a key takes in this frame: none while it is up; one in the frame it goes down; then
// none until kKeyRepeatDelay has passed, and after that as many as periods of 1/kKeyRepeatRate
// seconds ended within the frame.
int HeldKeySteps(int code);

// The clock the frame loop reads (seconds); null restores GetTime. Also the logic ticker's.
using EngineClockFn = double (*)();
void SetEngineClock(EngineClockFn clock);
double EngineClock();
