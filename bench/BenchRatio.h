// Benchmarks measured against a floor taken in the same run.
//
// A benchmark named "<row>/floor" is the floor of every other "<row>/<name>" of the same
// executable: what the same work costs without the engine (bare GL, zlib alone, a plain loop).
// After the run a table lists, per row, each benchmark's real time per iteration divided by the
// floor's: 1.0 is the floor's speed, 2.0 twice its time. Use KESH_BENCH_MAIN() instead of
// BENCHMARK_MAIN().
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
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
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.benchmark_name();
            const std::size_t slash = name.find('/');
            if (slash == std::string::npos) continue;
            Row& row = rows_[name.substr(0, slash)];
            // The variant ends at the next "/" (Google Benchmark appends its options after it).
            const std::string variant = name.substr(slash + 1, name.find('/', slash + 1) - slash - 1);
            if (variant == "floor")
                row.floor = seconds;
            else
                row.variants.emplace_back(variant, seconds);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %-14s %14s %14s %8s\n", "row", "variant", "time", "floor", "ratio");
        for (const auto& [name, row] : rows_) {
            for (const auto& [variant, seconds] : row.variants) {
                if (row.floor > 0.0)
                    std::printf("%-28s %-14s %12.3f us %12.3f us %8.2f\n", name.c_str(), variant.c_str(), seconds * 1e6,
                                row.floor * 1e6, seconds / row.floor);
                else
                    std::printf("%-28s %-14s %12.3f us %14s %8s\n", name.c_str(), variant.c_str(), seconds * 1e6, "-",
                                "-");
            }
        }
    }

private:
    struct Row {
        double floor = 0.0;
        std::vector<std::pair<std::string, double>> variants;
    };
    std::map<std::string, Row> rows_;
};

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
