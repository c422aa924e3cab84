// The script host: the state and its libraries, memory, the native-function wrapper, the
// console and protected calls. Errors, tags and the base functions have files of their own.
#include "core/script/ScriptHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "core/base/Log.h"
#include "core/script/EngineBusy.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptApiPort.h"
#include "core/script/ScriptHostInternal.h"
#include "core/script/ScriptLoader.h"
#include "core/script/Tasks.h"
#include "core/script/lua40/Lua40Io.h"
#include "core/script/lua40/Lua40Lib.h"
#include "platform/Settings.h"

using namespace hostdetail;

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

constexpr const char* kDefinitionsPath = "data\\lua_scripts\\def.lua";

} // namespace

namespace hostdetail {

ScriptMacro* macros = nullptr;

} // namespace hostdetail

// ---------------------------------------------------------------- memory

namespace {

std::size_t memoryUsed = 0;
std::size_t memoryLimit = kDefaultScriptMemoryLimit;

} // namespace

namespace hostdetail {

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

} // namespace hostdetail

namespace {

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

} // namespace

// ---------------------------------------------------------------- console

namespace {} // namespace

// ---------------------------------------------------------------- the wrapper

namespace hostdetail {

void CopyText(char* out, std::size_t capacity, const char* text)
{
    if (!text) text = "";
    std::size_t n = std::strlen(text);
    if (n >= capacity) n = capacity - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

} // namespace hostdetail

namespace {

// Runs fn; returns its result count, or -1 with the error text in message. No C++ exception
// leaves this function. loader: the name of a function registered as a loader, else null.
__attribute__((noinline)) int InvokeGuarded(lua_State* L, ScriptFunction fn, const char* loader, char* message,
                                            std::size_t capacity) noexcept
{
    try {
        // What the callbacks it makes remove is deleted only once it has returned
        // (core/script/EngineBusy.h).
        const EngineWork work;
        return fn(L);
    } catch (const ScriptRaise& e) {
        CopyText(message, capacity, e.Message());
    } catch (const Exception& e) {
        // A loader's file fault is the script's to answer, unless something fatal is already
        // unwinding the scripts (a nested call ran out of memory).
        if (loader && IsFileFault(e) && !pending) {
            // Led by the script line that asked, as the function's other errors are.
            lua_Debug ar;
            if (ScriptFindCaller(L, ar) && ar.currentline > 0)
                std::snprintf(message, capacity, "%s:%d: %s: %s", ar.short_src, ar.currentline, loader, e.Message());
            else
                std::snprintf(message, capacity, "%s: %s", loader, e.Message());
            return -1;
        }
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

} // namespace

namespace hostdetail {

// Upvalue 2, when true, keeps boolean arguments as they are (print shows what it gets). Upvalue
// 3, a loader's name, is nil for every other function (an upvalue past the closure's own reads
// as nil).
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
        const char* loader = lua_tostring(L, lua_upvalueindex(3));
        results = InvokeGuarded(L, fn, loader, raiseText, sizeof raiseText);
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

} // namespace hostdetail

// ---------------------------------------------------------------- start-up

namespace {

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
    // No finalizers of the scripts: newproxy (which the classic dialect never had) is the one way
    // a script could give a value a `__gc`, whose function the collector then runs inside
    // whatever native function allocates, with that function's engine pointers in hand. The
    // dialect's own `gc` tag method is refused for the same reason (settagmethod).
    lua_pushnil(L);
    lua_setglobal(L, "newproxy");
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

// ==================================================================== state

void StartScripting()
{
    CloseScripting();
    ScriptClearPending();
    engine_busy::work = 0; // no script function runs: the state they ran in is gone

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

void ScriptConsolePrint(const char* text) { ports::ScriptConsole().Print(text ? text : ""); }
int GetScriptConsoleState() { return ports::ScriptConsole().State(); }
void SetScriptConsoleState(int state) { ports::ScriptConsole().SetState(state); }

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

void RegisterScriptLoader(lua_State* L, const char* name, ScriptFunction fn)
{
    lua_pushlightuserdata(L, reinterpret_cast<void*>(fn));
    lua_pushboolean(L, 0);
    lua_pushstring(L, name);
    lua_pushcclosure(L, NativeTrampoline, 3);
    lua_setglobal(L, name);
}

void SetScriptTableFunction(lua_State* L, int tableIndex, const char* name, ScriptFunction fn)
{
    if (tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX) tableIndex = lua_gettop(L) + tableIndex + 1;
    PushScriptFunction(L, fn);
    lua_setfield(L, tableIndex, name);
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

bool GetScriptFlag(const char* name)
{
    lua_State* L = ScriptState;
    if (!L || !name) return false;
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    bool flag = false;
    if (lua_type(L, -1) == LUA_TNUMBER)
        flag = lua_tonumber(L, -1) != 0.0;
    else if (lua_type(L, -1) == LUA_TBOOLEAN)
        flag = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return flag;
}
