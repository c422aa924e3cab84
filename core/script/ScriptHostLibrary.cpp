// The base functions scripts get in place of the library's own: protected calls that let an
// unwind through, loaders that refuse precompiled chunks, and `_ALERT`, print, dofile and dostring.
#include "core/script/ScriptHost.h"

#include <cstdlib>
#include <string>

#include "core/io/Stream.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHostInternal.h"
#include "core/script/ScriptLoader.h"
#include "core/script/Tasks.h"
#include "platform/PathResolver.h"

using namespace hostdetail;

namespace {

constexpr std::size_t kMaxPrintText = 2047;

} // namespace

// ---------------------------------------------------------------- protected library functions

namespace {

// Raises the unwind again after a protected call caught it (or ran to its end while it was under
// way): the error object when the call failed, else a message saying why.
int RaiseUnwind(lua_State* L, int status)
{
    if (status == 0) lua_pushstring(L, pending ? "fatal engine error pending" : "script unwinding");
    return lua_error(L);
}

// Whether a protected call that ended with `status` must raise again instead of handing its
// outcome to the script: always during an unwind, and for every error while the host closes (so
// a finalizer that loops over pcall ends at its first error).
bool MustRaiseAgain(int status) { return ScriptMustUnwind() || (closing && status != 0); }

} // namespace

namespace hostdetail {

// pcall and xpcall that let an unwind (ScriptMustUnwind) through instead of catching it.
int SafePcall(lua_State* L)
{
    luaL_checkany(L, 1);
    int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    if (MustRaiseAgain(status)) return RaiseUnwind(L, status);
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    return lua_gettop(L);
}

int SafeXpcall(lua_State* L)
{
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_insert(L, 1); // handler below the function
    int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    if (MustRaiseAgain(status)) return RaiseUnwind(L, status);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

// coroutine.resume that lets an unwind through (the original is upvalue 1).
int SafeResume(lua_State* L)
{
    // A task's own thread waits as a suspended coroutine between frames; only the scheduler may
    // resume it (resumed anywhere else it would run outside its task).
    if (lua_type(L, 1) == LUA_TTHREAD && scriptTaskList.FromThread(lua_tothread(L, 1))) {
        lua_pushboolean(L, 0);
        lua_pushliteral(L, "cannot resume non-suspended coroutine");
        return 2;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    const int status = lua_toboolean(L, 1) ? 0 : LUA_ERRRUN; // (false, message) when it failed
    if (MustRaiseAgain(status)) return RaiseUnwind(L, status);
    return lua_gettop(L);
}

// coroutine.yield, except in a task's own thread: the task's frame ends only in NextTask, and a
// yield there is refused as at any other native-call boundary.
int TaskAwareYield(lua_State* L)
{
    const ScriptTask* task = RunningScriptTask();
    if (task && task->Thread() == L) {
        lua_pushliteral(L, "attempt to yield across metamethod/C-call boundary");
        return lua_error(L);
    }
    return lua_yield(L, lua_gettop(L));
}

// loadstring and load that refuse precompiled chunks.
int SafeLoadstring(lua_State* L)
{
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const char* name = luaL_optstring(L, 2, text);
    int status = LoadScriptChunk(L, text, length, name);
    if (status == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

} // namespace hostdetail

namespace {

struct PieceReader {
    lua_State* L;
    bool first;
    bool binary;
};

const char* ReadPiece(lua_State* L, void* data, std::size_t* size)
{
    auto* reader = static_cast<PieceReader*>(data);
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
    lua_replace(L, 3); // keep the piece alive in slot 3
    const char* piece = lua_tolstring(L, 3, size);
    if (reader->first && *size > 0) {
        reader->first = false;
        if (static_cast<unsigned char>(piece[0]) == 0x1B) {
            reader->binary = true;
            *size = 0;
            return nullptr;
        }
    }
    return piece;
}

} // namespace

namespace hostdetail {

int SafeLoad(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* name = luaL_optstring(L, 2, "=(load)");
    lua_settop(L, 3);
    PieceReader reader{L, true, false};
    int status = lua_load(L, ReadPiece, &reader, name);
    // lua_load catches what the reader function raises.
    if (MustRaiseAgain(status)) return RaiseUnwind(L, status);
    if (reader.binary) {
        if (status == 0)
            lua_pop(L, 1);
        else
            lua_pop(L, 1);
        lua_pushnil(L);
        lua_pushstring(L, "precompiled chunks are not accepted");
        return 2;
    }
    if (status == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

} // namespace hostdetail

// ---------------------------------------------------------------- the host's script functions

namespace {

int ScriptAlertFunction(lua_State* L)
{
    ScriptAlert(ScriptArgs(L, "_ALERT").String(1));
    return 0;
}

int ScriptPrintFunction(lua_State* L)
{
    std::string text = ScriptJoinArguments(L, kMaxPrintText);
    ScriptConsolePrint(text.c_str());
    return 0;
}

int ScriptDofileFunction(lua_State* L)
{
    const ScriptArgs args(L, "dofile");
    const char* path = args.String(1);
    // Scripts run files of the game and save directories only.
    if (!platform::IsInsideRoots(platform::ResolvePath(path)))
        args.Error(1, "path outside the game and save directories");
    RunScriptFile(L, path);
    return 0;
}

int ScriptDostringFunction(lua_State* L)
{
    const ScriptArgs args(L, "dostring");
    const int oldTop = args.Count();
    if (!args.IsString(1)) args.Error(1, "string expected");
    std::size_t length = 0;
    const char* argument = lua_tolstring(L, 1, &length);

    // A copy with every TAB turned into a line end (the argument itself when no memory is left).
    char* copy = static_cast<char*>(std::malloc(length ? length : 1));
    const char* source = argument;
    if (copy) {
        for (std::size_t i = 0; i < length; ++i) copy[i] = argument[i] == '\t' ? '\n' : argument[i];
        source = copy;
    }
    int status;
    {
        FileStream stream;
        stream.OpenMemory(source, length);
        status = ScriptStatusFromLua(LoadScriptStream(L, stream, macros, argument, nullptr));
        if (status == 0) {
            status = ScriptProtectedCall(L, 0, LUA_MULTRET);
        } else if (!pending) {
            AlertLoadError(lua_tostring(L, -1));
        }
    }
    std::free(copy);
    if (status != 0 && MustRaiseAgain(status)) return RaiseUnwind(L, status);
    if (status != 0) lua_settop(L, oldTop);
    return ScriptPassResults(L, status, oldTop);
}

} // namespace

namespace hostdetail {

void RegisterBaseReplacements(lua_State* L)
{
    RegisterScriptFunction(L, "_ALERT", ScriptAlertFunction);
    // print shows booleans as they are.
    lua_pushlightuserdata(L, reinterpret_cast<void*>(ScriptPrintFunction));
    lua_pushboolean(L, 1);
    lua_pushcclosure(L, NativeTrampoline, 2);
    lua_setglobal(L, "print");
    RegisterScriptFunction(L, "dofile", ScriptDofileFunction);
    RegisterScriptFunction(L, "dostring", ScriptDostringFunction);
}

} // namespace hostdetail
