/*
 * Keeps one file-local GUI port object and hands out a reference to it.
 */
#include "gui/GuiSubsystem.h"

namespace {

GuiManagerPort port;

} // namespace

GuiPort& GuiSubsystem() { return port; }
