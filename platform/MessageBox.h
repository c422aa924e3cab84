// Message boxes through SDL, falling back to stderr when there is no display (headless runs,
// SDL_VIDEODRIVER=offscreen or dummy, no DISPLAY / WAYLAND_DISPLAY, or SDL failing).
// Styles and results use the Win32 values, which the engine passes around.
#pragma once

namespace platform {

class Window;

enum : unsigned {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbAbortRetryIgnore = 0x2,
    kMbYesNoCancel = 0x3,
    kMbYesNo = 0x4,
    kMbRetryCancel = 0x5,
    kMbButtonMask = 0xF,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
    kMbIconMask = 0xF0,
    kMbTaskModal = 0x2000,
};

enum : int { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

// Shows a modal box owned by owner (may be null) and returns the button
// pressed (kId*). Without a display the caption and text go to the fallback sink (stderr by
// default) and 0 is returned: no box could be shown, nobody answered. A null caption is
// "Message"; a null text is empty.
int ShowMessageBox(Window* owner, const char* text, const char* caption, unsigned style);

// Whether a box can be shown at all (see above). Tests force the fallback with
// SetMessageBoxHeadless(true).
bool HasDisplay();
void SetMessageBoxHeadless(bool headless);

// Where the headless fallback writes; null restores stderr.
using MessageBoxSink = void (*)(const char* caption, const char* text, unsigned style);
void SetMessageBoxSink(MessageBoxSink sink);

} // namespace platform
