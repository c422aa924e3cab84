// Text formats: string-table lookups (bisection, no allocation), Parcon parsing and the token
// reader.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/text/GetToken.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"

namespace {

// The multiplier scatters the numbers, so keys aren't made in sorted order: i = 12 gives 95028, i
// = 13 gives 102947 % 100003 = 2944. 100003 is prime, so no two i below it share a key.
std::string MakeKey(int i) { return "gme.key." + std::to_string(i * 7919 % 100003); }

void BM_LocalGet(benchmark::State& state)
{
    Local table;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) table.Set(MakeKey(i).c_str(), "some text of a typical length");
    std::vector<std::string> keys;
    // Stepping by 13 modulo n spreads the lookups and stays within the keys set above: with n =
    // 1000, i = 77 asks for key 1.
    for (int i = 0; i < 256; ++i) keys.push_back(MakeKey(i * 13 % n));
    SetStringIdent("");
    std::size_t k = 0;
    for (auto _ : state) {
        // The mask wraps k at the 256 prepared keys, so it must change with their number, which
        // has to stay a power of two.
        benchmark::DoNotOptimize(table.Get(keys[k++ & 255].c_str()));
    }
}
BENCHMARK(BM_LocalGet)->Arg(1000)->Arg(20000);

void BM_LocalGetWithIdent(benchmark::State& state)
{
    Local table;
    for (int i = 0; i < 20000; ++i) table.Set(MakeKey(i).c_str(), "text");
    SetStringIdent("b");
    std::string key = MakeKey(1234);
    for (auto _ : state) benchmark::DoNotOptimize(table.Get(key.c_str()));
    // The ident is set outside the table and would outlive it, so it is put back for whatever runs
    // next.
    SetStringIdent("");
}
BENCHMARK(BM_LocalGetWithIdent);

void BM_ParconParse(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "(item \"name " + std::to_string(i) + "\" (pos 1.5 2.5 3.5) [a b c] # comment\n  (value " +
                std::to_string(i) + "))\n";
    // A new parser each time, so its construction and destruction are timed along with the parse;
    // building the text is not.
    for (auto _ : state) {
        Parcon parser;
        parser.ParseMemory(text.data(), text.size(), "bench.txt");
        benchmark::DoNotOptimize(parser.Root());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParconParse);

void BM_GetToken(benchmark::State& state)
{
    const char* line = "gme.someKey = \"A text with \"\"quotes\"\" and // no comment\" // trailing comment\n";
    char token[1024];
    for (auto _ : state) {
        // GetToken returns where to go on reading, null at the end, so one iteration reads the
        // whole line.
        const char* p = line;
        while ((p = GetToken(token, sizeof token, p)) != nullptr) benchmark::DoNotOptimize(token[0]);
    }
}
BENCHMARK(BM_GetToken);

// Loading a string file of 200,000 keys: in descending key order, in a scattered order, and
// in ascending order (the floor, measured in the same iteration). The "ratio" counter is the
// slower order's time over the floor's; it stays near 1 when loading is n log n whatever the
// order.
std::string StringFile(int n, int (*order)(int, int))
{
    std::string text;
    // Starting at 100000 keeps every number at six digits for the 200,000 keys, so text order
    // equals numeric order and all the files have the same length.
    for (int i = 0; i < n; ++i) text += "gme.key." + std::to_string(100000 + order(i, n)) + " = \"some text\"\n";
    return text;
}

// Times AddMemory alone: the table is built before the clock starts and destroyed after it has
// been read.
double LoadSeconds(const std::string& text)
{
    Local table;
    const auto start = std::chrono::steady_clock::now();
    table.AddMemory(text.data(), text.size(), "bench.txt");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(table.Count());
    return took.count();
}

void BM_LocalLoadOrder(benchmark::State& state)
{
    constexpr int kKeys = 200000;
    // Indexed by the benchmark's argument. 7919 shares no factor with 200,000, so the scattered
    // order visits each key once.
    static int (*const orders[])(int, int) = {
        [](int i, int n) { return n - 1 - i; },                                              // descending
        [](int i, int n) { return static_cast<int>(static_cast<long long>(i) * 7919 % n); }, // scattered
    };
    const std::string floorText = StringFile(kKeys, [](int i, int) { return i; });
    const std::string text = StringFile(kKeys, orders[state.range(0)]);
    double floor = 0, measured = 0;
    for (auto _ : state) {
        floor += LoadSeconds(floorText);
        measured += LoadSeconds(text);
    }
    state.counters["floor_ms"] = 1000 * floor / static_cast<double>(state.iterations());
    // Both sums cover the same iterations, so their count cancels out.
    state.counters["ratio"] = measured / floor;
}
BENCHMARK(BM_LocalLoadOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
