// A task's record: creating it on its own thread, releasing it, and ending (killing) it, including
// one that waits on a machine stack of its own.
#include "core/script/Tasks.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include <lua.hpp>

#include "core/base/Log.h"
#include "core/script/EngineBusy.h"
#include "core/script/ScriptHost.h"
#include "core/script/TasksInternal.h"
#include "platform/StackMemory.h"

using namespace taskdetail;

namespace {

// The count hook of a killed task: every instruction raises, so script code that catches the
// end (a pcall around NextTask) cannot keep the task alive.
void KillHook(lua_State* L, lua_Debug*)
{
    lua_pushstring(L, kKillMessage);
    lua_error(L);
}

// The main thread of the state L belongs to, recorded in the registry by the first task made
// from it (a task made from inside another task must not hang on that task's thread).
char mainThreadKey;

lua_State* OwnerState(lua_State* L)
{
    if (lua_pushthread(L)) {
        // L is the main thread: remember it.
        lua_pushlightuserdata(L, &mainThreadKey);
        lua_insert(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
        return L;
    }
    lua_pop(L, 1);
    lua_pushlightuserdata(L, &mainThreadKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    if (main) return main;
    if (ScriptState) return ScriptState;
    return L;
}

void CopyName(char* out, const char* name)
{
    std::size_t n = name ? std::strlen(name) : 0;
    if (n > static_cast<std::size_t>(ScriptTask::kMaxName)) n = ScriptTask::kMaxName;
    if (n) std::memcpy(out, name, n);
    out[n] = '\0';
}

} // namespace

// ==================================================================== ScriptTask

ScriptTask::ScriptTask() = default;

ScriptTask::~ScriptTask()
{
    if (impl_ && impl_->waiting) {
        // A stack with frames that could not be ended is never unwound (that would run through
        // the script engine's frames): keep it.
        (void)impl_.release();
    }
}

std::size_t ScriptTask::RoundStackSize(std::size_t requested)
{
    std::size_t size = std::max(requested, kMinMachineStack);
    const std::size_t page = platform::PageSize();
    constexpr std::size_t kMaxMachineStack = std::size_t{64} << 20; // more is plainly a mistake
    if (size > kMaxMachineStack) size = kMaxMachineStack;
    return (size + page - 1) / page * page;
}

bool ScriptTask::Create(lua_State* state, const char* name, std::size_t machineStackSize, int scriptStackSize)
{
    Release();
    // A longer name would be cut and name another global: refused.
    if (!state || !name || !name[0] || std::strlen(name) > static_cast<std::size_t>(kMaxName)) return false;
    lua_State* owner = OwnerState(state);
    if (!lua_checkstack(owner, 2)) return false;

    const std::size_t stackBytes = RoundStackSize(machineStackSize);
    auto impl = std::unique_ptr<Impl>(new (std::nothrow) Impl());
    if (!impl) return false;
    // The runners' stacks are as large as the largest any task asked for.
    RunState& run = Run();
    run.runnerStack = std::max(run.runnerStack, stackBytes);

    lua_State* thread = lua_newthread(owner);
    int ref = luaL_ref(owner, LUA_REGISTRYINDEX);
    int slots = std::clamp(scriptStackSize, 1, 7000);
    lua_checkstack(thread, slots); // reserve; the stack still grows when a script needs more

    CopyName(name_, name);
    state_ = owner;
    thread_ = thread;
    threadRef_ = ref;
    machineStackSize_ = stackBytes;
    scriptStackSize_ = scriptStackSize;
    suspended_ = false;
    killed_ = false;
    running_ = false;
    status_ = 0;
    pending_ = nullptr;
    savedInstruction = 0;
    savedLocals = 0;
    id = 0;
    mainFunctionRef = LUA_NOREF;
    impl_ = std::move(impl);
    return true;
}

void ScriptTask::Release()
{
    if (running_) {
        // The running task cannot free its own stack: it is only marked.
        MarkFinished();
        return;
    }
    if (impl_ && impl_->waiting && state_) Kill();
    if (impl_ && impl_->waiting) {
        traceLog->Printf("Task \"%s\" could not be ended; its stack is kept\n", name_);
        (void)impl_.release();
    }
    impl_.reset();
    if (state_) {
        if (mainFunctionRef != LUA_NOREF && mainFunctionRef != LUA_REFNIL)
            luaL_unref(state_, LUA_REGISTRYINDEX, mainFunctionRef);
        if (threadRef_ != LUA_NOREF && threadRef_ != LUA_REFNIL) luaL_unref(state_, LUA_REGISTRYINDEX, threadRef_);
    }
    name_[0] = '\0';
    state_ = nullptr;
    thread_ = nullptr;
    threadRef_ = LUA_NOREF;
    machineStackSize_ = 0;
    scriptStackSize_ = 0;
    suspended_ = false;
    killed_ = false;
    status_ = 0;
    pending_ = nullptr;
    savedInstruction = 0;
    savedLocals = 0;
    id = 0;
    mainFunctionRef = LUA_NOREF;
}

// Ends a task waiting on its own stack: with the kill flag set, its pending wait raises a script
// error that unwinds to its resume at the bottom of the stack, and the stack is free again. A task
// that waits as a plain coroutine holds nothing but its thread, which the registry lets go.
void ScriptTask::Kill()
{
    MarkKilled();
    RunState& run = Run();
    for (int attempt = 0; attempt < 4 && impl_ && impl_->waiting; ++attempt) {
        ScriptTask* previous = runningTask;
        runningTask = this;
        running_ = true;
        run.handoff = Handoff::Resume;
        Context back = SwitchTo(std::move(impl_->waiting));
        running_ = false;
        runningTask = previous;
        if (run.handoff == Handoff::Suspended)
            impl_->waiting = std::move(back);
        else
            ParkRunner(std::move(back));
        if (pending_) {
            traceLog->Printf("Task \"%s\": exception while ending\n", name_);
            pending_ = nullptr;
        }
    }
}

int ScriptTask::Resume()
{
    if (!state_) return -1;
    if (IsFinished() || !impl_) return 0;
    if (runningTask) return -1; // tasks are resumed from the main stack only
    RunState& run = Run();
    run.list = nullptr;
    run.single = this;
    return ScriptTaskList::RunOnRunner();
}

void ScriptTask::MarkKilled()
{
    killed_ = true;
    if (thread_) lua_sethook(thread_, KillHook, LUA_MASKCOUNT, 1);
}

bool ScriptTask::Suspend()
{
    if (runningTask != this) return false;
    const char* error = nullptr;
    return Runner::WaitInside(this, &error);
}

void ScriptTask::Yield()
{
    if (runningTask != this) return;
    const char* error = nullptr;
    if (!Runner::WaitInside(this, &error)) throw ScriptRaise(error);
}

bool ScriptTask::MayWait() const { return !killed_ && !IsFinished() && engine_busy::depth <= busyAtResume_; }

ScriptTask* RunningScriptTask() { return runningTask; }
