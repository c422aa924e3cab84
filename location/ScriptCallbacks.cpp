#include "location/ScriptCallbacks.h"

#include <lua.hpp>

#include "core/engine/EngineBusy.h"
#include "core/script/ScriptHost.h"

namespace {

// Pushes the global when it is a function and returns true; otherwise leaves the stack as found.
bool PushFunction(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

} // namespace

void CallMouseText(const char* text)
{
    lua_State* L = ScriptState;
    if (!L || !text || !PushFunction(L, "MouseText")) return;
    const EngineBusy callback;
    lua_pushstring(L, text);
    CallScriptCallback(L, 1, 0);
}

void CallHudText(const char* text, double time, std::uint32_t colour, bool flag, const char* extra)
{
    lua_State* L = ScriptState;
    if (!L) return;
    const EngineBusy callback;
    if (!text) {
        if (PushFunction(L, "HudTextRemove")) CallScriptCallback(L, 0, 0);
        return;
    }
    if (!PushFunction(L, "HudText")) return;
    lua_pushstring(L, text);
    lua_pushnumber(L, time);
    ScriptPushUserValue(L, colour, scriptTagColour);
    if (flag)
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    if (extra)
        lua_pushstring(L, extra);
    else
        lua_pushnil(L);
    CallScriptCallback(L, 5, 0);
}

void CallHudClear()
{
    lua_State* L = ScriptState;
    const EngineBusy callback;
    if (L && PushFunction(L, "HudClear")) CallScriptCallback(L, 0, 0);
}
