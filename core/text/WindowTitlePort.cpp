/*
 * Keeps the installed title port in one slot that the getter and setter share.
 */
#include "core/text/WindowTitlePort.h"

#include "core/base/PortSlot.h"

namespace ports {
namespace {
PortSlot<WindowTitlePort> windowTitle;
} // namespace

WindowTitlePort& WindowTitle() { return windowTitle.Get(); }
void SetWindowTitlePort(WindowTitlePort* port) { windowTitle.Set(port); }
} // namespace ports
