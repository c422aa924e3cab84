// End to end: the real game program started on a game directory someone tampered with (special
// files in place of the files it reads, leftovers of interrupted writes). It must start or fail
// with a clear message, never hang, and leave what it does not own alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "FifoUtil.h"
#include "GameRunner.h"
#include "TestUtil.h"
#include "tests/core/io/ZipFixture.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunGame;
using e2e::RunResult;

// Looks for a file that is not there (the pak system then probes for "data.pak"), runs three
// frames, then ends the game.
const char kExitingMain[] = R"(dofile("data\\missing\\probe.lua")
frames = 0
function Render()
    frames = frames + 1
    if frames == 3 then Exit() end
end
)";

class HostileFiles : public e2e::GameDirectory {
protected:
    void SetUp() override
    {
        GameDirectory::SetUp();
        Script("test_main.lua", kExitingMain);
    }
    RunResult Run() { return RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, 60.0); }
};

// A FIFO where the game reads a file at start: the archive it probes for, its settings file and
// the console history are optional and the game starts without them; the string table is
// required and its absence ends the game with the usual message.
TEST_F(HostileFiles, FifosInPlaceOfStartUpFilesAreRefusedNotWaitedOn)
{
    struct Case {
        const char* path;
        int status;
        const char* logged;
    } cases[] = {
        {"data.pak", 0, nullptr},
        {"config/driftmoor/settings.ini", 0, nullptr},
        {"History.txt", 0, nullptr},
        {"data/local/strings.txt", 1, "Could not open \"data\\local\\strings.txt\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fs::remove(dir / c.path);
        testutil::ScopedFifo fifo(dir / c.path, std::chrono::seconds(20));
        ASSERT_TRUE(fifo.Made());
        const RunResult r = Run();
        EXPECT_FALSE(fifo.Rescued()) << "the game waited on the FIFO\n" << r.log;
        ASSERT_FALSE(r.timedOut) << r.log;
        EXPECT_EQ(r.status, c.status) << r.log;
        if (c.logged) {
            EXPECT_NE(r.log.find(c.logged), std::string::npos) << r.log;
        }
        EXPECT_TRUE(fifo.StillThere());
        fs::remove(dir / c.path);
        if (c.status != 0) fs::copy_file(fs::path(ENGINE_SOURCE_DIR) / "data" / "local" / "strings.txt", dir / c.path);
    }
}

// A settings file of random bytes (damage from outside) is kept aside whole, a clean file takes
// its place (nothing of the garbage in it), and the log says so; the next start finds nothing
// to say.
TEST_F(HostileFiles, ADamagedSettingsFileIsKeptAsideAndAFreshOneWritten)
{
    const fs::path settings = dir / "config/driftmoor/settings.ini";
    const std::string garbage = testutil::NoiseBytes(2048);
    testutil::WriteFile(settings, garbage);
    RunResult r = Run();
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(testutil::ReadFile(dir / "config/driftmoor/settings.ini.damaged"), garbage);
    EXPECT_EQ(testutil::ReadFile(settings).rfind("[Software\\Tolvaren\\Driftmoor]\n", 0), 0u)
        << testutil::ReadFile(settings);
    EXPECT_NE(r.log.find("Settings: \"" + settings.string() + "\" was damaged"), std::string::npos) << r.log;
    r = Run();
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.log.find("was damaged"), std::string::npos) << r.log;
    EXPECT_EQ(testutil::ReadFile(dir / "config/driftmoor/settings.ini.damaged"), garbage);
}

// A game killed while replacing a file leaves its temporary behind; the next start removes the
// temporaries of the game, save and settings directories and keeps everything else.
TEST_F(HostileFiles, TemporariesOfAKilledGameAreRemovedAtTheNextStart)
{
    const fs::path left[] = {dir / "shot.tga.kesh-tmp.Ab12Cd", dir / "data/x/y.sav.kesh-tmp.000000",
                             dir / "share/kesh/slot1.sav.kesh-tmp.zzzzzz",
                             dir / "config/driftmoor/settings.ini.kesh-tmp.a1a1a1"};
    const fs::path kept[] = {dir / "shot.tga", dir / "share/kesh/slot1.sav", dir / "notes.kesh-tmp.txt"};
    const timespec old[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
    for (const fs::path& p : left) {
        testutil::WriteFile(p, "half");
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), old, 0), 0);
    }
    for (const fs::path& p : kept) {
        testutil::WriteFile(p, "whole");
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), old, 0), 0);
    }
    const RunResult r = Run();
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    for (const fs::path& p : left) EXPECT_FALSE(fs::exists(p)) << p;
    for (const fs::path& p : kept) EXPECT_EQ(testutil::ReadFile(p), "whole") << p;
    EXPECT_NE(r.log.find("Removed 4 temporary file(s) left by an interrupted write"), std::string::npos) << r.log;
}

// A small archive whose entry inflates to 600 MiB (within the deflate ratio): the game refuses
// the entry by its size before inflating it, says so, and plays on.
TEST_F(HostileFiles, APakEntryBeyondTheSizeLimitIsRefusedUninflated)
{
    ziptest::MakeZip(dir / "data/bomb.pak", {{"x.lua", std::string(std::size_t{600} << 20, ' ')}});
    ASSERT_LT(fs::file_size(dir / "data/bomb.pak"), std::uintmax_t{2} << 20);
    Script("test_main.lua", std::string("loaded = dofile(\"data\\\\bomb\\\\x.lua\")\n") + kExitingMain);
    const RunResult r = Run();
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("Pak entry x.lua in data\\bomb.pak inflates to 629145600 bytes, more than the 536870912 "
                         "allowed"),
              std::string::npos)
        << r.log;
    EXPECT_LT(r.maxRssKb, 512L * 1024) << "KiB";
}

} // namespace
