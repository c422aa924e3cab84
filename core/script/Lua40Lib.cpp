// The 4.0 global library over the 5.1 standard libraries.
//
// Functions that only use the script engine's API are plain C functions (their errors are the
// engine's own). The io functions run through the host's wrapper: they work with native paths
// and report argument faults with ScriptArgError.
#include "core/script/Lua40Lib.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include <lua.hpp>

#include "core/script/ScriptHost.h"
#include "core/script/ScriptLoader.h"
#include "core/script/Tasks.h"
#include "platform/PathResolver.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;

// ==================================================================== tables

// The 4.0 size of a table: its field n when that is a number, else the largest positive
// numeric key with a non-nil value.
int GetN40(lua_State* L, int index)
{
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    lua_pushliteral(L, "n");
    lua_rawget(L, index);
    if (lua_type(L, -1) == LUA_TNUMBER) {
        double n = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return n > 0 && n < 2147483647.0 ? static_cast<int>(n) : 0;
    }
    lua_pop(L, 1);
    double max = 0;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        if (lua_type(L, -2) == LUA_TNUMBER) {
            double k = lua_tonumber(L, -2);
            if (k > max) max = k;
        }
        lua_pop(L, 1);
    }
    return max < 2147483647.0 ? static_cast<int>(max) : 2147483647;
}

void SetN40(lua_State* L, int index, int n)
{
    lua_pushliteral(L, "n");
    lua_pushnumber(L, n);
    lua_rawset(L, index);
}

int Getn(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushnumber(L, GetN40(L, 1));
    return 1;
}

// tinsert(t, [pos,] value): also sets t.n, as 4.0 did.
int Tinsert(lua_State* L)
{
    int v = lua_gettop(L);
    luaL_checktype(L, 1, LUA_TTABLE);
    if (v < 2) luaL_argerror(L, 2, "value expected");
    int n = GetN40(L, 1);
    int pos = v == 2 ? n + 1 : luaL_checkint(L, 2);
    SetN40(L, 1, n + 1);
    for (; n >= pos; --n) {
        lua_rawgeti(L, 1, n);
        lua_rawseti(L, 1, n + 1);
    }
    lua_pushvalue(L, v);
    lua_rawseti(L, 1, pos);
    return 0;
}

// tremove(t [, pos]): returns the removed value; t.n goes down by one.
int Tremove(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    int n = GetN40(L, 1);
    int pos = luaL_optint(L, 2, n);
    if (n <= 0) return 0;
    lua_rawgeti(L, 1, pos);
    for (; pos < n; ++pos) {
        lua_rawgeti(L, 1, pos + 1);
        lua_rawseti(L, 1, pos);
    }
    SetN40(L, 1, n - 1);
    lua_pushnil(L);
    lua_rawseti(L, 1, n);
    return 1;
}

int Foreach(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, -3);
        lua_pushvalue(L, -3);
        lua_call(L, 2, 1);
        if (!lua_isnil(L, -1)) return 1;
        lua_pop(L, 2);
    }
    return 0;
}

int Foreachi(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    int n = GetN40(L, 1);
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, 2);
        lua_pushnumber(L, i);
        lua_rawgeti(L, 1, i);
        lua_call(L, 2, 1);
        if (!lua_isnil(L, -1)) return 1;
        lua_pop(L, 1);
    }
    return 0;
}

// A pcall that lets a fatal engine error and the end of a task through.
bool MustPropagate()
{
    ScriptTask* task = RunningScriptTask();
    return ScriptHasPendingException() || (task && task->IsKilled());
}

// The message handler of call(..., errhandler): hands the message to the script's handler.
int CallHandler(lua_State* L)
{
    if (MustPropagate()) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    return 1;
}

// call(func, args [, options [, errhandler]]): calls func with args[1..getn(args)].
// Option "x": an error gives nil instead of propagating.
int Call(lua_State* L)
{
    luaL_checkany(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    const char* options = luaL_optstring(L, 3, "");
    if (std::strchr(options, 'p')) return luaL_error(L, "obsolete option `p' in `call'");
    bool protect = std::strchr(options, 'x') != nullptr;
    bool handler = !lua_isnoneornil(L, 4);
    int n = GetN40(L, 2);
    luaL_checkstack(L, n + 4, "too many arguments");
    int base = lua_gettop(L);
    if (handler) {
        lua_pushvalue(L, 4);
        lua_pushcclosure(L, CallHandler, 1);
    }
    int handlerIndex = handler ? base + 1 : 0;
    lua_pushvalue(L, 1);
    for (int i = 1; i <= n; ++i) lua_rawgeti(L, 2, i);
    if (!protect && !handler) {
        lua_call(L, n, LUA_MULTRET);
        return lua_gettop(L) - base;
    }
    int status;
    if (handler) {
        status = lua_pcall(L, n, LUA_MULTRET, handlerIndex);
    } else {
        status = ScriptProtectedCall(L, n, LUA_MULTRET);
    }
    if (status != 0) {
        if (MustPropagate() || !protect) return lua_error(L);
        lua_pushnil(L);
        return 1;
    }
    if (handler) lua_remove(L, handlerIndex);
    return lua_gettop(L) - base;
}

// The loop helper of the dialect rewrite: `for k, v in f() do` where f returns a table (4.0)
// or an iterator triple (5.1 style: pairs, ipairs ...).
int ForIn40(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TTABLE) {
        lua_settop(L, 1);
        lua_getglobal(L, "next");
        if (!lua_isfunction(L, -1)) {
            lua_pop(L, 1);
            lua_pushcfunction(L, [](lua_State* S) -> int {
                luaL_checktype(S, 1, LUA_TTABLE);
                lua_settop(S, 2);
                if (lua_next(S, 1)) return 2;
                lua_pushnil(S);
                return 1;
            });
        }
        lua_insert(L, 1);
        return 2;
    }
    return lua_gettop(L);
}

// ==================================================================== strings

// The 4.0 forms of string functions that differ from 5.1's; each calls the 5.1 function
// (upvalue 1) with adjusted arguments.

// Calls upvalue 1 with the arguments as they now stand and returns all its results.
int CallOriginal(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// strfind(s, pattern [, init [, plain]]): any fourth argument, nil included, asks for a plain
// search.
int Strfind40(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    if (lua_gettop(L) > 3) {
        lua_settop(L, 4);
        lua_pushboolean(L, 1);
        lua_replace(L, 4);
    }
    return CallOriginal(L);
}

// The replacement function of gsub: the script's function (upvalue 1) replaces a match with the
// string (or number) it returns, and with nothing when it returns anything else.
int GsubReplacement(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    if (lua_type(L, -1) != LUA_TSTRING && lua_type(L, -1) != LUA_TNUMBER) lua_pushliteral(L, "");
    return 1;
}

// gsub(s, pattern, replacement [, n]).
int Gsub40(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    int type = lua_type(L, 3);
    luaL_argcheck(L, type == LUA_TSTRING || type == LUA_TNUMBER || type == LUA_TTABLE || type == LUA_TFUNCTION, 3,
                  "string or function expected");
    if (type == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        lua_pushcclosure(L, GsubReplacement, 1);
        lua_replace(L, 3);
    }
    return CallOriginal(L);
}

// format(fmt, ...): the unsigned conversions (o, u, x, X) print a negative number as the 32-bit
// value it stands for, as the classic engine did ("%x" of -1 is "ffffffff").
int Format40(lua_State* L)
{
    std::size_t length = 0;
    const char* format = luaL_checklstring(L, 1, &length);
    const char* end = format + length;
    int arg = 1;
    for (const char* p = format; p < end; ++p) {
        if (*p != '%') continue;
        if (p + 1 < end && p[1] == '%') {
            ++p;
            continue;
        }
        ++arg;
        ++p;
        while (p < end && std::strchr("-+ #0", *p)) ++p;
        while (p < end && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.')) ++p;
        if (p >= end) break;
        if (!std::strchr("ouxX", *p) || lua_type(L, arg) != LUA_TNUMBER) continue;
        double value = std::trunc(lua_tonumber(L, arg));
        if (value < 0 && value >= -2147483648.0) {
            lua_pushnumber(L, value + 4294967296.0);
            lua_replace(L, arg);
        }
    }
    return CallOriginal(L);
}

// collectgarbage([limit]): the 4.0 form takes a number (or nothing) and collects; the 5.1
// options still work.
int Collectgarbage40(lua_State* L)
{
    if (lua_isnoneornil(L, 1) || lua_type(L, 1) == LUA_TNUMBER) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        return 0;
    }
    return CallOriginal(L);
}

// Sets global `name` to function fn with field `field` of the global table `library` (or the
// global `field` when library is null) as its upvalue.
void Wrap(lua_State* L, const char* name, const char* library, const char* field, lua_CFunction fn)
{
    if (library) {
        lua_getglobal(L, library);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return;
        }
        lua_getfield(L, -1, field);
        lua_remove(L, -2);
    } else {
        lua_getglobal(L, field);
    }
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, fn, 1);
    lua_setglobal(L, name);
}

// ==================================================================== globals

int Getglobal(lua_State* L)
{
    luaL_checkstring(L, 1);
    lua_settop(L, 1);
    lua_gettable(L, LUA_GLOBALSINDEX);
    return 1;
}

int Setglobal(lua_State* L)
{
    luaL_checkstring(L, 1);
    lua_settop(L, 2);
    lua_settable(L, LUA_GLOBALSINDEX);
    return 0;
}

int Rawgetglobal(lua_State* L)
{
    luaL_checkstring(L, 1);
    lua_settop(L, 1);
    lua_rawget(L, LUA_GLOBALSINDEX);
    return 1;
}

int Rawsetglobal(lua_State* L)
{
    luaL_checkstring(L, 1);
    lua_settop(L, 2);
    lua_rawset(L, LUA_GLOBALSINDEX);
    return 0;
}

int Globals(lua_State* L)
{
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    return 1;
}

// ==================================================================== tags

// The classic tags of values that carry none: nil 1, numbers 2, strings 3, plain tables 4,
// functions 5 (plain userdata 0). Values the classic engine did not have get negative tags, so
// they never equal a tag made by newtag.
enum : int {
    kTagNil = kScriptTagNil,
    kTagNumber = kScriptTagNumber,
    kTagString = kScriptTagString,
    kTagFunction = kScriptTagFunction,
    kTagBoolean = -6,
    kTagThread = -7,
    kTagLight = -8,
};

constexpr const char* kGlobalEventsKey = "kesh.lua40.globalevents"; // getglobal / setglobal of nil

int TagOf(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TUSERDATA:
    case LUA_TTABLE:
        return ScriptGetTag(L, index);
    case LUA_TNIL:
    case LUA_TNONE:
        return kTagNil;
    case LUA_TNUMBER:
        return kTagNumber;
    case LUA_TSTRING:
        return kTagString;
    case LUA_TFUNCTION:
        return kTagFunction;
    case LUA_TBOOLEAN:
        return kTagBoolean;
    case LUA_TTHREAD:
        return kTagThread;
    default:
        return kTagLight;
    }
}

int Newtag(lua_State* L)
{
    lua_pushnumber(L, ScriptNewTag(L));
    return 1;
}

int Tag(lua_State* L)
{
    luaL_checkany(L, 1);
    lua_pushnumber(L, TagOf(L, 1));
    return 1;
}

// Pushes the metatable of a tag made by newtag (or one of the host's); raises for others.
void PushTagTable(lua_State* L, int tag, int arg)
{
    if (tag < kScriptFirstTag || !ScriptIsValidTag(L, tag)) luaL_argerror(L, arg, "invalid tag");
    ScriptPushTagMetatable(L, tag);
}

int Settag(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE); // userdata keep the tag their native owner gave them
    int tag = luaL_checkint(L, 2);
    lua_settop(L, 2);
    if (tag == kScriptTagUserdata || tag == kScriptTagTable) {
        // Back to a plain table.
        lua_pushnil(L);
    } else {
        PushTagTable(L, tag, 2);
    }
    lua_setmetatable(L, 1);
    lua_settop(L, 1);
    return 1;
}

// The getglobal and setglobal events of the nil tag: metamethods of the globals table.
int GlobalIndex(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kGlobalEventsKey);
    if (!lua_istable(L, -1)) return 0;
    lua_getfield(L, -1, "getglobal");
    if (!lua_isfunction(L, -1)) return 0;
    lua_pushvalue(L, 2);
    lua_pushnil(L);
    lua_call(L, 2, 1);
    return 1;
}

int GlobalNewIndex(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kGlobalEventsKey);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "setglobal");
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, 2);
            lua_pushnil(L);
            lua_pushvalue(L, 3);
            lua_call(L, 3, 0);
            return 0;
        }
    }
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

void InstallGlobalEvents(lua_State* L)
{
    lua_newtable(L);
    lua_pushcfunction(L, GlobalIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, GlobalNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, LUA_GLOBALSINDEX);
}

int Settagmethod(lua_State* L)
{
    int tag = luaL_checkint(L, 1);
    const char* event = luaL_checkstring(L, 2);
    if (!lua_isnil(L, 3) && !lua_isfunction(L, 3)) luaL_argerror(L, 3, "function or nil expected");
    lua_settop(L, 3);
    if (tag == kTagNil && (std::strcmp(event, "getglobal") == 0 || std::strcmp(event, "setglobal") == 0)) {
        lua_getfield(L, LUA_REGISTRYINDEX, kGlobalEventsKey);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, LUA_REGISTRYINDEX, kGlobalEventsKey);
            InstallGlobalEvents(L);
        }
        lua_getfield(L, -1, event); // the old method
        lua_pushvalue(L, 3);
        lua_setfield(L, -3, event);
        return 1;
    }
    const char* field = ScriptTagEventField(event);
    if (!field) return luaL_error(L, "settagmethod: invalid event name `%s'", event);
    if (std::strcmp(field, "__gc") == 0)
        return luaL_error(L, "settagmethod: the `gc' method cannot be set by a script");
    PushTagTable(L, tag, 1);
    lua_getfield(L, -1, field);
    lua_pushvalue(L, 3);
    lua_setfield(L, -3, field);
    return 1;
}

int Gettagmethod(lua_State* L)
{
    int tag = luaL_checkint(L, 1);
    const char* event = luaL_checkstring(L, 2);
    if (tag == kTagNil && (std::strcmp(event, "getglobal") == 0 || std::strcmp(event, "setglobal") == 0)) {
        lua_getfield(L, LUA_REGISTRYINDEX, kGlobalEventsKey);
        if (!lua_istable(L, -1)) return 0;
        lua_getfield(L, -1, event);
        return 1;
    }
    const char* field = ScriptTagEventField(event);
    if (!field) return luaL_error(L, "gettagmethod: invalid event name `%s'", event);
    PushTagTable(L, tag, 1);
    lua_getfield(L, -1, field);
    return 1;
}

int Copytagmethods(lua_State* L)
{
    int to = luaL_checkint(L, 1);
    int from = luaL_checkint(L, 2);
    static const char* const fields[] = {"__index", "__newindex", "__add", "__sub", "__mul",
                                         "__div", "__pow", "__unm", "__lt", "__concat", "__call"};
    PushTagTable(L, to, 1);
    PushTagTable(L, from, 2);
    for (const char* field : fields) {
        lua_getfield(L, -1, field);
        lua_setfield(L, -3, field);
    }
    lua_pushnumber(L, to);
    return 1;
}

// ==================================================================== math in degrees

double Arg(lua_State* L, int i) { return luaL_checknumber(L, i); }
int Push(lua_State* L, double v)
{
    lua_pushnumber(L, v);
    return 1;
}

int Sin(lua_State* L) { return Push(L, std::sin(Arg(L, 1) * kDegToRad)); }
int Cos(lua_State* L) { return Push(L, std::cos(Arg(L, 1) * kDegToRad)); }
int Tan(lua_State* L) { return Push(L, std::tan(Arg(L, 1) * kDegToRad)); }
int Asin(lua_State* L) { return Push(L, std::asin(Arg(L, 1)) * kRadToDeg); }
int Acos(lua_State* L) { return Push(L, std::acos(Arg(L, 1)) * kRadToDeg); }
int Atan(lua_State* L) { return Push(L, std::atan(Arg(L, 1)) * kRadToDeg); }
int Atan2(lua_State* L) { return Push(L, std::atan2(Arg(L, 1), Arg(L, 2)) * kRadToDeg); }
int Abs(lua_State* L) { return Push(L, std::fabs(Arg(L, 1))); }
int Ceil(lua_State* L) { return Push(L, std::ceil(Arg(L, 1))); }
int Floor(lua_State* L) { return Push(L, std::floor(Arg(L, 1))); }
int Sqrt(lua_State* L) { return Push(L, std::sqrt(Arg(L, 1))); }
int Exp(lua_State* L) { return Push(L, std::exp(Arg(L, 1))); }
int Log(lua_State* L) { return Push(L, std::log(Arg(L, 1))); }
int Log10(lua_State* L) { return Push(L, std::log10(Arg(L, 1))); }
int Mod(lua_State* L) { return Push(L, std::fmod(Arg(L, 1), Arg(L, 2))); }
int Deg(lua_State* L) { return Push(L, Arg(L, 1) * kRadToDeg); }
int Rad(lua_State* L) { return Push(L, Arg(L, 1) * kDegToRad); }
int Ldexp(lua_State* L) { return Push(L, std::ldexp(Arg(L, 1), luaL_checkint(L, 2))); }
int Frexp(lua_State* L)
{
    int e = 0;
    lua_pushnumber(L, std::frexp(Arg(L, 1), &e));
    lua_pushnumber(L, e);
    return 2;
}
int Min(lua_State* L)
{
    int n = lua_gettop(L);
    double m = Arg(L, 1);
    for (int i = 2; i <= n; ++i) {
        double d = Arg(L, i);
        if (d < m) m = d;
    }
    return Push(L, m);
}
int Max(lua_State* L)
{
    int n = lua_gettop(L);
    double m = Arg(L, 1);
    for (int i = 2; i <= n; ++i) {
        double d = Arg(L, i);
        if (d > m) m = d;
    }
    return Push(L, m);
}

// ==================================================================== io, confined

constexpr const char* kFileMeta = "kesh.lua40.file";

struct FileHandle {
    FILE* file;
    bool standard; // stdin, stdout, stderr: never closed
};

FileHandle* ToHandle(lua_State* L, int index)
{
    void* p = lua_touserdata(L, index);
    if (!p || !lua_getmetatable(L, index)) return nullptr;
    lua_getfield(L, LUA_REGISTRYINDEX, kFileMeta);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same ? static_cast<FileHandle*>(p) : nullptr;
}

void PushHandle(lua_State* L, FILE* file, bool standard)
{
    auto* h = static_cast<FileHandle*>(lua_newuserdata(L, sizeof(FileHandle)));
    h->file = file;
    h->standard = standard;
    lua_getfield(L, LUA_REGISTRYINDEX, kFileMeta);
    lua_setmetatable(L, -2);
}

int HandleGc(lua_State* L)
{
    FileHandle* h = ToHandle(L, 1);
    if (h && h->file && !h->standard) std::fclose(h->file);
    if (h) h->file = nullptr;
    return 0;
}

int HandleToString(lua_State* L)
{
    FileHandle* h = ToHandle(L, 1);
    if (h && h->file)
        lua_pushfstring(L, "file (%p)", static_cast<void*>(h->file));
    else
        lua_pushliteral(L, "file (closed)");
    return 1;
}

int PushFailure(lua_State* L, const char* message)
{
    lua_pushnil(L);
    lua_pushstring(L, message);
    return 2;
}

int PushErrno(lua_State* L, const char* name)
{
    int error = errno;
    if (name)
        lua_pushfstring(L, "%s: %s", name, std::strerror(error));
    else
        lua_pushstring(L, std::strerror(error));
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// Checks a script path and gives the native one. False with the reason in error.
bool ConfinedPath(const char* path, platform::WriteAccess access, std::string& native, std::string& error)
{
    if (!path || !path[0]) {
        error = "empty file name";
        return false;
    }
    return platform::CheckWritePath(path, access, native, &error);
}

bool ValidMode(const char* mode)
{
    if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return false;
    // "r", "r+", "rb", "r+b" and "rb+" (and the same for w and a), as the C library takes them.
    const char* p = mode + 1;
    bool plus = false;
    bool binary = false;
    for (; *p; ++p) {
        bool& seen = *p == '+' ? plus : binary;
        if ((*p != '+' && *p != 'b') || seen) return false;
        seen = true;
    }
    return true;
}

// Opens a confined file; pushes the handle, or nil and the reason.
int OpenConfined(lua_State* L, const char* path, const char* mode)
{
    std::string native;
    std::string error;
    if (!ConfinedPath(path, platform::WriteAccess::Write, native, error)) return PushFailure(L, error.c_str());
    FILE* file = std::fopen(native.c_str(), mode);
    if (!file) return PushErrno(L, path);
    if (mode[0] != 'r') platform::InvalidateAllDirectoryCaches();
    PushHandle(L, file, false);
    return 1;
}

// The current input or output handle (the globals _INPUT and _OUTPUT).
// The globals are read and written raw: no script method runs here (this also runs while the
// state closes).
void GetRawGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
}

// Sets the global `name` to the value on top of the stack (popped).
void SetRawGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
}

FileHandle* CurrentHandle(lua_State* L, const char* global)
{
    GetRawGlobal(L, global);
    FileHandle* h = ToHandle(L, -1);
    lua_pop(L, 1);
    return h && h->file ? h : nullptr;
}

// Closes the current input or output (unless standard) and makes standard the current one.
void ResetCurrent(lua_State* L, const char* global, const char* standardGlobal)
{
    FileHandle* h = CurrentHandle(L, global);
    if (h && !h->standard) {
        std::fclose(h->file);
        h->file = nullptr;
    }
    GetRawGlobal(L, standardGlobal);
    SetRawGlobal(L, global);
}

int Openfile(lua_State* L)
{
    int n = lua_gettop(L);
    const char* path = ScriptCheckString(L, "openfile", 1, n);
    const char* mode = ScriptCheckString(L, "openfile", 2, n);
    if (!ValidMode(mode)) ScriptArgError(L, "openfile", 2, "invalid mode");
    return OpenConfined(L, path, mode);
}

int Closefile(lua_State* L)
{
    FileHandle* h = ToHandle(L, 1);
    if (!h) ScriptArgError(L, "closefile", 1, "file handle expected");
    if (!h->file) return PushFailure(L, "file is already closed");
    if (h->standard) return PushFailure(L, "cannot close a standard file");
    int result = std::fclose(h->file);
    h->file = nullptr;
    if (result != 0) return PushErrno(L, nullptr);
    lua_pushnumber(L, 1);
    return 1;
}

int Redirect(lua_State* L, const char* function, const char* global, const char* standardGlobal,
             const char* mode)
{
    if (lua_isnoneornil(L, 1)) {
        ResetCurrent(L, global, standardGlobal);
        lua_pushnumber(L, 1);
        return 1;
    }
    if (FileHandle* h = ToHandle(L, 1)) {
        if (!h->file) return PushFailure(L, "file is closed");
        lua_pushvalue(L, 1);
        SetRawGlobal(L, global);
        lua_pushvalue(L, 1);
        return 1;
    }
    const char* path = ScriptCheckString(L, function, 1, lua_gettop(L));
    int results = OpenConfined(L, path, mode);
    if (results != 1) return results;
    ResetCurrent(L, global, standardGlobal);
    lua_pushvalue(L, -1);
    SetRawGlobal(L, global);
    return 1;
}

int Readfrom(lua_State* L) { return Redirect(L, "readfrom", "_INPUT", "_STDIN", "r"); }
int Writeto(lua_State* L) { return Redirect(L, "writeto", "_OUTPUT", "_STDOUT", "w"); }
int Appendto(lua_State* L) { return Redirect(L, "appendto", "_OUTPUT", "_STDOUT", "a"); }

bool ReadLine(lua_State* L, FILE* f)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    int c = EOF;
    bool any = false;
    while ((c = std::getc(f)) != EOF && c != '\n') {
        any = true;
        luaL_addchar(&b, static_cast<char>(c));
    }
    luaL_pushresult(&b);
    if (c == EOF && !any) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

bool ReadWord(lua_State* L, FILE* f)
{
    int c;
    do {
        c = std::getc(f);
    } while (c != EOF && std::isspace(c));
    if (c == EOF) return false;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (c != EOF && !std::isspace(c)) {
        luaL_addchar(&b, static_cast<char>(c));
        c = std::getc(f);
    }
    if (c != EOF) std::ungetc(c, f);
    luaL_pushresult(&b);
    return true;
}

void ReadAll(lua_State* L, FILE* f)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) luaL_addlstring(&b, chunk, got);
    luaL_pushresult(&b);
}

bool ReadCount(lua_State* L, FILE* f, double count)
{
    if (!(count > 0)) {
        int c = std::getc(f);
        if (c == EOF) return false;
        std::ungetc(c, f);
        lua_pushliteral(L, "");
        return true;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    double left = count;
    char chunk[4096];
    bool any = false;
    while (left > 0) {
        std::size_t want = left < sizeof chunk ? static_cast<std::size_t>(left) : sizeof chunk;
        std::size_t got = std::fread(chunk, 1, want, f);
        if (got == 0) break;
        any = true;
        luaL_addlstring(&b, chunk, got);
        left -= static_cast<double>(got);
    }
    luaL_pushresult(&b);
    if (!any) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// The file of read and write: an explicit handle as argument 1 (the values then start at 2),
// else the current one of the global `current`. Raises `missing` when there is no open file.
FileHandle* HandleArgument(lua_State* L, const char* current, const char* missing, int& first)
{
    FileHandle* h = ToHandle(L, 1);
    if (h)
        first = 2;
    else
        h = CurrentHandle(L, current);
    if (!h || !h->file) ScriptRaiseError(L, "%s", missing);
    return h;
}

// read([handle,] formats...): "*l" line (default), "*n" number, "*a" all, "*w" word, or a count.
int Read(lua_State* L)
{
    int first = 1;
    FILE* f = HandleArgument(L, "_INPUT", "read: no open input file", first)->file;
    int n = lua_gettop(L);
    if (n < first) {
        if (!ReadLine(L, f)) lua_pushnil(L);
        return 1;
    }
    int pushed = 0;
    for (int i = first; i <= n; ++i) {
        bool ok;
        if (lua_type(L, i) == LUA_TNUMBER) {
            ok = ReadCount(L, f, lua_tonumber(L, i));
        } else {
            const char* format = lua_tostring(L, i);
            if (!format) ScriptArgError(L, "read", i, "invalid format");
            if (format[0] == '*') ++format;
            switch (format[0]) {
            case 'l':
                ok = ReadLine(L, f);
                break;
            case 'a':
                ReadAll(L, f);
                ok = true;
                break;
            case 'w':
                ok = ReadWord(L, f);
                break;
            case 'n': {
                double d = 0;
                ok = std::fscanf(f, "%lf", &d) == 1;
                if (ok) lua_pushnumber(L, d);
                break;
            }
            default:
                ScriptArgError(L, "read", i, "invalid format");
            }
        }
        if (!ok) {
            lua_pushnil(L);
            return pushed + 1;
        }
        ++pushed;
    }
    return pushed;
}

int Write(lua_State* L)
{
    int first = 1;
    FileHandle* h = HandleArgument(L, "_OUTPUT", "write: no open output file", first);
    bool ok = true;
    int n = lua_gettop(L);
    for (int i = first; i <= n; ++i) {
        if (lua_type(L, i) == LUA_TNUMBER) {
            ok = ok && std::fprintf(h->file, "%.16g", lua_tonumber(L, i)) > 0;
        } else if (lua_type(L, i) == LUA_TSTRING) {
            std::size_t length = 0;
            const char* s = lua_tolstring(L, i, &length);
            ok = ok && std::fwrite(s, 1, length, h->file) == length;
        } else {
            ScriptArgError(L, "write", i, "string or number expected");
        }
    }
    if (!ok) return PushErrno(L, nullptr);
    lua_pushnumber(L, 1);
    return 1;
}

int Seek(lua_State* L)
{
    FileHandle* h = ToHandle(L, 1);
    if (!h || !h->file) ScriptArgError(L, "seek", 1, "open file handle expected");
    const char* whence = lua_isstring(L, 2) ? lua_tostring(L, 2) : "cur";
    int mode;
    if (std::strcmp(whence, "set") == 0)
        mode = SEEK_SET;
    else if (std::strcmp(whence, "cur") == 0)
        mode = SEEK_CUR;
    else if (std::strcmp(whence, "end") == 0)
        mode = SEEK_END;
    else
        ScriptArgError(L, "seek", 2, "invalid mode");
    double offset = lua_isnumber(L, 3) ? lua_tonumber(L, 3) : 0;
    if (std::fseek(h->file, static_cast<long>(offset), mode) != 0) return PushErrno(L, nullptr);
    lua_pushnumber(L, static_cast<double>(std::ftell(h->file)));
    return 1;
}

int Flush(lua_State* L)
{
    FileHandle* h = ToHandle(L, 1);
    if (!h) h = CurrentHandle(L, "_OUTPUT");
    if (!h || !h->file) return PushFailure(L, "no open file");
    if (std::fflush(h->file) != 0) return PushErrno(L, nullptr);
    lua_pushnumber(L, 1);
    return 1;
}

int Remove(lua_State* L)
{
    const char* path = ScriptCheckString(L, "remove", 1, lua_gettop(L));
    std::string native;
    std::string error;
    if (!ConfinedPath(path, platform::WriteAccess::Delete, native, error)) return PushFailure(L, error.c_str());
    if (std::remove(native.c_str()) != 0) return PushErrno(L, path);
    platform::InvalidateAllDirectoryCaches();
    lua_pushnumber(L, 1);
    return 1;
}

int Rename(lua_State* L)
{
    int n = lua_gettop(L);
    const char* from = ScriptCheckString(L, "rename", 1, n);
    const char* to = ScriptCheckString(L, "rename", 2, n);
    std::string nativeFrom;
    std::string nativeTo;
    std::string error;
    if (!ConfinedPath(from, platform::WriteAccess::Delete, nativeFrom, error) ||
        !ConfinedPath(to, platform::WriteAccess::Write, nativeTo, error))
        return PushFailure(L, error.c_str());
    if (std::rename(nativeFrom.c_str(), nativeTo.c_str()) != 0) return PushErrno(L, from);
    platform::InvalidateAllDirectoryCaches();
    lua_pushnumber(L, 1);
    return 1;
}

// A fresh file name inside the save directory (the file is created empty, so the name is taken).
int Tmpname(lua_State* L)
{
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::path(platform::SaveDirectory()) / "tmp";
    std::filesystem::create_directories(dir, ec);
    std::string name = (dir / "lua_XXXXXX").string();
    int fd = mkstemp(name.data());
    if (fd < 0) return PushErrno(L, nullptr);
    close(fd);
    lua_pushstring(L, name.c_str());
    return 1;
}

int Date(lua_State* L)
{
    const char* format = lua_isstring(L, 1) ? lua_tostring(L, 1) : "%c";
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (format[0] == '!') {
        ++format;
        gmtime_r(&now, &parts);
    } else {
        localtime_r(&now, &parts);
    }
    char text[512];
    std::size_t length = std::strftime(text, sizeof text, format, &parts);
    if (length == 0 && format[0]) text[0] = '\0';
    lua_pushstring(L, text);
    return 1;
}

// Seconds since the program started. The scripts were written for a clock that counted wall
// time (not processor time), which is what they get.
const auto programStart = std::chrono::steady_clock::now();
int Clock(lua_State* L)
{
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - programStart;
    lua_pushnumber(L, elapsed.count());
    return 1;
}

int Getenv(lua_State* L)
{
    const char* name = ScriptCheckString(L, "getenv", 1, lua_gettop(L));
    const char* value = std::getenv(name);
    if (value)
        lua_pushstring(L, value);
    else
        lua_pushnil(L);
    return 1;
}

void OpenIo(lua_State* L)
{
    // The classic io library made two tags, for open and for closed files, before any other
    // tag: the engine's tags keep their classic numbers after them. File handles answer `tag`
    // with the first.
    int fileTag = ScriptNewTag(L);
    ScriptNewTag(L);
    luaL_newmetatable(L, kFileMeta);
    lua_pushinteger(L, fileTag);
    lua_setfield(L, -2, "__tag");
    lua_pushcfunction(L, HandleGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, HandleToString);
    lua_setfield(L, -2, "__tostring");
    lua_pop(L, 1);

    PushHandle(L, stdin, true);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "_STDIN");
    lua_setglobal(L, "_INPUT");
    PushHandle(L, stdout, true);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "_STDOUT");
    lua_setglobal(L, "_OUTPUT");
    PushHandle(L, stderr, true);
    lua_setglobal(L, "_STDERR");

    static const struct {
        const char* name;
        ScriptFunction fn;
    } functions[] = {
        {"readfrom", Readfrom}, {"writeto", Writeto}, {"appendto", Appendto}, {"read", Read},
        {"write", Write},       {"remove", Remove},   {"rename", Rename},     {"tmpname", Tmpname},
        {"seek", Seek},         {"closefile", Closefile}, {"openfile", Openfile}, {"flush", Flush},
        {"date", Date},         {"clock", Clock},     {"getenv", Getenv},
    };
    for (const auto& f : functions) RegisterScriptFunction(L, f.name, f.fn);
}

// Sets global `name` to field `field` of the global table `library` (when both exist).
void Alias(lua_State* L, const char* name, const char* library, const char* field)
{
    lua_getglobal(L, library);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, field);
        if (!lua_isnil(L, -1)) {
            lua_setglobal(L, name);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

} // namespace

void OpenLua40Lib(lua_State* L)
{
    CloseLua40Files(L);

    static const luaL_Reg functions[] = {
        {"getn", Getn},           {"tinsert", Tinsert},       {"tremove", Tremove},
        {"foreach", Foreach},     {"foreachi", Foreachi},     {"call", Call},
        {"getglobal", Getglobal}, {"setglobal", Setglobal},   {"rawgetglobal", Rawgetglobal},
        {"rawsetglobal", Rawsetglobal}, {"globals", Globals},
        {"newtag", Newtag},       {"tag", Tag},               {"settag", Settag},
        {"settagmethod", Settagmethod}, {"gettagmethod", Gettagmethod},
        {"copytagmethods", Copytagmethods},
        {"sin", Sin},   {"cos", Cos},     {"tan", Tan},     {"asin", Asin},   {"acos", Acos},
        {"atan", Atan}, {"atan2", Atan2}, {"abs", Abs},     {"ceil", Ceil},   {"floor", Floor},
        {"sqrt", Sqrt}, {"exp", Exp},     {"log", Log},     {"log10", Log10}, {"mod", Mod},
        {"deg", Deg},   {"rad", Rad},     {"frexp", Frexp}, {"ldexp", Ldexp}, {"min", Min},
        {"max", Max},
        {kForInHelperName, ForIn40},
    };
    for (const luaL_Reg& f : functions) {
        lua_pushcfunction(L, f.func);
        lua_setglobal(L, f.name);
    }
    lua_pushnumber(L, kPi);
    lua_setglobal(L, "PI");

    Wrap(L, "strfind", "string", "find", Strfind40);
    Alias(L, "strsub", "string", "sub");
    Alias(L, "strlen", "string", "len");
    Alias(L, "strlower", "string", "lower");
    Alias(L, "strupper", "string", "upper");
    Alias(L, "strrep", "string", "rep");
    Alias(L, "strbyte", "string", "byte");
    Alias(L, "strchar", "string", "char");
    Wrap(L, "format", "string", "format", Format40);
    Wrap(L, "gsub", "string", "gsub", Gsub40);
    Wrap(L, "collectgarbage", nullptr, "collectgarbage", Collectgarbage40);
    Alias(L, "random", "math", "random");
    Alias(L, "randomseed", "math", "randomseed");
    Alias(L, "sort", "table", "sort");
    Alias(L, "rawgettable", "_G", "rawget");
    Alias(L, "rawsettable", "_G", "rawset");

    OpenIo(L);
}

void CloseLua40Files(lua_State* L)
{
    if (!L) return;
    lua_getfield(L, LUA_REGISTRYINDEX, kFileMeta);
    bool open = lua_istable(L, -1);
    lua_pop(L, 1);
    if (!open) return;
    ResetCurrent(L, "_INPUT", "_STDIN");
    ResetCurrent(L, "_OUTPUT", "_STDOUT");
}
