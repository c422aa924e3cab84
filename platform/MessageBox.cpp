/*
 * Shows a modal box through SDL when a display seems present, and otherwise, or when SDL fails,
 * hands the caption and text to a replaceable sink. The low four bits of the style choose the
 * buttons and the next four the icon. The headless flag and the sink are atomics, so they may be
 * changed while another thread is showing a box.
 */
#include "platform/MessageBox.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Window.h"

namespace platform {

namespace {

std::atomic<bool> forcedHeadless{false};

void StderrSink(const char* caption, const char* text, unsigned)
{
    std::fprintf(stderr, "[%s] %s\n", caption, text);
    std::fflush(stderr);
}

std::atomic<MessageBoxSink> fallbackSink{&StderrSink};

struct ButtonSet {
    int count;
    SDL_MessageBoxButtonData buttons[3];
};

// The last used entry of each row carries the Escape key, and ShowMessageBox reports it when the
// box is closed without a choice, so the order matters: closing a kMbYesNo box gives kIdNo.
ButtonSet Buttons(unsigned style)
{
    constexpr Uint32 kRet = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    constexpr Uint32 kEsc = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    switch (style & kMbButtonMask) {
    case kMbOkCancel: return {2, {{kRet, kIdOk, "OK"}, {kEsc, kIdCancel, "Cancel"}, {}}};
    case kMbAbortRetryIgnore:
        return {3, {{kRet, kIdAbort, "Abort"}, {0, kIdRetry, "Retry"}, {kEsc, kIdIgnore, "Ignore"}}};
    case kMbYesNoCancel: return {3, {{kRet, kIdYes, "Yes"}, {0, kIdNo, "No"}, {kEsc, kIdCancel, "Cancel"}}};
    case kMbYesNo: return {2, {{kRet, kIdYes, "Yes"}, {kEsc, kIdNo, "No"}, {}}};
    case kMbRetryCancel: return {2, {{kRet, kIdRetry, "Retry"}, {kEsc, kIdCancel, "Cancel"}, {}}};
    default: return {1, {{kRet | kEsc, kIdOk, "OK"}, {}, {}}};
    }
}

Uint32 IconFlags(unsigned style)
{
    switch (style & kMbIconMask) {
    case kMbIconError: return SDL_MESSAGEBOX_ERROR;
    case kMbIconWarning: return SDL_MESSAGEBOX_WARNING;
    // SDL has no question icon, so kMbIconQuestion ends up here, as does a style without icon
    // bits.
    default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

} // namespace

bool HasDisplay()
{
    if (forcedHeadless.load()) return false;
    if (const char* driver = std::getenv("SDL_VIDEODRIVER")) {
        if (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) return false;
    }
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x11 && *x11) || (wayland && *wayland);
}

void SetMessageBoxHeadless(bool headless) { forcedHeadless.store(headless); }

// Null is replaced before the store, so ShowMessageBox can call the loaded pointer unchecked.
void SetMessageBoxSink(MessageBoxSink sink) { fallbackSink.store(sink ? sink : &StderrSink); }

int ShowMessageBox(Window* owner, const char* text, const char* caption, unsigned style)
{
    if (!caption) caption = "Message";
    if (!text) text = "";
    if (HasDisplay()) {
        // Must outlive the SDL call, since data.buttons points into it.
        ButtonSet set = Buttons(style);
        SDL_MessageBoxData data{};
        data.flags = IconFlags(style);
        data.window = owner ? owner->Native() : nullptr;
        data.title = caption;
        data.message = text;
        data.numbuttons = set.count;
        data.buttons = set.buttons;
        int pressed = 0;
        if (SDL_ShowMessageBox(&data, &pressed) == 0) {
            // Closing the box with the window button reports -1: Windows reports the cancel
            // (or the only) button then.
            if (pressed < 0) pressed = set.buttons[set.count - 1].buttonid;
            return pressed;
        }
    }
    fallbackSink.load()(caption, text, style);
    return 0;
}

} // namespace platform
