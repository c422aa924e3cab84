// End to end: every global function the game's scripts may call is registered in the running
// game. The real program runs a script that asks for each name once the first frame has run and
// writes the ones that are not functions; the list must come back empty.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "GameRunner.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace registeredfunctions {

// The game's own functions, registered once the game is configured (the object-method dispatcher
// `go` among them), in their registration order.
// clang-format off
const char* const kGameFunctions[] = {
    "ReloadFontTextures", "PrintFontToFile", "TOAdd", "TOSort", "TOFind", "CreateObject", "NewObject",
    "GenerateItem", "ObjectList", "Name", "CodeName", "NameDisplay", "Description", "MouseOverObject",
    "ObjectType", "ObjectClass", "SetObjectClass", "BBox2D", "RenderObjects", "RenderObjectsHUD",
    "UpdateObjects", "StartParticle", "StopParticle", "ParOverCursor", "SetPartPos", "SetPartInitSpeedScale",
    "ParticlePos", "ParticleIsEnabled", "CreateLightning", "GroundPoint", "GroundPosition", "StopFrameMode",
    "RemoveObject", "GetBonePos", "GetBones", "Alpha", "FDateTime", "FindDir", "lua_setgcthreshold",
    "NameSavedGame", "SaveScreenToFile", "CreateDirectory", "RemoveDirectory", "PlaceVector", "Explosion",
    "strchr", "GetScale", "SetScale", "DirToAngle", "TasksEnabled", "Rotate", "RotateToPoint", "GetFileName",
    "RemoveLightning", "SetNameDisplay", "CharUpper", "CharLower", "ASSaveDisabledObjects",
    "ASRestoreDisabledObjects", "GameRender", "Flip", "ClearScene", "CreateCFontSmall", "AssignCFontSmall",
    "AssignCFont", "PlayAvi", "PlayIntroAvi", "StrInFile", "SetRewindCutsceneKey", "go", "Reveal",
    "GoListRemoveAll", "GoListRemoveNonpersistent", "Str", "Place", "Anim", "LocationExit_Walk", "Object",
    "Object3D", "Actor", "Hidden", "BkgDwnMargin", "GCEditor", "MainTheme", "AngleDist", "GetLetter", "SLen",
    "AddHighScore", "AddHighScore2", "AddHighScoreFloat", "GetHighScores", "GetHighScoresFloat", "IntToShort",
    "ShortToInt", "GetIdent", "SetIdent", "SetMiniGameAvailable", "GetMiniGamesAvailable", "GetFilesList",
    "StrCmp", "LoadModel", "LoadModelExt", "LoadCameraModel", "SetCameraClickEvent", "SetCameraActive",
    "ObjectPos", "RemoveModel", "BrushSize", "BrushShape", "BrushSmooth", "LoadBridge", "CameraPos",
    "CameraDir", "CameraVUp", "CameraRx", "CameraRy", "CameraPosDir", "CamPathInit", "CamPathAddPoint",
    "CamPathSelectPoint", "CamPathDelPoint", "CamPathChangePoint", "CamPathDistToCurrentPoint",
    "CamPathCompile", "CamPathDraw", "CamPathStart", "CamPathStop", "CamPathGetPos", "CamPathGetDir",
    "CamPathSave", "CamPathLoad", "TerrainSave", "TerrainLoad", "TerrainReLoad", "TrnMngrFree", "_Teleport",
    "CreateTerrainEffect", "Fog", "FogMax", "BkgColor", "TerrainLightColor", "Margin3D", "TerrainLoaded",
    "TerrainEnableEditor", "TerrainEnableUpdate", "TerrainEnableRender", "CameraEnable", "ScaleWidth",
    "ScaleHeight", "GetObject3DAnimList", "GetObject3DFastAnimList", "_WalkActivesToCursor", "ComputeLights",
    "CreateNewLocation", "CameraStandard", "CameraSaveNewStandardToFile", "CameraLoadStandardFromFile",
    "AddGUI", "GUIVisible", "GUIIsModal", "GUIClear", "GUIChangeVisible", "ObjEvSetOneImageAlpha",
    "ObjEvImageFHeight", "GUIActMemoSetText", "GUIActMemoAddText", "GUIActMemoSetFont", "GUISetActMemo",
    "GUIEnableUpdate", "GUIEnableRender", "CutFileExt", "MapEnable", "RunMode", "TraceActor", "FreePoints",
    "GUISetAct", "GUISetObjText", "GUIObjText", "GUIEditMaxWidthFactor", "GUIOnChangeVis", "GUISetRender",
    "GUIRender", "IsFileInDir", "ExtractFileExt", "ExtractFileName", "StrCutSubStr", "GetGroupsTxr",
    "SetActGroupTxr", "CreateDevObj", "SetDevObjName", "DevSoundPointVolume", "DevSoundPointReach",
    "DevSoundPointEnabled", "DevFxPointEnabled", "DevLightPointColor", "DevLightPointRange",
    "DevLightPointDynamic", "ScreenShot", "SaveGroup", "LoadGroup", "WaterColor", "SmokeColor",
    "LoadRandomItemDefs", "LoadCursors", "SetCursor", "UseMedKit", "UseBattery", "ActFrameTime",
    "SetDefCursor", "SetOnLowLife", "SetOnLowEnergy", "GetFilesDescription", "PlayMDLAnim", "MDLTexture",
    "EnableParticle", "EnableTEObj", "EnableFxPoint", "SoundPlay", "SoundStop", "SoundPause", "SoundIsPlaying",
    "SoundFade", "SetStepSound", "AddToAcceptPath", "SubFromAcceptPath", "SetObjName", "GetTrnId",
    "CountGameObjects", "RepairMode", "ObjEvGUISetVis", "AddQuest", "AddDialogs", "AddFaces", "AddBalloons",
    "TrnName", "TrnBioName", "TrnMusic", "MapBkgTexture", "MapBkgAlpha", "MapBkgRot90", "AddTrnVisited",
    "ClearTrnVisited", "ListTrnVisited", "AddTrnAvailable", "ClearTrnAvailable", "ListTrnAvailable",
    "ListQuests", "ReloadQuest", "ActivateQuest", "GloryQuest", "FailQuest", "ListDialogs", "ReloadDialog",
    "ActivateDialog", "HeroGUIVis", "HeroGUIChangeVis", "Gamma", "TrnObjName", "AddItemsToShop",
    "RemoveItemsFromShop", "TrnPersistent", "TrnAvailable", "SoundsClear", "OpenALVolume", "TeleportActive",
    "TeleportDest", "TeleportStart", "TeleportDo", "TeleportEnd", "_TeleportEnd", "TeleportQuick",
    "TeleportID", "AddLayers", "ObjectsInArea", "StartGame", "EndGame", "LoadGame", "SaveGame", "AiWalking",
    "LocalText", "FileToStr", "SetGUIImage", "GetSaveDir", "CreateUser", "ActUser", "GetUsersList",
    "UserByDir", "GetGameInfo", "DynamicLights", "GetDisplayModes", "GetDisplayMode", "SetDisplayMode",
    "ShadowsType", "FxType", "Difficulty", "AutoSave", "Cheat", "Fsaa",
};
// clang-format on

// The engine's functions, registered by the script host at start: vectors and projections,
// render states, colours and drawing, sprites and fonts, backgrounds, bitmaps and cameras,
// particles, snow and rain, sound, music and speech, and the small engine functions.
// clang-format off
const char* const kEngineFunctions[] = {
    "Vector", "VectorAdd", "VectorSub", "VectorMid", "VectorScale", "DotProduct", "CrossProduct",
    "VectorLength", "VectorNormalize", "VectorUnify", "VectorNegate", "VectorEquals", "VectorRotX",
    "VectorRotY", "VectorRotZ", "Distance", "GetFPS", "ScreenWidth", "ScreenHeight", "BitDepth",
    "ReloadAllTextures", "MapWorldToScreen", "MapScreenToWorld", "MapBkgToWorld", "MapWorldToBkg", "Pick",
    "GetCamPos", "SetRenderState", "SetBlending", "SetAmbientLight", "SetVertexColor", "RGBA", "RGBAToTab",
    "HUDBegin", "HUDEnd", "DrawLine", "DrawMarker", "DrawTriangle", "DrawRectangle", "DrawBillboard",
    "DrawCross", "CreateSprite", "SprLoad", "SprNumFrames", "SprWidth", "SprHeight", "SprSetCurrentFrame",
    "CreateFont", "DrawText", "GetTextWidth", "GetFontHeight", "GetFontOffset", "FontFilterPrefer", "BkgLoad",
    "BkgFree", "BkgSetViewport", "BkgGetViewport", "BkgBitmapWidth", "BkgBitmapHeight", "BkgDraw1", "BkgDraw2",
    "BkgLoadAnimFrame", "BkgDrawAnimFrame", "BkgSetClearColor", "LoadBitmap", "SaveBitmap", "SetBkgBitmap",
    "SetBkgOrigin", "BitmapWidth", "BitmapHeight", "GetScreenBitmap", "LoadCamera", "SetViewport", "SetCamera",
    "CreateParticle", "ParStart", "ParUpdate", "ParFillBuffer", "ParRender", "ParSetOpacity", "ParEnable",
    "AddStaticParticle", "RemoveAllStaticParticles", "CreatePartEffect", "RemovePartEffect", "CreateSnow",
    "SnowStart", "SnowSetFrequency", "SnowUpdate", "SnowRender", "CreateRain", "RainStart", "RainSetFrequency",
    "RainSetColor", "RainUpdate", "RainRender", "CHECK", "Clear", "SoundOff", "SoundOn", "SaveLastMusic",
    "RestoreLastMusic", "PlayMusic", "SetMusicVolume", "StopMusic", "IsMusicPlaying", "FadeOutMusic",
    "OutFadeMusic", "SetVolume", "SetPan", "PlaySpeak", "StopSpeak", "IsSpeakPlaying", "PlaySound",
    "PlaySoundLooped", "SwapSoundChannels", "StopSound", "IsPlaying", "SetGlobalVolume",
    "SetGlobalMusicVolume", "SetGlobalMusicFade", "EnableWater", "SetWaterFollow", "DisableWater",
    "WaterToZBuffer",
};
// clang-format on

// The script host's own functions (errors, printing, files, tasks, messages, the timer, the
// keyboard and mouse, the profiler and the cut-scene flags), the collision solids' and the cloth's.
// clang-format off
const char* const kHostFunctions[] = {
    "_ALERT", "print", "dofile", "dostring", "CreateTask", "RemoveTask", "RemoveAllTasks", "RestoreTask",
    "BeginTask", "EndTask", "NextTask", "FindTask", "GetNumTasks", "GetTaskName", "EnableTasks", "MsgBox",
    "ResetTimer", "Exit", "KbdIs", "KbdStruck", "KbdGetStruck", "KbdReset", "KbdUseMB", "MouseIs",
    "MouseStruck", "MouseDblClk", "MouseGetXY", "MouseSetXY", "MouseReset", "ProfEnter", "ProfLeave",
    "Cutscene", "Choice", "CDOLoad", "CDOFree", "CDORayCol", "CDOSetState", "CDOGetState", "ClothUpdate",
    "ClothRender", "ClothInit", "ClothStop", "ClothCalcNormals",
};
// clang-format on

// A main script whose task writes "missing.txt" once the game runs its frames (the cloth's
// functions are registered after the main script): each name above that is not a function, one
// a line.
std::string CheckScript()
{
    std::string script = "function Check()\nNextTask()\nlocal missing = \"\"\n";
    auto check = [&script](const auto& names) {
        for (const char* name : names)
            script += std::string("if type(") + name + ") ~= \"function\" then missing = missing .. \"" + name +
                      "\\n\" end\n";
    };
    check(kGameFunctions);
    check(kEngineFunctions);
    check(kHostFunctions);
    script += "writeto(\"missing.txt\")\nwrite(missing)\nwriteto()\nExit()\nend\nCreateTask(\"Check\")\n";
    return script;
}

} // namespace registeredfunctions

class RegisteredFunctionsGame : public e2e::GameDirectory {};

TEST_F(RegisteredFunctionsGame, EveryScriptFunctionIsRegistered)
{
    namespace names = registeredfunctions;
    EXPECT_EQ(std::size(names::kGameFunctions) + std::size(names::kEngineFunctions) + std::size(names::kHostFunctions),
              466u);
    const e2e::RunResult r = RunCleanScript(names::CheckScript());
    ASSERT_TRUE(Exists("missing.txt")) << r.log;
    EXPECT_EQ(testutil::ReadFile(dir / "missing.txt"), "") << "functions not registered";
}
