// End to end with real input under a virtual X server: what the player's mouse and keys meet
// after the scripts changed the frame's settings.
//
// SetDisplayMode: a game started in a 320 x 240 window opens the display's 640 x 480 mode; the
// GUI is laid out again for it, so a click lands on a button where the button now stands (its
// place scaled to the new screen), and the old place shows the window below it.
//
// SetRewindCutsceneKey: while a cut-scene runs, the chosen key skips it (the skip clicks at the
// mouse), the default key no longer does, and without a key none does.
#include <gtest/gtest.h>

#include <string>

#include "GameRunner.h"
#include "RealInput.h"
#include "tools/gui/GuiGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace framesettingsrealinput {

using namespace e2e;

// A window of the 320 x 240 reference screen at (x, y) (lower-left corner, y upwards), w x h, of
// one colour, with a button filling it that reports its clicks to OnClick.
GeneratedGuiWindow ButtonWindow(const std::string& name, int x, int y, int w, int h, std::uint32_t colour,
                                int renderLevel)
{
    GeneratedGuiWindow window =
        OneControlWindow(name, x, y, w, h, ControlAt("BUTTON", name, 0, h, w, h, {"(onClick \"OnClick\")"}));
    GeneratedGuiImage face;
    face.file = "data\\gui\\" + name + "_face";
    face.colour = colour;
    face.x = 0, face.y = h, face.w = w, face.h = h;
    face.screenW = 320, face.screenH = 240;
    window.images = {face};
    window.renderLevel = renderLevel;
    return window;
}

// A click in a window that a full-screen mode has taken over. The virtual display has no window
// manager to give such a window the whole screen: the phase does that for it first.
InputPhase FullScreenClickAt(const VirtualDisplay& display, int x, int y)
{
    return [&display, x, y](const std::string& window) {
        EXPECT_TRUE(
            display.XdoTool({"windowmove", "--sync", window, "0", "0", "windowsize", "--sync", window, "640", "480"}));
        EXPECT_TRUE(display.LeftClick(window, x, y));
    };
}

const std::string kDisplayScript = std::string(kInputScript) + R"(
AddGUI("data\\gui\\floor.gui")
GUIVisible("floor", 1)
AddGUI("data\\gui\\go.gui")
GUIVisible("go", 1)
function OnClick(n) Rec("click " .. n) end
function Has(s) return strfind(log, s, 1, 1) end
function Driver()
    WaitDrawn(3)
    Input(1, function() return Has("click go") end)
    local modes = GetDisplayModes()
    local id
    for i = 1, getn(modes) do
        if modes[i].w == 640 and modes[i].h == 480 then id = modes[i].id end
    end
    if id then SetDisplayMode(id) end
    Rec("mode " .. A(GetDisplayMode() ~= nil and ScreenWidth()))
    WaitDrawn(3)
    log = log .. "|"
    Input(2, function() return Has("|click") end)
    Input(3, function() return Has("|click floor;click go") end)
    Finish()
end
CreateTask("Driver")
)";

// The skip clicks (button down) only in frames of an even tick count and releases in the others,
// so one key stroke skips or not by chance: a key that must skip is pressed until it has, one
// that must not is pressed six times.
const std::string kRewindScript = std::string(kInputScript) + R"(
function Update()
    if KbdStruck("space") then Rec("space") end
    if KbdStruck("enter") then Rec("enter") end
    if MouseStruck("lbutton") then Rec("skip") end
end
function Count(s)
    local n, i = 0, 1
    while 1 do
        local a, b = strfind(log, s, i, 1)
        if not a then return n end
        n, i = n + 1, b + 1
    end
end
-- Asks for phase k's key stroke up to n times, each time until the key was seen and three more
-- frames were drawn (the frame after the key's holds the skip it brings), or until a skip.
function Press(k, key, n, untilSkip)
    local want = Count(key)
    for i = 1, n do
        want = want + 1
        local seen
        Input(k, function()
            if Count(key) < want then return nil end
            seen = seen or renders
            return renders > seen + 3
        end)
        if untilSkip and Has("skip") then return end
        if i < n then remove("sent_" .. k .. ".txt") end
    end
end
function Has(s) return strfind(log, s, 1, 1) end
function Driver()
    Cutscene(1)
    SetRewindCutsceneKey("space")
    Press(1, "enter;", 6)
    local enterSkips = Count("skip")
    Press(2, "space;", 12, 1)
    local spaceSkips = Count("skip") - enterSkips
    SetRewindCutsceneKey()
    local before = Count("skip")
    Press(3, "space;", 6)
    local noKeySkips = Count("skip") - before
    Cutscene()
    local enters = "enter seen"
    if Count("enter;") < 6 then enters = "enter lost" end
    log = enters .. ", enter skips " .. enterSkips .. ", space skips " .. spaceSkips .. ", no key skips " ..
          noKeySkips .. ";"
    Finish()
end
CreateTask("Driver")
)";

class FrameSettingsRealInput : public RealInputGame {
protected:
    // Runs the script with the phases; the log it wrote. The game must have ended by itself,
    // cleanly.
    std::string Play(const std::string& script, const std::vector<InputPhase>& phases)
    {
        Script("test_main.lua", script);
        const RunResult r = RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"}, phases);
        EXPECT_TRUE(r.exited && r.status == 0) << r.log;
        EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
        return testutil::ReadFile(dir / "result.txt");
    }
};

} // namespace framesettingsrealinput

using framesettingsrealinput::FrameSettingsRealInput;

TEST_F(FrameSettingsRealInput, AfterAModeChangeAClickFindsTheButtonAtItsNewPlace)
{
    namespace here = framesettingsrealinput;
    // "floor" covers the whole screen; "go" (above it) the reference rectangle x 220..299,
    // y 20..79 from the top: x 440..599, y 40..159 on the 640 x 480 screen.
    std::string error;
    ASSERT_TRUE(WriteGeneratedGuiWindow(here::ButtonWindow("floor", 0, 0, 320, 240, 0x303030, 1), dir.str(),
                                        "data\\gui\\floor.gui", &error))
        << error;
    ASSERT_TRUE(WriteGeneratedGuiWindow(here::ButtonWindow("go", 220, 160, 80, 60, 0x2040a0, 2), dir.str(),
                                        "data\\gui\\go.gui", &error))
        << error;
    const std::string log =
        Play(here::kDisplayScript,
             {ClickAt(display, 260, 50), here::FullScreenClickAt(display, 260, 50), ClickAt(display, 520, 100)});
    EXPECT_EQ(log, "click go;mode 640;|click floor;click go;") << log;
}

TEST_F(FrameSettingsRealInput, TheRewindKeySkipsACutSceneAndNoOtherKeyDoes)
{
    const std::string log =
        Play(framesettingsrealinput::kRewindScript,
             {FocusedKeyStroke(display, "Return"), FocusedKeyStroke(display, "space"), FocusedKeyStroke(display, "space")});
    EXPECT_EQ(log, "enter seen, enter skips 0, space skips 1, no key skips 0;") << log;
}
