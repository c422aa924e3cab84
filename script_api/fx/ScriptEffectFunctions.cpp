// The effect switches and effect calls of the game's scripts: UpdateObjects (whether the game's
// per-frame step advances the particle effects, the snow and the rain), RenderObjects and
// RenderObjectsHUD (two flags kept for the scripts that set and read them), Explosion (an
// effect call that draws nothing, its arguments checked all the same), and the lightning records
// CreateLightning and RemoveLightning name by id.
#include "core/engine/GameHooks.h"
#include "core/engine/ScriptDraw.h"
#include "fx/Lightning.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"

namespace {

// The two object-render flags: set at start, read by nothing but the scripts.
bool renderObjects = true;
bool renderObjectsHud = true;

// A switch function: a number sets the switch (non-zero: on), nil or nothing leaves it; the
// result is 1 while it is on, else nil.
int Switch(lua_State* L, const char* function, bool& flag)
{
    ScriptArgs args(L, function);
    if (args.Has(1)) flag = args.Number(1) != 0.0;
    if (flag)
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

int RenderObjects(lua_State* L) { return Switch(L, "RenderObjects", renderObjects); }

int RenderObjectsHUD(lua_State* L) { return Switch(L, "RenderObjectsHUD", renderObjectsHud); }

int UpdateObjects(lua_State* L) { return Switch(L, "UpdateObjects", effectsEnabled); }

// Explosion (position, a, b): the position is read as every position argument is, a vector table
// or the id of an Object3D of the current location (an id that names none is the argument error).
int Explosion(lua_State* L)
{
    ScriptArgs args(L, "Explosion");
    GetPositionArg(args, 1);
    args.Number(2);
    args.Number(3);
    return 0;
}

// An optional number: of another kind (or missing) it is the fallback, never an error.
float LenientNumber(const ScriptArgs& args, int index, float fallback)
{
    return args.IsNumber(index) ? args.Float(index) : fallback;
}

// CreateLightning (from, to [, p1, texture, p2, p3, segment length, colour, p4, p5, flag, p6]):
// the new bolt's id. The ends must be vector tables; every later argument of the wrong kind
// takes its default.
int CreateLightning(lua_State* L)
{
    ScriptArgs args(L, "CreateLightning");
    const Vector3d from = args.TableVector(1);
    const Vector3d to = args.TableVector(2);
    const char* texture = args.Type(4) == LUA_TSTRING ? args.String(4) : nullptr;
    const std::uint32_t colour = args.IsUserdata(8, scriptTagColour)
                                     ? static_cast<std::uint32_t>(args.UserValue(8, scriptTagColour))
                                     : PackColor(1.0f, 1.0f, 1.0f, 0.5f);
    const int id = Lightning::Create(
        Vector3(static_cast<float>(from.x), static_cast<float>(from.y), static_cast<float>(from.z)),
        Vector3(static_cast<float>(to.x), static_cast<float>(to.y), static_cast<float>(to.z)),
        LenientNumber(args, 3, 1.0f), texture, LenientNumber(args, 5, 10.0f), LenientNumber(args, 6, 3.0f),
        LenientNumber(args, 7, 8.0f), colour, LenientNumber(args, 9, 3.0f), LenientNumber(args, 10, 0.0f),
        LenientNumber(args, 11, 0.0f) != 0.0f, LenientNumber(args, 12, 0.0f));
    lua_pushnumber(L, id);
    return 1;
}

// RemoveLightning ([id]): that bolt; with no argument at all, every bolt. A given argument must
// be a number (nil too is an error: it is no call to remove everything).
int RemoveLightning(lua_State* L)
{
    ScriptArgs args(L, "RemoveLightning");
    if (args.Count() == 0) {
        Lightning::Remove(-1);
        return 0;
    }
    if (!args.IsNumber(1)) args.Error(1, "number expected");
    Lightning::Remove(args.Int(1));
    return 0;
}

// clang-format off
const ScriptFunctionEntry kFunctions[] = {
    {"CreateLightning", CreateLightning},
    {"RemoveLightning", RemoveLightning},
    {"Explosion", Explosion},
    {"RenderObjects", RenderObjects},
    {"RenderObjectsHUD", RenderObjectsHUD},
    {"UpdateObjects", UpdateObjects},
};
// clang-format on

} // namespace

void RegisterEffectScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kFunctions); }
