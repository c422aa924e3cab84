#include "core/base/MessageBox.h"
#include "core/base/PortSlot.h"
#include "core/base/Time.h"
#include "core/script/EnginePort.h"
#include "core/script/ScriptApiPort.h"

double EnginePort::Clock() { return GetTime(); }

int EnginePort::MessageBox(platform::Window* owner, const char* text, const char* caption, unsigned style)
{
    return ::ShowMessageBox(owner, text, caption, style);
}

namespace ports {
namespace {
PortSlot<EnginePort> engine;
PortSlot<ScriptApiPort> scriptApi;
} // namespace

EnginePort& Engine() { return engine.Get(); }
void SetEnginePort(EnginePort* port) { engine.Set(port); }
ScriptApiPort& ScriptApi() { return scriptApi.Get(); }
void SetScriptApiPort(ScriptApiPort* port) { scriptApi.Set(port); }
} // namespace ports
