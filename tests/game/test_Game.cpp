// The game object's rules: both rules files read at start-up, the second over the first, the
// rule values the actor code asks for, and the save directory made below the save root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RootsUtil.h"
#include "core/engine/Console.h"
#include "core/text/Local.h"
#include "game/Game.h"
#include "tools/game/RulesGenerator.h"

namespace {

// Checks what Game::LoadRules leaves behind, both in the rule values and on the disk. A test first
// writes its rules files, if it has any, as definition rows into the game directory of the scoped
// roots, then builds a Game and calls LoadRules, because nothing is read before that call. The
// save directory is then looked for below the base of the same roots.
class GameRules : public ::testing::Test {
protected:
    void SetUp() override { console.Init(64, 16384); }
    void TearDown() override { console.Free(); }

    // As a member it exists before SetUp and outlasts TearDown, so a Game local to a test body is
    // gone before the roots are.
    testutil::ScopedRoots roots;

    void Write(const std::string& path, const std::vector<DefinitionRow>& rows)
    {
        std::string error;
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(WriteRulesFile(rows, path, roots.Game("").string(), &error)) << error;
    }
};

TEST_F(GameRules, LanguageFileReadsOverTheMainOne)
{
    Write("data\\config\\config.txt", {{"saveDir", {"profiles"}},
                                       {"village", {"v1.trn"}},
                                       {"qExp", {"1.5"}},
                                       {"gameLocations", {"a.trn"}},
                                       {"pointsOnLevel1", {"1", "2", "3", "4"}}});
    // The language directory is empty before the strings are loaded: its file is "config.txt".
    ASSERT_EQ(localStrings.MakePath(Game::kLanguageRulesFile), "config.txt");
    // Only two keys come again: village is replaced by v2.trn, gameLocations grows to hold both
    // names, and saveDir and qExp keep the values of the main file.
    Write("config.txt", {{"village", {"v2.trn"}}, {"gameLocations", {"b.trn"}}});

    Game game;
    EXPECT_FLOAT_EQ(game.RuleValue("qExp", -1.0f), -1.0f); // nothing read yet: the fallback
    game.LoadRules();
    const RulesValues& v = game.GetRules().Values();
    EXPECT_EQ(v.village, "v2.trn");
    EXPECT_EQ(v.saveDir, "profiles");
    EXPECT_TRUE(game.IsGameLocation("a.trn"));
    EXPECT_TRUE(game.IsGameLocation("B.trn"));
    EXPECT_FLOAT_EQ(game.RuleValue("qExp", -1.0f), 1.5f);
    // The number after the dot counts from zero, so .2 picks the third of 1, 2, 3, 4.
    EXPECT_FLOAT_EQ(game.RuleValue("pointsOnLevel1.2", -1.0f), 3.0f);
    // Neither file sets maxResist, so 75 is the built-in default; the fallback of -1 is returned
    // for a name that is no rule.
    EXPECT_FLOAT_EQ(game.RuleValue("maxResist", -1.0f), 75.0f);
    EXPECT_FLOAT_EQ(game.RuleValue("noSuchRule", -1.0f), -1.0f);
    EXPECT_TRUE(std::filesystem::is_directory(roots.Base() / "save" / "profiles"));
    EXPECT_EQ(game.Saves().GetSaveDir(false), "profiles\\");
}

TEST_F(GameRules, WithoutRulesFilesSavesGoToTheDefaultDirectory)
{
    Game game;
    game.LoadRules();
    EXPECT_EQ(game.GetRules().Values().saveDir, "save");
    // The first "save" is the save root, the second the default saveDir.
    EXPECT_TRUE(std::filesystem::is_directory(roots.Base() / "save" / "save"));
    EXPECT_FLOAT_EQ(game.RuleValue("expLevel1", -1.0f), 2000.0f);
}

TEST_F(GameRules, RefusedSaveDirectoryCreatesNothingOutside)
{
    Write("data\\config\\config.txt", {{"saveDir", {"..\\..\\escaped"}}});
    Game game;
    game.LoadRules();
    EXPECT_EQ(game.GetRules().Values().saveDir, "save");
    EXPECT_FALSE(std::filesystem::exists(roots.Base() / "escaped"));
    // Two steps up from the save root end beside the base directory, and from one directory deeper
    // inside it, so both places are checked.
    EXPECT_FALSE(std::filesystem::exists(roots.Base().parent_path() / "escaped"));
    EXPECT_TRUE(std::filesystem::is_directory(roots.Base() / "save" / "save"));
}

} // namespace
