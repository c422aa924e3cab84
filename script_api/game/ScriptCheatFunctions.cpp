// The developer cheat command `Cheat` (command): runs the command when the argument is a string
// (RunCheatCommand: the four cheat switches and the hero's resurrection); any other argument, or
// none, does nothing. It returns nothing.
#include <lua.hpp>

#include "game/Cheats.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/game/ScriptGameFunctions.h"

namespace {

int Cheat(lua_State* L)
{
    // A number is not taken as a command text.
    if (lua_gettop(L) >= 1 && lua_type(L, 1) == LUA_TSTRING) RunCheatCommand(lua_tostring(L, 1));
    return 0;
}

const ScriptFunctionEntry kCheatFunctions[] = {
    {"Cheat", Cheat},
};

} // namespace

void RegisterCheatScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kCheatFunctions); }
