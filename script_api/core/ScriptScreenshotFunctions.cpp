#include "script_api/core/ScriptScreenshotFunctions.h"

#include <cstring>

#include "core/engine/Engine.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"

int ScriptScreenShot(lua_State* L)
{
    const ScriptArgs args(L, "ScreenShot");
    const char* name = args.String(1);
    if (std::strlen(name) >= kScreenshotNameSize) args.Error(1, "name longer than 255 characters");
    RequestScreenshot(name);
    return 0;
}

void RegisterScreenShotFunction()
{
    if (ScriptState) RegisterScriptFunction(ScriptState, "ScreenShot", ScriptScreenShot);
}
