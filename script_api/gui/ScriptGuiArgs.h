// The argument conventions the GUI's script functions share: a flag counts only when it is a
// number (true from a 5.1 library reads as 1) and is set when that number is not 0; a flag result
// is 1 or nil. Windows are named by string and looked up through the scripts' current window, so a
// script that works on one window pays one lookup.
#pragma once

struct lua_State;
class GuiControl;
class GuiWindow;
class ScriptArgs;

namespace gui_args {

// The argument at i is a number (or true).
bool IsFlag(const ScriptArgs& args, int i);
// The flag at i: its number is not 0; fallback when it is not a number.
bool Flag(const ScriptArgs& args, int i, bool fallback);
// Pushes 1 for true and nothing for false.
int PushFlagOrNothing(lua_State* L, bool flag);

// The live window named by argument i (a string or number, else the argument error): the scripts' current
// window when its name is exactly that, else the manager's lookup, which becomes the current
// window (possibly none). Null when no live window has that name.
GuiWindow* WindowArg(const ScriptArgs& args, int i);
// The control named by argument 2 in the window named by argument 1 (any kind, names compared
// without regard to case). Null when there is no such window (argument 2 is then not looked at)
// or no such control; argument 2 neither a string nor a number is the argument error.
GuiControl* ControlArg(const ScriptArgs& args);

} // namespace gui_args
