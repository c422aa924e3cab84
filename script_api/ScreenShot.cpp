/*
 * Gives scripts a ScreenShot function that checks its name argument and passes it to
 * RequestScreenshot.
 */
#include "script_api/ScreenShot.h"

#include <cstring>

#include "core/engine/Engine.h"
#include "core/script/ScriptHost.h"

int ScriptScreenShot(lua_State* L)
{
    const int argc = lua_gettop(L);
    if (argc < 1 || !lua_isstring(L, 1)) ScriptArgError(L, "ScreenShot", 1, nullptr);
    const char* name = lua_tostring(L, 1);
    // The limit includes the terminating zero, hence >=.
    if (std::strlen(name) >= kScreenshotNameSize)
        ScriptArgError(L, "ScreenShot", 1, "name longer than 255 characters");
    RequestScreenshot(name);
    return 0;
}

void RegisterScreenShotFunction()
{
    if (ScriptState) RegisterScriptFunction(ScriptState, "ScreenShot", ScriptScreenShot);
}
