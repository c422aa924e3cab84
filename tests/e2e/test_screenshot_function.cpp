// The script function ScreenShot: its argument rules and what it requests.
#include <gtest/gtest.h>

#include <string>

#include "core/engine/Engine.h"
#include "core/script/ScriptHost.h"
#include "script_api/core/ScriptScreenshotFunctions.h"

namespace {

// Runs short script chunks against a fresh scripting state and checks the two globals ScreenShot
// writes, screenshotName and screenshotRequested. SetUp starts scripting before registering the
// function and gives both globals known values. Both outlive the fixture, so TearDown resets them
// again for later tests.
class ScreenShotFunction : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartScripting();
        ASSERT_NE(ScriptState, nullptr);
        RegisterScreenShotFunction();
        std::snprintf(screenshotName, sizeof screenshotName, "%s", "scr");
        screenshotRequested = false;
    }
    void TearDown() override
    {
        CloseScripting();
        std::snprintf(screenshotName, sizeof screenshotName, "%s", "scr");
        screenshotRequested = false;
    }
    // Runs a chunk; the status (0 ok) and the error text.
    int Run(const std::string& code, std::string* error = nullptr)
    {
        // A chunk that does not compile gives -1 and leaves error untouched, so a check on the
        // error text still fails for it.
        if (luaL_loadstring(ScriptState, code.c_str()) != 0) return -1;
        const int status = ScriptProtectedCallQuiet(ScriptState, 0, 0);
        if (status != 0) {
            // lua_tostring gives null for an error value that is neither string nor number; the
            // text is copied before the pop releases it.
            if (error) *error = lua_tostring(ScriptState, -1) ? lua_tostring(ScriptState, -1) : "";
            lua_pop(ScriptState, 1);
        }
        return status;
    }
};

TEST_F(ScreenShotFunction, ANameReplacesTheScreenshotNameAndRequestsAShot)
{
    // Two rounds of escaping: the script source holds shots\\first, which Lua reads as
    // shots\first.
    EXPECT_EQ(Run("ScreenShot(\"shots\\\\first\")"), 0);
    EXPECT_STREQ(screenshotName, "shots\\first");
    EXPECT_TRUE(screenshotRequested);

    screenshotRequested = false;
    EXPECT_EQ(Run("ScreenShot(\"\")"), 0);
    EXPECT_STREQ(screenshotName, "shots\\first") << "an empty name keeps the previous one";
    EXPECT_TRUE(screenshotRequested);

    EXPECT_EQ(Run("ScreenShot(12)"), 0) << "a number is read as its text";
    EXPECT_STREQ(screenshotName, "12");
}

TEST_F(ScreenShotFunction, BadArgumentsAreArgumentErrorsAndChangeNothing)
{
    struct Case {
        const char* code;
    };
    const Case cases[] = {
        {"ScreenShot()"}, {"ScreenShot({})"}, {"ScreenShot(nil)"}, {"ScreenShot(string.rep(\"x\", 256))"}};
    for (const Case& c : cases) {
        std::string error;
        // Cleared per case, so one failing case cannot spoil the next.
        screenshotRequested = false;
        EXPECT_NE(Run(c.code, &error), 0) << c.code;
        EXPECT_NE(error.find("bad argument #1 to \"ScreenShot\""), std::string::npos) << error;
        EXPECT_FALSE(screenshotRequested) << c.code;
        EXPECT_STREQ(screenshotName, "scr") << c.code;
    }
    // With the 256 characters refused above, this pins both sides of the length limit.
    EXPECT_EQ(Run("ScreenShot(string.rep(\"x\", 255))"), 0) << "255 characters still fit";
}

} // namespace
