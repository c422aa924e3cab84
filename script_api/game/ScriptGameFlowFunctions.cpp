// The game-flow script functions: starting and ending a game, the automatic-save switch, the
// travel to a named place of another location and the intro video.
//
//   StartGame(name)        starts a new game at the location of that file key; error 1 without
//                          a string
//   EndGame([now])         a number other than 0 ends the game at once (as a request),
//                          anything else in the game's turn; no result
//   AutoSave([flag])       with a number sets the switch; 1 while on, else nil
//   _Teleport(loc, target) travels in the game's turn to the location, arriving at the named
//                          developer object; nothing when already there; errors 1 and 2
//   PlayIntroAvi()         plays the intro video of the rules
//   GCEditor([flag])       with a number sets the editor mode (a started game then loads its
//                          location at once, without the intro); 1 while on, else nil
//   MainTheme()            nil: the game has no main theme of its own to report (the rules'
//                          "mainTheme" is the music the game itself plays after the outro)
//
// StartGame, EndGame and _Teleport are requests of the game (game/RequestQueue.h holds their
// rule: when they run, in what order, what they keep). Without a game object they do nothing.
// StartGame and _Teleport read the location they lead to first: one that cannot be read is their
// script error, and the game played goes on.
#include <lua.hpp>

#include <string>

#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "game/Game.h"
#include "location/LocationFileCheck.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/game/ScriptGameFunctions.h"

namespace {

int StartGame(lua_State* L)
{
    const ScriptArgs args(L, "StartGame");
    const std::string key = args.String(1);
    Game* game = TheGame();
    if (!game) return 0;
    // The running game is freed for the new one: a first location that cannot be read is
    // refused before that.
    std::string why;
    if (!CheckLocationFile(key.c_str(), 0, 0, &why)) ScriptRaiseError(L, "StartGame: %s", why.c_str());
    game->RequestStart(key);
    return 0;
}

int EndGame(lua_State* L)
{
    const ScriptArgs args(L, "EndGame");
    Game* game = TheGame();
    if (!game) return 0;
    game->RequestEnd(IsNumberArg(args, 1) && args.Number(1) != 0.0);
    return 0;
}

int AutoSave(lua_State* L)
{
    const ScriptArgs args(L, "AutoSave");
    Game* game = TheGame();
    if (!game) return 0;
    if (IsNumberArg(args, 1)) game->SetAutoSaveEnabled(args.Number(1) != 0.0);
    if (game->AutoSaveEnabled())
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

int Teleport(lua_State* L)
{
    const ScriptArgs args(L, "_Teleport");
    if (args.Type(1) != LUA_TSTRING) args.Error(1);
    if (args.Type(2) != LUA_TSTRING) args.Error(2);
    Game* game = TheGame();
    if (!game) return 0;
    // A destination not loaded is read when the travel comes: one that cannot be read is refused
    // now, while the script can hear of it.
    const char* destination = args.String(1);
    std::string why;
    if (!game->FindLoadedLocation(destination, nullptr) && !CheckLocationFile(destination, 0, 0, &why))
        ScriptRaiseError(L, "_Teleport: %s", why.c_str());
    game->Travel().Request(destination, args.String(2), false);
    return 0;
}

int PlayIntroAvi(lua_State* /*L*/)
{
    if (Game* game = TheGame()) game->PlayIntro();
    return 0;
}

int GCEditor(lua_State* L)
{
    const ScriptArgs args(L, "GCEditor");
    Game* game = TheGame();
    if (!game) return 0;
    if (IsNumberArg(args, 1)) game->editorMode = args.Number(1) != 0.0;
    return PushFlagResult(L, game->editorMode);
}

// Nothing gives the game a main theme of its own; the rules' theme belongs to the outro.
int MainTheme(lua_State* L)
{
    lua_pushnil(L);
    return 1;
}

// clang-format off
const ScriptFunctionEntry kGameFlowFunctions[] = {
    {"StartGame", StartGame},
    {"EndGame", EndGame},
    {"AutoSave", AutoSave},
    {"_Teleport", Teleport},
    {"PlayIntroAvi", PlayIntroAvi},
    {"GCEditor", GCEditor},
    {"MainTheme", MainTheme},
};
// clang-format on

} // namespace

void RegisterGameFlowScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kGameFlowFunctions); }
