// The script host: state, wrapper, tags, protected calls and error reporting.
#include "core/script/ScriptHost.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "core/base/Log.h"
#include "core/io/Stream.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptApiPort.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptLoader.h"
#include "core/script/Tasks.h"
#include "core/script/lua40/Lua40Io.h"
#include "core/script/lua40/Lua40Lib.h"
#include "platform/PathResolver.h"
#include "platform/SafeWrite.h"
#include "platform/Settings.h"

lua_State* ScriptState = nullptr;

int scriptTagTask = 0;
int scriptTagSprite = 0;
int scriptTagColour = 0;
int scriptTagFont = 0;
int scriptTagBitmap = 0;
int scriptTagCamera = 0;
int scriptTagParticle = 0;
int scriptTagSnow = 0;
int scriptTagRain = 0;

namespace {

constexpr const char* kOutOfMemoryText = "Not enough memory!";
constexpr const char* kDefinitionsPath = "data\\lua_scripts\\def.lua";
constexpr const char* kErrorLogName = "script_error.log";
constexpr std::size_t kMaxPrintText = 2047;

// Registry keys of the tag tables.
constexpr const char* kTagsKey = "kesh.tags";      // [tag] = metatable
constexpr const char* kCacheKey = "kesh.udcache";  // [tag] = weak-valued { [lightuserdata] = userdata }
constexpr const char* kTagField = "__tag";         // tag number inside a tag's metatable
constexpr const char* kDeleterField = "__kesh_gc"; // native deleter (light userdata)
constexpr const char* kDefaultErrorMessageKey = "kesh.errormessage"; // the built-in _ERRORMESSAGE

ScriptMacro* macros = nullptr;

// ---------------------------------------------------------------- memory

std::size_t memoryUsed = 0;
std::size_t memoryLimit = kDefaultScriptMemoryLimit;

std::exception_ptr pending;
bool closing = false; // CloseScripting is under way

void RecordOutOfMemory() noexcept
{
    if (pending) return;
    try {
        pending = std::make_exception_ptr(Exception(kErrorOutOfMemory, kOutOfMemoryText));
    } catch (...) {
        // make_exception_ptr could not allocate: the memory status alone still reports it.
    }
}

void* ScriptAllocator(void*, void* block, std::size_t oldSize, std::size_t newSize)
{
    if (newSize == 0) {
        std::free(block);
        memoryUsed -= (block ? oldSize : 0);
        return nullptr;
    }
    if (!block) oldSize = 0;
    if (newSize > oldSize && memoryLimit != 0 && memoryUsed - oldSize + newSize > memoryLimit) {
        RecordOutOfMemory();
        return nullptr;
    }
    void* result = std::realloc(block, newSize);
    if (!result) {
        if (newSize <= oldSize) {
            // A shrink that failed keeps the old block; the engine counts it at its new size.
            memoryUsed = memoryUsed - oldSize + newSize;
            return block;
        }
        RecordOutOfMemory();
        return nullptr;
    }
    memoryUsed = memoryUsed - oldSize + newSize;
    return result;
}

int PanicHandler(lua_State* L)
{
    const char* text = lua_tostring(L, -1);
    traceLog->Printf("Script engine panic: %s\n", text ? text : "(no message)");
    return 0;
}

// ---------------------------------------------------------------- console

ScriptConsole defaultConsole;
ScriptConsole* scriptConsole = &defaultConsole;

// ---------------------------------------------------------------- the wrapper

void CopyText(char* out, std::size_t capacity, const char* text)
{
    if (!text) text = "";
    std::size_t n = std::strlen(text);
    if (n >= capacity) n = capacity - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// Runs fn; returns its result count, or -1 with the error text in message. No C++ exception
// leaves this function.
__attribute__((noinline)) int InvokeGuarded(lua_State* L, ScriptFunction fn, char* message,
                                            std::size_t capacity) noexcept
{
    try {
        return fn(L);
    } catch (const ScriptRaise& e) {
        CopyText(message, capacity, e.Message());
    } catch (const Exception& e) {
        if (!pending) pending = std::current_exception();
        CopyText(message, capacity, e.Message()[0] ? e.Message() : "engine exception");
    } catch (const std::bad_alloc&) {
        RecordOutOfMemory();
        CopyText(message, capacity, kOutOfMemoryText);
    } catch (const std::exception& e) {
        CopyText(message, capacity, e.what());
    } catch (...) {
        if (!pending) pending = std::current_exception();
        CopyText(message, capacity, "unknown exception");
    }
    return -1;
}

// The text of the script error a native function raised. One buffer serves every call: it is
// filled after the function's frames are gone and copied into the script engine at once.
char raiseText[ScriptRaise::kMaxMessage + 1];

// Upvalue 2, when true, keeps boolean arguments as they are (print shows what it gets).
int NativeTrampoline(lua_State* L)
{
    int results;
    if (!lua_toboolean(L, lua_upvalueindex(2))) ScriptReadBooleansAs40(L);
    if (pending) {
        CopyText(raiseText, sizeof raiseText, "fatal engine error pending");
        results = -1;
    } else {
        void* raw = lua_touserdata(L, lua_upvalueindex(1));
        ScriptFunction fn = reinterpret_cast<ScriptFunction>(raw);
        results = InvokeGuarded(L, fn, raiseText, sizeof raiseText);
        // A fatal condition recorded while the function ran (out of script memory inside a
        // nested call) unwinds the scripts at once.
        if (results >= 0 && pending) {
            CopyText(raiseText, sizeof raiseText, "fatal engine error pending");
            results = -1;
        }
    }
    if (results >= 0) return results;
    // Every C++ frame of the function is gone: raise the script error here.
    lua_pushstring(L, raiseText);
    return lua_error(L);
}

// ---------------------------------------------------------------- message handler

// A thread that failed outside any message handler (a task's resume), whose frames the report
// shows instead of the reporting thread's own; null otherwise.
lua_State* failedThread = nullptr;

// Appends the traceback of the running thread (levels from 1, above the message handler) or of
// the failed thread (from its top level) to the buffer.
void AddTraceback(lua_State* reporter, luaL_Buffer* b)
{
    lua_State* L = failedThread ? failedThread : reporter;
    luaL_addstring(b, "stack traceback:");
    lua_Debug ar;
    int level = failedThread ? 0 : 1;
    int shown = 0;
    char line[512];
    while (lua_getstack(L, level, &ar)) {
        ++level;
        if (shown == 12 && lua_getstack(L, level + 10, &ar)) {
            // A deep stack: skip the middle.
            luaL_addstring(b, "\n\t...");
            while (lua_getstack(L, level + 10, &ar)) ++level;
            shown = 13;
            continue;
        }
        if (!lua_getinfo(L, "Snl", &ar)) continue;
        ++shown;
        int n;
        if (ar.currentline > 0)
            n = std::snprintf(line, sizeof line, "\n\t%s:%d:", ar.short_src, ar.currentline);
        else
            n = std::snprintf(line, sizeof line, "\n\t%s:", ar.short_src);
        (void)n;
        luaL_addstring(b, line);
        if (ar.namewhat && *ar.namewhat)
            std::snprintf(line, sizeof line, " in function '%s'", ar.name ? ar.name : "?");
        else if (ar.what && *ar.what == 'm')
            std::snprintf(line, sizeof line, " in main chunk");
        else if (ar.what && *ar.what == 'C')
            std::snprintf(line, sizeof line, " ?");
        else
            std::snprintf(line, sizeof line, " in function <%s:%d>", ar.short_src, ar.linedefined);
        luaL_addstring(b, line);
    }
    luaL_addstring(b, "\n");
}

// Pushes "error: <message>\n" with the traceback of the running thread.
__attribute__((noinline)) void PushErrorText(lua_State* L)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    luaL_addstring(&b, "error: ");
    const char* text = lua_tostring(L, 1);
    if (text) {
        luaL_addstring(&b, text);
    } else {
        luaL_addstring(&b, "(error object is a ");
        luaL_addstring(&b, luaL_typename(L, 1));
        luaL_addstring(&b, " value)");
    }
    luaL_addstring(&b, "\n");
    AddTraceback(L, &b);
    luaL_pushresult(&b);
}

// The built-in report of the error value at index 1: "error: <message>" with the traceback,
// through the global `_ALERT` (the trace log when there is none). Leaves the stack as it was.
void DeliverErrorReport(lua_State* L)
{
    if (!lua_checkstack(L, 4)) return;
    PushErrorText(L);
    lua_getglobal(L, "_ALERT");
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, -2);
        if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    } else {
        lua_pop(L, 1);
        // No _ALERT: the trace log still gets the message.
        traceLog->Printf("%s", lua_tostring(L, -1));
    }
    lua_pop(L, 1);
}

// The message handler of every reported protected call: builds "error: <message>" with the
// traceback and delivers it through the global `_ALERT`. Returns the original message.
int MessageHandler(lua_State* L)
{
    if (ScriptMustUnwind()) return 1; // a fatal error, the end of the task: nothing to report
    ScriptReportError(L);
    return 1;
}

// ---------------------------------------------------------------- tags

// Pushes registry[key] (a table), creating it when missing.
void PushRegistryTable(lua_State* L, const char* key)
{
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, key);
    }
}

struct UserBlock {
    void* pointer;
};

// The userdata block at index when it is a host userdata (any tag); null otherwise.
UserBlock* HostBlock(lua_State* L, int index, int* tagOut)
{
    if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
    if (!lua_getmetatable(L, index)) return nullptr;
    lua_pushstring(L, kTagField);
    lua_rawget(L, -2);
    if (!lua_isnumber(L, -1)) {
        lua_pop(L, 2);
        return nullptr;
    }
    int tag = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    // The metatable must be the registered one of that tag.
    ScriptPushTagMetatable(L, tag);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    if (!same) return nullptr;
    if (tagOut) *tagOut = tag;
    return static_cast<UserBlock*>(lua_touserdata(L, index));
}

int GcTrampoline(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TUSERDATA) return 0;
    auto* block = static_cast<UserBlock*>(lua_touserdata(L, 1));
    if (!block || !block->pointer) return 0;
    if (!lua_getmetatable(L, 1)) return 0;
    lua_getfield(L, -1, kDeleterField);
    void* raw = lua_touserdata(L, -1);
    lua_pop(L, 2);
    if (!raw) return 0;
    auto deleter = reinterpret_cast<void (*)(void*)>(raw);
    void* object = block->pointer;
    block->pointer = nullptr;
    try {
        deleter(object);
    } catch (const Exception&) {
        if (!pending) pending = std::current_exception();
    } catch (const std::bad_alloc&) {
        RecordOutOfMemory();
    } catch (const std::exception& e) {
        traceLog->Printf("Script gc method failed: %s\n", e.what());
    } catch (...) {
        if (!pending) pending = std::current_exception();
    }
    return 0;
}

// ---------------------------------------------------------------- protected library functions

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

// ---------------------------------------------------------------- the host's script functions

// Load errors are reported like run-time errors (a separate frame keeps the buffer off the
// stack of nested calls).
__attribute__((noinline)) void AlertLoadError(const char* message)
{
    char text[ScriptRaise::kMaxMessage + 1];
    std::snprintf(text, sizeof text, "error: %s\n", message ? message : "?");
    ScriptAlert(text);
}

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

// The built-in `_ERRORMESSAGE`(message).
int DefaultErrorMessage(lua_State* L)
{
    lua_settop(L, 1);
    if (!lua_isnil(L, 1)) DeliverErrorReport(L);
    return 0;
}

// ---------------------------------------------------------------- start-up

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

void CreateTag(lua_State* L, int& tag, ScriptApiGroup group)
{
    tag = ScriptNewTag(L);
    ports::ScriptApi().Register(L, group);
}

// Everything StartScripting registers; runs as a native function inside a protected call, so a
// memory error or an exception of a registrar ends start-up cleanly.
int SetupState(lua_State* L)
{
    // Libraries: base, math, string, table (the 4.0 layer builds on it), then the 4.0 globals with
    // the confined io functions. The 5.1 io, os, package and debug libraries are not opened.
    static const luaL_Reg libraries[] = {
        {"", luaopen_base},
        {LUA_MATHLIBNAME, luaopen_math},
        {LUA_STRLIBNAME, luaopen_string},
        {LUA_TABLIBNAME, luaopen_table},
    };
    for (const luaL_Reg& lib : libraries) {
        lua_pushcfunction(L, lib.func);
        lua_pushstring(L, lib.name);
        if (ScriptProtectedCallQuiet(L, 1, 0) != 0) throw ScriptRaise(lua_tostring(L, -1));
    }
    OpenLua40Lib(L);
    // The classic error-message handler: reports its argument with a traceback through `_ALERT`.
    // Scripts may replace it.
    lua_pushcfunction(L, DefaultErrorMessage);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kDefaultErrorMessageKey);
    lua_setglobal(L, "_ERRORMESSAGE");

    // Base functions that could reach past the loader: loadfile reads any file unchecked and
    // precompiled chunks bypass every check of the compiler.
    lua_pushnil(L);
    lua_setglobal(L, "loadfile");
    lua_pushcfunction(L, SafeLoadstring);
    lua_setglobal(L, "loadstring");
    lua_pushcfunction(L, SafeLoad);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, SafePcall);
    lua_setglobal(L, "pcall");
    lua_pushcfunction(L, SafeXpcall);
    lua_setglobal(L, "xpcall");
    lua_getglobal(L, "coroutine");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "resume");
        lua_pushcclosure(L, SafeResume, 1);
        lua_setfield(L, -2, "resume");
        lua_pushcfunction(L, TaskAwareYield);
        lua_setfield(L, -2, "yield");
    }
    lua_pop(L, 1);

    RegisterBaseReplacements(L);

    scriptTagTask = ScriptNewTag(L);
    RegisterRuntimeFunctions(L);
    lua_newtable(L);
    lua_setglobal(L, "_profile");
    ports::ScriptApi().Register(L, ScriptApiGroup::General);

    CreateTag(L, scriptTagSprite, ScriptApiGroup::Sprite);
    CreateTag(L, scriptTagColour, ScriptApiGroup::Colour);
    CreateTag(L, scriptTagFont, ScriptApiGroup::Font);
    CreateTag(L, scriptTagBitmap, ScriptApiGroup::Bitmap);
    CreateTag(L, scriptTagCamera, ScriptApiGroup::Camera);
    CreateTag(L, scriptTagParticle, ScriptApiGroup::Particle);
    CreateTag(L, scriptTagSnow, ScriptApiGroup::Snow);
    CreateTag(L, scriptTagRain, ScriptApiGroup::Rain);
    RegisterCutsceneFunctions(L);
    ports::ScriptApi().Register(L, ScriptApiGroup::Sound);
    return 0;
}

// Runs SetupState through the wrapper (the raw entry of lua_cpcall).
int RunSetup(lua_State* L)
{
    PushScriptFunction(L, SetupState);
    lua_call(L, 0, 0);
    return 0;
}

void ResetTags()
{
    scriptTagTask = scriptTagSprite = scriptTagColour = scriptTagFont = scriptTagBitmap = 0;
    scriptTagCamera = scriptTagParticle = scriptTagSnow = scriptTagRain = 0;
}

} // namespace

namespace {
int ReportFailedThread(lua_State* L)
{
    ScriptReportError(L);
    return 0;
}
} // namespace

void ScriptReportThreadError(lua_State* L, lua_State* thread)
{
    if (!lua_checkstack(L, 3) || !lua_checkstack(thread, 1)) return;
    lua_pushcfunction(L, ReportFailedThread);
    lua_pushvalue(thread, -1);
    lua_xmove(thread, L, 1);
    lua_State* previous = failedThread;
    failedThread = thread;
    if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    failedThread = previous;
}

void ScriptReportError(lua_State* L)
{
    if (!lua_checkstack(L, 4)) return;
    // An error without a message (`error()`, or one already reported on its way out of `call`)
    // reports nothing.
    if (lua_isnil(L, 1)) return;
    // The classic global `_ERRORMESSAGE` decides: the built-in handler reports below, a script's
    // own function gets the message instead, and anything else (nil) reports nothing.
    lua_pushliteral(L, "_ERRORMESSAGE");
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_getfield(L, LUA_REGISTRYINDEX, kDefaultErrorMessageKey);
    const bool builtIn = lua_rawequal(L, -1, -2) != 0;
    const bool custom = !builtIn && lua_isfunction(L, -2);
    lua_pop(L, 1);
    if (custom) {
        lua_pushvalue(L, 1);
        if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    if (builtIn) DeliverErrorReport(L);
}

// ==================================================================== state

void StartScripting()
{
    CloseScripting();
    ScriptClearPending();

    lua_State* L = lua_newstate(ScriptAllocator, nullptr);
    if (!L) {
        pending = nullptr;
        memoryUsed = 0;
        ThrowError(kErrorOutOfMemory, "%s", kOutOfMemoryText);
    }
    lua_atpanic(L, PanicHandler);
    ScriptState = L;

    scriptTaskList.Init(ScriptTaskList::kDefaultCapacity);
    macros = LoadMacros(kDefinitionsPath);

    // Everything else runs protected: a memory error or an exception of a registrar ends the
    // start-up with a clear error instead of the script engine's panic.
    int status = ScriptStatusFromLua(lua_cpcall(L, RunSetup, nullptr));
    if (status != 0) {
        const char* message = lua_tostring(L, -1);
        char text[Exception::kMaxMessage + 1];
        CopyText(text, sizeof text, message ? message : ScriptStatusName(status));
        std::exception_ptr failure = pending;
        pending = nullptr;
        CloseScripting();
        if (failure) std::rethrow_exception(failure);
        if (status == kScriptMemoryError) ThrowError(kErrorOutOfMemory, "%s", kOutOfMemoryText);
        ThrowError(kErrorGeneral, "Script start-up failed: %s", text);
    }
}

void CloseScripting()
{
    lua_State* L = ScriptState;
    if (!L) return;
    FreeMacros(macros);
    macros = nullptr;
    // From here on every catching function lets errors through, so a finalizer or a task being
    // ended that loops over pcall ends at its first error.
    struct Closing {
        Closing() { closing = true; }
        ~Closing() { closing = false; }
    } during;
    scriptTaskList.Clear();
    CloseLua40Files(L);
    lua_close(L);
    ScriptState = nullptr;
    ResetTags();
    memoryUsed = 0;
    pending = nullptr;
}

void SetScriptMemoryLimit(std::size_t bytes) { memoryLimit = bytes; }
std::size_t GetScriptMemoryLimit() { return memoryLimit; }
std::size_t GetScriptMemoryUsed() { return memoryUsed; }

std::size_t ScriptMemoryLimitSetting(const platform::Settings& settings)
{
    std::uint32_t mebibytes = 0;
    if (!settings.ReadDword(kScriptSettingsKey, "ScriptMemoryMB", &mebibytes)) return kDefaultScriptMemoryLimit;
    return static_cast<std::size_t>(mebibytes) << 20;
}

// ==================================================================== status codes

int ScriptStatusFromLua(int luaStatus)
{
    switch (luaStatus) {
    case 0: return kScriptOk;
    case LUA_ERRRUN: return kScriptRunError;
    case LUA_ERRSYNTAX: return kScriptSyntaxError;
    case LUA_ERRMEM: return kScriptMemoryError;
    case LUA_ERRERR: return kScriptHandlerError;
    case LUA_ERRFILE: return kScriptFileError;
    default: return kScriptRunError; // a yield across the host's calls counts as a run-time error
    }
}

const char* ScriptStatusName(int status)
{
    switch (status) {
    case kScriptOk: return "ok";
    case kScriptRunError: return "run-time error";
    case kScriptFileError: return "file error";
    case kScriptSyntaxError: return "syntax error";
    case kScriptMemoryError: return "memory error";
    case kScriptHandlerError: return "error in error handling";
    default: return "unknown error";
    }
}

// ==================================================================== console

void ScriptConsole::Print(const char* text)
{
    traceLog->Write(text);
    traceLog->Write("\n");
}

void SetScriptConsole(ScriptConsole* console) { scriptConsole = console ? console : &defaultConsole; }

void ScriptConsolePrint(const char* text) { scriptConsole->Print(text ? text : ""); }
int GetScriptConsoleState() { return scriptConsole->State(); }
void SetScriptConsoleState(int state) { scriptConsole->SetState(state); }

// ==================================================================== registration

void PushScriptFunction(lua_State* L, ScriptFunction fn)
{
    lua_pushlightuserdata(L, reinterpret_cast<void*>(fn));
    lua_pushboolean(L, 0);
    lua_pushcclosure(L, NativeTrampoline, 2);
}

void RegisterScriptFunction(lua_State* L, const char* name, ScriptFunction fn)
{
    PushScriptFunction(L, fn);
    lua_setglobal(L, name);
}

void SetScriptTableFunction(lua_State* L, int tableIndex, const char* name, ScriptFunction fn)
{
    if (tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX) tableIndex = lua_gettop(L) + tableIndex + 1;
    PushScriptFunction(L, fn);
    lua_setfield(L, tableIndex, name);
}

// ==================================================================== tags

int ScriptNewTag(lua_State* L)
{
    PushRegistryTable(L, kTagsKey);
    // Slot i of the tags table holds tag kScriptFirstTag + i - 1.
    int slot = static_cast<int>(lua_objlen(L, -1)) + 1;
    int tag = kScriptFirstTag + slot - 1;
    lua_newtable(L);
    lua_pushinteger(L, tag);
    lua_setfield(L, -2, kTagField);
    // Scripts may not read or replace a tag's metatable (getmetatable gives false).
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_rawseti(L, -2, slot);
    lua_pop(L, 1);
    return tag;
}

bool ScriptIsValidTag(lua_State* L, int tag)
{
    if (tag == 0) return true;
    if (tag < kScriptFirstTag) return false;
    ScriptPushTagMetatable(L, tag);
    bool valid = lua_istable(L, -1);
    lua_pop(L, 1);
    return valid;
}

void ScriptPushTagMetatable(lua_State* L, int tag)
{
    if (tag == 0) {
        // The plain tag has a metatable too, so that host userdata can be recognised.
        lua_getfield(L, LUA_REGISTRYINDEX, "kesh.tag0");
        if (lua_istable(L, -1)) return;
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushinteger(L, 0);
        lua_setfield(L, -2, kTagField);
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, "kesh.tag0");
        return;
    }
    lua_getfield(L, LUA_REGISTRYINDEX, kTagsKey);
    if (tag < kScriptFirstTag || !lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    lua_rawgeti(L, -1, tag - kScriptFirstTag + 1);
    lua_remove(L, -2);
}

int ScriptGetTag(lua_State* L, int index)
{
    int type = lua_type(L, index);
    if (type != LUA_TUSERDATA && type != LUA_TTABLE) return -1;
    int plain = type == LUA_TTABLE ? kScriptTagTable : kScriptTagUserdata;
    if (!lua_getmetatable(L, index)) return plain;
    lua_pushstring(L, kTagField);
    lua_rawget(L, -2);
    int tag = lua_isnumber(L, -1) ? static_cast<int>(lua_tointeger(L, -1)) : plain;
    lua_pop(L, 2);
    return tag;
}

void ScriptPushUserdata(lua_State* L, void* p, int tag)
{
    lua_checkstack(L, 6);
    PushRegistryTable(L, kCacheKey);
    lua_rawgeti(L, -1, tag);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_newtable(L);
        lua_pushstring(L, "v");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, tag);
    }
    // stack: caches, cache
    lua_pushlightuserdata(L, p);
    lua_rawget(L, -2);
    if (lua_type(L, -1) == LUA_TUSERDATA) {
        lua_replace(L, -3);
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    auto* block = static_cast<UserBlock*>(lua_newuserdata(L, sizeof(UserBlock)));
    block->pointer = p;
    ScriptPushTagMetatable(L, tag);
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
    lua_pushlightuserdata(L, p);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    // stack: caches, cache, userdata
    lua_replace(L, -3);
    lua_pop(L, 1);
}

void ScriptPushUserValue(lua_State* L, std::uintptr_t value, int tag)
{
    ScriptPushUserdata(L, reinterpret_cast<void*>(value), tag);
}

bool ScriptIsUserdata(lua_State* L, int index, int tag)
{
    int found = -1;
    return HostBlock(L, index, &found) != nullptr && found == tag;
}

void* ScriptToUserdata(lua_State* L, int index, int tag)
{
    int found = -1;
    UserBlock* block = HostBlock(L, index, &found);
    return block && found == tag ? block->pointer : nullptr;
}

std::uintptr_t ScriptToUserValue(lua_State* L, int index, int tag)
{
    return reinterpret_cast<std::uintptr_t>(ScriptToUserdata(L, index, tag));
}

void ScriptSetTagGc(lua_State* L, int tag, void (*deleter)(void* p))
{
    if (tag < kScriptFirstTag) return;
    ScriptPushTagMetatable(L, tag);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    if (deleter) {
        lua_pushlightuserdata(L, reinterpret_cast<void*>(deleter));
        lua_setfield(L, -2, kDeleterField);
        lua_pushcfunction(L, GcTrampoline);
        lua_setfield(L, -2, "__gc");
    } else {
        lua_pushnil(L);
        lua_setfield(L, -2, kDeleterField);
        lua_pushnil(L);
        lua_setfield(L, -2, "__gc");
    }
    lua_pop(L, 1);
}

const char* ScriptTagEventField(const char* event)
{
    static const struct {
        const char* event;
        const char* field;
    } events[] = {
        {"gc", "__gc"},   {"index", "__index"},   {"gettable", "__index"}, {"settable", "__newindex"}, {"add", "__add"},
        {"sub", "__sub"}, {"mul", "__mul"},       {"div", "__div"},        {"pow", "__pow"},           {"unm", "__unm"},
        {"lt", "__lt"},   {"concat", "__concat"}, {"function", "__call"},
    };
    if (!event) return nullptr;
    for (const auto& e : events)
        if (std::strcmp(e.event, event) == 0) return e.field;
    return nullptr;
}

bool ScriptSetTagMethod(lua_State* L, int tag, const char* event, ScriptFunction fn)
{
    const char* field = ScriptTagEventField(event);
    if (!field || tag < kScriptFirstTag) return false;
    ScriptPushTagMetatable(L, tag);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    if (fn)
        PushScriptFunction(L, fn);
    else
        lua_pushnil(L);
    lua_setfield(L, -2, field);
    if (std::strcmp(field, "__gc") == 0) {
        lua_pushnil(L);
        lua_setfield(L, -2, kDeleterField);
    }
    lua_pop(L, 1);
    return true;
}

// ==================================================================== errors and arguments

void ScriptReadBooleansAs40(lua_State* L)
{
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        if (lua_type(L, i) != LUA_TBOOLEAN) continue;
        if (lua_toboolean(L, i))
            lua_pushnumber(L, 1);
        else
            lua_pushnil(L);
        lua_replace(L, i);
    }
}

ScriptRaise::ScriptRaise(const char* text) noexcept { CopyText(message_, sizeof message_, text); }

bool ScriptFindCaller(lua_State* L, lua_Debug& ar)
{
    // Level 0 is the native function itself.
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Sl", &ar)) return false;
        // "C" frames and the line-less marks of lost tail calls name no script line.
        if (std::strcmp(ar.what, "Lua") == 0 || std::strcmp(ar.what, "main") == 0) return true;
    }
    return false;
}

void ScriptRaiseError(lua_State* L, const char* format, ...)
{
    char body[ScriptRaise::kMaxMessage + 1];
    body[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(body, sizeof body, format, args);
        va_end(args);
    }
    char text[sizeof body + LUA_IDSIZE + 32];
    lua_Debug ar;
    if (ScriptFindCaller(L, ar) && ar.currentline > 0)
        std::snprintf(text, sizeof text, "%s:%d: %s", ar.short_src, ar.currentline, body);
    else
        CopyText(text, sizeof text, body);
    throw ScriptRaise(text);
}

int ScriptPassResults(lua_State* L, int status, int oldTop)
{
    if (status == 0) {
        int count = lua_gettop(L) - oldTop;
        if (count > 0) return count;
        ScriptPushUserdata(L, nullptr, 0);
        return 1;
    }
    lua_pushnil(L);
    lua_pushstring(L, ScriptStatusName(status));
    return 2;
}

std::string ScriptJoinArguments(lua_State* L, std::size_t maxLength)
{
    int n = lua_gettop(L);
    std::string text;
    lua_getglobal(L, "tostring");
    int tostringIndex = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, tostringIndex);
        lua_pushvalue(L, i);
        if (ScriptProtectedCallQuiet(L, 1, 1) != 0) {
            const char* error = lua_tostring(L, -1);
            throw ScriptRaise(error ? error : "tostring failed");
        }
        std::size_t pieceLength = 0;
        const char* piece = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &pieceLength) : nullptr;
        if (piece && text.size() < maxLength) text.append(piece, std::min(pieceLength, maxLength - text.size()));
        lua_pop(L, 1);
    }
    lua_settop(L, n);
    return text;
}

// ==================================================================== pending exception

bool ScriptHasPendingException() { return static_cast<bool>(pending); }

bool ScriptMustUnwind()
{
    if (pending) return true;
    const ScriptTask* task = RunningScriptTask();
    return task && task->IsKilled();
}

void ScriptRethrowPending()
{
    if (!pending) return;
    std::exception_ptr failure = pending;
    pending = nullptr;
    std::rethrow_exception(failure);
}

void ScriptClearPending() { pending = nullptr; }

// ==================================================================== calling scripts

int ScriptProtectedCall(lua_State* L, int nargs, int nresults)
{
    if (!lua_checkstack(L, 2)) return kScriptMemoryError;
    int base = lua_gettop(L) - nargs; // the function's slot
    lua_pushcfunction(L, MessageHandler);
    lua_insert(L, base);
    int status = lua_pcall(L, nargs, nresults, base);
    lua_remove(L, base);
    return ScriptStatusFromLua(status);
}

int ScriptProtectedCallQuiet(lua_State* L, int nargs, int nresults)
{
    return ScriptStatusFromLua(lua_pcall(L, nargs, nresults, 0));
}

int ScriptCall(lua_State* L, int nargs, int nresults)
{
    int status = ScriptProtectedCall(L, nargs, nresults);
    ScriptRethrowPending();
    if (status == kScriptMemoryError) ThrowError(kErrorOutOfMemory, "%s", kOutOfMemoryText);
    return status;
}

int CallScriptCallback(lua_State* L, int nargs, int nresults)
{
    int status = ScriptCall(L, nargs, nresults);
    if (status != 0) {
        lua_pop(L, 1);
        SetScriptConsoleState(kConsoleHalted);
    }
    return status;
}

int ScriptLoadBuffer(lua_State* L, const char* text, std::size_t length, const char* chunkName)
{
    return ScriptStatusFromLua(LoadScriptChunk(L, text ? text : "", text ? length : 0, chunkName));
}

int ScriptRunBuffer(lua_State* L, const char* text, std::size_t length, const char* chunkName)
{
    int top = lua_gettop(L);
    int status = ScriptLoadBuffer(L, text, length, chunkName);
    if (status == 0) {
        status = ScriptProtectedCall(L, 0, 0);
    } else if (!pending) {
        AlertLoadError(lua_tostring(L, -1));
    }
    lua_settop(L, top);
    return status;
}

int RunScriptFile(lua_State* L, const char* path)
{
    if (!L || !path) return kScriptFileError;
    const int top = lua_gettop(L);
    int status = ScriptStatusFromLua(LoadScriptFile(L, path, macros));
    if (status == kScriptFileError) {
        lua_settop(L, top); // a file that is not there runs nothing and reports nothing
        return status;
    }
    if (status == 0)
        status = ScriptProtectedCall(L, 0, 0);
    else if (!pending)
        AlertLoadError(lua_tostring(L, -1));
    lua_settop(L, top);
    ScriptRethrowPending();
    if (status == kScriptMemoryError) ThrowError(kErrorOutOfMemory, "%s", kOutOfMemoryText);
    if (status != 0) SetScriptConsoleState(kConsoleHalted);
    return status;
}

namespace {

int CallGlobal(lua_State* L, const char* name, const char* argument)
{
    if (!L || !name) return 0;
    lua_getglobal(L, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    if (argument) lua_pushstring(L, argument);
    return CallScriptCallback(L, argument ? 1 : 0, 0);
}

} // namespace

int CallScriptGlobal(lua_State* L, const char* name) { return CallGlobal(L, name, nullptr); }

int CallScriptGlobalString(lua_State* L, const char* name, const char* argument)
{
    return CallGlobal(L, name, argument ? argument : "");
}

namespace {

// The log lies in the game directory (the working directory unless start-up chose another). It
// is opened like every file written by name: a "script_error.log" planted there as a symlink
// leading out of the game and save directories, or as a FIFO, is refused (said once on the
// trace log) rather than written through or waited on.
void AppendToErrorLog(const char* text)
{
    static bool refusalLogged = false;
    std::string record(64, '-');
    record += '\n';
    record += LogDateLine();
    record += '\n';
    record += text;
    // One record, one append, so records of two processes never interleave.
    std::string error;
    if (!platform::AppendInsideRoots(kErrorLogName, record, &error)) {
        if (!refusalLogged) traceLog->Printf("Script errors are not logged to a file: %s\n", error.c_str());
        refusalLogged = true;
        return;
    }
    refusalLogged = false;
}

} // namespace

void ScriptAlert(const char* message)
{
    char text[1024];
    CopyText(text, sizeof text, message);

    AppendToErrorLog(text);

    std::size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n') text[n - 1] = '\0';
    ScriptConsolePrint(text);
}
