// End to end: the game's shell in the real program. The main menu shows at start over its
// backdrop, the first start makes the player's profile and later ones find it; under the virtual
// X server a real click starts a new game, a key skips the intro movie, Esc opens the menu, F5
// saves, and a second process loads that save from the menu's list by real clicks. The load list
// shows every save of the profile, newest first, with the selected one's picture; a damaged save
// is marked in the list, refused with a message and harms nothing, and F9 then loads the newest
// save that loads; a loaded world works as a new one.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DemoSteps.h"
#include "GameRunner.h"
#include "LocationProjection.h"
#include "RealInput.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace demoshell {

namespace fs = std::filesystem;
using e2e::Picture;
using e2e::RunResult;

// Points of the 320 x 240 window: the windows are laid out on a 640 x 480 screen (half of it).
struct Point {
    int x, y;
};
constexpr Point kNewGameButton{160, 92};
constexpr Point kLoadGameButton{160, 113};
constexpr Point kFirstSaveRow{105, 69};
constexpr Point kSecondSaveRow{105, 88};
constexpr Point kLoadSelectedButton{204, 194};
constexpr Point kPictureCentre{231, 124};  // the middle of the load window's picture frame
constexpr Point kMenuBackground{104, 130}; // inside the main menu, clear of its buttons and texts
constexpr std::uint32_t kMenuColour = 0x181e34;
// The middle of the backdrop's low sun (its picture of 64 x 64 at (462, 388) of the 640 x 480
// layout, lower-left, y down from the top).
constexpr Point kSunCentre{(462 + 32) / 2, (388 - 32) / 2};

// Lines of the game's output that tell of a file the game asked for and did not find.
const char* const kMissingFileLines[] = {"cannot be opened", "not found", "no image for texture"};

// The game's main script, with the frames counted and the given test script after it.
std::string ShellScript(const std::string& test)
{
    return std::string("dofile(\"data\\\\lua_scripts\\\\_main.lua\")\n") + "local shellRender = Render\n" +
           e2e::kInputScript + "function Render() shellRender() renders = renders + 1 end\n" + test;
}

// A test driver that starts a new game by the shell's own request, then runs the given lines.
std::string NewGameThen(const std::string& lines)
{
    return "function Driver()\n"
           "    WaitDrawn(2)\n"
           "    ShellNewGame()\n"
           "    WaitFor(function() return shell.inGame end, 3000)\n"
           "    WaitDrawn(3)\n" +
           lines + "end\nCreateTask(\"Driver\")\n";
}

class DemoShell : public e2e::GameDirectory {
protected:
    fs::path SaveRoot() const { return dir / "share" / "kesh" / "save"; }

    void ExpectCleanRun(const RunResult& r)
    {
        ASSERT_FALSE(r.timedOut) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
        for (const char* line : kMissingFileLines)
            EXPECT_EQ(r.log.find(line), std::string::npos) << line << "\n" << r.log;
    }

    Picture Load(const char* name)
    {
        Picture p;
        EXPECT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / name), &p)) << name;
        return p;
    }
};

TEST_F(DemoShell, TheMenuShowsAtStartAndTheFirstStartMakesTheProfile)
{
    // The menu shows over the backdrop's dusk sky with its round low sun.
    Script("test_main.lua", ShellScript(R"(
function Driver()
    WaitDrawn(5)
    ScreenShot("menu")
    WaitDrawn(2)
    local name, dir = ActUser()
    writeto("profile.txt") write(ShellText(name) .. " " .. ShellText(dir)) writeto()
    Exit()
end
CreateTask("Driver")
)"));
    for (const char* expected : {"Driftmoor: profile PLAYER made", "Driftmoor: profile PLAYER found"}) {
        const RunResult r = e2e::RunGame(dir.path(), {"-luamain", "test_main.lua"});
        ExpectCleanRun(r);
        EXPECT_NE(r.log.find(expected), std::string::npos) << r.log;
        EXPECT_EQ(testutil::ReadFile(dir / "profile.txt"), "PLAYER save\\user_0");
    }
    EXPECT_EQ(testutil::ReadFile(SaveRoot() / "user_0" / "name"), "PLAYER");
    EXPECT_FALSE(fs::exists(SaveRoot() / "user_1")) << "the second start made no second profile";

    // The menu's window over the backdrop's dusk sky.
    const Picture p = Load("menu.tga");
    ASSERT_EQ(p.width, 320);
    EXPECT_TRUE(e2e::NearColour(p.At(kMenuBackground.x, kMenuBackground.y), kMenuColour, 6))
        << std::hex << p.At(kMenuBackground.x, kMenuBackground.y);
    const std::uint32_t sky = p.At(20, 20);
    EXPECT_FALSE(e2e::NearColour(sky, kMenuColour, 6)) << std::hex << sky;
    EXPECT_NE(sky, 0u) << "the backdrop is drawn behind the menu";
    // Its low sun is round: the middle is the sun's warm light, the corners of a square around
    // it are the sky's.
    const auto sunny = [](std::uint32_t c) { return (c >> 16 & 0xff) > 220 && (c >> 8 & 0xff) > 170; };
    EXPECT_TRUE(sunny(p.At(kSunCentre.x, kSunCentre.y))) << std::hex << p.At(kSunCentre.x, kSunCentre.y);
    for (const int dx : {-11, 11})
        for (const int dy : {-11, 11})
            EXPECT_FALSE(sunny(p.At(kSunCentre.x + dx, kSunCentre.y + dy)))
                << dx << " " << dy << ": " << std::hex << p.At(kSunCentre.x + dx, kSunCentre.y + dy);
}

// A profile whose name file was emptied or unlinked from outside (a file system, a backup, a hand
// edit) is still the player's: the next start finds it by its folder, makes no other over it,
// says what was damaged, and its saves are listed and load.
TEST_F(DemoShell, AProfileWhoseNameIsDamagedIsFoundWithItsSaves)
{
    Script("test_main.lua", ShellScript(NewGameThen("    SaveGame(\"before\", \"kept.sav\")\n    Exit()\n")));
    ExpectCleanRun(e2e::RunGame(dir.path(), {"-luamain", "test_main.lua"}));
    ASSERT_TRUE(fs::exists(SaveRoot() / "user_0" / "kept.sav"));
    Script("test_main.lua", ShellScript(R"(
function Driver()
    WaitDrawn(2)
    local name, dir = ActUser()
    local files = GetFilesList(GetSaveDir(1) .. "*.sav") or {}
    local loaded = LoadGame()
    WaitDrawn(3)
    writeto("profile.txt")
    write(ShellText(name) .. " " .. ShellText(dir) .. " " .. getn(files) .. " " .. ShellText(loaded))
    writeto()
    Exit()
end
CreateTask("Driver")
)"));
    const struct {
        const char* label;
        std::function<void()> damage;
        const char* said;
    } cases[] = {
        {"emptied", [&] { testutil::WriteFile(SaveRoot() / "user_0" / "name", ""); }, "its name file holds no name"},
        {"removed", [&] { fs::remove(SaveRoot() / "user_0" / "name"); }, "its name file is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.damage();
        const RunResult r = e2e::RunGame(dir.path(), {"-luamain", "test_main.lua"});
        ExpectCleanRun(r);
        EXPECT_NE(r.log.find("Driftmoor: profile user_0 found"), std::string::npos) << r.log;
        EXPECT_NE(r.log.find(c.said), std::string::npos) << r.log;
        EXPECT_EQ(testutil::ReadFile(dir / "profile.txt"), "user_0 save\\user_0 1 1");
        EXPECT_FALSE(fs::exists(SaveRoot() / "user_1")) << "a new profile was made over it";
        EXPECT_TRUE(fs::exists(SaveRoot() / "user_0" / "kept.sav"));
    }
}

// The frames of the intro movie the player reached, drawn or skipped for being late; 0 when it
// ended before its first frame (the player's line is written only once a frame was reached).
long IntroFramesReached(const std::string& log)
{
    const std::string tag = "AviPlayer: \"data\\movies\\intro.avi\": ";
    const std::size_t at = log.find(tag);
    long drawn = 0, skipped = 0;
    if (at == std::string::npos) return 0;
    if (std::sscanf(log.c_str() + at + tag.size(), "%ld frames drawn, %ld skipped", &drawn, &skipped) != 2) return -1;
    return drawn + skipped;
}

TEST_F(DemoShell, TheLocationEditorRunsInAGameOnlyWithCheat)
{
    Script("test_main.lua", ShellScript(NewGameThen(R"(
    writeto("editor.txt") write(ShellText(TrnName()) .. " " .. ShellText(TerrainEnableEditor())) writeto()
    Exit()
)")));
    const struct {
        std::vector<std::string> args;
        const char* editor;
    } cases[] = {{{"-luamain", "test_main.lua"}, "meadow nil"}, {{"-cheat", "-luamain", "test_main.lua"}, "meadow 1"}};
    for (const auto& c : cases) {
        fs::remove(dir / "editor.txt");
        const RunResult r = e2e::RunGame(dir.path(), c.args);
        ExpectCleanRun(r);
        EXPECT_EQ(testutil::ReadFile(dir / "editor.txt"), c.editor) << c.args.front();
        // Nothing skipped the intro: it played to its last frame.
        EXPECT_EQ(IntroFramesReached(r.log), 100) << r.log;
    }
}

TEST_F(DemoShell, ANewGameByClickSavesWithF5AndASecondGameLoadsItFromTheMenu)
{
    e2e::VirtualDisplay display;
    std::string why;
    if (!display.Start(&why)) GTEST_SKIP() << why;

    // The first game: New game clicked, the movie skipped by a key, Esc opens and closes the
    // menu, F5 saves.
    Script("test_main.lua", ShellScript(R"(
function Driver()
    WaitDrawn(3)
    Rec("started " .. A(Input(1, function() return shell.inGame end, 3000)))
    Rec("in " .. A(TrnName()))
    Rec("menu " .. A(Input(2, function() return shell.menuOpen end)))
    WaitDrawn(2)
    ScreenShot("esc_menu")
    Rec("back " .. A(Input(3, function() return not shell.menuOpen end)))
    Rec("saved " .. A(Input(4, function() return shell.message == "GAME SAVED" end)))
    Finish()
end
CreateTask("Driver")
)"));
    const auto click = [&display](Point p) {
        return [&display, p](const std::string& window) { EXPECT_TRUE(display.LeftClick(window, p.x, p.y)); };
    };
    const auto key = [&display](const char* name) {
        return [&display, name](const std::string& window) {
            EXPECT_TRUE(display.XdoTool({"key", "--window", window, name}));
        };
    };
    // A click on New game, then (a second later, while the four-second intro plays) a key every
    // few tenths of a second: the scripts do not run during the movie, so no file can say when
    // it began; without input it plays to its end (the editor test above).
    const auto clickThenKeys = [&display](const std::string& window) {
        EXPECT_TRUE(display.LeftClick(window, kNewGameButton.x, kNewGameButton.y));
        display.XdoTool({"sleep", "1.0"});
        for (int i = 0; i < 8; ++i) display.XdoTool({"key", "x", "sleep", "0.3"});
    };
    RunResult r = e2e::RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"},
                                        {clickThenKeys, key("Escape"), key("Escape"), key("F5")});
    ExpectCleanRun(r);
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"), "started 1;in meadow;menu 1;back 1;saved 1;") << r.log;
    const long reached = IntroFramesReached(r.log);
    EXPECT_GE(reached, 0) << r.log;
    EXPECT_LT(reached, 100) << "a key ended the intro before its last frame\n" << r.log;
    EXPECT_TRUE(fs::exists(SaveRoot() / "user_0" / "save_0000.sav"));
    EXPECT_TRUE(fs::exists(SaveRoot() / "user_0" / "save_0000_image.tga"));
    EXPECT_TRUE(e2e::NearColour(Load("esc_menu.tga").At(kMenuBackground.x, kMenuBackground.y), kMenuColour, 6))
        << "Esc showed the menu over the game";

    // The second game: Load game, then the first row of the list.
    for (int k = 1; k <= 4; ++k) {
        fs::remove(dir / ("ready_" + std::to_string(k) + ".txt"));
        fs::remove(dir / ("sent_" + std::to_string(k) + ".txt"));
    }
    Script("test_main.lua", ShellScript(R"(
function Driver()
    WaitDrawn(3)
    Rec("listed " .. A(Input(1, function() return shell.saves[1] end)))
    Rec("row " .. A(strfind(GUIObjText("load_menu", "slot1"), "QUICK SAVE", 1, 1) ~= nil))
    Rec("loaded " .. A(Input(2, function() return shell.inGame end)))
    Rec("in " .. A(TrnName()))
    Finish()
end
CreateTask("Driver")
)"));
    r = e2e::RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"},
                              {click(kLoadGameButton), click(kFirstSaveRow)});
    ExpectCleanRun(r);
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"), "listed 1;row 1;loaded 1;in meadow;") << r.log;
    EXPECT_NE(r.log.find("Driftmoor: loaded save\\user_0\\save_0000.sav"), std::string::npos) << r.log;
}

// ------------------------------------------------------------------ loading

// A saved game's info file: its time, no flags, and its title.
std::string InfoFile(std::int64_t time, const std::string& title)
{
    std::string bytes;
    for (const std::uint32_t word : {static_cast<std::uint32_t>(time), 0u, 0u})
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((word >> shift) & 0xff);
    return bytes + title + '\0';
}

// An 8 x 8 picture of one colour (0xRRGGBB), as a save's "_image.tga".
std::string SolidTga(std::uint32_t colour)
{
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = 8;
    bytes[14] = 8;
    bytes[16] = 24;
    for (int i = 0; i < 64; ++i)
        for (int shift = 0; shift < 24; shift += 8) bytes += static_cast<char>((colour >> shift) & 0xff);
    return bytes;
}

// Every file of a directory with its bytes.
std::map<std::string, std::string> FilesOf(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().filename().string()] = testutil::ReadFile(e.path());
    return files;
}

// Script lines that count the shell's loads ("loads") and load the save the menu's list selects
// first, by the two clicks of the phases 1 and 2 (LoadFromTheList).
const std::string kCountedLoads = R"(
loads = 0
local load = ShellLoad
function ShellLoad(file) local ok = load(file) if ok then loads = loads + 1 end return ok end
function LoadFromTheList()
    Rec("listed " .. A(Input(1, function() return GUIVisible("load_menu") == 1 and shell.selected == 1 end)))
    Rec("loaded " .. A(Input(2, function() return loads == 1 and shell.inGame end)))
end
)";

class DemoShellLoad : public DemoShell {
protected:
    void SetUp() override
    {
        DemoShell::SetUp();
        std::string why;
        if (!display.Start(&why)) GTEST_SKIP() << why;
    }

    // A first game, started and saved by the shell's own requests: "save_0000.sav" of the profile.
    void PlayAndSave()
    {
        Script("seed_main.lua", ShellScript(NewGameThen(R"(
    shell.request = "quickSave"
    WaitFor(function() return shell.message == "GAME SAVED" end, 300)
    Exit()
)")));
        const RunResult r = e2e::RunGame(dir.path(), {"-luamain", "seed_main.lua"});
        ExpectCleanRun(r);
        ASSERT_TRUE(fs::exists(User() / "save_0000.sav")) << r.log;
    }

    fs::path User() const { return SaveRoot() / "user_0"; }

    std::function<void(const std::string&)> Click(Point p)
    {
        return [this, p](const std::string& window) { EXPECT_TRUE(display.LeftClick(window, p.x, p.y)); };
    }
    std::function<void(const std::string&)> Key(const char* name)
    {
        return [this, name](const std::string& window) {
            EXPECT_TRUE(display.XdoTool({"key", "--window", window, name}));
        };
    }

    e2e::VirtualDisplay display;
};

TEST_F(DemoShellLoad, TheListShowsEverySaveNewestFirstWithItsPictureAndADamagedOneHarmsNothing)
{
    PlayAndSave();
    if (HasFatalFailure()) return;
    // Saves of any name beside the first game's, each with its own time, title and picture; the
    // newest is cut short (the list marks it unreadable, and F9 in a game passes over it to the
    // next), one has no info file (its file's time and name count), and the oldest's info file
    // holds a title longer than any the game writes (it is cut, not taken for no title).
    const std::string game = testutil::ReadFile(User() / "save_0000.sav");
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    const struct {
        const char* base;
        std::int64_t time;
        const char* title;
        std::uint32_t colour;
        bool damaged;
    } saves[] = {
        {"broken", now + 2000, "BROKEN", 0x2040c0, true},
        {"The Long Road", now + 1000, "LONG ROAD", 0xc02020, false},
        {"zz", now + 900, "ZED", 0x20c020, false},
        {"older", now - 3600, "OLDER", 0xc0c020, false},
    };
    for (const auto& save : saves) {
        const std::string base = (User() / save.base).string();
        testutil::WriteFile(base + ".sav", save.damaged ? game.substr(0, game.size() / 2) : game);
        testutil::WriteFile(base + ".inf", InfoFile(save.time, save.title));
        testutil::WriteFile(base + "_image.tga", SolidTga(save.colour));
    }
    testutil::WriteFile(User() / "bare.sav", game);
    fs::last_write_time(User() / "bare.sav", fs::file_time_type::clock::now() - std::chrono::hours(24));
    testutil::WriteFile(User() / "verbose.sav", game);
    testutil::WriteFile(User() / "verbose.inf", InfoFile(now - 48 * 3600, "LENGTHY" + std::string(100000, 'X')));
    // The empty file of a save number taken by a game killed before it wrote the save: no save,
    // never listed (it would take a row of the first page and push BARE further on).
    testutil::WriteFile(User() / "save_0001.sav", "");
    const auto before = FilesOf(User());

    // Listing the saves reads each of them (whether it loads), and loads none: no loading screen.
    Script("test_main.lua", ShellScript(R"(
function Row(i) return GUIObjText("load_menu", "slot" .. i) or "" end
loadingScreens = 0
function C_DrawPepareLoadingText() loadingScreens = loadingScreens + 1 end
function Driver()
    WaitDrawn(3)
    Rec("listed " .. A(Input(1, function() return GUIVisible("load_menu") == 1 and shell.selected == 1 end)))
    local rows = ""
    for i = 1, 5 do rows = rows .. Row(i) .. "|" end
    Rec("rows " .. rows)
    Rec("loading screens " .. loadingScreens)
    WaitDrawn(3)
    ScreenShot("list_first")
    Rec("second " .. A(Input(2, function() return shell.selected == 2 end)))
    WaitDrawn(3)
    ScreenShot("list_second")
    Rec("first " .. A(Input(3, function() return shell.selected == 1 end)))
    Rec("refused " .. A(Input(4, function() return GUIObjText("load_menu", "status") == "THIS SAVED GAME CANNOT BE LOADED" end)))
    Rec("in the menu " .. A(not shell.inGame and GUIVisible("load_menu") == 1))
    ShellLoadNextPage()
    Rec("page two " .. Row(1) .. "|" .. Row(2))
    ShellLoadPrevPage()
    Rec("second " .. A(Input(5, function() return shell.selected == 2 end)))
    Rec("loaded " .. A(Input(6, function() return shell.inGame end)))
    Rec("in " .. A(TrnName()))
    WaitDrawn(3)
    Rec("f9 " .. A(Input(7, function() return shell.message == "THE NEWEST SAVE CANNOT BE READ" end)))
    Finish()
end
CreateTask("Driver")
)"));
    const RunResult r =
        e2e::RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"},
                              {Click(kLoadGameButton), Click(kSecondSaveRow), Click(kFirstSaveRow),
                               Click(kLoadSelectedButton), Click(kSecondSaveRow), Click(kSecondSaveRow), Key("F9")});
    ExpectCleanRun(r);
    const std::string result = testutil::ReadFile(dir / "result.txt");
    // Newest first, the selected one marked; the sixth on the second page.
    const std::size_t rows = result.find("rows - UNREADABLE: BROKEN ");
    ASSERT_NE(rows, std::string::npos) << result;
    std::size_t at = rows;
    for (const char* title : {"|LONG ROAD ", "|ZED ", "|QUICK SAVE ", "|OLDER "}) {
        const std::size_t next = result.find(title, at);
        EXPECT_NE(next, std::string::npos) << title << "\n" << result;
        at = next == std::string::npos ? at : next;
    }
    EXPECT_NE(result.find(";loading screens 0;"), std::string::npos) << result;
    EXPECT_NE(result.find(";page two - BARE "), std::string::npos) << result;
    EXPECT_NE(result.find("|LENGTHY" + std::string(100, 'X')), std::string::npos) << result;
    EXPECT_EQ(result.find("SAVE_0001"), std::string::npos) << result;
    EXPECT_EQ(result.substr(0, result.find(";rows")), "listed 1") << result;
    EXPECT_NE(result.find(";second 1;first 1;refused 1;in the menu 1;"), std::string::npos) << result;
    EXPECT_NE(result.find(";second 1;loaded 1;in meadow;f9 1;"), std::string::npos) << result;
    const std::string loaded = "Driftmoor: loaded save\\user_0\\The Long Road.sav";
    const std::size_t fromTheList = r.log.find(loaded);
    ASSERT_NE(fromTheList, std::string::npos) << r.log;
    EXPECT_NE(r.log.find(loaded, fromTheList + 1), std::string::npos) << "F9 loads it too\n" << r.log;

    // The selected save's picture in the frame: the newest's, then the second's.
    const struct {
        const char* shot;
        std::uint32_t colour;
    } pictures[] = {{"list_first.tga", 0x2040c0}, {"list_second.tga", 0xc02020}};
    for (const auto& picture : pictures) {
        const std::uint32_t got = Load(picture.shot).At(kPictureCentre.x, kPictureCentre.y);
        EXPECT_TRUE(e2e::NearColour(got, picture.colour, 8)) << picture.shot << " " << std::hex << got;
    }
    // Loading, refused or not, changed no save.
    EXPECT_EQ(FilesOf(User()), before);
}

TEST_F(DemoShellLoad, ALoadedWorldWorksAsANewOneAndSavesAndLoadsAgainByKey)
{
    PlayAndSave();
    if (HasFatalFailure()) return;
    // The second game: the menu's list loads the save; the HUD's key opens the quest list; the
    // raider's death wins the quest (its callback runs); F5 saves and F9 loads that save in the
    // same process, where the same holds; a travel through the gate writes the automatic save,
    // which the list then shows first.
    Script("test_main.lua", ShellScript(kCountedLoads + R"(
local won = WorldRaiderGlory
function WorldRaiderGlory() won() gloried = (gloried or 0) + 1 end
function Seconds(s) local t = currentTime while currentTime < t + s do NextTask() end end
function Near(x, z) local p = go(TraceActor(), "pos") return abs(p.x - x) + abs(p.z - z) < 30 end
function KillTheRaider(times)
    go("raider", "damage", 100000)
    WaitFor(function() return gloried == times end, 300)
    return gloried == times
end
function Driver()
    WaitDrawn(3)
    LoadFromTheList()
    WaitDrawn(3)
    Rec("hud " .. A(GUIVisible("world_hud")))
    Rec("quests " .. A(Input(3, function() return GUIVisible("tasks") == 1 end)))
    Rec("saved " .. A(Input(4, function() return shell.message == "GAME SAVED" end)))
    Rec("won " .. A(KillTheRaider(1)))
    Rec("loaded again " .. A(Input(5, function() return loads == 2 end)))
    WaitDrawn(3)
    Rec("hud " .. A(GUIVisible("world_hud")))
    Rec("quests " .. A(Input(6, function() return GUIVisible("tasks") == 1 end)))
    Rec("raider back " .. A(go("raider", "isAlive")))
    Rec("won " .. A(KillTheRaider(2)))
    -- Through the meadow's gate to the ruins: the arrival saves by itself.
    for _, p in {{x = -20, z = -140}, {x = 280, z = -100}, {x = 350, z = -100}} do
        go(TraceActor(), "walk", {x = p.x, y = 0, z = p.z})
        WaitFor(function() return TrnName() ~= "meadow" or Near(%p.x, %p.z) end, 2000)
    end
    WaitFor(function() return TrnName() == "ruins" end, 2000)
    Rec("in " .. A(TrnName()))
    WaitFor(function() return getn(GetFilesList(GetSaveDir() .. "auto_save.sav")) > 0 end, 600)
    ShellOpenMenu()
    ShellOpenLoad()
    Rec("newest " .. A(strfind(GUIObjText("load_menu", "slot1"), "AUTO SAVE", 1, 1) ~= nil))
    Finish()
end
CreateTask("Driver")
)"));
    const RunResult r = e2e::RunGameWithInput(
        display, dir.path(), {"-luamain", "test_main.lua"},
        {Click(kLoadGameButton), Click(kLoadSelectedButton), Key("q"), Key("F5"), Key("F9"), Key("q")});
    ExpectCleanRun(r);
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"),
              "listed 1;loaded 1;hud 1;quests 1;saved 1;won 1;loaded again 1;hud 1;quests 1;raider back 1;won 1;"
              "in ruins;newest 1;")
        << r.log;
    EXPECT_TRUE(fs::exists(User() / "save_0001.sav"));
    EXPECT_TRUE(fs::exists(User() / "auto_save_image.tga"));
}

// ------------------------------------------------------------------ the gates' torches

// The torch that stands by a location's gate, as data\locations\world.locgen places it: of the
// location's TORCH effects, the one nearest its teleport (x, z on the ground).
Vector3 TorchByTheGate(const std::string& location)
{
    const std::string text = testutil::ReadFile(fs::path(ENGINE_SOURCE_DIR) / "data" / "locations" / "world.locgen");
    const std::size_t start = text.find("(name \"" + location + "\")");
    if (start == std::string::npos) return {};
    const std::size_t end = text.find("(location ", start);
    const std::string block = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const auto numbersAfter = [&block](std::size_t at) {
        std::istringstream in(block.substr(at));
        float x = 0, z = 0;
        in >> x >> z;
        return Vector3(x, 0.0f, z);
    };
    const std::size_t teleport = block.find("(teleport ");
    if (teleport == std::string::npos) return {};
    const Vector3 gate = numbersAfter(teleport + 10);
    Vector3 best;
    float bestDistance = std::numeric_limits<float>::max();
    for (std::size_t at = block.find("(effect TORCH "); at != std::string::npos;
         at = block.find("(effect TORCH ", at + 1)) {
        const std::size_t file = block.find('"', block.find('"', at) + 1) + 1;
        const Vector3 torch = numbersAfter(file);
        const float d = std::hypot(torch.x - gate.x, torch.z - gate.z);
        if (d < bestDistance) best = torch, bestDistance = d;
    }
    return best;
}

// Whether the picture shows a lit torch's flame at the world point seen through the camera of the
// script's file: an orange pixel (red well above blue) there or next to it. A torch faded out
// shows the grass through its flame.
bool FlameShown(const Picture& picture, const fs::path& cameraFile, const Vector3& flame)
{
    std::istringstream in(testutil::ReadFile(cameraFile));
    Vector3 eye, view;
    in >> eye.x >> eye.y >> eye.z >> view.x >> view.y >> view.z;
    if (!in) return false;
    int x = 0, y = 0;
    e2e::ProjectThroughCamera(eye, view, picture.width, picture.height, flame, &x, &y);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
            const std::uint32_t c = picture.At(px, py);
            const int r = static_cast<int>((c >> 16) & 0xff), b = static_cast<int>(c & 0xff);
            if (r > 200 && r - b > 120) return true;
        }
    return false;
}

TEST_F(DemoShell, TheTorchByEachGateStaysLitWithTheHeroOnTheGateAndInTheAutomaticSave)
{
    // The first game walks through the meadow's gate, arrives on the ruins' gate (a picture),
    // walks back through it and arrives on the meadow's gate, where the automatic save is
    // written. The second game loads that save: the hero stands on the meadow's gate again (a
    // picture). Each picture is taken once any fade of the torch beside him would have run its
    // course (20 frames: a fade takes 12).
    const std::string helpers = std::string(demosteps::kWalk) + R"(
function Shot(name)
    WaitDrawn(20)
    ScreenShot(name)
    local e, d = CameraPos(), CameraDir()
    writeto(name .. ".txt")
    write(e.x .. " " .. e.y .. " " .. e.z .. " " .. d.x .. " " .. d.y .. " " .. d.z .. "\n")
    writeto()
    WaitDrawn(2)
end
function Arrived(name) return TrnName() == name and TraceActor() and not world.arriving end
function AutoSaveTime() return GetGameInfo(GetSaveDir() .. "auto_save.sav").time or 0 end
)";
    Script("test_main.lua", ShellScript(helpers + NewGameThen(R"(
    Walk(-20, -140, 280, -100, 350, -100)
    WaitFor(function() return Arrived("ruins") end, 3000)
    Shot("ruins")
    WaitFor(function() return AutoSaveTime() > 0 end, 600)
    local first = AutoSaveTime()
    Walk(-100, -100, -300, -300)
    WaitFor(function() return Arrived("meadow") end, 3000)
    WaitFor(function() return AutoSaveTime() > %first end, 600)
    Rec("saved in " .. A(TrnName()) .. " " .. A(AutoSaveTime() > first))
    Finish()
)")));
    RunResult r = e2e::RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, 240.0);
    ExpectCleanRun(r);
    ASSERT_EQ(testutil::ReadFile(dir / "result.txt"), "saved in meadow 1;") << r.log;

    Script("test_main.lua", ShellScript(helpers + R"(
function Driver()
    WaitDrawn(3)
    ShellLoad(GetSaveDir() .. "auto_save.sav")
    CreateTask("Loaded")
    EndTask()
end
function Loaded()
    Shot("loaded")
    Rec("loaded in " .. A(TrnName()))
    Finish()
end
CreateTask("Driver")
)"));
    r = e2e::RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, 120.0);
    ExpectCleanRun(r);
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"), "loaded in meadow;") << r.log;

    // The flame burns 0.7 of the torch's height (40) above its foot.
    const struct {
        const char* shot;
        const char* location;
    } shots[] = {{"ruins", "ruins"}, {"loaded", "meadow"}};
    for (const auto& shot : shots) {
        const Vector3 torch = TorchByTheGate(shot.location);
        EXPECT_TRUE(FlameShown(Load((std::string(shot.shot) + ".tga").c_str()), dir / (std::string(shot.shot) + ".txt"),
                               Vector3(torch.x, 28.0f, torch.z)))
            << shot.shot << ": the torch at " << torch.x << " " << torch.z;
    }
}

// The hero's record of a saved game ("(obj D_HER" in the active location's dynamic block), the
// lines it holds; empty when the file has none.
std::vector<std::string> HeroRecord(const std::string& save)
{
    std::vector<std::string> lines;
    const std::size_t head = save.find("(obj D_HER\n");
    if (head == std::string::npos) return lines;
    const std::size_t lineStart = save.rfind('\n', head) + 1;
    const std::string closing = std::string(head - lineStart, ' ') + ")";
    std::size_t at = save.find('\n', head) + 1;
    while (at < save.size()) {
        const std::size_t end = save.find('\n', at);
        const std::string line = save.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line == closing) break;
        lines.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// What a loaded hero must have as saved: his item lists (the items' identity keys aside, which
// are new in every save) and his money, experience and weapon lines.
std::string HeroKept(const std::vector<std::string>& record)
{
    std::string kept;
    bool inItems = false;
    for (const std::string& line : record) {
        const std::size_t key = line.find_first_not_of(' ');
        if (key == std::string::npos) continue;
        const std::string text = line.substr(key);
        if (text == "(attItems" || text == "(invItems") inItems = true;
        const bool kept1 =
            text.rfind("(battery ", 0) == 0 || text.rfind("(exp ", 0) == 0 || text.rfind("(weapon ", 0) == 0;
        if ((inItems && text.rfind("(id ", 0) != 0) || kept1) kept += line + "\n";
        // An item list closes at its own indentation, the record's keys' one.
        if (inItems && text == ")" && key == record.front().find_first_not_of(' ')) inItems = false;
    }
    return kept;
}

// How many item entries of the definition file the record holds.
int ItemEntries(const std::vector<std::string>& record, const std::string& file)
{
    int count = 0;
    for (const std::string& line : record)
        if (line.find("(file \"" + file + "\")") != std::string::npos) ++count;
    return count;
}

TEST_F(DemoShellLoad, ALoadedHeroCarriesWhatHeSavedOnceAndHisMoneyWhetherLoadedFreshByKeyOrFromTheMenu)
{
    // The first game's hero carries what his inventory's file gives a new game: the batteries (his
    // money) and the mender.
    PlayAndSave();
    if (HasFatalFailure()) return;
    const std::vector<std::string> saved = HeroRecord(testutil::ReadFile(User() / "save_0000.sav"));
    ASSERT_FALSE(saved.empty());
    const std::string kept = HeroKept(saved);
    const char* const items[] = {"data\\items\\world\\battery.item", "data\\items\\world\\mender.hiTech"};
    for (const char* item : items) ASSERT_EQ(ItemEntries(saved, item), 1) << item << "\n" << kept;
    ASSERT_NE(kept.find("(battery 50)"), std::string::npos) << kept;

    // The second process: the save loaded from the menu's list (a fresh process), saved again;
    // F9 loads the newest save in the running game, saved again; the menu's list loads it once
    // more in the running game, saved again. Each save holds the hero as the first one did. Last
    // the hero's batteries and menders are counted by taking them away one by one.
    Script("test_main.lua", ShellScript(kCountedLoads + R"(
function SaveAgain(n)
    shell.message = nil
    shell.request = "quickSave"
    WaitFor(function() return shell.message == "GAME SAVED" end, 300)
    return getn(GetFilesList(GetSaveDir() .. format("save_%04d.sav", n))) == 1
end
function Count(name)
    local n = 0
    while n < 10 and go(TraceActor(), "removeItem", name) do n = n + 1 end
    return n
end
function Driver()
    WaitDrawn(3)
    LoadFromTheList()
    WaitDrawn(3)
    Rec("saved " .. A(SaveAgain(1)))
    Rec("by key " .. A(Input(3, function() return loads == 2 end)))
    WaitDrawn(3)
    Rec("saved " .. A(SaveAgain(2)))
    ShellOpenMenu()
    ShellOpenLoad()
    WaitFor(function() return GUIVisible("load_menu") == 1 and shell.selected == 1 end, 300)
    Rec("from the menu " .. A(Input(4, function() return loads == 3 and shell.inGame end)))
    WaitDrawn(3)
    Rec("saved " .. A(SaveAgain(3)))
    Rec("batteries " .. Count("battery"))
    Rec("menders " .. Count("mender"))
    Finish()
end
CreateTask("Driver")
)"));
    const RunResult r = e2e::RunGameWithInput(
        display, dir.path(), {"-luamain", "test_main.lua"},
        {Click(kLoadGameButton), Click(kLoadSelectedButton), Key("F9"), Click(kLoadSelectedButton)});
    ExpectCleanRun(r);
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"),
              "listed 1;loaded 1;saved 1;by key 1;saved 1;from the menu 1;saved 1;batteries 1;menders 1;")
        << r.log;
    for (const char* again : {"save_0001.sav", "save_0002.sav", "save_0003.sav"}) {
        const std::vector<std::string> record = HeroRecord(testutil::ReadFile(User() / again));
        for (const char* item : items) EXPECT_EQ(ItemEntries(record, item), 1) << again << " " << item;
        EXPECT_EQ(HeroKept(record), kept) << again;
    }
}

} // namespace demoshell
