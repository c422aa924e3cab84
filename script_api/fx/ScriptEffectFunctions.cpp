// The effect switches and effect calls of the game's scripts: UpdateObjects (whether the game's
// per-frame step advances the particle effects, the snow and the rain), RenderObjects and
// RenderObjectsHUD (two flags kept for the scripts that set and read them), and Explosion (an
// effect call that draws nothing, its arguments checked all the same).
#include "core/engine/GameHooks.h"
#include "script_api/ScriptApiGroups.h"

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

// Explosion (position, a, b): the position is a vector table or an object's id.
int Explosion(lua_State* L)
{
    ScriptArgs args(L, "Explosion");
    if (args.IsTable(1))
        args.TableVector(1);
    else if (!args.IsNumber(1))
        args.Error(1, "position expected");
    args.Number(2);
    args.Number(3);
    return 0;
}

// clang-format off
const ScriptFunctionEntry kFunctions[] = {
    {"Explosion", Explosion},
    {"RenderObjects", RenderObjects},
    {"RenderObjectsHUD", RenderObjectsHUD},
    {"UpdateObjects", UpdateObjects},
};
// clang-format on

} // namespace

void RegisterEffectScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kFunctions); }
