// The program's main window, the desktop it sits on and the system mouse cursor.
//
// The engine sees one opaque Window: it creates it here, hands it around as a pointer and never
// touches the windowing system itself. The render device is the one exception: its interface
// opens a GL context on the native window (Window::Native), because the device library's
// contract is a GL window of the windowing system.
//
// Failures are reported, never thrown: Create returns null with the reason in *error, and the
// queries return false and leave their outputs alone. Main thread only (the windowing system's
// rule).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace platform {

// Starts the windowing system's video part (false with the reason in *error); ShutdownVideo stops
// it again. Started once by the program; tests start and stop it around each window they make.
// Leaves the main thread a processor of its own first (LeaveTheMainThreadAProcessor, System.h).
bool InitVideo(std::string* error);
void ShutdownVideo();

// The desktop's display mode: size in pixels and bits per pixel counted as the display's device
// context counts them (see DesktopBitDepth). False when there is no display to ask.
struct DesktopMode {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t bitDepth = 0;
};
bool GetDesktopMode(DesktopMode* mode);

// Bits per pixel of a desktop pixel format (an SDL_PixelFormatEnum value): a format stored in four
// bytes is 32 bits even when only 24 of them carry colour (the usual desktop), so that the
// desktop's depth names a mode the render device lists.
std::uint8_t DesktopBitDepth(std::uint32_t pixelFormat);

// Shows or hides the system cursor over the program's windows. Does nothing before InitVideo.
void ShowCursor(bool shown);

class Window {
public:
    // A hidden window ready for a GL context (null before InitVideo). Full screen covers the desktop (width and height
    // are the desktop's when known) as a borderless, always-on-top window; windowed has a
    // resizable client area of width x height at (x, y). Sizes below 1 become 1.
    static std::unique_ptr<Window> Create(const char* title, bool fullScreen, int x, int y, int width, int height,
                                          std::string* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The title, as UTF-8.
    void SetTitle(const char* utf8);
    void Show();
    void Maximize();

    // The cursor position in the client area's coordinates, as the windowing system last saw it.
    void MousePosition(int* x, int* y) const;
    // Moves the cursor to (x, y) in the client area. Outside a display this does nothing visible.
    void WarpMouse(int x, int y);

    // The windowing system's window, for the render device's GL context only.
    SDL_Window* Native() const { return native_; }

private:
    explicit Window(SDL_Window* native) : native_(native) {}
    SDL_Window* native_;
};

// Moves the cursor to (x, y): in the client area of window, or in screen coordinates when window
// is null (nothing happens before InitVideo).
void WarpMouse(Window* window, int x, int y);

// A window taken away from outside (platform/WindowLoss.cpp): under X11 the window destroyed, or
// the display's connection closed by a window manager's kill. Window::Create watches every window
// it makes; TakeWindowLoss answers true once after such a loss, and the event pump turns that
// into the close request a window's close button gives. Without X11 nothing is watched.
void WatchWindowLoss(SDL_Window* window);
bool TakeWindowLoss();
// After the window's destruction: the answers to its last requests are awaited while the watch
// still stands (destroying a window that was already gone is an error the windowing system
// reports later, when SDL has put Xlib's own handler back, which would end the process).
void ForgetWatchedWindow();
// True for good once the display's connection is closed (a window manager's kill): nothing more
// reaches the display, and ~Window and ShutdownVideo leave the window and the video part to the
// process's end rather than wait for answers that never come.
bool DisplayConnectionLost();

} // namespace platform
