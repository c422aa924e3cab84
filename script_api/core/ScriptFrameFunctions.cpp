// The frame functions of the game's scripts: drawing and presenting frames themselves (loading
// screens, menus, cut-scenes), and the small engine switches that belong to the frame.
//
//   GameRender([present])   renders one whole frame as the main loop does and presents it,
//                           unless present is the number 0. Called while a frame is being drawn
//                           (from Render, or from a loading screen's callback) it does nothing:
//                           the new frame would call Render again, and that call GameRender again.
//   Flip()                  presents the back buffer as it stands (no wait for the retrace)
//   ClearScene([bitmap [, frames [, callback]]])
//                           the loading screen: the picture (none: black) for frames frames
//                           (default 2), the named script function called in each; an argument of
//                           another kind takes its default. Nothing while a frame is being drawn.
//   StopFrameMode()         nil
//   TasksEnabled()          1 while the script tasks run each frame (EnableTasks), else nothing
//   SetRewindCutsceneKey([name])
//                           the key that skips a running cut-scene: the named key (KbdIs names),
//                           or without a name none at all
//   lua_setgcthreshold()    collects the scripts' garbage at once
#include <lua.hpp>

#include "core/base/Keyboard.h"
#include "core/engine/Engine.h"
#include "core/engine/GameHooks.h"
#include "core/script/ScriptArgs.h"
#include "core/script/Tasks.h"
#include "script_api/ScriptApiGroups.h"

namespace {

// No key at all: the frame update compares it with key codes 0..255 only.
constexpr std::int32_t kNoRewindKey = 256;

int GameRender(lua_State* L)
{
    const ScriptArgs args(L, "GameRender");
    // A flag counts only when it is a number.
    const bool present = !(IsNumberArg(args, 1) && args.Number(1) == 0.0);
    if (!DrawingFrame()) EngineRender(present);
    return 0;
}

int Flip(lua_State* /*L*/)
{
    PresentFrame(true);
    return 0;
}

int ClearScene(lua_State* L)
{
    const ScriptArgs args(L, "ClearScene");
    const char* bitmap = args.IsString(1) ? args.String(1) : nullptr;
    const int frames = args.IsNumber(2) ? args.Int(2) : 2;
    const char* callback = args.IsString(3) ? args.String(3) : nullptr;
    if (!DrawingFrame()) ShowLoadingScreen(bitmap, frames, callback);
    return 0;
}

int StopFrameMode(lua_State* L)
{
    lua_pushnil(L);
    return 1;
}

int TasksEnabled(lua_State* L)
{
    if (!tasksEnabled) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

int SetRewindCutsceneKey(lua_State* L)
{
    const ScriptArgs args(L, "SetRewindCutsceneKey");
    const char* name = args.IsString(1) ? args.String(1) : nullptr;
    rewindKey = name && *name ? Keyboard::KeyCode(name) : kNoRewindKey;
    return 0;
}

int SetGcThreshold(lua_State* L)
{
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

// clang-format off
const ScriptFunctionEntry kFrameFunctions[] = {
    {"GameRender", GameRender},
    {"Flip", Flip},
    {"ClearScene", ClearScene},
    {"StopFrameMode", StopFrameMode},
    {"TasksEnabled", TasksEnabled},
    {"SetRewindCutsceneKey", SetRewindCutsceneKey},
    {"lua_setgcthreshold", SetGcThreshold},
};
// clang-format on

} // namespace

void RegisterFrameScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kFrameFunctions); }
