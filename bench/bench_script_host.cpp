// The cost of the script host's hot paths: a native call through the exception-safe wrapper,
// pushing interned userdata (colours), and a per-class method lookup and call.
#include <benchmark/benchmark.h>

#include <string>

#include "core/script/MethodRegistry.h"
#include "core/script/ScriptHost.h"

namespace {

int Nothing(lua_State*) { return 0; }

int MethodNoop(Object*, ScriptValueList& params, ScriptValueList& results)
{
    ScriptMethodRegistry::SetInt(results, 0, ScriptMethodRegistry::GetInt(params, 0) + 1);
    return 1;
}

// Scripting runs on the global ScriptState, so it must be started before the function is
// registered, and each benchmark run closes it again on leaving scope.
struct Host {
    Host()
    {
        StartScripting();
        RegisterScriptFunction(ScriptState, "Nothing", Nothing);
    }
    ~Host() { CloseScripting(); }
};

// The call takes no arguments and keeps no results, so a chunk is useful only for what it leaves
// in globals, such as Loop.
void RunChunk(lua_State* L, const std::string& code)
{
    ScriptLoadBuffer(L, code.data(), code.size(), "=bench");
    ScriptCall(L, 0, 0);
}

// A script loop of 1000 native calls.
void BM_NativeCallThroughWrapper(benchmark::State& state)
{
    Host host;
    RunChunk(ScriptState, "function Loop() for i = 1, 1000 do Nothing() end end");
    for (auto _ : state) {
        // The call consumes the function from the stack, so it is fetched again on every pass.
        lua_getglobal(ScriptState, "Loop");
        ScriptCall(ScriptState, 0, 0);
    }
    // Counts native calls rather than passes: 10 iterations report 10000 items.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_NativeCallThroughWrapper);

void BM_PushInternedColour(benchmark::State& state)
{
    Host host;
    std::uintptr_t colour = 0;
    for (auto _ : state) {
        // The mask keeps the value within 0xff000000 to 0xff0000ff, so from the 257th push on,
        // colours repeat.
        ScriptPushUserValue(ScriptState, 0xff000000u | (colour++ & 0xff), scriptTagColour);
        lua_pop(ScriptState, 1);
    }
}
BENCHMARK(BM_PushInternedColour);

// Needs no Host, since the registry is a local object.
void BM_MethodLookup(benchmark::State& state)
{
    ScriptMethodRegistry registry;
    ScriptClassMethods* cls = registry.BeginClass();
    for (int i = 0; i < 50; ++i) {
        std::string name = "method" + std::to_string(i);
        registry.AddMethod(name.c_str(), MethodNoop);
    }
    ScriptMethodRegistry::SortClass(cls);
    int i = 0;
    // Two names differ in case from the registered ones; the index cycles through all four, so i =
    // 5 picks METHOD31.
    const char* names[] = {"method7", "METHOD31", "method49", "Method0"};
    for (auto _ : state) benchmark::DoNotOptimize(ScriptMethodRegistry::FindMethod(cls, names[i++ & 3]));
}
BENCHMARK(BM_MethodLookup);

} // namespace

BENCHMARK_MAIN();
