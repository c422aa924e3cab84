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

} // namespace
