#include "scene/ScriptEventHandler.h"

#include <lua.hpp>

#include "core/engine/EngineBusy.h"
#include "core/script/ScriptHost.h"

namespace {

// Pushes the global without running metamethods (a script's __index must not run here, outside a
// protected call).
void PushGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
}

} // namespace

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
    lua_State* L = ScriptState;
    if (!name || !L || ScriptHooksQuiet::Held()) return false;
    PushGlobal(L, name);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    // The engine called out in the middle of its work: what the function asks to free waits
    // until that work is over.
    const EngineBusy callback;
    const int count = push ? push(L) : 0;
    CallScriptCallback(L, count, 0);
    return true;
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
    lua_State* L = ScriptState;
    if (!name_ || !L || ScriptHooksQuiet::Held()) return false;
    PushGlobal(L, name_->c_str());
    const bool defined = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!defined) {
        Clear();
        return false;
    }
    // The name is copied before a one-shot hook is cleared: the function may set a new one.
    const std::string function = *name_;
    if (oneShot) Clear();
    return CallScriptFunctionNamed(function.c_str(), push);
}
