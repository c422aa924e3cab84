// The save-game and user script functions, and the screen picture:
//
//   SaveGame(title [, file [, localised]])  saves the game (without a file: the next free
//                                           save_nnnn.sav of the current user); 1 or nil,
//                                           in a task once the files are written (the
//                                           frames go on meanwhile); a save that waits for
//                                           its turn answers 1 once taken
//   LoadGame([file])                        loads that save, or the newest of the current user;
//                                           1 or nil, in a task once the load ran; a load that
//                                           waits for its turn answers 1 once taken
//   GetSaveDir([user])                      the current user's or the save directory, with "\"
//   CreateUser(name [, makeCurrent])        the new user's directory, or nothing
//   ActUser()                               the current user's name and directory (nil each)
//   UserByDir(dir [, makeCurrent])          the name of the user of that directory, or nothing
//   GetUsersList([excludeCurrent])          {{name, dirName} ...} and their number
//   GetGameInfo(file)                       {time, sec, min, hour, mday, mon, year, name,
//                                           place, unreadable}; time in seconds with the save's
//                                           fraction of a second; place, only for a save the
//                                           game titled itself (the automatic save, whose title
//                                           is the same every time): the file stem of the
//                                           location it was made in ("ruins"), read from the
//                                           save; unreadable, only for a save LoadGame would
//                                           refuse: why (damaged, values no game reaches)
//   SaveScreenToFile(file [, w, h, flag])   a TGA picture of the screen, w x h (0: the
//                                           screen's size; a size above 8192 or below 0 is an
//                                           argument error)
//
// Flags count only when they are numbers (true when not 0); makeCurrent, user and excludeCurrent
// default to 1. Paths are the scripts' save paths ("save\user_0\save_0000.sav"): a path that leads
// out of the save directory is refused with a message (Game::NativeSavePath). SaveGame and
// LoadGame are requests of the game (game/RequestQueue.h holds their rule and their answers).
// Without a game object the game functions do nothing.
#include <lua.hpp>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/Console.h"
#include "core/io/FileUtil.h"
#include "core/io/Stream.h"
#include "core/script/ScriptArgs.h"
#include "core/script/Tasks.h"
#include "core/text/Local.h"
#include "game/Game.h"
#include "game/save/GameInfo.h"
#include "game/save/GameState.h"
#include "game/save/SaveScreenThumbnail.h"
#include "platform/PathResolver.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/game/ScriptGameFunctions.h"

namespace {

bool FlagArg(const ScriptArgs& args, int index, bool fallback)
{
    return args.Type(index) == LUA_TNUMBER ? args.Number(index) != 0.0 : fallback;
}

int PushTruth(lua_State* L, bool value)
{
    if (value)
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

void PushOptional(lua_State* L, const std::optional<std::string>& text)
{
    if (text)
        lua_pushlstring(L, text->data(), text->size());
    else
        lua_pushnil(L);
}

// The answer of a load or a save asked of the game (game/RequestQueue.h): a script task waits for
// it as it waits in NextTask (the frames go on while the request waits for its turn and while a
// save's files are written and synced); a task cannot wait inside the engine's work, nor can any
// other caller: there a request that ran at once answers its result, and one that waits for its
// turn answers that it was taken.
int PushAnswer(lua_State* L, Game& game, const std::optional<SaveGames::Ticket>& ticket, ScriptTask* waiting)
{
    if (!ticket) return PushTruth(L, false);
    if (!waiting && ticket->waits) return PushTruth(L, true);
    std::optional<bool> outcome = game.Saves().Answer(ticket->id);
    while (!outcome && waiting) {
        waiting->Yield();
        outcome = game.Saves().Answer(ticket->id);
    }
    return PushTruth(L, outcome.value_or(false));
}

// The running script task when it may wait here, else null.
ScriptTask* TaskThatMayWait()
{
    ScriptTask* task = RunningScriptTask();
    return task && task->MayWait() ? task : nullptr;
}

int SaveGame(lua_State* L)
{
    const ScriptArgs args(L, "SaveGame");
    const std::string title = args.String(1);
    const bool localised = FlagArg(args, 3, false);
    Game* game = TheGame();
    if (!game) return 0;
    const bool numbered = args.Type(2) != LUA_TSTRING;
    const std::optional<std::string> file =
        numbered ? game->Saves().NewSaveName() : std::optional<std::string>(args.String(2));
    if (!file) return PushTruth(L, false);
    ScriptTask* task = TaskThatMayWait();
    return PushAnswer(
        L, *game, game->Saves().RequestSave(SaveGames::SaveRequest{*file, title, localised, numbered}, task != nullptr),
        task);
}

int LoadGame(lua_State* L)
{
    const ScriptArgs args(L, "LoadGame");
    Game* game = TheGame();
    if (!game) return 0;
    // Without a file: the newest save when the load's turn comes.
    std::optional<std::string> file;
    if (args.Type(1) == LUA_TSTRING) file = args.String(1);
    ScriptTask* task = TaskThatMayWait();
    return PushAnswer(L, *game, game->Saves().RequestLoad(file, task != nullptr), task);
}

int GetSaveDir(lua_State* L)
{
    const ScriptArgs args(L, "GetSaveDir");
    Game* game = TheGame();
    if (!game) return 0;
    const std::string dir = game->Saves().GetSaveDir(FlagArg(args, 1, true));
    lua_pushlstring(L, dir.data(), dir.size());
    return 1;
}

int CreateUser(lua_State* L)
{
    const ScriptArgs args(L, "CreateUser");
    const std::string name = args.String(1);
    Game* game = TheGame();
    if (!game) return 0;
    const std::optional<std::string> dir = game->Saves().CreateUser(name, FlagArg(args, 2, true));
    if (!dir) return 0;
    PushOptional(L, dir);
    return 1;
}

int ActUser(lua_State* L)
{
    const ScriptArgs args(L, "ActUser");
    Game* game = TheGame();
    if (!game) return 0;
    PushOptional(L, game->Saves().UserName());
    PushOptional(L, game->Saves().UserDir());
    return 2;
}

int UserByDir(lua_State* L)
{
    const ScriptArgs args(L, "UserByDir");
    const std::string dir = args.String(1);
    Game* game = TheGame();
    if (!game) return 0;
    const std::optional<std::string> name = game->Saves().UserByDir(dir, FlagArg(args, 2, true));
    if (!name) return 0;
    PushOptional(L, name);
    return 1;
}

int GetUsersList(lua_State* L)
{
    const ScriptArgs args(L, "GetUsersList");
    Game* game = TheGame();
    if (!game) return 0;
    std::vector<UserEntry> users;
    const int count = game->Saves().GetUsersList(users, FlagArg(args, 1, true));
    lua_newtable(L);
    int index = 0;
    for (const UserEntry& user : users) {
        lua_newtable(L);
        lua_pushlstring(L, user.name.data(), user.name.size());
        lua_setfield(L, -2, "name");
        lua_pushlstring(L, user.directory.data(), user.directory.size());
        lua_setfield(L, -2, "dirName");
        lua_rawseti(L, -2, ++index);
    }
    lua_pushnumber(L, count);
    return 2;
}

// The save's file name without directory and extension.
std::string BareName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

void SetField(lua_State* L, const char* name, double value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
}

// The file stem of the location a save was made in (its game state's active location), read from
// the save at the native path; none when the file cannot be read back whole or names none.
std::optional<std::string> SavedPlace(const std::string& native)
{
    FileStream file;
    if (file.Open(native.c_str(), 'r') != kStreamOk) return std::nullopt;
    const std::string text = file.ReadAll();
    file.Close();
    GameState state;
    if (!state.ReadText(text, native.c_str(), nullptr) || !state.ActiveName()) return std::nullopt;
    std::string stem = BareName(state.ActiveName());
    if (stem.empty()) return std::nullopt;
    return stem;
}

int GetGameInfo(lua_State* L)
{
    const ScriptArgs args(L, "GetGameInfo");
    const std::string file = args.String(1);
    Game* game = TheGame();
    if (!game) return 0;
    std::string error;
    const std::optional<std::string> native = game->Saves().NativeSavePath(file, &error);
    std::time_t time = 0;
    double exactTime = 0.0; // with the part below the second: saves of one second keep their order
    std::optional<std::string> name;
    bool titledByTheGame = false;
    if (native) {
        GameInfo info;
        if (info.Read(SaveInfoPath(*native))) {
            time = static_cast<std::time_t>(info.time);
            exactTime = static_cast<double>(info.OrderTime(FileWriteTime(*native))) / 1e9;
            if (info.title) name = info.TitleIsKey() ? std::string(localStrings.Get(info.title->c_str())) : *info.title;
            titledByTheGame = info.title && info.TitleIsKey();
        }
        FileFindRecord record;
        if (time == 0 && FileAttributesMatch(native->c_str(), kFileAttrAll, &record) != 0) {
            time = record.writeTime;
            exactTime = static_cast<double>(time);
        }
    }
    if (!name) name = BareName(file);
    const std::optional<std::string> place = titledByTheGame && native ? SavedPlace(*native) : std::nullopt;
    // A save that cannot be loaded says so before the player picks it (the file is read and
    // checked whole; the location it goes to is not).
    const std::optional<std::string> unreadable = game->Saves().WhyNotLoadable(file);
    lua_newtable(L);
    if (time != 0) {
        std::tm t{};
        localtime_r(&time, &t);
        SetField(L, "time", exactTime);
        SetField(L, "sec", t.tm_sec);
        SetField(L, "min", t.tm_min);
        SetField(L, "hour", t.tm_hour);
        SetField(L, "mday", t.tm_mday);
        SetField(L, "mon", t.tm_mon + 1);
        SetField(L, "year", t.tm_year + 1900);
    }
    lua_pushlstring(L, name->data(), name->size());
    lua_setfield(L, -2, "name");
    if (place) {
        lua_pushlstring(L, place->data(), place->size());
        lua_setfield(L, -2, "place");
    }
    if (unreadable) {
        lua_pushlstring(L, unreadable->data(), unreadable->size());
        lua_setfield(L, -2, "unreadable");
    }
    return 1;
}

int SaveScreenToFile(lua_State* L)
{
    const ScriptArgs args(L, "SaveScreenToFile");
    const std::string file = args.String(1);
    // Sizes that are no numbers are 0 (the screen's); numbers must be sizes a screen has.
    const std::uint32_t width = args.Type(2) == LUA_TNUMBER ? PictureSideArg(args, 2) : 0;
    const std::uint32_t height = args.Type(3) == LUA_TNUMBER ? PictureSideArg(args, 3) : 0;
    SaveScreenThumbnail(file.c_str(), static_cast<int>(width), static_cast<int>(height), FlagArg(args, 4, false));
    return 0;
}

const ScriptFunctionEntry kSaveGameFunctions[] = {
    {"SaveGame", SaveGame},         {"LoadGame", LoadGame},       {"GetSaveDir", GetSaveDir},
    {"CreateUser", CreateUser},     {"ActUser", ActUser},         {"UserByDir", UserByDir},
    {"GetUsersList", GetUsersList}, {"GetGameInfo", GetGameInfo}, {"SaveScreenToFile", SaveScreenToFile},
};

} // namespace

std::optional<std::string> NativeScriptSavePath(const std::string& path)
{
    const Game* game = TheGame();
    std::optional<std::string> native = game ? game->Saves().NativeSaveDirPath(path) : std::nullopt;
    if (native && !platform::IsInsideRoots(*native)) return std::nullopt;
    return native;
}

void RegisterSaveGameScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kSaveGameFunctions); }
