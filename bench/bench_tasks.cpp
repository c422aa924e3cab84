// The cost of script tasks against their floors in the same run (see BenchRatio.h). Each row
// times the engine and its floor in turns inside one benchmark (AlternatingTurns: counters
// engine_us, floor_us and ratio), so that both sides see the same moments of a busy machine:
//   TaskSwitch<n>        one run of n tasks waiting in NextTask (a frame of n waiting tasks),
//                        against n Lua coroutines resumed from C that yield in a loop. n is 10,
//                        100 and 256 (the table's size), so the rows show whether a task's cost
//                        grows with their number.
//   TaskSwitchNested<n>  the same tasks waiting in NextTask inside pcall: a task then keeps a
//                        machine stack of its own, which a run switches to and back. The floor
//                        is the same mechanism bare: n Lua threads on n fibers, each waiting in
//                        pcall of a C function that switches to the main fiber and back.
// Also: creating and ending a task.
#include <boost/context/fiber.hpp>
#include <boost/context/fixedsize_stack.hpp>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/script/ScriptHost.h"
#include "core/script/ScriptLoader.h"
#include "core/script/Tasks.h"

namespace {

namespace ctx = boost::context;

// Machine stacks of the fiber floor: Lua's calls need more than boost's default.
constexpr std::size_t kFiberStack = 256 * 1024;

struct Host {
    Host() { StartScripting(); }
    ~Host() { CloseScripting(); }
};

void RunChunk(lua_State* L, const std::string& code)
{
    ScriptLoadBuffer(L, code.data(), code.size(), "=bench");
    ScriptCall(L, 0, 0);
}

// `tasks` coroutines of a plain Lua state, each resumed from C once per turn.
class Coroutines {
public:
    explicit Coroutines(int tasks) : L_(luaL_newstate())
    {
        luaL_openlibs(L_);
        luaL_dostring(L_, "function Wait() while 1 do coroutine.yield() end end");
        for (int i = 0; i < tasks; ++i) {
            lua_State* co = lua_newthread(L_);
            luaL_ref(L_, LUA_REGISTRYINDEX);
            lua_getglobal(co, "Wait");
            threads_.push_back(co);
        }
    }
    ~Coroutines() { lua_close(L_); }
    Coroutines(const Coroutines&) = delete;
    Coroutines& operator=(const Coroutines&) = delete;
    void ResumeAll()
    {
        for (lua_State* co : threads_) benchmark::DoNotOptimize(lua_resume(co, 0));
    }

private:
    lua_State* L_;
    std::vector<lua_State*> threads_;
};

// `tasks` Lua threads, each on a fiber of its own and waiting in pcall of a C function that
// switches back to the main fiber: what a task waiting inside a native frame costs, bare.
class FiberThreads {
public:
    explicit FiberThreads(int tasks) : L_(luaL_newstate())
    {
        luaL_openlibs(L_);
        lua_pushcfunction(L_, &FiberThreads::Switch);
        lua_setglobal(L_, "Switch");
        luaL_dostring(L_, "stop = nil\nfunction Wait() while not stop do pcall(Switch) end end");
        for (int i = 0; i < tasks; ++i) {
            auto entry = std::make_unique<Entry>();
            entry->thread = lua_newthread(L_);
            luaL_ref(L_, LUA_REGISTRYINDEX);
            Entry* e = entry.get();
            entry->fiber = ctx::fiber(std::allocator_arg, ctx::fixedsize_stack(kFiberStack), [e](ctx::fiber&& main) {
                e->main = std::move(main);
                lua_getglobal(e->thread, "Wait");
                current_ = e;
                lua_call(e->thread, 0, 0);
                return std::move(e->main);
            });
            entries_.push_back(std::move(entry));
        }
        ResumeAll(); // each waits in its pcall from now on
    }
    ~FiberThreads()
    {
        luaL_dostring(L_, "stop = 1");
        ResumeAll(); // each returns from Wait and ends its fiber
        entries_.clear();
        lua_close(L_);
    }
    FiberThreads(const FiberThreads&) = delete;
    FiberThreads& operator=(const FiberThreads&) = delete;
    void ResumeAll()
    {
        for (auto& e : entries_) {
            current_ = e.get();
            if (e->fiber) e->fiber = std::move(e->fiber).resume();
        }
    }

private:
    struct Entry {
        lua_State* thread = nullptr;
        ctx::fiber fiber; // the thread's fiber while it waits
        ctx::fiber main;  // the main fiber while the thread runs
    };
    static int Switch(lua_State*)
    {
        Entry* e = current_;
        e->main = std::move(e->main).resume();
        return 0;
    }
    static inline Entry* current_ = nullptr;
    lua_State* L_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

// One frame of `tasks` engine tasks against its floor, in turns.
void TaskFrames(benchmark::State& state, int tasks, bool nested)
{
    Host host;
    const std::string wait = nested ? "pcall(NextTask)" : "NextTask()";
    RunChunk(ScriptState, "function Wait() while 1 do " + wait + " end end\nfor i = 1, " + std::to_string(tasks) +
                              " do CreateTask('Wait') end");
    if (scriptTaskList.Count() != tasks) {
        state.SkipWithError("the tasks were not all made");
        return;
    }
    std::unique_ptr<Coroutines> coroutines;
    std::unique_ptr<FiberThreads> fibers;
    if (nested)
        fibers = std::make_unique<FiberThreads>(tasks);
    else
        coroutines = std::make_unique<Coroutines>(tasks);
    // A turn is many frames: a frame of 10 tasks takes well under a microsecond.
    const int frames = 20000 / tasks;
    const benchratio::Turn engine{nullptr, [&] {
                                      for (int i = 0; i < frames; ++i) benchmark::DoNotOptimize(RunScriptTasks());
                                  }};
    const benchratio::Turn floor{nullptr, [&] {
                                     for (int i = 0; i < frames; ++i) {
                                         if (nested)
                                             fibers->ResumeAll();
                                         else
                                             coroutines->ResumeAll();
                                     }
                                 }};
    benchratio::AlternatingTurns(state, engine, floor);
    state.counters["tasks_per_turn"] = static_cast<double>(frames) * tasks;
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
    for (int tasks : {10, 100, 256})
        for (bool nested : {false, true}) {
            const std::string row = std::string(nested ? "TaskSwitchNested" : "TaskSwitch") + std::to_string(tasks);
            benchmark::RegisterBenchmark((row + "/turns").c_str(),
                                         [tasks, nested](benchmark::State& s) { TaskFrames(s, tasks, nested); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(40);
        }
    benchmark::RegisterBenchmark("CreateAndEndTask", CreateAndEndTask)->UseRealTime();
}

const int registered = (Register(), 0);

} // namespace

KESH_BENCH_MAIN()
