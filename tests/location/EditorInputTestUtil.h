// Shared ground of the editor tests: the real render device headless under a camera 100 units
// above the origin looking straight down (+z up the screen), and input injected into the engine's
// own event path one frame at a time.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "LocationTestUtil.h"
#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/engine/DisplayTestUtil.h"
#include "core/engine/Draw.h"
#include "graphics/BackgroundCamera.h"
#include "platform/Events.h"

namespace editortest {

using platform::Event;
using platform::EventType;

class TopDownEditorFixture : public displaytest::DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        OpenWindowed();
        camera.pos = Vector3(0, 100, 0);
        camera.dir = Vector3(0, -1, 0);
        camera.up = Vector3(0, 0, 1);
        camera.fov = 60.0f;
        camera.aspect = static_cast<float>(kHeight) / static_cast<float>(kWidth);
        camera.zNear = 1.0f;
        camera.zFar = 1000.0f;
        camera.sx = camera.right = kWidth;
        camera.sy = camera.bottom = kHeight;
        camera.Apply(renderDevice);
        keyboard.Reset();
        mouse.Reset();
    }
    void TearDown() override
    {
        keyboard.Reset();
        mouse.Reset();
        DisplayFixture::TearDown();
    }

    // The screen position of a world point under the camera.
    Vector3 Screen(const Vector3& world)
    {
        Matrix43 identity;
        identity.SetIdentity();
        renderDevice->SetWorld(identity);
        Vector3 s;
        WorldToScreen(world, &s);
        return s;
    }
    static int Px(float v) { return static_cast<int>(std::lround(v)); }

    // A frame of input: the events, then the snapshot.
    void Frame(std::initializer_list<Event> events)
    {
        for (const Event& e : events) {
            mouse.HandleMessage(e);
            keyboard.HandleMessage(e);
        }
        loctest::AdvanceFrameClock();
        mouse.Update();
        keyboard.Update();
        NoteKeyPresses();
    }
    // The code of a key name of the keyboard table ("ins", "tab", "a", ...).
    static int Code(const char* name)
    {
        const int code = Keyboard::KeyCode(name);
        EXPECT_NE(code, Keyboard::kNoKey) << name;
        return code;
    }
    static std::uint16_t ScanOf(int code)
    {
        for (int s = 1; s < Keyboard::kNumScan; ++s)
            if (Keyboard::ScanToCode(s) == code) return static_cast<std::uint16_t>(s);
        return 0;
    }
    // The key event of a key code of the keyboard table, the derived keys by one of their keys.
    static Event Key(int code, bool down)
    {
        std::uint16_t scan = 0, vk = 0;
        switch (code) {
        case 134: scan = 0x152, vk = platform::kVkInsert; break; // ins
        case 135: scan = 0x153, vk = platform::kVkDelete; break; // del
        case 140: scan = 0x148, vk = platform::kVkUp; break;
        case 141: scan = 0x150, vk = platform::kVkDown; break;
        case 142: scan = 0x14B, vk = platform::kVkLeft; break;
        case 143: scan = 0x14D, vk = platform::kVkRight; break;
        case Keyboard::kShift: scan = 0x2A; break;
        case Keyboard::kCtrl: scan = 0x1D; break;
        case Keyboard::kAlt: scan = 0x38; break;
        case Keyboard::kEnter: scan = 0x1C; break;
        default: scan = ScanOf(code);
        }
        EXPECT_NE(scan, 0) << "no key for code " << code;
        return down ? Event::KeyDown(scan, vk) : Event::KeyUp(scan, vk);
    }
    static Event KeyDown(int code) { return Key(code, true); }
    static Event KeyUp(int code) { return Key(code, false); }
    static Event MouseAt(int x, int y, std::uint32_t held = 0) { return Event::MouseMove(x, y, held); }
    static Event Press(int x, int y, std::uint32_t button, std::uint32_t held)
    {
        return Event::MouseButton(EventType::MouseDown, x, y, button, held);
    }
    static Event Release(int x, int y, std::uint32_t button, std::uint32_t held)
    {
        return Event::MouseButton(EventType::MouseUp, x, y, button, held);
    }

    BackgroundCamera camera;
};

} // namespace editortest
