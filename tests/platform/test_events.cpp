// SDL events -> the engine's event record, and SDL scancodes -> the engine's scan codes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <set>

#include "platform/Events.h"

using namespace platform;

namespace {

// Builds a zeroed key event whose state agrees with its type. The modifiers travel in the event
// itself, so no real keyboard state is needed.
SDL_Event Key(Uint32 type, SDL_Scancode sc, Uint16 mod = 0, Uint8 repeat = 0)
{
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc); // SDLK_UNKNOWN before SDL's video starts
    e.key.keysym.mod = mod;
    return e;
}

// Sets the layout's letter apart from the key's position, as on a keyboard where the two disagree.
SDL_Event KeySym(SDL_Scancode sc, SDL_Keycode sym, Uint16 mod)
{
    SDL_Event e = Key(SDL_KEYDOWN, sc, mod);
    e.key.keysym.sym = sym;
    return e;
}

// The clicks value is SDL's running count of quick presses, from which the translator tells a
// double click.
SDL_Event Button(Uint32 type, Uint8 button, Uint8 clicks, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

// The two data values depend on the event: a position for a move, a width and height for a size
// change.
SDL_Event Window(Uint8 what, Sint32 a = 0, Sint32 b = 0)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
}

} // namespace

TEST(ScanCodes, PcSetOneMakeCodes)
{
    struct Row {
        SDL_Scancode sdl;
        std::uint16_t engine;
    };
    // Extended keys have 0x100 added to the make code they share with another key: Enter is 0x1C
    // and keypad Enter 0x11C, Pause 0x45 and Num Lock 0x145.
    const Row rows[] = {
        {SDL_SCANCODE_ESCAPE, 0x01},      {SDL_SCANCODE_1, 0x02},
        {SDL_SCANCODE_0, 0x0B},           {SDL_SCANCODE_MINUS, 0x0C},
        {SDL_SCANCODE_EQUALS, 0x0D},      {SDL_SCANCODE_BACKSPACE, 0x0E},
        {SDL_SCANCODE_TAB, 0x0F},         {SDL_SCANCODE_Q, 0x10},
        {SDL_SCANCODE_RETURN, 0x1C},      {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_A, 0x1E},           {SDL_SCANCODE_GRAVE, 0x29},
        {SDL_SCANCODE_LSHIFT, 0x2A},      {SDL_SCANCODE_BACKSLASH, 0x2B},
        {SDL_SCANCODE_Z, 0x2C},           {SDL_SCANCODE_M, 0x32},
        {SDL_SCANCODE_SLASH, 0x35},       {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
        {SDL_SCANCODE_SPACE, 0x39},       {SDL_SCANCODE_CAPSLOCK, 0x3A},
        {SDL_SCANCODE_F1, 0x3B},          {SDL_SCANCODE_F10, 0x44},
        {SDL_SCANCODE_PAUSE, 0x45},       {SDL_SCANCODE_SCROLLLOCK, 0x46},
        {SDL_SCANCODE_KP_7, 0x47},        {SDL_SCANCODE_KP_MINUS, 0x4A},
        {SDL_SCANCODE_KP_5, 0x4C},        {SDL_SCANCODE_KP_PLUS, 0x4E},
        {SDL_SCANCODE_KP_0, 0x52},        {SDL_SCANCODE_KP_PERIOD, 0x53},
        {SDL_SCANCODE_F11, 0x57},         {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_KP_ENTER, 0x11C},   {SDL_SCANCODE_RCTRL, 0x11D},
        {SDL_SCANCODE_KP_DIVIDE, 0x135},  {SDL_SCANCODE_PRINTSCREEN, 0x137},
        {SDL_SCANCODE_RALT, 0x138},       {SDL_SCANCODE_NUMLOCKCLEAR, 0x145},
        {SDL_SCANCODE_HOME, 0x147},       {SDL_SCANCODE_UP, 0x148},
        {SDL_SCANCODE_PAGEUP, 0x149},     {SDL_SCANCODE_LEFT, 0x14B},
        {SDL_SCANCODE_RIGHT, 0x14D},      {SDL_SCANCODE_END, 0x14F},
        {SDL_SCANCODE_DOWN, 0x150},       {SDL_SCANCODE_PAGEDOWN, 0x151},
        {SDL_SCANCODE_INSERT, 0x152},     {SDL_SCANCODE_DELETE, 0x153},
    };
    for (const Row& r : rows) EXPECT_EQ(EngineScanCode(r.sdl), r.engine) << SDL_GetScancodeName(r.sdl);
    // Unknown, negative and past-the-end codes give 0 instead of reading outside the table's
    // range.
    EXPECT_EQ(EngineScanCode(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(EngineScanCode(-1), 0);
    EXPECT_EQ(EngineScanCode(SDL_NUM_SCANCODES), 0);
}

TEST(ScanCodes, AllLettersAndDigitsAreDistinct)
{
    std::set<std::uint16_t> seen;
    // SDL numbers the letters A to Z and then the digits 1 to 9 and 0 without gaps, so this range
    // is exactly 36 keys.
    for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_0; ++sc) {
        std::uint16_t e = EngineScanCode(sc);
        EXPECT_NE(e, 0) << sc;
        // insert reports false in second when the code was already there, which would mean two
        // keys share one engine code.
        EXPECT_TRUE(seen.insert(e).second) << sc;
    }
}

TEST(ScanCodes, NavigationVirtualKeys)
{
    // The second argument is the Num Lock state.
    EXPECT_EQ(NavigationVirtualKey(SDL_SCANCODE_LEFT, true), kVkLeft);
    EXPECT_EQ(NavigationVirtualKey(SDL_SCANCODE_DELETE, false), kVkDelete);
    EXPECT_EQ(NavigationVirtualKey(SDL_SCANCODE_PAGEDOWN, true), kVkPageDown);
    // Keypad keys navigate only with Num Lock off.
    EXPECT_EQ(NavigationVirtualKey(SDL_SCANCODE_KP_4, false), kVkLeft);
    EXPECT_EQ(NavigationVirtualKey(SDL_SCANCODE_KP_4, true), 0);
    EXPECT_EQ(NavigationVirtualKey(SDL_SCANCODE_KP_0, false), kVkInsert);
    // Keypad 5 has no navigation meaning, so it gives 0 even with Num Lock off.
    EXPECT_EQ(NavigationVirtualKey(SDL_SCANCODE_KP_5, false), 0);
    EXPECT_EQ(NavigationVirtualKey(SDL_SCANCODE_A, false), 0);
}

TEST(Translate, KeyDownUp)
{
    EventTranslator t;
    // One SDL event can become several engine events, so the buffer has the translator's maximum
    // size, and the return value tells how many entries were filled.
    Event out[EventTranslator::kMaxEvents];
    ASSERT_EQ(t.Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_RIGHT), out), 1);
    EXPECT_EQ(out[0].type, EventType::KeyDown);
    EXPECT_EQ(out[0].scanCode, 0x14D);
    EXPECT_EQ(out[0].virtualKey, kVkRight);
    EXPECT_FALSE(out[0].autoRepeat);
    ASSERT_EQ(t.Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_RIGHT, 0, 1), out), 1);
    EXPECT_TRUE(out[0].autoRepeat);
    ASSERT_EQ(t.Translate(Key(SDL_KEYUP, SDL_SCANCODE_RIGHT), out), 1);
    EXPECT_EQ(out[0].type, EventType::KeyUp);
    EXPECT_EQ(out[0].scanCode, 0x14D);
}

TEST(Translate, KeypadNavigationFollowsNumLock)
{
    EventTranslator t;
    Event out[EventTranslator::kMaxEvents];
    // Num Lock is taken from the event's own modifiers. The scan code is 0x4B either way; only the
    // virtual key changes.
    ASSERT_EQ(t.Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_KP_4, KMOD_NUM), out), 1);
    EXPECT_EQ(out[0].scanCode, 0x4B);
    EXPECT_EQ(out[0].virtualKey, 0);
    ASSERT_EQ(t.Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_KP_4, 0), out), 1);
    EXPECT_EQ(out[0].virtualKey, kVkLeft);
}

TEST(Translate, ControlCharactersFromKeys)
{
    EventTranslator t;
    Event out[EventTranslator::kMaxEvents];
    struct Row {
        SDL_Scancode sc;
        Uint16 mod;
        std::uint32_t ch;
    };
    // Ctrl with a letter gives the letter's place in the alphabet, so C is 3 and A is 1. Both
    // Enter keys give 13.
    const Row rows[] = {
        {SDL_SCANCODE_BACKSPACE, 0, 8},  {SDL_SCANCODE_TAB, 0, 9},     {SDL_SCANCODE_RETURN, 0, 13},
        {SDL_SCANCODE_KP_ENTER, 0, 13},  {SDL_SCANCODE_ESCAPE, 0, 27}, {SDL_SCANCODE_C, KMOD_LCTRL, 3},
        {SDL_SCANCODE_A, KMOD_RCTRL, 1},
    };
    for (const Row& r : rows) {
        // The key event comes first and its character second, so a receiver sees the press before
        // the text.
        ASSERT_EQ(t.Translate(Key(SDL_KEYDOWN, r.sc, r.mod), out), 2) << r.ch;
        EXPECT_EQ(out[0].type, EventType::KeyDown);
        EXPECT_EQ(out[1].type, EventType::Char);
        EXPECT_EQ(out[1].character, r.ch);
    }
    // Ctrl+letter follows the layout's letter, not the key's position (AZERTY: the A key is q).
    ASSERT_EQ(t.Translate(KeySym(SDL_SCANCODE_A, SDLK_q, KMOD_LCTRL), out), 2);
    // The letter q is the 17th of the alphabet; going by the key's position would have given 1.
    EXPECT_EQ(out[1].character, 17u);
    // Ctrl with a digit produces the key event alone.
    EXPECT_EQ(t.Translate(KeySym(SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL), out), 1);
    // Plain letters type through text events; Ctrl+Alt (AltGr) is not a control character.
    EXPECT_EQ(t.Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_C), out), 1);
    EXPECT_EQ(t.Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_RALT), out), 1);
    // Key up makes no character.
    EXPECT_EQ(t.Translate(Key(SDL_KEYUP, SDL_SCANCODE_RETURN), out), 1);
}

TEST(Translate, TextInputDecodesUtf8)
{
    EventTranslator t;
    Event out[EventTranslator::kMaxEvents];
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // One character each of one, two, three and four bytes. For the second, C3 A9 gives (3 << 6) |
    // 0x29 = 0xE9.
    std::strcpy(e.text.text, "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    ASSERT_EQ(t.Translate(e, out), 4);
    EXPECT_EQ(out[0].character, 'a');
    EXPECT_EQ(out[1].character, 0xE9u);
    EXPECT_EQ(out[2].character, 0x4E2Du);
    // A code point above 0xFFFF arrives whole in one event, not as a surrogate pair.
    EXPECT_EQ(out[3].character, 0x1F600u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i].type, EventType::Char);
}

TEST(Translate, TextInputSkipsInvalidUtf8)
{
    EventTranslator t;
    Event out[EventTranslator::kMaxEvents];
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // stray continuation, overlong '/', truncated sequence, then 'z'
    std::strcpy(e.text.text, "\x80"
                             "\xC0\xAF"
                             "\xE4\xB8"
                             "z");
    // The malformed bytes produce no events at all, and the truncated sequence does not swallow
    // the z that follows it.
    ASSERT_EQ(t.Translate(e, out), 1);
    EXPECT_EQ(out[0].character, static_cast<std::uint32_t>('z'));
}

TEST(Translate, TextInputFullBuffer)
{
    EventTranslator t;
    Event out[EventTranslator::kMaxEvents];
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The decoder has to stop at the end of the array by itself. Each x becomes one event, so
    // kMaxEvents must be at least the size of SDL's text field.
    std::memset(e.text.text, 'x', sizeof e.text.text); // no terminator at all
    EXPECT_EQ(t.Translate(e, out), static_cast<int>(sizeof e.text.text));
}

TEST(Translate, MouseButtonsAndHeldState)
{
    EventTranslator t;
    Event out[EventTranslator::kMaxEvents];
    ASSERT_EQ(t.Translate(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 5, 6), out), 1);
    EXPECT_EQ(out[0].type, EventType::MouseDown);
    EXPECT_EQ(out[0].button, kMouseLeft);
    // button names the one that changed, while buttons is the set held after the event. The
    // translator keeps that set from call to call, so the order of the steps below matters.
    EXPECT_EQ(out[0].buttons, kMouseLeft);
    EXPECT_EQ(out[0].x, 5);
    EXPECT_EQ(out[0].y, 6);
    ASSERT_EQ(t.Translate(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 5, 6), out), 1);
    EXPECT_EQ(out[0].button, kMouseMiddle);
    EXPECT_EQ(out[0].buttons, kMouseLeft | kMouseMiddle);
    ASSERT_EQ(t.Translate(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 7, 8), out), 1);
    EXPECT_EQ(out[0].type, EventType::MouseUp);
    // The released button is already gone from the set in its own release event.
    EXPECT_EQ(out[0].buttons, kMouseMiddle);
    ASSERT_EQ(t.Translate(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 7, 8), out), 1);
    EXPECT_EQ(out[0].button, kMouseRight);
    // Extra buttons are not the engine's.
    EXPECT_EQ(t.Translate(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 0, 0), out), 0);
}

TEST(Translate, DoubleClickAlternatesAsOnWindows)
{
    EventTranslator t;
    Event out[EventTranslator::kMaxEvents];
    // SDL keeps counting 1, 2, 3, 4 for quick presses, while Windows reports every second one as a
    // double click, so odd counts are plain presses and even ones double clicks.
    const EventType expect[] = {EventType::MouseDown, EventType::MouseDoubleClick, EventType::MouseDown,
                                EventType::MouseDoubleClick};
    for (Uint8 clicks = 1; clicks <= 4; ++clicks) {
        ASSERT_EQ(t.Translate(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, clicks, 0, 0), out), 1);
        EXPECT_EQ(out[0].type, expect[clicks - 1]) << int(clicks);
        t.Translate(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, clicks, 0, 0), out);
    }
}

TEST(Translate, MotionCarriesButtons)
{
    EventTranslator t;
    Event out[EventTranslator::kMaxEvents];
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100;
    e.motion.y = -3;
    // No press was sent to this translator, so the held set can come only from the motion event's
    // own state, which also replaces the stored one.
    e.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_RMASK;
    ASSERT_EQ(t.Translate(e, out), 1);
    EXPECT_EQ(out[0].type, EventType::MouseMove);
    EXPECT_EQ(out[0].x, 100);
    EXPECT_EQ(out[0].y, -3);
    EXPECT_EQ(out[0].buttons, kMouseLeft | kMouseRight);
    EXPECT_EQ(t.HeldButtons(), kMouseLeft | kMouseRight);
}

TEST(Translate, Wheel)
{
    EventTranslator t;
    Event out[EventTranslator::kMaxEvents];
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 1;
    ASSERT_EQ(t.Translate(e, out), 1);
    EXPECT_EQ(out[0].type, EventType::MouseWheel);
    // One wheel notch is 120 units, as on Windows, so two notches back make -240.
    EXPECT_EQ(out[0].wheelDelta, 120);
    e.wheel.y = -2;
    ASSERT_EQ(t.Translate(e, out), 1);
    EXPECT_EQ(out[0].wheelDelta, -240);
    // A flipped wheel reports the opposite sign, which the translator undoes: y is still -2 but
    // the result is 240.
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    ASSERT_EQ(t.Translate(e, out), 1);
    EXPECT_EQ(out[0].wheelDelta, 240);
    e.wheel.y = 0;
    e.wheel.x = 1; // horizontal only
    EXPECT_EQ(t.Translate(e, out), 0);
}

TEST(Translate, WindowEvents)
{
    EventTranslator t;
    Event out[EventTranslator::kMaxEvents];
    ASSERT_EQ(t.Translate(Window(SDL_WINDOWEVENT_FOCUS_GAINED), out), 1);
    EXPECT_EQ(out[0].type, EventType::Activate);
    ASSERT_EQ(t.Translate(Window(SDL_WINDOWEVENT_FOCUS_LOST), out), 1);
    EXPECT_EQ(out[0].type, EventType::Deactivate);
    ASSERT_EQ(t.Translate(Window(SDL_WINDOWEVENT_CLOSE), out), 1);
    EXPECT_EQ(out[0].type, EventType::Close);
    ASSERT_EQ(t.Translate(Window(SDL_WINDOWEVENT_MOVED, -10, 20), out), 1);
    EXPECT_EQ(out[0].type, EventType::Move);
    EXPECT_EQ(out[0].x, -10);
    EXPECT_EQ(out[0].y, 20);
    ASSERT_EQ(t.Translate(Window(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600), out), 1);
    EXPECT_EQ(out[0].type, EventType::Resize);
    EXPECT_EQ(out[0].width, 800);
    EXPECT_EQ(out[0].height, 600);
    EXPECT_EQ(t.Translate(Window(SDL_WINDOWEVENT_EXPOSED), out), 0);
    SDL_Event q{};
    // Quitting the application and closing the window both arrive as Close, so the engine has one
    // case to handle.
    q.type = SDL_QUIT;
    ASSERT_EQ(t.Translate(q, out), 1);
    EXPECT_EQ(out[0].type, EventType::Close);
    SDL_Event other{};
    other.type = SDL_JOYAXISMOTION;
    EXPECT_EQ(t.Translate(other, out), 0);
}

TEST(Pump, WithoutSdlReturnsAndDispatchesNothing)
{
    int calls = 0;
    // SDL has not been started here. The second callback answers whether to wait for more events;
    // its false lets the pump return at once.
    PumpEvents(
        MainTranslator(), [](const Event&, void* c) { ++*static_cast<int*>(c); }, [](void*) { return false; }, &calls);
    EXPECT_EQ(calls, 0);
}

TEST(Pump, WaitsWhileAskedAndDispatchesPushedEvents)
{
    // The events subsystem alone is enough for the queue, so the test needs no window or display.
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Drops whatever starting SDL may have queued, so that the events pushed below are the ones
    // counted.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // The callbacks capture nothing and get their state through the void pointer, so both counters
    // share one struct.
    struct Ctx {
        int keys = 0;
        int asks = 0;
    } ctx;
    SDL_Event k = Key(SDL_KEYDOWN, SDL_SCANCODE_A);
    SDL_PushEvent(&k);
    // SDL copies the event into its queue, so the same local variable can be pushed twice.
    SDL_PushEvent(&k);
    PumpEvents(
        MainTranslator(),
        [](const Event& e, void* c) {
            if (e.type == EventType::KeyDown) ++static_cast<Ctx*>(c)->keys;
        },
        [](void* c) {
            auto* x = static_cast<Ctx*>(c);
            return ++x->asks < 3; // wait twice (each wait times out after 100 ms), then stop
        },
        &ctx);
    EXPECT_EQ(ctx.keys, 2);
    // The callback answers true, true and then false, so it is asked three times and the pump ends
    // on the third.
    EXPECT_EQ(ctx.asks, 3);
    // Shuts SDL down again, so that a test which expects it not to be running is unaffected by
    // this one.
    SDL_Quit();
}
