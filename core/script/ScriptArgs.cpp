/*
 * Turns the Lua stack slots of a native function into checked C++ values. The kind tests report
 * without raising, the required readers check before they convert, and the Opt readers fall back
 * only when the argument is missing or nil. A failed check ends in Error, which looks up the
 * calling script line and throws, so the statements after it do not run.
 */
#include "core/script/ScriptArgs.h"

#include <cstdio>

#include <lua.hpp>

#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptHost.h"

ScriptArgs::ScriptArgs(lua_State* L, const char* function) : L_(L), function_(function), count_(lua_gettop(L)) {}

// false is not nil, so it counts as given: OptInt(2, 5) yields 5 for nil, 7 for "7.9", and raises
// the error for false.
bool ScriptArgs::Has(int index) const { return index >= 1 && index <= count_ && !lua_isnil(L_, index); }

bool ScriptArgs::IsNumber(int index) const { return index >= 1 && index <= count_ && lua_isnumber(L_, index); }

bool ScriptArgs::IsString(int index) const { return index >= 1 && index <= count_ && lua_isstring(L_, index); }

bool ScriptArgs::IsTable(int index) const { return index >= 1 && index <= count_ && lua_istable(L_, index); }

bool ScriptArgs::IsUserdata(int index, int tag) const
{
    return index >= 1 && index <= count_ && ScriptIsUserdata(L_, index, tag);
}

int ScriptArgs::Type(int index) const { return index >= 1 && index <= count_ ? lua_type(L_, index) : LUA_TNONE; }

void ScriptArgs::Require(int index, bool ok) const
{
    if (!ok) Error(index);
}

double ScriptArgs::Number(int index) const
{
    Require(index, IsNumber(index));
    return lua_tonumber(L_, index);
}

std::int32_t ScriptArgs::Int(int index) const { return ScriptNumberToInt(Number(index)); }

const char* ScriptArgs::String(int index) const
{
    Require(index, IsString(index));
    // lua_tostring converts a number on the stack to a string in place, so Type reports
    // LUA_TSTRING for it afterwards.
    return lua_tostring(L_, index);
}

const char* ScriptArgs::String(int index, std::size_t& length) const
{
    Require(index, IsString(index));
    return lua_tolstring(L_, index, &length);
}

const char* ScriptArgs::String(int index, const char* reason) const
{
    if (!IsString(index)) Error(index, reason);
    return lua_tostring(L_, index);
}

void ScriptArgs::Table(int index) const { Require(index, IsTable(index)); }

Vector3d ScriptArgs::Vector(int index) const
{
    Vector3d v;
    // count_ limits the three-number form to real arguments: at index 2 with 3 given it fails, as
    // a fourth is needed.
    Require(index, index >= 1 && index <= count_ && GetScriptVector(L_, v, index, count_));
    return v;
}

Vector3d ScriptArgs::TableVector(int index) const
{
    // Rejects the three-number form that Vector would accept; Vector then checks the fields.
    Table(index);
    return Vector(index);
}

void* ScriptArgs::Userdata(int index, int tag) const
{
    Require(index, IsUserdata(index, tag));
    return ScriptToUserdata(L_, index, tag);
}

std::uintptr_t ScriptArgs::UserValue(int index, int tag) const
{
    Require(index, IsUserdata(index, tag));
    return ScriptToUserValue(L_, index, tag);
}

double ScriptArgs::OptNumber(int index, double fallback) const { return Has(index) ? Number(index) : fallback; }

float ScriptArgs::OptFloat(int index, float fallback) const { return Has(index) ? Float(index) : fallback; }

std::int32_t ScriptArgs::OptInt(int index, std::int32_t fallback) const { return Has(index) ? Int(index) : fallback; }

const char* ScriptArgs::OptString(int index, const char* fallback) const
{
    return Has(index) ? String(index) : fallback;
}

void ScriptArgs::Error(int index, const char* reason) const
{
    // The script file and line of the call, also when a native function (pcall, `call`) stands
    // between ("?" and -1 when no script called).
    lua_Debug ar;
    const char* file = "?";
    int line = -1;
    if (ScriptFindCaller(L_, ar)) {
        // Lua marks a chunk loaded from a file with a leading @, which is skipped. For other
        // chunks the file stays "?" while the line is still filled in.
        if (ar.source && ar.source[0] == '@') file = ar.source + 1;
        line = ar.currentline;
    }
    const char* function = function_ ? function_ : "?";
    char text[ScriptRaise::kMaxMessage + 1];
    if (reason)
        std::snprintf(text, sizeof text, "bad argument #%d to \"%s\" (%s)\nfile %s, line %d", index, function, reason,
                      file, line);
    else
        std::snprintf(text, sizeof text, "bad argument #%d to \"%s\"\nfile %s, line %d", index, function, file, line);
    throw ScriptRaise(text);
}
