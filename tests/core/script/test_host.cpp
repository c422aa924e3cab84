// The script host: start-up and registration, status codes, running files, globals and dostring,
// the memory setting and refused precompiled chunks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HostTestUtil.h"
#include "core/base/Exception.h"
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
