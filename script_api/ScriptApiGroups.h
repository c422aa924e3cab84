// The registration of each group of script functions of the script API (used by ScriptApi.cpp),
// and what the groups' own files share.
#pragma once

#include <cstddef>

#include "core/script/ScriptHost.h"

// One script function of a group's table.
struct ScriptFunctionEntry {
    const char* name;
    ScriptFunction fn;
};

// Registers every function of a group's table, in table order.
template <std::size_t N>
void RegisterScriptFunctions(lua_State* L, const ScriptFunctionEntry (&functions)[N])
{
    for (const ScriptFunctionEntry& f : functions)
        RegisterScriptFunction(L, f.name, f.fn);
}

// Sets the render device's world transform to the identity (no device: nothing).
void SetWorldIdentity();

// Vector, projection and picking functions: Vector ... GetCamPos.
void RegisterVectorScriptFunctions(lua_State* L);
// Render-state functions: SetRenderState, SetBlending, SetAmbientLight, SetVertexColor.
void RegisterRenderStateScriptFunctions(lua_State* L);
// Colour and drawing functions (colour tag group): RGBA ... DrawCross.
void RegisterColourScriptFunctions(lua_State* L);
// The text-object functions TOAdd, TOSort, TOFind.
void RegisterTextObjectScriptFunctions(lua_State* L);
// Sound, music and speech functions and the small engine functions of the sound group:
// CHECK, PlayMusic ... SoundOn, the water names bound to nothing, Clear.
void RegisterSoundScriptFunctions(lua_State* L);
// The game functions of sound and video: PlaceVector, ASSaveDisabledObjects (nothing), PlayAvi,
// SoundsClear, OpenALVolume.
void RegisterSoundGameScriptFunctions(lua_State* L);
