// The game's script functions over game objects (script_api/game/): the object-method dispatcher
// `go` and the registry the object arguments of every script function are looked up in.
#pragma once

struct lua_State;

// Makes the active location's object registry the one script functions find objects in
// (SetScriptObjectRegistry), then registers `go`.
void RegisterGoScriptFunctions(lua_State* L);
