// The script loader: every script text the engine runs, from a file or a string, goes through it
// on its way to the 5.1 compiler, in one direction (the loader never calls back into the host).
//
// A script file is opened once, through the pak file system. Its text is read into one block,
// dropping a UTF-8 byte-order mark (which switches the program to UTF-8 text mode for good), and
// the text macros defined in "data\lua_scripts\def.lua" are expanded line by line (an expanded
// call is always exactly one line, so the line numbers of script errors stay those of the file).
// A text that begins with byte 0x1B (a precompiled chunk) is refused, in one place; every other
// text is translated from the 4.0 dialect of the game scripts (core/script/lua40/
// Lua40Translator.h, same lines again) and compiled.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct lua_State;
class Stream;

struct ScriptMacroParam {
    static constexpr int kNameSize = 32;
    static constexpr int kArgSize = 128;
    ScriptMacroParam* next = nullptr;
    char name[kNameSize] = {};
    char arg[kArgSize] = {}; // the current argument text; scratch, filled at every expansion
};

struct ScriptMacro {
    static constexpr int kNameSize = 32;
    static constexpr int kBodySize = 1024;
    ScriptMacro* next = nullptr; // the list is linked newest first
    char name[kNameSize] = {};
    ScriptMacroParam* params = nullptr; // in declaration order
    char body[kBodySize] = {};          // "do ... end", one line
};

// Longest line the loader reads (with its line end) and longest expanded line.
constexpr int kScriptLineSize = 4096;
// Size of the token buffers ScriptToken and ScriptArgToken write (longer tokens are cut).
constexpr int kScriptTokenSize = 1024;

// Reads a definitions file through the pak file system. A missing file gives an empty list (null).
ScriptMacro* LoadMacros(const char* path);
// Frees every macro with its parameters. Null is allowed.
void FreeMacros(ScriptMacro* list);

// Reads an open stream to its end: drops a byte-order mark and expands macros (null: none).
// path only names the file in the UTF-8 log line (may be null); outLength may be null.
// The block holds no terminating zero; free it with MemFree. Never null.
char* LoadLuaFile(Stream& stream, ScriptMacro* macros, std::size_t* outLength, const char* path);

// The tokenizer shared by both readers. Writes the token into out (kScriptTokenSize bytes) and
// returns the position after it, or null when the text ends before a token (or text is null).
const char* ScriptToken(char* out, const char* text);
// Reads one macro-call argument into out (kScriptTokenSize bytes); returns the position of the
// delimiter that ended it (a ')' or ',' token returns the position after it), or null when the
// line ends first.
const char* ScriptArgToken(char* out, const char* text);
// Writes the macro's body with the parameters' current argument texts substituted. out must hold
// kScriptLineSize bytes; the result is cut to fit and zero-terminated. Returns the end of the text.
char* ExpandMacroLine(const ScriptMacro* macro, char* out);

// ------------------------------------------------------------------ compiling
// Each returns the 5.1 load status (0 ok, LUA_ERRSYNTAX, LUA_ERRMEM, LUA_ERRFILE) with the
// compiled function or the error message pushed, like luaL_loadbuffer.

// Opens path through the pak file system and loads it as the chunk "@path". A file that cannot
// be opened gives LUA_ERRFILE and "cannot open <path>".
int LoadScriptFile(lua_State* L, const char* path, ScriptMacro* macros);
// Loads a script from an open stream (LoadLuaFile, then LoadScriptText).
int LoadScriptStream(lua_State* L, Stream& stream, ScriptMacro* macros, const char* chunkName, const char* path);
// Compiles a script text of the 4.0 dialect: refuses a precompiled chunk, translates, compiles.
// A translation error is a syntax error "<chunk>:<line>: <message>".
int LoadScriptText(lua_State* L, std::string_view text, const char* chunkName);
// Compiles 5.1 source as it stands (code the engine makes, and `loadstring`), refusing a
// precompiled chunk.
int LoadScriptChunk(lua_State* L, const char* text, std::size_t length, const char* chunkName);
