// The program's window taken away from outside. Under X11 a window manager's kill (XKillClient)
// closes the program's connection to the display, and a destroyed window (XDestroyWindow) turns
// every later drawing request on it into a protocol error; Xlib's default handlers end the
// process on either, from inside whatever call met it, without the engine's shutdown (measured:
// the game aborted with "XIO: fatal IO error" and with "BadDrawable ... X_ShmPutImage"). Both
// become a close request instead, as the window's own close button is: the handlers note the
// loss and the event pump delivers it as a close event.
//
// A closed connection also ends what may be said to the display. Destroying the window then
// hides it first and waits for the display's word that it is unmapped, in a loop of Xlib's that
// never ends on a dead connection (measured: the game stuck in XIfEvent under ~Window until the
// exit deadline ended it with status 1). So after such a loss the window and the video part are
// left as they are; the server let go of them with the connection, the process ends right after.
#include "platform/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#define KESH_WATCH_X11 1
#endif

namespace platform {

namespace {

// Set for good once the window is gone; reported once as a close request.
std::atomic<bool> lost{false};
std::atomic<bool> reported{false};
// Set for good once the display's connection is closed.
std::atomic<bool> connectionLost{false};

#if defined(KESH_WATCH_X11)
Display* watchedDisplay = nullptr;
::Window watchedWindow = 0;
XErrorHandler previousErrorHandler = nullptr;
bool handlersInstalled = false;

// Requests on the program's window once it is gone: BadWindow, BadDrawable (drawing into it),
// BadMatch and BadGC (its graphics contexts). Other errors go to the handler that was there before
// (SDL's, which ends in Xlib's default).
int OnXError(Display* display, XErrorEvent* error)
{
    const bool ours = display == watchedDisplay && watchedWindow != 0 && error->resourceid == watchedWindow;
    const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
    if ((ours && gone) || (lost.load() && (gone || error->error_code == BadGC || error->error_code == BadMatch))) {
        lost.store(true);
        return 0;
    }
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

// The connection is gone: Xlib calls the I/O error handler, then the exit handler, which would
// end the process. Neither says more than that; the pump reports the close.
int OnXIoError(Display*)
{
    connectionLost.store(true);
    lost.store(true);
    return 0;
}

void OnXIoErrorExit(Display*, void*)
{
    connectionLost.store(true);
    lost.store(true);
}
#endif

} // namespace

void WatchWindowLoss(SDL_Window* window)
{
#if defined(KESH_WATCH_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    watchedDisplay = info.info.x11.display;
    watchedWindow = info.info.x11.window;
    if (!handlersInstalled) {
        previousErrorHandler = XSetErrorHandler(OnXError);
        XSetIOErrorHandler(OnXIoError);
        handlersInstalled = true;
    }
    XSetIOErrorExitHandler(watchedDisplay, OnXIoErrorExit, nullptr);
#else
    (void)window;
#endif
}

bool TakeWindowLoss() { return lost.load() && !reported.exchange(true); }

bool DisplayConnectionLost() { return connectionLost.load(); }

void ForgetWatchedWindow()
{
#if defined(KESH_WATCH_X11)
    if (!handlersInstalled || !watchedDisplay || watchedWindow == 0) return;
    if (connectionLost.load()) {
        watchedWindow = 0;
        return;
    }
    XSync(watchedDisplay, False);
    watchedWindow = 0;
#endif
}

} // namespace platform
