// The 4.0 global library on top of the 5.1 standard libraries, so the shipped scripts run
// unchanged: the string, table, math (angles in degrees) and global-table functions of 4.0,
// `call` and `error` as 4.0 had them, the tag functions (tags are metatables kept in the
// registry, shared with the host's userdata tags), the io functions (Lua40Io.h) and the helpers
// the translated scripts call (Lua40Translator.h).
//
// Every library function reads a 5.1 boolean argument as 4.0 would have seen it: true as 1,
// false as no value (nil). Table sizes are 32-bit as in 4.0: a table whose size would not fit is
// refused with a script error.
#pragma once

struct lua_State;

// Registers the 4.0 globals. Call after the 5.1 base, string, table and math libraries are open
// (and before scripts run). The 5.1 `io` and `os` tables are left alone when present; the 4.0 io
// globals never use them.
void OpenLua40Lib(lua_State* L);
