// The script loader: def.lua macros expanded line by line, the byte-order mark, files opened once
// and translated, precompiled chunks refused on every way in.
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

// Inc is defined twice to test which one is used, and M covers two parameters and a comment in a
// body. A stored body is one line: "do ", then the body lines with a blank after each, then " end"
// for endf, which is why the expansions show two blanks before end.
const char* kDefinitions = "-- text macros\n"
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

// Members are built in declaration order: cwd needs dir's path, and both exist before SetUp opens
// def.lua by its relative name. They are destroyed in reverse, so cwd goes before the directory it
// points into.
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
    // A comma inside nested parentheses does not split: M(f(1,2), 3) gives f(1,2) and 3. In the
    // quoted case the argument is split in two at its comma, and the body's own ", " between !a
    // and !b puts the extra blank in the result. Missing arguments become nil and surplus ones are
    // dropped.
    const ExpandCase cases[] = {
        {"Inc(5)\n", "do y = 5  end\n"},          // the later definition of Inc wins
        {"   Inc(5) z = 1\n", "do y = 5  end\n"}, // leading blanks and the rest of the line go
        {"x = Inc(5)\n", "x = Inc(5)\n"},         // not a call: the first token is x
        {"M(a , b)\n", "do f(a , b)  end\n"},     // an argument keeps its trailing blank
        {"M(f(1,2), 3)\n", "do f(f(1,2), 3)  end\n"},
        {"M(1)\n", "do f(1, nil)  end\n"},
        {"M()\n", "do f(nil, nil)  end\n"},
        {"M(1, 2, 3)\n", "do f(1, 2)  end\n"},
        {"M(\"a,b\")\n", "do f(\"a, b\")  end\n"}, // quotes do not protect commas
        {"Inc 5\n", "Inc 5\n"},                    // no "(": unchanged
        {"Inc(5\n", "Inc(5\n"},                    // no ")": unchanged
        {"M(,1)\n", "M(,1)\n"},                    // "," where an argument is expected
        {"Unknown(1)\n", "Unknown(1)\n"},
        {"Inc(7)", "do y = 7  end\n"}, // the last line without a line end
    };
    for (const ExpandCase& c : cases) EXPECT_EQ(Load(c.line, macros), c.expected) << c.line;
}

TEST_F(Loader, ExpansionKeepsLineNumbersOfErrors)
{
    std::string script = "Inc(1)\n"
                         "M(2,\n" // malformed call: passes unchanged (and is a script syntax error)
                         "3)\n"
                         "Inc(4)\n"
                         "error('line five')\n";
    std::string text = Load(script, macros);
    // Inc(1) and Inc(4) each stay on one line, so the text keeps its five line ends and an error
    // position still fits the source script.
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
    EXPECT_EQ(LoadScriptText(L, text, "@bad.lua"), LUA_ERRSYNTAX);
    EXPECT_STREQ(lua_tostring(L, -1), "bad.lua:5: <name> expected near '='");
    lua_close(L);
}

TEST_F(Loader, PrecompiledChunksAreRefused)
{
    lua_State* L = luaL_newstate();
    // A real precompiled chunk, made here.
    ASSERT_EQ(luaL_loadstring(L, "answer = 42"), 0);
    std::string binary;
    lua_dump(
        L,
        [](lua_State*, const void* p, std::size_t n, void* ud) -> int {
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
            return 0;
        },
        &binary);
    lua_pop(L, 1);
    ASSERT_EQ(binary[0], '\x1b');
    // Through every way in: a file (also behind a byte-order mark), a text, a 5.1 chunk.
    testutil::WriteFile(dir.path() / "evil.luac", binary);
    // The first byte of this file belongs to the mark, so a check made before the mark is dropped
    // would miss the chunk.
    testutil::WriteFile(dir.path() / "marked.luac", "\xEF\xBB\xBF" + binary);
    EXPECT_EQ(LoadScriptFile(L, "evil.luac", macros), LUA_ERRSYNTAX);
    EXPECT_STREQ(lua_tostring(L, -1), "evil.luac: precompiled chunks are not accepted");
    EXPECT_EQ(LoadScriptFile(L, "marked.luac", macros), LUA_ERRSYNTAX);
    EXPECT_EQ(LoadScriptText(L, binary, "=text"), LUA_ERRSYNTAX);
    EXPECT_EQ(LoadScriptChunk(L, binary.data(), binary.size(), "@evil.luac"), LUA_ERRSYNTAX);
    EXPECT_STREQ(lua_tostring(L, -1), "evil.luac: precompiled chunks are not accepted");
    lua_getglobal(L, "answer");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_close(L);
    // utf8Mode is global and loading text behind a byte-order mark sets it to 1, so it is put back
    // for tests that run later in the same process.
    utf8Mode = 0;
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

TEST_F(Loader, FilesAreOpenedOnceThroughThePathResolverAndTranslated)
{
    // Stored as Scripts/Main.LUA but asked for in lower case with backslashes: the loader has to
    // find it despite both differences.
    testutil::WriteFile(dir.path() / "data" / "Scripts" / "Main.LUA", "Inc(3)\nz = y == 3\n");
    lua_State* L = luaL_newstate();
    ASSERT_EQ(LoadScriptFile(L, "data\\scripts\\main.lua", macros), 0) << lua_tostring(L, -1);
    lua_call(L, 0, 0);
    lua_getglobal(L, "z");
    // Inc(3) sets y to 3, so y == 3 holds. lua_tonumber gives 0 for a boolean, so a result of 1
    // proves that the comparison was translated to a number.
    EXPECT_EQ(lua_tonumber(L, -1), 1) << "a stored comparison is 1";
    lua_pop(L, 1);
    EXPECT_EQ(LoadScriptFile(L, "data\\scripts\\missing.lua", macros), LUA_ERRFILE);
    EXPECT_STREQ(lua_tostring(L, -1), "cannot open data\\scripts\\missing.lua");
    lua_pop(L, 1);
    // A translation error names the file and the line.
    testutil::WriteFile(dir.path() / "data" / "scripts" / "bad.lua", "Inc(1)\n\nfunction f()\n");
    EXPECT_EQ(LoadScriptFile(L, "data\\scripts\\bad.lua", macros), LUA_ERRSYNTAX);
    EXPECT_STREQ(lua_tostring(L, -1),
                 "data\\scripts\\bad.lua:4: 'end' expected (to close 'function' at line 3) near '<eof>'");
    lua_close(L);
}

// Definitions before the fault are kept and later ones are not read: in the first case "x = 1"
// stands outside a macro, so the list holds A but not B. The second case has a comma with no
// parameter after it, the third lacks the opening parenthesis.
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
        // New macros go to the head of the list, so reading A and then B gives "BA". A search from
        // the head therefore meets the later of two equal names first.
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
    // Without endf the closing " end" is not added, yet the macro is kept as far as it was read.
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
    // Two kinds of refusal: Big's body of 1100 characters costs just that macro, since Ok after it
    // is read, while the 32-character name also ends the reading, since Never is missing from the
    // list.
    testutil::WriteFile(dir.path() / "def.lua", "function Big()\n" + longBody +
                                                    "\nendf\n"
                                                    "function Ok(a)\nok(!a)\nendf\n"
                                                    "function " +
                                                    std::string(32, 'N') +
                                                    "()\nendf\n"
                                                    "function Never()\nendf\n");
    ScriptMacro* list = LoadMacros("def.lua");
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "Ok");
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(Load("Big()\n", list), "Big()\n");
    std::string longArgument = "Ok(" + std::string(200, 'a') + ")\n";
    // An argument of 200 characters leaves the whole call as it was written, so nothing is
    // expanded from a cut argument.
    EXPECT_EQ(Load(longArgument, list), longArgument);
    EXPECT_EQ(Load("Ok(1)\n", list), "do ok(1)  end\n");
    FreeMacros(list);
}

TEST(LoaderExpansion, ExclamationMarks)
{
    ScriptMacro macro;
    // Traced: "!!" gives one "!", "!=" is left alone, "!nope" names no parameter and vanishes,
    // leaving the blanks on both sides, "!p" becomes 42, and the "!" before a blank stays.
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
    // A call writes one token and returns the position from which the next call goes on, or null
    // when no token is left. A doubled quote inside a string comes out as one, and the outer
    // quotes are kept.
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
    // The // comment after y is skipped up to its line end, so this token comes from the second
    // line of the text.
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

} // namespace
