#include "platform/Window.h"

#include <SDL.h>

#include "platform/System.h"

namespace platform {

bool InitVideo(std::string* error)
{
    LeaveTheMainThreadAProcessor();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    if (error) *error = SDL_GetError();
    return false;
}

void ShutdownVideo()
{
    if (DisplayConnectionLost()) return; // SDL would destroy what is left of its windows: see ~Window
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit(); // nothing else of SDL left running
}

std::uint8_t DesktopBitDepth(std::uint32_t pixelFormat)
{
    switch (SDL_BYTESPERPIXEL(pixelFormat)) {
    case 4: return 32;
    case 3: return 24;
    case 2: return 16;
    default: return static_cast<std::uint8_t>(SDL_BITSPERPIXEL(pixelFormat));
    }
}

bool GetDesktopMode(DesktopMode* mode)
{
    if (!mode || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return false;
    mode->width = desktop.w;
    mode->height = desktop.h;
    mode->bitDepth = DesktopBitDepth(desktop.format);
    return true;
}

void ShowCursor(bool shown)
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

namespace {

SDL_Window* CreateNativeWindow(const char* title, bool fullScreen, int x, int y, int width, int height)
{
    SDL_Window* native = nullptr;
    if (fullScreen) {
        DesktopMode desktop;
        if (GetDesktopMode(&desktop) && desktop.width > 0 && desktop.height > 0) {
            width = desktop.width;
            height = desktop.height;
        }
        native =
            SDL_CreateWindow(title ? title : "", 0, 0, width > 0 ? width : 1, height > 0 ? height : 1,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_HIDDEN);
    } else {
        native = SDL_CreateWindow(title ? title : "", x, y, width > 0 ? width : 1, height > 0 ? height : 1,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    }
    return native;
}

} // namespace

std::unique_ptr<Window> Window::Create(const char* title, bool fullScreen, int x, int y, int width, int height,
                                       std::string* error)
{
    // SDL would start its video part on its own; the program starts it once, on purpose.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (error) *error = "video is not started";
        return nullptr;
    }
    // The render device draws straight into a window whose framebuffer has what its own back
    // buffer has: 8-bit colour without alpha, 24-bit depth, 8-bit stencil (else it draws off
    // screen and copies each frame in). A system without such a buffer gets its default.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* native = CreateNativeWindow(title, fullScreen, x, y, width, height);
    if (!native) {
        SDL_GL_ResetAttributes();
        native = CreateNativeWindow(title, fullScreen, x, y, width, height);
    }
    if (!native) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    WatchWindowLoss(native);
    return std::unique_ptr<Window>(new Window(native));
}

Window::~Window()
{
    // Destroying hides the window first and waits for the display to say it is unmapped, which a
    // closed connection never says.
    if (DisplayConnectionLost()) return;
    SDL_DestroyWindow(native_);
    ForgetWatchedWindow();
}

void Window::SetTitle(const char* utf8) { SDL_SetWindowTitle(native_, utf8 ? utf8 : ""); }

void Window::Show() { SDL_ShowWindow(native_); }

void Window::Maximize() { SDL_MaximizeWindow(native_); }

void Window::MousePosition(int* x, int* y) const
{
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    if (x) *x = mx;
    if (y) *y = my;
}

void Window::WarpMouse(int x, int y) { SDL_WarpMouseInWindow(native_, x, y); }

void WarpMouse(Window* window, int x, int y)
{
    if (window)
        window->WarpMouse(x, y);
    else if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_WarpMouseGlobal(x, y);
}

} // namespace platform
