// Script tasks on fibers: see Tasks.h for the rules.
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

// The task whose stack runs now (null on the main stack).
ScriptTask* runningTask = nullptr;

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

// Stacks of finished fibers are kept for the next tasks (creating and ending tasks is common).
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

// The fiber's stack allocator: one block per fiber, registered with valgrind while in use.
#if defined(ENGINE_HAVE_VALGRIND)
std::vector<std::pair<void*, unsigned>>& ValgrindIds()
{
    static auto* ids = new std::vector<std::pair<void*, unsigned>>();
    return *ids;
}
#endif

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
        ctx::stack_context sctx;
        sctx.size = block.usable;
        sctx.sp = block.Top();
        return sctx;
    }

    void deallocate(ctx::stack_context& sctx) noexcept
    {
        StackBlock block;
        block.usable = sctx.size;
        block.mapped = sctx.size + platform::PageSize();
        block.mapping = static_cast<char*>(sctx.sp) - block.mapped;
#if defined(ENGINE_HAVE_VALGRIND)
        auto& ids = ValgrindIds();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (ids[i].first != sctx.sp) continue;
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

// The message handler of a task's protected call: builds "error: <message>" with a traceback and
// delivers it through the global `_ALERT`, unless the task is being ended or a fatal engine
// error unwinds. Returns the original message.
int TaskMessageHandler(lua_State* L)
{
    if (ScriptMustUnwind()) return 1;
    ScriptReportError(L);
    return 1;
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

struct ScriptTask::Impl {
    ctx::fiber taskFiber;              // the task's context while it waits (empty once ended)
    ctx::fiber schedulerFiber;         // the scheduler's context while the task runs
    const void* stackBottom = nullptr; // the task's stack
    std::size_t stackSize = 0;
#if defined(ENGINE_ASAN)
    const void* mainBottom = nullptr; // the scheduler's stack, learnt on the first switch
    std::size_t mainSize = 0;
    void* taskFakeStack = nullptr;
#endif
};

ScriptTask::ScriptTask() = default;

ScriptTask::~ScriptTask()
{
    if (impl_ && impl_->taskFiber) {
        // A fiber that could not be ended is never destroyed (its destruction would unwind
        // through the script engine's frames): keep it.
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

    std::size_t stackBytes = RoundStackSize(machineStackSize);
    auto impl = std::make_unique<Impl>();
    try {
        impl->taskFiber =
            ctx::fiber(std::allocator_arg, TaskStackAllocator(stackBytes, &impl->stackBottom),
                       [this](ctx::fiber&& scheduler) -> ctx::fiber { return this->Entry(std::move(scheduler)); });
    } catch (const std::bad_alloc&) {
        traceLog->Printf("Task \"%s\": no machine stack of %zu bytes\n", name, stackBytes);
        return false;
    }
    impl->stackSize = stackBytes;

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
    if (impl_ && impl_->taskFiber && state_) Kill();
    if (impl_ && impl_->taskFiber) {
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

// Ends the fiber: with the kill flag set, a pending yield raises a script error that unwinds to
// the task's own protected call, and the entry then returns.
void ScriptTask::Kill()
{
    killed_ = true;
    if (thread_) lua_sethook(thread_, KillHook, LUA_MASKCOUNT, 1);
    for (int attempt = 0; attempt < 4 && impl_ && impl_->taskFiber; ++attempt) {
        SwitchIn();
        if (pending_) {
            traceLog->Printf("Task \"%s\": exception while ending\n", name_);
            pending_ = nullptr;
        }
    }
}

[[gnu::always_inline]] inline void ScriptTask::SwitchIn()
{
    ScriptTask* previous = runningTask;
    runningTask = this;
    running_ = true;
#if defined(ENGINE_ASAN)
    void* fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, impl_->stackBottom, impl_->stackSize);
#endif
    impl_->taskFiber = std::move(impl_->taskFiber).resume();
#if defined(ENGINE_ASAN)
    __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
    running_ = false;
    runningTask = previous;
}

[[gnu::always_inline]] inline void ScriptTask::SwitchOut()
{
#if defined(ENGINE_ASAN)
    __sanitizer_start_switch_fiber(&impl_->taskFakeStack, impl_->mainBottom, impl_->mainSize);
#endif
    impl_->schedulerFiber = std::move(impl_->schedulerFiber).resume();
#if defined(ENGINE_ASAN)
    __sanitizer_finish_switch_fiber(impl_->taskFakeStack, &impl_->mainBottom, &impl_->mainSize);
#endif
}

// Runs on the task's own stack: calls the task function once per run until the task is killed.
// Nothing may leave it by an exception.
boost::context::fiber ScriptTask::Entry(boost::context::fiber&& scheduler)
{
#if defined(ENGINE_ASAN)
    __sanitizer_finish_switch_fiber(nullptr, &impl_->mainBottom, &impl_->mainSize);
#endif
    impl_->schedulerFiber = std::move(scheduler);
    while (!killed_) {
        try {
            RunFunction();
        } catch (...) {
            pending_ = std::current_exception();
        }
        suspended_ = false;
        if (killed_) break;
        SwitchOut(); // until the next run
    }
#if defined(ENGINE_ASAN)
    __sanitizer_start_switch_fiber(nullptr, impl_->mainBottom, impl_->mainSize);
#endif
    return std::move(impl_->schedulerFiber);
}

void ScriptTask::RunFunction()
{
    lua_State* T = thread_;
    char name[kMaxName + 1];
    std::memcpy(name, name_, sizeof name);
    lua_settop(T, 0);
    if (!lua_checkstack(T, 3)) {
        status_ = kScriptMemoryError;
        return;
    }
    lua_pushcfunction(T, TaskMessageHandler);
    lua_getglobal(T, name);
    int status = lua_pcall(T, 0, 0, 1);
    if (killed_) {
        status_ = 0; // ended on purpose
    } else {
        status_ = status == 0 ? 0 : StatusFromLua(status);
    }
    lua_settop(T, 0);
}

int ScriptTask::Resume() { return ResumeInline(); }

[[gnu::always_inline]] inline int ScriptTask::ResumeInline()
{
    if (!state_) return -1;
    if (IsFinished() || !impl_ || !impl_->taskFiber) return 0;
    if (runningTask) return -1; // tasks are resumed from the main stack only
    status_ = 0;
    SwitchIn();
    if (pending_) {
        std::exception_ptr p = std::move(pending_);
        pending_ = nullptr;
        std::rethrow_exception(p);
    }
    ScriptRethrowPending();
    return status_;
}

void ScriptTask::MarkKilled()
{
    killed_ = true;
    if (thread_) lua_sethook(thread_, KillHook, LUA_MASKCOUNT, 1);
}

bool ScriptTask::Suspend() { return SuspendInline(); }

[[gnu::always_inline]] inline bool ScriptTask::SuspendInline()
{
    if (killed_ || IsFinished()) {
        MarkKilled();
        return false;
    }
    suspended_ = true;
    SwitchOut();
    suspended_ = false;
    if (killed_) {
        MarkKilled();
        return false;
    }
    return true;
}

void ScriptTask::Yield()
{
    if (runningTask != this) return;
    if (!Suspend()) throw ScriptRaise(kKillMessage);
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
    for (int i = 0; i < count_; ++i) {
        current_ = tasks_[i];
        status = current_->ResumeInline();
        if (status != 0) break;
    }
    current_ = nullptr;
    Compact();
    if (status == kScriptMemoryError) ThrowError(kErrorOutOfMemory, "%s", "Not enough memory!");
    return status;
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
int NextTask(lua_State* L)
{
    if (ScriptHasPendingException()) {
        lua_pushstring(L, "fatal engine error pending");
        return lua_error(L);
    }
    if (runningTask && !runningTask->SuspendInline()) {
        lua_pushstring(L, kKillMessage);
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
