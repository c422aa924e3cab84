/*
 * Holds the slot that gives the GUI its game port, and the port's item-type lookup, which answers
 * 0 except for ALL in either case.
 */
#include "core/base/PortSlot.h"
#include "core/io/TextUtil.h"
#include "gui/GuiGamePort.h"

std::uint32_t GuiGamePort::ItemTypeFromName(const char* name, bool placeForm)
{
    if (!name || !EqualNoCase(name, "ALL")) return 0;
    return placeForm ? 0xffff0000u : 0xffffffffu;
}

namespace ports {
namespace {
PortSlot<GuiGamePort> guiGame;
} // namespace

GuiGamePort& GuiGame() { return guiGame.Get(); }
void SetGuiGamePort(GuiGamePort* port) { guiGame.Set(port); }
} // namespace ports
