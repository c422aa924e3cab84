// The machine stacks tasks run on (pooled, guarded, offset against cache aliasing) and the
// runners that resume the tasks on them and switch between them.
#include "core/script/Tasks.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <boost/context/fiber.hpp>
#include <lua.hpp>

#include "core/base/Exception.h"
#include "core/script/EngineBusy.h"
#include "core/script/ScriptHost.h"
#include "core/script/TasksInternal.h"
#include "platform/StackMemory.h"

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define ENGINE_HAVE_VALGRIND 1
#endif
#endif

using namespace taskdetail;

namespace {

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

} // namespace

// ---------------------------------------------------------------- contexts and runners

namespace taskdetail {

RunState& Run()
{
    static RunState* run = new RunState(); // lives until exit, as the parked runners do
    return *run;
}

} // namespace taskdetail

namespace {

ctx::fiber RunnerEntry(ctx::fiber&& from, std::size_t stackSize);

} // namespace

namespace taskdetail {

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

} // namespace taskdetail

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
        task->busyAtResume_ = engine_busy::depth;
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
        // Raw: a getglobal tag method would be script code run outside every protected call.
        lua_pushstring(T, task->name_);
        lua_rawget(T, LUA_GLOBALSINDEX);
    }
    runningTask = task;
    task->busyAtResume_ = engine_busy::depth;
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
    if (!task->MayWait()) {
        *error = kBusyWaitMessage;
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
