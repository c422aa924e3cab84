// The cost of script tasks against their floors in the same run (see BenchRatio.h):
//   TaskSwitch<n>  one run of n tasks waiting in NextTask (a frame of n waiting tasks), against
//                  n Lua coroutines resumed from C that yield in a loop. n is 10, 100 and 256
//                  (the table's size), so the rows show whether a task's cost grows with their
//                  number. "nested": the same tasks waiting in NextTask inside pcall, on
//                  machine stacks of their own.
//   FiberSwitch    the frame of 100 tasks against 100 bare fibers switched to and back.
// Also: creating and ending a task.
#include <boost/context/fiber.hpp>
#include <lua.hpp>

#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/script/ScriptHost.h"
#include "core/script/ScriptLoader.h"
#include "core/script/Tasks.h"

namespace {

constexpr int kFiberTasks = 100;

struct Host {
    Host() { StartScripting(); }
    ~Host() { CloseScripting(); }
};

void RunChunk(lua_State* L, const std::string& code)
{
    ScriptLoadBuffer(L, code.data(), code.size(), "=bench");
    ScriptCall(L, 0, 0);
}

// `tasks` tasks that wait in NextTask: one run resumes and suspends each of them once.
void RunWaitingTasks(benchmark::State& state, int tasks)
{
    Host host;
    RunChunk(ScriptState, "function Wait() while 1 do NextTask() end end\n"
                          "for i = 1, " +
                              std::to_string(tasks) + " do CreateTask('Wait') end");
    if (scriptTaskList.Count() != tasks) state.SkipWithError("the tasks were not all made");
    for (auto _ : state) benchmark::DoNotOptimize(RunScriptTasks());
    state.SetItemsProcessed(state.iterations() * tasks);
}

// The same tasks waiting in NextTask inside a protected call: each waits on a machine stack of
// its own, which a run switches to and back.
void RunTasksWaitingInNativeFrames(benchmark::State& state, int tasks)
{
    Host host;
    RunChunk(ScriptState, "function Wait() while 1 do pcall(NextTask) end end\n"
                          "for i = 1, " +
                              std::to_string(tasks) + " do CreateTask('Wait') end");
    if (scriptTaskList.Count() != tasks) state.SkipWithError("the tasks were not all made");
    for (auto _ : state) benchmark::DoNotOptimize(RunScriptTasks());
    state.SetItemsProcessed(state.iterations() * tasks);
}

// `tasks` coroutines of a plain Lua state, each resumed from C once per iteration.
void ResumeCoroutines(benchmark::State& state, int tasks)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, "function Wait() while 1 do coroutine.yield() end end");
    std::vector<lua_State*> threads;
    for (int i = 0; i < tasks; ++i) {
        lua_State* co = lua_newthread(L);
        luaL_ref(L, LUA_REGISTRYINDEX);
        lua_getglobal(co, "Wait");
        threads.push_back(co);
    }
    for (auto _ : state)
        for (lua_State* co : threads) benchmark::DoNotOptimize(lua_resume(co, 0));
    state.SetItemsProcessed(state.iterations() * tasks);
    lua_close(L);
}

// 100 fibers switched to and back once per iteration.
void SwitchFibers(benchmark::State& state)
{
    namespace ctx = boost::context;
    bool stop = false;
    std::vector<ctx::fiber> fibers;
    for (int i = 0; i < kFiberTasks; ++i)
        fibers.emplace_back([&stop](ctx::fiber&& back) {
            while (!stop) back = std::move(back).resume();
            return std::move(back);
        });
    for (auto _ : state)
        for (ctx::fiber& f : fibers) f = std::move(f).resume();
    stop = true;
    for (ctx::fiber& f : fibers) f = std::move(f).resume();
    state.SetItemsProcessed(state.iterations() * kFiberTasks);
}

// Creating and ending a task.
void CreateAndEndTask(benchmark::State& state)
{
    Host host;
    RunChunk(ScriptState, "function Once() RemoveTask() end");
    for (auto _ : state) {
        StartScriptTask("Once");
        RunScriptTasks();
    }
}

void Register()
{
    auto add = [](const char* name, auto fn) { benchmark::RegisterBenchmark(name, fn)->UseRealTime(); };
    for (int tasks : {10, 100, 256}) {
        const std::string row = "TaskSwitch" + std::to_string(tasks);
        add((row + "/floor").c_str(), [tasks](benchmark::State& s) { ResumeCoroutines(s, tasks); });
        add((row + "/engine").c_str(), [tasks](benchmark::State& s) { RunWaitingTasks(s, tasks); });
        add((row + "/nested").c_str(), [tasks](benchmark::State& s) { RunTasksWaitingInNativeFrames(s, tasks); });
    }
    add("FiberSwitch/floor", SwitchFibers);
    add("FiberSwitch/engine", [](benchmark::State& s) { RunWaitingTasks(s, kFiberTasks); });
    add("CreateAndEndTask", CreateAndEndTask);
}

const int registered = (Register(), 0);

} // namespace

KESH_BENCH_MAIN()
