// The cost of script tasks: one resume and one yield of a task (a frame of a waiting task), task
// creation with its machine stack, and the loader's dialect rewrite over a script file.
#include <benchmark/benchmark.h>

#include <string>

#include "core/script/ScriptHost.h"
#include "core/script/ScriptLoader.h"
#include "core/script/Tasks.h"

namespace {

struct Host {
    Host() { StartScripting(); }
    ~Host() { CloseScripting(); }
};

void RunChunk(lua_State* L, const std::string& code)
{
    ScriptLoadBuffer(L, code.data(), code.size(), "=bench");
    ScriptCall(L, 0, 0);
}

// 100 tasks that wait in NextTask: one run resumes and suspends each of them once.
void BM_RunWaitingTasks(benchmark::State& state)
{
    Host host;
    RunChunk(ScriptState, "function Wait() while 1 do NextTask() end end\n"
                          "for i = 1, 100 do CreateTask('Wait') end");
    for (auto _ : state) benchmark::DoNotOptimize(RunScriptTasks());
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_RunWaitingTasks);

// Creating and ending a task (the machine stacks come from the pool after the first rounds).
void BM_CreateAndEndTask(benchmark::State& state)
{
    Host host;
    RunChunk(ScriptState, "function Once() RemoveTask() end");
    for (auto _ : state) {
        StartScriptTask("Once");
        RunScriptTasks();
    }
}
BENCHMARK(BM_CreateAndEndTask);

} // namespace

BENCHMARK_MAIN();
