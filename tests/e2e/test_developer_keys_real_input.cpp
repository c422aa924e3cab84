// End to end with real input: the developer's display keys in the real game program run with
// "-cheat" under a virtual X server. ctrl + o, typed by xdotool, makes every game object draw the
// ring zones of its radii (the red collision zone tints the wide grey slab in front of the camera)
// and ctrl + o again takes them away. The test compares the game's own screenshots with one taken
// before any key: the script shoots every step of a phase until the test has seen the change.
#include <gtest/gtest.h>

#include "GameRunner.h"
#include "RealInput.h"
#include "TestUtil.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace developerkeysinput {

namespace fs = std::filesystem;
using e2e::Picture;
using e2e::RunResult;

const char* const kScript = R"LUA(
TerrainLoad("data\\locations\\rz\\rz.trn")
TerrainEnableEditor(0)
slab = CreateObject("data\\objects\\slab.Object3D")
go(slab, "placePos", {x = 0, y = 0, z = 0})
CameraPosDir({x = 0, y = 40, z = 250}, {x = 0, y = -0.15, z = -1})
function Driver()
    WaitDrawn(5)
    ScreenShot("plain")
    WaitDrawn(3)
    Rec("shown " .. A(Input(1, function() ScreenShot("shot") return Exists("rings_seen.txt") end)))
    Rec("gone " .. A(Input(2, function() ScreenShot("shot") return Exists("rings_gone.txt") end)))
    Finish()
end
CreateTask("Driver")
)LUA";

int Channel(std::uint32_t c, int i) { return static_cast<int>((c >> (16 - 8 * i)) & 255u); }

// The pixels that turned red against the picture before: the red zone's tint.
int Reddened(const Picture& now, const Picture& before)
{
    if (now.width != before.width || now.height != before.height) return -1;
    int count = 0;
    for (std::size_t i = 0; i < now.pixels.size(); ++i) {
        const int red = Channel(now.pixels[i], 0) - Channel(before.pixels[i], 0);
        const int green = Channel(now.pixels[i], 1) - Channel(before.pixels[i], 1);
        if (red > 25 && red > green + 15) ++count;
    }
    return count;
}

class DeveloperKeysRealInput : public e2e::RealInputGame {
protected:
    void SetUp() override
    {
        RealInputGame::SetUp();
        if (IsSkipped()) return;
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(e2e::FlatLocation("rz"), dir.str(), &error)) << error;
        // A slab 60 high, 80 wide and 4 deep: its ring zones stand well in front of it.
        GeneratedModel slab;
        slab.skeletonName = "slab";
        slab.boxes = {{60.0f, 80.0f, 4.0f, 0x707070, "", ""}};
        slab.objectPath = "data\\objects\\slab.Object3D";
        ASSERT_TRUE(WriteGeneratedModel(slab, dir.str(), "data\\models\\slab\\slab.mdf", &error)) << error;
        Script("test_main.lua", std::string(e2e::kInputScript) + kScript);
    }

    // The last shot of the phase, compared with the picture before any key: writes the file the
    // script waits for once the change is seen.
    void Look(const char* sent, const char* seen, bool ringsWanted)
    {
        if (!Exists(sent) || Exists(seen) || !Exists("plain.tga") || !Exists("shot.tga")) return;
        Picture before, now;
        if (!e2e::DecodeTga(testutil::ReadFile(dir / "plain.tga"), &before)) return;
        if (!e2e::DecodeTga(testutil::ReadFile(dir / "shot.tga"), &now)) return;
        const int red = Reddened(now, before);
        if (ringsWanted ? red > 100 : red == 0) testutil::WriteFile(dir / seen, "1\n");
    }
};

} // namespace developerkeysinput

using namespace developerkeysinput;

TEST_F(DeveloperKeysRealInput, CtrlOShowsTheRingZonesAndTakesThemAway)
{
    // The pointer rests in a corner, away from the slab; the keys go to the focused window.
    const e2e::InputPhase ctrlO = [this](const std::string& window) {
        EXPECT_TRUE(display.XdoTool(
            {"windowfocus", "--sync", window, "mousemove", "--window", window, "5", "5", "key", "ctrl+o"}));
    };
    const std::vector<e2e::InputPhase> keys = {ctrlO, ctrlO};
    const RunResult r =
        e2e::RunGameWithInput(display, dir.path(), {"-cheat", "-luamain", "test_main.lua"}, keys, 240.0, [&] {
            Look("sent_1.txt", "rings_seen.txt", true);
            Look("sent_2.txt", "rings_gone.txt", false);
        });
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"), "shown 1;gone 1;") << r.log;
}
