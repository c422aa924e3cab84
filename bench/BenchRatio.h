// Benchmarks measured against a floor taken in the same run.
//
// A benchmark named "<row>/floor" is the floor of every other "<row>/<name>" of the same
// executable: what the same work costs without the engine (bare GL, zlib alone, a plain loop).
// After the run a table lists, per row, each benchmark's real time per iteration divided by the
// floor's: 1.0 is the floor's speed, 2.0 twice its time; with --benchmark_repetitions each
// repetition is divided by the floor's repetition of the same number and the median by the
// floor's median. A row "<row>/turns" (AlternatingTurns below) is listed with its own two sides.
// Use KESH_BENCH_MAIN() instead of BENCHMARK_MAIN().
//
// AlternatingTurns times an engine side and its floor inside one benchmark, in turns, after one
// untimed turn of each side, and sets the counters engine_us, floor_us and ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.run_name.str();
            const std::size_t slash = name.find('/');
            if (slash == std::string::npos) continue;
            Row& row = rows_[name.substr(0, slash)];
            // The variant ends at the next "/" (Google Benchmark appends its options after it).
            const std::string variant = name.substr(slash + 1, name.find('/', slash + 1) - slash - 1);
            const long repetition = median ? kMedian : static_cast<long>(run.repetition_index);
            // A row timed in turns carries both sides in its counters.
            const auto engine = run.counters.find("engine_us"), floor = run.counters.find("floor_us");
            if (variant == "turns" && engine != run.counters.end() && floor != run.counters.end()) {
                row.floor[repetition] = floor->second.value / 1e6;
                row.variants.push_back({variant, repetition, engine->second.value / 1e6});
            } else if (variant == "floor") {
                row.floor[repetition] = seconds;
            } else {
                row.variants.push_back({variant, repetition, seconds});
            }
        }
    }

    // Each engine repetition is divided by the floor's repetition of the same number (with
    // --benchmark_repetitions the floor's repetitions run before or after the row's, so one slow
    // floor repetition must not move every ratio), and the medians by the median.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %-14s %-6s %14s %14s %8s\n", "row", "variant", "rep", "time", "floor", "ratio");
        for (const auto& [name, row] : rows_) {
            for (const Variant& v : row.variants) {
                const auto floor = row.floor.find(v.repetition);
                const std::string rep = v.repetition == kMedian ? "median" : std::to_string(v.repetition);
                if (floor != row.floor.end() && floor->second > 0.0)
                    std::printf("%-28s %-14s %-6s %12.3f us %12.3f us %8.2f\n", name.c_str(), v.name.c_str(),
                                rep.c_str(), v.seconds * 1e6, floor->second * 1e6, v.seconds / floor->second);
                else
                    std::printf("%-28s %-14s %-6s %12.3f us %14s %8s\n", name.c_str(), v.name.c_str(), rep.c_str(),
                                v.seconds * 1e6, "-", "-");
            }
        }
    }

private:
    static constexpr long kMedian = -2; // the median aggregate (repetitions count from 0; -1 without)
    struct Variant {
        std::string name;
        long repetition;
        double seconds;
    };
    struct Row {
        std::map<long, double> floor; // by repetition
        std::vector<Variant> variants;
    };
    std::map<std::string, Row> rows_;
};

// One side of an AlternatingTurns comparison: an untimed preparation (none when empty), then the
// timed work.
struct Turn {
    std::function<void()> prepare;
    std::function<void()> work;
};

// Runs one untimed turn of each side first, then the engine side and the floor once per iteration
// of the state, the floor first on even turns and second on odd ones, so that neither always
// follows the other (warm caches, a rasteriser still busy with the other's work). The untimed
// turns take the first use of what both sides share (the page cache's first read of a file, a
// cache's first fill, the heap's first growth): without them that cost fell on the floor, which
// opens the turns, and identical work on both sides measured 0.91-0.94. Only each side's work is
// timed. Sets the counters engine_us and floor_us (mean microseconds per turn) and ratio (engine
// over floor; 0 when the floor took no time).
inline void AlternatingTurns(benchmark::State& state, const Turn& engine, const Turn& floor)
{
    using Clock = std::chrono::steady_clock;
    for (const Turn* side : {&engine, &floor}) {
        if (side->prepare) side->prepare();
        side->work();
    }
    const auto timed = [](const Turn& side) {
        if (side.prepare) side.prepare();
        const auto t0 = Clock::now();
        side.work();
        return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    };
    double engineUs = 0.0, floorUs = 0.0;
    long turns = 0;
    for (auto _ : state) {
        const bool floorFirst = turns % 2 == 0;
        if (floorFirst) floorUs += timed(floor);
        engineUs += timed(engine);
        if (!floorFirst) floorUs += timed(floor);
        ++turns;
    }
    if (turns == 0) return;
    state.counters["engine_us"] = engineUs / static_cast<double>(turns);
    state.counters["floor_us"] = floorUs / static_cast<double>(turns);
    state.counters["ratio"] = floorUs > 0.0 ? engineUs / floorUs : 0.0;
}

inline int Main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace benchratio

#define KESH_BENCH_MAIN()                                                                                              \
    int main(int argc, char** argv) { return benchratio::Main(argc, argv); }
