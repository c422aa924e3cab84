/*
 * Hands texts to Lua functions by name through CallScript; the number a pushing lambda returns is
 * the count of arguments it has put on the stack.
 */
#include "location/ScriptCallbacks.h"

#include <lua.hpp>

#include "core/script/ScriptHost.h"

void CallMouseText(const char* text)
{
    if (!text) return;
    CallScript("MouseText", [text](lua_State* L) {
        lua_pushstring(L, text);
        return 1;
    });
}

void CallHudText(const char* text, double time, std::uint32_t colour, bool flag, const char* extra)
{
    if (!text) {
        CallScript("HudTextRemove");
        return;
    }
    CallScript("HudText", [=](lua_State* L) {
        lua_pushstring(L, text);
        lua_pushnumber(L, time);
        ScriptPushUserValue(L, colour, scriptTagColour);
        // nil fills an unset place, so that extra stays the fifth argument and the count of 5
        // holds.
        if (flag)
            lua_pushnumber(L, 1);
        else
            lua_pushnil(L);
        if (extra)
            lua_pushstring(L, extra);
        else
            lua_pushnil(L);
        return 5;
    });
}

void CallHudClear() { CallScript("HudClear"); }
