// Save games and user profiles: the numbering of users and saves, the user list, which
// directories count as users, the save directory's forms, the info file, and what a save refuses
// or keeps when it cannot be written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "RootsUtil.h"
#include "core/engine/Console.h"
#include "game/Game.h"
#include "game/save/GameInfo.h"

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
        ASSERT_TRUE(game.SetSaveDir("save"));
    }
    void TearDown() override
    {
        game.Free();
        console.Free();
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
};

TEST_F(SaveGames, SaveDirectoryFormsFollowTheCurrentUser)
{
    EXPECT_EQ(game.GetSaveDir(true), "save\\");
    EXPECT_EQ(game.GetSaveDir(false), "save\\");
    ASSERT_EQ(game.CreateUser("Ann", true), std::optional<std::string>("save\\user_0"));
    EXPECT_EQ(game.GetSaveDir(true), "save\\user_0\\");
    EXPECT_EQ(game.GetSaveDir(false), "save\\");
    EXPECT_EQ(game.UserName(), std::optional<std::string>("Ann"));

    // A nested rules directory keeps its own name; without a save root there is no directory.
    ASSERT_TRUE(game.SetSaveDir("profiles/main"));
    EXPECT_EQ(game.GetSaveDir(false), "profiles\\main\\");
    EXPECT_TRUE(fs::is_directory(roots.Base() / "save" / "profiles" / "main"));
    EXPECT_FALSE(game.SetSaveDir("..\\out"));
    EXPECT_EQ(game.GetSaveDir(false), "profiles\\main\\") << "a refused directory changes nothing";
}

TEST_F(SaveGames, UsersTakeTheFirstFreeNumber)
{
    EXPECT_EQ(game.CreateUser("Ann", false), std::optional<std::string>("save\\user_0"));
    EXPECT_EQ(game.CreateUser("Bob", false), std::optional<std::string>("save\\user_1"));
    EXPECT_EQ(testutil::ReadFile(Saves() / "user_1" / "name"), "Bob");
    EXPECT_FALSE(game.UserName()) << "makeCurrent clear: no user current";
    fs::remove_all(Saves() / "user_0");
    EXPECT_EQ(game.CreateUser("Cid", true), std::optional<std::string>("save\\user_0"));
    EXPECT_EQ(game.UserDir(), std::optional<std::string>("save\\user_0"));

    // Any entry takes a number, a plain file too; with every number taken there is no user.
    for (int n = 2; n <= 9998; ++n) testutil::WriteFile(Saves() / ("user_" + std::to_string(n)), "");
    EXPECT_FALSE(game.CreateUser("Dan", false));
    EXPECT_EQ(game.UserName(), std::optional<std::string>("Cid")) << "the current user stays";
}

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
        {"save\\user_0", "Ann"},          {"user_0", "Ann"},         {"SAVE\\USER_0", "Ann"},
        {"save/user_0/", "Ann"},          {"save\\user_1", nullptr}, // empty name file
        {"save\\user_2", nullptr},                                   // no name file
        {"save\\user_0\\inner", nullptr},                            // not directly inside
        {"save\\plain", nullptr},         {"save", nullptr},         {"..\\outside", nullptr},
        {"save\\..\\outside", nullptr},   {"outside", nullptr},      {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> name = game.UserByDir(c.dir, true);
        if (c.name)
            EXPECT_EQ(name, std::optional<std::string>(c.name)) << c.dir;
        else
            EXPECT_FALSE(name) << c.dir;
    }
    const std::string absolute = (roots.Base() / "save" / "outside").string();
    EXPECT_FALSE(game.UserByDir(absolute, true));
    EXPECT_EQ(game.UserDir(), std::optional<std::string>("save\\user_0")) << "the last user found";
}

TEST_F(SaveGames, UserListSkipsNamelessDirectoriesAndCanLeaveOutTheCurrentUser)
{
    MakeUser("user_0", "Ann");
    MakeUser("user_1", "");
    MakeUser("user_2", "Bob");
    MakeUser("user_3", "Cid");
    ASSERT_TRUE(game.UserByDir("SAVE\\User_2", true));

    std::vector<UserEntry> all;
    EXPECT_EQ(game.GetUsersList(all, false), 3);
    std::vector<std::string> names;
    for (const UserEntry& u : all) names.push_back(u.name + "@" + u.directory);
    EXPECT_EQ(names, (std::vector<std::string>{"Ann@save\\user_0", "Bob@save\\user_2", "Cid@save\\user_3"}));

    std::vector<UserEntry> others{UserEntry{"kept", "x"}};
    EXPECT_EQ(game.GetUsersList(others, true), 2);
    ASSERT_EQ(others.size(), 3u) << "entries are appended";
    EXPECT_EQ(others[1].name, "Ann");
    EXPECT_EQ(others[2].name, "Cid");
}

TEST_F(SaveGames, NewSavesTakeTheFirstFreeNumberOfTheUser)
{
    EXPECT_EQ(game.NewSaveName(), std::optional<std::string>("save\\save_0000.sav"));
    ASSERT_TRUE(game.CreateUser("Ann", true));
    const fs::path dir = Saves() / "user_0";
    testutil::WriteFile(dir / "save_0000.sav", "");
    testutil::WriteFile(dir / "save_0002.sav", "");
    EXPECT_EQ(game.NewSaveName(), std::optional<std::string>("save\\user_0\\save_0001.sav"));
    for (int n = 0; n <= 9998; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "save_%04d.sav", n);
        testutil::WriteFile(dir / name, "");
    }
    EXPECT_FALSE(game.NewSaveName());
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
    EXPECT_EQ(SaveInfoPath("/x/save_0001.sav"), "/x/save_0001.inf");
    EXPECT_EQ(SavePicturePath("/x.y/save"), "/x.y/save_image.tga");
}

TEST_F(SaveGames, SavesStayInTheCurrentUsersDirectory)
{
    ASSERT_TRUE(game.CreateUser("Ann", true));
    ASSERT_TRUE(game.CreateUser("Bob", false));
    const std::string absolute = (Saves() / "user_0" / "abs.sav").string();
    for (const std::string& path :
         {std::string("..\\x.sav"), std::string("..\\..\\x.sav"), absolute, std::string("C:\\x.sav"),
          std::string("save\\user_1\\x.sav"), std::string("save\\x.sav"), std::string("save\\user_0\\sub\\x.sav"),
          std::string("data\\x.sav"), std::string("")}) {
        EXPECT_FALSE(game.SaveGame(path, "t", false)) << path;
        EXPECT_NE(LatestConsoleLine().find("SaveGame"), std::string::npos) << path;
    }
    std::vector<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(roots.Base()))
        if (e.is_regular_file() && e.path().filename() != "name") written.push_back(e.path().string());
    EXPECT_TRUE(written.empty()) << written.front();
}

TEST_F(SaveGames, SaveWritesTheStateAndInfoAndAFailedOneKeepsTheOldSave)
{
    ASSERT_TRUE(game.CreateUser("Ann", true));
    const fs::path dir = Saves() / "user_0";
    ASSERT_TRUE(game.SaveGame("save\\user_0\\save_0000.sav", "First", false));
    const std::string first = testutil::ReadFile(dir / "save_0000.sav");
    EXPECT_FALSE(first.empty());
    GameInfo info;
    ASSERT_TRUE(info.Read((dir / "save_0000.inf").string()));
    EXPECT_EQ(info.title, std::optional<std::string>("First"));
    EXPECT_FALSE(info.TitleIsKey());
    EXPECT_NE(info.time, 0u);
    EXPECT_TRUE(game.SaveGame("save_0001.sav", "gme.autoSave", true)) << "a bare name: the user's directory";
    ASSERT_TRUE(info.Read((dir / "save_0001.inf").string()));
    EXPECT_TRUE(info.TitleIsKey());

    // The info file cannot be replaced (a directory stands in its place): nothing of the set
    // changes and the save reports the failure.
    fs::remove(dir / "save_0000.inf");
    fs::create_directories(dir / "save_0000.inf");
    game.AddTrnAvailable("Other", "data\\other.trn", nullptr);
    EXPECT_FALSE(game.SaveGame("save\\user_0\\save_0000.sav", "Second", false));
    EXPECT_EQ(testutil::ReadFile(dir / "save_0000.sav"), first);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".kesh-"), std::string::npos) << e.path();

    // A damaged save is refused and the game state stays as it was.
    testutil::WriteFile(dir / "bad.sav", first.substr(0, first.size() / 2));
    EXPECT_FALSE(game.LoadGame("save\\user_0\\bad.sav"));
    EXPECT_NE(LatestConsoleLine().find("LoadGame"), std::string::npos);
    EXPECT_FALSE(game.LoadGame("..\\bad.sav"));
    EXPECT_FALSE(game.LoadGame("save\\user_0\\missing.sav"));
    EXPECT_EQ(game.Available().size(), 1u) << "the running game untouched";
}

// The automatic save's files are written by the save writer's thread: they hold what SaveGame
// would have written at that moment, a load or another save right after finds them in place,
// and a set that cannot be written keeps the old one and is told on the console by the next
// frames.
TEST_F(SaveGames, BackgroundSaveWritesWhatSaveGameWritesAndIsWaitedFor)
{
    ASSERT_TRUE(game.CreateUser("Ann", true));
    const fs::path dir = Saves() / "user_0";
    game.AddTrnAvailable("Meadow", "data\\meadow.trn", nullptr);
    ASSERT_TRUE(game.StartBackgroundSave("auto_save.sav", "gme.autoSave", true));
    // A load right away reads the new set (it waits for the writer).
    EXPECT_TRUE(game.LoadGame("save\\user_0\\auto_save.sav"));
    EXPECT_EQ(game.Available().size(), 1u);
    ASSERT_TRUE(game.SaveGame("save_0000.sav", "First", false));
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
    ASSERT_TRUE(game.StartBackgroundSave("auto_save.sav", "gme.autoSave", true));
    for (int frame = 0; frame < 20000 && LatestConsoleLine().find("auto_save.sav") == std::string::npos; ++frame) {
        game.Update();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_NE(LatestConsoleLine().find("SaveGame: \"auto_save.sav\" not saved"), std::string::npos)
        << LatestConsoleLine();
    EXPECT_EQ(testutil::ReadFile(dir / "auto_save.sav"), before);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".kesh-"), std::string::npos) << e.path();

    // What SaveGame refuses before writing, the background save refuses at once.
    EXPECT_FALSE(game.StartBackgroundSave("..\\outside.sav", "t", false));
}

TEST_F(SaveGames, NewestSaveIsFoundAmongStrictlyNewerTimes)
{
    ASSERT_TRUE(game.CreateUser("Ann", true));
    EXPECT_FALSE(game.LatestSaveName());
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
    EXPECT_EQ(game.LatestSaveName(), std::optional<std::string>("save\\user_0\\auto_save.sav"));
}

} // namespace
