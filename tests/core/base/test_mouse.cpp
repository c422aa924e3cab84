// The mouse, fed with synthetic engine events.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "core/base/Mouse.h"
#include "platform/Events.h"
#include "platform/Window.h"

using platform::Event;
using platform::EventType;

TEST(Mouse, ClickIsPressedForOneFrame)
{
    Mouse m;
    m.HandleMessage(Event::MouseButton(EventType::MouseDown, 10, 20, Mouse::kLeft, Mouse::kLeft));
    EXPECT_FALSE(m.IsDown(Mouse::kLeft)); // until the snapshot
    m.Update();
    EXPECT_EQ(m.X(), 10);
    EXPECT_EQ(m.Y(), 20);
    EXPECT_TRUE(m.WasPressed(Mouse::kLeft));
    EXPECT_TRUE(m.IsDown(Mouse::kLeft));
    EXPECT_FALSE(m.WasPressed(Mouse::kRight));
    m.Update();
    EXPECT_FALSE(m.WasPressed(Mouse::kLeft));
    EXPECT_TRUE(m.IsDown(Mouse::kLeft)); // still held
    m.HandleMessage(Event::MouseButton(EventType::MouseUp, 11, 21, Mouse::kLeft, 0));
    m.Update();
    EXPECT_FALSE(m.IsDown(Mouse::kLeft));
    EXPECT_EQ(m.X(), 11);
}

TEST(Mouse, UpClearsTheButtonEvenIfFlagsSayHeld)
{
    Mouse m;
    m.HandleMessage(Event::MouseButton(EventType::MouseDown, 0, 0, Mouse::kRight, Mouse::kRight));
    m.HandleMessage(Event::MouseButton(EventType::MouseUp, 0, 0, Mouse::kRight, Mouse::kRight));
    m.Update();
    EXPECT_TRUE(m.WasPressed(Mouse::kRight));
    EXPECT_EQ(m.Held() & Mouse::kRight, 0u);
}

TEST(Mouse, MoveTakesHeldButtonsFromFlags)
{
    Mouse m;
    m.HandleMessage(Event::MouseMove(3, 4, Mouse::kMiddle | Mouse::kLeft));
    m.Update();
    EXPECT_TRUE(m.IsDown(Mouse::kMiddle));
    EXPECT_TRUE(m.IsDown(Mouse::kLeft));
    EXPECT_FALSE(m.WasPressed(0));
    m.HandleMessage(Event::MouseMove(3, 4, 0));
    m.Update();
    EXPECT_FALSE(m.IsDown(0));
}

TEST(Mouse, DoubleClick)
{
    Mouse m;
    m.HandleMessage(Event::MouseButton(EventType::MouseDown, 0, 0, Mouse::kLeft, Mouse::kLeft));
    m.HandleMessage(Event::MouseButton(EventType::MouseUp, 0, 0, Mouse::kLeft, 0));
    m.Update();
    EXPECT_TRUE(m.WentDown(Mouse::kLeft));
    m.HandleMessage(Event::MouseButton(EventType::MouseDoubleClick, 0, 0, Mouse::kLeft, Mouse::kLeft));
    m.Update();
    EXPECT_TRUE(m.WasDoubleClicked(Mouse::kLeft));
    EXPECT_FALSE(m.WasPressed(Mouse::kLeft)); // the second click is no press (as on Windows)
    EXPECT_TRUE(m.IsDown(Mouse::kLeft));
    // ... but it is a click: whatever acts once per click sees both.
    EXPECT_TRUE(m.WentDown(Mouse::kLeft));
    EXPECT_TRUE(m.WentDown(0));
    EXPECT_FALSE(m.WentDown(Mouse::kRight));
    m.Update();
    EXPECT_FALSE(m.WasDoubleClicked(0));
    EXPECT_FALSE(m.WentDown(0));
}

TEST(Mouse, WheelBitsLastOneFrame)
{
    Mouse m;
    m.HandleMessage(Event::MouseWheel(-120));
    m.Update();
    EXPECT_TRUE(m.WasPressed(Mouse::kWheelDown));
    EXPECT_FALSE(m.WasPressed(Mouse::kWheelUp));
    EXPECT_TRUE(m.IsDown(Mouse::kWheelDown));
    EXPECT_EQ(m.Held(), 0u); // wheel bits only in the pressed mask
    m.Update();
    EXPECT_FALSE(m.WasPressed(Mouse::kWheelDown));
    m.HandleMessage(Event::MouseWheel(240));
    m.HandleMessage(Event::MouseWheel(0)); // zero counts as down
    m.Update();
    EXPECT_TRUE(m.WasPressed(Mouse::kWheelUp));
    EXPECT_TRUE(m.WasPressed(Mouse::kWheelDown));
}

TEST(Mouse, WheelDoesNotMove)
{
    Mouse m;
    m.HandleMessage(Event::MouseMove(50, 60, 0));
    m.HandleMessage(Event::MouseWheel(120, 999, 999));
    m.Update();
    EXPECT_EQ(m.X(), 50);
    EXPECT_EQ(m.Y(), 60);
}

TEST(Mouse, ResetKeepsPosition)
{
    Mouse m;
    m.HandleMessage(Event::MouseButton(EventType::MouseDown, 7, 8, Mouse::kLeft, Mouse::kLeft));
    m.Update();
    m.HandleMessage(Event::MouseButton(EventType::MouseDown, 9, 9, Mouse::kRight, Mouse::kLeft | Mouse::kRight));
    m.Reset();
    EXPECT_FALSE(m.IsDown(0));
    EXPECT_EQ(m.X(), 7);
    m.Update();
    EXPECT_FALSE(m.IsDown(0));
    EXPECT_EQ(m.X(), 9);
    EXPECT_EQ(m.Y(), 9);
}

TEST(Mouse, MaskZeroMeansAnyButton)
{
    Mouse m;
    EXPECT_FALSE(m.IsDown(0));
    m.HandleMessage(Event::MouseButton(EventType::MouseDown, 0, 0, Mouse::kMiddle, Mouse::kMiddle));
    m.Update();
    EXPECT_TRUE(m.IsDown(0));
    EXPECT_TRUE(m.WasPressed(0));
    EXPECT_FALSE(m.WasPressed(Mouse::kLeft | Mouse::kRight));
    EXPECT_TRUE(m.WasPressed(Mouse::kLeft | Mouse::kMiddle));
}

TEST(Mouse, SetPositionStoresLivePoint)
{
    Mouse m;
    m.SetPosition(123, 45); // no window: nothing to warp headless
    EXPECT_EQ(m.LiveX(), 123);
    EXPECT_EQ(m.LiveY(), 45);
    m.Update();
    EXPECT_EQ(m.X(), 123);
    EXPECT_EQ(m.Y(), 45);
}

// Start-up takes the cursor where it is. On the offscreen driver moving the cursor is a motion
// event that gives the window the mouse, so the queue shows whether anything moved it.
TEST(Mouse, TakingThePositionLeavesTheCursorWhereItIs)
{
    std::string error;
    ASSERT_TRUE(platform::InitVideo(&error)) << error;
    {
        const std::unique_ptr<platform::Window> w = platform::Window::Create("mouse", false, 0, 0, 64, 48, &error);
        ASSERT_NE(w, nullptr) << error;
        const auto moved = [] {
            SDL_PumpEvents();
            const bool any = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION) > 0;
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            return any;
        };
        moved();

        // Before the system has seen the cursor over the window it reports the corner: the
        // cursor must not be sent there.
        Mouse m;
        m.TakePosition(*w);
        EXPECT_FALSE(moved());
        EXPECT_EQ(SDL_GetMouseFocus(), nullptr);
        EXPECT_EQ(m.LiveX(), 0);
        EXPECT_EQ(m.LiveY(), 0);

        // Once seen, the position is taken as it is, still without a move.
        SDL_WarpMouseInWindow(w->Native(), 30, 20);
        ASSERT_TRUE(moved()) << "the driver shows a move as motion";
        m.TakePosition(*w);
        EXPECT_FALSE(moved());
        EXPECT_EQ(m.LiveX(), 30);
        EXPECT_EQ(m.LiveY(), 20);
        m.Update();
        EXPECT_EQ(m.X(), 30);
        EXPECT_EQ(m.Y(), 20);
    }
    platform::ShutdownVideo();
}

TEST(Mouse, KeyEventsIgnored)
{
    Mouse m;
    m.HandleMessage(Event::KeyDown(0x1E));
    m.HandleMessage(Event::Char('a'));
    m.Update();
    EXPECT_FALSE(m.IsDown(0));
}
