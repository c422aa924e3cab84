// The registration of each group of script functions of the script API (used by ScriptApi.cpp).
#pragma once

struct lua_State;

// Vector, projection and picking functions: Vector ... GetCamPos.
void RegisterVectorScriptFunctions(lua_State* L);
// Render-state functions: SetRenderState, SetBlending, SetAmbientLight, SetVertexColor.
void RegisterRenderStateScriptFunctions(lua_State* L);
// Colour and drawing functions (colour tag group): RGBA ... DrawCross.
void RegisterColourScriptFunctions(lua_State* L);
// The text-object functions TOAdd, TOSort, TOFind.
void RegisterTextObjectScriptFunctions(lua_State* L);
