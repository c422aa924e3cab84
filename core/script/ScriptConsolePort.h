// The port of the console: how the script host reaches the console, which sits above it (the
// engine's console window). The script functions print into it, and it holds the state that says
// whether scripts run, wait behind the open console or stopped for the rest of the run after an
// error.
//
// One abstract class whose defaults print every text as one line to the trace log and keep the
// state themselves, so the host runs on its own (tests, tools). The program's entry installs the
// engine's console (SetScriptConsolePort); not owned, null restores the default.
#pragma once

// Console states.
enum : int {
    kConsoleRunning = 0, // scripts run
    kConsoleOpen = 1,    // console open, scripts paused
    kConsoleHalted = 2,  // a script error halted the scripts for the rest of the run
};

class ScriptConsolePort {
public:
    virtual ~ScriptConsolePort() = default;
    // One text; line ends inside split it into lines.
    virtual void Print(const char* text);
    virtual int State() { return state_; }
    virtual void SetState(int state) { state_ = state; }

private:
    int state_ = kConsoleRunning;
};

namespace ports {
ScriptConsolePort& ScriptConsole();
void SetScriptConsolePort(ScriptConsolePort* port);
} // namespace ports
