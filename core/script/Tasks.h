// Script tasks: cooperative coroutines that run global script functions once per frame.
//
// Every task is its own script thread (a lua_State made by lua_newthread and anchored in the
// registry). The scheduler resumes the threads one after the other on a runner's machine stack.
// A task gives control back (`ScriptTask::Yield`, the script function `NextTask`) from any depth
// of nested script and native calls: inside metamethods, pcall, gsub callbacks and so on.
//  - Called straight from the task's own script code, NextTask yields the thread as a plain
//    coroutine: the task keeps nothing on a machine stack.
//  - Anywhere else (inside native frames) the task keeps the runner's stack, with its frames, and
//    the run goes on on another runner; later runs switch to that stack to resume it. Once the
//    task yields plainly, returns or fails, its stack is a free runner again.
//
// Rules for code that runs inside a task:
//  - A task is ended by marking it finished. One waiting as a coroutine is simply let go; one
//    waiting on a stack is resumed with its kill flag set, so its pending `Yield` raises a script
//    error that unwinds to the task's resume, and the stack is free again. A stack with frames
//    on it is never destroyed.
//  - `Yield` therefore may not return: when the task is killed (or has finished itself) it throws
//    ScriptRaise, which the host's native-function wrapper turns into a script error once the
//    native frames are left. Native code that yields must run inside that wrapper (every
//    registered script function does). Script code that catches the error (pcall) cannot keep a
//    killed task alive: a count hook raises again at its next instruction.
//  - Engine exceptions never cross a stack switch: the runner catches everything around a task
//    and hands it back to the main stack, where `ScriptTaskList::RunAll` rethrows it.
//  - Removing tasks from inside a running task (also `RemoveAllTasks`) only marks them finished;
//    they are killed and freed when the scheduler compacts the table at the end of the run.
//  - A task may not wait inside the engine's work: a wait while an EngineBusy is held that was
//    not held when the task was resumed (a hook or handler the engine called from the task's
//    own request, TeleportStart's onIn) is refused with the script error kBusyWaitMessage. The
//    engine's work on the stack would otherwise span frames while the rest of the game goes on,
//    and every deletion and request of the game would wait for the task (core/script/
//    EngineBusy.h). Scripts that must wait start a task of their own from the hook.
//
// Restoring a saved task at a saved instruction with its saved locals needs the script VM's
// internals, which the packaged Lua 5.1 does not expose: `RestoreTask`/`BeginTask` keep the saved
// values, consume the saved local globals and the task runs from its beginning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

struct lua_State;
namespace taskfn {
int NextTask(lua_State* L);
}

class ScriptTask {
public:
    static constexpr int kMaxName = 31;                        // longer names are refused
    static constexpr std::size_t kDefaultMachineStack = 65536; // the size scripts ask for
    // Smaller requests get this much. Lua's own limit of nested native calls (200) is reached
    // with about 1.8 MB of machine stack (string.gsub keeps an 8 KB buffer per level), so smaller
    // stacks could overflow before the script engine reports "C stack overflow". The pages are
    // reserved, not committed: only what a task touches costs memory. The runners' stacks (on
    // which tasks run and wait) are this size or the largest any task asked for.
#if defined(ENGINE_ASAN)
    static constexpr std::size_t kMinMachineStack = 8 * 1024 * 1024; // sanitizer frames are larger
#else
    static constexpr std::size_t kMinMachineStack = 4 * 1024 * 1024;
#endif
    static constexpr int kDefaultScriptStack = 256;

    ScriptTask();
    ~ScriptTask();
    ScriptTask(const ScriptTask&) = delete;
    ScriptTask& operator=(const ScriptTask&) = delete;

    // Releases what the record held, then makes a fresh task running the global function `name`
    // of `state`. False (and an empty record) when the thread cannot be made. The machine stack
    // is not made here: the runners' stacks are at least as large as any task asked for.
    bool Create(lua_State* state, const char* name, std::size_t machineStackSize, int scriptStackSize);
    // Ends the task when it waits on a stack of its own (see above; the stack becomes a free
    // runner), unanchors the thread and clears every field. Must not be called for the running
    // task.
    void Release();

    // Runs the task until it yields or its function returns. Returns -1 for an empty record,
    // 0 for a finished one, else the status of this run: 0, or the 4.0 status of the failed
    // protected call (1 run-time, 3 syntax, 4 memory, 5 error handler). Main stack only.
    // An engine or standard exception caught in the task is rethrown here.
    int Resume();
    // Suspends the running task until its next resume. Raises a script error (does not return)
    // when the task has been killed or finished meanwhile. Only for the running task.
    void Yield();
    // Yield for native code outside the script-function wrapper: false, instead of the raise,
    // when the task has been killed or finished, or may not wait (the caller then raises the
    // script error).
    bool Suspend();
    // Whether the running task may wait here: not killed, and no EngineBusy held since it was
    // resumed.
    bool MayWait() const;
    // What a wait inside the engine's work raises.
    static constexpr const char* kBusyWaitMessage =
        "a task cannot wait inside the engine's work (a hook or handler it called): start a task there";

    const char* Name() const { return name_; }
    bool IsFinished() const { return name_[0] == '\0'; }
    bool IsEmpty() const { return state_ == nullptr; }
    bool IsSuspended() const { return suspended_; }
    bool IsKilled() const { return killed_; }
    int Status() const { return status_; }
    lua_State* State() const { return state_; }
    lua_State* Thread() const { return thread_; }
    std::size_t MachineStackSize() const { return machineStackSize_; }
    int ScriptStackSize() const { return scriptStackSize_; }

    // Marks the record finished (empty name). What it waits on lives on until it is killed.
    void MarkFinished() { name_[0] = '\0'; }

    // Saved-game fields: set by `RestoreTask`, read by `BeginTask`.
    int savedInstruction = 0;
    int savedLocals = 0;
    std::uint32_t id = 0;
    // Recorded by `BeginTask`: a registry reference to the task's main function (or LUA_NOREF).
    int mainFunctionRef = -2;

    // The machine-stack size a request gets: at least kMinMachineStack, whole pages.
    static std::size_t RoundStackSize(std::size_t requested);

    struct Impl;
    struct Runner;

private:
    friend class ScriptTaskList;
    friend int taskfn::NextTask(lua_State* L);
    void Kill();
    void MarkKilled();

    char name_[kMaxName + 1] = {};
    lua_State* state_ = nullptr;  // the script state the task belongs to
    lua_State* thread_ = nullptr; // the task's own script thread
    int threadRef_ = -2;          // its registry anchor (LUA_NOREF)
    std::size_t machineStackSize_ = 0;
    int scriptStackSize_ = 0;
    bool suspended_ = false; // waiting (in NextTask or Yield)
    bool killed_ = false;    // the next (or current) yield raises
    bool running_ = false;   // currently between Resume and its return
    int busyAtResume_ = 0;   // the EngineBusy depth when it was resumed last
    int status_ = 0;
    std::exception_ptr pending_; // exception caught on the task stack, rethrown by Resume
    std::unique_ptr<Impl> impl_; // the machine contexts while it waits on a stack of its own
};

class ScriptTaskList {
public:
    static constexpr int kDefaultCapacity = 256;

    ScriptTaskList() = default;
    ~ScriptTaskList();
    ScriptTaskList(const ScriptTaskList&) = delete;
    ScriptTaskList& operator=(const ScriptTaskList&) = delete;

    // Empties the table (as Clear) and sets its capacity.
    void Init(int capacity);
    // A new task at the end of the table; null when the table is full (finished tasks that are
    // not yet compacted count) or the task cannot be made.
    ScriptTask* Add(lua_State* state, const char* name, std::size_t machineStackSize, int scriptStackSize);
    // Marks the task finished; it is freed when the table is compacted.
    void Finish(ScriptTask* task);
    // Marks every task finished. Inside a task the running one then yields (does not return).
    void FinishAll();
    // Resumes every task once in creation order (tasks added during the run run in the same
    // run), stops at the first non-zero status, then kills and frees the finished tasks.
    // Returns that status or 0. Must be called from the main stack, outside script calls.
    int RunAll();
    // Kills and frees every task. Called by the host before it closes the script state.
    // From inside a running task it only marks every task finished (the next run frees them).
    void Clear();

    ScriptTask* Current() const { return current_; }
    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    ScriptTask* At(int index) const { return index >= 0 && index < count_ ? tasks_[index] : nullptr; }
    // First task of exactly that name (finished tasks have no name); null when none.
    ScriptTask* Find(const char* name) const;
    // The record that owns a script thread; null when the thread is no task's.
    ScriptTask* FromThread(lua_State* thread) const;

private:
    friend class ScriptTask;
    friend struct ScriptTask::Runner;
    static int RunOnRunner();
    void Compact();

    ScriptTask* current_ = nullptr;
    bool compacting_ = false;
    ScriptTask** tasks_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
};

// The engine's task table (sized by the script host at start, emptied when it closes).
extern ScriptTaskList scriptTaskList;
// The task-enabled flag: 1 at start, set by the script function `EnableTasks`.
extern bool tasksEnabled;

// The task whose machine stack is running now; null on the main stack.
ScriptTask* RunningScriptTask();
// True while a task runs (read by the error hook and the texture registry).
inline bool InScriptTask() { return RunningScriptTask() != nullptr; }

// RunAll of the engine's table when tasks are enabled, else 0. Called by the frame hook.
int RunScriptTasks();
// For native callers: false when the global `name` of `state` is not a function or the table is
// full; else adds the task.
bool StartScriptTask(lua_State* state, const char* name, std::size_t machineStackSize, int scriptStackSize);
// The same on the host's state (ScriptState); false while the host is closed.
bool StartScriptTask(const char* name, std::size_t machineStackSize = 65536, int scriptStackSize = 256);
// With a name: finishes the first task of that name, yielding at once when it is the running
// one. With null: finishes the running task and yields (nothing outside a run).
void FinishScriptTask(const char* name);
// Finishes every task of that name (the script function `RemoveTask`), yielding at once when one
// of them is the running task.
void FinishScriptTasksNamed(const char* name);

// Script side of `BeginTask` inside the running task: records the main function, and when a
// saved position exists, consumes the saved local globals ("__<name>_<id>_<i>" or "__<name>_<i>")
// and clears the saved position; the task then simply continues (from its beginning).
// Does nothing outside a task.
void BeginScriptTask(lua_State* L);

// The script functions of the task group, ready to register (the host registers them):
// CreateTask, RemoveTask (also EndTask), RemoveAllTasks, RestoreTask, BeginTask, NextTask,
// FindTask, GetNumTasks, GetTaskName, EnableTasks. Each is a plain lua_CFunction.
namespace taskfn {
int CreateTask(lua_State* L);
int RemoveTask(lua_State* L);
int RemoveAllTasks(lua_State* L);
int RestoreTask(lua_State* L);
int BeginTask(lua_State* L);
int NextTask(lua_State* L);
int FindTask(lua_State* L);
int GetNumTasks(lua_State* L);
int GetTaskName(lua_State* L);
int EnableTasks(lua_State* L);
} // namespace taskfn
