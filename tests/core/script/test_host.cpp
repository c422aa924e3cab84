// The script host: start-up and registration, error reporting, status codes, dostring/dofile,
// argument errors, tags with interned userdata, and fatal exceptions thrown by native functions.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "FifoUtil.h"
#include "HostTestUtil.h"
#include "core/base/Exception.h"
#include "core/script/ScriptApiPort.h"
#include "core/script/ScriptArgs.h"
#include "core/script/Tasks.h"
#include "platform/Settings.h"

using scripttest::Console;
using scripttest::ScriptFixture;

namespace {

class HostTest : public ScriptFixture {};

// ------------------------------------------------------------------ start-up and registration

TEST_F(HostTest, StartupRegistersTheCoreFunctionsAndTags)
{
    const char* functions[] = {
        "_ALERT",      "print",     "dofile",     "dostring",    "CreateTask",  "RemoveTask",  "RemoveAllTasks",
        "RestoreTask", "BeginTask", "EndTask",    "NextTask",    "FindTask",    "GetNumTasks", "GetTaskName",
        "EnableTasks", "MsgBox",    "ResetTimer", "Exit",        "KbdIs",       "KbdStruck",   "KbdGetStruck",
        "KbdReset",    "KbdUseMB",  "MouseIs",    "MouseStruck", "MouseDblClk", "MouseGetXY",  "MouseSetXY",
        "MouseReset",  "ProfEnter", "ProfLeave",  "Cutscene",    "Choice",
    };
    for (const char* name : functions) {
        lua_getglobal(L, name);
        EXPECT_TRUE(lua_isfunction(L, -1)) << name;
        lua_pop(L, 1);
    }
    lua_getglobal(L, "_profile");
    EXPECT_TRUE(lua_istable(L, -1));
    lua_pop(L, 1);

    // The nine tags, in creation order.
    int tags[] = {scriptTagTask,   scriptTagSprite,   scriptTagColour, scriptTagFont, scriptTagBitmap,
                  scriptTagCamera, scriptTagParticle, scriptTagSnow,   scriptTagRain};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(tags[i], tags[0] + i);
    // Classic numbering: 0 to 5 are the built-in tags, the io library's two tags come first.
    EXPECT_EQ(tags[0], 8);

    // What could reach past the loader is gone or checked.
    EXPECT_TRUE(IsNil("loadfile"));
    EXPECT_EQ(Run("os_lib = os; debug_lib = debug"), 0);
    EXPECT_TRUE(IsNil("os_lib"));
    EXPECT_TRUE(IsNil("debug_lib"));
}

// Records each group with the newest tag that exists when the group registers.
class RecordingRegistrar final : public ScriptApiPort {
public:
    void Register(lua_State* state, ScriptApiGroup group) override
    {
        int newest = 0;
        int tags[] = {scriptTagTask,   scriptTagSprite,   scriptTagColour, scriptTagFont, scriptTagBitmap,
                      scriptTagCamera, scriptTagParticle, scriptTagSnow,   scriptTagRain};
        for (int t : tags)
            if (t) newest = t;
        seen.emplace_back(group, newest);
        if (group == ScriptApiGroup::Sound) {
            // Cutscene and Choice are registered before the last group.
            lua_getglobal(state, "Choice");
            EXPECT_TRUE(lua_isfunction(state, -1));
            lua_pop(state, 1);
        }
    }
    std::vector<std::pair<ScriptApiGroup, int>> seen;
};

// Fails while registering one group.
class FailingRegistrar final : public ScriptApiPort {
public:
    void Register(lua_State*, ScriptApiGroup group) override
    {
        if (group == ScriptApiGroup::Font) ThrowError(0, "%s", "font group failed");
    }
};

TEST_F(HostTest, ScriptApiGroupsAreRegisteredInOrderAfterTheirTags)
{
    RecordingRegistrar registrar;
    ports::SetScriptApiPort(&registrar);
    StartScripting();
    L = ScriptState;
    const auto& seen = registrar.seen;
    ASSERT_EQ(seen.size(), 10u);
    const ScriptApiGroup order[] = {ScriptApiGroup::General,  ScriptApiGroup::Sprite, ScriptApiGroup::Colour,
                                    ScriptApiGroup::Font,     ScriptApiGroup::Bitmap, ScriptApiGroup::Camera,
                                    ScriptApiGroup::Particle, ScriptApiGroup::Snow,   ScriptApiGroup::Rain,
                                    ScriptApiGroup::Sound};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)].first, order[i]) << i;
    EXPECT_EQ(seen[0].second, scriptTagTask);   // General: only the task tag exists
    EXPECT_EQ(seen[1].second, scriptTagSprite); // each tag exists when its group registers
    EXPECT_EQ(seen[8].second, scriptTagRain);
    EXPECT_EQ(seen[9].second, scriptTagRain);
}

TEST_F(HostTest, RegistrarExceptionEndsStartupWithThatException)
{
    FailingRegistrar registrar;
    ports::SetScriptApiPort(&registrar);
    try {
        StartScripting();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.Message(), "font group failed");
    }
    EXPECT_EQ(ScriptState, nullptr);
    L = nullptr;
}

TEST_F(HostTest, NoMemoryForTheStateIsFatal)
{
    for (std::size_t limit : {std::size_t{256}, std::size_t{8 * 1024}, std::size_t{24 * 1024}}) {
        CloseScripting();
        SetScriptMemoryLimit(limit);
        try {
            StartScripting();
            ADD_FAILURE() << "started with " << limit << " bytes";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Code(), kErrorOutOfMemory) << limit;
            EXPECT_STREQ(e.Message(), "Not enough memory!");
        }
        EXPECT_EQ(ScriptState, nullptr);
        EXPECT_FALSE(ScriptHasPendingException());
    }
    SetScriptMemoryLimit(kDefaultScriptMemoryLimit);
    StartScripting();
    L = ScriptState;
    EXPECT_EQ(Run("x = 1"), 0);
}

TEST_F(HostTest, SecondStartDropsGlobalsTasksAndMacros)
{
    testutil::WriteFile(dir.path() / "data/lua_scripts/def.lua", "function SetX(v)\n  x = !v\nendf\n");
    StartScripting();
    L = ScriptState;
    ASSERT_EQ(Run("dostring('SetX(7)')"), 0);
    EXPECT_EQ(Number("x"), 7);
    ASSERT_EQ(Run("function T() NextTask() end; CreateTask('T')"), 0);
    ASSERT_EQ(scriptTaskList.Count(), 1);

    std::filesystem::remove(dir.path() / "data/lua_scripts/def.lua");
    StartScripting();
    L = ScriptState;
    EXPECT_TRUE(IsNil("x"));
    EXPECT_TRUE(IsNil("T"));
    EXPECT_EQ(scriptTaskList.Count(), 0);
    // Without the macro the line is an ordinary call of a missing global.
    EXPECT_EQ(Run("r1, r2 = dostring('SetX(7)')"), 0);
    EXPECT_TRUE(IsNil("r1"));
    EXPECT_EQ(String("r2"), "run-time error");
}

TEST_F(HostTest, CloseIsIdempotent)
{
    CloseScripting();
    EXPECT_EQ(ScriptState, nullptr);
    CloseScripting();
    EXPECT_EQ(scriptTagColour, 0);
}

// ------------------------------------------------------------------ status codes

TEST(HostStatus, TranslatesEngineStatusesToClassicNumbersAndNames)
{
    struct Case {
        int lua;
        int classic;
        const char* name;
    } cases[] = {
        {0, 0, "ok"},
        {LUA_ERRRUN, 1, "run-time error"},
        {LUA_ERRFILE, 2, "file error"},
        {LUA_ERRSYNTAX, 3, "syntax error"},
        {LUA_ERRMEM, 4, "memory error"},
        {LUA_ERRERR, 5, "error in error handling"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptStatusFromLua(c.lua), c.classic) << c.lua;
        EXPECT_STREQ(ScriptStatusName(c.classic), c.name);
    }
    EXPECT_STREQ(ScriptStatusName(9), "unknown error");
}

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

TEST_F(HostTest, RunScriptFileRunsAFileAndMissingFilesDoNothing)
{
    testutil::WriteFile(dir.path() / "data/scripts/ok.lua", "ran = (ran or 0) + 1\n");
    RunScriptFile(L, "DATA\\Scripts\\OK.lua");
    EXPECT_EQ(Number("ran"), 1);
    ASSERT_EQ(Run("dofile('data\\\\scripts\\\\ok.lua') dofile('data\\\\scripts\\\\missing.lua')"), 0);
    EXPECT_EQ(Number("ran"), 2);
    // A leading backslash is the game directory.
    ASSERT_EQ(Run("dofile('\\\\data\\\\scripts\\\\ok.lua')"), 0);
    EXPECT_EQ(Number("ran"), 3);
    EXPECT_EQ(Console().state, kConsoleRunning);
    EXPECT_TRUE(ErrorLog().empty());
    EXPECT_EQ(Run("dofile()"), kScriptRunError);
    EXPECT_NE(ErrorLog().find("bad argument #1 to \"dofile\""), std::string::npos);

    // Scripts may not run files from outside the game and save directories.
    testutil::TempDir outside;
    testutil::WriteFile(outside.path() / "evil.lua", "evil = 1\n");
    std::string absolute = (outside.path() / "evil.lua").string();
    EXPECT_EQ(Run("dofile('" + absolute + "')"), kScriptRunError);
    EXPECT_EQ(Run("dofile('..\\\\" + outside.path().filename().string() + "\\\\evil.lua')"), kScriptRunError);
    EXPECT_EQ(Run("dofile('\\\\..\\\\" + outside.path().filename().string() + "\\\\evil.lua')"), kScriptRunError);
    EXPECT_TRUE(IsNil("evil"));
    EXPECT_NE(ErrorLog().find("(path outside the game and save directories)"), std::string::npos);
}

TEST_F(HostTest, CallScriptGlobalHaltsOnErrorAndIgnoresMissingGlobals)
{
    EXPECT_EQ(CallScriptGlobal(L, "Update"), 0);
    ASSERT_EQ(Run("n = 0 function Update() n = n + 1 end function Render() error('render failed') end"), 0);
    EXPECT_EQ(CallScriptGlobal(L, "Update"), 0);
    EXPECT_EQ(Number("n"), 1);
    EXPECT_EQ(Console().state, kConsoleRunning);
    EXPECT_EQ(CallScriptGlobal(L, "Render"), kScriptRunError);
    EXPECT_EQ(Console().state, kConsoleHalted);
    EXPECT_EQ(lua_gettop(L), 0);
    ASSERT_EQ(Run("function Arg(s) got = s end"), 0);
    EXPECT_EQ(CallScriptGlobalString(L, "Arg", "gc"), 0);
    EXPECT_EQ(String("got"), "gc");
}

TEST_F(HostTest, CallbacksKeepTheStackBalancedAndHaltOnError)
{
    ASSERT_EQ(Run("function Sum(a, b) return a + b end function Bad(a) error('bad ' .. a) end"), 0);
    lua_getglobal(L, "Sum");
    lua_pushnumber(L, 2);
    lua_pushnumber(L, 3);
    ASSERT_EQ(CallScriptCallback(L, 2, 1), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 5);
    lua_pop(L, 1);
    EXPECT_EQ(Console().state, kConsoleRunning);
    lua_getglobal(L, "Bad");
    lua_pushstring(L, "click");
    EXPECT_EQ(CallScriptCallback(L, 1, 1), kScriptRunError);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(Console().state, kConsoleHalted);
    EXPECT_NE(ErrorLog().find("bad click"), std::string::npos);
}

// ------------------------------------------------------------------ dostring

TEST_F(HostTest, DostringResults)
{
    struct Case {
        const char* code;
        const char* expect; // the results joined by tostring with ","
    } cases[] = {
        {"return dostring('a = 1\\tb = 2')", "<ud>"},       {"return dostring('return 1, 2')", "1,2"},
        {"return dostring('x = = 1')", "nil,syntax error"}, {"return dostring('error(\"e\")')", "nil,run-time error"},
        {"return dostring('return nil')", "nil"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string("function Collect(...) local t = {} for i = 1, select('#', ...) do "
                                  "local v = select(i, ...) t[i] = type(v) == 'userdata' and '<ud>' or "
                                  "tostring(v) end return table.concat(t, ',') end "
                                  "result = Collect((function() ") +
                      c.code + " end)())"),
                  0)
            << c.code;
        EXPECT_EQ(String("result"), c.expect) << c.code;
    }
    // The TAB became a line end: both assignments ran.
    EXPECT_EQ(Number("a"), 1);
    EXPECT_EQ(Number("b"), 2);
    // Errors inside dostring are reported but do not halt the scripts.
    EXPECT_NE(ErrorLog().find("unexpected symbol"), std::string::npos);
    // error() reports its message as it is (the 4.0 error): the position is in the traceback.
    EXPECT_NE(ErrorLog().find("error: e\nstack traceback:"), std::string::npos) << ErrorLog();
    EXPECT_EQ(Console().state, kConsoleRunning);
}

TEST_F(HostTest, DostringNeedsAString)
{
    EXPECT_EQ(Run("dostring({})"), kScriptRunError);
    EXPECT_NE(ErrorLog().find("bad argument #1 to \"dostring\""), std::string::npos);
}

// ------------------------------------------------------------------ argument errors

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

int deleted = 0;
void CountingDeleter(void* p)
{
    ++deleted;
    delete static_cast<int*>(p);
}

TEST_F(HostTest, SamePointerAndTagGiveTheSameUserdata)
{
    int a = 0, b = 0;
    ScriptPushUserdata(L, &a, scriptTagSprite);
    ScriptPushUserdata(L, &a, scriptTagSprite);
    ScriptPushUserdata(L, &b, scriptTagSprite);
    ScriptPushUserdata(L, &a, scriptTagFont);
    EXPECT_TRUE(lua_rawequal(L, -4, -3));
    EXPECT_FALSE(lua_rawequal(L, -4, -2));
    EXPECT_FALSE(lua_rawequal(L, -4, -1));
    EXPECT_EQ(ScriptToUserdata(L, -4, scriptTagSprite), &a);
    EXPECT_EQ(ScriptToUserdata(L, -4, scriptTagFont), nullptr);
    EXPECT_TRUE(ScriptIsUserdata(L, -1, scriptTagFont));
    EXPECT_EQ(ScriptGetTag(L, -1), scriptTagFont);
    lua_settop(L, 0);

    // Equal colours compare equal in scripts.
    ScriptPushUserValue(L, 0xff102030u, scriptTagColour);
    lua_setglobal(L, "c1");
    ScriptPushUserValue(L, 0xff102030u, scriptTagColour);
    lua_setglobal(L, "c2");
    ScriptPushUserValue(L, 0, scriptTagColour);
    lua_setglobal(L, "black");
    ASSERT_EQ(Run("same = c1 == c2 and 1 or 0; blackIsValue = black and 1 or 0"), 0);
    EXPECT_EQ(Number("same"), 1);
    EXPECT_EQ(Number("blackIsValue"), 1);
    lua_getglobal(L, "c1");
    EXPECT_EQ(ScriptToUserValue(L, -1, scriptTagColour), 0xff102030u);
    lua_pop(L, 1);

    // Other values are not host userdata of any tag.
    lua_newtable(L);
    lua_pushnumber(L, 5);
    lua_newuserdata(L, 8);
    for (int i = -3; i <= -1; ++i) EXPECT_EQ(ScriptToUserdata(L, i, scriptTagSprite), nullptr);
    EXPECT_EQ(ScriptGetTag(L, -2), -1);
    lua_settop(L, 0);
}

TEST_F(HostTest, GcMethodRunsOncePerObject)
{
    deleted = 0;
    ScriptSetTagGc(L, scriptTagSprite, CountingDeleter);
    int* first = new int(1);
    ScriptPushUserdata(L, first, scriptTagSprite);
    lua_setglobal(L, "s1");
    ScriptPushUserdata(L, first, scriptTagSprite);
    lua_setglobal(L, "s2");
    ASSERT_EQ(Run("collectgarbage() s1 = nil collectgarbage()"), 0);
    EXPECT_EQ(deleted, 0); // s2 still holds the one userdata
    ASSERT_EQ(Run("s2 = nil collectgarbage() collectgarbage()"), 0);
    EXPECT_EQ(deleted, 1);
    // A null pointer has nothing to free.
    ScriptPushUserdata(L, nullptr, scriptTagSprite);
    lua_pop(L, 1);
    ASSERT_EQ(Run("collectgarbage() collectgarbage()"), 0);
    EXPECT_EQ(deleted, 1);

    // Scripts can neither read nor replace a tag's metatable.
    int* second = new int(2);
    ScriptPushUserdata(L, second, scriptTagSprite);
    lua_setglobal(L, "s3");
    ASSERT_EQ(Run("mt = getmetatable(s3)"), 0);
    lua_getglobal(L, "mt");
    EXPECT_TRUE(lua_isboolean(L, -1) && !lua_toboolean(L, -1));
    lua_pop(L, 1);
    // Closing the state collects the rest.
    CloseScripting();
    EXPECT_EQ(deleted, 2);
    StartScripting();
    L = ScriptState;
}

TEST_F(HostTest, TagMethodsAndNewTags)
{
    int tag = ScriptNewTag(L);
    EXPECT_TRUE(ScriptIsValidTag(L, tag));
    EXPECT_TRUE(ScriptIsValidTag(L, 0));
    EXPECT_FALSE(ScriptIsValidTag(L, tag + 1));
    EXPECT_FALSE(ScriptSetTagMethod(L, tag, "nosuchevent", ArgErrorFunction));
    EXPECT_STREQ(ScriptTagEventField("function"), "__call");
    EXPECT_TRUE(ScriptSetTagMethod(L, tag, "index", [](lua_State* state) {
        lua_pushstring(state, "indexed");
        return 1;
    }));
    static int value;
    ScriptPushUserdata(L, &value, tag);
    lua_setglobal(L, "u");
    ASSERT_EQ(Run("r = u.anything"), 0);
    EXPECT_EQ(String("r"), "indexed");
}

// ------------------------------------------------------------------ fatal exceptions

int ThrowEngine(lua_State*) { ThrowError(kErrorGeneral, "%s", "engine failure"); }
int ThrowQuit(lua_State*) { FatalError(); }
int ThrowBadAlloc(lua_State*) { throw std::bad_alloc(); }
int ThrowStd(lua_State*) { throw std::runtime_error("standard failure"); }

class FatalTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        RegisterScriptFunction(L, "ThrowEngine", ThrowEngine);
        RegisterScriptFunction(L, "ThrowQuit", ThrowQuit);
        RegisterScriptFunction(L, "ThrowBadAlloc", ThrowBadAlloc);
        RegisterScriptFunction(L, "ThrowStd", ThrowStd);
    }
};

TEST_F(FatalTest, EngineExceptionSurfacesAfterTheProtectedCallNotThroughScripts)
{
    const char* scripts[] = {
        "ThrowEngine() after = 1",
        "local ok = pcall(ThrowEngine) after = 1",
        "local ok = xpcall(ThrowEngine, function(m) return m end) after = 1",
        "dostring('ThrowEngine()') after = 1",
        "dostring('pcall(ThrowEngine)') after = 1",
        "local ok = pcall(dostring, 'ThrowEngine()') after = 1",
        "local t = setmetatable({}, {__index = function() ThrowEngine() end}) local v = t.x after = 1",
        "local co = coroutine.create(function() ThrowEngine() end) coroutine.resume(co) after = 1",
    };
    for (const char* code : scripts) {
        try {
            Call(code);
            ADD_FAILURE() << "no exception: " << code;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Code(), kErrorGeneral) << code;
            EXPECT_STREQ(e.Message(), "engine failure") << code;
        }
        EXPECT_TRUE(IsNil("after")) << code;
        EXPECT_FALSE(ScriptHasPendingException());
        lua_settop(L, 0);
    }
    // A fatal error is not a script error: nothing was logged, nothing halted.
    EXPECT_TRUE(ErrorLog().empty());
    EXPECT_EQ(Console().state, kConsoleRunning);
    // The state still works.
    EXPECT_EQ(Call("after = 2"), 0);
    EXPECT_EQ(Number("after"), 2);
}

TEST_F(FatalTest, QuitUnwindAndOutOfMemoryFromNativeFunctions)
{
    try {
        Call("ThrowQuit()");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), kErrorGeneral);
        EXPECT_STREQ(e.Message(), "");
    }
    try {
        Call("ThrowBadAlloc()");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), kErrorOutOfMemory);
        EXPECT_STREQ(e.Message(), "Not enough memory!");
    }
}

TEST_F(FatalTest, ExceptionThroughRunScriptFileAndDofile)
{
    testutil::WriteFile(dir.path() / "data/scripts/throw.lua", "ThrowEngine()\n");
    EXPECT_THROW(RunScriptFile(L, "data\\scripts\\throw.lua"), Exception);
    EXPECT_THROW(Call("dofile('data\\\\scripts\\\\throw.lua') after = 1"), Exception);
    EXPECT_TRUE(IsNil("after"));
    EXPECT_EQ(Console().state, kConsoleRunning);
}

TEST_F(FatalTest, EngineExceptionInATaskSurfacesFromTheTaskRun)
{
    ASSERT_EQ(Call("function T() NextTask() pcall(ThrowEngine) after = 1 end CreateTask('T')"), 0);
    EXPECT_EQ(RunScriptTasks(), 0);
    EXPECT_THROW(RunScriptTasks(), Exception);
    EXPECT_TRUE(IsNil("after"));
    EXPECT_FALSE(ScriptHasPendingException());
    EXPECT_TRUE(ErrorLog().empty());
}

TEST_F(FatalTest, StandardExceptionIsAPlainScriptError)
{
    EXPECT_EQ(Call("ok, msg = pcall(ThrowStd)"), 0);
    EXPECT_EQ(String("msg"), "standard failure");
    EXPECT_EQ(Call("ThrowStd()"), kScriptRunError);
    EXPECT_NE(ErrorLog().find("standard failure"), std::string::npos);
}

TEST_F(FatalTest, RunningOutOfScriptMemoryIsFatal)
{
    SetScriptMemoryLimit(GetScriptMemoryUsed() + 256 * 1024);
    try {
        Call("local t = {} for i = 1, 10000000 do t[i] = {} end");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), kErrorOutOfMemory);
        EXPECT_STREQ(e.Message(), "Not enough memory!");
    }
    SetScriptMemoryLimit(kDefaultScriptMemoryLimit);
    Run("collectgarbage()");

    // The same through a script file and inside pcall and dostring.
    testutil::WriteFile(dir.path() / "data/scripts/big.lua",
                        "pcall(dostring, 'local s = string.rep(\"x\", 1000000) .. string.rep(\"y\", 1000000)')\n");
    SetScriptMemoryLimit(GetScriptMemoryUsed() + 256 * 1024);
    try {
        RunScriptFile(L, "data\\scripts\\big.lua");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), kErrorOutOfMemory);
    }
    SetScriptMemoryLimit(kDefaultScriptMemoryLimit);
}

// A script that allocates without end ends with "Not enough memory!" once the script state holds
// its limit, however it tries to catch the memory error, and never holds more than the limit.
TEST_F(FatalTest, AllocatingWithoutEndEndsAtTheLimit)
{
    const char* scripts[] = {
        "s = 'x' while 1 do s = s .. s end",
        "t = {} while 1 do tinsert(t, {}) end",
        "s = 'x' while 1 do pcall(function() s = s .. s end) end",
        "s = 'x' while 1 do xpcall(function() s = s .. s end, function(m) return m end) end",
        "s = 'x' while 1 do call(function() s = s .. s end, {}, 'x') end",
        "s = 'x' while 1 do dostring('s = s .. s') end",
        "co = coroutine.create(function() local s = 'x' while 1 do s = s .. s end end) "
        "while 1 do coroutine.resume(co) end",
        "s = 'x' while 1 do s = gsub(s, 'x', function(c) return c .. c end) end",
        "while 1 do pcall(strrep, 'abc', 100000000) end",
    };
    const std::size_t limit = GetScriptMemoryUsed() + (std::size_t{16} << 20);
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        SetScriptMemoryLimit(limit);
        try {
            Call(script);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Code(), kErrorOutOfMemory);
            EXPECT_STREQ(e.Message(), "Not enough memory!");
        }
        EXPECT_LE(GetScriptMemoryUsed(), limit);
        // The state is still usable once the garbage is gone.
        SetScriptMemoryLimit(kDefaultScriptMemoryLimit);
        Run("s = nil t = nil co = nil collectgarbage()");
        EXPECT_EQ(Run("ok = 1"), 0);
    }
}

TEST(ScriptMemorySetting, MebibytesFromTheSettingsOrTheDefault)
{
    testutil::TempDir dir;
    platform::Settings settings((dir / "settings.ini").string());
    EXPECT_EQ(GetScriptMemoryLimit(), kDefaultScriptMemoryLimit) << "the limit before any setting";
    EXPECT_EQ(ScriptMemoryLimitSetting(settings), kDefaultScriptMemoryLimit) << "no file";
    struct Case {
        const char* line;
        std::size_t limit;
    } cases[] = {
        {"\"ScriptMemoryMB\"=dword:00000040", std::size_t{64} << 20},
        {"\"scriptmemorymb\"=dword:00000000", 0},
        {"\"ScriptMemoryMB\"=dword:ffffffff", std::size_t{0xffffffff} << 20},
        {"\"ScriptMemoryMB\"=\"64\"", kDefaultScriptMemoryLimit},
        {"\"Other\"=dword:00000040", kDefaultScriptMemoryLimit},
    };
    for (const Case& c : cases) {
        testutil::WriteFile(dir / "settings.ini", std::string("[Software\\Tolvaren\\Kesh]\n") + c.line + "\n");
        EXPECT_EQ(ScriptMemoryLimitSetting(settings), c.limit) << c.line;
    }
}

// ------------------------------------------------------------------ precompiled chunks

TEST_F(HostTest, PrecompiledChunksAreRefused)
{
    const char binary[] = "\x1bLua\x51\x00";
    EXPECT_EQ(ScriptLoadBuffer(L, binary, sizeof binary - 1, "=bin"), kScriptSyntaxError);
    lua_settop(L, 0);
    ASSERT_EQ(Run("f, msg = loadstring(string.dump(function() return 1 end))"), 0);
    EXPECT_TRUE(IsNil("f"));
    ASSERT_EQ(Run("local code = string.dump(function() return 1 end) local done = false "
                  "g, msg2 = load(function() if done then return nil end done = true return code end)"),
              0);
    EXPECT_TRUE(IsNil("g"));
    ASSERT_EQ(Run("h = loadstring('return 5') v = h()"), 0);
    EXPECT_EQ(Number("v"), 5);
}

} // namespace
