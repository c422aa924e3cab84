// The 4.0 translation on arbitrary text: it never crashes or hangs, keeps every line where it was,
// reports errors on a line of the script, and what the 5.1 compiler takes as it stands it takes
// too, giving text the compiler takes (the compiler's own limits aside). The one reading of the
// two dialects that parts them is `%name`: an upvalue wherever it stands, where 5.1 may read a
// modulo (`x = a %f() %g` is `x = a`, the call `%f()` and a bare `%g`, which is refused).
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/script/lua40/Lua40Lexer.h"
#include "core/script/lua40/Lua40Translator.h"

namespace {

int Lines(const std::string& s) { return Lua40LineEnds(s); }

// The line of a compiler message "=fuzz:<line>: ...", or 0.
int MessageLine(const char* message)
{
    const char* p = message ? std::strstr(message, "fuzz:") : nullptr;
    return p ? std::atoi(p + 5) : 0;
}

// Whether a `%` right before a name (an upvalue mark in 4.0) stands on the line or before it:
// the two readings part at the mark, so an error it causes comes there or later.
bool MarksUpvalueBy(const std::string& text, int line)
{
    const std::vector<Lua40Token> tokens = LexLua40(text).tokens;
    for (std::size_t i = 0; i + 1 < tokens.size() && tokens[i].line <= line; ++i)
        if (tokens[i].kind == Lua40Tok::Percent && tokens[i + 1].kind == Lua40Tok::Name) return true;
    return false;
}

bool IsLimit(const char* message)
{
    for (const char* words : {"too many", "overflow", "has more than", "too complex", "too long", "not enough memory"})
        if (message && std::strstr(message, words)) return true;
    return false;
}

lua_State* State()
{
    static lua_State* L = luaL_newstate();
    lua_settop(L, 0);
    return L;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Lua40Translation t = TranslateLua40(text);
    const int lines = Lines(text);
    lua_State* L = State();
    const bool plainOk =
        text.empty() || text[0] != '\x1b' ? luaL_loadbuffer(L, text.data(), text.size(), "=fuzz") == 0 : false;
    if (!t.ok) {
        if (t.errorLine < 1 || t.errorLine > lines + 1) std::abort();
        // Refusing what the compiler takes is a translation fault (nesting beyond the limit and
        // an upvalue mark aside).
        if (plainOk && t.error.find("too many syntax levels") == std::string::npos &&
            !MarksUpvalueBy(text, t.errorLine))
            std::abort();
        return 0;
    }
    if (Lines(t.text) != lines) std::abort();
    lua_settop(L, 0);
    if (luaL_loadbuffer(L, t.text.data(), t.text.size(), "=fuzz") != 0) {
        const char* message = lua_tostring(L, -1);
        const int line = MessageLine(message);
        if (line < 1 || line > lines + 1) std::abort();
        if (plainOk && !IsLimit(message)) std::abort();
    }
    return 0;
}
