// Mouse cursor script functions: the cursor window's file, the cursor image shown now and the
// default cursor the engine puts back every frame. A cursor file LoadCursors cannot use (as
// AddGUI's window files) is its script error, and the cursors stay as they were.
#include <cstdio>

#include "core/engine/Engine.h"
#include "core/script/ScriptArgs.h"
#include "gui/GuiControl.h"
#include "gui/GuiManager.h"
#include "script_api/ScriptApiGroups.h"

namespace {

int LoadCursors(lua_State* L)
{
    const ScriptArgs args(L, "LoadCursors");
    const char* file = args.String(1);
    // Read once on its own first: a file that is refused leaves the cursors as they were.
    {
        GuiWindow trial;
        trial.LoadFile(file);
    }
    GuiWindow& cursor = guiManager.CursorWindow();
    cursor.Free();
    cursor.LoadFile(file);
    cursor.Layout(guiManager.ScreenSize(), true);
    return 0;
}

int SetCursor(lua_State* L)
{
    const ScriptArgs args(L, "SetCursor");
    guiManager.SetCursorImage(args.String(1));
    return 0;
}

// The name is cut to the engine's buffer (31 characters); without a string it is emptied, which
// hides the cursor images from the next frame on.
int SetDefCursor(lua_State* L)
{
    const ScriptArgs args(L, "SetDefCursor");
    const char* name = args.Type(1) == LUA_TSTRING ? args.String(1) : "";
    std::snprintf(cursorName, sizeof cursorName, "%s", name);
    return 0;
}

// clang-format off
const ScriptFunctionEntry kGuiCursorFunctions[] = {
    {"LoadCursors", LoadCursors, kReadsFiles}, {"SetCursor", SetCursor}, {"SetDefCursor", SetDefCursor},
};
// clang-format on

} // namespace

void RegisterGuiCursorScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kGuiCursorFunctions); }
