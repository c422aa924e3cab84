// A script hook: the name of a global script function that the engine calls when something
// happens to an object (an object's removal, a teleport's phases, a click on a mouse-action box).
//
// Calling goes through the script host's door (CallScript, core/script/ScriptHost.h): when the
// global is not a function (the scripts do not define it) the hook forgets the name and reports
// that nothing was called; otherwise the arguments are pushed and the function runs with no
// results as an engine callback (a script error halts the console; it never throws into the
// caller except for the engine's fatal conditions). Without a script state nothing is called. The
// engine is busy while the function runs (core/script/EngineBusy.h): a game, a location or an
// object it asks to free is freed after the engine's work, never while the caller of the hook
// may still use it.
#pragma once

#include <optional>
#include <string>

#include "core/script/ScriptHost.h"

// The arguments of the engine's hooks: one number; a number and a second number, or nil for
// none; a number and a text, or nil for none. The pushers are used at once (a text is not kept).
ScriptArgumentPusher NumberArgument(double value);
ScriptArgumentPusher NumberArguments(double first, std::optional<double> second);
ScriptArgumentPusher NumberTextArguments(double first, const char* text);

// Calls the global function `name` with the pushed arguments and no results. False (nothing
// called) when there is no name, no script state, the global is nil, or the hooks are quiet.
bool CallScriptFunctionNamed(const char* name, const ScriptArgumentPusher& push);

// While one is held the objects' hooks call nothing (and a hook keeps its name): what is read
// only to be checked and then thrown away, a location read aside, tells the scripts nothing.
class ScriptHooksQuiet {
public:
    ScriptHooksQuiet() { ++depth_; }
    ~ScriptHooksQuiet() { --depth_; }
    ScriptHooksQuiet(const ScriptHooksQuiet&) = delete;
    ScriptHooksQuiet& operator=(const ScriptHooksQuiet&) = delete;
    static bool Held() { return depth_ > 0; }

private:
    static inline int depth_ = 0;
};

class ScriptEventHandler {
public:
    // Replaces the function name with a copy (null clears it).
    void SetFunction(const char* name);
    // Forgets the name and the one-shot flag.
    void Clear();
    bool HasFunction() const { return name_.has_value(); }
    // The function name, or null.
    const char* Function() const { return name_ ? name_->c_str() : nullptr; }
    // Calls the function (a one-shot handler is cleared first, so the function may install a new
    // one). False when nothing was called; a function the scripts do not define clears the hook.
    bool Call(const ScriptArgumentPusher& push);

    bool oneShot = false;

private:
    std::optional<std::string> name_;
};
