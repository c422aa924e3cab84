#include "core/base/PortSlot.h"
#include "gui/GuiGamePort.h"

namespace ports {
namespace {
PortSlot<GuiGamePort> guiGame;
} // namespace

GuiGamePort& GuiGame() { return guiGame.Get(); }
void SetGuiGamePort(GuiGamePort* port) { guiGame.Set(port); }
} // namespace ports
