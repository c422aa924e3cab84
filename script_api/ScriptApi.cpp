// Registration of the script API: the engine groups the script host asks for, and the game's
// global script functions.
#include "script_api/ScriptApi.h"

#include <lua.hpp>

#include "script_api/ScriptApiGroups.h"
#include "script_api/game/ScriptGameFunctions.h"

// Maps each group to its registration calls. There is no default case, so a compiler can warn when
// a new enumerator is left out.
void RegisterEngineScriptFunctions(lua_State* L, ScriptApiGroup group)
{
    switch (group) {
    case ScriptApiGroup::General:
        RegisterVectorScriptFunctions(L);
        RegisterRenderStateScriptFunctions(L);
        break;
    case ScriptApiGroup::Colour: RegisterColourScriptFunctions(L); break;
    case ScriptApiGroup::Sprite: RegisterSpriteScriptFunctions(L); break;
    // The background functions have no group of their own and are registered along with the fonts.
    case ScriptApiGroup::Font:
        RegisterFontScriptFunctions(L);
        RegisterBackgroundScriptFunctions(L);
        break;
    case ScriptApiGroup::Bitmap: RegisterBitmapScriptFunctions(L); break;
    case ScriptApiGroup::Camera: RegisterCameraScriptFunctions(L); break;
    case ScriptApiGroup::Particle: RegisterParticleScriptFunctions(L); break;
    case ScriptApiGroup::Snow: RegisterSnowScriptFunctions(L); break;
    case ScriptApiGroup::Rain: RegisterRainScriptFunctions(L); break;
    case ScriptApiGroup::Sound: RegisterSoundScriptFunctions(L); break;
    }
}

// Registers straight into the global ScriptState, unlike the engine groups, which get their state
// from the host.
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
    RegisterScreenshotScriptFunctions(L);
    RegisterFrameScriptFunctions(L);
    // These are the game's own sound functions; the engine's are registered through the Sound
    // group above.
    RegisterSoundGameScriptFunctions(L);
    RegisterGraphicsGameScriptFunctions(L);
    RegisterGameCameraScriptFunctions(L);
    RegisterLocationScriptFunctions(L);
    RegisterLocationListScriptFunctions(L);
    RegisterEnvironmentScriptFunctions(L);
    RegisterTerrainEffectScriptFunctions(L);
    RegisterDevObjectScriptFunctions(L);
    RegisterAreaScriptFunctions(L);
    RegisterSoundPointScriptFunctions(L);
    RegisterModelPartScriptFunctions(L);
    RegisterGoScriptFunctions(L);
    RegisterGameObjectScriptFunctions(L);
    RegisterActorScriptFunctions(L);
    RegisterShopScriptFunctions(L);
    RegisterHeroScriptFunctions(L);
    RegisterGuiWindowScriptFunctions(L);
    RegisterGuiControlScriptFunctions(L);
    RegisterGuiMemoScriptFunctions(L);
    RegisterGuiCursorScriptFunctions(L);
    RegisterGuiHeroScriptFunctions(L);
    RegisterEffectScriptFunctions(L);
    RegisterParticleEffectScriptFunctions(L);
    RegisterCheatScriptFunctions(L);
    RegisterGameFlowScriptFunctions(L);
    RegisterSaveGameScriptFunctions(L);
    RegisterSettingsScriptFunctions(L);
    RegisterQuestScriptFunctions(L);
}

// Compares the exact type, because lua_isnumber would also accept a string such as "5".
bool IsNumberArg(const ScriptArgs& args, int index) { return args.Type(index) == LUA_TNUMBER; }

bool IsStringArg(const ScriptArgs& args, int index) { return args.Type(index) == LUA_TSTRING; }

std::uint32_t PictureSideArg(const ScriptArgs& args, int index)
{
    const double side = args.Number(index);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // bounds leave room for fractions that the cast cuts off: 8192.9 passes and becomes 8192,
    // while 8193 raises the error.
    if (!(side > -1.0 && side < kMaxPictureSide + 1.0)) args.Error(index, "a picture side of 0 to 8192 pixels");
    // Values between -1 and 0 end as 0 without casting a negative number to unsigned.
    return side > 0.0 ? static_cast<std::uint32_t>(side) : 0u;
}

// False has to be nil, because Lua treats the number 0 as true in a condition.
int PushFlagResult(lua_State* L, bool flag)
{
    if (flag)
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

// The port passes only the memo's address and no state, so the global one is used.
void ScriptApiFunctions::MemoDeleted(const void* memo) { ForgetMemoFont(ScriptState, memo); }
