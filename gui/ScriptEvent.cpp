#include "gui/ScriptEvent.h"

#include "core/script/ScriptHost.h"

void ScriptEvent::SetFunction(const char* name)
{
    has_ = name != nullptr;
    function_ = name ? name : "";
}

bool ScriptEvent::Call(Pusher pusher, const void* argument)
{
    lua_State* L = ScriptState;
    if (!has_ || !L) return false;
    lua_getglobal(L, function_.c_str());
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        SetFunction(nullptr);
        return false;
    }
    const int count = pusher ? pusher(L, argument) : 0;
    ScriptProtectedCall(L, count, 0);
    return true;
}
