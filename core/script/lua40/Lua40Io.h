// The 4.0 io functions: readfrom, writeto, appendto, read, write, openfile, closefile, seek,
// flush, remove, rename, tmpname, date, clock and getenv, with the handles _INPUT, _OUTPUT,
// _STDIN, _STDOUT and _STDERR. Every path is confined to the game and save directories (reading
// included); temporary names lie in the save directory. Shell execution (`execute`) is not
// offered.
#pragma once

struct lua_State;

// Registers the io globals and makes the classic io library's two tags (call before any other
// tag is made, so the engine's tags keep their classic numbers).
void OpenLua40Io(lua_State* L);

// Closes the file handles the io functions keep (current input and output). Called by
// OpenLua40Io on a state that had them, and safe to call at any time.
void CloseLua40Files(lua_State* L);
