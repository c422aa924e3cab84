// Shared fixture of the script API tests: a fresh game directory as working directory, a console
// that records, and an open script state with the script API installed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/script/ScriptHost.h"
#include "script_api/ScriptApi.h"

namespace scriptapitest {

struct ConsoleLog {
    std::vector<std::string> lines;
    int state = kConsoleRunning;
};

inline ConsoleLog& Console()
{
    static ConsoleLog log;
    return log;
}

class ScriptApiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        cwd_ = std::make_unique<testutil::ScopedCwd>(dir_.path());
        Console() = ConsoleLog();
        static const ScriptConsoleSink sink{
            [](const char* text) { Console().lines.emplace_back(text); },
            [] { return Console().state; },
            [](int state) { Console().state = state; },
        };
        SetScriptConsoleSink(&sink);
        InstallScriptApi();
        StartScripting();
        L = ScriptState;
        ASSERT_NE(L, nullptr);
        RegisterGameScriptFunctions();
    }

    void TearDown() override
    {
        CloseScripting();
        SetScriptConsoleSink(nullptr);
        SetScriptApiRegistrar(nullptr);
        cwd_.reset();
    }

    // Runs a chunk named "=test"; returns the classic status (0 ok, 1 run-time error).
    int Run(const std::string& code) { return ScriptRunBuffer(L, code.data(), code.size(), "=test"); }

    // The value of an expression in a compact form: numbers with %.4g, vectors as "x,y,z", nil as
    // "nil", anything else through tostring; "error: <message>" when the expression fails.
    std::string Eval(const std::string& expression)
    {
        Console().lines.clear();
        const std::string code =
            "local v = " + expression + "\n"
            "if type(v) == 'table' then __r = string.format('%.4g,%.4g,%.4g', v.x, v.y, v.z)\n"
            "elseif type(v) == 'number' then __r = string.format('%.4g', v)\n"
            "else __r = tostring(v) end\n";
        if (Run(code) != 0)
            return "error: " + LastError();
        lua_getglobal(L, "__r");
        std::string r = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return r;
    }

    struct ValueCase {
        const char* expression;
        const char* result;
    };
    // Eval of each expression against its expected result.
    void ExpectValues(std::initializer_list<ValueCase> cases)
    {
        for (const ValueCase& c : cases)
            EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    }

    // The message of the last script error (as the console got it).
    std::string LastError() const
    {
        std::string all;
        for (const std::string& line : Console().lines)
            all += (all.empty() ? "" : "\n") + line;
        return all;
    }

    double Number(const char* global)
    {
        lua_getglobal(L, global);
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }

    lua_State* L = nullptr;

private:
    testutil::TempDir dir_;
    std::unique_ptr<testutil::ScopedCwd> cwd_;
};

}  // namespace scriptapitest
