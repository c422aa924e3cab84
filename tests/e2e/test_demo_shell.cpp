// End to end: the game's shell in the real program. The main menu shows at start over its
// backdrop, the first start makes the player's profile and later ones find it; under the virtual
// X server a real click starts a new game, a key skips the intro movie, Esc opens the menu, F5
// saves, and a second process loads that save from the menu's list by real clicks.
#include <gtest/gtest.h>

#include "GameRunner.h"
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
constexpr Point kFirstSaveRow{160, 74};
constexpr Point kMenuBackground{104, 130}; // inside the main menu, clear of its buttons and texts
constexpr std::uint32_t kMenuColour = 0x181e34;

// Lines of the game's output that tell of a file the game asked for and did not find.
const char* const kMissingFileLines[] = {"cannot be opened", "not found", "no image for texture"};

// The game's main script, with the frames counted and the given test script after it.
std::string ShellScript(const std::string& test)
{
    return std::string("dofile(\"data\\\\lua_scripts\\\\_main.lua\")\n") + "local shellRender = Render\n" +
           e2e::kInputScript + "function Render() shellRender() renders = renders + 1 end\n" + test;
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
    Script("test_main.lua", ShellScript(R"(
function Driver()
    WaitDrawn(2)
    ShellNewGame()
    WaitFor(function() return shell.inGame end, 2000)
    WaitDrawn(2)
    writeto("editor.txt") write(ShellText(TrnName()) .. " " .. ShellText(TerrainEnableEditor())) writeto()
    Exit()
end
CreateTask("Driver")
)"));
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
    Rec("listed " .. A(Input(1, function() return shell.slots[1] end)))
    Rec("row " .. A(strfind(GUIObjText("load_menu", "slot1"), "QUICK SAVE", 1, 1)))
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

} // namespace demoshell
