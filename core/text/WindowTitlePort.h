// The port of the window title: where the string table sends the game's title while it loads
// (the engine's main window sits above the texts).
//
// One abstract class whose default drops the title, so the texts load on their own (tests,
// tools). The program's entry installs the engine's, which sets its main window's title
// (SetWindowTitlePort); not owned, null restores the default.
#pragma once

class WindowTitlePort {
public:
    virtual ~WindowTitlePort() = default;
    // The title as stored, and whether UTF-8 mode is on (the text is UTF-8 then, else 8-bit text
    // of the game's code page).
    virtual void SetTitle(const char* /*text*/, bool /*utf8*/) {}
};

namespace ports {
WindowTitlePort& WindowTitle();
void SetWindowTitlePort(WindowTitlePort* port);
} // namespace ports
