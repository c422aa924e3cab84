// The game's location lists as the scripts see them: the visited locations (AddTrnVisited,
// ClearTrnVisited, ListTrnVisited) and the available travel destinations (AddTrnAvailable,
// ClearTrnAvailable, ListTrnAvailable).
//
// A name left out defaults to the file's name without directory and extension; the biome of an
// available entry is the part of its name before the first "_" (none without one). Names of any
// length are taken whole. Without a game the functions change nothing and list nothing.
//
// The lists are saved with the game, and a save naming a location outside the game directory is
// refused: AddTrnVisited and AddTrnAvailable refuse such a file at the call (a script error, the
// lists unchanged), so that a mod's wrong path never costs the player his saves.
#include <lua.hpp>

#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "core/text/Local.h"
#include "game/Game.h"
#include "location/LocationPath.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/game/ScriptGameFunctions.h"

namespace {

// The name argument at 1 when it is a string, else the default from the file.
std::string NameOr(const ScriptArgs& args, const char* file)
{
    if (args.Type(1) == LUA_TSTRING) return args.String(1);
    return DefaultLocationName(file);
}

// Sets t[key] = text on the table at the top of the stack.
void SetField(lua_State* L, const char* key, const char* text)
{
    lua_pushstring(L, key);
    lua_pushstring(L, text);
    lua_rawset(L, -3);
}

// {name, nameVis}: nameVis is the location's localised name ("trnName.<name>"), left out when the
// language has none. Available entries add their biome as bio.
template <typename Entry, typename Extra>
int PushList(lua_State* L, const std::vector<Entry>& entries, Extra extra)
{
    lua_newtable(L);
    int index = 1;
    for (const Entry& entry : entries) {
        lua_newtable(L);
        SetField(L, "name", entry.name.c_str());
        const std::string key = "trnName." + entry.name;
        if (const char* shown = localStrings.Get(key.c_str(), true)) SetField(L, "nameVis", shown);
        extra(L, entry);
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

// The location file of argument 2; a script error for one outside the game directory.
const char* LocationFileArg(const ScriptArgs& args)
{
    const char* file = args.String(2);
    if (!IsLocationPathInside(file))
        ScriptRaiseError(args.State(), "%s: the location \"%s\" lies outside the game directory", args.Function(),
                         file);
    return file;
}

int AddTrnVisited(lua_State* L)
{
    const ScriptArgs args(L, "AddTrnVisited");
    const char* file = LocationFileArg(args);
    const std::string name = NameOr(args, file);
    if (Game* game = TheGame()) game->AddTrnVisited(name.c_str(), file, 0);
    return 0;
}

int ClearTrnVisited(lua_State* /*L*/)
{
    if (Game* game = TheGame()) game->ClearTrnVisited();
    return 0;
}

int ListTrnVisited(lua_State* L)
{
    static const std::vector<VisitedLocation> none;
    const Game* game = TheGame();
    return PushList(L, game ? game->Visited() : none, [](lua_State*, const VisitedLocation&) {});
}

int AddTrnAvailable(lua_State* L)
{
    const ScriptArgs args(L, "AddTrnAvailable");
    const char* file = LocationFileArg(args);
    const std::string name = NameOr(args, file);
    const std::optional<std::string> biome = BiomeOfName(name);
    if (Game* game = TheGame()) game->AddTrnAvailable(name.c_str(), file, biome ? biome->c_str() : nullptr);
    return 0;
}

int ClearTrnAvailable(lua_State* /*L*/)
{
    if (Game* game = TheGame()) game->ClearTrnAvailable();
    return 0;
}

int ListTrnAvailable(lua_State* L)
{
    static const std::vector<AvailableLocation> none;
    const Game* game = TheGame();
    return PushList(L, game ? game->Available() : none, [](lua_State* S, const AvailableLocation& entry) {
        if (entry.biome) SetField(S, "bio", entry.biome->c_str());
    });
}

// clang-format off
const ScriptFunctionEntry kLocationListFunctions[] = {
    {"AddTrnVisited", AddTrnVisited},
    {"ClearTrnVisited", ClearTrnVisited},
    {"ListTrnVisited", ListTrnVisited},
    {"AddTrnAvailable", AddTrnAvailable},
    {"ClearTrnAvailable", ClearTrnAvailable},
    {"ListTrnAvailable", ListTrnAvailable},
};
// clang-format on

} // namespace

void RegisterLocationListScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kLocationListFunctions); }
