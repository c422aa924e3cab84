/*
 * Turns readings of one clock into the per-frame times that the rest of the engine reads as
 * globals. MeasureFrameTime runs first in an update, because the key notes and both step counters
 * work from the frameStart and newest history entry it leaves. Rendering keeps a separate pair of
 * values, so a render does not disturb the update's measurement. ResetFrameTimer puts both sets
 * back to nominal values.
 */
#include "core/engine/FrameTiming.h"

#include <array>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/base/Keyboard.h"
#include "core/base/Time.h"
#include "core/math/Ticker.h"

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

namespace {

EngineClockFn clockFn = nullptr;

// The frame-time bounds are single-precision constants widened to double: the exact values the
// game's scripts were tuned with.
constexpr double kMaxFrameTime = static_cast<double>(0.2f);
constexpr double kMinFrameTime = static_cast<double>(0.0001f);
constexpr double kResetFrameTime = static_cast<double>(0.01f);
constexpr double kResetRenderTime = static_cast<double>(0.1f);

// The frame start of the frame in which each key went down.
std::array<double, 256> keyDownAt{};

} // namespace

double EngineClock() { return clockFn ? clockFn() : GetTime(); }

// The logic ticker and the FPS counter get the same source, so that ticks, frame times and the
// frame rate never run on different clocks.
void SetEngineClock(EngineClockFn clock)
{
    clockFn = clock;
    logicTicker.SetTimeSource(clock);
    fpsCounter.SetTimeSource(clock);
}

void ResetFrameTimer()
{
    logicTicker.Restart();
    const double now = EngineClock();
    lastRenderTime = now;
    renderFrameTime = kResetRenderTime;
    actFrameTime = kResetFrameTime;
    for (double& t : frameTimeHistory) t = kResetFrameTime;
    frameStart = now;
    // Backdated by one nominal frame, so an update that follows at once measures about 0.01 s
    // instead of zero.
    lastFrameTime = now - kResetFrameTime;
    frameRatio = kResetFrameTime / 0.05;
}

double MeasureFrameTime()
{
    // A substituted clock need not advance while the thread sleeps, so the wait applies to the
    // real one only.
    if (!clockFn) {
        const double early = kMinFrameTime - (EngineClock() - lastFrameTime);
        if (early > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(early));
    }
    frameStart = EngineClock();
    double dt = frameStart - lastFrameTime;
    if (dt > kMaxFrameTime) dt = kMaxFrameTime;
    // Takes the unclamped clock, so time cut off is dropped, not carried over: after a 0.5 s stall
    // dt is 0.2 and the other 0.3 s is never counted.
    lastFrameTime = frameStart;
    if (dt < kMinFrameTime) dt = kMinFrameTime;
    frameTimeHistory[0] = frameTimeHistory[1];
    frameTimeHistory[1] = frameTimeHistory[2];
    frameTimeHistory[2] = dt;
    actFrameTime = (frameTimeHistory[0] + frameTimeHistory[1] + frameTimeHistory[2]) / 3.0 * timeScale;
    frameRatio = actFrameTime / 0.05;
    return dt;
}

void MeasureRenderTime()
{
    const double now = EngineClock();
    renderFrameTime = now - lastRenderTime;
    lastRenderTime = now;
}

double RealFrameTime()
{
    if (timeScale > 0.0) return actFrameTime / timeScale;
    return (frameTimeHistory[0] + frameTimeHistory[1] + frameTimeHistory[2]) / 3.0;
}

int StepsThisFrame(double rate)
{
    // Written as a negation so that NaN is rejected too.
    if (!(rate > 0.0)) return 0;
    // With rate 30, frameStart 1.05 and a frame time of 0.1, this gives 31 - 28 = 3 steps.
    const double end = std::floor(frameStart * rate);
    const double begin = std::floor((frameStart - frameTimeHistory[2]) * rate);
    return static_cast<int>(end - begin);
}

void NoteKeyPresses()
{
    for (int code = 0; code < static_cast<int>(keyDownAt.size()); ++code)
        if (keyboard.WasPressed(code)) keyDownAt[static_cast<std::size_t>(code)] = frameStart;
}

int HeldKeySteps(int code)
{
    if (code < 0 || code >= static_cast<int>(keyDownAt.size()) || !keyboard.IsDown(code)) return 0;
    if (keyboard.WasPressed(code)) return 1;
    // The repeats fall at first + k / rate; those within (frameStart - frame time, frameStart].
    const double first = keyDownAt[static_cast<std::size_t>(code)] + kKeyRepeatDelay;
    const double end = frameStart, begin = frameStart - frameTimeHistory[2];
    if (end < first) return 0;
    // The + 1 counts the repeat at first itself. With first 10.3, begin 10.29 and end 10.35, the
    // result is 2 - 0 = 2 steps.
    const double upToEnd = std::floor((end - first) * kKeyRepeatRate) + 1.0;
    const double upToBegin = begin < first ? 0.0 : std::floor((begin - first) * kKeyRepeatRate) + 1.0;
    return static_cast<int>(upToEnd - upToBegin);
}
