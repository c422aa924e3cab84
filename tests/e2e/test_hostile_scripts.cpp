// End to end: the real game program running scripts written to hurt it. Whatever they do, the
// game ends in bounded time and memory with a clear message.
#include <gtest/gtest.h>

#include <string>

#include "GameRunner.h"
#include "TestUtil.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunGame;
using e2e::RunResult;

class HostileScripts : public e2e::GameDirectory {
protected:
    RunResult Run(const std::string& main)
    {
        Script("test_main.lua", main);
        return RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, 60.0);
    }
    void SetScriptMemory(int mebibytes)
    {
        char line[64];
        std::snprintf(line, sizeof line, "\"ScriptMemoryMB\"=dword:%08x\n", mebibytes);
        testutil::WriteFile(dir / "config/driftmoor/settings.ini", std::string("[Software\\Tolvaren\\Kesh]\n") + line);
    }
};

// A string doubling without end, even one that catches every memory error, ends the game with
// "Not enough memory!" once the scripts hold the limit of the settings; the game's memory stays
// within a small multiple of that limit over what the same game holds running normally.
TEST_F(HostileScripts, AScriptThatAllocatesWithoutEndEndsTheGameAtTheLimit)
{
    constexpr int kLimitMb = 64;
    SetScriptMemory(kLimitMb);
    const RunResult normal =
        Run("frames = 0\nfunction Render() frames = frames + 1 if frames == 3 then Exit() end end\n");
    ASSERT_FALSE(normal.timedOut) << normal.log;
    ASSERT_EQ(normal.status, 0) << normal.log;

    const char* bombs[] = {
        "s = 'x' while 1 do s = s .. s end",
        "s = 'x' function Grow() while 1 do pcall(function() s = s .. s end) NextTask() end end CreateTask('Grow')",
    };
    for (const char* bomb : bombs) {
        SCOPED_TRACE(bomb);
        const RunResult r = Run(bomb);
        ASSERT_FALSE(r.timedOut) << r.log;
        EXPECT_EQ(r.status, 1) << r.log;
        EXPECT_NE(r.log.find("\nNot enough memory!\n"), std::string::npos) << r.log;
        EXPECT_LT(r.maxRssKb, normal.maxRssKb + 3 * kLimitMb * 1024)
            << "normal run " << normal.maxRssKb << " KB, the bomb " << r.maxRssKb << " KB";
    }
}

// A task that catches its own end where it waits (in a coroutine, in a tag method) is still ended
// when the game quits, by Exit() or by SIGTERM, and the game ends cleanly.
TEST_F(HostileScripts, TasksThatCatchTheirEndDoNotKeepTheGame)
{
    const std::string tasks = R"(
function InCoroutine() local co = coroutine.wrap(function() while 1 do pcall(NextTask) end end) co() end
function InTagMethod()
    local t = newtag()
    settagmethod(t, "index", function() while 1 do pcall(NextTask) end end)
    local v = settag({}, t).x
end
CreateTask("InCoroutine")
CreateTask("InTagMethod")
frames = 0
)";
    const struct {
        const char* quit;
        bool bySignal;
    } ways[] = {
        {"function Render() frames = frames + 1 if frames == 5 then Exit() end end\n", false},
        {"function Render() frames = frames + 1 if frames == 5 then writeto('running.txt') writeto() end end\n", true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.quit);
        Script("test_main.lua", tasks + way.quit);
        const RunResult r = RunGame(
            dir.path(), {"-luamain", "test_main.lua"}, [&] { return way.bySignal && Exists("running.txt"); }, 60.0);
        ASSERT_FALSE(r.timedOut) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_EQ(r.log.find("error"), std::string::npos) << r.log;
    }
}

// A script that never gives control back is the one thing the game cannot end by itself: asked
// to quit, it ends at the exit deadline with status 1 and a line saying so.
TEST_F(HostileScripts, AScriptThatNeverReturnsEndsAtTheExitDeadline)
{
    Script("test_main.lua", R"(
frames = 0
function Render()
    frames = frames + 1
    if frames == 3 then writeto("looping.txt") writeto() while 1 do end end
end
)");
    const RunResult r = RunGame(
        dir.path(), {"-luamain", "test_main.lua"}, [&] { return Exists("looping.txt"); }, 60.0);
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_NE(r.log.find("did not end within 10 s of being asked to"), std::string::npos) << r.log;
}

} // namespace
