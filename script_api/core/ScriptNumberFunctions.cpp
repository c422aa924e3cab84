// Number script functions: 16-bit packing, angles and screen scale factors.
#include <cmath>
#include <cstdint>

#include "core/engine/Display.h"
#include "core/math/Geometry.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"

namespace {

// A script number as the 32 bits of its integer part, wrapping as the C conversion of a
// number within 64 bits did (so 0xFF000000 given as 4278190080 keeps its bits); NaN and
// numbers beyond 2^63 give 0.
std::uint32_t Bits32(double number)
{
    if (!(std::fabs(number) < 9.2e18)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(number));
}

int IntToShort(lua_State* L)
{
    const std::uint32_t n = Bits32(ScriptArgs(L, "IntToShort").Number(1));
    lua_pushnumber(L, n >> 16);
    lua_pushnumber(L, n & 0xFFFFu);
    return 2;
}

int ShortToInt(lua_State* L)
{
    const ScriptArgs args(L, "ShortToInt");
    const std::uint32_t hi = Bits32(args.Number(1));
    const std::uint32_t lo = Bits32(args.Number(2));
    lua_pushnumber(L, static_cast<std::int32_t>((hi << 16) | (lo & 0xFFFFu)));
    return 1;
}

// The signed shortest turn from a to b in degrees; a half turn gives -180 when b >= a, else 180.
int AngleDist(lua_State* L)
{
    const ScriptArgs args(L, "AngleDist");
    const double a = args.Number(1);
    const double b = args.Number(2);
    const double d = std::fmod(std::fabs(b - a), 360.0);
    double turn;
    if (b >= a)
        turn = d < 360.0 - d ? d : -(360.0 - d);
    else
        turn = d < 360.0 - d ? -d : 360.0 - d;
    lua_pushnumber(L, turn);
    return 1;
}

// DirToAngle(direction) or DirToAngle(from, to): the heading of the direction or of to - from.
int DirToAngle(lua_State* L)
{
    const ScriptArgs args(L, "DirToAngle");
    Vector3 direction = GetPositionArg(args, 1);
    if (args.Count() >= 2) direction = GetPositionArg(args, 2) - direction;
    lua_pushnumber(L, DirectionToAngle(direction));
    return 1;
}

int ScaleWidth(lua_State* L)
{
    lua_pushnumber(L, GetScreenWidth() / ScriptArgs(L, "ScaleWidth").Number(1));
    return 1;
}

int ScaleHeight(lua_State* L)
{
    lua_pushnumber(L, GetScreenHeight() / ScriptArgs(L, "ScaleHeight").Number(1));
    return 1;
}

} // namespace

void RegisterNumberScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"IntToShort", IntToShort}, {"ShortToInt", ShortToInt}, {"AngleDist", AngleDist},
        {"DirToAngle", DirToAngle}, {"ScaleWidth", ScaleWidth}, {"ScaleHeight", ScaleHeight},
    };
    RegisterScriptFunctions(L, kFunctions);
}
