// PollMessages and the quit unwind, the base window procedure and the
// message pump over SDL's event queue.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/base/Exception.h"
#include "core/base/Keyboard.h"
#include "core/base/MessagePump.h"
#include "core/base/Mouse.h"
#include "core/base/WindowEventsPort.h"
#include "platform/Events.h"

using platform::Event;
using platform::EventType;

namespace {

int hookCalls = 0;
void CountingHook() { ++hookCalls; }

// The quit state, the hook, the events port, the keyboard and the mouse are global, so they are
// reset before each test. TearDown clears what could make a later PollMessages throw or call into
// a dead object.
class PumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quitState = 0;
        appInactive = 0;
        messagePumpHook = nullptr;
        ports::SetWindowEventsPort(nullptr);
        hookCalls = 0;
        keyboard.Reset();
        mouse.Reset();
    }
    void TearDown() override
    {
        quitState = 0;
        appInactive = 0;
        messagePumpHook = nullptr;
        ports::SetWindowEventsPort(nullptr);
    }
};

} // namespace

TEST_F(PumpTest, PollRunsTheHook)
{
    EXPECT_NO_THROW(PollMessages());
    messagePumpHook = &CountingHook;
    PollMessages();
    PollMessages();
    EXPECT_EQ(hookCalls, 2);
}

TEST_F(PumpTest, QuitUnwindsExactlyOnce)
{
    messagePumpHook = &CountingHook;
    RequestQuit();
    EXPECT_EQ(quitState.load(), 1);
    int throws = 0;
    for (int i = 0; i < 5; ++i) {
        // quitState goes from 0 to 1 on the request and from 1 to 2 on the throw. The first of the
        // five polls throws; the rest see 2 and return normally.
        try {
            PollMessages();
        } catch (const Exception& e) {
            ++throws;
            EXPECT_EQ(e.Code(), 0);
            EXPECT_STREQ(e.Message(), "");
        }
    }
    EXPECT_EQ(throws, 1);
    EXPECT_EQ(quitState.load(), 2);
    EXPECT_EQ(hookCalls, 5); // the hook runs before the quit check, every time
    // A second request while quitting throws nothing more.
    RequestQuit();
    EXPECT_EQ(quitState.load(), 2);
    EXPECT_NO_THROW(PollMessages());
}

TEST_F(PumpTest, QuitRequestedInsideThePumpThrowsInTheSamePoll)
{
    // The close request arrives while the hook runs. Since the quit check follows the hook, this
    // same poll throws.
    messagePumpHook = [] { DefaultWindowProc(Event::Simple(EventType::Close)); };
    try {
        PollMessages();
        FAIL() << "no throw";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), 0);
    }
    EXPECT_EQ(quitState.load(), 2);
}

TEST_F(PumpTest, DefaultWindowProcFeedsInputAndActivation)
{
    DefaultWindowProc(Event::KeyDown(0x1E));
    DefaultWindowProc(Event::MouseButton(EventType::MouseDown, 4, 5, 1, 1));
    // Input events wait in keyboard and mouse until Update, so both are updated before they are
    // queried.
    keyboard.Update();
    mouse.Update();
    EXPECT_TRUE(keyboard.WasPressed('a'));
    EXPECT_TRUE(mouse.WasPressed(1));

    DefaultWindowProc(Event::Simple(EventType::Deactivate));
    EXPECT_EQ(appInactive.load(), 1);
    DefaultWindowProc(Event::Simple(EventType::Activate));
    EXPECT_EQ(appInactive.load(), 0);
    // Activation resets the input.
    EXPECT_FALSE(keyboard.IsDown('a'));
    EXPECT_FALSE(mouse.IsDown(0));
    EXPECT_EQ(quitState.load(), 0);
    DefaultWindowProc(Event::Simple(EventType::Close));
    EXPECT_EQ(quitState.load(), 1);
}

// ------------------------------------------------------------------ with SDL's queue

namespace {

// Runs the pump on a real SDL event queue. The queue is flushed and the translator reset, so that
// nothing left by an earlier test is dispatched in this one.
class SdlPumpTest : public PumpTest {
protected:
    void SetUp() override
    {
        PumpTest::SetUp();
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        platform::MainTranslator().Reset();
    }
    void TearDown() override
    {
        // SDL goes down first, then the base class clears the globals, the reverse of SetUp.
        SDL_Quit();
        PumpTest::TearDown();
    }
    static void PushKey(Uint32 type, SDL_Scancode sc, Uint16 mod = 0)
    {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // Static, so that the pusher thread can call it without the fixture object.
    static void PushWindow(Uint8 what)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        SDL_PushEvent(&e);
    }
};

int seen = 0;
// Counts each event and passes it on to DefaultWindowProc. Without that call the keyboard and
// mouse would receive nothing while this port is set.
class CountingEvents final : public WindowEventsPort {
public:
    void HandleEvent(const Event& e) override
    {
        ++seen;
        DefaultWindowProc(e);
    }
};

} // namespace

TEST_F(SdlPumpTest, PumpDispatchesTranslatedEvents)
{
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // One SDL text event holds two characters here: 'a' and the bytes C3 A9, which are U+00E9. The
    // four SDL events therefore become five engine events.
    std::strcpy(text.text.text, "a\xC3\xA9");
    SDL_PushEvent(&text);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_RIGHT;
    click.button.clicks = 1;
    click.button.x = 30;
    click.button.y = 40;
    SDL_PushEvent(&click);

    seen = 0;
    CountingEvents counting;
    ports::SetWindowEventsPort(&counting);
    messagePumpHook = &PumpMessages;
    PollMessages();
    EXPECT_EQ(seen, 5); // key, two characters, key, click
    keyboard.Update();
    mouse.Update();
    EXPECT_TRUE(keyboard.WasPressed('a'));
    EXPECT_TRUE(keyboard.WasPressed(Keyboard::KeyCode("left")));
    ASSERT_EQ(keyboard.CharCount(), 3);
    EXPECT_EQ(keyboard.GetChar(0), 'a');
    EXPECT_EQ(keyboard.GetChar(1), 0xE9);
    // The Left key joins the character queue behind the typed text, so the order of the SDL events
    // is kept.
    EXPECT_EQ(keyboard.GetChar(2), 37 * 256);
    EXPECT_TRUE(mouse.WasPressed(Mouse::kRight));
    EXPECT_EQ(mouse.X(), 30);
    EXPECT_EQ(mouse.Y(), 40);
    // The port points to a local object and must be cleared before that object goes away.
    ports::SetWindowEventsPort(nullptr);
}

TEST_F(SdlPumpTest, ActivePumpReturnsWhenQueueIsEmpty)
{
    // The application is active, so an empty queue must end the pump. The generous limit only
    // tells returning from waiting.
    auto start = std::chrono::steady_clock::now();
    PumpMessages();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(SdlPumpTest, InactivePumpWaitsForActivation)
{
    appInactive = 1;
    std::thread pusher([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
    });
    // The clock starts after the thread does, so the measured wait can fall a little short of 150
    // ms; the check asks for 100.
    auto start = std::chrono::steady_clock::now();
    PumpMessages();
    auto waited = std::chrono::steady_clock::now() - start;
    pusher.join();
    EXPECT_EQ(appInactive.load(), 0);
    EXPECT_GE(waited, std::chrono::milliseconds(100));
}

TEST_F(SdlPumpTest, InactivePumpReturnsOnClose)
{
    appInactive = 1;
    std::thread pusher([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SDL_Event q{};
        q.type = SDL_QUIT;
        SDL_PushEvent(&q);
    });
    // The pump runs as the hook, so PollMessages checks for the quit as soon as the close has
    // ended the wait.
    messagePumpHook = &PumpMessages;
    bool threw = false;
    try {
        PollMessages();
    } catch (const Exception& e) {
        threw = e.Code() == 0;
    }
    // The exception is caught before this point, so the thread is always joined; destroying a
    // joinable std::thread would end the program.
    pusher.join();
    EXPECT_TRUE(threw);
    EXPECT_EQ(quitState.load(), 2);
}

TEST_F(SdlPumpTest, FocusLostMakesInactive)
{
    PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
    // Both events are handled in one pump, so the application ends up active again.
    PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED); // so the pump does not wait
    PumpMessages();
    EXPECT_EQ(appInactive.load(), 0);
    PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
    // Without the pending quit, this focus loss would leave the pump waiting for an activation
    // that no one sends.
    quitState = 1; // with a quit pending the pump never waits
    PumpMessages();
    EXPECT_EQ(appInactive.load(), 1);
}
