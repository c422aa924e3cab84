// The text-object script functions: TOAdd fills the program's table of id and text pairs, TOSort
// sorts it by text and TOFind answers the id of a text (the table is script_api/ScriptObjectArgs.h's
// TOTable).
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"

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

const ScriptFunctionEntry kTextObjectFunctions[] = {
    {"TOAdd", TOAdd},
    {"TOSort", TOSort},
    {"TOFind", TOFind},
};

} // namespace

void RegisterTextObjectScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kTextObjectFunctions); }
