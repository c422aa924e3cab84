// The task scheduler: the list of tasks and its runs, and the native entries that start, finish
// and begin tasks. The runners, the task records and the script functions have files of their own.
#include "core/script/Tasks.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include <lua.hpp>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/script/ScriptHost.h"
#include "core/script/TasksInternal.h"

using namespace taskdetail;

ScriptTaskList scriptTaskList;
bool tasksEnabled = true;

namespace taskdetail {

// The task running now (null between tasks and on the main stack).
ScriptTask* runningTask = nullptr;

} // namespace taskdetail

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
    lua_pushstring(state, name);
    lua_rawget(state, LUA_GLOBALSINDEX);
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
        lua_pushstring(T, global);
        lua_pushnil(T);
        lua_rawset(T, LUA_GLOBALSINDEX);
    }
    task->savedInstruction = 0;
    task->savedLocals = 0;
}
