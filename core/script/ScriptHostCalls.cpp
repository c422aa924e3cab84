// The one door from the engine into the scripts (ScriptHost.h): CallScript, CallScriptText and
// RunScriptFile share its steps.
#include "core/script/ScriptHost.h"

#include <exception>
#include <optional>

#include "core/script/EngineBusy.h"
#include "core/script/ScriptHostInternal.h"
#include "core/script/ScriptLoader.h"
#include "core/script/Tasks.h"

using namespace hostdetail;

namespace {

// What the door calls, and what came of it.
struct DoorCall {
    // The callee: a global looked up raw, else a text compiled as chunkName, else a file.
    const char* name = nullptr;
    std::string_view text;
    const char* chunkName = nullptr;
    const char* path = nullptr;
    const ScriptArgumentPusher* push = nullptr;

    bool called = false;
    int loadStatus = 0;        // the script engine's status of compiling the text or the file
    int callStatus = 0;        // ... and of the call
    std::exception_ptr thrown; // what the loader or the pusher threw
};

// Pushes the function to call; false when there is none (then what was pushed is left to the
// door to drop, a load error reported).
bool PushCallee(lua_State* L, DoorCall& call)
{
    if (call.name) {
        lua_pushstring(L, call.name);
        lua_rawget(L, LUA_GLOBALSINDEX);
        return lua_isfunction(L, -1);
    }
    call.loadStatus = call.path ? LoadScriptFile(L, call.path, macros) : LoadScriptText(L, call.text, call.chunkName);
    if (call.loadStatus == 0) return true;
    // A file that is not there runs nothing and reports nothing.
    if (call.loadStatus != LUA_ERRFILE && !pending) AlertLoadError(lua_tostring(L, -1));
    return false;
}

// The door's inside, run by lua_cpcall: the lookup, the arguments' pushes and the call are all
// protected, so a failed allocation among them is the call's memory error, never a jump over the
// engine's frames. Nothing thrown leaves it either: the C frames of the script engine lie
// between it and the door.
int InsideDoor(lua_State* L)
{
    DoorCall& call = *static_cast<DoorCall*>(lua_touserdata(L, 1));
    lua_pushcfunction(L, MessageHandler);
    const int handler = lua_gettop(L);
    try {
        if (!PushCallee(L, call)) return 0;
        call.called = true;
        const int count = call.push && *call.push ? (*call.push)(L) : 0;
        call.callStatus = lua_pcall(L, count, 0, handler);
    } catch (...) {
        call.thrown = std::current_exception();
    }
    return 0;
}

// Whether the running task is on its way out: its wait raised the error that ended the call.
bool TaskEnding()
{
    const ScriptTask* task = RunningScriptTask();
    return task && (task->IsKilled() || task->IsFinished());
}

int ThroughDoor(lua_State* L, DoorCall& call, ScriptCallKind kind)
{
    if (!L) return kScriptNotCalled;
    std::optional<EngineBusy> busy;
    if (kind != ScriptCallKind::kTurn) busy.emplace();
    const int top = lua_gettop(L);
    const int entered = lua_checkstack(L, 2) ? lua_cpcall(L, InsideDoor, &call) : LUA_ERRMEM;
    lua_settop(L, top);
    if (call.thrown) std::rethrow_exception(call.thrown);
    ScriptRethrowPending();
    const int status = ScriptStatusFromLua(entered != 0           ? entered
                                           : call.loadStatus != 0 ? call.loadStatus
                                                                  : call.callStatus);
    if (status == kScriptMemoryError) ThrowError(kErrorOutOfMemory, "%s", kOutOfMemoryText);
    if (status == kScriptFileError) return status;
    if (status == 0 && !call.called) return kScriptNotCalled;
    // A text the objects queued that does not compile is the queue's fault, told but not fatal.
    const bool queuedText = !call.name && !call.path && call.loadStatus != 0;
    if (status != 0 && kind != ScriptCallKind::kBookkeeping && !queuedText && !TaskEnding())
        SetScriptConsoleState(kConsoleHalted);
    return status;
}

} // namespace

int CallScript(const char* name, const ScriptArgumentPusher& push, ScriptCallKind kind)
{
    if (!name) return kScriptNotCalled;
    DoorCall call;
    call.name = name;
    call.push = &push;
    return ThroughDoor(ScriptState, call, kind);
}

int CallScriptText(std::string_view text, const char* chunkName)
{
    DoorCall call;
    call.text = text;
    call.chunkName = chunkName ? chunkName : "=?";
    return ThroughDoor(ScriptState, call, ScriptCallKind::kCallback);
}

int RunScriptFile(lua_State* L, const char* path)
{
    if (!L || !path) return kScriptFileError;
    DoorCall call;
    call.path = path;
    return ThroughDoor(L, call, ScriptCallKind::kTurn);
}
