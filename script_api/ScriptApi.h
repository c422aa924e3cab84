// The script API: the engine script functions that the script host registers at start, and the
// game script functions registered once by the game's configuration step.
#pragma once

#include "core/script/ScriptApiPort.h"
#include "core/script/ScriptHost.h"

// The registrar: registers the engine script functions of one group (called by the host once per
// group, in order, right after the group's tag is created). Groups whose functions are not built
// yet register nothing.
void RegisterEngineScriptFunctions(lua_State* L, ScriptApiGroup group);

// The script API as the script host sees it: the engine functions of each group. The program's
// entry installs it (ports::SetScriptApiPort) before StartScripting.
class ScriptApiFunctions : public ScriptApiPort {
public:
    void Register(lua_State* L, ScriptApiGroup group) override { RegisterEngineScriptFunctions(L, group); }
    void MemoDeleted(const void* memo) override;
};

// Registers the game's global script functions into ScriptState (once, after the per-class
// script method tables and before the rules and the main script). Does nothing when the host is
// closed.
void RegisterGameScriptFunctions();
