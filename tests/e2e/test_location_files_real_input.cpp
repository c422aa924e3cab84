// End to end with real keys under a virtual X server: the location editor's ctrl + l, which
// puts the group "data\groups\default.gr" onto the cursor, meets a damaged group file in the
// developer's run of the demo. The group is refused with a console line and the editor goes on;
// the program does not end.
#include <gtest/gtest.h>

#include <string>

#include "DemoSteps.h"
#include "GameRunner.h"
#include "RealInput.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace locationfilesinput {

// The phase's keys, then F12: the screenshot is taken in the frame that sees F12, after the keys
// sent before it, so the picture tells the script that the keys were handled.
e2e::InputPhase KeysThenShot(const e2e::VirtualDisplay& display, const std::string& keys)
{
    return [&display, keys](const std::string& window) {
        EXPECT_TRUE(display.XdoTool({"windowfocus", "--sync", window, "mousemove", "--window", window, "160", "120",
                                     "key", keys, "key", "F12"}));
    };
}

class LocationFilesRealInput : public e2e::RealInputGame {};

} // namespace locationfilesinput

using namespace locationfilesinput;

TEST_F(LocationFilesRealInput, CtrlLWithADamagedGroupFileTellsWhyAndTheEditorGoesOn)
{
    // An object whose position lacks its third value.
    Script("data/groups/default.gr",
           "(obj MODEL (init \"data\\locations\\meadow\\arch.mdl\")\n (_id 1)\n (pos 0 0)\n)\n");
    Script("test_main.lua", std::string(e2e::kInputScript) + R"LUA(
dofile("data\\lua_scripts\\world\\world.lua")
function Intro(next) TerrainLoad() end
StartGame(WorldFirstLocation())
WorldStart()
function ShotTaken() return Exists("scr_00001.tga") end
function Driver()
    WaitDrawn(5)
    Rec("keys " .. A(Input(1, ShotTaken)))
    WaitDrawn(3)
    Rec("location " .. A(TrnName()))
    Finish()
end
CreateTask("Driver")
)LUA");
    const e2e::RunResult r = e2e::RunGameWithInput(display, dir.path(), {"-cheat", "-luamain", "test_main.lua"},
                                                   {KeysThenShot(display, "ctrl+l")}, 150.0);
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"), "keys 1;location meadow;") << r.log;
    EXPECT_NE(r.log.find("data\\groups\\default.gr"), std::string::npos) << r.log;
}
