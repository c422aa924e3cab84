/*
 * Checks the name a script passes and hands it to the engine as a screenshot request; registration
 * works on a given Lua state or on the host's current one.
 */
#include "script_api/core/ScriptScreenshotFunctions.h"

#include <cstring>

#include "core/engine/Engine.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "script_api/ScriptApiGroups.h"

int ScriptScreenShot(lua_State* L)
{
    const ScriptArgs args(L, "ScreenShot");
    const char* name = args.String(1);
    // Refusing equality too leaves one byte of kScreenshotNameSize for the terminating zero.
    if (std::strlen(name) >= kScreenshotNameSize) args.Error(1, "name longer than 255 characters");
    RequestScreenshot(name);
    return 0;
}

namespace {

const ScriptFunctionEntry kScreenshotFunctions[] = {
    {"ScreenShot", ScriptScreenShot},
};

} // namespace

void RegisterScreenshotScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kScreenshotFunctions); }

void RegisterScreenShotFunction()
{
    if (ScriptState) RegisterScreenshotScriptFunctions(ScriptState);
}
