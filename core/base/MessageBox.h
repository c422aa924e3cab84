// The message box of the engine (the exit text, the script function MsgBox).
#pragma once

#include "platform/MessageBox.h" // styles (platform::kMb*) and results (platform::kId*)

// Shows a modal box; caption null means "Message". Returns the button pressed, or 0 when no
// box could be shown (headless: the text goes to stderr). The floating-point control word is
// saved and restored around it, as around every call into the windowing system.
int ShowMessageBox(platform::Window* owner, const char* text, const char* caption, unsigned style);
