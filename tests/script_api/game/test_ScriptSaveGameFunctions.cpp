// The save-game and user script functions: their argument errors, the users they make and find,
// and saves that leave the save directory refused with nothing written.
#include "../ScriptApiTestUtil.h"

#include <filesystem>

#include "TestUtil.h"

#include "RootsUtil.h"
#include "actors/ActorsSubsystem.h"
#include "core/engine/GameFlowPort.h"
#include "game/Game.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/TextureRegistry.h"
#include "location/Location.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "tests/graphics/BackgroundFixtures.h"
#include "tests/graphics/RecordingDevice.h"

namespace {

class SaveGameFunctions : public scriptapitest::ScriptApiFixture {
protected:
    void SetUp() override
    {
        scriptapitest::ScriptApiFixture::SetUp();
        ports::SetGameFlowPort(&game);
        ports::SetObjectsPort(&objects);
        ports::SetActorsPort(&actors);
        game.LoadRules(); // no rules file: the save directory "save"
    }
    void TearDown() override
    {
        game.Free();
        ports::SetActorsPort(nullptr);
        ports::SetObjectsPort(nullptr);
        ports::SetGameFlowPort(nullptr);
        scriptapitest::ScriptApiFixture::TearDown();
    }
    // A game to save: a small location loaded, with a hero the camera follows (without a
    // location, or without a hero, a save is refused).
    void StartAGame()
    {
        ASSERT_TRUE(scriptapitest::WriteSmallLocation("."));
        testutil::WriteFile("data/actors/h.hero", "(walkSpeed 80)\n");
        ASSERT_EQ(Run(scriptapitest::kLoadSmallLocation), 0);
        Location* location = static_cast<const LocationHost&>(game).ActiveLocation();
        ASSERT_NE(location, nullptr);
        auto* registry = dynamic_cast<ObjectRegistry*>(location->objects.get());
        ASSERT_NE(registry, nullptr);
        GameObject* hero = CreateGameObject(*registry, "data\\actors\\h.hero", nullptr, true, nullptr);
        ASSERT_NE(hero, nullptr);
        location->camera.targetId = hero->scriptId;
    }

    testutil::ScopedRoots roots;
    ObjectsSubsystem objects;
    ActorsSubsystem actors;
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
        {"SaveScreenToFile('t.tga', 100000, 100000)", "SaveScreenToFile", 2},
        {"SaveScreenToFile('t.tga', 64, -1)", "SaveScreenToFile", 3},
        {"SaveScreenToFile('t.tga', 0/0, 1)", "SaveScreenToFile", 2},
    });
    EXPECT_FALSE(std::filesystem::exists("t.tga"));
    EXPECT_FALSE(game.Saves().UserName());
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

TEST_F(SaveGameFunctions, WithoutAGameNothingIsSaved)
{
    // No location loaded: a save, numbered or named, would hold no game. Refused, nothing written
    // (no save number taken either).
    ASSERT_EQ(Eval("CreateUser('Ann')"), "save\\user_0");
    ExpectValues({{"SaveGame('t')", "nil"}, {"SaveGame('t', 'named.sav')", "nil"}});
    for (const auto& e : std::filesystem::recursive_directory_iterator(roots.Base()))
        EXPECT_FALSE(e.is_regular_file() && e.path().filename() != "name") << e.path();
}

TEST_F(SaveGameFunctions, GameInfoFallsBackToTheSaveFile)
{
    StartAGame();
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

// The scripts list the saves the way they name them (GetSaveDir's path): the listing reads the
// save directory below the save root, every name shows, half-written files do not, and nothing
// outside the save and game directories is listed.
TEST_F(SaveGameFunctions, ListingsOfTheSaveDirectoryShowEverySave)
{
    ASSERT_EQ(Eval("CreateUser('Ann')"), "save\\user_0");
    StartAGame();
    ASSERT_EQ(Eval("SaveGame('first')"), "1");
    ASSERT_EQ(Eval("SaveGame('mine', 'my game.sav')"), "1");
    const std::filesystem::path user = roots.Base() / "save" / "save" / "user_0";
    testutil::WriteFile(user / "x.sav.kesh-tmp.AbC123", "half");
    testutil::TempDir outside;
    testutil::WriteFile(outside / "secret.sav", "s");
    testutil::WriteFile(roots.Base() / "beside.sav", "s"); // beside the game and save directories
    std::filesystem::create_directory_symlink(outside.path(), user / "out");
    const std::string absolute = "Sorted(GetFilesList('" + outside.path().string() + "/*.sav'))";
    ASSERT_EQ(Run("function Sorted(t) table.sort(t) return table.concat(t, ',') end"), 0);
    ExpectValues({
        {"Sorted(GetFilesList(GetSaveDir() .. '*.sav'))", "my game.sav,save_0000.sav"},
        {"Sorted(GetFilesList('SAVE\\\\User_0\\\\*.SAV'))", "my game.sav,save_0000.sav"},
        {"Sorted(GetFilesList(GetSaveDir(0) .. '*', 1))", "user_0"},
        {"Sorted(GetFilesList(GetSaveDir() .. '*'))", "my game.inf,my game.sav,name,save_0000.inf,save_0000.sav"},
        {"GetFilesList(GetSaveDir() .. 'save_0000.sav', 0, 1)[1].time > 0", "true"},
        {"GetFilesList(GetSaveDir() .. 'save_0000.sav', 0, 1)[1].size > 0", "true"},
        {"GetFilesList(GetSaveDir() .. 'name', 0, 1)[1].size", "3"},
        {"Sorted(GetFilesList(GetSaveDir() .. '*.none'))", ""},
        // Refused: out of the game directory, through a link leading out, an absolute path.
        {"Sorted(GetFilesList('..\\\\*.sav'))", ""},
        {"Sorted(GetFilesList('save\\\\..\\\\..\\\\*.sav'))", ""},
        {"Sorted(GetFilesList('save\\\\user_0\\\\..\\\\..\\\\..\\\\*.sav'))", ""},
        {"Sorted(GetFilesList('save\\\\user_0\\\\out\\\\*.sav'))", ""},
        {absolute.c_str(), ""},
    });
}

// A save's picture is shown by its script path: a sprite of it reads the file in the save
// directory; a path that leads out of it finds nothing there.
TEST_F(SaveGameFunctions, ASpriteShowsTheSavesPicture)
{
    ports::SetGraphicsPort(&GraphicsSubsystem());
    RecordingDevice device{8, 1024, 768};
    ASSERT_EQ(Eval("CreateUser('Ann')"), "save\\user_0");
    testutil::WriteFile(roots.Base() / "save" / "save" / "user_0" / "one_image.tga",
                        bkgfix::ColourTga(4, 2, [](int, int) { return 0u; }));
    testutil::WriteFile(roots.Game("one_image.tga"), bkgfix::ColourTga(8, 8, [](int, int) { return 0u; }));
    testutil::WriteFile(roots.Base() / "one_image.tga", bkgfix::ColourTga(2, 2, [](int, int) { return 0u; }));
    ASSERT_EQ(Run("s = CreateSprite(GetSaveDir() .. 'one_image.tga')\n"
                  "t = CreateSprite('save\\\\..\\\\..\\\\one_image.tga')\n"
                  "u = CreateSprite() SprLoad(u, 'one_image.tga;' .. GetSaveDir() .. 'one_image.tga')\n"
                  "ReloadAllTextures()"),
              0);
    ExpectValues({
        {"SprWidth(s) .. 'x' .. SprHeight(s)", "4x2"},
        {"SprWidth(t)", "0"},
        {"SprWidth(u, 0) .. ' ' .. SprWidth(u, 1)", "8 4"}, // the game directory's, then the save's
    });
    ASSERT_EQ(Run("s, t, u = nil, nil, nil collectgarbage()"), 0);
    textureRegistry.Clear();
    ports::SetGraphicsPort(nullptr);
}

} // namespace
