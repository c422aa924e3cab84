// Save games and user profiles: the numbering of users and saves, the user list, which
// directories count as users, the save directory's forms, the info file, and what a save refuses
// or keeps when it cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FifoUtil.h"
#include "GameFlowTestUtil.h"
#include "OpenWatchUtil.h"
#include "RootsUtil.h"
#include "actors/Actor.h"
#include "actors/ActorsSubsystem.h"
#include "core/engine/Console.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/ObjectsPort.h"
#include "game/Game.h"
#include "game/save/GameInfo.h"
#include "game/save/GameState.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "scene/ActorsPort.h"
#include "scene/ObjectState.h"
#include "tools/game/RulesGenerator.h"

namespace fs = std::filesystem;

namespace {

std::string LatestConsoleLine()
{
    const char* line = console.Output().Count() > 0 ? console.Output().Get(0) : nullptr;
    return line ? line : "";
}

class SaveGames : public ::testing::Test {
protected:
    void SetUp() override
    {
        console.Init(64, 16384);
        game.LoadRules(); // no rules file: the save directory "save"
    }
    void TearDown() override
    {
        game.Free();
        if (playing_) {
            ports::SetActorsPort(nullptr);
            ports::SetGameFlowPort(nullptr);
            ports::SetObjectsPort(nullptr);
        }
        console.Free();
    }

    // A game to save (a save holds a game): location a of the game-flow tests, with a hero of
    // his own definition that its camera follows.
    void Play()
    {
        ports::SetObjectsPort(&objects);
        ports::SetGameFlowPort(&game);
        ports::SetActorsPort(&actors);
        playing_ = true;
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(gameflowtest::SmallLocation("a"), roots.Game("").string(), &error)) << error;
        testutil::WriteFile(roots.Game("data") / "actors" / "h.hero", "(walkSpeed 80)\n");
        Location* a = game.CreateNewLocation(gameflowtest::kA, 0, 0);
        ASSERT_NE(a, nullptr);
        GameObject* hero = CreateGameObject(*dynamic_cast<ObjectRegistry*>(a->objects.get()), "data\\actors\\h.hero",
                                            nullptr, true, nullptr);
        ASSERT_NE(hero, nullptr);
        a->camera.targetId = hero->scriptId;
    }
    // The save a load of the newest one (no file named) takes: the file it loaded, or the one it
    // names when it refuses it.
    std::string NewestLoaded()
    {
        console.Clear();
        if (gameflowtest::LoadNow(game, std::nullopt))
            return game.savedGame.FileName() ? fs::path(*game.savedGame.FileName()).filename().string() : "?";
        const std::string line = LatestConsoleLine();
        const std::size_t open = line.find('"'), close = line.find('"', open + 1);
        if (open == std::string::npos || close == std::string::npos) return line;
        const std::string path = line.substr(open + 1, close - open - 1);
        return path.substr(path.find_last_of('\\') + 1);
    }

    // The native save directory.
    fs::path Saves() const { return roots.Base() / "save" / "save"; }
    void MakeUser(const std::string& entry, const std::string& nameFile)
    {
        fs::create_directories(Saves() / entry);
        testutil::WriteFile(Saves() / entry / "name", nameFile);
    }

    testutil::ScopedRoots roots;
    Game game;
    ObjectsSubsystem objects;
    ActorsSubsystem actors;
    bool playing_ = false;
};

TEST_F(SaveGames, SaveDirectoryFormsFollowTheCurrentUser)
{
    EXPECT_EQ(game.Saves().GetSaveDir(true), "save\\");
    EXPECT_EQ(game.Saves().GetSaveDir(false), "save\\");
    ASSERT_EQ(game.Saves().CreateUser("Ann", true), std::optional<std::string>("save\\user_0"));
    EXPECT_EQ(game.Saves().GetSaveDir(true), "save\\user_0\\");
    EXPECT_EQ(game.Saves().GetSaveDir(false), "save\\");
    EXPECT_EQ(game.Saves().UserName(), std::optional<std::string>("Ann"));

    // A nested rules directory keeps its own name.
    std::string error;
    ASSERT_TRUE(WriteRulesFile({{"saveDir", {"profiles/main"}}}, Game::kRulesPath, roots.Game("").string(), &error))
        << error;
    game.LoadRules();
    EXPECT_EQ(game.Saves().GetSaveDir(false), "profiles\\main\\");
    EXPECT_TRUE(fs::is_directory(roots.Base() / "save" / "profiles" / "main"));
}

TEST_F(SaveGames, UsersTakeTheFirstFreeNumber)
{
    EXPECT_EQ(game.Saves().CreateUser("Ann", false), std::optional<std::string>("save\\user_0"));
    EXPECT_EQ(game.Saves().CreateUser("Bob", false), std::optional<std::string>("save\\user_1"));
    EXPECT_EQ(testutil::ReadFile(Saves() / "user_1" / "name"), "Bob");
    EXPECT_FALSE(game.Saves().UserName()) << "makeCurrent clear: no user current";
    fs::remove_all(Saves() / "user_0");
    EXPECT_EQ(game.Saves().CreateUser("Cid", true), std::optional<std::string>("save\\user_0"));
    EXPECT_EQ(game.Saves().UserDir(), std::optional<std::string>("save\\user_0"));

    // Any entry takes a number, a plain file too; with every number taken there is no user.
    for (int n = 2; n <= 9998; ++n) testutil::WriteFile(Saves() / ("user_" + std::to_string(n)), "");
    EXPECT_FALSE(game.Saves().CreateUser("Dan", false));
    EXPECT_EQ(game.Saves().UserName(), std::optional<std::string>("Cid")) << "the current user stays";
}

// A user's folder ("user_<n>") whose name cannot be read is still the user's, by its folder's
// name; another folder without a name is no user.
TEST_F(SaveGames, OnlyDirectoriesDirectlyInsideTheSaveDirectoryAreUsers)
{
    MakeUser("user_0", "Ann\nsecond line");
    MakeUser("user_1", "");
    fs::create_directories(Saves() / "user_2");
    MakeUser("user_0/inner", "Nested");
    testutil::WriteFile(Saves() / "plain", "not a directory");
    fs::create_directories(roots.Base() / "save" / "outside");
    testutil::WriteFile(roots.Base() / "save" / "outside" / "name", "Eve");
    const struct {
        const char* dir;
        const char* name; // null: no user
    } cases[] = {
        {"save\\user_0", "Ann"},          {"user_0", "Ann"},          {"SAVE\\USER_0", "Ann"},
        {"save/user_0/", "Ann"},          {"save\\user_1", "user_1"}, // empty name file
        {"save\\user_2", "user_2"},                                   // no name file
        {"save\\user_0\\inner", nullptr},                             // not directly inside
        {"save\\plain", nullptr},         {"save", nullptr},          {"..\\outside", nullptr},
        {"save\\..\\outside", nullptr},   {"outside", nullptr},       {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> name = game.Saves().UserByDir(c.dir, true);
        if (c.name)
            EXPECT_EQ(name, std::optional<std::string>(c.name)) << c.dir;
        else
            EXPECT_FALSE(name) << c.dir;
    }
    const std::string absolute = (roots.Base() / "save" / "outside").string();
    EXPECT_FALSE(game.Saves().UserByDir(absolute, true));
    EXPECT_EQ(game.Saves().UserDir(), std::optional<std::string>("save\\user_2")) << "the last user found";
}

TEST_F(SaveGames, UserListSkipsNamelessDirectoriesAndCanLeaveOutTheCurrentUser)
{
    MakeUser("user_0", "Ann");
    MakeUser("user_1", "");
    MakeUser("user_2", "Bob");
    MakeUser("user_3", "Cid");
    MakeUser("other", "");
    ASSERT_TRUE(game.Saves().UserByDir("SAVE\\User_2", true));

    std::vector<UserEntry> all;
    EXPECT_EQ(game.Saves().GetUsersList(all, false), 4);
    std::vector<std::string> names;
    for (const UserEntry& u : all) names.push_back(u.name + "@" + u.directory);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ann@save\\user_0", "Bob@save\\user_2", "Cid@save\\user_3",
                                               "user_1@save\\user_1"}));

    std::vector<UserEntry> others{UserEntry{"kept", "x"}};
    EXPECT_EQ(game.Saves().GetUsersList(others, true), 3);
    ASSERT_EQ(others.size(), 4u) << "entries are appended";
    std::vector<std::string> otherNames;
    for (std::size_t i = 1; i < others.size(); ++i) otherNames.push_back(others[i].name);
    std::sort(otherNames.begin(), otherNames.end());
    EXPECT_EQ(otherNames, (std::vector<std::string>{"Ann", "Cid", "user_1"}));
}

// A profile whose name file was damaged from outside keeps its folder and its saves: found by
// the folder's name, the console saying what was damaged; a name file that leads out of the save
// directory, or a FIFO, is not opened.
TEST_F(SaveGames, AProfileWhoseNameCannotBeReadStaysThePlayers)
{
    fs::create_directories(roots.Base() / "elsewhere");
    testutil::WriteFile(roots.Base() / "elsewhere" / "secret", "Mallory");
    const struct {
        const char* entry;
        const char* damage; // what the console says of the name file
    } cases[] = {
        {"user_0", "holds no name"}, // empty
        {"user_1", "is missing"},    // no name file
        {"user_2", "leads out of the save directory"},
        {"user_3", "is not a regular file"}, // a FIFO
        {"user_4", "holds no name"},         // a zero byte first
    };
    MakeUser("user_0", "");
    fs::create_directories(Saves() / "user_1");
    fs::create_directories(Saves() / "user_2");
    fs::create_symlink(roots.Base() / "elsewhere" / "secret", Saves() / "user_2" / "name");
    fs::create_directories(Saves() / "user_3");
    testutil::ScopedFifo fifo(Saves() / "user_3" / "name");
    ASSERT_TRUE(fifo.Made());
    MakeUser("user_4", std::string("\0Ann", 4));
    testutil::OpenWatch watch(roots.Base() / "elsewhere");
    ASSERT_TRUE(watch.Watching());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        testutil::WriteFile(Saves() / c.entry / "save_0000.sav", "a save");
        const std::string dir = std::string("save\\") + c.entry;
        EXPECT_EQ(game.Saves().UserByDir(dir, true), std::optional<std::string>(c.entry));
        EXPECT_EQ(game.Saves().UserDir(), std::optional<std::string>(dir));
        EXPECT_EQ(game.Saves().GetSaveDir(true), dir + "\\") << "its saves are where they were";
        EXPECT_NE(LatestConsoleLine().find(c.damage), std::string::npos) << LatestConsoleLine();
        EXPECT_NE(LatestConsoleLine().find(dir), std::string::npos) << LatestConsoleLine();
    }
    std::vector<UserEntry> users;
    EXPECT_EQ(game.Saves().GetUsersList(users, false), 5);
    EXPECT_EQ(watch.Opened(), std::vector<std::string>()) << "the file outside was opened";
    EXPECT_FALSE(fifo.Rescued());
    // Nothing was made over them: the name files are as they were.
    EXPECT_EQ(testutil::ReadFile(Saves() / "user_0" / "name"), "");
    EXPECT_FALSE(fs::exists(Saves() / "user_1" / "name"));
    EXPECT_TRUE(fs::is_symlink(Saves() / "user_2" / "name"));
    EXPECT_TRUE(fifo.StillThere());
}

TEST_F(SaveGames, NewSavesTakeTheFirstFreeNumberOfTheUser)
{
    EXPECT_EQ(game.Saves().NewSaveName(), std::optional<std::string>("save\\save_0000.sav"));
    ASSERT_TRUE(game.Saves().CreateUser("Ann", true));
    const fs::path dir = Saves() / "user_0";
    testutil::WriteFile(dir / "save_0000.sav", "");
    testutil::WriteFile(dir / "save_0002.sav", "");
    EXPECT_EQ(game.Saves().NewSaveName(), std::optional<std::string>("save\\user_0\\save_0001.sav"));
    for (int n = 0; n <= 9998; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "save_%04d.sav", n);
        testutil::WriteFile(dir / name, "");
    }
    EXPECT_FALSE(game.Saves().NewSaveName());
}

TEST(SaveGameInfo, RoundTripsAndReadsShortAndLongFiles)
{
    GameInfo info;
    info.time = 0xFFFFFFF0u; // past 2038: the time is unsigned
    info.flags = GameInfo::kLocalisedTitle;
    info.title = "gme.autoSave";
    const std::string bytes = info.Encode();
    EXPECT_EQ(bytes.size(), 12u + 12u + 1u);
    EXPECT_EQ(bytes.back(), '\0');
    GameInfo back;
    ASSERT_TRUE(back.Decode(bytes));
    EXPECT_EQ(back.time, 0xFFFFFFF0u);
    EXPECT_TRUE(back.TitleIsKey());
    EXPECT_EQ(back.title, std::optional<std::string>("gme.autoSave"));

    GameInfo empty;
    empty.title = "";
    EXPECT_EQ(empty.Encode().size(), 13u) << "an empty title keeps its zero byte";
    GameInfo none;
    EXPECT_EQ(none.Encode().size(), 12u);
    ASSERT_TRUE(back.Decode(none.Encode()));
    EXPECT_FALSE(back.title);

    const std::string header(12, '\0');
    const struct {
        std::string bytes;
        bool read;
        const char* title; // null: none
    } cases[] = {
        {std::string(11, '\x01'), false, nullptr},
        {header + "abc", true, "abc"}, // no zero byte: the title ends with the file
        {header + std::string("ab\0cd", 5), true, "ab"},
        {header + std::string(300, 'x') + '\0', true, nullptr},
    };
    for (const auto& c : cases) {
        GameInfo read;
        read.time = 7;
        EXPECT_EQ(read.Decode(c.bytes), c.read) << c.bytes.size();
        if (!c.read) {
            EXPECT_EQ(read.time, 7u) << "a short file changes nothing";
            continue;
        }
        ASSERT_TRUE(read.title);
        if (c.title)
            EXPECT_EQ(*read.title, c.title);
        else
            EXPECT_EQ(read.title->size(), GameInfo::kMaxTitle);
    }
}

TEST_F(SaveGames, InfoFileIsWrittenAndReadBack)
{
    const std::string path = (Saves() / "a.inf").string();
    GameInfo info;
    info.time = 1234567;
    info.title = "My game";
    ASSERT_TRUE(info.Write(path));
    GameInfo back;
    ASSERT_TRUE(back.Read(path));
    EXPECT_EQ(back.time, 1234567u);
    EXPECT_EQ(back.title, std::optional<std::string>("My game"));
    EXPECT_FALSE(back.Read((Saves() / "missing.inf").string()));
    // Another writer's title of any length is cut to what the reader takes, however long the file.
    testutil::WriteFile(Saves() / "long.inf",
                        info.Encode().substr(0, GameInfo::kHeaderBytes) + std::string(200000, 'x'));
    ASSERT_TRUE(back.Read((Saves() / "long.inf").string()));
    EXPECT_EQ(back.title, std::optional<std::string>(std::string(GameInfo::kMaxTitle, 'x')));
    EXPECT_EQ(SaveInfoPath("/x/save_0001.sav"), "/x/save_0001.inf");
    EXPECT_EQ(SavePicturePath("/x.y/save"), "/x.y/save_image.tga");
}

TEST_F(SaveGames, SavesStayInTheCurrentUsersDirectory)
{
    ASSERT_TRUE(game.Saves().CreateUser("Ann", true));
    ASSERT_TRUE(game.Saves().CreateUser("Bob", false));
    const std::string absolute = (Saves() / "user_0" / "abs.sav").string();
    for (const std::string& path :
         {std::string("..\\x.sav"), std::string("..\\..\\x.sav"), absolute, std::string("C:\\x.sav"),
          std::string("save\\user_1\\x.sav"), std::string("save\\x.sav"), std::string("save\\user_0\\sub\\x.sav"),
          std::string("data\\x.sav"), std::string("")}) {
        EXPECT_FALSE(gameflowtest::SaveNow(game, path, "t", false)) << path;
        EXPECT_NE(LatestConsoleLine().find("SaveGame"), std::string::npos) << path;
    }
    std::vector<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(roots.Base()))
        if (e.is_regular_file() && e.path().filename() != "name") written.push_back(e.path().string());
    EXPECT_TRUE(written.empty()) << written.front();
}

TEST_F(SaveGames, SaveWritesTheStateAndInfoAndAFailedOneKeepsTheOldSave)
{
    ASSERT_TRUE(game.Saves().CreateUser("Ann", true));
    Play();
    const fs::path dir = Saves() / "user_0";
    ASSERT_TRUE(gameflowtest::SaveNow(game, "save\\user_0\\save_0000.sav", "First", false));
    const std::string first = testutil::ReadFile(dir / "save_0000.sav");
    EXPECT_FALSE(first.empty());
    GameInfo info;
    ASSERT_TRUE(info.Read((dir / "save_0000.inf").string()));
    EXPECT_EQ(info.title, std::optional<std::string>("First"));
    EXPECT_FALSE(info.TitleIsKey());
    EXPECT_NE(info.time, 0u);
    EXPECT_TRUE(gameflowtest::SaveNow(game, "save_0001.sav", "gme.autoSave", true))
        << "a bare name: the user's directory";
    ASSERT_TRUE(info.Read((dir / "save_0001.inf").string()));
    EXPECT_TRUE(info.TitleIsKey());

    // The info file cannot be replaced (a directory stands in its place): nothing of the set
    // changes and the save reports the failure.
    fs::remove(dir / "save_0000.inf");
    fs::create_directories(dir / "save_0000.inf");
    game.AddTrnAvailable("Other", "data\\other.trn", nullptr);
    const std::size_t available = game.Available().size();
    EXPECT_FALSE(gameflowtest::SaveNow(game, "save\\user_0\\save_0000.sav", "Second", false));
    EXPECT_EQ(testutil::ReadFile(dir / "save_0000.sav"), first);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".kesh-"), std::string::npos) << e.path();

    // A damaged save is refused and the game state stays as it was.
    testutil::WriteFile(dir / "bad.sav", first.substr(0, first.size() / 2));
    EXPECT_FALSE(gameflowtest::LoadNow(game, std::string("save\\user_0\\bad.sav")));
    EXPECT_NE(LatestConsoleLine().find("LoadGame"), std::string::npos);
    EXPECT_FALSE(gameflowtest::LoadNow(game, std::string("..\\bad.sav")));
    EXPECT_FALSE(gameflowtest::LoadNow(game, std::string("save\\user_0\\missing.sav")));
    EXPECT_EQ(game.Available().size(), available) << "the running game untouched";
    // With no game, a save is refused in its turn and writes nothing.
    game.Free();
    EXPECT_FALSE(gameflowtest::SaveNow(game, "nothing.sav", "Nothing", false));
    EXPECT_NE(LatestConsoleLine().find("there is no game to save"), std::string::npos) << LatestConsoleLine();
    EXPECT_FALSE(fs::exists(dir / "nothing.sav"));
}

// A save written by the save writer's thread (the automatic save's way): it holds what a save made
// at once would have written at that moment, a look for the newest save or another save right
// after finds it in place, and a set that cannot be written keeps the old one and is told on the
// console by the next frames.
TEST_F(SaveGames, ABackgroundSaveWritesWhatASaveWritesAndIsWaitedFor)
{
    ASSERT_TRUE(game.Saves().CreateUser("Ann", true));
    Play();
    const fs::path dir = Saves() / "user_0";
    game.AddTrnAvailable("Meadow", "data\\meadow.trn", nullptr);
    const auto background = [](const char* path) {
        ::SaveGames::SaveRequest save{path, std::string("gme.autoSave"), true};
        save.background = true;
        return save;
    };
    ASSERT_TRUE(game.Saves().RequestSave(background("auto_save"), false));
    // The newest save, looked for right away, is the new set (the look waits for the writer),
    // named with the extension every save's file gets.
    EXPECT_EQ(NewestLoaded(), "auto_save.sav");
    // Of the game loaded: the background save and one made at once right after hold the same.
    ASSERT_TRUE(game.Saves().RequestSave(background("auto_save"), false));
    ASSERT_TRUE(gameflowtest::SaveNow(game, "save_0000.sav", "First", false));
    EXPECT_EQ(testutil::ReadFile(dir / "auto_save.sav"), testutil::ReadFile(dir / "save_0000.sav"));
    GameInfo info;
    ASSERT_TRUE(info.Read((dir / "auto_save.inf").string()));
    EXPECT_TRUE(info.TitleIsKey());
    EXPECT_EQ(info.title, std::optional<std::string>("gme.autoSave"));

    // Another background save that cannot replace the info file (a directory stands in its
    // place): the old set stays whole, no temporary is left, and a frame tells the failure.
    const std::string before = testutil::ReadFile(dir / "auto_save.sav");
    fs::remove(dir / "auto_save.inf");
    fs::create_directories(dir / "auto_save.inf");
    game.AddTrnAvailable("Ruins", "data\\ruins.trn", nullptr);
    console.Clear();
    ASSERT_TRUE(game.Saves().RequestSave(background("auto_save.sav"), false));
    for (int frame = 0; frame < 20000 && LatestConsoleLine().find("auto_save.sav") == std::string::npos; ++frame) {
        game.Update();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_NE(LatestConsoleLine().find("SaveGame: \"auto_save.sav\" not saved"), std::string::npos)
        << LatestConsoleLine();
    EXPECT_EQ(testutil::ReadFile(dir / "auto_save.sav"), before);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".kesh-"), std::string::npos) << e.path();

    // A path outside the user's save directory is refused at once.
    EXPECT_FALSE(game.Saves().RequestSave(background("..\\outside.sav"), false));
}

// A save whose asker waits (a script task's): it is made at once and written by the save writer's
// thread, and its answer, taken once the set is in place, is the save's, given once to its own
// asker even when another save came after it.
TEST_F(SaveGames, ASaveWhoseAskerWaitsAnswersOnceTheSetIsInPlace)
{
    ASSERT_TRUE(game.Saves().CreateUser("Ann", true));
    Play();
    const fs::path dir = Saves() / "user_0";
    game.AddTrnAvailable("Meadow", "data\\meadow.trn", nullptr);
    const auto answer = [&](std::uint64_t ticket) {
        std::optional<bool> saved;
        for (int frame = 0; frame < 20000 && !(saved = game.Saves().Answer(ticket)); ++frame)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        return saved;
    };
    const auto ask = [&](const char* path, const char* title) {
        const std::optional<::SaveGames::Ticket> ticket =
            game.Saves().RequestSave(::SaveGames::SaveRequest{path, std::string(title)}, true);
        EXPECT_TRUE(ticket && !ticket->waits) << path;
        return ticket ? ticket->id : 0;
    };

    const std::uint64_t one = ask("one.sav", "One");
    EXPECT_EQ(answer(one), std::optional<bool>(true));
    GameInfo info;
    ASSERT_TRUE(info.Read((dir / "one.inf").string()));
    EXPECT_EQ(info.title, std::optional<std::string>("One"));
    ASSERT_TRUE(gameflowtest::SaveNow(game, "same.sav", "Same", false));
    EXPECT_EQ(testutil::ReadFile(dir / "one.sav"), testutil::ReadFile(dir / "same.sav"));
    EXPECT_EQ(game.Saves().Answer(one), std::optional<bool>(false)) << "an answer is given once";

    // The second save waits for the first; the first's answer stays for its asker. The third
    // cannot replace its info file (a directory stands in its place).
    fs::create_directories(dir / "three.inf");
    console.Clear();
    const std::uint64_t two = ask("two.sav", "Two");
    const std::uint64_t three = ask("three.sav", "Three");
    EXPECT_EQ(answer(three), std::optional<bool>(false));
    EXPECT_NE(LatestConsoleLine().find("SaveGame: \"three.sav\" not saved"), std::string::npos) << LatestConsoleLine();
    EXPECT_EQ(answer(two), std::optional<bool>(true));
    EXPECT_TRUE(fs::exists(dir / "two.sav"));
    EXPECT_FALSE(fs::exists(dir / "three.sav"));
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".kesh-"), std::string::npos) << e.path();

    // A path outside the user's save directory is refused at once.
    EXPECT_FALSE(game.Saves().RequestSave(::SaveGames::SaveRequest{"..\\outside.sav", std::string("t")}, true));
}

TEST_F(SaveGames, NewestSaveIsFoundAmongStrictlyNewerTimes)
{
    ASSERT_TRUE(game.Saves().CreateUser("Ann", true));
    EXPECT_NE(NewestLoaded().find("there is no save to load"), std::string::npos);
    const fs::path dir = Saves() / "user_0";
    const auto stamp = fs::file_time_type::clock::now();
    const struct {
        const char* name;
        int secondsAgo;
    } files[] = {{"save_0000.sav", 50}, {"auto_save.sav", 10}, {"save_0001.sav", 10}, {"save_0002.sav", 90}};
    for (const auto& f : files) {
        testutil::WriteFile(dir / f.name, "x");
        fs::last_write_time(dir / f.name, stamp - std::chrono::seconds(f.secondsAgo));
    }
    fs::create_directories(dir / "dir.sav");
    testutil::WriteFile(dir / "save_0003.sav.kesh-tmp.ABCDEF", "x");
    EXPECT_EQ(NewestLoaded(), "auto_save.sav");
}

TEST_F(SaveGames, ASaveNeverReplacesTheProfileOrAFileThatIsNoSave)
{
    // A save's own file ends in ".sav": a name without it gets it, so the user's profile ("name")
    // and other files beside the saves stay as they are.
    ASSERT_TRUE(game.Saves().CreateUser("Ann", true));
    Play();
    const fs::path dir = Saves() / "user_0";
    testutil::WriteFile(dir / "notes.txt", "mine");
    const struct {
        const char* path;
        const char* written;
    } cases[] = {{"name", "name.sav"},
                 {"save\\user_0\\name", "name.sav"},
                 {"notes.txt", "notes.txt.sav"},
                 {"UPPER.SAV", "UPPER.SAV"},
                 {"plain", "plain.sav"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(gameflowtest::SaveNow(game, c.path, "t", false));
        EXPECT_TRUE(fs::is_regular_file(dir / c.written));
    }
    EXPECT_EQ(testutil::ReadFile(dir / "name"), "Ann");
    EXPECT_EQ(testutil::ReadFile(dir / "notes.txt"), "mine");
    EXPECT_EQ(game.Saves().UserByDir("save\\user_0", false), std::optional<std::string>("Ann"));
    std::vector<UserEntry> users;
    EXPECT_EQ(game.Saves().GetUsersList(users, false), 1);
}

TEST_F(SaveGames, ATitleLongerThanTheInfoReaderTakesIsCutToWhatReadsBack)
{
    // 70,000 bytes of two-byte characters: the info file keeps the whole characters that fit in
    // 255 bytes, and reads back.
    ASSERT_TRUE(game.Saves().CreateUser("Ann", true));
    Play();
    std::string title;
    for (int i = 0; i < 35000; ++i) title += "\xC3\xA9";
    ASSERT_TRUE(gameflowtest::SaveNow(game, "long.sav", title.c_str(), false));
    GameInfo info;
    ASSERT_TRUE(info.Read((Saves() / "user_0" / "long.inf").string()));
    EXPECT_EQ(info.title, std::optional<std::string>(title.substr(0, 254)));
    EXPECT_NE(info.time, 0u);
}

TEST_F(SaveGames, ASaveNameTooLongForTheFileSystemFailsAndLeavesNothingBehind)
{
    ASSERT_TRUE(game.Saves().CreateUser("Ann", true));
    Play();
    const fs::path dir = Saves() / "user_0";
    ASSERT_TRUE(gameflowtest::SaveNow(game, "kept.sav", "kept", false));
    const std::string kept = testutil::ReadFile(dir / "kept.sav");
    EXPECT_FALSE(gameflowtest::SaveNow(game, std::string(260, 'n') + ".sav", "t", false));
    EXPECT_NE(LatestConsoleLine().find("SaveGame"), std::string::npos);
    // No journal, no temporary, and nothing for the next start to finish.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept.inf", "kept.sav", "name"}));
    EXPECT_EQ(testutil::ReadFile(dir / "kept.sav"), kept);
}

TEST_F(SaveGames, TheNewestOfSavesWrittenWithinOneSecondIsFound)
{
    // Four saves made within one second: their info files keep the time to the nanosecond. The
    // one listed last by the file system is made the newest (the first listed wins a tie of
    // whole seconds); one save has lost its info file and counts by its file's write time.
    ASSERT_TRUE(game.Saves().CreateUser("Ann", true));
    Play();
    const fs::path dir = Saves() / "user_0";
    for (const char* name : {"a.sav", "b.sav", "c.sav", "d.sav"})
        ASSERT_TRUE(gameflowtest::SaveNow(game, name, name, false));
    std::vector<std::string> listed;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".sav") listed.push_back(e.path().filename().string());
    ASSERT_EQ(listed.size(), 4u);
    const std::uint32_t second = 1800000000u;
    const auto fileTime = [](std::uint32_t s, std::uint32_t ns) {
        const auto since = std::chrono::seconds(s) + std::chrono::nanoseconds(ns);
        return std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(since));
    };
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const fs::path save = dir / listed[i];
        const std::uint32_t ns = 100000000u * static_cast<std::uint32_t>(i + 1);
        fs::last_write_time(save, fileTime(second, ns));
        const fs::path infoPath = fs::path(save).replace_extension(".inf");
        if (i == 1) {
            fs::remove(infoPath);
            continue;
        }
        GameInfo info;
        ASSERT_TRUE(info.Read(infoPath.string()));
        info.time = second;
        info.nanoseconds = ns;
        ASSERT_TRUE(info.Write(infoPath.string()));
    }
    EXPECT_EQ(NewestLoaded(), listed.back());
    // The save without its info file is the newest once its file is.
    fs::last_write_time(dir / listed[1], fileTime(second, 999999999u));
    EXPECT_EQ(NewestLoaded(), listed[1]);
}

TEST_F(SaveGames, SavesOfOneSecondKeepTheReservedWordZeroAndAreOrderedByTheirFiles)
{
    // The info file's third word is written 0; saves made within one second are told apart by
    // their files' write times, in any order the file system lists them. An old save that kept
    // its part of the second in the reserved word still counts by it.
    ASSERT_TRUE(game.Saves().CreateUser("Ann", true));
    Play();
    const fs::path dir = Saves() / "user_0";
    for (const char* name : {"p.sav", "q.sav", "r.sav"}) ASSERT_TRUE(gameflowtest::SaveNow(game, name, name, false));
    for (const char* name : {"p.inf", "q.inf", "r.inf"}) {
        const std::string bytes = testutil::ReadFile(dir / name);
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(bytes.substr(8, 4), std::string(4, '\0')) << name;
    }
    const std::uint32_t second = 1800000000u;
    const auto fileTime = [](std::uint32_t s, std::uint32_t ns) {
        const auto since = std::chrono::seconds(s) + std::chrono::nanoseconds(ns);
        return std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(since));
    };
    const struct {
        const char* newest;
        std::uint32_t p, q, r; // the files' times within the second (nanoseconds)
    } orders[] = {{"r.sav", 100, 200, 300}, {"p.sav", 900000000, 200, 300}, {"q.sav", 100, 999999999, 300}};
    for (const char* name : {"p", "q", "r"}) {
        GameInfo info;
        ASSERT_TRUE(info.Read((dir / (std::string(name) + ".inf")).string()));
        info.time = second;
        ASSERT_TRUE(info.Write((dir / (std::string(name) + ".inf")).string()));
    }
    for (const auto& order : orders) {
        fs::last_write_time(dir / "p.sav", fileTime(second, order.p));
        fs::last_write_time(dir / "q.sav", fileTime(second, order.q));
        fs::last_write_time(dir / "r.sav", fileTime(second, order.r));
        EXPECT_EQ(NewestLoaded(), order.newest);
    }
    // A file written in the next second (a slow disk) still counts within its info's second,
    // after the files written earlier in it.
    fs::last_write_time(dir / "q.sav", fileTime(second, 200));
    fs::last_write_time(dir / "p.sav", fileTime(second + 1, 5));
    EXPECT_EQ(NewestLoaded(), "p.sav");
    // An old save that kept its part of the second in the reserved word counts by it, whatever
    // its file's time.
    fs::last_write_time(dir / "p.sav", fileTime(second, 300));
    GameInfo old;
    ASSERT_TRUE(old.Read((dir / "q.inf").string()));
    old.nanoseconds = 950000000u;
    ASSERT_TRUE(old.Write((dir / "q.inf").string()));
    fs::last_write_time(dir / "q.sav", fileTime(second, 0));
    EXPECT_EQ(NewestLoaded(), "q.sav");
    old.nanoseconds = 100u;
    ASSERT_TRUE(old.Write((dir / "q.inf").string()));
    fs::last_write_time(dir / "q.sav", fileTime(second, 999999999u));
    EXPECT_EQ(NewestLoaded(), "p.sav");
}

TEST_F(SaveGames, ATakenSaveNumberIsAFileAndAnEmptyOneIsNoSave)
{
    // Two games on one profile: a number is taken by making its file, so the other game's next
    // number is another; an empty file (a number taken, no save written yet) is never the newest
    // save, and a number given back leaves nothing.
    ASSERT_TRUE(game.Saves().CreateUser("Ann", true));
    Play();
    const fs::path dir = Saves() / "user_0";
    ASSERT_TRUE(gameflowtest::SaveNow(game, "old.sav", "old", false));
    Game other;
    other.LoadRules();
    ASSERT_TRUE(other.Saves().UserByDir("save\\user_0", true));
    const std::optional<std::string> mine = game.Saves().NewSaveName(), theirs = other.Saves().NewSaveName();
    EXPECT_EQ(mine, std::optional<std::string>("save\\user_0\\save_0000.sav"));
    EXPECT_EQ(theirs, std::optional<std::string>("save\\user_0\\save_0001.sav"));
    EXPECT_TRUE(fs::exists(dir / "save_0000.sav"));
    EXPECT_EQ(NewestLoaded(), "old.sav");
    // The other game's save goes into its number (written here by this one: a save is a file).
    ASSERT_TRUE(gameflowtest::SaveNow(game, *theirs, "theirs", false));
    EXPECT_EQ(NewestLoaded(), "save_0001.sav");
    game.Saves().ReleaseSaveName(*mine);
    other.Saves().ReleaseSaveName(*theirs); // a save went into it: it stays
    EXPECT_FALSE(fs::exists(dir / "save_0000.sav"));
    EXPECT_TRUE(fs::exists(dir / "save_0001.sav"));
    other.Free();
}

TEST_F(SaveGames, ASaveHoldingNoGameIsRefusedAndTheRunningGameKept)
{
    // A check line that matches, and a body with no location to go to: an unknown first record,
    // or nothing but opening parentheses before the lists.
    ASSERT_TRUE(game.Saves().CreateUser("Ann", true));
    game.AddTrnAvailable("Here", "data\\here.trn", nullptr);
    const fs::path dir = Saves() / "user_0";
    const std::string lists = "(trnsAv\n (av \"data\\gone.trn\" \"Gone\" \"\")\n)\n";
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"unknown", "(unknownRecord 1)\n" + lists}, {"parentheses", std::string(200000, '(') + lists}, {"empty", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::WriteFile(dir / (std::string(c.name) + ".sav"), c.body + GameStateCheckLine(c.body));
        EXPECT_FALSE(gameflowtest::LoadNow(game, std::string(std::string("save\\user_0\\") + c.name + ".sav")));
        EXPECT_NE(LatestConsoleLine().find("LoadGame"), std::string::npos) << LatestConsoleLine();
        ASSERT_EQ(game.Available().size(), 1u);
        EXPECT_EQ(game.Available().front().name, "Here");
    }
}

// A hero whose record writes his life to a tenth, as saves once did: the game holds 0.04 and the
// file 0.0 (a later line of a key wins when it is read).
struct TenthsLifeState : ActorState {
    void Write(std::string& out, int indent) const override
    {
        ActorState::Write(out, indent);
        char line[64];
        std::snprintf(line, sizeof line, "%.1f %.1f", static_cast<double>(hp), static_cast<double>(maxHp));
        statefile::AppendKey(out, indent, "hp", line);
    }
};

class TenthsLifeHero : public GameObject {
public:
    TenthsLifeHero() { typeMask |= kTypeObject3D | kTypeActor; }
    std::uint32_t GetClassBit() const override { return kTypeActor; }
    void GetPosition(Vector3& out) const override { out = Vector3(); }
    std::unique_ptr<GameObjectState> CreateStateRecord() const override { return std::make_unique<TenthsLifeState>(); }
    void SaveState(GameObjectState& record) const override
    {
        auto& r = static_cast<TenthsLifeState&>(record);
        r.definitionFile = "data\\hero.object3d";
        r.hp = life;
        r.maxHp = 5.0f;
    }
    float life = 0.5f;
};

class SaveGameReadBack : public gameflowtest::GameWorld {};

// What a save writes is read back and put to the load's checks before it replaces the old save:
// a value the text keeps otherwise than the game held it (a life of 0.04 written as 0.0) refuses
// the save with the load's reason, and the old save stays.
TEST_F(SaveGameReadBack, ASaveWhoseTextTheLoadWouldRefuseIsNotWrittenAndTheOldSaveStays)
{
    game.LoadRules();
    ASSERT_TRUE(game.Saves().CreateUser("Ann", true));
    fs::create_directories(roots.Game("data"));
    testutil::WriteFile(roots.Game("data") / "hero.object3d", "(name \"Hero\")\n");
    Location* here = game.CreateNewLocation(gameflowtest::kA, 0, 0, nullptr, false);
    ASSERT_NE(here, nullptr);
    auto owned = std::make_unique<TenthsLifeHero>();
    TenthsLifeHero* hero = owned.get();
    static_cast<ObjectRegistry*>(here->objects.get())->Add(std::move(owned));
    here->camera.targetId = hero->id;

    const char* save = "save\\user_0\\low.sav";
    const fs::path file = roots.Base() / "save" / "save" / "user_0" / "low.sav";
    ASSERT_TRUE(gameflowtest::SaveNow(game, save, "Low", false)) << LatestConsoleLine();
    const std::string first = testutil::ReadFile(file);
    hero->life = 0.04f;
    EXPECT_FALSE(gameflowtest::SaveNow(game, save, "Low", false));
    EXPECT_NE(LatestConsoleLine().find("\"save\\user_0\\low.sav\" not saved: the camera follows the object"),
              std::string::npos)
        << LatestConsoleLine();
    EXPECT_NE(LatestConsoleLine().find("which has no life left"), std::string::npos) << LatestConsoleLine();
    EXPECT_EQ(testutil::ReadFile(file), first);
    EXPECT_FALSE(game.Saves().WhyNotLoadable(save).has_value()) << *game.Saves().WhyNotLoadable(save);
}

} // namespace
