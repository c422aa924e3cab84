// End to end: the display modes from the scripts in the real game program, headless. A game
// started in a 320 x 240 window lists the device's modes, opens the 640 x 480 one with
// SetDisplayMode and goes back to its window: after each change the screenshot has the new size,
// the lit arm of the location keeps its colours where the camera puts it, the GUI panel stands at
// its place scaled to the new screen, and its picture is reloaded into the new mode. The mode
// and antialiasing are stored in the settings file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArmScene.h"
#include "GameRunner.h"
#include "LocationProjection.h"
#include "TestUtil.h"
#include "tools/gui/GuiGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace displaymodegame {

using e2e::Picture;

const Vector3 kEye(0.0f, 300.0f, 300.0f);
const Vector3 kView(0.0f, -1.0f, -1.0f);
const Vector3 kPlace(20.0f, 0.0f, 10.0f);

// The panel: 80 x 60 reference pixels of a 320 x 240 screen, its lower-left corner at (220, 160),
// so it covers the top right of the screen (x 220..299, y 20..79 counted from the top).
constexpr std::uint32_t kPanel = 0x2040a0;

// Shot(name): a screenshot of the picture once the frames after a change have settled; after the
// fixture's frame counter (WaitFrames), before the scripts below.
const char* const kShotScript = R"(function Shot(name)
    WaitFrames(8)
    ScreenShot(name)
    WaitFrames(2)
end
)";

// The main script; it runs after the fixture's frame counter (frames, WaitFrames) and Shot.
const char* const kScript = R"(checks = {}
local function check(name, ok)
    if not ok then tinsert(checks, name) end
end
TerrainLoad("data\\locations\\dm\\dm.trn")
arm = CreateObject("data\\objects\\arm.Object3D")
Place(arm, {x = 20, y = 0, z = 10})
AddGUI("data\\gui\\panel.gui")
GUIVisible("panel", 1)

function Driver()
    Shot("window")
    local modes, current = GetDisplayModes()
    check("window is no mode", current == nil and GetDisplayMode() == nil)
    local id
    for i = 1, getn(modes) do
        if modes[i].w == 640 and modes[i].h == 480 then id = modes[i].id end
    end
    check("640 x 480 listed", id ~= nil)
    SetDisplayMode(id)
    check("mode in use", GetDisplayMode() == id and ScreenWidth() == 640 and ScreenHeight() == 480)
    modes, current = GetDisplayModes()
    check("current listed", current ~= nil and modes[current].id == id)
    Shot("mode")
    check("antialiasing", Fsaa(1) == 1 and GetDisplayMode() == id)
    SetDisplayMode(-1)
    check("window again", GetDisplayMode() == nil and ScreenWidth() == 320 and ScreenHeight() == 240)
    Shot("back")
    for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    Exit()
end
CreateTask("Driver")
)";

class DisplayModeGame : public e2e::GameDirectory {
protected:
    void SetUp() override
    {
        GameDirectory::SetUp();
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(e2e::ArmLocation("dm", kEye, kView), dir.str(), &error)) << error;
        ASSERT_TRUE(WriteGeneratedModel(e2e::RedGreenArm(), dir.str(), "data\\models\\arm\\arm.mdf", &error)) << error;
        GeneratedGuiWindow panel;
        panel.name = "panel";
        panel.screenSize = std::array<int, 2>{320, 240};
        panel.x = 220, panel.y = 160;
        panel.size = std::array<int, 2>{80, 60};
        GeneratedGuiImage face;
        face.file = "data\\gui\\panel_face";
        face.colour = kPanel;
        face.x = 0, face.y = 60, face.w = 80, face.h = 60;
        face.screenW = 320, face.screenH = 240;
        panel.images = {face};
        ASSERT_TRUE(WriteGeneratedGuiWindow(panel, dir.str(), "data\\gui\\panel.gui", &error)) << error;
    }

    Picture Shot(const char* name)
    {
        Picture p;
        EXPECT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / (std::string(name) + ".tga")), &p)) << name;
        return p;
    }
};

// The arm's two boxes and the panel where a screen of that size shows them.
void ExpectScene(const Picture& p, int width, int height, const char* name)
{
    ASSERT_EQ(p.width, width) << name;
    ASSERT_EQ(p.height, height) << name;
    int x = 0, y = 0;
    e2e::ProjectThroughCamera(kEye, kView, width, height, Vector3(kPlace.x, e2e::kArmLowerLength * 0.5f, kPlace.z), &x,
                              &y);
    EXPECT_TRUE(e2e::IsArmRed(p.At(x, y)))
        << name << ": lower box at " << x << "," << y << std::hex << " " << p.At(x, y);
    e2e::ProjectThroughCamera(kEye, kView, width, height,
                              Vector3(kPlace.x, e2e::kArmLowerLength + e2e::kArmUpperLength * 0.5f, kPlace.z), &x, &y);
    EXPECT_TRUE(e2e::IsArmGreen(p.At(x, y)))
        << name << ": upper box at " << x << "," << y << std::hex << " " << p.At(x, y);
    // The panel scales with the screen: x 220..299 and y 20..79 of 320 x 240.
    const int sx = width / 320, sy = height / 240;
    for (const auto& [px, py] : {std::pair{222, 22}, std::pair{297, 77}, std::pair{260, 50}})
        EXPECT_TRUE(e2e::NearColour(p.At(px * sx, py * sy), kPanel, 8))
            << name << ": panel at " << px * sx << "," << py * sy << std::hex << " " << p.At(px * sx, py * sy);
    for (const auto& [px, py] : {std::pair{215, 50}, std::pair{260, 85}})
        EXPECT_FALSE(e2e::NearColour(p.At(px * sx, py * sy), kPanel, 8))
            << name << ": beside the panel at " << px * sx << "," << py * sy;
}

// A script's own font drawn in white on a black box at the bottom left of the HUD, in the scene
// of the location and the panel (whose textures take the device's texture slots anew with
// every mode), through a mode, antialiasing and the window again.
const char* const kFontScript = R"(TerrainLoad("data\\locations\\dm\\dm.trn")
AddGUI("data\\gui\\panel.gui")
GUIVisible("panel", 1)
font = CreateFont("data\\bitmap\\demo_font.tga", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:!?-' ")
local Count = Render
function Render()
    Count()
    HUDBegin()
    SprSetCurrentFrame()
    DrawRectangle({x = 4, y = 4, z = 0}, 150, 40, RGBA(0, 0, 0, 1))
    DrawText(font, {x = 10, y = 12, z = 0}, 1, 1, RGBA(1, 1, 1, 1), "WAVE 42")
    HUDEnd()
end
function Driver()
    Shot("text_window")
    local modes = GetDisplayModes()
    for i = 1, getn(modes) do
        if modes[i].w == 640 and modes[i].h == 480 then SetDisplayMode(modes[i].id) end
    end
    Shot("text_mode")
    Fsaa(1)
    Shot("text_fsaa")
    SetDisplayMode(-1)
    Shot("text_back")
    Exit()
end
CreateTask("Driver")
)";

// The black box with the text, 150 x 40 pixels counted from the bottom left of the picture.
std::vector<std::uint32_t> TextBox(const Picture& p)
{
    std::vector<std::uint32_t> box;
    for (int y = p.height - 44; y < p.height - 4; ++y)
        for (int x = 4; x < 154; ++x) box.push_back(p.At(x, y));
    return box;
}

} // namespace displaymodegame

using displaymodegame::DisplayModeGame;

TEST_F(DisplayModeGame, AScriptFontDrawsItsOwnGlyphsAfterEveryModeChange)
{
    RunCleanScript(kFrameCounterScript + std::string(displaymodegame::kShotScript) + displaymodegame::kFontScript);

    const std::vector<std::uint32_t> first = displaymodegame::TextBox(Shot("text_window"));
    int ink = 0;
    for (std::uint32_t pixel : first) ink += e2e::NearColour(pixel, 0xffffffu, 8) ? 1 : 0;
    EXPECT_GT(ink, 100) << "the text shows in the first picture";
    EXPECT_LT(ink, 150 * 40 / 2) << "as glyphs, not as boxes";
    for (const char* name : {"text_mode", "text_fsaa", "text_back"}) {
        const std::vector<std::uint32_t> box = displaymodegame::TextBox(Shot(name));
        ASSERT_EQ(box.size(), first.size());
        int differ = 0;
        for (std::size_t i = 0; i < box.size(); ++i) differ += e2e::NearColour(box[i], first[i], 8) ? 0 : 1;
        EXPECT_EQ(differ, 0) << name << ": the text's pixels as in the first picture";
    }
}

TEST_F(DisplayModeGame, AModeAndTheWindowAgainKeepTheSceneTheLightsAndTheGuiInPlace)
{
    RunCleanScript(kFrameCounterScript + std::string(displaymodegame::kShotScript) + displaymodegame::kScript);

    displaymodegame::ExpectScene(Shot("window"), 320, 240, "window");
    displaymodegame::ExpectScene(Shot("mode"), 640, 480, "mode");
    displaymodegame::ExpectScene(Shot("back"), 320, 240, "back");
    // The last mode opened (the window's size) and the antialiasing are what the next start opens.
    const std::string settings = testutil::ReadFile(dir / "config" / "driftmoor" / "settings.ini");
    EXPECT_NE(settings.find("\"ScrWidth\"=dword:00000140"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"ScrHeight\"=dword:000000f0"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"fsaa\"=dword:00000001"), std::string::npos) << settings;
}
