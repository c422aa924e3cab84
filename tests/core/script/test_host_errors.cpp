// Script errors: print and `_ALERT`, the error log and its safe opening, error reports with
// tracebacks, and argument errors naming the calling script line.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>

#include "FifoUtil.h"
#include "HostTestUtil.h"
#include "core/script/ScriptArgs.h"

using scripttest::Console;
using scripttest::HostTest;
using scripttest::ScriptFixture;

namespace {

// ------------------------------------------------------------------ print, _ALERT, log

TEST_F(HostTest, PrintJoinsTheTostringTextsOnOneLine)
{
    ASSERT_EQ(Run("print(1, 'a', nil)"), 0);
    ASSERT_EQ(Console().lines.size(), 1u);
    EXPECT_EQ(Console().lines[0], "1anil");
}

TEST_F(HostTest, PrintUsesTheScriptsTostringAndReportsItsErrors)
{
    ASSERT_EQ(Run("tostring = function(v) return '<' .. type(v) .. '>' end; print(1, {})"), 0);
    EXPECT_EQ(Console().lines.back(), "<number><table>");
    EXPECT_EQ(Run("tostring = function(v) error('no text') end; print(1)"), kScriptRunError);
    EXPECT_NE(ErrorLog().find("no text"), std::string::npos);
}

// Replaces every log entry header (the dash line and the date line) with "E"; "?" marks a
// malformed header.
std::string EntryShape(const std::string& log)
{
    const std::string dashes = std::string(64, '-') + "\n";
    const std::string pattern = "Date: 00/00/00 Time: 00:00:00\n"; // 0 = any digit
    std::string out;
    std::size_t i = 0;
    while (i < log.size()) {
        if (log.compare(i, dashes.size(), dashes) != 0) {
            out += log[i++];
            continue;
        }
        i += dashes.size();
        bool ok = log.size() - i >= pattern.size();
        for (std::size_t k = 0; ok && k < pattern.size(); ++k) {
            char c = log[i + k];
            ok = pattern[k] == '0' ? std::isdigit(static_cast<unsigned char>(c)) != 0 : c == pattern[k];
        }
        out += ok ? "E" : "?";
        if (ok) i += pattern.size();
    }
    return out;
}

TEST_F(HostTest, AlertAppendsDashDateAndMessageAndPrintsWithoutLineEnd)
{
    ASSERT_EQ(Run("_ALERT('first problem\\n') _ALERT('second')"), 0);
    std::string log = ErrorLog();
    EXPECT_EQ(EntryShape(log), "Efirst problem\nEsecond") << log;
    ASSERT_GE(Console().lines.size(), 2u);
    EXPECT_EQ(Console().lines[0], "first problem");
    EXPECT_EQ(Console().lines[1], "second");
    // _ALERT itself does not halt the scripts: it is also plain alert output.
    EXPECT_EQ(Console().state, kConsoleRunning);
}

// A "script_error.log" planted in the game directory as a symlink leading out, or as a FIFO,
// does not carry script-chosen text out of the game directory or stall the game: the message
// still reaches the console. A link to a file inside the game directory is written through.
TEST_F(HostTest, ErrorLogPlantedAsALinkOutOrAFifoIsNotWrittenThrough)
{
    namespace fs = std::filesystem;
    testutil::TempDir outside;
    testutil::WriteFile(outside / "victim", "precious\n");
    struct Case {
        const char* name;
        std::function<void()> plant;
        const char* victim; // the file that must be left alone, or null
    } cases[] = {
        {"link out", [&] { fs::create_symlink(outside / "victim", dir.path() / "script_error.log"); }, "victim"},
        {"dangling link out", [&] { fs::create_symlink(outside / "new", dir.path() / "script_error.log"); }, nullptr},
        {"link in", [&] { fs::create_symlink("logs/errors.txt", dir.path() / "script_error.log"); }, nullptr},
    };
    testutil::WriteFile(dir.path() / "logs/errors.txt", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir.path() / "script_error.log");
        c.plant();
        Console().lines.clear();
        ASSERT_EQ(Run("_ALERT('chosen text')"), 0);
        ASSERT_FALSE(Console().lines.empty());
        EXPECT_EQ(Console().lines.back(), "chosen text");
        EXPECT_TRUE(fs::is_symlink(dir.path() / "script_error.log"));
    }
    EXPECT_EQ(testutil::ReadFile(outside / "victim"), "precious\n");
    EXPECT_FALSE(fs::exists(outside / "new"));
    EXPECT_NE(testutil::ReadFile(dir.path() / "logs/errors.txt").find("chosen text"), std::string::npos);

    fs::remove(dir.path() / "script_error.log");
    testutil::ScopedFifo fifo(dir.path() / "script_error.log");
    ASSERT_TRUE(fifo.Made());
    ASSERT_EQ(Run("_ALERT('into the pipe')"), 0);
    EXPECT_EQ(Console().lines.back(), "into the pipe");
    EXPECT_FALSE(fifo.Rescued());
}

TEST_F(HostTest, AlertWithoutStringArgumentIsAnArgumentError)
{
    EXPECT_EQ(Run("_ALERT()"), kScriptRunError);
    EXPECT_NE(ErrorLog().find("bad argument #1 to \"_ALERT\""), std::string::npos);
}

TEST_F(HostTest, AlertCutsTheMessageAt1023Characters)
{
    std::string big(3000, 'x');
    ScriptAlert(big.c_str());
    ASSERT_FALSE(Console().lines.empty());
    EXPECT_EQ(Console().lines.back().size(), 1023u);
}

TEST_F(HostTest, ErrorInAScriptFileIsLoggedWithTracebackAndHaltsTheScripts)
{
    testutil::WriteFile(dir.path() / "data/scripts/bad.lua", "local a = 1\nfunction F()\n  error('boom')\nend\nF()\n");
    RunScriptFile(L, "data\\scripts\\bad.lua");
    std::string log = ErrorLog();
    EXPECT_NE(log.find("error: boom\n"), std::string::npos) << log;
    EXPECT_NE(log.find("data\\scripts\\bad.lua:3: in function 'F'"), std::string::npos) << log;
    EXPECT_NE(log.find("stack traceback:"), std::string::npos) << log;
    EXPECT_NE(log.find("in function 'F'"), std::string::npos) << log;
    EXPECT_EQ(Console().state, kConsoleHalted);
    ASSERT_FALSE(Console().lines.empty());
    EXPECT_NE(Console().lines.back().find("boom"), std::string::npos);
}

TEST_F(HostTest, ScriptsMayReplaceTheErrorMessageHandler)
{
    // The built-in handler reports like every script error.
    ASSERT_EQ(Run("_ERRORMESSAGE('direct')"), 0);
    EXPECT_NE(ErrorLog().find("error: direct\nstack traceback:"), std::string::npos) << ErrorLog();
    // A script's own handler gets the message instead of the error log and the console.
    std::size_t lines = Console().lines.size();
    ASSERT_EQ(Run("old = _ERRORMESSAGE; _ERRORMESSAGE = function(m) caught = m end"), 0);
    EXPECT_EQ(Run("error('boom')"), kScriptRunError);
    EXPECT_NE(String("caught").find("boom"), std::string::npos);
    EXPECT_EQ(Console().lines.size(), lines);
    EXPECT_EQ(ErrorLog().find("boom"), std::string::npos);
    // Restored, errors are reported again.
    ASSERT_EQ(Run("_ERRORMESSAGE = old"), 0);
    EXPECT_EQ(Run("error('again')"), kScriptRunError);
    EXPECT_NE(ErrorLog().find("again"), std::string::npos);
}

TEST_F(HostTest, SyntaxErrorInAScriptFileIsReportedAndHalts)
{
    testutil::WriteFile(dir.path() / "data/scripts/syntax.lua", "x = = 1\n");
    RunScriptFile(L, "data\\scripts\\syntax.lua");
    EXPECT_NE(ErrorLog().find("syntax.lua:1:"), std::string::npos);
    EXPECT_EQ(Console().state, kConsoleHalted);
}

int ArgErrorFunction(lua_State* L)
{
    const ScriptArgs args(L, "Foo");
    args.Error(2, args.Count() > 0 ? "why" : nullptr);
}

int CheckNumberFunction(lua_State* L)
{
    lua_pushnumber(L, ScriptArgs(L, "Num").Number(1));
    return 1;
}

TEST_F(HostTest, ArgumentErrorNamesTheCallingFileAndLine)
{
    RegisterScriptFunction(L, "Foo", ArgErrorFunction);
    testutil::WriteFile(dir.path() / "data/scripts/args.lua", "-- line 1\n"
                                                              "ok1, m1 = pcall(function()\n"
                                                              "  Foo(1)\n"
                                                              "end)\n"
                                                              "ok2, m2 = pcall(function() Foo() end)\n");
    RunScriptFile(L, "data\\scripts\\args.lua");
    EXPECT_EQ(String("m1"), "bad argument #2 to \"Foo\" (why)\nfile data\\scripts\\args.lua, line 3");
    EXPECT_EQ(String("m2"), "bad argument #2 to \"Foo\"\nfile data\\scripts\\args.lua, line 5");

    ASSERT_EQ(Run("dostring('ok4, m4 = pcall(function() Foo(1) end)')"), 0);
    EXPECT_EQ(String("m4"), "bad argument #2 to \"Foo\" (why)\nfile ?, line 1");
}

// A native function called straight by a protected call (pcall, xpcall, the classic `call`) names
// the script line that made the protected call, as the same call outside one does.
TEST_F(HostTest, ArgumentErrorThroughAProtectedCallNamesTheScriptLine)
{
    RegisterScriptFunction(L, "Foo", ArgErrorFunction);
    RegisterScriptFunction(L, "Raise", [](lua_State* S) -> int { ScriptRaiseError(S, "no %s", "luck"); });
    const std::string at = "\nfile data\\scripts\\args.lua, line ";
    testutil::WriteFile(dir.path() / "data/scripts/args.lua", "-- line 1\n"
                                                              "ok1, m1 = pcall(Foo, 1)\n"
                                                              "ok2, m2 = xpcall(Foo, function(m) return m end)\n"
                                                              "r3 = call(Foo, {1}, 'x', function(m) m3 = m end)\n"
                                                              "ok4, m4 = pcall(call, Foo, {})\n"
                                                              "ok6, m6 = pcall(Raise)\n"
                                                              "Foo(1)\n"
                                                              "after = 1\n");
    EXPECT_EQ(RunScriptFile(L, "data\\scripts\\args.lua"), kScriptRunError);
    EXPECT_EQ(String("m1"), "bad argument #2 to \"Foo\" (why)" + at + "2");
    EXPECT_EQ(String("m2"), "bad argument #2 to \"Foo\"" + at + "3");
    EXPECT_TRUE(IsNil("r3"));
    EXPECT_EQ(String("m3"), "bad argument #2 to \"Foo\" (why)" + at + "4");
    EXPECT_EQ(String("m4"), "bad argument #2 to \"Foo\"" + at + "5");
    EXPECT_EQ(String("m6"), "data\\scripts\\args.lua:6: no luck");
    // Outside a protected call the error stops the file and is logged with the same position.
    EXPECT_TRUE(IsNil("after"));
    EXPECT_NE(ErrorLog().find("bad argument #2 to \"Foo\" (why)" + at + "7"), std::string::npos) << ErrorLog();
    // A native function the engine calls by itself has no script line to name.
    lua_getglobal(L, "Foo");
    lua_pushnumber(L, 1);
    ASSERT_EQ(ScriptProtectedCallQuiet(L, 1, 0), kScriptRunError);
    EXPECT_STREQ(lua_tostring(L, -1), "bad argument #2 to \"Foo\" (why)\nfile ?, line -1");
    lua_pop(L, 1);
}

TEST_F(HostTest, CheckNumberAcceptsNumbersAndNumericStringsOnly)
{
    RegisterScriptFunction(L, "Num", CheckNumberFunction);
    struct Case {
        const char* args;
        bool ok;
        double value;
    } cases[] = {
        {"0", true, 0},    {"'12'", true, 12}, {"-3.5", true, -3.5}, {"' 0x10 '", true, 16},
        {"nil", false, 0}, {"{}", false, 0},   {"'abc'", false, 0},  {"", false, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string("ok, v = pcall(Num") + (*c.args ? ", " : "") + c.args + ")"), 0) << c.args;
        lua_getglobal(L, "ok");
        bool ok = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        EXPECT_EQ(ok, c.ok) << c.args;
        if (c.ok)
            EXPECT_DOUBLE_EQ(Number("v"), c.value) << c.args;
        else
            EXPECT_EQ(String("v").rfind("bad argument #1 to \"Num\"", 0), 0u) << c.args;
    }
}

// ------------------------------------------------------------------ tags and userdata

} // namespace
