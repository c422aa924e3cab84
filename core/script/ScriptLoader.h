// The script loader: every script text the engine runs, from a file or a string, goes through it.
//
// It reads the text line by line into one block and expands the text macros defined in
// "data\lua_scripts\def.lua" on the way (an expanded call is always exactly one line, so the line
// numbers of script errors stay those of the file), drops a UTF-8 byte-order mark (which switches
// the program to UTF-8 text mode for good), and rewrites the 4.0 dialect of the shipped scripts
// for the embedded 5.1 engine: `%name` upvalue references become `name`, and the table loop
// `for k, v in t do` becomes `for k, v in next, t do`. It also keeps the classic reading where the
// 5.1 compiler differs: "--" comments to the end of its line even before "[[" (a blank is put
// after the dashes), and a [[...]] string that holds nested [[...]] gets brackets of a higher
// level. The rewrite uses a real lexer, so strings and comments are otherwise never touched, and
// it keeps every line where it was.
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

// Reads an open stream to its end, expanding macros (null: none) and rewriting the 4.0 dialect.
// path only names the file in the UTF-8 log line (may be null); outLength may be null.
// The block holds no terminating zero; free it with MemFree. Never null.
char* LoadLuaFile(Stream& stream, ScriptMacro* macros, std::size_t* outLength, const char* path);
// Opens path through the pak file system; null when it cannot be opened.
char* LoadLuaFileByName(const char* path, ScriptMacro* macros, std::size_t* outLength);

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

// The 4.0 dialect rewrite on its own (the loader applies it to every text it loads). Keeps the
// line structure: the result has exactly the line ends of the input, in the same places.
std::string RewriteLua40Dialect(std::string_view text);

// The name of the global that the rewritten table loop calls when its one expression is a call
// (`for k, v in f() do`): it passes iterator triples through and turns a table into next, t.
// Installed by the 4.0 library (Lua40Lib).
constexpr const char* kForInHelperName = "__forin40";

// Compiles a loaded text as a chunk named chunkName, refusing precompiled chunks (first byte
// 0x1B). Returns the 5.1 load status (0 ok, LUA_ERRSYNTAX, LUA_ERRMEM) with the function or the
// error message pushed, like luaL_loadbuffer.
int LoadScriptChunk(lua_State* L, const char* text, std::size_t length, const char* chunkName);
