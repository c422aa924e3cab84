// The registration of each group of script functions of the script API (used by ScriptApi.cpp),
// and what the groups' own files share.
#pragma once

#include <cstddef>

#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"

// The mark of a table entry whose function reads files a script names (RegisterScriptLoader): a
// file that cannot be used fails the call as a script error, never the game.
inline constexpr bool kReadsFiles = true;

// One script function of a group's table.
struct ScriptFunctionEntry {
    const char* name;
    ScriptFunction fn;
    bool readsFiles = false;
};

// Registers every function of a group's table, in table order.
template <std::size_t N>
void RegisterScriptFunctions(lua_State* L, const ScriptFunctionEntry (&functions)[N])
{
    for (const ScriptFunctionEntry& f : functions) {
        if (f.readsFiles)
            RegisterScriptLoader(L, f.name, f.fn);
        else
            RegisterScriptFunction(L, f.name, f.fn);
    }
}

// The argument is a number / a string as the script gave it (not a value Lua would convert):
// settings and flags count only when given as numbers.
bool IsNumberArg(const ScriptArgs& args, int index);
bool IsStringArg(const ScriptArgs& args, int index);
// Pushes 1 for true, nil for false; one result.
int PushFlagResult(lua_State* L, bool flag);

// Sets the render device's world transform to the identity (no device: nothing).
void SetWorldIdentity();
// A colour argument (a userdata of the colour tag); anything else raises the argument error.
std::uint32_t CheckColourArg(const ScriptArgs& args, int index);
// A side of a picture made from the screen, in whole pixels: 0 for the screen's own, at most
// kMaxPictureSide. Anything else (no number, a negative one, one larger than any screen) raises
// the argument error before anything is allocated: a picture of 100000 x 100000 would take 40 GB.
inline constexpr int kMaxPictureSide = 8192; // 8K screens are 7680 x 4320
std::uint32_t PictureSideArg(const ScriptArgs& args, int index);

// The groups of the script API's own helpers (script_api/).
// The text-object functions TOAdd, TOSort, TOFind.
void RegisterTextObjectScriptFunctions(lua_State* L);

// The groups of the engine core (script_api/core/).
// Vector, projection and picking functions: Vector ... GetCamPos.
void RegisterVectorScriptFunctions(lua_State* L);
// Render-state functions: SetRenderState, SetBlending, SetAmbientLight, SetVertexColor.
void RegisterRenderStateScriptFunctions(lua_State* L);
// Colour and drawing functions (colour tag group): RGBA ... DrawCross.
void RegisterColourScriptFunctions(lua_State* L);
// File and directory functions: FDateTime ... StrInFile, CutFileExt ... GetFilesDescription.
void RegisterFileScriptFunctions(lua_State* L);
// Text functions: Str, LocalText, CharUpper ... SetIdent, StrCutSubStr.
void RegisterTextScriptFunctions(lua_State* L);
// Number functions: IntToShort ... ScaleHeight.
void RegisterNumberScriptFunctions(lua_State* L);
// High-score and mini-game availability functions: AddHighScore ... GetMiniGamesAvailable.
void RegisterHighScoreScriptFunctions(lua_State* L);
// The screenshot function ScreenShot.
void RegisterScreenshotScriptFunctions(lua_State* L);
// Frame functions: GameRender, Flip, ClearScene, StopFrameMode, TasksEnabled,
// SetRewindCutsceneKey, lua_setgcthreshold.
void RegisterFrameScriptFunctions(lua_State* L);

// The groups of graphics (script_api/graphics/).
// Sprite functions (sprite tag group): CreateSprite ... SprSetCurrentFrame.
void RegisterSpriteScriptFunctions(lua_State* L);
// Font functions (font tag group): CreateFont ... FontFilterPrefer.
void RegisterFontScriptFunctions(lua_State* L);
// Background functions (after the fonts): BkgLoad ... BkgSetClearColor.
void RegisterBackgroundScriptFunctions(lua_State* L);
// Bitmap functions (bitmap tag group): LoadBitmap ... GetScreenBitmap.
void RegisterBitmapScriptFunctions(lua_State* L);
// Camera functions (camera tag group): LoadCamera, SetViewport, SetCamera.
void RegisterCameraScriptFunctions(lua_State* L);
// The graphics functions among the game's: ReloadFontTextures, PrintFontToFile, the engine fonts
// (CreateCFontSmall, AssignCFontSmall, AssignCFont), and BkgDwnMargin and Gamma.
void RegisterGraphicsGameScriptFunctions(lua_State* L);
void RegisterBackgroundGameScriptFunctions(lua_State* L);

// The groups of sound (script_api/sound/).
// Sound, music and speech functions and the small engine functions of the sound group:
// CHECK, PlayMusic ... SoundOn, the water names bound to nothing, Clear.
void RegisterSoundScriptFunctions(lua_State* L);
// The game functions of sound and video: PlaceVector, ASSaveDisabledObjects and
// ASRestoreDisabledObjects (nothing), PlayAvi, SoundsClear, OpenALVolume.
void RegisterSoundGameScriptFunctions(lua_State* L);

// The groups of the actors (script_api/actors/).
// Actor functions: RunMode, UseMedKit, UseBattery, SetOnLowLife, SetOnLowEnergy,
// _WalkActivesToCursor and LoadRandomItemDefs.
void RegisterActorScriptFunctions(lua_State* L);
void RegisterShopScriptFunctions(lua_State* L);
// Hero functions: Difficulty, FreePoints, ActFrameTime.
void RegisterHeroScriptFunctions(lua_State* L);

// The groups of the location (script_api/location/).
// Location functions: TerrainLoad ... LoadBridge, ObjectPos and LocationExit_Walk (loading,
// saving, names and flags, switches, brush, margins, models and bridges).
void RegisterLocationScriptFunctions(lua_State* L);
// The location's looks: Fog ... SetStepSound (fog, colours, lights, effects detail, step sounds)
// and the overhead map's background, MapBkgTexture ... MapEnable.
void RegisterEnvironmentScriptFunctions(lua_State* L);
// The terrain effects (script_api/terrain/): CreateTerrainEffect, EnableTEObj.
void RegisterTerrainEffectScriptFunctions(lua_State* L);
// Developer objects and object groups: TrnObjName, SetObjName, LoadGroup, CreateDevObj ...
// DevFxPointEnabled, GetGroupsTxr, SetActGroupTxr.
void RegisterDevObjectScriptFunctions(lua_State* L);
// The game camera and the camera path: CameraPos ... CameraLoadStandardFromFile, TraceActor,
// CamPathInit ... CamPathLoad.
void RegisterGameCameraScriptFunctions(lua_State* L);
// Walk masks, teleports and areas of scene models: AddToAcceptPath ... ObjectsInArea, SaveGroup.
void RegisterAreaScriptFunctions(lua_State* L);
// Sound points: DevSoundPointVolume, DevSoundPointReach, DevSoundPointEnabled, SoundPlay ...
// SoundFade.
void RegisterSoundPointScriptFunctions(lua_State* L);
// Model parts that scenes reach: PlayMDLAnim, MDLTexture, EnableFxPoint, AddLayers.
void RegisterModelPartScriptFunctions(lua_State* L);

// The groups of the GUI (script_api/gui/).
// Windows: AddGUI, GUIVisible, GUIChangeVisible, GUIClear, GUISetAct, GUIOnChangeVis,
// GUISetRender, GUIRender, SetGUIImage, and the manager's switches GUIEnableUpdate,
// GUIEnableRender, GUIIsModal.
void RegisterGuiWindowScriptFunctions(lua_State* L);
// The active memo: GUISetActMemo, GUIActMemoSetText, GUIActMemoAddText, GUIActMemoSetFont.
void RegisterGuiMemoScriptFunctions(lua_State* L);
// Lets go of the font kept alive for the memo (GUIActMemoSetFont), once the memo is deleted.
void ForgetMemoFont(lua_State* L, const void* memo);
// Controls: ObjEvSetOneImageAlpha, ObjEvImageFHeight, ObjEvGUISetVis, GUISetObjText, GUIObjText,
// GUIEditMaxWidthFactor.
void RegisterGuiControlScriptFunctions(lua_State* L);
// Cursors: LoadCursors, SetCursor, SetDefCursor.
void RegisterGuiCursorScriptFunctions(lua_State* L);
// HeroGUIVis, HeroGUIChangeVis, RepairMode (ScriptGuiHeroFunctions.cpp).
void RegisterGuiHeroScriptFunctions(lua_State* L);
// The effect functions (script_api/fx/).
// Effect switches and calls: CreateLightning, RemoveLightning, Explosion, RenderObjects,
// RenderObjectsHUD, UpdateObjects.
void RegisterEffectScriptFunctions(lua_State* L);
// The particle functions (script_api/fx/).
// Particle values and the particle-effect list (particle tag group): CreateParticle ...
// RemovePartEffect.
void RegisterParticleScriptFunctions(lua_State* L);
// Particle effects by id: StartParticle, StopParticle, ParOverCursor, SetPartPos,
// SetPartInitSpeedScale, ParticleIsEnabled, ParticlePos.
void RegisterParticleEffectScriptFunctions(lua_State* L);
// Snow values (snow tag group): CreateSnow, SnowStart, SnowSetFrequency, SnowUpdate, SnowRender.
void RegisterSnowScriptFunctions(lua_State* L);
// Rain values (rain tag group): CreateRain, RainStart, RainSetFrequency, RainSetColor,
// RainUpdate, RainRender.
void RegisterRainScriptFunctions(lua_State* L);
