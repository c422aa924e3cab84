// Registration of the script API: the engine groups the script host asks for, and the game's
// global script functions.
#include "script_api/ScriptApi.h"

#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptArgs.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"
#include "script_api/core/ScriptScreenshotFunctions.h"

namespace {

int TOAdd(lua_State* L)
{
    const ScriptArgs args(L, "TOAdd");
    // A pair without text has nothing to be found by: refuse it. An id that is not a number is 0.
    const char* text = args.String(2);
    toTable.Add(args.IsNumber(1) ? args.Int(1) : 0, text);
    return 0;
}

int TOSort(lua_State* /*L*/)
{
    toTable.Sort();
    return 0;
}

int TOFind(lua_State* L)
{
    const TOEntry* e = toTable.Find(ScriptArgs(L, "TOFind").String(1));
    if (!e) return 0;
    lua_pushnumber(L, e->id);
    return 1;
}

int LocationExit_Walk(lua_State* /*L*/) { return 0; }

} // namespace

void RegisterTextObjectScriptFunctions(lua_State* L)
{
    RegisterScriptFunction(L, "TOAdd", TOAdd);
    RegisterScriptFunction(L, "TOSort", TOSort);
    RegisterScriptFunction(L, "TOFind", TOFind);
}

namespace {

// The script API as the script host sees it: the engine functions of each group.
class EngineScriptApiRegistrar final : public ScriptApiRegistrar {
public:
    void Register(lua_State* L, ScriptApiGroup group) override { RegisterEngineScriptFunctions(L, group); }
};

EngineScriptApiRegistrar engineRegistrar;

} // namespace

void InstallScriptApi() { SetScriptApiRegistrar(&engineRegistrar); }

void RegisterEngineScriptFunctions(lua_State* L, ScriptApiGroup group)
{
    switch (group) {
    case ScriptApiGroup::General:
        RegisterVectorScriptFunctions(L);
        RegisterRenderStateScriptFunctions(L);
        break;
    case ScriptApiGroup::Colour: RegisterColourScriptFunctions(L); break;
    case ScriptApiGroup::Sprite: RegisterSpriteScriptFunctions(L); break;
    case ScriptApiGroup::Font:
        RegisterFontScriptFunctions(L);
        RegisterBackgroundScriptFunctions(L);
        break;
    case ScriptApiGroup::Bitmap: RegisterBitmapScriptFunctions(L); break;
    case ScriptApiGroup::Camera: RegisterCameraScriptFunctions(L); break;
    case ScriptApiGroup::Particle:
    case ScriptApiGroup::Snow:
    case ScriptApiGroup::Rain:
        // Registered by their own subsystems' groups once those exist.
        break;
    case ScriptApiGroup::Sound: RegisterSoundScriptFunctions(L); break;
    }
}

void RegisterGameScriptFunctions()
{
    lua_State* L = ScriptState;
    if (!L) return;
    // In the game's registration order; the other groups join as their subsystems arrive.
    RegisterTextObjectScriptFunctions(L);
    RegisterFileScriptFunctions(L);
    RegisterTextScriptFunctions(L);
    RegisterNumberScriptFunctions(L);
    RegisterHighScoreScriptFunctions(L);
    RegisterScriptFunction(L, "LocationExit_Walk", LocationExit_Walk);
    RegisterScriptFunction(L, "ScreenShot", ScriptScreenShot);
    RegisterSoundGameScriptFunctions(L);
    RegisterGraphicsGameScriptFunctions(L);
    RegisterCamPathScriptFunctions(L);
    RegisterLocationScriptFunctions(L);
    RegisterAreaScriptFunctions(L);
    RegisterSoundPointScriptFunctions(L);
    RegisterModelPartScriptFunctions(L);
}
