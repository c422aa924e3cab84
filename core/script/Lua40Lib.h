// The 4.0 global library on top of the 5.1 standard libraries, so the shipped scripts run
// unchanged: the string, table, math (angles in degrees) and io globals of 4.0, the tag functions
// (tags are metatables kept in the registry, shared with the host's userdata tags), and the 4.0
// io functions confined to the game and save directories. Shell execution is not offered.
#pragma once

struct lua_State;

// Registers the 4.0 globals. Call after the 5.1 base, string, table and math libraries are open
// (and before scripts run). The 5.1 `io` and `os` tables are left alone when present; the 4.0 io
// globals never use them. Also installs the loop helper of the dialect rewrite.
void OpenLua40Lib(lua_State* L);

// Closes the file handles the 4.0 io functions keep (current input and output). Called by
// OpenLua40Lib on a state that had them, and safe to call at any time.
void CloseLua40Files(lua_State* L);
