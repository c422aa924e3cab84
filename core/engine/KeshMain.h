// KeshMain, the engine's main module: the main window, the video settings and the run from
// start-up through the endless frame loop to the exit. The program's entry point (app/main.cpp)
// installs every port and calls RunGame.
//
// The video settings live in the program's settings file under the key
// "Software\Tolvaren\Driftmoor" (DWORD values "ScrWidth", "ScrHeight", "ScrBitDepth", "fsaa");
// the command-line options "-size W H", "-bit B", "-fsaa N" and "-defaultVideoMode" override them.
#pragma once

#include <cstdint>

#include "core/base/WindowEventsPort.h"
#include "core/engine/Display.h" // VideoSettings
#include "core/engine/DisplayPort.h"
#include "core/math/OutOfMemoryPort.h"
#include "core/script/EnginePort.h"
#include "core/text/WindowTitlePort.h"

namespace platform {
class Settings;
struct Event;
} // namespace platform

// The settings key of the video settings.
inline constexpr const char* kVideoSettingsKey = "Software\\Tolvaren\\Driftmoor";
// The main window's title.
inline constexpr const char* kMainWindowTitle = "Driftmoor";

// Reads "ScrWidth", "ScrHeight" and "ScrBitDepth" (stopping with false at the first that cannot
// be read), then "fsaa" (its failure ignored). The key is created when missing. The outputs are
// written only as far as values were read.
bool ReadVideoSettings(const platform::Settings& settings, std::int32_t* width, std::int32_t* height,
                       std::int32_t* bitDepth, std::int32_t* fsaa);
// Writes the four values; false when the file cannot be written.
bool WriteVideoSettings(const platform::Settings& settings, std::int32_t width, std::int32_t height,
                        std::int32_t bitDepth, bool fsaa);

// The start-up video settings: defaults, the settings file (copied only when it holds all three
// sizes; a width or height that is not positive or larger than the desktop's leaves the default
// size, held to the desktop, with a line on the trace log), then the options in the order
// "-size", "-bit", "-fsaa", "-defaultVideoMode" (the desktop size, fsaa off; its bit depth is
// taken by the caller once the window exists). An option whose values do not all follow it is
// ignored; so is a "-size" whose width or height is not a whole number from 1 up, with a line on
// the trace log.
VideoSettings DecideVideoSettings(const platform::Settings& settings, std::int32_t desktopW, std::int32_t desktopH);

// The window procedure: Move and Resize go to the render device (windowed mode), Activate resets
// the frame timer; everything then goes to DefaultWindowProc (Close requests the quit).
void MainWindowProc(const platform::Event& event);

// The engine's own ports, which the program's entry installs: its frame code for the display
// front end (ports::SetDisplayPort), what the runtime script functions need of it
// (ports::SetEnginePort), the main window's title from the string table
// (ports::SetWindowTitlePort), the window procedure above (ports::SetWindowEventsPort) and its
// out-of-memory error for the pools (ports::SetOutOfMemoryPort).
DisplayPort& EngineDisplay();
EnginePort& EngineForScripts();
WindowTitlePort& EngineWindowTitle();
WindowEventsPort& EngineWindowEvents();
OutOfMemoryPort& EngineOutOfMemory();

// The whole run: start-up, the frame loop and the exit. Returns the process status: 0 when the
// program was quit, 1 when an error ended it (its text is then in exitMessage).
int RunGame(int argc, char** argv);
