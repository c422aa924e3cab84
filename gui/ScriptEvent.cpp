#include "gui/ScriptEvent.h"

#include "core/script/ScriptHost.h"

void ScriptEvent::SetFunction(const char* name)
{
    has_ = name != nullptr;
    function_ = name ? name : "";
}

bool ScriptEvent::Call(Pusher pusher, const void* argument)
{
    if (!has_ || !ScriptState) return false;
    // Copied first: the handler may set this event's function anew, or delete its owner.
    const std::string function = function_;
    const int status =
        CallScript(function.c_str(), [pusher, argument](lua_State* L) { return pusher ? pusher(L, argument) : 0; });
    if (status != kScriptNotCalled) return true;
    SetFunction(nullptr);
    return false;
}
