// The port of the engine's frame code for the display front end (core/engine/Display.h): storing
// the video settings, presenting a frame, the page parity, the loading screen and the frame
// timer after a run-time mode change.
//
// One abstract class with do-nothing defaults (storing the settings succeeds, the page parity is
// even), so the front end works on its own (tools, tests). The program's entry installs the
// engine's object (SetDisplayPort); not owned, null restores the default.
#pragma once

#include <cstdint>

class DisplayPort {
public:
    virtual ~DisplayPort() = default;
    // Stores the video settings (registry key of the program).
    virtual bool WriteVideoSettings(std::int32_t /*width*/, std::int32_t /*height*/, std::int32_t /*bitDepth*/,
                                    bool /*fsaa*/)
    {
        return true;
    }
    // True when an odd number of frames was presented since the last mode change.
    virtual bool PageParityOdd() { return false; }
    // Presents the frame (the engine's PresentFrame).
    virtual void PresentFrame(bool /*noVSync*/) {}
    // Clears the page-parity flag.
    virtual void ClearPageParity() {}
    // Shows the loading screen (image, frames, script callback name).
    virtual void ShowLoadingScreen(const char* /*image*/, int /*frames*/, const char* /*callback*/) {}
    // After a run-time mode change: the game restarts its frame timer at the next update.
    virtual void RestartFrameTimer() {}
};

namespace ports {
DisplayPort& Display();
void SetDisplayPort(DisplayPort* port);
} // namespace ports
