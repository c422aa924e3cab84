// How the active location looks and sounds, as scripts set it: fog, background, light, water and
// smoke colours, the vertex and object lights, the effects detail level, the step sounds of the
// ground types, and the background of the overhead map.
//
// Functions that need the active location return no result and change nothing without one
// (before testing their arguments).
#include <cstdint>

#include "core/script/ScriptHost.h"
#include "graphics/Background.h"
#include "graphics/TextureRegistry.h"
#include "location/GroundType.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/location/ScriptLocationArgs.h"

namespace {

using namespace location_args;

// ------------------------------------------------------------------ fog, colours, light

int Fog(lua_State* L)
{
    const ScriptArgs args(L, "Fog");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1) || IsNumber(args, 2))
        loc->SetFog(IntOr(args, 1, loc->environment.fogStart), IntOr(args, 2, loc->environment.fogEnd));
    lua_pushnumber(L, loc->environment.fogStart);
    lua_pushnumber(L, loc->environment.fogEnd);
    lua_pushnumber(L, maxFogDistance);
    return 3;
}

int FogMax(lua_State* L)
{
    lua_pushnumber(L, maxFogDistance);
    return 1;
}

int BkgColor(lua_State* L)
{
    const ScriptArgs args(L, "BkgColor");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const std::uint32_t c = loc->environment.bkgColor;
    const int r = Channel(args, 1, static_cast<int>((c >> 16) & 255u)),
              g = Channel(args, 2, static_cast<int>((c >> 8) & 255u));
    const int b = Channel(args, 3, static_cast<int>(c & 255u)), a = Channel(args, 4, static_cast<int>(c >> 24));
    loc->environment.bkgColor = (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
                                (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
    background.clearColor = loc->environment.bkgColor;
    for (int v : {r, g, b, a}) lua_pushnumber(L, v);
    return 4;
}

int TerrainLightColor(lua_State* L)
{
    const ScriptArgs args(L, "TerrainLightColor");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const int r = Channel(args, 1, loc->environment.lightBytes[0]),
              g = Channel(args, 2, loc->environment.lightBytes[1]);
    const int b = Channel(args, 3, loc->environment.lightBytes[2]);
    if (IsNumber(args, 1) || IsNumber(args, 2) || IsNumber(args, 3))
        loc->SetLightColor(0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
                           static_cast<std::uint32_t>(b));
    for (int v : {r, g, b}) lua_pushnumber(L, v);
    return 3;
}

int WaterColor(lua_State* L)
{
    const ScriptArgs args(L, "WaterColor");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const int r = Channel(args, 1, loc->environment.waterBytes[0]),
              g = Channel(args, 2, loc->environment.waterBytes[1]);
    const int b = Channel(args, 3, loc->environment.waterBytes[2]);
    if (IsNumber(args, 1) || IsNumber(args, 2) || IsNumber(args, 3)) loc->environment.SetWaterColor(r, g, b);
    for (int v : {r, g, b}) lua_pushnumber(L, v);
    return 3;
}

int SmokeColor(lua_State* L)
{
    const ScriptArgs args(L, "SmokeColor");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    int current[3];
    loc->environment.SmokeBytes(current);
    const int r = Channel(args, 1, current[0]), g = Channel(args, 2, current[1]), b = Channel(args, 3, current[2]);
    if (IsNumber(args, 1) || IsNumber(args, 2) || IsNumber(args, 3)) loc->environment.SetSmokeColor(r, g, b);
    loc->environment.SmokeBytes(current);
    for (int v : current) lua_pushnumber(L, v);
    return 3;
}

int ComputeLights(lua_State* L)
{
    const ScriptArgs args(L, "ComputeLights");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const bool full = IsNumber(args, 1);
    if (full)
        loc->ComputeVertexLights();
    else
        loc->ResetVertexLights();
    loc->ComputeObjectLights(full);
    return 0;
}

int FxType(lua_State* L)
{
    const ScriptArgs args(L, "FxType");
    if (IsNumber(args, 1)) SetFxDetailLevel(args.Int(1));
    lua_pushnumber(L, GetFxDetailLevel());
    return 1;
}

// SetStepSound(ground, offset, file, a [, b]): entry 2 x ground type + offset (offset optional,
// added in floating point, then truncated) gets the file pattern with the numbers (a, b), or
// (0, a) without b. An unknown ground counts as type -1, so an offset still reaches the first
// entries; entries outside 0..21 change nothing and arguments 3 and 4 are not read then. The
// pattern is formatted with the step number: one integer conversion at most, anything else is
// refused with the argument error and changes nothing.
int SetStepSound(lua_State* L)
{
    const ScriptArgs args(L, "SetStepSound");
    double entry = 2.0 * GroundTypeFromName(args.String(1));
    if (IsNumber(args, 2)) entry += args.Number(2);
    if (!(entry > -1.0 && entry < 2.0 * kGroundTypeCount)) return 0; // also not a number
    const int index = static_cast<int>(entry);
    const char* file = args.String(3);
    int first = 0, last = args.Int(4);
    if (IsNumber(args, 5)) {
        first = last;
        last = args.Int(5);
    }
    if (!GetStepSound(index).Set(file, first, last)) args.Error(3, "one integer conversion expected");
    return 0;
}

// ------------------------------------------------------------------ the overhead map

int MapBkgTexture(lua_State* L)
{
    const ScriptArgs args(L, "MapBkgTexture");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsString(args, 1)) loc->mapBackground.SetTexture(args.String(1));
    if (loc->mapBackground.texture)
        lua_pushstring(L, loc->mapBackground.texture->name.c_str());
    else
        lua_pushnil(L);
    return 1;
}

int MapBkgAlpha(lua_State* L)
{
    const ScriptArgs args(L, "MapBkgAlpha");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1)) loc->mapBackground.alpha = args.Int(1);
    lua_pushnumber(L, loc->mapBackground.alpha);
    return 1;
}

int MapBkgRot90(lua_State* L)
{
    const ScriptArgs args(L, "MapBkgRot90");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1)) loc->mapBackground.Rotate90(args.Int(1));
    lua_pushnumber(L, loc->mapBackground.rotation);
    return 1;
}

int MapEnable(lua_State* L)
{
    const ScriptArgs args(L, "MapEnable");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1)) loc->mapBackground.enabled = args.Number(1) != 0.0;
    return PushFlag(L, loc->mapBackground.enabled);
}

// clang-format off
const ScriptFunctionEntry kEnvironmentFunctions[] = {
    {"Fog", Fog},                           {"FogMax", FogMax},
    {"BkgColor", BkgColor},                 {"TerrainLightColor", TerrainLightColor},
    {"WaterColor", WaterColor},             {"SmokeColor", SmokeColor},
    {"ComputeLights", ComputeLights},       {"FxType", FxType},
    {"SetStepSound", SetStepSound},         {"MapBkgTexture", MapBkgTexture},
    {"MapBkgAlpha", MapBkgAlpha},           {"MapBkgRot90", MapBkgRot90},
    {"MapEnable", MapEnable},
};
// clang-format on

} // namespace

void RegisterEnvironmentScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kEnvironmentFunctions); }
