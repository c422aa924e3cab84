// The task script functions (CreateTask, NextTask, RemoveTask, ...) and the check that lets
// NextTask yield as a plain coroutine.
#include "core/script/Tasks.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <lua.hpp>

#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "core/script/TasksInternal.h"

using namespace taskdetail;

namespace taskdetail {

// Whether NextTask may yield as a plain coroutine (see PlainYieldAvailable).
bool plainYield = false;

} // namespace taskdetail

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

} // namespace

namespace taskdetail {

bool PlainYieldAvailable()
{
    static const bool available = CheckThreadLayout();
    return available;
}

} // namespace taskdetail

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
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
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
        // A wait refused is the script's error, with its line; a task's end is no report.
        if (std::strcmp(error, ScriptTask::kBusyWaitMessage) == 0) return luaL_error(L, "NextTask: %s", error);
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
