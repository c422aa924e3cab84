// The display and quality settings of the game's scripts (an options menu): the display modes of
// the render device, antialiasing, which objects cast ground shadows, and the dynamic lights of
// effects.
//
//   GetDisplayModes([minW [, minH]])  the device's modes at least minW wide and minH high, in the
//                          device's order: an array (from 1) of {w, h, b, id} (id: the mode's
//                          number for SetDisplayMode), and the array index of the mode in use, or
//                          nil (smaller, or a window); nothing without an open device
//   GetDisplayMode()       the number of the mode in use; nothing in a window or without a device
//   SetDisplayMode(id)     opens that mode (a negative id: the window), keeping the antialiasing
//                          setting, with every texture reloaded and the GUI laid out for the new
//                          size at its next update. Error 1 for an id that is not a number,
//                          names no mode of the device, or asks for a window of a device that
//                          cannot draw in one; nothing without an open device
//   Fsaa([flag])           with a number opens the mode in use again with antialiasing on or off;
//                          1 while the setting is on, else nil; nothing without an open device
//   ShadowsType([n])       with a number chooses the objects that cast ground shadows (0 none,
//                          1 the hero, 2 actors, 3 everything that can be destroyed, 4 all),
//                          truncated and held to 0..4; the type in use
//   DynamicLights([flag])  with a number switches the effects' dynamic lights on or off; 1 while
//                          on, else nil; nothing without the game's light manager (no device)
//
// Settings that are numbers or flags count only when given as numbers; any other argument reads
// the setting without changing it.
#include <lua.hpp>

#include <algorithm>

#include "core/engine/Display.h"
#include "core/script/ScriptArgs.h"
#include "game/Game.h"
#include "graphics/LightManager.h"
#include "objects/Object3D.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/game/ScriptGameFunctions.h"

namespace {

// The adapter of the open mode; null without a device or an open mode.
const RDeviceAdapter* OpenAdapter() { return renderDevice ? renderDevice->adapter : nullptr; }

int ModeCount(const RDeviceAdapter& a) { return std::clamp(a.modeCount, 0, kRDeviceMaxModes); }

void SetField(lua_State* L, const char* name, double value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
}

int GetDisplayModes(lua_State* L)
{
    const ScriptArgs args(L, "GetDisplayModes");
    const double minW = IsNumberArg(args, 1) ? args.Number(1) : 0.0;
    const double minH = IsNumberArg(args, 2) ? args.Number(2) : 0.0;
    const RDeviceAdapter* a = OpenAdapter();
    if (!a) return 0;
    lua_newtable(L);
    int listed = 0, current = 0;
    for (int i = 0; i < ModeCount(*a); ++i) {
        const DisplayMode& m = a->modes[i];
        if (m.width < minW || m.height < minH) continue;
        lua_newtable(L);
        SetField(L, "w", m.width);
        SetField(L, "h", m.height);
        SetField(L, "b", m.bitDepth);
        SetField(L, "id", i);
        lua_rawseti(L, -2, ++listed);
        if (i == renderDevice->modeIndex) current = listed;
    }
    if (current > 0)
        lua_pushnumber(L, current);
    else
        lua_pushnil(L);
    return 2;
}

int GetDisplayMode(lua_State* L)
{
    if (!OpenAdapter() || renderDevice->modeIndex < 0) return 0;
    lua_pushnumber(L, renderDevice->modeIndex);
    return 1;
}

int ScriptSetDisplayMode(lua_State* L)
{
    const ScriptArgs args(L, "SetDisplayMode");
    if (!IsNumberArg(args, 1)) args.Error(1);
    const std::int32_t id = args.Int(1);
    const RDeviceAdapter* a = OpenAdapter();
    if (!a) return 0;
    // Checked before anything closes: a mode the device cannot open would close the one in use
    // (and reload every texture) for nothing.
    if (id >= ModeCount(*a) || (id < 0 && !a->windowedUsable)) args.Error(1);
    ChangeDisplayMode(id < 0 ? -1 : id, videoSettings.fsaa != 0, true);
    return 0;
}

int Fsaa(lua_State* L)
{
    const ScriptArgs args(L, "Fsaa");
    if (!OpenAdapter()) return 0;
    if (IsNumberArg(args, 1)) ChangeDisplayMode(renderDevice->modeIndex, args.Number(1) != 0.0, true);
    return PushFlagResult(L, videoSettings.fsaa != 0);
}

int ShadowsType(lua_State* L)
{
    const ScriptArgs args(L, "ShadowsType");
    if (IsNumberArg(args, 1)) shadowType = std::clamp(args.Int(1), 0, 4);
    lua_pushnumber(L, shadowType);
    return 1;
}

int DynamicLights(lua_State* L)
{
    const ScriptArgs args(L, "DynamicLights");
    Game* game = TheGame();
    LightManager* lights = game ? game->Lights() : nullptr;
    if (!lights) return 0;
    if (IsNumberArg(args, 1)) {
        const bool on = args.Number(1) != 0.0;
        if (on != lights->DynamicLightsOn()) lights->SetDynamicLights(on);
    }
    return PushFlagResult(L, lights->DynamicLightsOn());
}

// clang-format off
const ScriptFunctionEntry kSettingsFunctions[] = {
    {"DynamicLights", DynamicLights},
    {"GetDisplayModes", GetDisplayModes},
    {"GetDisplayMode", GetDisplayMode},
    {"SetDisplayMode", ScriptSetDisplayMode},
    {"ShadowsType", ShadowsType},
    {"Fsaa", Fsaa},
};
// clang-format on

} // namespace

void RegisterSettingsScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kSettingsFunctions); }
