// The port of the main window's events: where the message pump sends every event it takes from
// the window system (the engine above moves and resizes its render device with the window and
// restarts its frame timer when the game comes back to the front).
//
// One abstract class whose default is the base window procedure, DefaultWindowProc (a close
// requests the quit, the keyboard and mouse get the rest), so the pump works on its own (tests,
// tools). The program's entry installs the engine's (SetWindowEventsPort); not owned, null
// restores the default.
#pragma once

namespace platform {
struct Event;
}

class WindowEventsPort {
public:
    virtual ~WindowEventsPort() = default;
    virtual void HandleEvent(const platform::Event& event);
};

namespace ports {
WindowEventsPort& WindowEvents();
void SetWindowEventsPort(WindowEventsPort* port);
} // namespace ports
