// The mouse. The live state fed by engine events (platform::Event) and the
// per-frame snapshot that every query reads. Button bits: 1 left, 2 right, 4 middle, 8 wheel
// turned up, 16 wheel turned down (the wheel bits appear only in the pressed mask).
#pragma once

#include <cstdint>

namespace platform {
struct Event;
class Window;
} // namespace platform

class Mouse {
public:
    enum : std::uint32_t { kLeft = 1, kRight = 2, kMiddle = 4, kWheelUp = 8, kWheelDown = 16 };

    void HandleMessage(const platform::Event& event);
    // Copies the live position and masks into the snapshot; clears live pressed and double-clicked.
    void Update();
    // Clears the six button masks; keeps the positions.
    void Reset();

    // mask 0: any button. Held, pressed or double-clicked.
    bool IsDown(std::uint32_t mask) const;
    bool WasPressed(std::uint32_t mask) const;
    bool WasDoubleClicked(std::uint32_t mask) const;
    // A click this frame: the button went down, as a plain press or as the second press of a
    // double click (the system reports that one as a double click alone, so a reader of the
    // pressed mask alone loses every second quick click). Readers for which every click counts
    // (the editors' tools, the buttons, the hand's places) read this; a reader for which a double
    // click is one action (a list row, a lever, the next blow) reads WasPressed.
    bool WentDown(std::uint32_t mask) const;

    // Moves the cursor to (x, y), client coordinates of window (null: screen coordinates), and
    // stores the point as the live position.
    void SetPosition(int x, int y, platform::Window* window = nullptr);
    // Takes where the cursor is, in window's client coordinates, as the live position without
    // moving it. Start-up uses this: the windowing system may not have seen the cursor over a new
    // window yet and then reports (0, 0), so moving the cursor to what it reports sent it to the
    // window's corner.
    void TakePosition(const platform::Window& window);

    int X() const { return x_; }
    int Y() const { return y_; }
    int LiveX() const { return liveX_; }
    int LiveY() const { return liveY_; }
    std::uint32_t Held() const { return held_; }
    std::uint32_t Pressed() const { return pressed_; }
    std::uint32_t DoubleClicked() const { return doubleClicked_; }

private:
    int x_ = 0, y_ = 0;
    std::uint32_t held_ = 0, pressed_ = 0, doubleClicked_ = 0;
    std::uint32_t liveHeld_ = 0, livePressed_ = 0, liveDoubleClicked_ = 0;
    int liveX_ = 0, liveY_ = 0;
};

extern Mouse mouse;
