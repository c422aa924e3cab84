// The game-flow script functions with the game object installed: their argument errors, the
// automatic-save switch, the end asked for now or in the next update, the travel request, the
// editor mode and the main theme of the rules.
#include "../ScriptApiTestUtil.h"

#include <filesystem>

#include "TestUtil.h"
#include "core/engine/GameFlowPort.h"
#include "game/Game.h"
#include "location/Location.h"

namespace {

// Installs a Game behind the game-flow port and checks how script calls reach it. Some calls act
// at once, such as the switches and EndGame(1); others only leave a request that the next
// game.Update carries out. The tests therefore compare the state before and after Update.
class GameFlowFunctions : public scriptapitest::ScriptApiFixture {
protected:
    void SetUp() override
    {
        scriptapitest::ScriptApiFixture::SetUp();
        ports::SetGameFlowPort(&game);
    }
    void TearDown() override
    {
        // The game is freed while its port and the script state still exist; the port is cleared
        // next, since the member it points to is about to go.
        game.Free();
        ports::SetGameFlowPort(nullptr);
        scriptapitest::ScriptApiFixture::TearDown();
    }
    Game game;
};

TEST_F(GameFlowFunctions, WrongArgumentsAreNamed)
{
    ExpectArgErrors({
        {"StartGame()", "StartGame", 1},
        {"StartGame({})", "StartGame", 1},
        {"_Teleport()", "_Teleport", 1},
        {"_Teleport(5, 'arrival')", "_Teleport", 1},
        {"_Teleport('data\\\\locations\\\\s\\\\s.trn')", "_Teleport", 2},
        {"_Teleport('data\\\\locations\\\\s\\\\s.trn', {})", "_Teleport", 2},
    });
    // A request left by one of the failed calls would be carried out here.
    game.Update();
    EXPECT_EQ(game.Active(), nullptr) << "nothing asked for";
}

TEST_F(GameFlowFunctions, TheAutomaticSaveSwitchTakesNumbersOnly)
{
    // Each case builds on the one before. The switch starts on, 0 turns it off, and the string '1'
    // leaves it off although Lua could convert it. 0.5 turns it on, so the value is compared with
    // zero and not cut to a whole number.
    ExpectValues({
        {"AutoSave()", "1"},
        {"AutoSave(0)", "nil"},
        {"AutoSave('1')", "nil"},
        {"AutoSave()", "nil"},
        {"AutoSave(0.5)", "1"},
    });
    EXPECT_TRUE(game.AutoSaveEnabled());
}

TEST_F(GameFlowFunctions, EndGameEndsNowOnlyWithANumberOtherThanZero)
{
    // Ending the game calls the script's Menu function, so counting its calls shows when and how
    // often the end happens.
    ASSERT_EQ(Run("menus = 0 function Menu() menus = menus + 1 end"), 0);
    for (const char* code : {"r = EndGame()", "r = EndGame(0)", "r = EndGame('1')"}) {
        ASSERT_EQ(Run(code), 0) << code;
        EXPECT_EQ(Eval("r"), "nil") << code;
        EXPECT_EQ(Eval("menus"), "0") << code << ": in the game's turn";
        game.Update();
        EXPECT_EQ(Eval("menus"), "1") << code;
        game.Update();
        EXPECT_EQ(Eval("menus"), "1") << code << ": once";
        ASSERT_EQ(Run("menus = 0"), 0);
    }
    // With a number other than zero Menu has run before EndGame returns, and no request is left
    // for the update after it.
    ASSERT_EQ(Run("EndGame(1)"), 0);
    EXPECT_EQ(Eval("menus"), "1");
    game.Update();
    EXPECT_EQ(Eval("menus"), "1");
}

TEST_F(GameFlowFunctions, TeleportAsksForATravelToAnotherLocation)
{
    ASSERT_TRUE(scriptapitest::WriteSmallLocation("."));
    ASSERT_EQ(Run(scriptapitest::kLoadSmallLocation), 0);
    Location* s = game.Active();
    ASSERT_NE(s, nullptr);
    // Slashes and capitals differ from the path that was loaded, yet it names the same location,
    // so nothing is loaded again.
    ASSERT_EQ(Run("_Teleport('data/LOCATIONS/s/s.trn', 'arrival')"), 0);
    game.Update();
    EXPECT_EQ(game.Active(), s) << "already there, under any spelling";
    EXPECT_EQ(game.LoadedCount(), 1);
    // A destination that cannot be read is the script's error, and no travel is asked for.
    EXPECT_NE(Run("_Teleport('data\\\\locations\\\\t\\\\t.trn', 'arrival')"), 0);
    EXPECT_NE(LastError().find("data\\locations\\t\\t.trn"), std::string::npos) << LastError();
    game.Update();
    EXPECT_EQ(game.Active(), s);
    // The working directory is the game directory, so relative paths reach the game's files. A
    // copy of the terrain file is enough to make a second destination.
    std::filesystem::create_directories("data/locations/t");
    std::filesystem::copy_file("data/locations/s/s.trn", "data/locations/t/t.trn");
    ASSERT_EQ(Run("r = _Teleport('data\\\\locations\\\\t\\\\t.trn', 'arrival')"), 0);
    EXPECT_EQ(Eval("r"), "nil");
    EXPECT_EQ(game.Active(), s) << "in the game's turn";
    game.Update();
    ASSERT_NE(game.Active(), nullptr);
    EXPECT_EQ(*game.Active()->filePath, "data\\locations\\t\\t.trn");
}

TEST_F(GameFlowFunctions, TheEditorModeTakesNumbersOnly)
{
    // The mode starts off. Strings and tables leave it as it is, so '0' still answers 1; any
    // number but 0, negative ones too, turns it on.
    ExpectValues({
        {"GCEditor()", "nil"},
        {"GCEditor(1)", "1"},
        {"GCEditor('0')", "1"},
        {"GCEditor({})", "1"},
        {"GCEditor()", "1"},
        {"GCEditor(0)", "nil"},
        {"GCEditor(-2)", "1"},
    });
    EXPECT_TRUE(game.editorMode);
    // Without a port the call answers nil and cannot reach the game, whose mode stays on.
    ports::SetGameFlowPort(nullptr);
    EXPECT_EQ(Eval("GCEditor(0)"), "nil") << "no game: nothing";
    EXPECT_TRUE(game.editorMode);
}

TEST_F(GameFlowFunctions, TheMainThemeIsNoneWhateverTheRulesName)
{
    // The rules' theme is the music played after the outro, not a theme of the game's own.
    EXPECT_EQ(Eval("MainTheme()"), "nil") << "no rules read";
    testutil::WriteFile("data/config/config.txt", "(mainTheme \"data\\music\\theme.ogg\")\n");
    game.LoadRules();
    // Shows that the rules really were read, so the nil below does not come from a missing theme.
    EXPECT_EQ(game.GetRules().Values().mainTheme, "data\\music\\theme.ogg");
    ExpectValues({{"MainTheme()", "nil"}, {"MainTheme(1, 'x')", "nil"}});
    testutil::WriteFile("data/config/config.txt", "(saveDir \"save\")\n");
    game.LoadRules();
    EXPECT_EQ(Eval("MainTheme()"), "nil") << "rules naming no theme";
}

} // namespace
