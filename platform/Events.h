// The engine's own event record, in place of Win32 window messages, and the translation of
// SDL events into it. The keyboard, the mouse and the window procedure are fed from this
// record only (never from SDL directly), so tests feed them synthetic records.
//
// Scan codes: the engine's scan codes are PC "set 1" make codes with 0x100 added for the
// extended (E0-prefixed) keys, 0..511: 0x01 esc, 0x1C main enter, 0x11C keypad enter,
// 0x48 keypad 8/up, 0x148 the arrow key up, ... (the scan column).
#pragma once

#include <cstdint>

union SDL_Event;

namespace platform {

enum class EventType : std::uint8_t {
    None,
    KeyDown,          // scanCode, virtualKey, repeatCount, autoRepeat
    KeyUp,            // scanCode, virtualKey
    Char,             // character (Unicode code point), repeatCount
    MouseMove,        // x, y, buttons
    MouseDown,        // x, y, buttons (after the event), button
    MouseUp,          // x, y, buttons (after the event), button
    MouseDoubleClick, // x, y, buttons, button: the second click of a double click (not a MouseDown)
    MouseWheel,       // wheelDelta (positive: turned away from the user, "up"), x, y
    Activate,         // the application became the active one
    Deactivate,       // the application is no longer the active one
    Close,            // the user asked to close the window (or the process to quit)
    Move,             // x, y: new window position
    Resize,           // width, height: new client size
};

// Mouse button bits of the engine: left, right, middle.
enum : std::uint32_t { kMouseLeft = 1, kMouseRight = 2, kMouseMiddle = 4 };

// The navigation virtual keys that the keyboard queues as (virtual key x 256).
enum : std::uint16_t {
    kVkPageUp = 33,
    kVkPageDown = 34,
    kVkEnd = 35,
    kVkHome = 36,
    kVkLeft = 37,
    kVkUp = 38,
    kVkRight = 39,
    kVkDown = 40,
    kVkInsert = 45,
    kVkDelete = 46,
};

// A few engine scan codes that the code refers to by name.
enum : std::uint16_t {
    kScanEscape = 0x01,
    kScanBackspace = 0x0E,
    kScanTab = 0x0F,
    kScanEnter = 0x1C,
    kScanLeftCtrl = 0x1D,
    kScanLeftShift = 0x2A,
    kScanRightShift = 0x36,
    kScanLeftAlt = 0x38,
    kScanSpace = 0x39,
    kScanF1 = 0x3B,
    kScanExtended = 0x100,
    kScanKeypadEnter = 0x11C,
    kScanRightCtrl = 0x11D,
    kScanRightAlt = 0x138,
    kScanUp = 0x148,
    kScanLeft = 0x14B,
    kScanRight = 0x14D,
    kScanDown = 0x150,
};

struct Event {
    EventType type = EventType::None;
    std::uint16_t scanCode = 0;         // KeyDown/KeyUp: engine scan code 0..511 (0: no such key)
    std::uint16_t virtualKey = 0;       // KeyDown/KeyUp: navigation virtual key (see above) or 0
    std::uint16_t repeatCount = 1;      // KeyDown/Char: how many times (at least 1)
    bool autoRepeat = false;            // KeyDown: the key was already down (auto-repeat)
    std::uint32_t character = 0;        // Char: Unicode code point (8 backspace, 9 tab, 13 enter,
                                        // 27 esc and 1..26 for Ctrl+letter included)
    std::int32_t x = 0, y = 0;          // mouse: client position; Move: window position
    std::uint32_t buttons = 0;          // mouse: buttons held after the event (kMouse* bits)
    std::uint32_t button = 0;           // MouseDown/Up/DoubleClick: the button (one kMouse* bit)
    std::int32_t wheelDelta = 0;        // MouseWheel: 120 per notch, positive away from the user
    std::int32_t width = 0, height = 0; // Resize

    // Builders for synthetic events (tests, the engine's own synthesised clicks).
    static Event KeyDown(std::uint16_t scan, std::uint16_t vk = 0, std::uint16_t repeat = 1, bool autoRepeat = false);
    static Event KeyUp(std::uint16_t scan, std::uint16_t vk = 0);
    static Event Char(std::uint32_t character, std::uint16_t repeat = 1);
    static Event MouseMove(std::int32_t x, std::int32_t y, std::uint32_t buttons);
    static Event MouseButton(EventType type, std::int32_t x, std::int32_t y, std::uint32_t button,
                             std::uint32_t buttons);
    static Event MouseWheel(std::int32_t delta, std::int32_t x = 0, std::int32_t y = 0);
    static Event Simple(EventType type); // Activate, Deactivate, Close
};

// Engine scan code of an SDL scancode (an SDL_Scancode value); 0 when the engine has none.
std::uint16_t EngineScanCode(int sdlScancode);

// The navigation virtual key of an SDL scancode (kVk* or 0). The keypad keys are navigation
// keys only while Num Lock is off, as on Windows.
std::uint16_t NavigationVirtualKey(int sdlScancode, bool numLock);

// Whether Num Lock is on (SDL's modifier state).
bool IsNumLockOn();
// Whether Caps Lock and Scroll Lock are toggled on (SDL's modifier state; false before SDL's
// video is up). Whether they are held is the keyboard's business.
bool IsCapsLockOn();
bool IsScrollLockOn();

// Translates SDL events into engine events. It keeps the held mouse buttons between events.
class EventTranslator {
public:
    static constexpr int kMaxEvents = 32; // one SDL text event yields at most 32 characters

    // Writes the engine events for one SDL event into out (room for kMaxEvents) and returns
    // how many were written (0 for events the engine does not use).
    int Translate(const SDL_Event& event, Event* out);

    std::uint32_t HeldButtons() const { return held_; }
    void Reset() { held_ = 0; }

private:
    std::uint32_t held_ = 0;
};

// The message pump's SDL side: takes every waiting SDL event, translates it and hands each
// engine event to dispatch. When none is left it returns, unless keepWaiting (may be null)
// says to wait: then it waits for the next SDL event and repeats (keepWaiting is asked again
// after every batch and at least every 100 ms). Main thread only (SDL's rule).
using DispatchFn = void (*)(const Event& event, void* context);
using KeepWaitingFn = bool (*)(void* context);
void PumpEvents(EventTranslator& translator, DispatchFn dispatch, KeepWaitingFn keepWaiting, void* context);

// The translator the engine's pump uses.
EventTranslator& MainTranslator();

} // namespace platform
