// Driving the location editor in tests: the real render device on an offscreen window, a
// generated location seen from straight above, and frames of input injected through the engine's
// own window procedure, each followed by the location's frame update (which runs the editor).
#pragma once

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <vector>

#include "LocationTestUtil.h"
#include "core/base/Keyboard.h"
#include "core/base/MessagePump.h"
#include "core/base/Mouse.h"
#include "core/engine/Display.h"
#include "core/engine/Engine.h"
#include "core/engine/ScriptDraw.h"
#include "graphics/GraphicsDeviceFixture.h"
#include "location/Location.h"
#include "platform/Events.h"
#include "scene/MdlMesh.h"
#include "scene/Model.h"

namespace edittest {

using platform::Event;
using platform::EventType;

// The engine scan code of a key code of the keyboard table (0 when none has it).
inline std::uint16_t ScanOf(int code)
{
    for (int s = 1; s < Keyboard::kNumScan; ++s)
        if (Keyboard::ScanToCode(s) == code) return static_cast<std::uint16_t>(s);
    return 0;
}
inline std::uint16_t ScanOf(const char* name) { return ScanOf(Keyboard::KeyCode(name)); }

inline Event KeyDown(const char* name) { return Event::KeyDown(ScanOf(name)); }
inline Event KeyUp(const char* name) { return Event::KeyUp(ScanOf(name)); }

// A 2 x 2 x 2 box (model file "data\\models\\box.mdl", written on first use) scaled by 10,
// standing at the point in the location; the model may be any MODEL kind.
template <class M = MODEL>
M* AddBoxModel(Location& location, const Vector3& at, M* model = new M)
{
    if (!std::filesystem::exists("data/models/box.mdl")) {
        std::filesystem::create_directories("data/models");
        testutil::WriteFile("data/models/box.mdl",
                            WriteMdl2({MakeBoxSubMesh("box", Vector3(-1, 0, -1), Vector3(1, 2, 1))}));
    }
    model->SetMesh("data\\models\\box.mdl");
    model->SetScale(Vector3(10, 10, 10));
    location.AddSceneObject(model);
    model->PlaceAt(at);
    model->UpdateBounds();
    return model;
}

class EditorDevice : public gfxtest::GraphicsDevice {
public:
    // Opens the device and loads the location; the camera looks straight down on the origin
    // from 600 above, +z up the screen.
    void Start(const LocationDescription& d)
    {
        StartDevice();
        owned_ = loctest::LoadGenerated(d);
        ASSERT_NE(owned_, nullptr);
        Watch(owned_.get());
    }
    // The device alone; Watch then names the location to drive.
    void StartDevice()
    {
        Open();
        platform::SetGameDirectory("");
        platform::SetSaveDirectory("save");
        keyboard.Reset();
        mouse.Reset();
        editorEnabled = true;
        locationUpdateEnabled = true;
        actFrameTime = 0.05;
    }
    void Watch(Location* location)
    {
        loc = location;
        loc->camera.SetPosDir(Vector3(0.0f, 600.0f, -0.01f), Vector3(0.0f, -1.0f, 0.0001f));
        loc->camera.Update(*loc);
        loc->Update(); // the frame lists the picks use
    }
    void Stop()
    {
        owned_.reset();
        loc = nullptr;
        keyboard.Reset();
        mouse.Reset();
        editorEnabled = true;
        actFrameTime = 0.01;
        Close();
        platform::SetSaveDirectory("");
    }

    // The screen pixel that shows a world point.
    Vector3 Screen(const Vector3& world) const
    {
        renderDevice->SetWorld(Matrix43());
        renderDevice->UpdateMatrices();
        Vector3 s;
        WorldToScreen(world, &s);
        return s;
    }
    // One frame: the events through the window procedure, the snapshots, the location update.
    void Frame(std::initializer_list<Event> events) { Frame(std::vector<Event>(events)); }
    void Frame(const std::vector<Event>& events)
    {
        for (const Event& e : events) DefaultWindowProc(e);
        loctest::AdvanceFrameClock();
        keyboard.Update();
        mouse.Update();
        NoteKeyPresses();
        loc->Update();
    }
    // The mouse moved over a world point (with the buttons held as given).
    Event MouseAt(const Vector3& world, std::uint32_t held = 0) const
    {
        const Vector3 s = Screen(world);
        return Event::MouseMove(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)), held);
    }
    Event Press(std::uint32_t button, std::uint32_t held) const
    {
        return Event::MouseButton(EventType::MouseDown, mouse.LiveX(), mouse.LiveY(), button, held);
    }
    Event Release(std::uint32_t button, std::uint32_t held) const
    {
        return Event::MouseButton(EventType::MouseUp, mouse.LiveX(), mouse.LiveY(), button, held);
    }

    Location* loc = nullptr;

private:
    std::unique_ptr<Location> owned_;
};

} // namespace edittest
