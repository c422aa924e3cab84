/*
 * Keeps the one slot for the main window's event handler; with none installed, events reach the
 * base window procedure.
 */
#include "core/base/WindowEventsPort.h"

#include "core/base/MessagePump.h"
#include "core/base/PortSlot.h"

void WindowEventsPort::HandleEvent(const platform::Event& event) { DefaultWindowProc(event); }

namespace ports {
namespace {
PortSlot<WindowEventsPort> windowEvents;
} // namespace

WindowEventsPort& WindowEvents() { return windowEvents.Get(); }
void SetWindowEventsPort(WindowEventsPort* port) { windowEvents.Set(port); }
} // namespace ports
