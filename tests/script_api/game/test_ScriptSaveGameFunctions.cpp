// The save-game and user script functions: their argument errors, the users they make and find,
// and saves that leave the save directory refused with nothing written.
#include "../ScriptApiTestUtil.h"

#include <filesystem>

#include "RootsUtil.h"
#include "core/engine/GameFlowPort.h"
#include "game/Game.h"

namespace {

class SaveGameFunctions : public scriptapitest::ScriptApiFixture {
protected:
    void SetUp() override
    {
        scriptapitest::ScriptApiFixture::SetUp();
        ports::SetGameFlowPort(&game);
        ASSERT_TRUE(game.SetSaveDir("save"));
    }
    void TearDown() override
    {
        game.Free();
        ports::SetGameFlowPort(nullptr);
        scriptapitest::ScriptApiFixture::TearDown();
    }
    testutil::ScopedRoots roots;
    Game game;
};

TEST_F(SaveGameFunctions, WrongArgumentsAreNamed)
{
    ExpectArgErrors({
        {"SaveGame()", "SaveGame", 1},
        {"SaveGame({})", "SaveGame", 1},
        {"CreateUser()", "CreateUser", 1},
        {"CreateUser(nil, 1)", "CreateUser", 1},
        {"UserByDir()", "UserByDir", 1},
        {"UserByDir({})", "UserByDir", 1},
        {"GetGameInfo()", "GetGameInfo", 1},
        {"GetGameInfo(function() end)", "GetGameInfo", 1},
        {"SaveScreenToFile()", "SaveScreenToFile", 1},
        {"SaveScreenToFile({}, 1, 1)", "SaveScreenToFile", 1},
    });
    EXPECT_FALSE(game.UserName());
}

TEST_F(SaveGameFunctions, UsersAreMadeListedAndFound)
{
    ExpectValues({
        {"ActUser()", "nil"},
        {"GetSaveDir()", "save\\"},
        {"CreateUser('Ann')", "save\\user_0"},
        {"CreateUser('Bob', 0)", "save\\user_1"},
        {"select(2, ActUser())", "save\\user_0"},
        {"GetSaveDir()", "save\\user_0\\"},
        {"GetSaveDir(0)", "save\\"},
        {"GetSaveDir('0')", "save\\user_0\\"}, // a flag counts only as a number
        {"select(2, GetUsersList())", "1"},
        {"GetUsersList()[1].name .. '@' .. GetUsersList()[1].dirName", "Bob@save\\user_1"},
        {"select(2, GetUsersList(0))", "2"},
        {"UserByDir('save\\\\user_1', 0)", "Bob"},
        {"ActUser()", "Ann"},
        {"UserByDir('save\\\\user_1')", "Bob"},
        {"ActUser()", "Bob"},
        {"UserByDir('..\\\\save\\\\user_0')", "nil"},
        {"UserByDir('/tmp')", "nil"},
    });
}

TEST_F(SaveGameFunctions, SavesOutsideTheUsersDirectoryAreRefused)
{
    ASSERT_EQ(Eval("CreateUser('Ann')"), "save\\user_0");
    ExpectValues({
        {"SaveGame('t', '..\\\\x')", "nil"},
        {"SaveGame('t', '/tmp/x.sav')", "nil"},
        {"SaveGame('t', 'save\\\\..\\\\..\\\\x.sav')", "nil"},
        {"LoadGame('..\\\\x')", "nil"},
        {"LoadGame()", "nil"}, // no save yet
    });
    for (const auto& e : std::filesystem::recursive_directory_iterator(roots.Base()))
        EXPECT_FALSE(e.is_regular_file() && e.path().filename() != "name") << e.path();
}

TEST_F(SaveGameFunctions, GameInfoFallsBackToTheSaveFile)
{
    ASSERT_EQ(Eval("SaveGame('My title')"), "1");
    ExpectValues({
        {"GetGameInfo('save\\\\save_0000.sav').name", "My title"},
        {"GetGameInfo('save\\\\save_0000.sav').year >= 2024", "true"},
        {"SaveGame('gme.autoSave', 'save\\\\auto_save.sav', 1)", "1"},
        {"GetGameInfo('save\\\\auto_save.sav').name ~= nil", "true"},
    });
    std::filesystem::remove(roots.Base() / "save" / "save" / "save_0000.inf");
    ExpectValues({
        {"GetGameInfo('save\\\\save_0000.sav').name", "save_0000"},
        {"GetGameInfo('save\\\\save_0000.sav').mon ~= nil", "true"},
        {"GetGameInfo('save\\\\none.sav').name", "none"},
        {"GetGameInfo('save\\\\none.sav').time", "nil"},
    });
}

} // namespace
