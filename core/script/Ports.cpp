/*
 * Gives the default behaviour of the engine port's clock and message box and of the script console
 * port, and keeps the current port of each kind in a slot that callers reach through a getter and
 * replace through a setter.
 */
#include "core/base/Log.h"
#include "core/base/MessageBox.h"
#include "core/base/PortSlot.h"
#include "core/base/Time.h"
#include "core/script/EnginePort.h"
#include "core/script/ScriptApiPort.h"
#include "core/script/ScriptConsolePort.h"

double EnginePort::Clock() { return GetTime(); }

int EnginePort::MessageBox(platform::Window* owner, const char* text, const char* caption, unsigned style)
{
    return ::ShowMessageBox(owner, text, caption, style);
}

void ScriptConsolePort::Print(const char* text)
{
    traceLog->Write(text);
    traceLog->Write("\n");
}

namespace ports {
namespace {
// File-local, so other code can reach a port only through the functions below.
PortSlot<EnginePort> engine;
PortSlot<ScriptApiPort> scriptApi;
PortSlot<ScriptConsolePort> scriptConsole;
} // namespace

EnginePort& Engine() { return engine.Get(); }
void SetEnginePort(EnginePort* port) { engine.Set(port); }
ScriptApiPort& ScriptApi() { return scriptApi.Get(); }
void SetScriptApiPort(ScriptApiPort* port) { scriptApi.Set(port); }
ScriptConsolePort& ScriptConsole() { return scriptConsole.Get(); }
void SetScriptConsolePort(ScriptConsolePort* port) { scriptConsole.Set(port); }
} // namespace ports
