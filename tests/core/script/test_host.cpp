// The script host: start-up and registration, status codes, running files, globals and dostring,
// the memory setting and refused precompiled chunks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HostTestUtil.h"
#include "core/base/Exception.h"
#include "core/script/EngineBusy.h"
#include "core/script/ScriptApiPort.h"
#include "core/script/Tasks.h"
#include "platform/Settings.h"

using scripttest::Console;
using scripttest::HostTest;
using scripttest::ScriptFixture;

namespace {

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

// A file dofile runs that does not compile, or whose top level fails, is reported and halts the
// scripts, as the main script's own error does; dofile raises nothing, so the calling chunk goes
// on to its end and pcall answers true.
TEST_F(HostTest, ADofileOfAFailingFileReportsItAndHaltsTheScriptsAlsoInsidePcall)
{
    testutil::WriteFile(dir.path() / "data/scripts/syntax.lua", "x = 1\nthis is not lua\n");
    testutil::WriteFile(dir.path() / "data/scripts/fails.lua", "y = 1\nerror('top level fails')\n");
    for (const char* file : {"syntax", "fails"}) {
        SCOPED_TRACE(file);
        Console().state = kConsoleRunning;
        ASSERT_EQ(Run(std::string("if pcall(dofile, 'data\\\\scripts\\\\") + file + ".lua') then ok = 1 end after = 1"),
                  0);
        EXPECT_EQ(Number("ok"), 1);
        EXPECT_EQ(Number("after"), 1);
        EXPECT_EQ(Console().state, kConsoleHalted);
        EXPECT_NE(ErrorLog().find(std::string(file) + ".lua"), std::string::npos) << ErrorLog();
    }
}

// ------------------------------------------------------------------ the door

int BusyDepth(lua_State* L)
{
    lua_pushnumber(L, engine_busy::depth);
    return 1;
}

// The engine's call of a script function: looked up raw (a tag method of the globals that would
// fail never runs), protected, the engine busy for a callback and not for the scripts' own turn,
// an error reported and halting the scripts unless it is the engine's bookkeeping.
TEST_F(HostTest, TheDoorLooksUpRawCallsProtectedHoldsTheEngineBusyAndReportsErrors)
{
    RegisterScriptFunction(L, "BusyDepth", BusyDepth);
    ASSERT_EQ(Run("function Hook(a, b) depth = BusyDepth() got = a .. b end\n"
                  "function Bad(a, b) depth = BusyDepth() error('bad ' .. a .. b) end\n"
                  "notAFunction = 1\n"
                  "setmetatable(_G, {__index = function(t, k) asked = k error('lookup of ' .. k) end})"),
              0);
    const ScriptArgumentPusher two = [](lua_State* S) {
        lua_pushstring(S, "a");
        lua_pushstring(S, "b");
        return 2;
    };
    using Kind = ScriptCallKind;
    struct Case {
        const char* name;
        Kind kind;
        int status;
        double depth; // inside the call; -1: not called
        bool halts;
    };
    // clang-format off
    const Case cases[] = {
        {"Missing",      Kind::kCallback,    kScriptNotCalled, -1, false},
        {"notAFunction", Kind::kCallback,    kScriptNotCalled, -1, false},
        {"Hook",         Kind::kCallback,    0,                1,  false},
        {"Hook",         Kind::kTurn,        0,                0,  false},
        {"Hook",         Kind::kBookkeeping, 0,                1,  false},
        {"Bad",          Kind::kBookkeeping, kScriptRunError,  1,  false},
        {"Bad",          Kind::kCallback,    kScriptRunError,  1,  true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Console().state = kConsoleRunning;
        ASSERT_EQ(Run("depth, got = -1, nil"), 0);
        EXPECT_EQ(CallScript(c.name, two, c.kind), c.status);
        EXPECT_EQ(lua_gettop(L), 0) << "the stack is left as it was";
        EXPECT_FALSE(IsEngineBusy());
        EXPECT_EQ(Number("depth"), c.depth);
        EXPECT_EQ(Console().state, c.halts ? kConsoleHalted : kConsoleRunning);
        if (c.status == 0) {
            EXPECT_EQ(String("got"), "ab");
        }
    }
    EXPECT_NE(ErrorLog().find("bad ab"), std::string::npos) << ErrorLog();
    ASSERT_EQ(Run("setmetatable(_G, nil)"), 0);
    EXPECT_TRUE(IsNil("asked")) << "the lookups ran no tag method";
    EXPECT_EQ(ErrorLog().find("lookup of"), std::string::npos) << ErrorLog();
}

// A text of the game's dialect run as a callback (the objects' queued scripts): one that does not
// compile is told, but the scripts go on; a run-time error halts them as every callback's does.
TEST_F(HostTest, TheDoorRunsATextTellsWhatDoesNotCompileAndHaltsOnARunTimeError)
{
    RegisterScriptFunction(L, "BusyDepth", BusyDepth);
    EXPECT_EQ(CallScriptText("depth = BusyDepth() ran = %1", "=queued"), kScriptSyntaxError);
    EXPECT_EQ(Console().state, kConsoleRunning);
    EXPECT_NE(ErrorLog().find("queued"), std::string::npos) << ErrorLog();
    EXPECT_EQ(CallScriptText("depth = BusyDepth() ran = 1", "=queued"), 0);
    EXPECT_EQ(Number("depth"), 1);
    EXPECT_EQ(Number("ran"), 1);
    EXPECT_EQ(CallScriptText("error('queued failed')", "=queued"), kScriptRunError);
    EXPECT_EQ(Console().state, kConsoleHalted);
    EXPECT_EQ(lua_gettop(L), 0);
}

// What a callback removes is deleted when the script function whose work made the callback has
// returned, not when the callback ends: the function may still hold it.
class HeldBack : public BusyEndListener {
public:
    void OnBusyEnd() override { ++told; }
    using BusyEndListener::WaitUntilIdle;
    int told = 0;
};
HeldBack* heldBack = nullptr;
int toldAfterCallback = -1;

int HoldBack(lua_State*)
{
    heldBack->WaitUntilIdle();
    return 0;
}

int MakeCallback(lua_State*)
{
    CallScript("Hook");
    toldAfterCallback = heldBack->told;
    return 0;
}

TEST_F(HostTest, WhatACallbackRemovesOutlivesTheScriptFunctionThatMadeIt)
{
    HeldBack owner;
    heldBack = &owner;
    RegisterScriptFunction(L, "HoldBack", HoldBack);
    RegisterScriptFunction(L, "MakeCallback", MakeCallback);
    ASSERT_EQ(Run("function Hook() HoldBack() end"), 0);
    ASSERT_EQ(Run("MakeCallback()"), 0);
    EXPECT_EQ(toldAfterCallback, 0) << "the end of the callback is no release";
    EXPECT_EQ(owner.told, 1);
    ASSERT_EQ(Run("HoldBack()"), 0);
    EXPECT_EQ(owner.told, 2) << "held back by the function itself: at its return";
    heldBack = nullptr;
}

TEST_F(HostTest, AScriptFlagIsANumberOtherThanZero)
{
    struct Case {
        const char* value; // the global's value in script text; nil: unset
        bool flag;
    };
    // clang-format off
    const Case cases[] = {
        {"nil", false}, {"0", false}, {"1", true}, {"0.5", true}, {"-2", true}, {"0/0", true},
        {"'1'", false}, {"''", false}, {"{}", false}, {"print", false}, {"true", true}, {"false", false},
    };
    // clang-format on
    lua_pushstring(L, "kept");
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string("levelLoading = ") + c.value), 0) << c.value;
        EXPECT_EQ(GetScriptFlag("levelLoading"), c.flag) << c.value;
        EXPECT_EQ(lua_gettop(L), 1) << c.value;
    }
    EXPECT_STREQ(lua_tostring(L, 1), "kept") << "the stack is left as it was";
    lua_pop(L, 1);
    EXPECT_FALSE(GetScriptFlag(nullptr));

    // The global is read as it stands: a metatable on the globals that would run script code
    // (and fail) is not asked.
    ASSERT_EQ(Run("setmetatable(_G, {__index = function() error('asked') end}) shown = 1"), 0);
    EXPECT_TRUE(GetScriptFlag("shown"));
    EXPECT_FALSE(GetScriptFlag("missing"));
    EXPECT_EQ(Console().state, kConsoleRunning);
    EXPECT_TRUE(ErrorLog().empty()) << ErrorLog();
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
