// Whether the frame loop keeps up when one logic tick costs more than its own 50 ms.
//
// The loop runs every due 20 Hz tick in the next update. The simulation below drives the real
// EngineUpdate with a fake clock on which each tick costs `tick_ms` and each frame's other work
// 5 ms, and reports per run:
//   owed_ticks_end   ticks still owed after the last update (growing = the game never catches up)
//   max_ticks_update the most ticks one update ran
//   max_update_ms    the longest update (how long the picture and the input stood still)
// "Uncapped" replays the same frames with the plain catch-up rule (every due tick, no budget)
// on a Ticker of its own, for comparison. The real-clock run does the same with ticks that sleep.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/engine/Engine.h"
#include "core/engine/EnginePorts.h"
#include "core/engine/LocationsPort.h"
#include "core/math/Ticker.h"

namespace {

double fakeNow = 0.0;
double FakeClock() { return fakeNow; }

class CostlyTicks final : public LocationsPort {
public:
    bool HasActiveLocation() override { return true; }
    void TickActiveLocation() override
    {
        if (realClock) {
            std::this_thread::sleep_for(std::chrono::duration<double>(cost));
        } else {
            fakeNow += cost;
        }
    }
    double cost = 0.0;
    bool realClock = false;
};

constexpr double kFrameWork = 0.005;
constexpr int kFrames = 400;

void Engine(benchmark::State& state)
{
    const double cost = static_cast<double>(state.range(0)) / 1000.0;
    CostlyTicks ticks;
    ticks.cost = cost;
    ports::SetLocationsPort(&ticks);
    SetEngineClock(FakeClock);
    double maxUpdate = 0.0;
    int maxTicks = 0;
    double owed = 0.0;
    for (auto _ : state) {
        fakeNow = 1000.0;
        logicTicker.Start(20.0);
        ResetFrameTimer();
        tickCount = 0;
        for (int f = 0; f < kFrames; ++f) {
            fakeNow += kFrameWork;
            const double before = fakeNow;
            const int t0 = tickCount;
            EngineUpdate();
            maxUpdate = std::max(maxUpdate, fakeNow - before);
            maxTicks = std::max(maxTicks, tickCount - t0);
        }
        owed = (fakeNow - logicTicker.StartTime()) * 20.0 - logicTicker.TicksIssued();
    }
    state.counters["owed_ticks_end"] = owed;
    state.counters["max_ticks_update"] = maxTicks;
    state.counters["max_update_ms"] = maxUpdate * 1000.0;
    ports::ResetEnginePorts();
    SetEngineClock(nullptr);
}

void Uncapped(benchmark::State& state)
{
    const double cost = static_cast<double>(state.range(0)) / 1000.0;
    Ticker ticker;
    ticker.SetTimeSource(FakeClock);
    double maxUpdate = 0.0;
    int maxTicks = 0;
    double owed = 0.0;
    for (auto _ : state) {
        fakeNow = 1000.0;
        ticker.Start(20.0);
        for (int f = 0; f < kFrames; ++f) {
            fakeNow += kFrameWork;
            const double before = fakeNow;
            int n = 0;
            while (ticker.Tick() && n < 100000) {
                fakeNow += cost;
                ++n;
            }
            maxUpdate = std::max(maxUpdate, fakeNow - before);
            maxTicks = std::max(maxTicks, n);
        }
        owed = (fakeNow - ticker.StartTime()) * 20.0 - ticker.TicksIssued();
    }
    state.counters["owed_ticks_end"] = owed;
    state.counters["max_ticks_update"] = maxTicks;
    state.counters["max_update_ms"] = maxUpdate * 1000.0;
}

// Real time: 12 frames with ticks that really sleep (slow: a few seconds per case).
void EngineRealClock(benchmark::State& state)
{
    const double cost = static_cast<double>(state.range(0)) / 1000.0;
    CostlyTicks ticks;
    ticks.cost = cost;
    ticks.realClock = true;
    ports::SetLocationsPort(&ticks);
    SetEngineClock(nullptr);
    double maxUpdate = 0.0;
    int maxTicks = 0;
    for (auto _ : state) {
        logicTicker.Start(20.0);
        ResetFrameTimer();
        tickCount = 0;
        for (int f = 0; f < 12; ++f) {
            const auto start = std::chrono::steady_clock::now();
            const int t0 = tickCount;
            EngineUpdate();
            std::this_thread::sleep_for(std::chrono::duration<double>(kFrameWork));
            maxUpdate =
                std::max(maxUpdate, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            maxTicks = std::max(maxTicks, tickCount - t0);
        }
    }
    state.counters["max_ticks_update"] = maxTicks;
    state.counters["max_update_ms"] = maxUpdate * 1000.0;
    ports::ResetEnginePorts();
}

} // namespace

BENCHMARK(Engine)->Arg(10)->Arg(45)->Arg(55)->Arg(60)->Arg(100)->Iterations(1);
BENCHMARK(Uncapped)->Arg(10)->Arg(45)->Arg(55)->Arg(60)->Arg(100)->Iterations(1);
BENCHMARK(EngineRealClock)->Arg(45)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
