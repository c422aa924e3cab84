// Shared fixture of the GUI tests: the real render device on an offscreen window of 320 x 240
// (graphics/GraphicsDeviceFixture.h), an open script state whose printed errors are recorded, the
// GUI manager set up for that screen, window files written with the generator of tools/gui, and
// frames driven by synthetic mouse and key events.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/engine/Draw.h"
#include "core/engine/MaterialState.h"
#include "core/script/HostTestUtil.h"
#include "core/script/ScriptHost.h"
#include "graphics/GraphicsDeviceFixture.h"
#include "gui/GuiManager.h"
#include "platform/Events.h"
#include "rendev/RDevice.h"
#include "tools/gui/GuiGenerator.h"

namespace guitest {

using platform::Event;
using platform::EventType;

class GuiFixture : public ::testing::Test, public gfxtest::GraphicsDevice {
protected:
    static constexpr int W = kWidth;
    static constexpr int H = kHeight;

    void SetUp() override
    {
        Open();
        scripttest::InstallRecordingConsole();
        StartScripting();
        L = ScriptState;
        ASSERT_NE(L, nullptr);
        mouse.Reset();
        Frame({Event::MouseMove(W - 1, H - 1, 0)}, false);
        guiManager.Setup();
    }

    void TearDown() override
    {
        guiManager.Clear();
        CloseScripting();
        ports::SetScriptConsolePort(nullptr);
        Close();
    }

    // Writes the window (and its images) at path below the game directory.
    void WriteWindow(const GeneratedGuiWindow& w, const std::string& path)
    {
        std::string error;
        ASSERT_TRUE(WriteGeneratedGuiWindow(w, dir.path().string(), path, &error)) << error;
    }

    GuiWindow* Add(const GeneratedGuiWindow& w, const std::string& path)
    {
        WriteWindow(w, path);
        return guiManager.AddGUI(path.c_str(), nullptr, false);
    }

    // Runs script text; the status (0 ok) and the error text on failure.
    int Lua(const std::string& code)
    {
        const int status = luaL_dostring(L, code.c_str());
        if (status != 0) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        return status;
    }
    std::string LuaString(const std::string& expression)
    {
        Lua("__r = tostring(" + expression + ")");
        lua_getglobal(L, "__r");
        std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return out;
    }

    // One frame: the events reach the mouse and keyboard, their snapshots are taken, and the
    // manager's pass runs (unless update is false).
    void Frame(std::initializer_list<Event> events, bool update = true)
    {
        for (const Event& e : events) {
            mouse.HandleMessage(e);
            keyboard.HandleMessage(e);
        }
        mouse.Update();
        keyboard.Update();
        if (update) guiManager.Update();
    }
    void MoveTo(int x, int y) { Frame({Event::MouseMove(x, y, mouse.Held())}); }
    static Event Down(int x, int y, std::uint32_t button = platform::kMouseLeft)
    {
        return Event::MouseButton(EventType::MouseDown, x, y, button, button);
    }
    static Event Up(int x, int y, std::uint32_t button = platform::kMouseLeft)
    {
        return Event::MouseButton(EventType::MouseUp, x, y, button, 0);
    }

    // Draws the GUI as the engine's 2D pass does and reads the screen back.
    std::vector<std::uint32_t> Draw()
    {
        RDevice* d = renderDevice;
        d->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
        EXPECT_TRUE(d->BeginScene());
        BeginHUD();
        d->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        ApplyBlendText("sa 1-sa");
        guiManager.Render();
        EndHUD();
        ApplyBlendText("1 0");
        d->EndScene();
        return ReadBack();
    }

    testutil::TempDir dir;
    testutil::ScopedCwd cwd{dir.path()};
    lua_State* L = nullptr;
};

// A window covering the whole 320 x 240 screen at reference size 320 x 240 (scale 1).
inline GeneratedGuiWindow FullScreenWindow(const std::string& name)
{
    GeneratedGuiWindow w;
    w.name = name;
    w.screenSize = std::array<int, 2>{320, 240};
    w.size = std::array<int, 2>{320, 240};
    return w;
}

// An image of one colour, variant for 320 x 240.
inline GeneratedGuiImage Solid(const std::string& file, std::uint32_t colour, int x, int y, int w, int h,
                               const std::string& name = "")
{
    GeneratedGuiImage im;
    im.name = name;
    im.file = file;
    im.colour = colour;
    im.x = x, im.y = y, im.w = w, im.h = h;
    im.screenW = 320;
    im.screenH = 240;
    return im;
}

} // namespace guitest
