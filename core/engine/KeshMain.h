// KeshMain, the engine's main module: the main window, the video settings and the run from
// start-up through the endless frame loop to the exit. The program's entry point (app/main.cpp)
// installs the subsystems' services and calls RunGame.
//
// The video settings live in the program's settings file under the key
// "Software\Tolvaren\Driftmoor" (DWORD values "ScrWidth", "ScrHeight", "ScrBitDepth", "fsaa");
// the command-line options "-size W H", "-bit B", "-fsaa N" and "-defaultVideoMode" override them.
#pragma once

#include <cstdint>

#include "core/engine/Display.h" // VideoSettings

struct SDL_Window;
namespace platform {
class Settings;
struct Event;
} // namespace platform

// The settings key of the video settings.
inline constexpr const char* kVideoSettingsKey = "Software\\Tolvaren\\Driftmoor";
// The main window's title.
inline constexpr const char* kMainWindowTitle = "Driftmoor";

extern std::int32_t desktopWidth;
extern std::int32_t desktopHeight;
extern std::uint8_t desktopBitDepth;
extern SDL_Window* mainWindow;

// Reads "ScrWidth", "ScrHeight" and "ScrBitDepth" (stopping with false at the first that cannot
// be read), then "fsaa" (its failure ignored). The key is created when missing. The outputs are
// written only as far as values were read.
bool ReadVideoSettings(const platform::Settings& settings, std::int32_t* width, std::int32_t* height,
                       std::int32_t* bitDepth, std::int32_t* fsaa);
// Writes the four values; false when the file cannot be written.
bool WriteVideoSettings(const platform::Settings& settings, std::int32_t width, std::int32_t height,
                        std::int32_t bitDepth, bool fsaa);

// The start-up video settings: defaults, the settings file (copied only when it holds all three
// sizes), then the options in the order "-size", "-bit", "-fsaa", "-defaultVideoMode" (the desktop
// size, fsaa off; its bit depth is taken by the caller once the window exists). An option whose
// values do not all follow it is ignored.
VideoSettings DecideVideoSettings(const platform::Settings& settings, std::int32_t desktopW, std::int32_t desktopH);

// Bits per pixel of a desktop display format, counted as the display's device context counts
// them: a format stored in four bytes is 32 bits even when only 24 of them carry colour (the
// usual desktop), so that "-defaultVideoMode" asks the render device for a mode it lists.
std::uint8_t DesktopBitDepth(std::uint32_t sdlPixelFormat);

// The window procedure: Move and Resize go to the render device (windowed mode), Activate resets
// the frame timer; everything then goes to DefaultWindowProc (Close requests the quit).
void MainWindowProc(const platform::Event& event);

// Creates the main window: full screen covers the desktop; windowed has a client area of
// width x height at (x, y). Null on failure.
SDL_Window* CreateMainWindow(const char* title, bool fullScreen, int x, int y, int width, int height);

// The whole run: start-up, the frame loop and the exit. Returns the process status: 0 when the
// program was quit, 1 when an error ended it (its text is then in exitMessage).
int RunGame(int argc, char** argv);
