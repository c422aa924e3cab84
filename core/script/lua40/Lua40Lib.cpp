// The 4.0 global library over the 5.1 standard libraries.
//
// These are plain C functions (their errors are the engine's own): they use the script engine's
// API only and hold no object with a destructor across a call that may raise. Each runs behind
// Lua40Entry, which reads 5.1 booleans among its arguments the 4.0 way first.
#include "core/script/lua40/Lua40Lib.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "core/script/ScriptHost.h"
#include "core/script/lua40/Lua40Io.h"
#include "core/script/lua40/Lua40Translator.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;

// ==================================================================== tables

// The 4.0 size of a table: its field n when that is a number, else the largest positive
// integer key with a non-nil value; 0 for none. Sizes at or above 2^31 (the 4.0 API counted in
// 32-bit integers) are reported as kSizeOutOfRange, which the functions below refuse.
constexpr std::int64_t kSizeOutOfRange = -1;
constexpr std::int64_t kMaxSize = 2147483646; // so that one more still fits in 32 bits

std::int64_t GetN40(lua_State* L, int index)
{
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    lua_pushliteral(L, "n");
    lua_rawget(L, index);
    double n = 0;
    if (lua_type(L, -1) == LUA_TNUMBER) {
        n = lua_tonumber(L, -1);
        lua_pop(L, 1);
    } else {
        lua_pop(L, 1);
        lua_pushnil(L);
        while (lua_next(L, index)) {
            if (lua_type(L, -2) == LUA_TNUMBER) {
                const double k = lua_tonumber(L, -2);
                if (k > n) n = k;
            }
            lua_pop(L, 1);
        }
    }
    if (!(n > 0)) return 0; // also NaN
    if (n > static_cast<double>(kMaxSize)) return kSizeOutOfRange;
    return static_cast<std::int64_t>(n);
}

// The size of the table argument of `function`, raising a script error when it is out of range.
std::int64_t CheckedSize(lua_State* L, int index, const char* function)
{
    const std::int64_t n = GetN40(L, index);
    if (n == kSizeOutOfRange) luaL_error(L, "%s: table size out of range (2^31 - 2 at most)", function);
    return n;
}

void SetN40(lua_State* L, int index, std::int64_t n)
{
    lua_pushliteral(L, "n");
    lua_pushnumber(L, static_cast<double>(n));
    lua_rawset(L, index);
}

int Getn(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushnumber(L, static_cast<double>(CheckedSize(L, 1, "getn")));
    return 1;
}

// A position argument as the 32-bit integer 4.0 read it.
std::int64_t PositionArg(lua_State* L, int index)
{
    const double d = luaL_checknumber(L, index);
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) luaL_argerror(L, index, "position out of range");
    return static_cast<std::int64_t>(d);
}

// tinsert(t, [pos,] value): also sets t.n, as 4.0 did.
int Tinsert(lua_State* L)
{
    const int v = lua_gettop(L);
    luaL_checktype(L, 1, LUA_TTABLE);
    if (v < 2) luaL_argerror(L, 2, "value expected");
    std::int64_t n = CheckedSize(L, 1, "tinsert");
    // One more must still be a size the other functions take.
    if (n >= kMaxSize) luaL_error(L, "tinsert: table size out of range (2^31 - 2 at most)");
    const std::int64_t pos = v == 2 ? n + 1 : PositionArg(L, 2);
    SetN40(L, 1, n + 1);
    for (; n >= pos; --n) {
        lua_rawgeti(L, 1, static_cast<int>(n));
        lua_rawseti(L, 1, static_cast<int>(n + 1));
    }
    lua_pushvalue(L, v);
    lua_rawseti(L, 1, static_cast<int>(pos));
    return 0;
}

// tremove(t [, pos]): returns the removed value; t.n goes down by one.
int Tremove(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    const std::int64_t n = CheckedSize(L, 1, "tremove");
    std::int64_t pos = lua_isnoneornil(L, 2) ? n : PositionArg(L, 2);
    if (n <= 0) return 0;
    lua_rawgeti(L, 1, static_cast<int>(pos));
    for (; pos < n; ++pos) {
        lua_rawgeti(L, 1, static_cast<int>(pos + 1));
        lua_rawseti(L, 1, static_cast<int>(pos));
    }
    SetN40(L, 1, n - 1);
    lua_pushnil(L);
    lua_rawseti(L, 1, static_cast<int>(n));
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
    const std::int64_t n = CheckedSize(L, 1, "foreachi");
    for (std::int64_t i = 1; i <= n; ++i) {
        lua_pushvalue(L, 2);
        lua_pushnumber(L, static_cast<double>(i));
        lua_rawgeti(L, 1, static_cast<int>(i));
        lua_call(L, 2, 1);
        if (!lua_isnil(L, -1)) return 1;
        lua_pop(L, 1);
    }
    return 0;
}

// The most arguments `call` passes: the 5.1 engine's stack holds at most 8000 values.
constexpr std::int64_t kMaxCallArguments = 7900;

// call(func, args [, options [, errhandler]]): calls func with args[1..getn(args)].
// Option "x": an error gives nil instead of propagating. A fourth argument, nil included, is
// the error-message handler while the call runs: the global _ERRORMESSAGE is that value (nil
// reports nothing) and is restored afterwards. An error that propagates is not reported again.
int Call(lua_State* L)
{
    luaL_checkany(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    const char* options = luaL_optstring(L, 3, "");
    if (std::strchr(options, 'p')) return luaL_error(L, "obsolete option `p' in `call'");
    const bool protect = std::strchr(options, 'x') != nullptr;
    const bool handler = lua_gettop(L) >= 4;
    const std::int64_t n = GetN40(L, 2);
    if (n == kSizeOutOfRange || n > kMaxCallArguments)
        return luaL_error(L, "call: too many arguments (%d at most)", static_cast<int>(kMaxCallArguments));
    lua_settop(L, 4);
    luaL_checkstack(L, static_cast<int>(n) + 4, "too many arguments");
    if (!protect && !handler) {
        // Unprotected: an error is reported where it happens, by the caller's handler.
        const int base = lua_gettop(L);
        lua_pushvalue(L, 1);
        for (int i = 1; i <= n; ++i) lua_rawgeti(L, 2, i);
        lua_call(L, static_cast<int>(n), LUA_MULTRET);
        return lua_gettop(L) - base;
    }
    if (handler) {
        lua_pushliteral(L, "_ERRORMESSAGE"); // slot 5: the handler to restore
        lua_rawget(L, LUA_GLOBALSINDEX);
        lua_pushliteral(L, "_ERRORMESSAGE");
        lua_pushvalue(L, 4);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    const int base = lua_gettop(L);
    lua_pushvalue(L, 1);
    for (int i = 1; i <= n; ++i) lua_rawgeti(L, 2, i);
    const int status = ScriptProtectedCall(L, static_cast<int>(n), LUA_MULTRET);
    if (handler) {
        lua_pushliteral(L, "_ERRORMESSAGE");
        lua_pushvalue(L, 5);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    if (status != 0) {
        if (ScriptMustUnwind()) return lua_error(L); // a fatal error, the end of the task
        if (protect) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushnil(L); // the handler has had the message: nothing more to report
        return lua_error(L);
    }
    return lua_gettop(L) - base;
}

// error([message]): raises the message as it is (4.0 added no position to it); without a
// message the error reports nothing.
int Error40(lua_State* L)
{
    lua_settop(L, 1);
    return lua_error(L);
}

// The walk of a table in the translated table loop (the global `next` may be a script's own).
int Next40(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    if (lua_next(L, 1)) return 2;
    lua_pushnil(L);
    return 1;
}

// The loop helper of the translation: `for k, v in x do` walks x when it is a table (4.0) and
// takes an iterator triple of the 5.1 style (pairs(t), string.gmatch(...)) as it is.
int ForIn40(lua_State* L)
{
    switch (lua_type(L, 1)) {
    case LUA_TTABLE:
        lua_settop(L, 1);
        lua_pushcfunction(L, Next40);
        lua_insert(L, 1);
        return 2;
    case LUA_TFUNCTION:
    case LUA_TUSERDATA: return lua_gettop(L);
    default: return luaL_error(L, "`for' table expected, got %s", luaL_typename(L, 1));
    }
}

// The table of globals, for names the 5.1 text cannot write (`true` as a global).
int Globals40(lua_State* L)
{
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    return 1;
}

// o:name(...) for a method name the 5.1 text cannot write: (o, name, ...).
int CallMethod40(lua_State* L)
{
    luaL_checkany(L, 2);
    const int n = lua_gettop(L);
    lua_pushvalue(L, 2);
    lua_gettable(L, 1); // o[name], tag methods included
    lua_replace(L, 2);  // func, o, args... once swapped
    lua_pushvalue(L, 1);
    lua_insert(L, 3);
    lua_remove(L, 1);
    lua_call(L, n - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// ==================================================================== booleans

// A library function run after ScriptReadBooleansAs40: upvalue 2 is the function, upvalue 1 the
// 5.1 function it wraps (nil for the library's own).
int Lua40Entry(lua_State* L)
{
    ScriptReadBooleansAs40(L);
    auto fn = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(2)));
    return fn(L);
}

// Pushes fn as a library function; the value on top of the stack (the wrapped 5.1 function, or
// nil) is taken as its upvalue 1.
void PushLua40Function(lua_State* L, lua_CFunction fn)
{
    lua_pushlightuserdata(L, reinterpret_cast<void*>(fn));
    lua_pushcclosure(L, Lua40Entry, 2);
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

// Sets the global `name` to a library function over field `field` of the global table `library`
// (the global `field` when library is null): fn with that 5.1 function as its upvalue 1, or,
// without fn, the 5.1 function itself, called directly when it has no upvalues of its own.
void Wrap(lua_State* L, const char* name, const char* library, const char* field, lua_CFunction fn = nullptr)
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
    if (!fn) {
        const lua_CFunction direct = lua_tocfunction(L, -1);
        const bool hasUpvalues = lua_getupvalue(L, -1, 1) != nullptr;
        if (hasUpvalues) lua_pop(L, 1);
        if (direct && !hasUpvalues) {
            lua_pop(L, 1);
            lua_pushnil(L);
            fn = direct;
        } else {
            fn = CallOriginal;
        }
    }
    PushLua40Function(L, fn);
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
    case LUA_TTABLE: return ScriptGetTag(L, index);
    case LUA_TNIL:
    case LUA_TNONE: return kTagNil;
    case LUA_TNUMBER: return kTagNumber;
    case LUA_TSTRING: return kTagString;
    case LUA_TFUNCTION: return kTagFunction;
    case LUA_TBOOLEAN: return kTagBoolean;
    case LUA_TTHREAD: return kTagThread;
    default: return kTagLight;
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
    static const char* const fields[] = {"__index", "__newindex", "__add", "__sub",    "__mul", "__div",
                                         "__pow",   "__unm",      "__lt",  "__concat", "__call"};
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

} // namespace

void OpenLua40Lib(lua_State* L)
{
    static const luaL_Reg functions[] = {
        {"getn", Getn},
        {"tinsert", Tinsert},
        {"tremove", Tremove},
        {"foreach", Foreach},
        {"foreachi", Foreachi},
        {"call", Call},
        {"error", Error40},
        {"getglobal", Getglobal},
        {"setglobal", Setglobal},
        {"rawgetglobal", Rawgetglobal},
        {"rawsetglobal", Rawsetglobal},
        {"globals", Globals},
        {"newtag", Newtag},
        {"tag", Tag},
        {"settag", Settag},
        {"settagmethod", Settagmethod},
        {"gettagmethod", Gettagmethod},
        {"copytagmethods", Copytagmethods},
        {"sin", Sin},
        {"cos", Cos},
        {"tan", Tan},
        {"asin", Asin},
        {"acos", Acos},
        {"atan", Atan},
        {"atan2", Atan2},
        {"abs", Abs},
        {"ceil", Ceil},
        {"floor", Floor},
        {"sqrt", Sqrt},
        {"exp", Exp},
        {"log", Log},
        {"log10", Log10},
        {"mod", Mod},
        {"deg", Deg},
        {"rad", Rad},
        {"frexp", Frexp},
        {"ldexp", Ldexp},
        {"min", Min},
        {"max", Max},
    };
    for (const luaL_Reg& f : functions) {
        lua_pushnil(L);
        PushLua40Function(L, f.func);
        lua_setglobal(L, f.name);
    }
    // The translation's helpers take what the translated text hands them as it is.
    static const luaL_Reg helpers[] = {
        {kForInHelperName, ForIn40},
        {kGlobalsHelperName, Globals40},
        {kMethodHelperName, CallMethod40},
    };
    for (const luaL_Reg& f : helpers) {
        lua_pushcfunction(L, f.func);
        lua_setglobal(L, f.name);
    }
    lua_pushnumber(L, kPi);
    lua_setglobal(L, "PI");

    Wrap(L, "strfind", "string", "find", Strfind40);
    Wrap(L, "strsub", "string", "sub");
    Wrap(L, "strlen", "string", "len");
    Wrap(L, "strlower", "string", "lower");
    Wrap(L, "strupper", "string", "upper");
    Wrap(L, "strrep", "string", "rep");
    Wrap(L, "strbyte", "string", "byte");
    Wrap(L, "strchar", "string", "char");
    Wrap(L, "format", "string", "format", Format40);
    Wrap(L, "gsub", "string", "gsub", Gsub40);
    Wrap(L, "collectgarbage", nullptr, "collectgarbage", Collectgarbage40);
    Wrap(L, "random", "math", "random");
    Wrap(L, "randomseed", "math", "randomseed");
    Wrap(L, "sort", "table", "sort");
    Wrap(L, "rawgettable", "_G", "rawget");
    Wrap(L, "rawsettable", "_G", "rawset");

    OpenLua40Io(L);
}
