// Shared fixture of the script host tests: a fresh game directory, a console sink that records,
// and an open script state.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/script/ScriptHost.h"

namespace scripttest {

struct ConsoleRecord {
    std::vector<std::string> lines;
    int state = kConsoleRunning;
};

inline ConsoleRecord& Console()
{
    static ConsoleRecord record;
    return record;
}

// The host's console for the tests: keeps every printed text and the state in Console().
class RecordingConsole final : public ScriptConsolePort {
public:
    void Print(const char* text) override { Console().lines.emplace_back(text); }
    int State() override { return Console().state; }
    void SetState(int state) override { Console().state = state; }
};

inline void InstallRecordingConsole()
{
    Console() = ConsoleRecord();
    static RecordingConsole recording;
    ports::SetScriptConsolePort(&recording);
}

class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallRecordingConsole();
        BeforeStart();
        StartScripting();
        L = ScriptState;
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override
    {
        SetScriptMemoryLimit(kDefaultScriptMemoryLimit);
        CloseScripting();
        ports::SetScriptConsolePort(nullptr);
        ports::SetScriptApiPort(nullptr);
    }
    // Settings the start-up should see.
    virtual void BeforeStart() {}

    // Runs a chunk named "=test"; returns the classic status.
    int Run(const std::string& code) { return ScriptRunBuffer(L, code.data(), code.size(), "=test"); }
    // Runs a chunk through ScriptCall (rethrows fatal errors on this stack).
    int Call(const std::string& code)
    {
        EXPECT_EQ(ScriptLoadBuffer(L, code.data(), code.size(), "=test"), 0);
        return ScriptCall(L, 0, 0);
    }
    double Number(const char* global)
    {
        lua_getglobal(L, global);
        double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
    std::string String(const char* global)
    {
        lua_getglobal(L, global);
        const char* s = lua_tostring(L, -1);
        std::string v = s ? s : "<nil>";
        lua_pop(L, 1);
        return v;
    }
    bool IsNil(const char* global)
    {
        lua_getglobal(L, global);
        bool v = lua_isnil(L, -1);
        lua_pop(L, 1);
        return v;
    }
    std::string ErrorLog() { return testutil::ReadFile(dir.path() / "script_error.log"); }

    testutil::TempDir dir;
    testutil::ScopedCwd cwd{dir.path()};
    lua_State* L = nullptr;
};

// The fixture of the host's own tests, which several test files share.
class HostTest : public ScriptFixture {};

} // namespace scripttest
