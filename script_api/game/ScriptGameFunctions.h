// The game's script functions over game objects (script_api/game/): the object-method dispatcher
// `go`, the registry the object arguments of every script function are looked up in, and the
// game-object functions.
#pragma once

#include <optional>
#include <string>

struct lua_State;

// The native path that a script's path to the save directory or below it reads
// ("save\user_0\*.sav", "save\user_0\save_0000_image.tga": the save directory named as
// GetSaveDir names it lies below the user's save root, not in the game directory). None for any
// other path, for one that leads out of the roots (a symlink) and without a game: such a path
// is the game directory's.
std::optional<std::string> NativeScriptSavePath(const std::string& path);

// Makes the active location's object registry the one script functions find objects in
// (SetScriptObjectRegistry), then registers `go`.
void RegisterGoScriptFunctions(lua_State* L);

// The game-object functions: CreateObject ... _WalkActivesToCursor (create, find, list, inspect,
// move, turn, animate and remove the objects of the active location).
void RegisterGameObjectScriptFunctions(lua_State* L);

// The developer cheat command Cheat.
void RegisterCheatScriptFunctions(lua_State* L);

// The quest and dialog functions: AddQuest, AddDialogs, AddFaces, AddBalloons, ListQuests,
// ReloadQuest, ActivateQuest, GloryQuest, FailQuest, ListDialogs, ReloadDialog, ActivateDialog.
void RegisterQuestScriptFunctions(lua_State* L);

// The visited and available location lists: AddTrnVisited ... ListTrnAvailable.
void RegisterLocationListScriptFunctions(lua_State* L);

// The game-flow functions StartGame, EndGame, AutoSave, _Teleport, PlayIntroAvi, GCEditor and
// MainTheme.
void RegisterGameFlowScriptFunctions(lua_State* L);

// The display and quality settings: DynamicLights, GetDisplayModes, GetDisplayMode,
// SetDisplayMode, ShadowsType, Fsaa.
void RegisterSettingsScriptFunctions(lua_State* L);

// The save-game and user functions SaveGame, LoadGame, GetSaveDir, CreateUser, ActUser,
// UserByDir, GetUsersList, GetGameInfo, and the screen picture SaveScreenToFile.
void RegisterSaveGameScriptFunctions(lua_State* L);
