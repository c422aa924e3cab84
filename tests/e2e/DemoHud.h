// The HUD of the demo's world (data\gui\world.guigen) for the end-to-end tests that press its
// keys: the windows the keys i, c, h, q and m toggle, the Lua side that opens and closes each in
// turn with a screenshot of it open, the keys pressed with real input, and the check that each
// screenshot shows its window's background. Also the start of a test script that plays the game
// as the program runs it, from the shell's main script.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "GameRunner.h"
#include "RealInput.h"
#include "TestUtil.h"

namespace demohud {

// The shell's main script as the program runs it, then the input script (kInputScript) with the
// frames counted on top of the shell's own drawing: the test's script goes after it.
inline std::string ShellMain()
{
    return std::string("dofile(\"data\\\\lua_scripts\\\\_main.lua\")\n") + "local shellRender = Render\n" +
           e2e::kInputScript + "function Render() shellRender() renders = renders + 1 end\n";
}

// A point of the 320 x 240 window: the windows are laid out on a 640 x 480 screen (half of it),
// y counted down from the top.
struct Point {
    int x, y;
};

// A spot of the inventory window clear of its places (window (328, 8) of 304 x 200; the spot 60,
// 170 from its top-left corner).
constexpr Point kInventoryFreeSpot{(328 + 60) / 2, (480 - 208 + 170) / 2};
// The middle of the inventory's hi-tech slot (32 x 32, its lower-left corner at (264, 72) from
// the window's top-left corner), where the hero's mender lies.
constexpr Point kInventoryHiTechSlot{(328 + 264 + 16) / 2, (480 - 208 + 72 - 16) / 2};

// The world's HUD windows: the key that toggles each, how the script sees it open, and a spot of
// its background (with the background's colour) that the screenshot of the open window shows.
struct HudWindow {
    const char* key;
    const char* shown; // a Lua expression
    Point spot;
    std::uint32_t colour;
};
// clang-format off
inline const HudWindow kHudWindows[] = {
    {"i", "HeroGUIVis(\"inv\")",            kInventoryFreeSpot,                      0x222834},
    {"c", "HeroGUIVis(\"char\")",           {(8 + 225) / 2, (480 - 252 + 100) / 2},  0x28221e},
    {"h", "HeroGUIVis(\"hiTech\")",         {(536 + 4) / 2, (480 - 448 + 24) / 2},   0x1e1e3c},
    {"q", "GUIVisible(\"tasks\") == 1",     {(8 + 120) / 2, (480 - 440 + 175) / 2},  0x1a1e2e},
    {"m", "GUIVisible(\"world_map\") == 1", {(392 + 120) / 2, (480 - 432 + 140) / 2}, 0x1e2c1e},
};
// clang-format on

// The Lua function HudWindows(first): for window k (from 0), phase first + 2k opens it (a
// screenshot "open_<key>.tga" is taken) and phase first + 2k + 1 closes it; each is recorded.
inline std::string HudWindowsDriver()
{
    std::ostringstream lua;
    lua << "function HudWindows(first)\n";
    int open = 0;
    for (const HudWindow& w : kHudWindows) {
        lua << "    Rec(\"" << w.key << " opened \" .. A(Input(first + " << open << ", function() return " << w.shown
            << " end, 400)))\n"
            << "    WaitDrawn(3) ScreenShot(\"open_" << w.key << "\") WaitDrawn(2)\n"
            << "    Rec(\"" << w.key << " closed \" .. A(Input(first + " << open + 1 << ", function() return not ("
            << w.shown << ") end, 400)))\n";
        open += 2;
    }
    lua << "end\n";
    return lua.str();
}

// What HudWindows records when every key worked.
inline std::string HudWindowsRecord()
{
    std::string out;
    for (const HudWindow& w : kHudWindows) out += std::string(w.key) + " opened 1;" + w.key + " closed 1;";
    return out;
}

// A key pressed with the pointer resting over open ground in the middle of the window, or at
// another point of it.
inline e2e::InputPhase Key(const e2e::VirtualDisplay& display, const std::string& key, Point at = {160, 150})
{
    return [&display, key, at](const std::string& window) {
        EXPECT_TRUE(display.XdoTool({"windowfocus", "--sync", window, "mousemove", "--window", window,
                                     std::to_string(at.x), std::to_string(at.y), "key", key}));
    };
}

// The phases of HudWindows: two per HUD window, its key to open it and again to close it.
inline std::vector<e2e::InputPhase> HudKeys(const e2e::VirtualDisplay& display)
{
    std::vector<e2e::InputPhase> phases;
    for (const HudWindow& w : kHudWindows) {
        phases.push_back(Key(display, w.key));
        phases.push_back(Key(display, w.key));
    }
    return phases;
}

// Each window's screenshot in the game directory shows its background at its spot.
inline void ExpectHudWindowsDrawn(const std::filesystem::path& dir)
{
    for (const HudWindow& w : kHudWindows) {
        e2e::Picture p;
        const std::string name = std::string("open_") + w.key + ".tga";
        ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / name), &p)) << name;
        ASSERT_EQ(p.width, 320) << name;
        EXPECT_TRUE(e2e::NearColour(p.At(w.spot.x, w.spot.y), w.colour, 6))
            << name << ": " << std::hex << p.At(w.spot.x, w.spot.y);
    }
}

} // namespace demohud
