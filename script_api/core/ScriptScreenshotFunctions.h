// The screenshot script function ScreenShot: requests a screenshot of the next frame, which the
// engine writes (core/engine/Screenshot.h).
#pragma once

struct lua_State;

// ScreenShot(name): a non-empty name replaces the screenshot name (".tga" is added when it has no
// extension); in any case the next frame is written as a TGA file. The name must be a string
// (argument error 1) of at most 255 characters (longer names are refused with the same error).
int ScriptScreenShot(lua_State* L);

// Registers ScreenShot into the host's script state (nothing while the host is closed).
void RegisterScreenShotFunction();
