// The fixture of the task, loader and 4.0 library tests: a fresh game directory as the working
// directory, a console sink that records, and an open script host.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/script/ScriptHost.h"

namespace g2test {

struct ConsoleRecord {
    std::vector<std::string> lines;
    int state = kConsoleRunning;
};

inline ConsoleRecord& Console()
{
    static ConsoleRecord record;
    return record;
}

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Console() = ConsoleRecord();
        static const ScriptConsoleSink sink{
            [](const char* text) { Console().lines.emplace_back(text); },
            [] { return Console().state; },
            [](int state) { Console().state = state; },
        };
        SetScriptConsoleSink(&sink);
        BeforeStart();
        StartScripting();
        L = ScriptState;
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override
    {
        CloseScripting();
        SetScriptConsoleSink(nullptr);
    }
    // Settings the start-up should see.
    virtual void BeforeStart() {}

    // Runs a chunk named "=test"; returns the classic status.
    int Run(const std::string& code) { return ScriptRunBuffer(L, code.data(), code.size(), "=test"); }
    double Number(const char* global)
    {
        lua_getglobal(L, global);
        double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
    // A global as text: "<nil>" for nil, "true"/"false" for booleans.
    std::string String(const char* global)
    {
        lua_getglobal(L, global);
        std::string v;
        if (lua_isboolean(L, -1)) {
            v = lua_toboolean(L, -1) ? "true" : "false";
        } else {
            const char* s = lua_tostring(L, -1);
            v = s ? s : "<nil>";
        }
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

} // namespace g2test
