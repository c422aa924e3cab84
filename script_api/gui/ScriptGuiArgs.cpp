/*
 * Turns Lua arguments into flags, windows and controls; ControlArg finds its window through
 * WindowArg, so it too can change scriptCurrentWindow, which GUISetAct also sets.
 */
#include "script_api/gui/ScriptGuiArgs.h"

#include <lua.hpp>

#include "core/script/ScriptArgs.h"
#include "gui/GuiControl.h"
#include "gui/GuiManager.h"

namespace gui_args {

bool IsFlag(const ScriptArgs& args, int i)
{
    const int type = args.Type(i);
    return type == LUA_TNUMBER || (type == LUA_TBOOLEAN && lua_toboolean(args.State(), i) != 0);
}

bool Flag(const ScriptArgs& args, int i, bool fallback)
{
    if (!IsFlag(args, i)) return fallback;
    // A boolean that passed IsFlag is true; false has already returned the fallback, so false with
    // fallback true gives true.
    return args.Type(i) == LUA_TBOOLEAN || args.Number(i) != 0.0;
}

int PushFlagOrNothing(lua_State* L, bool flag)
{
    if (!flag) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

GuiWindow* WindowArg(const ScriptArgs& args, int i)
{
    const char* name = args.String(i);
    if (scriptCurrentWindow && scriptCurrentWindow->name == name) return scriptCurrentWindow;
    // A failed lookup stores null, so the next call searches again whatever its name.
    scriptCurrentWindow = guiManager.FindWindow(name);
    return scriptCurrentWindow;
}

GuiControl* ControlArg(const ScriptArgs& args)
{
    GuiWindow* window = WindowArg(args, 1);
    if (!window) return nullptr;
    return window->FindControl(args.String(2), 0);
}

} // namespace gui_args
