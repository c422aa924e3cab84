// The script host: the engine's one Lua state, the registration of native script functions,
// userdata tags, protected calls and the reporting of script errors.
//
// Native script functions
// -----------------------
// Every native function that scripts can call is a plain `int fn(lua_State*)` registered through
// RegisterScriptFunction / PushScriptFunction. The host runs it inside one wrapper that:
//   - catches ScriptRaise (thrown by the argument reader's errors and ScriptRaiseError) and turns
//     it into a script error once every C++ frame of the native function has been left;
//   - catches the engine `Exception` and standard exceptions: an engine exception and
//     std::bad_alloc are fatal, they are recorded as the pending exception and a script error
//     unwinds the scripts; other standard exceptions become plain script errors; a function
//     registered as a loader (RegisterScriptLoader) fails with a plain script error when the
//     engine exception is a file's fault;
//   - refuses to run while a fatal exception is pending (the scripts keep unwinding).
// After the outermost protected call (ScriptCall and the helpers built on it) has returned on
// the main stack, the host rethrows the pending exception. No C++ exception ever crosses a Lua
// frame or a task's stack.
//
// Rules for native functions:
//   - never call lua_error, luaL_error, luaL_check* or luaL_arg*: they unwind with longjmp through
//     the C++ frames. Read arguments with the reader (ScriptArgs.h) and raise with
//     ScriptRaiseError instead;
//   - to call back into scripts use the door (CallScript, below; never lua_call);
//   - read the script's values raw (lua_rawget, lua_rawgeti; the argument reader does): a tag
//     method run while a native function reads its arguments is script code that may free what
//     the function has taken (the active location, an object) before it goes on;
//   - API calls that may run metamethods (lua_settable/lua_setfield on values a script made,
//     lua_concat, lua_equal, lua_lessthan) can raise a script error by longjmp and run script
//     code: hold no engine object across them, nor an object with a destructor;
//   - return the number of results pushed.
// The pending exception is also what a task hands back to the main stack (Tasks.h).
//
// Library code that catches script errors itself (the 5.1 pcall, xpcall, coroutine.resume and
// load, which the host replaces, dostring and the classic `call`) must let an unwind through:
// after its lua_pcall returns, when ScriptMustUnwind() is true, re-raise instead of returning the
// error as a value. So no script can catch its way past a fatal error or the end of its task;
// while the host closes, the host's own catching functions let every error through.
//
// Libraries: the host opens base, math, string and table, then the classic layer (OpenLua40Lib,
// with the confined io functions). The 5.1 io, os, package and debug libraries are not opened;
// `loadfile` is removed and `loadstring`/`load` refuse precompiled chunks. `newproxy` is removed
// too: no script value has a finalizer of the scripts (a `__gc` would run script code inside any
// native function that allocates).
//
// Status codes
// ------------
// Everything a script or the engine sees uses the classic numbering:
//   0 ok, 1 run-time error, 2 file error, 3 syntax error, 4 memory error, 5 error in error handling.
// Running out of script memory is fatal: the engine exception with code 3, "Not enough memory!".
#pragma once

#include "core/script/ScriptConsolePort.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "core/base/Exception.h"
#include "core/script/ScriptApiPort.h"

namespace platform {
class Settings;
}

// ------------------------------------------------------------------ the state

// The one script state; null while the host is closed.
extern lua_State* ScriptState;

// Opens the host: closes an open one first, then creates the state, sizes the task table, loads the
// macros of "data\lua_scripts\def.lua", opens the libraries and registers every script function
// of the engine core and of the installed script-API registrar. Throws Exception code 3
// "Not enough memory!" when the state cannot be created.
void StartScripting();

// Frees the macros, destroys every task, closes the state and sets ScriptState to null.
// Does nothing when already closed.
void CloseScripting();

// Limit of the bytes the script state may hold (0: no limit other than the heap). An allocation
// past it fails inside the script engine: the script gets its memory error, which pcall and its
// kin cannot swallow, and the host then throws Exception code 3 "Not enough memory!", so a
// script that allocates without end ends the game with that message instead of growing until
// the system kills it. Takes effect at once; kDefaultScriptMemoryLimit until set.
constexpr std::size_t kDefaultScriptMemoryLimit = std::size_t{1} << 30; // 1 GiB
void SetScriptMemoryLimit(std::size_t bytes);
std::size_t GetScriptMemoryLimit();
std::size_t GetScriptMemoryUsed();

// The limit the settings ask for: DWORD "ScriptMemoryMB" of "Software\Tolvaren\Kesh", in
// mebibytes (0: no limit); kDefaultScriptMemoryLimit when the value is missing or not a DWORD.
inline constexpr const char* kScriptSettingsKey = "Software\\Tolvaren\\Kesh";
std::size_t ScriptMemoryLimitSetting(const platform::Settings& settings);

// ------------------------------------------------------------------ status codes

enum : int {
    kScriptOk = 0,
    kScriptRunError = 1,
    kScriptFileError = 2,
    kScriptSyntaxError = 3,
    kScriptMemoryError = 4,
    kScriptHandlerError = 5,
};

// Translates a status of the script engine (LUA_ERRRUN ...) into the classic numbering above.
int ScriptStatusFromLua(int luaStatus);
// "ok", "run-time error", "file error", "syntax error", "memory error", "error in error handling";
// "unknown error" for anything else.
const char* ScriptStatusName(int status);

// ------------------------------------------------------------------ console

// The console the host prints into and whose state it reads and sets: ports::ScriptConsole()
// (core/script/ScriptConsolePort.h). Null prints an empty line.
void ScriptConsolePrint(const char* text);
int GetScriptConsoleState();
void SetScriptConsoleState(int state);

// ------------------------------------------------------------------ registration

using ScriptFunction = int (*)(lua_State* L);

// Sets the global `name` to fn, run through the host's wrapper.
void RegisterScriptFunction(lua_State* L, const char* name, ScriptFunction fn);
// The same for a function that reads files a script names. A file's fault (IsFileFault: missing,
// damaged, outside the game directory) is not fatal there: the call fails with the script error
// "<source>:<line>: <name>: <message>" (the script line that called, as ScriptRaiseError has
// it), which pcall catches and which otherwise halts the scripts as any script error does. Such a function must leave
// nothing half-built when its load throws: what it read is dropped and what was there before stays (or is left as the
// function's own documentation says). Every other engine exception stays fatal.
void RegisterScriptLoader(lua_State* L, const char* name, ScriptFunction fn);
// Pushes fn, run through the host's wrapper (for table fields and tag methods).
void PushScriptFunction(lua_State* L, ScriptFunction fn);
// Sets field `name` of the table at tableIndex to fn (wrapped).
void SetScriptTableFunction(lua_State* L, int tableIndex, const char* name, ScriptFunction fn);

// The groups of script-API functions and the port that registers them: core/script/ScriptApiPort.h.

// ------------------------------------------------------------------ tags and userdata

// Userdata tags are metatables kept in the registry. The numbers are the classic ones: 0 is the
// plain userdata of no tag, 1 to 5 are the tags of nil, numbers, strings, plain tables and
// functions, and tags made by ScriptNewTag count from 6. A tag check compares metatables. Pushing the same pointer with
// the same tag twice gives the same userdata (a weak-valued cache per tag), so equal values compare equal and a "gc"
// method runs once per object.
//
// The host's nine tags, created by StartScripting in this order (0 while the host is closed):
extern int scriptTagTask;
extern int scriptTagSprite;
extern int scriptTagColour;
extern int scriptTagFont;
extern int scriptTagBitmap;
extern int scriptTagCamera;
extern int scriptTagParticle;
extern int scriptTagSnow;
extern int scriptTagRain;

enum : int {
    kScriptTagUserdata = 0,
    kScriptTagNil = 1,
    kScriptTagNumber = 2,
    kScriptTagString = 3,
    kScriptTagTable = 4,
    kScriptTagFunction = 5,
    kScriptFirstTag = 6, // the first tag ScriptNewTag makes
};

// Creates a new tag (also used by the script-level `newtag`); returns its number.
int ScriptNewTag(lua_State* L);
// True when tag is 0 or a tag made by ScriptNewTag in this state (6 and up).
bool ScriptIsValidTag(lua_State* L, int tag);
// Pushes the metatable of a tag (nil for 0 or an unknown tag).
void ScriptPushTagMetatable(lua_State* L, int tag);
// The tag of the value at index: the tag of a userdata or of a table whose metatable is a tag's,
// kScriptTagUserdata (0) for a userdata and kScriptTagTable (4) for a table without one; -1 for
// other values.
int ScriptGetTag(lua_State* L, int index);

// Pushes p (may be null) as a userdata of tag, interned per (tag, p).
void ScriptPushUserdata(lua_State* L, void* p, int tag);
// Pushes a pointer-sized value (a colour 0xAARRGGBB and the like) as a userdata of tag.
void ScriptPushUserValue(lua_State* L, std::uintptr_t value, int tag);
// True when the value at index is a host userdata of that tag.
bool ScriptIsUserdata(lua_State* L, int index, int tag);
// The pointer of a host userdata of that tag at index; null otherwise (or when it holds null).
void* ScriptToUserdata(lua_State* L, int index, int tag);
std::uintptr_t ScriptToUserValue(lua_State* L, int index, int tag);

// Sets a native "gc" method on a tag: called once with the pointer when the userdata is
// collected (not for null pointers). The userdata holds null afterwards.
void ScriptSetTagGc(lua_State* L, int tag, void (*deleter)(void* p));
// Sets a tag method given by its classic event name ("gc", "index", "gettable", "settable",
// "add", "sub", "mul", "div", "pow", "unm", "lt", "concat", "function") to a native function.
// Returns false for an unknown event or tag.
bool ScriptSetTagMethod(lua_State* L, int tag, const char* event, ScriptFunction fn);
// The metamethod name ("__index" ...) of a classic event name; null when there is none.
const char* ScriptTagEventField(const char* event);

// ------------------------------------------------------------------ errors and arguments

// What the argument reader's errors and ScriptRaiseError throw; the wrapper turns it into a script
// error. Only native functions run through the wrapper may throw it.
class ScriptRaise {
public:
    static constexpr std::size_t kMaxMessage = 2047;
    explicit ScriptRaise(const char* text) noexcept;
    const char* Message() const noexcept { return message_; }

private:
    char message_[kMaxMessage + 1];
};

// Argument errors ("bad argument #N to ...") are raised by the argument reader (ScriptArgs.h).

// Finds the script code that called the running native function: the nearest script frame above
// it, passing over the native frames between them (pcall, the classic `call`, a library function
// that calls back), so that an error names the same script line inside a protected call as
// outside one. Fills ar with "Sl"; false when no script frame is on the stack (the engine called
// the function itself).
bool ScriptFindCaller(lua_State* L, lua_Debug& ar);

// Raises a script error with a formatted text (never pass outside text as the format), led by
// "<source>:<line>: " of the calling script code (ScriptFindCaller) when there is one.
[[noreturn]] void ScriptRaiseError(lua_State* L, const char* format, ...) ENGINE_PRINTF(2, 3);

// A script written for 5.1 can still hand a boolean to the engine (a 5.1 library function made
// it; comparisons in script files give 1 or nil already). Every native function, and every
// function of the 4.0 library, reads its arguments after this: true becomes 1 and false nil (no
// value), as 4.0 would have seen the truth that made them. Runs no script code.
void ScriptReadBooleansAs40(lua_State* L);

// The result rule of `dostring`: status 0 leaves the values above oldTop (or pushes one non-nil
// value when there are none) and returns their count; another status pushes nil and the status
// name and returns 2.
int ScriptPassResults(lua_State* L, int status, int oldTop);

// The text of `print` and `MsgBox` (and of the texts drawn by DrawText): every argument from
// `first` on through the script global `tostring` (looked up raw), the string results joined
// with nothing between them, cut at maxLength characters. An error of `tostring` is raised as a
// script error (ScriptRaise).
std::string ScriptJoinArguments(lua_State* L, std::size_t maxLength, int first = 1);

// ------------------------------------------------------------------ pending exception

bool ScriptHasPendingException();
// True while the scripts must unwind rather than go on: a fatal exception is pending or the
// running task is being ended. (While the host closes, the catching functions also let every
// error through, so finalizers cannot loop over caught errors.)
bool ScriptMustUnwind();
// Throws the pending exception (clearing it); does nothing when there is none.
void ScriptRethrowPending();
// Drops a pending exception (host shutdown).
void ScriptClearPending();

// ------------------------------------------------------------------ the engine's calls into the scripts

// The one door from the engine into the scripts. Every call the engine makes of a script function
// goes through CallScript (a global by its name) or CallScriptText (a text the engine keeps, the
// objects' queued scripts); a script file the engine runs (the main script) goes through
// RunScriptFile. All three:
//   - look the callee up raw: no tag method (getglobal, index) of the scripts runs before the
//     call, so nothing can fail or free anything between the engine and the call;
//   - run the lookup, the arguments' pushes and the call inside one protected call of the script
//     engine: no script error and no failed allocation ever unwinds through a C++ frame;
//   - hold an EngineBusy (core/script/EngineBusy.h) for a call made in the middle of the engine's
//     work (ScriptCallKind::kCallback, kBookkeeping): what the script asks to free waits, also
//     past the call's end while the work that made it may still hold it;
//   - report a script error as every script error is reported (the host's message handler:
//     `_ERRORMESSAGE`, `_ALERT`, script_error.log and the console), then halt the scripts
//     (the console's halted state; the program goes on), except for the engine's bookkeeping.
//     The end of the running task (its error on the way out) is no script error;
//   - rethrow a fatal exception recorded meanwhile, and throw Exception code 3 "Not enough
//     memory!" when the script engine ran out of memory.
// Engine code never calls lua_call, lua_pcall or lua_cpcall, and never reads a script's globals
// or tables with lua_getglobal, lua_getfield or lua_gettable: tools/check_layers.py refuses
// them outside core/script.

// Pushes the arguments of a call and returns how many it pushed. It runs inside the door's
// protected call and must not throw.
using ScriptArgumentPusher = std::function<int(lua_State*)>;

enum class ScriptCallKind {
    // In the middle of the engine's work, which goes on with what it holds afterwards (hooks and
    // handlers of objects and windows, HUD and mouse texts, the screenshot and loading-screen
    // callbacks, the command queue's scripts, the frame's `Render`): holds the engine busy.
    kCallback,
    // The engine's own bookkeeping (`ProfEnter` and `ProfLeave`): a callback whose error is
    // reported while the scripts go on.
    kBookkeeping,
    // The scripts' own turn, with nothing of the engine held around it (the frame's `Update`,
    // `Intro` and `Menu` once a game's start or end is done): the engine is not made busy, so what
    // the script asks for is done at once, as from a script task.
    kTurn,
};

// What CallScript gives when the callee is not a function (nothing was called); otherwise the
// classic status of the call.
constexpr int kScriptNotCalled = -1;

// Calls the global function `name` with the arguments push pushes (none without one) and no
// results. A global that is not a function is not called (kScriptNotCalled); so is anything
// while the host is closed.
int CallScript(const char* name, const ScriptArgumentPusher& push = {},
               ScriptCallKind kind = ScriptCallKind::kCallback);
// Compiles a text of the game's script dialect as the chunk chunkName and runs it as a callback.
// A text that does not compile is reported as a script error and returns its status (the
// scripts go on); a run-time error halts them.
int CallScriptText(std::string_view text, const char* chunkName);

// Loads a script file through the loader (opened once; macros, the 4.0 translation) and runs it
// as "@path" on L (the running task's thread for `dofile` inside a task) as the scripts' own
// turn. Returns the classic status: kScriptFileError when the file cannot be opened (then
// nothing runs and nothing is reported). Out of memory: Exception code 3; another error halts
// the console. Rethrows a pending exception.
int RunScriptFile(lua_State* L, const char* path);

// ------------------------------------------------------------------ calling scripts (the host's own)

// What the host's library functions (pcall, dostring, `call` ...) and its tests build on; the
// engine calls the scripts through the door above.

// Calls the function below nargs arguments with the host's message handler (which builds the
// traceback and delivers the message through `_ALERT`). Leaves nresults results (or the error
// message) on the stack. Never throws: safe on a task's stack. Returns the classic status.
int ScriptProtectedCall(lua_State* L, int nargs, int nresults);
// The same without the message handler: the error message stays on the stack, nothing is reported.
int ScriptProtectedCallQuiet(lua_State* L, int nargs, int nresults);
// The work of a message handler (the host's and every task's): builds "error: <message>" with the
// traceback of L from the error value at index 1 and delivers it through `_ALERT` (the trace log
// when there is none). When a script replaced the global `_ERRORMESSAGE`, that function gets the
// message instead. Both are looked up raw. Leaves the stack as it was.
void ScriptReportError(lua_State* L);
// The same report for a thread that failed without a message handler (a coroutine's resume that
// returned an error): the error value on top of `thread`, the traceback of its failed frames.
// Runs the report on L (a thread of the same state that can run script code).
void ScriptReportThreadError(lua_State* L, lua_State* thread);

// ScriptProtectedCall on the main stack, then: rethrows a pending exception; status 4 throws
// Exception code 3 "Not enough memory!". Returns the classic status.
int ScriptCall(lua_State* L, int nargs, int nresults);

// Loads a 5.1 text as it stands (code the engine makes; script files and `dostring` go through
// the 4.0 loader instead) as a chunk named chunkName. A text that begins with byte 0x1B (a
// precompiled chunk) is refused as a syntax error. On success pushes the function, else the
// error message. Returns the classic status.
int ScriptLoadBuffer(lua_State* L, const char* text, std::size_t length, const char* chunkName);
// Loads and runs a text (ScriptLoadBuffer + ScriptProtectedCall; a load error is delivered
// through `_ALERT` too). Leaves nothing on the stack. Never throws.
int ScriptRunBuffer(lua_State* L, const char* text, std::size_t length, const char* chunkName);

// ------------------------------------------------------------------ script globals

// A script flag: the global `name` of the host's state read as true when it is a number not
// equal to 0 (a string such as "1" is not a flag). A 5.1 boolean reads as the 4.0 dialect saw
// the truth that made it: true is set, false is not. The global is read raw, so no script code
// runs and the script stack is left as it was found; false while the host is closed.
bool GetScriptFlag(const char* name);

// `_ALERT`'s work: appends the message to "script_error.log" (dash line, date line, message) and
// prints it on the console without one trailing line end.
void ScriptAlert(const char* message);
