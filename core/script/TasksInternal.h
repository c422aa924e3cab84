// Private to the task sources: the machine contexts and the run state the scheduler, the runners
// and the task records share, and the task running now. Nothing outside core/script includes it.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include <boost/context/fiber.hpp>

#include "core/script/Tasks.h"

#if defined(ENGINE_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace ctx = boost::context;

namespace taskdetail {

// The task running now (null between tasks and on the main stack).
extern ScriptTask* runningTask; // Tasks.cpp
// Whether NextTask may yield as a plain coroutine (see PlainYieldAvailable).
extern bool plainYield; // TaskFunctions.cpp

// The text a killed task's pending yield raises; it never reaches the error log.
inline constexpr const char* kKillMessage = "task ended";

// A suspended machine context with the bounds of its stack (the sanitizer needs them at each
// switch).
struct Context {
    ctx::fiber fiber;
    const void* bottom = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0; // a parked runner's stack size
    explicit operator bool() const { return static_cast<bool>(fiber); }
};

// Switches to `to`; returns the context that later switches back here.
[[gnu::always_inline]] inline Context SwitchTo(Context&& to)
{
#if defined(ENGINE_ASAN)
    void* fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, to.bottom, to.size);
#endif
    Context from;
    from.fiber = std::move(to.fiber).resume();
#if defined(ENGINE_ASAN)
    __sanitizer_finish_switch_fiber(fake, &from.bottom, &from.size);
#endif
    return from;
}

// What a switch hands over: read by the side that arrives.
enum class Handoff {
    Start,     // the main stack starts a runner (it passes its own context)
    Steal,     // a task keeps the runner's stack and starts another runner to go on
    Resume,    // a runner (or the main stack ending a task) resumes a task waiting on its stack
    Suspended, // the task waits on its stack again
    Released,  // the task left its stack (it yielded plainly, returned or failed): the stack is free
    Done,      // the runner ran every task: back to the main stack
};

struct RunState {
    ScriptTaskList* list = nullptr;
    ScriptTask* single = nullptr; // Resume of one task instead of the list
    int next = 0;                 // the next task of the list to run
    int status = 0;               // the first failed task's status
    ScriptTask* stopper = nullptr;
    Context main;                 // the main stack while a runner runs
    std::vector<Context> idle;    // free runners, parked
    std::vector<Context> retired; // parked runners too small for the tasks now
    std::size_t runnerStack = ScriptTask::kMinMachineStack;
    Handoff handoff = Handoff::Done;
    ScriptTask* stealer = nullptr;
    const void* active = nullptr; // the runner that runs the loop now
    std::size_t parkingSize = 0;  // the stack size of the runner that switches back to be parked
};

// The state of the run now (TaskRunners.cpp).
RunState& Run();
// A free runner: a parked one, or a new one on a fresh stack. Throws std::bad_alloc.
Context TakeRunner();
// Keeps a runner that switched back after its loop (its size in run.parkingSize).
void ParkRunner(Context&& c);
// Whether the thread record's layout was checked to match (TaskFunctions.cpp).
bool PlainYieldAvailable();

} // namespace taskdetail

// The tasks run on runner stacks: a runner takes the tasks in order and resumes each with
// lua_resume on its own stack. A task that waits in NextTask straight from its script yields
// back to the runner and leaves nothing on it. A task that has to wait inside native calls
// keeps the runner's whole stack (its frames are on it) and hands the rest of the run to
// another runner; when it is later resumed it runs on that stack, and once it yields plainly,
// returns or fails, its stack is free and becomes a runner again. So a waiting task costs a
// machine stack only while native frames of its own wait on it, and most tasks cost no switch.
struct ScriptTask::Impl {
    taskdetail::Context waiting; // the task's context while it waits inside native calls (on its stack)
    taskdetail::Context resumer; // who resumed it, while it runs on its own stack
};

struct ScriptTask::Runner {
    // The body of every runner stack (never returns).
    static ctx::fiber Main(ctx::fiber&& from, std::size_t stackSize);
    // Runs one task on the current runner's stack (or switches to it when it waits on its own).
    static int RunOne(ScriptTask* task);
    // Runs the list from run.next (or the one task) until the end or a failure. Returns null, or
    // the task whose native frames sit on this stack when the loop found that another runner took
    // over meanwhile (the stack was the task's and it has now left it).
    static ScriptTask* Loop(const void* self);
    static void Arrive(taskdetail::Context&& from, const void* self);
    // The body of NextTask and Yield: waits inside native calls. False when the task has been
    // ended (the caller raises); throws nothing.
    static bool WaitInside(ScriptTask* task, const char** error);
    static void AfterResume(ScriptTask* task, int luaStatus);
};
