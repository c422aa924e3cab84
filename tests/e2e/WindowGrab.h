// The pixels of a window of a test's virtual X server, as the player sees them: what the X server
// shows, not what the game writes into a screenshot. For what the game draws outside its frames
// (the intro movie plays in a loop of its own, which takes no screenshots and which a screenshot
// key would end). libX11 is opened when asked for, so the tests need no X headers: the few calls
// are looked up by name.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "GameRunner.h"
#include "RealInput.h"

namespace e2e {

// The window (an id as xdotool prints it) of the display, into out (0xRRGGBB, row 0 at the top);
// false with the reason when the X library, the display or the window's pixels are not there.
inline bool GrabWindow(const VirtualDisplay& display, const std::string& window, Picture* out, std::string* why)
{
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    using GetGeometry =
        int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
    using GetImage = void* (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int);
    using GetPixel = unsigned long (*)(void*, int, int);
    using DestroyImage = int (*)(void*);
    using ErrorHandler = int (*)(void*, void*);
    using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
    constexpr int kZPixmap = 2;
    constexpr unsigned long kAllPlanes = ~0ul;

    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        *why = "libX11.so.6 cannot be opened";
        return false;
    }
    const auto open = reinterpret_cast<OpenDisplay>(dlsym(library, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseDisplay>(dlsym(library, "XCloseDisplay"));
    const auto geometry = reinterpret_cast<GetGeometry>(dlsym(library, "XGetGeometry"));
    const auto image = reinterpret_cast<GetImage>(dlsym(library, "XGetImage"));
    const auto pixel = reinterpret_cast<GetPixel>(dlsym(library, "XGetPixel"));
    const auto destroy = reinterpret_cast<DestroyImage>(dlsym(library, "XDestroyImage"));
    const auto onError = reinterpret_cast<SetErrorHandler>(dlsym(library, "XSetErrorHandler"));
    bool ok = false;
    if (!open || !close || !geometry || !image || !pixel || !destroy || !onError) {
        *why = "libX11 lacks a call";
    } else if (void* x = open(display.Name().c_str())) {
        // A window gone meanwhile is an answer (no pixels), not the end of the test process,
        // which the library's own handler of X errors would make it.
        const ErrorHandler before = onError([](void*, void*) { return 0; });
        const unsigned long id = std::stoul(window);
        unsigned long root = 0;
        int left = 0, top = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        void* pixels = nullptr;
        if (geometry(x, id, &root, &left, &top, &width, &height, &border, &depth) != 0 && width > 0 && height > 0)
            pixels = image(x, id, 0, 0, width, height, kAllPlanes, kZPixmap);
        if (pixels) {
            out->width = static_cast<int>(width);
            out->height = static_cast<int>(height);
            out->pixels.resize(static_cast<std::size_t>(width) * height);
            for (int y = 0; y < out->height; ++y)
                for (int px = 0; px < out->width; ++px)
                    out->pixels[static_cast<std::size_t>(y) * width + px] =
                        static_cast<std::uint32_t>(pixel(pixels, px, y) & 0xffffffu);
            destroy(pixels);
            ok = true;
        } else {
            *why = "the window's pixels cannot be read";
        }
        close(x);
        onError(before);
    } else {
        *why = "the display cannot be opened";
    }
    dlclose(library);
    return ok;
}

} // namespace e2e
