// End to end: the real game reads its rules files at start-up (the save directory made below the
// user's save root, the language file over the main one) and scripts run the cheat commands.
#include <gtest/gtest.h>

#include <string>

#include "GameRunner.h"
#include "tools/game/RulesGenerator.h"

namespace {

using namespace e2e;

class RulesGame : public e2e::GameDirectory {
protected:
    void Rules(const char* path, const std::vector<DefinitionRow>& rows)
    {
        std::string error;
        ASSERT_TRUE(WriteRulesFile(rows, path, dir.path().string(), &error)) << error;
    }
    // A main script that runs the cheat commands, writes what it saw and ends the game.
    RunResult RunScript(const std::string& body)
    {
        Script("rules_main.lua", body + "\nExit()\n");
        return RunGame(dir.path(), {"-luamain", "rules_main.lua"});
    }
};

TEST_F(RulesGame, TheSaveDirectoryOfTheRulesIsMadeBelowTheSaveRoot)
{
    Rules("data\\config\\config.txt", StandardRulesRows(1)); // saveDir "saves1"
    const RunResult r = RunScript("Cheat('immortal') Cheat(5) Cheat()");
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_TRUE(fs::is_directory(dir / "share" / "kesh" / "saves1")) << r.log;
    EXPECT_FALSE(fs::exists(dir / "share" / "kesh" / "save"));
}

TEST_F(RulesGame, WithoutRulesOrWithAnEscapingSaveDirectorySavesGoToTheDefault)
{
    Rules("data\\local\\config.txt", {{"saveDir", {"..\\..\\escaped"}}});
    const RunResult r = RunScript("");
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(fs::is_directory(dir / "share" / "kesh" / "save")) << r.log;
    EXPECT_FALSE(fs::exists(dir / "escaped"));
    EXPECT_FALSE(fs::exists(dir / "share" / "escaped"));
}

TEST_F(RulesGame, AMalformedRulesFileEndsTheProgramWithItsError)
{
    testutil::WriteFile(dir / "data" / "config" / "config.txt", "(qExp 1.5)\n(village)\n");
    const RunResult r = RunScript("");
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_NE(r.log.find("config.txt"), std::string::npos) << r.log;
}

} // namespace
