// The port of the engine for the runtime script functions (core/script/RuntimeFunctions.h): the
// display's full-screen state, the main window, the frame timer, the engine clock and the
// message box.
//
// One abstract class whose defaults know no window (windowed, no main window, no timer to reset)
// and use the platform's clock and message box. The program's entry installs the engine's object
// (SetEnginePort); not owned, null restores the default.
#pragma once

namespace platform {
class Window;
}

class EnginePort {
public:
    virtual ~EnginePort() = default;
    // The display runs full screen (the render device's current mode index is 0 or more).
    virtual bool IsFullScreen() { return false; }
    // The main window that owns the message box and maps MouseSetXY's client coordinates.
    virtual platform::Window* MainWindow() { return nullptr; }
    // Resets the frame timer.
    virtual void ResetFrameTimer() {}
    // The engine clock in seconds. Default: GetTime.
    virtual double Clock();
    // Shows a message box (Win32 styles and results). Default: ShowMessageBox.
    virtual int MessageBox(platform::Window* owner, const char* text, const char* caption, unsigned style);
};

namespace ports {
EnginePort& Engine();
void SetEnginePort(EnginePort* port);
} // namespace ports
