// Script tasks on runner stacks: see Tasks.h for the rules.
#include "core/script/Tasks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <boost/context/fiber.hpp>
#include <lua.hpp>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "platform/StackMemory.h"

#if defined(ENGINE_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define ENGINE_HAVE_VALGRIND 1
#endif
#endif

namespace ctx = boost::context;

ScriptTaskList scriptTaskList;
bool tasksEnabled = true;

namespace {

// The task running now (null between tasks and on the main stack).
ScriptTask* runningTask = nullptr;
// Whether NextTask may yield as a plain coroutine (see PlainYieldAvailable).
bool plainYield = false;

// The text a killed task's pending yield raises; it never reaches the error log.
constexpr const char* kKillMessage = "task ended";

// ---------------------------------------------------------------- machine stacks

// One mmap'ed stack: a guard page at the low end, then `usable` bytes.
struct StackBlock {
    void* mapping = nullptr;
    std::size_t mapped = 0;
    std::size_t usable = 0;
    unsigned valgrindId = 0;

    void* Bottom() const { return static_cast<char*>(mapping) + (mapped - usable); }
    void* Top() const { return static_cast<char*>(mapping) + mapped; }
};

// Stacks of ended fibers are kept for the next ones (runners are parked rather than ended, so
// this matters only if one ever is).
constexpr std::size_t kMaxPooledStacks = 16;
std::vector<StackBlock>& StackPool()
{
    static std::vector<StackBlock>* pool = new std::vector<StackBlock>(); // lives until exit
    return *pool;
}

bool MapStack(std::size_t usable, StackBlock& out)
{
    const std::size_t mapped = usable + platform::PageSize();
    void* p = platform::MapStackMemory(mapped);
    if (!p) return false;
    out.mapping = p;
    out.mapped = mapped;
    out.usable = usable;
    return true;
}

StackBlock TakeStack(std::size_t usable)
{
    std::vector<StackBlock>& pool = StackPool();
    for (std::size_t i = 0; i < pool.size(); ++i) {
        if (pool[i].usable != usable) continue;
        StackBlock block = pool[i];
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
#if defined(ENGINE_ASAN)
        // Frames of the fiber that last used the stack may still be poisoned.
        ASAN_UNPOISON_MEMORY_REGION(block.Bottom(), block.usable);
#endif
        return block;
    }
    StackBlock block;
    if (!MapStack(usable, block)) throw std::bad_alloc();
    return block;
}

void GiveBackStack(StackBlock block)
{
    std::vector<StackBlock>& pool = StackPool();
    if (pool.size() < kMaxPooledStacks) {
        // Keep the top of the stack (where every task runs) and hand back the pages a deep
        // recursion touched.
        constexpr std::size_t kKeptTop = 128 * 1024;
        if (block.usable > kKeptTop) platform::DiscardStackPages(block.Bottom(), block.usable - kKeptTop);
        pool.push_back(block);
        return;
    }
    platform::UnmapStackMemory(block.mapping, block.mapped);
}

// A runner's stack allocator: one block per fiber, registered with valgrind while in use.
#if defined(ENGINE_HAVE_VALGRIND)
std::vector<std::pair<void*, unsigned>>& ValgrindIds()
{
    static auto* ids = new std::vector<std::pair<void*, unsigned>>();
    return *ids;
}
#endif

// The offset below its top at which the next fiber's stack starts: 64 different multiples of the
// cache line, spread over a page (the step is odd in lines so neighbours land far apart).
std::size_t NextStackColour()
{
    static unsigned next = 0;
    constexpr std::size_t kLine = 64;
    const std::size_t colour = (next * 37u % 64u) * kLine;
    ++next;
    return colour;
}

class TaskStackAllocator {
public:
    TaskStackAllocator(std::size_t usable, const void** bottomOut) : usable_(usable), bottomOut_(bottomOut) {}

    ctx::stack_context allocate()
    {
        StackBlock block = TakeStack(usable_);
#if defined(ENGINE_HAVE_VALGRIND)
        ValgrindIds().emplace_back(block.Top(), VALGRIND_STACK_REGISTER(block.Bottom(), block.Top()));
#endif
        if (bottomOut_) *bottomOut_ = block.Bottom();
        bottomOut_ = nullptr; // the copy kept by the fiber must not write later
        // Every stack's top is page-aligned, so without an offset the frames of all waiting
        // tasks (the same frames at the same depth) fall into the same few sets of the first-level
        // cache and evict each other at every switch: each stack starts a different number of
        // cache lines below its top.
        const std::size_t colour = NextStackColour();
        ctx::stack_context sctx;
        sctx.size = block.usable - colour;
        sctx.sp = static_cast<char*>(block.Top()) - colour;
        return sctx;
    }

    void deallocate(ctx::stack_context& sctx) noexcept
    {
        // The colour is less than a page and the top is page-aligned.
        const std::size_t page = platform::PageSize();
        const auto sp = reinterpret_cast<std::uintptr_t>(sctx.sp);
        const std::size_t colour = (page - sp % page) % page;
        StackBlock block;
        block.usable = sctx.size + colour;
        block.mapped = block.usable + page;
        block.mapping = reinterpret_cast<char*>(sp + colour) - block.mapped;
#if defined(ENGINE_HAVE_VALGRIND)
        auto& ids = ValgrindIds();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (ids[i].first != block.Top()) continue;
            VALGRIND_STACK_DEREGISTER(ids[i].second);
            ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
#endif
        try {
            GiveBackStack(block);
        } catch (...) {
            platform::UnmapStackMemory(block.mapping, block.mapped);
        }
    }

private:
    std::size_t usable_;
    const void** bottomOut_;
};

int StatusFromLua(int luaStatus) { return ScriptStatusFromLua(luaStatus); }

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

namespace {

// ---------------------------------------------------------------- the plain yield
//
// A task that waits in NextTask called straight from its own script code yields as a script
// coroutine (lua_yield): nothing of it stays on a machine stack. That is allowed only while no
// native call lies between the task's resume and NextTask (pcall, a metamethod, a library
// function calling back, the iterator of a generic for). The public API does not say so; the
// thread record's own counters of native calls do. Their place in the record is checked once
// against what the API shows (the status, the hook fields, the counters across a resume and a
// nested call); if anything differs, every task waits on a machine stack instead.

// The head of the 5.1 thread record up to the hook (the engine's own copy of its layout).
struct ThreadHead51 {
    void* next;
    unsigned char type;
    unsigned char marked;
    unsigned char status;
    void* top;
    void* base;
    void* global;
    void* callInfo;
    const void* savedPc;
    void* stackLast;
    void* stack;
    void* endCallInfo;
    void* baseCallInfo;
    int stackSize;
    int callInfoSize;
    unsigned short nativeCalls;     // native call levels now
    unsigned short baseNativeCalls; // ... at the thread's last resume
    unsigned char hookMask;
    unsigned char allowHook;
    int baseHookCount;
    int hookCount;
    lua_Hook hook;
};

template <typename T>
T ReadThreadField(lua_State* L, std::size_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(L) + offset, sizeof value);
    return value;
}

// Native call levels between the thread's resume and now.
inline int NativeLevelsSinceResume(lua_State* L)
{
    return ReadThreadField<unsigned short>(L, offsetof(ThreadHead51, nativeCalls)) -
           ReadThreadField<unsigned short>(L, offsetof(ThreadHead51, baseNativeCalls));
}

struct LayoutProbe {
    int outerCalls = -1, outerBase = -1, innerCalls = -1, innerBase = -1;
};
LayoutProbe* layoutProbe = nullptr;

void ProbeHook(lua_State*, lua_Debug*) {}

int ProbeInner(lua_State* L)
{
    layoutProbe->innerCalls = ReadThreadField<unsigned short>(L, offsetof(ThreadHead51, nativeCalls));
    layoutProbe->innerBase = ReadThreadField<unsigned short>(L, offsetof(ThreadHead51, baseNativeCalls));
    return 0;
}

int ProbeOuter(lua_State* L)
{
    layoutProbe->outerCalls = ReadThreadField<unsigned short>(L, offsetof(ThreadHead51, nativeCalls));
    layoutProbe->outerBase = ReadThreadField<unsigned short>(L, offsetof(ThreadHead51, baseNativeCalls));
    lua_pushcfunction(L, ProbeInner);
    lua_call(L, 0, 0);
    return lua_yield(L, 0);
}

bool CheckThreadLayout()
{
    if (std::strcmp(LUA_VERSION, "Lua 5.1") != 0) return false;
    lua_State* L = luaL_newstate();
    if (!L) return false;
    LayoutProbe probe;
    layoutProbe = &probe;
    lua_State* T = lua_newthread(L);
    bool ok = ReadThreadField<unsigned char>(T, offsetof(ThreadHead51, status)) == 0;
    lua_sethook(T, ProbeHook, LUA_MASKCOUNT, 4321);
    ok = ok && ReadThreadField<unsigned char>(T, offsetof(ThreadHead51, hookMask)) == LUA_MASKCOUNT &&
         ReadThreadField<int>(T, offsetof(ThreadHead51, baseHookCount)) == 4321 &&
         ReadThreadField<lua_Hook>(T, offsetof(ThreadHead51, hook)) == ProbeHook;
    lua_sethook(T, nullptr, 0, 0);
    ok = ok && ReadThreadField<unsigned char>(T, offsetof(ThreadHead51, hookMask)) == 0 &&
         ReadThreadField<lua_Hook>(T, offsetof(ThreadHead51, hook)) == nullptr;
    lua_pushcfunction(T, ProbeOuter);
    const int status = ok ? lua_resume(T, 0) : -1;
    ok = ok && status == LUA_YIELD && lua_status(T) == LUA_YIELD &&
         ReadThreadField<unsigned char>(T, offsetof(ThreadHead51, status)) == LUA_YIELD && probe.outerBase >= 1 &&
         probe.outerCalls == probe.outerBase && probe.innerCalls == probe.outerCalls + 1 &&
         probe.innerBase == probe.outerBase;
    layoutProbe = nullptr;
    lua_close(L);
    return ok;
}

bool PlainYieldAvailable()
{
    static const bool available = CheckThreadLayout();
    return available;
}

// ---------------------------------------------------------------- contexts and runners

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

} // namespace

// The tasks run on runner stacks: a runner takes the tasks in order and resumes each with
// lua_resume on its own stack. A task that waits in NextTask straight from its script yields
// back to the runner and leaves nothing on it. A task that has to wait inside native calls
// keeps the runner's whole stack (its frames are on it) and hands the rest of the run to
// another runner; when it is later resumed it runs on that stack, and once it yields plainly,
// returns or fails, its stack is free and becomes a runner again. So a waiting task costs a
// machine stack only while native frames of its own wait on it, and most tasks cost no switch.
struct ScriptTask::Impl {
    Context waiting; // the task's context while it waits inside native calls (on its stack)
    Context resumer; // who resumed it, while it runs on its own stack
};

namespace {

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

RunState& Run()
{
    static RunState* run = new RunState(); // lives until exit, as the parked runners do
    return *run;
}

ctx::fiber RunnerEntry(ctx::fiber&& from, std::size_t stackSize);

// A free runner: a parked one, or a new one on a fresh stack. Throws std::bad_alloc.
Context TakeRunner()
{
    RunState& run = Run();
    while (!run.idle.empty()) {
        Context c = std::move(run.idle.back());
        run.idle.pop_back();
        if (c.capacity >= run.runnerStack) return c;
        // Smaller than a task now asks for: it stays parked for good (unwinding it is not worth
        // the risk; a program raises its stacks once if ever).
        try {
            run.retired.push_back(std::move(c));
        } catch (...) {
            (void)new (std::nothrow) ctx::fiber(std::move(c.fiber));
        }
    }
    Context c;
    const void* bottom = nullptr;
    const std::size_t size = run.runnerStack;
    c.fiber = ctx::fiber(std::allocator_arg, TaskStackAllocator(size, &bottom),
                         [size](ctx::fiber&& from) { return RunnerEntry(std::move(from), size); });
    c.bottom = bottom;
    c.size = size;
    c.capacity = size;
    return c;
}

// Keeps a runner that switched back after its loop (its size in run.parkingSize).
void ParkRunner(Context&& c)
{
    RunState& run = Run();
    c.capacity = run.parkingSize;
    if (run.idle.size() == run.idle.capacity()) {
        try {
            run.idle.reserve(run.idle.size() * 2 + 4);
        } catch (...) {
            // Not even room to keep it: it stays suspended and its stack is lost.
            (void)new (std::nothrow) ctx::fiber(std::move(c.fiber));
            return;
        }
    }
    run.idle.push_back(std::move(c));
}

} // namespace

struct ScriptTask::Runner {
    // The body of every runner stack (never returns).
    static ctx::fiber Main(ctx::fiber&& from, std::size_t stackSize);
    // Runs one task on the current runner's stack (or switches to it when it waits on its own).
    static int RunOne(ScriptTask* task);
    // Runs the list from run.next (or the one task) until the end or a failure. Returns null, or
    // the task whose native frames sit on this stack when the loop found that another runner took
    // over meanwhile (the stack was the task's and it has now left it).
    static ScriptTask* Loop(const void* self);
    static void Arrive(Context&& from, const void* self);
    // The body of NextTask and Yield: waits inside native calls. False when the task has been
    // ended (the caller raises); throws nothing.
    static bool WaitInside(ScriptTask* task, const char** error);
    static void AfterResume(ScriptTask* task, int luaStatus);
};

namespace {
ctx::fiber RunnerEntry(ctx::fiber&& from, std::size_t stackSize)
{
    return ScriptTask::Runner::Main(std::move(from), stackSize);
}
} // namespace

ctx::fiber ScriptTask::Runner::Main(ctx::fiber&& from, std::size_t stackSize)
{
    const char self = 0;
    Context c;
    c.fiber = std::move(from);
#if defined(ENGINE_ASAN)
    __sanitizer_finish_switch_fiber(nullptr, &c.bottom, &c.size);
#endif
    RunState& run = Run();
    for (;;) {
        Arrive(std::move(c), &self);
        ScriptTask* owner = Loop(&self);
        run.parkingSize = stackSize;
        if (owner) {
            run.handoff = Handoff::Released;
            c = SwitchTo(std::move(owner->impl_->resumer));
        } else {
            run.handoff = Handoff::Done;
            run.active = nullptr;
            c = SwitchTo(std::move(run.main));
        }
    }
}

void ScriptTask::Runner::Arrive(Context&& from, const void* self)
{
    RunState& run = Run();
    if (run.handoff == Handoff::Steal) {
        // The task that kept the last runner's stack waits there now.
        run.stealer->impl_->waiting = std::move(from);
        run.stealer->running_ = false;
    } else {
        run.main = std::move(from);
    }
    runningTask = nullptr;
    run.active = self;
}

ScriptTask* ScriptTask::Runner::Loop(const void* self)
{
    RunState& run = Run();
    for (;;) {
        ScriptTask* task;
        if (run.single) {
            task = run.single;
            run.single = nullptr;
        } else {
            if (!run.list || run.next >= run.list->count_) return nullptr;
            task = run.list->tasks_[run.next++];
            run.list->current_ = task;
        }
        const int status = RunOne(task);
        if (run.active != self) return task; // this stack was the task's: it is free again
        if (task->pending_ || ScriptHasPendingException()) {
            run.stopper = task;
            return nullptr;
        }
        if (status != 0) {
            run.status = status;
            run.stopper = task;
            return nullptr;
        }
        if (!run.list && !run.single) return nullptr;
    }
}

int ScriptTask::Runner::RunOne(ScriptTask* task)
{
    if (task->IsFinished() || !task->thread_) return 0;
    RunState& run = Run();
    task->status_ = 0;
    if (task->impl_ && task->impl_->waiting) {
        // It waits on its own stack: switch there.
        runningTask = task;
        task->running_ = true;
        run.handoff = Handoff::Resume;
        Context back = SwitchTo(std::move(task->impl_->waiting));
        task->running_ = false;
        runningTask = nullptr;
        if (run.handoff == Handoff::Suspended)
            task->impl_->waiting = std::move(back);
        else
            ParkRunner(std::move(back));
        return task->status_;
    }
    lua_State* T = task->thread_;
    if (lua_status(T) != LUA_YIELD) {
        // A fresh run: the task function from its start.
        lua_settop(T, 0);
        if (!lua_checkstack(T, 3)) {
            task->status_ = kScriptMemoryError;
            return task->status_;
        }
        lua_getglobal(T, task->name_);
    }
    runningTask = task;
    task->running_ = true;
    int status;
    try {
        status = lua_resume(T, 0);
    } catch (...) {
        task->pending_ = std::current_exception();
        status = LUA_ERRRUN;
    }
    // (When the task kept this stack meanwhile, this is its own stack and the run that resumed
    // it last gets the result.)
    task->running_ = false;
    runningTask = nullptr;
    try {
        AfterResume(task, status);
    } catch (...) {
        task->pending_ = std::current_exception();
    }
    return task->status_;
}

void ScriptTask::Runner::AfterResume(ScriptTask* task, int luaStatus)
{
    task->suspended_ = luaStatus == LUA_YIELD;
    if (luaStatus == LUA_YIELD || luaStatus == 0) return; // waits, or starts over at the next run
    lua_State* T = task->thread_;
    if (task->killed_) {
        task->status_ = 0; // ended on purpose
        return;
    }
    // Reported from the task's failed frames, left in place by the resume (its message handler).
    if (luaStatus == LUA_ERRRUN && !ScriptMustUnwind() && task->state_) {
        ScriptTask* previous = runningTask;
        runningTask = task; // the report belongs to the task (the texture registry, `_ALERT`)
        ScriptReportThreadError(task->state_, T);
        runningTask = previous;
    }
    task->status_ = StatusFromLua(luaStatus);
    // A failed thread cannot run again: the task starts over on a fresh one at its next run.
    lua_State* owner = task->state_;
    if (owner && lua_checkstack(owner, 2)) {
        lua_State* fresh = lua_newthread(owner);
        const int ref = luaL_ref(owner, LUA_REGISTRYINDEX);
        lua_checkstack(fresh, std::clamp(task->scriptStackSize_, 1, 7000));
        if (task->threadRef_ != LUA_NOREF && task->threadRef_ != LUA_REFNIL)
            luaL_unref(owner, LUA_REGISTRYINDEX, task->threadRef_);
        task->thread_ = fresh;
        task->threadRef_ = ref;
    }
}

bool ScriptTask::Runner::WaitInside(ScriptTask* task, const char** error)
{
    *error = kKillMessage;
    if (task->killed_ || task->IsFinished()) {
        task->MarkKilled();
        return false;
    }
    RunState& run = Run();
    Context back;
    task->suspended_ = true;
    if (task->impl_->resumer) {
        // Already on its own stack: back to whoever resumed it.
        run.handoff = Handoff::Suspended;
        back = SwitchTo(std::move(task->impl_->resumer));
    } else {
        // On a runner's stack: the task keeps it and another runner goes on with the run.
        Context next;
        try {
            next = TakeRunner();
        } catch (...) {
            task->suspended_ = false;
            *error = "not enough memory for a task stack";
            return false;
        }
        run.handoff = Handoff::Steal;
        run.stealer = task;
        back = SwitchTo(std::move(next));
    }
    // Resumed (run.handoff is Resume).
    task->impl_->resumer = std::move(back);
    task->suspended_ = false;
    if (task->killed_) {
        task->MarkKilled();
        return false;
    }
    return true;
}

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

ScriptTask* RunningScriptTask() { return runningTask; }

// ==================================================================== ScriptTaskList

ScriptTaskList::~ScriptTaskList()
{
    // At exit the script state may be gone: plain records are freed, live fibers are kept.
    for (int i = 0; i < count_; ++i) delete tasks_[i];
    MemFree(tasks_);
    tasks_ = nullptr;
    count_ = capacity_ = 0;
    current_ = nullptr;
}

void ScriptTaskList::Init(int capacity)
{
    plainYield = PlainYieldAvailable();
    Clear();
    MemFree(tasks_);
    tasks_ = nullptr;
    capacity_ = 0;
    if (capacity > 0) {
        tasks_ = static_cast<ScriptTask**>(MemAlloc(sizeof(ScriptTask*) * static_cast<std::size_t>(capacity)));
        capacity_ = capacity;
    }
}

ScriptTask* ScriptTaskList::Add(lua_State* state, const char* name, std::size_t machineStackSize, int scriptStackSize)
{
    if (compacting_ || count_ >= capacity_) return nullptr;
    auto* task = new (std::nothrow) ScriptTask();
    if (!task) return nullptr;
    if (!task->Create(state, name, machineStackSize, scriptStackSize)) {
        delete task;
        return nullptr;
    }
    tasks_[count_++] = task;
    return task;
}

void ScriptTaskList::Finish(ScriptTask* task)
{
    if (task) task->MarkFinished();
}

void ScriptTaskList::FinishAll()
{
    for (int i = 0; i < count_; ++i) tasks_[i]->MarkFinished();
    if (runningTask) runningTask->Yield();
}

int ScriptTaskList::RunAll()
{
    if (runningTask || compacting_) return 0; // never from inside a task
    struct Reset {
        ScriptTaskList* list;
        ~Reset() { list->current_ = nullptr; }
    } reset{this};
    int status = 0;
    if (count_ > 0) {
        RunState& run = Run();
        run.list = this;
        run.single = nullptr;
        status = RunOnRunner();
    }
    current_ = nullptr;
    Compact();
    if (status == kScriptMemoryError) ThrowError(kErrorOutOfMemory, "%s", "Not enough memory!");
    return status;
}

// Runs run.list (or run.single) on a runner stack and comes back when it has run through or a
// task failed; rethrows an exception a task left.
int ScriptTaskList::RunOnRunner()
{
    RunState& run = Run();
    run.next = 0;
    run.status = 0;
    run.stopper = nullptr;
    Context runner;
    try {
        runner = TakeRunner();
    } catch (const std::bad_alloc&) {
        run.list = nullptr;
        run.single = nullptr;
        ThrowError(kErrorOutOfMemory, "%s", "Not enough memory!");
    }
    run.handoff = Handoff::Start;
    Context back = SwitchTo(std::move(runner));
    ParkRunner(std::move(back));
    ScriptTask* stopper = run.stopper;
    run.stopper = nullptr;
    run.list = nullptr;
    run.single = nullptr;
    if (stopper && stopper->pending_) {
        std::exception_ptr p = std::move(stopper->pending_);
        stopper->pending_ = nullptr;
        std::rethrow_exception(p);
    }
    ScriptRethrowPending();
    return run.status;
}

void ScriptTaskList::Compact()
{
    compacting_ = true;
    int kept = 0;
    for (int i = 0; i < count_; ++i) {
        ScriptTask* task = tasks_[i];
        if (task->IsFinished()) {
            task->Release();
            delete task;
        } else {
            tasks_[kept++] = task;
        }
    }
    count_ = kept;
    compacting_ = false;
}

void ScriptTaskList::Clear()
{
    if (runningTask) {
        for (int i = 0; i < count_; ++i) tasks_[i]->MarkFinished();
        return;
    }
    compacting_ = true;
    for (int i = 0; i < count_; ++i) {
        tasks_[i]->Release();
        delete tasks_[i];
    }
    count_ = 0;
    current_ = nullptr;
    compacting_ = false;
}

ScriptTask* ScriptTaskList::Find(const char* name) const
{
    if (!name || !name[0]) return nullptr;
    for (int i = 0; i < count_; ++i)
        if (std::strcmp(tasks_[i]->Name(), name) == 0) return tasks_[i];
    return nullptr;
}

ScriptTask* ScriptTaskList::FromThread(lua_State* thread) const
{
    if (!thread) return nullptr;
    for (int i = 0; i < count_; ++i)
        if (tasks_[i]->Thread() == thread) return tasks_[i];
    return nullptr;
}

// ==================================================================== native entries

int RunScriptTasks()
{
    if (!tasksEnabled) return 0;
    return scriptTaskList.RunAll();
}

bool StartScriptTask(lua_State* state, const char* name, std::size_t machineStackSize, int scriptStackSize)
{
    if (!state || !name) return false;
    lua_getglobal(state, name);
    bool isFunction = lua_isfunction(state, -1);
    lua_pop(state, 1);
    if (!isFunction) return false;
    return scriptTaskList.Add(state, name, machineStackSize, scriptStackSize) != nullptr;
}

bool StartScriptTask(const char* name, std::size_t machineStackSize, int scriptStackSize)
{
    return StartScriptTask(ScriptState, name, machineStackSize, scriptStackSize);
}

void FinishScriptTask(const char* name)
{
    if (!name) {
        if (runningTask) {
            runningTask->MarkFinished();
            runningTask->Yield();
        }
        return;
    }
    ScriptTask* task = scriptTaskList.Find(name);
    if (!task) return;
    task->MarkFinished();
    if (task == runningTask) task->Yield();
}

void FinishScriptTasksNamed(const char* name)
{
    if (!name || !name[0]) return;
    bool self = false;
    for (int i = 0; i < scriptTaskList.Count(); ++i) {
        ScriptTask* task = scriptTaskList.At(i);
        if (std::strcmp(task->Name(), name) != 0) continue;
        task->MarkFinished();
        if (task == runningTask) self = true;
    }
    if (self) runningTask->Yield();
}

// ==================================================================== BeginTask

void BeginScriptTask(lua_State* L)
{
    (void)L;
    ScriptTask* task = runningTask;
    if (!task || !task->Thread()) return;
    lua_State* T = task->Thread();

    // The task's main function: the deepest Lua level of the task's thread.
    lua_Debug ar;
    int deepest = -1;
    for (int level = 0; lua_getstack(T, level, &ar); ++level) deepest = level;
    if (deepest >= 0 && lua_getstack(T, deepest, &ar) && lua_checkstack(T, 2) && lua_getinfo(T, "f", &ar)) {
        if (task->mainFunctionRef != LUA_NOREF && task->mainFunctionRef != LUA_REFNIL)
            luaL_unref(T, LUA_REGISTRYINDEX, task->mainFunctionRef);
        task->mainFunctionRef = luaL_ref(T, LUA_REGISTRYINDEX);
    }

    if (task->savedInstruction == 0) return;
    // Continuing at a saved instruction needs the VM's internals, which the packaged engine does
    // not expose: the saved locals are consumed as they would have been and the task runs from
    // its beginning.
    traceLog->Printf("Task \"%s\": saved position %d cannot be restored, the task starts over\n", task->Name(),
                     task->savedInstruction);
    char global[96];
    for (int i = 1; i <= task->savedLocals && i <= 250; ++i) {
        if (task->id != 0)
            std::snprintf(global, sizeof global, "__%s_%08X_%d", task->Name(), static_cast<unsigned>(task->id), i);
        else
            std::snprintf(global, sizeof global, "__%s_%d", task->Name(), i);
        lua_pushnil(T);
        lua_setglobal(T, global);
    }
    task->savedInstruction = 0;
    task->savedLocals = 0;
}

// ==================================================================== script functions

namespace {

// A size argument: truncated, negative values count as 0, absurd values are capped.
std::size_t SizeArgument(double value)
{
    if (!(value > 0)) return 0;
    if (value > 1e12) return static_cast<std::size_t>(1e12);
    return static_cast<std::size_t>(value);
}

int SlotsArgument(double value)
{
    if (!(value > 0)) return 0;
    if (value > 1e6) return 1000000;
    return static_cast<int>(value);
}

// Checks the task-name argument of CreateTask and RestoreTask.
const char* CheckTaskName(const ScriptArgs& args)
{
    lua_State* L = args.State();
    const char* name = args.String(1);
    lua_getglobal(L, name);
    bool isFunction = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (!isFunction || !name[0] || std::strlen(name) > static_cast<std::size_t>(ScriptTask::kMaxName))
        args.Error(1, "invalid task name");
    return name;
}

void PushTask(lua_State* L, ScriptTask* task)
{
    if (task)
        ScriptPushUserdata(L, task, scriptTagTask);
    else
        lua_pushnil(L);
}

} // namespace

namespace taskfn {

int CreateTask(lua_State* L)
{
    const ScriptArgs args(L, "CreateTask");
    const char* name = CheckTaskName(args);
    std::size_t machine = ScriptTask::kDefaultMachineStack;
    int slots = ScriptTask::kDefaultScriptStack;
    // A size given as nil is an error, not the default.
    if (args.Count() >= 2) machine = SizeArgument(args.Number(2));
    if (args.Count() >= 3) slots = SlotsArgument(args.Number(3));
    PushTask(L, scriptTaskList.Add(L, name, machine, slots));
    return 1;
}

int RemoveTask(lua_State* L)
{
    int type = lua_type(L, 1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
        FinishScriptTasksNamed(lua_tostring(L, 1));
    else
        FinishScriptTask(nullptr);
    return 0;
}

int RemoveAllTasks(lua_State*)
{
    if (runningTask)
        scriptTaskList.FinishAll(); // the running task yields: the records go after the run
    else
        scriptTaskList.Clear();
    return 0;
}

int RestoreTask(lua_State* L)
{
    const ScriptArgs args(L, "RestoreTask");
    const char* name = CheckTaskName(args);
    std::size_t machine = SizeArgument(args.Number(2));
    int slots = SlotsArgument(args.Number(3));
    double instruction = args.Number(4);
    double locals = args.Number(5);
    std::uint32_t id = 0;
    if (args.IsString(6)) {
        // The id is written as "%08X": a number's decimal text is read as hexadecimal digits.
        const char* text = lua_tostring(L, 6);
        unsigned value = 0;
        if (std::sscanf(text, "%X", &value) == 1) id = value;
    }
    ScriptTask* task = scriptTaskList.Add(L, name, machine, slots);
    if (task) {
        task->savedInstruction = instruction > 0 && instruction < 1e9 ? static_cast<int>(instruction) : 0;
        task->savedLocals = locals > 0 && locals < 1e6 ? static_cast<int>(locals) : 0;
        task->id = id;
    }
    PushTask(L, task);
    return 1;
}

int BeginTask(lua_State* L)
{
    BeginScriptTask(L);
    return 0;
}

// Every waiting task calls NextTask each frame, so it is a plain C function rather than one
// behind the script-function wrapper (it throws nothing): it raises the wrapper's errors itself.
// Called straight from the task's own script code it yields as a coroutine; anywhere else (inside
// pcall, a metamethod, a callback, a coroutine of the task) the task waits on its machine stack.
int NextTask(lua_State* L)
{
    if (ScriptHasPendingException()) {
        lua_pushstring(L, "fatal engine error pending");
        return lua_error(L);
    }
    ScriptTask* task = runningTask;
    if (!task) return 0;
    if (plainYield && L == task->thread_ && !task->killed_ && !task->IsFinished() && NativeLevelsSinceResume(L) == 0)
        return lua_yield(L, 0);
    const char* error = nullptr;
    if (!ScriptTask::Runner::WaitInside(task, &error)) {
        lua_pushstring(L, error);
        return lua_error(L);
    }
    return 0;
}

int FindTask(lua_State* L)
{
    const char* name = ScriptArgs(L, "FindTask").String(1);
    if (scriptTaskList.Find(name))
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

int GetNumTasks(lua_State* L)
{
    lua_pushnumber(L, scriptTaskList.Count());
    return 1;
}

int GetTaskName(lua_State* L)
{
    // Counted in whole tasks: the index is truncated first (-0.5 names task 0).
    double index = std::trunc(ScriptArgs(L, "GetTaskName").Number(1));
    if (!(index >= 0) || index >= scriptTaskList.Count()) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, scriptTaskList.At(static_cast<int>(index))->Name());
    return 1;
}

int EnableTasks(lua_State* L)
{
    tasksEnabled = ScriptArgs(L, "EnableTasks").Number(1) != 0;
    return 0;
}

} // namespace taskfn
