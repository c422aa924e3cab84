// Fatal exceptions thrown by native functions, and running out of script memory.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "HostTestUtil.h"
#include "core/base/Exception.h"
#include "core/script/Tasks.h"

using scripttest::Console;
using scripttest::ScriptFixture;

namespace {

// ------------------------------------------------------------------ fatal exceptions

int ThrowEngine(lua_State*) { ThrowError(kErrorGeneral, "%s", "engine failure"); }
int ThrowQuit(lua_State*) { FatalError(); }
int ThrowBadAlloc(lua_State*) { throw std::bad_alloc(); }
int ThrowStd(lua_State*) { throw std::runtime_error("standard failure"); }

int ThrowAssert(lua_State*) { AssertFailed("loaded", "Loader.cpp", 7); }
int ThrowOutOfMemory(lua_State*) { ThrowError(kErrorOutOfMemory, "%s", "Not enough memory!"); }
int LoadFine(lua_State* L)
{
    lua_pushstring(L, "loaded");
    return 1;
}

class FatalTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        RegisterScriptFunction(L, "ThrowEngine", ThrowEngine);
        RegisterScriptFunction(L, "ThrowQuit", ThrowQuit);
        RegisterScriptFunction(L, "ThrowBadAlloc", ThrowBadAlloc);
        RegisterScriptFunction(L, "ThrowStd", ThrowStd);
        // The same failures from functions registered as loaders.
        RegisterScriptLoader(L, "LoadEngine", ThrowEngine);
        RegisterScriptLoader(L, "LoadQuit", ThrowQuit);
        RegisterScriptLoader(L, "LoadAssert", ThrowAssert);
        RegisterScriptLoader(L, "LoadOutOfMemory", ThrowOutOfMemory);
        RegisterScriptLoader(L, "LoadBadAlloc", ThrowBadAlloc);
        RegisterScriptLoader(L, "LoadFine", LoadFine);
    }
};

// A loader's file fault (an engine error with a message) is the script's error, led by the script
// line and the loader's name: pcall catches it, an uncaught one is logged as any script error, and the scripts go on.
TEST_F(FatalTest, ALoadersFileFaultIsAScriptError)
{
    EXPECT_EQ(Call("ok, msg = pcall(LoadEngine) if ok then caught = 0 else caught = 1 end after = 1"), 0);
    EXPECT_EQ(Number("caught"), 1);
    EXPECT_EQ(String("msg"), "test:1: LoadEngine: engine failure");
    EXPECT_EQ(Number("after"), 1);
    EXPECT_FALSE(ScriptHasPendingException());
    EXPECT_EQ(Call("result = LoadFine()"), 0);
    EXPECT_EQ(String("result"), "loaded");

    EXPECT_EQ(Call("LoadEngine() never = 1"), kScriptRunError);
    EXPECT_TRUE(IsNil("never"));
    EXPECT_NE(ErrorLog().find("LoadEngine: engine failure"), std::string::npos) << ErrorLog();
    EXPECT_FALSE(ScriptHasPendingException());

    // In a task: the task's script error, reported by the task run, not an exception; a pcall in
    // the task goes on past it.
    ASSERT_EQ(Call("function T() NextTask() local ok, m = pcall(LoadEngine) inTask = m LoadEngine() end "
                   "CreateTask('T')"),
              0);
    EXPECT_EQ(RunScriptTasks(), 0);
    int status = 0;
    EXPECT_NO_THROW(status = RunScriptTasks());
    EXPECT_NE(status, 0);
    EXPECT_EQ(String("inTask"), "test:1: LoadEngine: engine failure");
    EXPECT_FALSE(ScriptHasPendingException());
}

// Only a file's fault: the quit unwind, a failed assertion and exhausted memory stay fatal from a
// loader as from any function, even inside pcall.
TEST_F(FatalTest, ALoadersOtherExceptionsStayFatal)
{
    struct Case {
        const char* code;
        int exceptionCode;
        const char* message;
    } cases[] = {
        {"pcall(LoadQuit) after = 1", kErrorGeneral, ""},
        {"pcall(LoadAssert) after = 1", kErrorAssert, "Assertion failed!\nLoader.cpp(7) : loaded"},
        {"pcall(LoadOutOfMemory) after = 1", kErrorOutOfMemory, "Not enough memory!"},
        {"pcall(LoadBadAlloc) after = 1", kErrorOutOfMemory, "Not enough memory!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        try {
            Call(c.code);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Code(), c.exceptionCode);
            EXPECT_STREQ(e.Message(), c.message);
        }
        EXPECT_TRUE(IsNil("after"));
        EXPECT_FALSE(ScriptHasPendingException());
        lua_settop(L, 0);
    }
}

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

} // namespace
