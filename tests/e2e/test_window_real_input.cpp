// End to end: the game's window taken away from outside, under a virtual X server of the test's
// own. A window manager's kill closes the program's connection to the display (xdotool
// windowkill: XKillClient); a destroyed window (xdotool windowclose: XDestroyWindow) turns the
// next drawing into an X error. Either must end the game as its close button does, cleanly,
// rather than in Xlib's handlers, which end the process from inside the call that met it, and
// quickly: after a kill, destroying the window waited now and then for an answer the closed
// connection never gives (about one run in ten), until the exit deadline ended the game with
// status 1; the kill is tried three times to meet that.
#include <gtest/gtest.h>

#include <string>

#include "DemoHud.h"
#include "GameRunner.h"
#include "RealInput.h"
#include "TestUtil.h"

namespace windowinput {

namespace fs = std::filesystem;

class WindowRealInput : public e2e::RealInputGame {};

TEST_F(WindowRealInput, AWindowTakenAwayFromOutsideEndsTheGameAsACloseDoes)
{
    // The shell's main script, and a task that asks for the one phase once frames are drawn; the
    // phase never counts as done: only the close ends the game.
    Script("test_main.lua", demohud::ShellMain() + R"LUA(
function Driver()
    WaitDrawn(3)
    Input(1, function() return nil end, 1000000)
end
CreateTask("Driver")
)LUA");
    for (const char* how : {"windowclose", "windowkill", "windowkill", "windowkill"}) {
        SCOPED_TRACE(how);
        for (const char* name : {"ready_1.txt", "sent_1.txt", "script_error.log"}) fs::remove(dir / name);
        const e2e::RunResult r = e2e::RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"},
                                                       {[this, how](const std::string& window) {
                                                           EXPECT_TRUE(display.XdoTool({how, window}));
                                                       }},
                                                       90.0);
        ASSERT_FALSE(r.timedOut) << r.log;
        EXPECT_TRUE(r.exited) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_TRUE(fs::exists(dir / "sent_1.txt")) << "the window was taken away";
        EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
        for (const char* fault : {"X Error", "XIO", "rror", "terminate"})
            EXPECT_EQ(r.log.find(fault), std::string::npos) << fault << "\n" << r.log;
    }
}

} // namespace windowinput
