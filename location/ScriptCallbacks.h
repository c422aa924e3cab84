// The script functions the engine calls to show texts: MouseText (a text at the mouse pointer)
// and the HUD line functions HudText, HudTextRemove and HudClear.
//
// Each goes through the script host's door (CallScript): looked up raw at the moment of the call;
// when it is not a function the call is skipped without a report. A call that raises a script
// error halts the console. The script stack is left as it was found in every case. The engine is
// busy during the call (core/script/EngineBusy.h): what the function asks to free is freed after
// the engine's work.
#pragma once

#include <cstdint>

// MouseText(text), when there is a text.
void CallMouseText(const char* text);
// With a text: HudText(text, time, colour value, 1 or nil, extra or nil); without one:
// HudTextRemove().
void CallHudText(const char* text, double time, std::uint32_t colour, bool flag, const char* extra);
// HudClear().
void CallHudClear();
