// The mouse.
#include "core/base/Mouse.h"

#include "platform/Events.h"
#include "platform/Window.h"

constinit Mouse mouse;

void Mouse::HandleMessage(const platform::Event& e)
{
    using platform::EventType;
    switch (e.type) {
    case EventType::MouseMove:
    case EventType::MouseDown:
    case EventType::MouseUp:
    case EventType::MouseDoubleClick:
        // Each of these events carries the position and the full button set, so the live state is
        // replaced, not accumulated.
        liveX_ = e.x;
        liveY_ = e.y;
        liveHeld_ = e.buttons & (kLeft | kRight | kMiddle);
        // A press is latched until Update: left down and up between two updates leaves
        // livePressed_ 1 and liveHeld_ 0, so the click is still seen.
        if (e.type == EventType::MouseDown)
            livePressed_ |= e.button;
        else if (e.type == EventType::MouseUp)
            liveHeld_ &= ~e.button;
        else if (e.type == EventType::MouseDoubleClick)
            liveDoubleClicked_ |= e.button;
        break;
    case EventType::MouseWheel: livePressed_ |= e.wheelDelta > 0 ? kWheelUp : kWheelDown; break;
    default: break;
    }
}

void Mouse::Update()
{
    x_ = liveX_;
    y_ = liveY_;
    held_ = liveHeld_;
    pressed_ = livePressed_;
    doubleClicked_ = liveDoubleClicked_;
    livePressed_ = 0;
    liveDoubleClicked_ = 0;
}

void Mouse::Reset()
{
    // The live masks go too, or the next Update would bring back a press made before the reset.
    held_ = pressed_ = doubleClicked_ = 0;
    liveHeld_ = livePressed_ = liveDoubleClicked_ = 0;
}

bool Mouse::IsDown(std::uint32_t mask) const
{
    // The pressed masks count as down, so a button released again before Update still reads as
    // down for that frame.
    std::uint32_t any = held_ | pressed_ | doubleClicked_;
    return mask ? (any & mask) != 0 : any != 0;
}

bool Mouse::WasPressed(std::uint32_t mask) const { return mask ? (pressed_ & mask) != 0 : pressed_ != 0; }

bool Mouse::WentDown(std::uint32_t mask) const
{
    const std::uint32_t down = pressed_ | doubleClicked_;
    return mask ? (down & mask) != 0 : down != 0;
}

bool Mouse::WasDoubleClicked(std::uint32_t mask) const
{
    return mask ? (doubleClicked_ & mask) != 0 : doubleClicked_ != 0;
}

void Mouse::SetPosition(int x, int y, platform::Window* window)
{
    platform::WarpMouse(window, x, y);
    // The system would report the cursor where it was put; outside a display (and under the
    // offscreen driver) there is no cursor to read back, so the point asked for is stored.
    liveX_ = x;
    liveY_ = y;
}

// Writes the live position only; X() and Y() follow at the next Update.
void Mouse::TakePosition(const platform::Window& window) { window.MousePosition(&liveX_, &liveY_); }
