// The runtime script functions the engine core offers to every script: task control, message
// box, timer reset and exit, keyboard and mouse queries, script-side profiling, the cutscene and
// choice switches, and the two routines that read and write script vectors.
//
// Script values follow the classic conventions: truth is "not nil"; these functions return the
// number 1 for true and nil for false.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"
#include "core/script/EnginePort.h"

struct lua_State;
namespace platform {
class Window;
}

// Read by the frame update: set by the script functions `Cutscene` and `Choice`.
extern bool cutsceneFlag;
extern bool choiceFlag;

// Reads a script vector: a table with the fields x, y and z at index, or three numbers at index,
// index + 1 and index + 2 (which needs argCount >= index + 2). Numbers and numeric strings count;
// anything else fails. out is (0, 0, 0) first and holds what was read. A table is read raw: its
// tag methods do not run (no script code runs while a native function reads its arguments).
bool GetScriptVector(lua_State* L, Vector3d& out, int index, int argCount);
// Sets the fields x, y and z, in that order, of the table on top of the stack.
void PushScriptVector(lua_State* L, const Vector3d& v);

// What the runtime functions need of the engine goes through its port (core/script/EnginePort.h).

// The key code a script key name stands for; -1 for a name that is not a key name.
// Digits and lower-case letters name themselves; the one-character names of blank, ', comma,
// -, ., /, ;, =, [, \, ] and ` name the key with that character's code; other names come from
// the keyboard's name table.
int ScriptKeyCode(const char* name);
// The button mask of a script button name ("anybutton" 0, "lbutton" 1, "rbutton" 2, "mbutton" 4,
// "wheelup" 8, "wheeldown" 16); -1 for any other name.
int ScriptButtonMask(const char* name);

// A script number truncated to a 32-bit integer (NaN gives 0; out-of-range values saturate).
std::int32_t ScriptNumberToInt(double number);

// Registers the task and runtime group (CreateTask ... ProfLeave). Called by the host at start.
void RegisterRuntimeFunctions(lua_State* L);
// Registers `Cutscene` and `Choice`. Called by the host at start.
void RegisterCutsceneFunctions(lua_State* L);

// The script functions, for direct registration and tests.
namespace runtimefn {
int MsgBox(lua_State* L);
int ResetTimer(lua_State* L);
int Exit(lua_State* L);
int KbdIs(lua_State* L);
int KbdStruck(lua_State* L);
int KbdGetStruck(lua_State* L);
int KbdReset(lua_State* L);
int KbdUseMB(lua_State* L);
int MouseIs(lua_State* L);
int MouseStruck(lua_State* L);
int MouseDblClk(lua_State* L);
int MouseGetXY(lua_State* L);
int MouseSetXY(lua_State* L);
int MouseReset(lua_State* L);
int ProfEnter(lua_State* L);
int ProfLeave(lua_State* L);
int Cutscene(lua_State* L);
int Choice(lua_State* L);
} // namespace runtimefn
