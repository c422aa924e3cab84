// Text formats: string-table lookups (bisection, no allocation), Parcon parsing and the token
// reader.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/text/GetToken.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"

namespace {

std::string MakeKey(int i) { return "gme.key." + std::to_string(i * 7919 % 100003); }

void BM_LocalGet(benchmark::State& state)
{
    Local table;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) table.Set(MakeKey(i).c_str(), "some text of a typical length");
    std::vector<std::string> keys;
    for (int i = 0; i < 256; ++i) keys.push_back(MakeKey(i * 13 % n));
    SetStringIdent("");
    std::size_t k = 0;
    for (auto _ : state) {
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
    SetStringIdent("");
}
BENCHMARK(BM_LocalGetWithIdent);

void BM_ParconParse(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "(item \"name " + std::to_string(i) + "\" (pos 1.5 2.5 3.5) [a b c] # comment\n  (value " +
                std::to_string(i) + "))\n";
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
        const char* p = line;
        while ((p = GetToken(token, sizeof token, p)) != nullptr) benchmark::DoNotOptimize(token[0]);
    }
}
BENCHMARK(BM_GetToken);

} // namespace
BENCHMARK_MAIN();
