// Registration of the script API: the engine groups the script host asks for, and the game's
// global script functions.
#include "script_api/ScriptApi.h"

#include "script_api/ScriptApiGroups.h"
#include "script_api/game/ScriptGameFunctions.h"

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
    case ScriptApiGroup::Particle: RegisterParticleScriptFunctions(L); break;
    case ScriptApiGroup::Snow: RegisterSnowScriptFunctions(L); break;
    case ScriptApiGroup::Rain: RegisterRainScriptFunctions(L); break;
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
    RegisterScreenshotScriptFunctions(L);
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
    RegisterQuestScriptFunctions(L);
}

void ScriptApiFunctions::MemoDeleted(const void* memo) { ForgetMemoFont(ScriptState, memo); }
