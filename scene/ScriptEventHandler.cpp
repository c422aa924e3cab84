/*
 * Turns engine events into calls of global script functions. A pusher built here puts the
 * arguments on the Lua stack and returns their number; Call hands it with the kept name to
 * CallScriptFunctionNamed, and when no such function runs the hook forgets its name.
 */
#include "scene/ScriptEventHandler.h"

#include <lua.hpp>

#include "core/script/ScriptHost.h"

ScriptArgumentPusher NumberArgument(double value)
{
    return [value](lua_State* L) {
        lua_pushnumber(L, value);
        return 1;
    };
}

ScriptArgumentPusher NumberArguments(double first, std::optional<double> second)
{
    return [first, second](lua_State* L) {
        lua_pushnumber(L, first);
        if (second)
            lua_pushnumber(L, *second);
        else
            lua_pushnil(L);
        return 2;
    };
}

ScriptArgumentPusher NumberTextArguments(double first, const char* text)
{
    // Captures the pointer, not the characters, so the text must outlive the pusher.
    return [first, text](lua_State* L) {
        lua_pushnumber(L, first);
        if (text)
            lua_pushstring(L, text);
        else
            lua_pushnil(L);
        return 2;
    };
}

bool CallScriptFunctionNamed(const char* name, const ScriptArgumentPusher& push)
{
    if (!name || ScriptHooksQuiet::Held()) return false;
    return CallScript(name, push) != kScriptNotCalled;
}

void ScriptEventHandler::SetFunction(const char* name)
{
    if (name)
        name_ = std::string(name);
    else
        name_.reset();
}

void ScriptEventHandler::Clear()
{
    name_.reset();
    oneShot = false;
}

bool ScriptEventHandler::Call(const ScriptArgumentPusher& push)
{
    // Must return before the failure path below: quiet hooks or a missing script state say nothing
    // about the function, so the name has to stay.
    if (!name_ || !ScriptState || ScriptHooksQuiet::Held()) return false;
    // Copied first: the function may install a new one-shot handler, or free the handler's owner.
    const std::string function = *name_;
    const bool once = oneShot;
    if (once) Clear();
    if (CallScriptFunctionNamed(function.c_str(), push)) return true;
    // Nothing ran: the scripts do not define it.
    if (!once) Clear();
    return false;
}
