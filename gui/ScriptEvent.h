// A hook that calls a global script function named in a definition file or by a script: the GUI
// controls' and windows' events, and any other engine object that calls scripts by name.
//
// The call goes through the script host's door (CallScript: looked up raw, protected, the engine
// busy for its time). A name whose global is not a function when the hook is called is forgotten
// for good, so a file that names a function the scripts never define costs one lookup. A script
// error inside the function is reported and halts the scripts, as every script error does; it
// does not change the result.
#pragma once

#include <string>

struct lua_State;

class ScriptEvent {
public:
    using Pusher = int (*)(lua_State* L, const void* argument);

    virtual ~ScriptEvent() = default;
    virtual void SetFunction(const char* name);
    // False without a function (or when the global is nil, which forgets it); else calls it with
    // the arguments pusher pushes and returns true.
    virtual bool Call(Pusher pusher, const void* argument);

    const std::string& Function() const { return function_; }
    bool HasFunction() const { return has_; }

private:
    std::string function_;
    bool has_ = false;
};
