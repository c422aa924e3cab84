// The script loader: def.lua macros expanded line by line, the byte-order mark, precompiled
// chunks refused, and the 4.0 dialect rewrite that never touches strings or comments.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <string>

#include "TestUtil.h"
#include "core/base/Exception.h"
#include "core/io/Stream.h"
#include "core/script/ScriptLoader.h"
#include "core/text/Local.h"

namespace {

const char* kDefinitions =
    "-- text macros\n"
    "function Inc(a)\n"
    "x = !a + 1\n"
    "endf\n"
    "\n"
    "function M(a, b)\n"
    "  // a comment line inside the body is skipped\n"
    "f(!a, !b)\n"
    "endf\n"
    "function Inc(a)\n"
    "y = !a\n"
    "endf\n";

// Loads text through the loader (no file), with or without macros.
std::string Load(const std::string& text, ScriptMacro* macros)
{
    FileStream stream;
    EXPECT_EQ(stream.OpenMemory(text.data(), text.size()), 0);
    std::size_t length = 0;
    char* block = LoadLuaFile(stream, macros, &length, nullptr);
    std::string out(block, length);
    MemFree(block);
    return out;
}

int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

class Loader : public ::testing::Test {
protected:
    void SetUp() override
    {
        testutil::WriteFile(dir.path() / "data" / "lua_scripts" / "def.lua", kDefinitions);
        macros = LoadMacros("data\\lua_scripts\\def.lua");
        ASSERT_NE(macros, nullptr);
    }
    void TearDown() override { FreeMacros(macros); }

    testutil::TempDir dir;
    testutil::ScopedCwd cwd{dir.path()};
    ScriptMacro* macros = nullptr;
};

struct ExpandCase {
    const char* line;
    const char* expected;
};

TEST_F(Loader, MacroCallsExpandToOneLine)
{
    const ExpandCase cases[] = {
        {"Inc(5)\n", "do y = 5  end\n"}, // the later definition of Inc wins
        {"   Inc(5) z = 1\n", "do y = 5  end\n"}, // leading blanks and the rest of the line go
        {"x = Inc(5)\n", "x = Inc(5)\n"},           // not a call: the first token is x
        {"M(a , b)\n", "do f(a , b)  end\n"},       // an argument keeps its trailing blank
        {"M(f(1,2), 3)\n", "do f(f(1,2), 3)  end\n"},
        {"M(1)\n", "do f(1, nil)  end\n"},
        {"M()\n", "do f(nil, nil)  end\n"},
        {"M(1, 2, 3)\n", "do f(1, 2)  end\n"},
        {"M(\"a,b\")\n", "do f(\"a, b\")  end\n"}, // quotes do not protect commas
        {"Inc 5\n", "Inc 5\n"},                     // no "(": unchanged
        {"Inc(5\n", "Inc(5\n"},                     // no ")": unchanged
        {"M(,1)\n", "M(,1)\n"},                     // "," where an argument is expected
        {"Unknown(1)\n", "Unknown(1)\n"},
        {"Inc(7)", "do y = 7  end\n"}, // the last line without a line end
    };
    for (const ExpandCase& c : cases) EXPECT_EQ(Load(c.line, macros), c.expected) << c.line;
}

TEST_F(Loader, ExpansionKeepsLineNumbersOfErrors)
{
    std::string script =
        "Inc(1)\n"
        "M(2,\n" // malformed call: passes unchanged (and is a script syntax error)
        "3)\n"
        "Inc(4)\n"
        "error('line five')\n";
    std::string text = Load(script, macros);
    EXPECT_EQ(Lines(text), Lines(script));
    lua_State* L = luaL_newstate();
    ASSERT_EQ(luaL_loadstring(L, "function M() end"), 0);
    lua_call(L, 0, 0);
    ASSERT_EQ(luaL_loadbuffer(L, text.data(), text.size(), "=s"), 0) << lua_tostring(L, -1);
    ASSERT_NE(lua_pcall(L, 0, 0, 0), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("s:5:"), std::string::npos) << lua_tostring(L, -1);
    lua_close(L);
}

TEST_F(Loader, MalformedScriptGivesASyntaxErrorAtItsLine)
{
    std::string text = Load("Inc(1)\nM(1, 2)\nlocal a = 1\n\nlocal = 5\n", macros);
    lua_State* L = luaL_newstate();
    EXPECT_EQ(LoadScriptChunk(L, text.data(), text.size(), "@bad.lua"), LUA_ERRSYNTAX);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("bad.lua:5:"), std::string::npos) << lua_tostring(L, -1);
    lua_close(L);
}

TEST_F(Loader, PrecompiledChunksAreRefused)
{
    lua_State* L = luaL_newstate();
    // A real precompiled chunk, made here.
    ASSERT_EQ(luaL_loadstring(L, "answer = 42"), 0);
    std::string binary;
    lua_dump(L, [](lua_State*, const void* p, std::size_t n, void* ud) -> int {
        static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
        return 0;
    }, &binary);
    lua_pop(L, 1);
    ASSERT_EQ(binary[0], '\x1b');
    std::string loaded = Load(binary, macros);
    EXPECT_EQ(loaded, binary) << "the loader must not rewrite binary data";
    EXPECT_EQ(LoadScriptChunk(L, loaded.data(), loaded.size(), "@evil.luac"), LUA_ERRSYNTAX);
    EXPECT_STREQ(lua_tostring(L, -1), "evil.luac: precompiled chunks are not accepted");
    lua_getglobal(L, "answer");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_close(L);
}

TEST_F(Loader, ByteOrderMarkSwitchesToUtf8ModeAndIsDropped)
{
    utf8Mode = 0;
    EXPECT_EQ(Load("\xEF\xBB\xBFx = 'caf\xC3\xA9'\n", macros), "x = 'caf\xC3\xA9'\n");
    EXPECT_EQ(utf8Mode, 1);
    EXPECT_EQ(Load("\xEF\xBB\xBF", nullptr), "");
    // Two bytes are read whole, with no mark test; a file without the mark keeps its bytes.
    EXPECT_EQ(Load("\xEF\xBB", nullptr), "\xEF\xBB");
    EXPECT_EQ(Load("abc", nullptr), "abc");
    utf8Mode = 0;
    EXPECT_EQ(Load("abc", nullptr), "abc");
    EXPECT_EQ(utf8Mode, 0);
}

TEST_F(Loader, LongLinesPassThroughWhole)
{
    std::string line = "s = '" + std::string(10000, 'q') + "'\n";
    EXPECT_EQ(Load(line + "Inc(2)\n", macros), line + "do y = 2  end\n");
}

TEST_F(Loader, FilesAreReadThroughThePathResolver)
{
    testutil::WriteFile(dir.path() / "data" / "Scripts" / "Main.LUA", "Inc(3)\n");
    std::size_t length = 0;
    char* block = LoadLuaFileByName("data\\scripts\\main.lua", macros, &length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, length), "do y = 3  end\n");
    MemFree(block);
    EXPECT_EQ(LoadLuaFileByName("data\\scripts\\missing.lua", macros, &length), nullptr);
}

TEST(LoaderDefinitions, ReadingStopsAtTheFirstFault)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    struct Case {
        const char* file;
        const char* names; // the macros read, newest first
    } cases[] = {
        {"function A()\na()\nendf\nx = 1\nfunction B()\nb()\nendf\n", "A"},
        {"function A()\na()\nendf\nfunction B(x,)\nendf\nfunction C()\nendf\n", "A"},
        {"function A()\na()\nendf\nfunction B x\nendf\n", "A"},
        {"function A(p, q)\na()\nendf\nfunction B(r)\nb()\nendf\n", "BA"},
        {"", ""},
    };
    for (const Case& c : cases) {
        testutil::WriteFile(dir.path() / "def.lua", c.file);
        ScriptMacro* list = LoadMacros("def.lua");
        std::string names;
        for (ScriptMacro* m = list; m; m = m->next) names += m->name;
        EXPECT_EQ(names, c.names) << c.file;
        FreeMacros(list);
    }
    EXPECT_EQ(LoadMacros("no_such_def.lua"), nullptr);
}

TEST(LoaderDefinitions, BodiesAreOneLineAndAnOpenMacroKeepsItsBody)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    testutil::WriteFile(dir.path() / "def.lua", "function A(v)\n  a = !v\r\n  b = 2\nendf\nfunction B()\nc()\n");
    ScriptMacro* list = LoadMacros("def.lua");
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "B");
    EXPECT_STREQ(list->body, "do c() ");
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->body, "do   a = !v   b = 2  end");
    FreeMacros(list);
}

TEST(LoaderDefinitions, OverlongNamesBodiesAndArgumentsAreRefusedNotCut)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    std::string longBody(1100, 'x');
    testutil::WriteFile(dir.path() / "def.lua",
                        "function Big()\n" + longBody + "\nendf\n"
                        "function Ok(a)\nok(!a)\nendf\n"
                        "function " + std::string(32, 'N') + "()\nendf\n"
                        "function Never()\nendf\n");
    ScriptMacro* list = LoadMacros("def.lua");
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "Ok");
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(Load("Big()\n", list), "Big()\n");
    std::string longArgument = "Ok(" + std::string(200, 'a') + ")\n";
    EXPECT_EQ(Load(longArgument, list), longArgument);
    EXPECT_EQ(Load("Ok(1)\n", list), "do ok(1)  end\n");
    FreeMacros(list);
}

TEST(LoaderExpansion, ExclamationMarks)
{
    ScriptMacro macro;
    std::strcpy(macro.body, "do a!!b x != y !nope !p! end");
    ScriptMacroParam param;
    std::strcpy(param.name, "p");
    std::strcpy(param.arg, "42");
    macro.params = &param;
    char out[kScriptLineSize];
    char* end = ExpandMacroLine(&macro, out);
    EXPECT_STREQ(out, "do a!b x != y  42! end");
    EXPECT_EQ(end, out + std::strlen(out));
    macro.params = nullptr; // the param is on the stack
}

TEST(LoaderTokens, Tokenizer)
{
    char token[kScriptTokenSize];
    const char* p = ScriptToken(token, "  \"a\"\"b\" (x.y // comment\n -- }");
    EXPECT_STREQ(token, "\"a\"b\"");
    p = ScriptToken(token, p);
    EXPECT_STREQ(token, "(");
    p = ScriptToken(token, p);
    EXPECT_STREQ(token, "x");
    p = ScriptToken(token, p);
    EXPECT_STREQ(token, ".");
    p = ScriptToken(token, p);
    EXPECT_STREQ(token, "y");
    p = ScriptToken(token, p);
    EXPECT_STREQ(token, "--"); // "--" is not a comment here
    p = ScriptToken(token, p);
    EXPECT_STREQ(token, "}");
    EXPECT_EQ(ScriptToken(token, p), nullptr);
    EXPECT_EQ(ScriptToken(token, nullptr), nullptr);
    EXPECT_NE(ScriptToken(token, "\"unterminated"), nullptr);
    EXPECT_STREQ(token, "\"unterminated");
    // Bytes above 127 belong to words (char is signed: they must not count as blanks).
    ScriptToken(token, "\xC3\xA9t\xC3\xA9 x");
    EXPECT_STREQ(token, "\xC3\xA9t\xC3\xA9");
}

// ---------------------------------------------------------------- the 4.0 dialect

struct RewriteCase {
    const char* in;
    const char* out;
};

TEST(Dialect, UpvaluesAndTableLoopsAreRewrittenOutsideStringsAndComments)
{
    const RewriteCase cases[] = {
        {"local x = %y", "local x = y"},
        {"f(%a, %b)", "f(a, b)"},
        {"return %n", "return n"},
        {"x = {%a.b; t[%i]}", "x = {a.b; t[i]}"},
        {"x = - %a", "x = - a"},
        {"x = a % b", "x = a % b"}, // the modulo operator stays
        {"x = a%b + f()%c + t[1]%d + 'q'%e", "x = a%b + f()%c + t[1]%d + 'q'%e"},
        {"s = '%y' .. \"%z\"", "s = '%y' .. \"%z\""},
        {"s = \"a\\\"%b\" .. %c", "s = \"a\\\"%b\" .. c"},
        {"s = [[%y\nfor k, v in t do]] x = %y", "s = [[%y\nfor k, v in t do]] x = y"},
        {"s = [==[ ]] %y ]==] x = %y", "s = [==[ ]] %y ]==] x = y"},
        // Nested [[...]] strings were valid: they get brackets the 5.1 compiler accepts.
        {"s = [[ [[nested]] %y ]] x = %y", "s = [=[ [[nested]] %y ]=] x = y"},
        {"s = [[a [[b]=] ]] ]]", "s = [==[a [[b]=] ]] ]==]"},
        {"-- %y for k, v in t do\nx = %y", "-- %y for k, v in t do\nx = y"},
        // "--" always ends at the line end: "--[[" opens no long comment.
        {"--[[ %y\nx = %y", "-- [[ %y\nx = y"},
        {"x = 1 --[==[ note\ny = %z --]]", "x = 1 -- [==[ note\ny = z --]]"},
        {"for k, v in t do end", "for k, v in next, t do end"},
        {"for k,v in self.items do end", "for k,v in next, self.items do end"},
        {"for k, v in {1, 2} do end", "for k, v in next, {1, 2} do end"},
        {"for k, v in (t) do end", "for k, v in next, (t) do end"},
        {"for k, v in pairs(t) do end", "for k, v in __forin40(pairs(t)) do end"},
        {"for k, v in o:list() do end", "for k, v in __forin40(o:list()) do end"},
        {"for k, v in next, t do end", "for k, v in next, t do end"},
        {"for i = 1, 10 do end", "for i = 1, 10 do end"},
        {"for w in it do end", "for w in it do end"},
        {"for k, v in\nt\ndo end", "for k, v in\nnext, t\ndo end"},
        {"for k, v in %t do end", "for k, v in next, t do end"},
        {"for a, b in function() do end end do end", "for a, b in next, function() do end end do end"},
        {"for k, v in t do for i, j in v do end end", "for k, v in next, t do for i, j in next, v do end end"},
        {"x = 'unterminated %y\ny = %z", "x = 'unterminated %y\ny = z"},
        {"# first line %x\ny = %z", "# first line %x\ny = z"},
        {"", ""},
        {"%", "%"},
        {"for k, v in", "for k, v in"},
    };
    for (const RewriteCase& c : cases) {
        std::string out = RewriteLua40Dialect(c.in);
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_EQ(Lines(out), Lines(c.in)) << c.in;
    }
}

TEST(Dialect, RewrittenLoopsRunInTheEngine)
{
    // The rewritten forms with the loop helper as the 4.0 library installs it.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const char* helper =
        "function __forin40(x, ...) if type(x) == 'table' then return next, x end return x, ... end";
    ASSERT_EQ(luaL_dostring(L, helper), 0);
    std::string code = RewriteLua40Dialect(
        "local t = {a = 1, b = 2}\n"
        "local function get() return t end\n"
        "s = 0\n"
        "for k, v in t do s = s + v end\n"
        "for k, v in get() do s = s + v end\n"
        "for k, v in pairs(t) do s = s + v end\n"
        "for i, v in ipairs({5}) do s = s + v end\n"
        "local n = 3\n"
        "f = function() return %n * 2 end\n"
        "s = s + f() + 7 % 4\n"
        "--[[ a classic comment line, not a block\n"
        "s = s + #[[ [[x]] ]]\n");
    ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
    lua_getglobal(L, "s");
    EXPECT_EQ(lua_tonumber(L, -1), 3 + 3 + 3 + 5 + 6 + 3 + 7);
    lua_close(L);
}

} // namespace
