#include "script_api/location/ScriptLocationArgs.h"

#include <cmath>

#include <lua.hpp>

#include "core/script/ScriptArgs.h"

namespace location_args {

bool IsNumber(const ScriptArgs& args, int i) { return args.Type(i) == LUA_TNUMBER; }
bool IsString(const ScriptArgs& args, int i) { return args.Type(i) == LUA_TSTRING; }
int IntOr(const ScriptArgs& args, int i, int fallback) { return IsNumber(args, i) ? args.Int(i) : fallback; }

int PushFlag(lua_State* L, bool flag)
{
    if (!flag) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

void PushStringOrNil(lua_State* L, const std::optional<std::string>& s)
{
    if (s)
        lua_pushstring(L, s->c_str());
    else
        lua_pushnil(L);
}

// A vector table {x, y, z} at i; false (nothing read) for anything else.
bool VectorTable(const ScriptArgs& args, int i, Vector3* out)
{
    if (!args.IsTable(i)) return false;
    lua_State* L = args.State();
    double v[3];
    const char* keys[3] = {"x", "y", "z"};
    for (int k = 0; k < 3; ++k) {
        // Raw: a tag method would be script code run while the function holds the location.
        lua_pushstring(L, keys[k]);
        lua_rawget(L, i);
        const bool ok = lua_type(L, -1) == LUA_TNUMBER;
        v[k] = lua_tonumber(L, -1);
        lua_pop(L, 1);
        if (!ok || !std::isfinite(v[k])) return false;
    }
    out->Set(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
    return true;
}

int Channel(const ScriptArgs& args, int i, int current)
{
    if (!IsNumber(args, i)) return current;
    const double v = args.Number(i);
    if (!(v >= 0.0)) return 0; // also not a number
    return v > 255.0 ? 255 : static_cast<int>(v);
}

} // namespace location_args
