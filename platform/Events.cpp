// SDL events -> the engine's event record.
#include "platform/Events.h"

#include <SDL.h>

#include <array>

#include "platform/Window.h"

namespace platform {

// ------------------------------------------------------------------ builders

Event Event::KeyDown(std::uint16_t scan, std::uint16_t vk, std::uint16_t repeat, bool autoRepeat)
{
    // Fields a builder does not set keep the defaults of Event, so a key press carries no
    // position, buttons or character.
    Event e;
    e.type = EventType::KeyDown;
    e.scanCode = scan;
    e.virtualKey = vk;
    e.repeatCount = repeat;
    e.autoRepeat = autoRepeat;
    return e;
}

Event Event::KeyUp(std::uint16_t scan, std::uint16_t vk)
{
    Event e;
    e.type = EventType::KeyUp;
    e.scanCode = scan;
    e.virtualKey = vk;
    return e;
}

Event Event::Char(std::uint32_t character, std::uint16_t repeat)
{
    Event e;
    e.type = EventType::Char;
    e.character = character;
    e.repeatCount = repeat;
    return e;
}

Event Event::MouseMove(std::int32_t x, std::int32_t y, std::uint32_t buttons)
{
    Event e;
    e.type = EventType::MouseMove;
    e.x = x;
    e.y = y;
    e.buttons = buttons;
    return e;
}

Event Event::MouseButton(EventType type, std::int32_t x, std::int32_t y, std::uint32_t button, std::uint32_t buttons)
{
    // The type is taken as given, since a press, a release and a double click fill the same
    // fields; buttons must already be the state after the event.
    Event e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.button = button;
    e.buttons = buttons;
    return e;
}

Event Event::MouseWheel(std::int32_t delta, std::int32_t x, std::int32_t y)
{
    Event e;
    e.type = EventType::MouseWheel;
    e.wheelDelta = delta;
    e.x = x;
    e.y = y;
    return e;
}

Event Event::Simple(EventType type)
{
    Event e;
    e.type = type;
    return e;
}

// ------------------------------------------------------------------ scan codes

namespace {

// One row of the list below: the SDL scancode is the index in the finished table and the engine
// code is the value stored there.
struct ScanPair {
    SDL_Scancode sdl;
    std::uint16_t engine;
};

// SDL (USB HID) scancodes -> PC set-1 make codes, +0x100 for E0-extended keys.
constexpr ScanPair kScanPairs[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_PAUSE, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_EQUALS, 0x59},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    // Extended keys.
    {SDL_SCANCODE_KP_ENTER, 0x11C},
    {SDL_SCANCODE_RCTRL, 0x11D},
    {SDL_SCANCODE_KP_DIVIDE, 0x135},
    {SDL_SCANCODE_PRINTSCREEN, 0x137},
    {SDL_SCANCODE_RALT, 0x138},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x145},
    {SDL_SCANCODE_HOME, 0x147},
    {SDL_SCANCODE_UP, 0x148},
    {SDL_SCANCODE_PAGEUP, 0x149},
    {SDL_SCANCODE_LEFT, 0x14B},
    {SDL_SCANCODE_RIGHT, 0x14D},
    {SDL_SCANCODE_END, 0x14F},
    {SDL_SCANCODE_DOWN, 0x150},
    {SDL_SCANCODE_PAGEDOWN, 0x151},
    {SDL_SCANCODE_INSERT, 0x152},
    {SDL_SCANCODE_DELETE, 0x153},
    {SDL_SCANCODE_LGUI, 0x15B},
    {SDL_SCANCODE_RGUI, 0x15C},
    {SDL_SCANCODE_APPLICATION, 0x15D},
};

// Turns the list into an array indexed by SDL scancode, so a lookup needs no search. Scancodes
// missing from the list stay 0, which means no such key. Two SDL keys may share an engine code, as
// BACKSLASH and NONUSHASH both give 0x2B, but a scancode listed twice would keep only its last
// row.
constexpr std::array<std::uint16_t, SDL_NUM_SCANCODES> BuildScanTable()
{
    std::array<std::uint16_t, SDL_NUM_SCANCODES> t{};
    for (const ScanPair& p : kScanPairs) t[static_cast<std::size_t>(p.sdl)] = p.engine;
    return t;
}

// Built at compile time, so the table is ready even for code that runs during static
// initialisation.
constexpr std::array<std::uint16_t, SDL_NUM_SCANCODES> kScanTable = BuildScanTable();

// Appends the code points of a UTF-8 text (invalid bytes are skipped).
int DecodeUtf8(const char* text, std::size_t maxBytes, Event* out, int room)
{
    // The bytes are read as unsigned because plain char may be signed, and a byte such as 0xC3
    // would then be negative and pass the c < 0x80 test as ASCII.
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    int n = 0;
    // Stops at the terminating zero, at the end of the buffer or when out is full; text beyond the
    // room is dropped.
    while (i < maxBytes && s[i] != 0 && n < room) {
        unsigned char c = s[i];
        std::uint32_t cp;
        int len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            ++i; // stray continuation or invalid lead byte
            continue;
        }
        // A sequence that would run past the buffer is refused before its continuation bytes are
        // read.
        bool ok = i + static_cast<std::size_t>(len) <= maxBytes;
        // Each continuation byte adds six bits: C3 A9 starts with cp = 0x03 and becomes (0x03 <<
        // 6) | 0x29 = 0xE9. A zero byte inside a sequence fails the 10xxxxxx test, so reading does
        // not run on past the terminator.
        for (int k = 1; ok && k < len; ++k) {
            unsigned char cc = s[i + static_cast<std::size_t>(k)];
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the lead byte is skipped, so a good character after a broken one survives: C3 41
        // drops C3 and then decodes 41 as 'A'.
        if (!ok) {
            ++i;
            continue;
        }
        // The index moves on before the value is checked, so the continue below drops the whole
        // sequence and cannot loop on it.
        i += static_cast<std::size_t>(len);
        // Reject overlong forms, surrogates and values past Unicode.
        static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin is indexed by the sequence length and holds the smallest value that needs that many
        // bytes: C0 80 decodes to 0, which is below kMin[2] = 0x80, and is dropped.
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
        out[n++] = Event::Char(cp);
    }
    return n;
}

// SDL numbers the buttons left 1, middle 2, right 3, while the engine uses bits 1, 4 and 2 for
// them, so the number cannot be passed through or simply shifted.
std::uint32_t EngineButton(Uint8 sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return kMouseLeft;
    case SDL_BUTTON_RIGHT: return kMouseRight;
    case SDL_BUTTON_MIDDLE: return kMouseMiddle;
    default: return 0; // X buttons: the engine has none
    }
}

// The middle and right bits change places: SDL's state has middle at 2 and right at 4, the engine
// the reverse. A state of 5 (left and right) becomes 3. X buttons are left out.
std::uint32_t EngineButtons(Uint32 sdlState)
{
    std::uint32_t b = 0;
    if (sdlState & SDL_BUTTON_LMASK) b |= kMouseLeft;
    if (sdlState & SDL_BUTTON_RMASK) b |= kMouseRight;
    if (sdlState & SDL_BUTTON_MMASK) b |= kMouseMiddle;
    return b;
}

// The control characters Windows' TranslateMessage makes from key presses; SDL's text
// events never carry them.
std::uint32_t ControlCharacter(const SDL_Keysym& key)
{
    // These keys are matched by position and before the Ctrl test, so they give their character
    // whatever the layout and the modifiers: Ctrl+Backspace is 8 as well.
    switch (key.scancode) {
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    default: break;
    }
    // Ctrl+letter gives 1..26 (not with Alt: Ctrl+Alt is AltGr, which types text).
    // The letter comes from the layout (key.sym); without one, from the key's position.
    if ((key.mod & KMOD_CTRL) && !(key.mod & KMOD_ALT)) {
        // SDL's letter key codes are consecutive, so Ctrl+C gives 'c' - 'a' + 1 = 3.
        if (key.sym >= SDLK_a && key.sym <= SDLK_z) return static_cast<std::uint32_t>(key.sym - SDLK_a + 1);
        if (key.sym == SDLK_UNKNOWN && key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z)
            return static_cast<std::uint32_t>(key.scancode - SDL_SCANCODE_A + 1);
    }
    return 0;
}

} // namespace

std::uint16_t EngineScanCode(int sdlScancode)
{
    // Guards the table index, as the argument is a plain int that may lie outside SDL's range.
    if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
    return kScanTable[static_cast<std::size_t>(sdlScancode)];
}

// Works in two passes: the separate navigation keys answer whatever Num Lock is, then the keypad
// keys answer only with it off. Keypad 9 is Page Up with Num Lock off and 0 with it on; keypad 5
// has no navigation key and gives 0 either way.
std::uint16_t NavigationVirtualKey(int sdlScancode, bool numLock)
{
    switch (sdlScancode) {
    case SDL_SCANCODE_PAGEUP: return kVkPageUp;
    case SDL_SCANCODE_PAGEDOWN: return kVkPageDown;
    case SDL_SCANCODE_END: return kVkEnd;
    case SDL_SCANCODE_HOME: return kVkHome;
    case SDL_SCANCODE_LEFT: return kVkLeft;
    case SDL_SCANCODE_UP: return kVkUp;
    case SDL_SCANCODE_RIGHT: return kVkRight;
    case SDL_SCANCODE_DOWN: return kVkDown;
    case SDL_SCANCODE_INSERT: return kVkInsert;
    case SDL_SCANCODE_DELETE: return kVkDelete;
    default: break;
    }
    if (numLock) return 0;
    switch (sdlScancode) {
    case SDL_SCANCODE_KP_9: return kVkPageUp;
    case SDL_SCANCODE_KP_3: return kVkPageDown;
    case SDL_SCANCODE_KP_1: return kVkEnd;
    case SDL_SCANCODE_KP_7: return kVkHome;
    case SDL_SCANCODE_KP_4: return kVkLeft;
    case SDL_SCANCODE_KP_8: return kVkUp;
    case SDL_SCANCODE_KP_6: return kVkRight;
    case SDL_SCANCODE_KP_2: return kVkDown;
    case SDL_SCANCODE_KP_0: return kVkInsert;
    case SDL_SCANCODE_KP_PERIOD: return kVkDelete;
    default: return 0;
    }
}

// The lock queries read SDL's modifier state at the time of the call, whereas Translate uses the
// modifiers stored in the key event itself.
bool IsNumLockOn() { return (SDL_GetModState() & KMOD_NUM) != 0; }

bool IsCapsLockOn() { return (SDL_GetModState() & KMOD_CAPS) != 0; }

bool IsScrollLockOn() { return (SDL_GetModState() & KMOD_SCROLL) != 0; }

// ------------------------------------------------------------------ translation

int EventTranslator::Translate(const SDL_Event& ev, Event* out)
{
    switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keysym& key = ev.key.keysym;
        // A key the table lacks is still reported, with scan code 0, so receivers must be ready
        // for that value.
        std::uint16_t scan = EngineScanCode(key.scancode);
        // Num Lock is taken from the event, so a key that waited in the queue is judged by the
        // state it was pressed under, even if the lock has changed since.
        std::uint16_t vk = NavigationVirtualKey(key.scancode, (key.mod & KMOD_NUM) != 0);
        if (ev.type == SDL_KEYUP) {
            out[0] = Event::KeyUp(scan, vk);
            return 1;
        }
        out[0] = Event::KeyDown(scan, vk, 1, ev.key.repeat != 0);
        // The character follows its key press in the same batch, so a receiver sees KeyDown first.
        // Auto-repeated presses come through here too and give the character again. Printable text
        // is not made here; it arrives as SDL_TEXTINPUT.
        if (std::uint32_t c = ControlCharacter(key)) {
            out[1] = Event::Char(c);
            return 2;
        }
        return 1;
    }
    // Every decoded character uses at least one byte of SDL's fixed 32-byte text array, so the
    // result fits in kMaxEvents.
    case SDL_TEXTINPUT: return DecodeUtf8(ev.text.text, sizeof ev.text.text, out, kMaxEvents);
    case SDL_MOUSEMOTION:
        // Motion replaces the held set with SDL's own state, which corrects it if a press or
        // release was missed.
        held_ = EngineButtons(ev.motion.state);
        out[0] = Event::MouseMove(ev.motion.x, ev.motion.y, held_);
        return 1;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        std::uint32_t b = EngineButton(ev.button.button);
        // An X button produces no event and leaves held_ as it was.
        if (!b) return 0;
        EventType type;
        if (ev.type == SDL_MOUSEBUTTONUP) {
            // held_ changes before the event is built, because the record carries the buttons held
            // after it: with left and right down (3), releasing left gives 3 & ~1 = 2.
            held_ &= ~b;
            type = EventType::MouseUp;
        } else {
            held_ |= b;
            // Windows alternates down and double-click for a run of quick clicks.
            type = (ev.button.clicks >= 2 && ev.button.clicks % 2 == 0) ? EventType::MouseDoubleClick
                                                                        : EventType::MouseDown;
        }
        out[0] = Event::MouseButton(type, ev.button.x, ev.button.y, b, held_);
        return 1;
    }
    case SDL_MOUSEWHEEL: {
        Sint32 y = ev.wheel.y;
        // With flipped (natural) scrolling SDL reports the opposite sign; negating it restores
        // positive for away from the user.
        if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        if (y == 0) return 0; // horizontal only: Windows sends a different message
        // One notch counts 120 as in Windows, so two notches toward the user give -240.
        out[0] = Event::MouseWheel(y * 120, ev.wheel.mouseX, ev.wheel.mouseY);
        return 1;
    }
    case SDL_WINDOWEVENT:
        switch (ev.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: out[0] = Event::Simple(EventType::Activate); return 1;
        case SDL_WINDOWEVENT_FOCUS_LOST: out[0] = Event::Simple(EventType::Deactivate); return 1;
        case SDL_WINDOWEVENT_CLOSE: out[0] = Event::Simple(EventType::Close); return 1;
        case SDL_WINDOWEVENT_MOVED:
            out[0] = Event::Simple(EventType::Move);
            out[0].x = ev.window.data1;
            out[0].y = ev.window.data2;
            return 1;
        // SDL sends SIZE_CHANGED for resizes by the user and by the program alike, and RESIZED in
        // addition for outside ones; handling only this one avoids reporting a resize twice.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            out[0] = Event::Simple(EventType::Resize);
            out[0].width = ev.window.data1;
            out[0].height = ev.window.data2;
            return 1;
        default: return 0;
        }
    // Closing the last window normally brings both its own close event and SDL_QUIT, so a receiver
    // can get Close twice.
    case SDL_QUIT: // last window closed, or SIGINT / SIGTERM (SDL's signal handlers)
        out[0] = Event::Simple(EventType::Close);
        return 1;
    default: return 0;
    }
}

// ------------------------------------------------------------------ pump

void PumpEvents(EventTranslator& translator, DispatchFn dispatch, KeepWaitingFn keepWaiting, void* context)
{
    // The buffer is reused for the next SDL event, so dispatch must copy an event it wants to keep
    // after returning.
    Event batch[EventTranslator::kMaxEvents];
    // Translation runs even when dispatch is null, which keeps the translator's held buttons up to
    // date.
    auto handle = [&](const SDL_Event& ev) {
        int n = translator.Translate(ev, batch);
        for (int i = 0; i < n; ++i)
            if (dispatch) dispatch(batch[i], context);
    };
    for (;;) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) handle(ev);
        // A window taken away from outside closes the program as its close button does.
        if (TakeWindowLoss() && dispatch) dispatch(Event::Simple(EventType::Close), context);
        // Asked only once the queue is empty, so pending input is delivered before the caller
        // decides; a null function makes this a single pass.
        if (!keepWaiting || !keepWaiting(context)) return;
        if (!SDL_WasInit(SDL_INIT_EVENTS)) {
            SDL_Delay(10); // no event source: keep asking keepWaiting without spinning
            continue;
        }
        // The timeout bounds the wait, so keepWaiting is asked again even when no input comes. An
        // event that ends the wait is handled here, and the loop then drains whatever arrived with
        // it.
        if (SDL_WaitEventTimeout(&ev, 100)) handle(ev);
    }
}

EventTranslator& MainTranslator()
{
    // Created on the first call and kept for the whole run, so the held buttons carry over from
    // one pump to the next.
    static EventTranslator translator;
    return translator;
}

} // namespace platform
