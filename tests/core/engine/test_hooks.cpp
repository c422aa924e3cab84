// The game-loop hooks: configuration (script globals, main script), the per-frame game update and
// script step under the console states, and the progress bar's layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DisplayTestUtil.h"
#include "TestUtil.h"
#include "core/base/CommandLine.h"
#include "core/base/Exception.h"
#include "core/base/Keyboard.h"
#include "core/base/MessagePump.h"
#include "core/engine/Console.h"
#include "core/engine/Draw.h"
#include "core/engine/EnginePorts.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/GameHooks.h"
#include "core/engine/GuiPort.h"
#include "core/engine/SoundPort.h"
#include "core/math/Ticker.h"
#include "core/script/ScriptHost.h"
#include "core/text/Local.h"
#include "platform/Events.h"

namespace {

// "game" fills the program-name slot, so the listed options start at index 1. An empty list leaves
// a command line of one element, which the tests use to drop the options of an earlier case.
void SetHookArguments(std::initializer_list<const char*> args)
{
    std::vector<const char*> argv{"game"};
    argv.insert(argv.end(), args.begin(), args.end());
    SetCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Reads a Lua global as text. Lua counts a number as a string here, so a numeric global comes back
// as its digits, while a value of another type gives "<nil>", not just nil itself. The text is
// copied into the result before the pop, because Lua guarantees the pointer only while the value
// is on the stack.
std::string GlobalString(const char* name)
{
    lua_getglobal(ScriptState, name);
    std::string out = lua_isstring(ScriptState, -1) ? lua_tostring(ScriptState, -1) : "<nil>";
    lua_pop(ScriptState, 1);
    return out;
}

// Answers -1.0 for a global that is not a number, so a test can check for "unset" without a second
// helper. A script that really stores -1 could not be told apart from that. The pop keeps the
// stack level, so the helper can be called any number of times.
double GlobalNumber(const char* name)
{
    lua_getglobal(ScriptState, name);
    double out = lua_isnumber(ScriptState, -1) ? lua_tonumber(ScriptState, -1) : -1.0;
    lua_pop(ScriptState, 1);
    return out;
}

// Three cases are told apart: no option gives the default path, an option with a value gives that
// value, and an option with nothing after it gives an empty path instead of the default.
TEST(MainScript, OptionGivesThePathAndAValuelessOptionGivesNone)
{
    SetHookArguments({});
    EXPECT_EQ(MainScriptPath(), kDefaultMainScript);
    SetHookArguments({"-luamain", "test.lua"});
    EXPECT_EQ(MainScriptPath(), "test.lua");
    // The upper-case spelling must match as well: if it did not, the default path would come back
    // here instead of an empty one.
    SetHookArguments({"-window", "-LUAMAIN"});
    EXPECT_EQ(MainScriptPath(), "") << "the option as the last argument: no main script";
    SetHookArguments({});
}

// The expected numbers follow from a 104 x 20 frame centred on (200, 100): its corner is 200 - 52
// = 148 and 100 - 10 = 90. The trough lies one pixel inside, 102 wide, and the bar two pixels
// inside, starting at 150 and 16 high, with 104 - 4 = 100 pixels for 100 percent.
TEST(ProgressBar, PercentIsClampedAndShownTruncated)
{
    struct Case {
        double percent;
        double clamped;
        const char* text;
    };
    // 49.9 separates the text from the bar: the text drops the fraction and reads "49%", while the
    // bar keeps its width of 49.9. NaN has to end as 0, although it fails every ordinary range
    // comparison.
    const Case cases[] = {
        {150.0, 100.0, "100%"}, {-20.0, 0.0, "0%"},     {0.0, 0.0, "0%"},
        {49.9, 49.9, "49%"},    {100.0, 100.0, "100%"}, {std::numeric_limits<double>::quiet_NaN(), 0.0, "0%"},
    };
    for (const Case& c : cases) {
        const ProgressBarLayout p = ComputeProgressBar(c.percent, 200, 100, 104, 20);
        SCOPED_TRACE(c.percent);
        EXPECT_NEAR(p.percent, c.clamped, 1e-9);
        EXPECT_STREQ(p.text, c.text);
        EXPECT_NEAR(p.barW, 100.0 * c.clamped / 100.0, 1e-3);
        EXPECT_EQ(p.frameX, 148.0f);
        EXPECT_EQ(p.frameY, 90.0f);
        EXPECT_EQ(p.troughW, 102.0f);
        EXPECT_EQ(p.barX, 150.0f);
        EXPECT_EQ(p.barH, 16.0f);
    }
}

// ------------------------------------------------------------------ with the script host

class CountingGui final : public GuiPort {
public:
    void Update() override { ++updates; }
    int updates = 0;
};

// Can halt the scripts from inside its own update, which lets a test see whether GameUpdate still
// goes on to the steps that follow within the same call.
class HaltingGame final : public GameFlowPort {
public:
    void Update() override
    {
        ++updates;
        if (halt) SetScriptConsoleState(kConsoleHalted);
    }
    int updates = 0;
    bool halt = false;
};

class CountingSound final : public SoundPort {
public:
    void Update2D() override { ++updates; }
    int updates = 0;
};

// Runs the hooks against a real script state, with a temporary directory as working directory and
// counting ports in place of the GUI, game and sound. The counters show how far each update got.
class Hooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory change comes first because the scripts, language files and logs of these
        // tests are named by relative paths.
        cwd_ = std::make_unique<testutil::ScopedCwd>(dir.path());
        // The default and the English files hold different keys on purpose: "lang.name" is only in
        // the English file and "gme.gameTitle" only in the default one, so a lookup shows which
        // files were read.
        testutil::WriteFile(dir / "data/local/strings_errors.txt", "err.x = \"error text\"\n");
        testutil::WriteFile(dir / "data/local/strings.txt", "gme.gameTitle = \"Test\"\n");
        testutil::WriteFile(dir / "data/local/english/strings_errors.txt", "\n");
        testutil::WriteFile(dir / "data/local/english/strings.txt", "lang.name = \"English\"\n");
        console.Init(256, 16384);
        console.SetState(kConsoleRunning);
        ports::SetScriptConsolePort(&EngineScriptConsole());
        StartScripting();
        // A failure here leaves SetUp before the three ports are connected. Googletest then skips
        // the test body but still runs TearDown.
        ASSERT_NE(ScriptState, nullptr);
        ports::SetGuiPort(&gui);
        ports::SetGameFlowPort(&game);
        ports::SetSoundPort(&sound);
        keyboard.Reset();
    }
    // The ports hold pointers to members of this fixture, so they are reset before those members
    // are destroyed. Scripting is closed while the console still has its buffers, and the console
    // is freed after that.
    void TearDown() override
    {
        GameShutdown();
        CloseScripting();
        ports::SetScriptConsolePort(nullptr);
        ports::ResetEnginePorts();
        console.SetState(kConsoleRunning);
        console.Free();
        SetHookArguments({});
        keyboard.Reset();
        cwd_.reset();
    }
    // A null mainScript writes no file, for the tests that run without one. Otherwise the file has
    // to be in place before GameConfigure, which runs the main script before it returns.
    void Configure(std::initializer_list<const char*> args, const char* mainScript)
    {
        if (mainScript) testutil::WriteFile(dir / "main.lua", mainScript);
        SetHookArguments(args);
        GameConfigure();
    }

    // Declared before cwd_, so it is destroyed after it: the directory outlives the object that
    // made it the working directory.
    testutil::TempDir dir;
    std::unique_ptr<testutil::ScopedCwd> cwd_;
    CountingGui gui;
    HaltingGame game;
    CountingSound sound;
};

// Covers an option with a value (my.lua), one that is not given and falls back to its default
// (config_local.lua), and one that ends the command line without a value and leaves its global
// unset.
TEST_F(Hooks, ConfigurationHandsTheScriptNamesAndTheLanguageToTheScripts)
{
    Configure({"-luamain", "main.lua", "-config", "my.lua", "-lang", "english", "-config_local2"}, "ran = 1\n");
    EXPECT_EQ(GlobalString("gc_config"), "my.lua");
    EXPECT_EQ(GlobalString("gc_config_local"), "config_local.lua");
    EXPECT_EQ(GlobalString("gc_config_local2"), "<nil>") << "the option without its value";
    EXPECT_EQ(GlobalString("gc_language"), "english");
    EXPECT_EQ(languageOverride, "english");
    EXPECT_STREQ(localStrings.Get("lang.name", true), "English");
    EXPECT_EQ(GlobalNumber("ran"), 1.0);
    EXPECT_FALSE(cheatMode);
    // -1.0 is the answer of GlobalNumber for a global that is no number.
    EXPECT_EQ(GlobalNumber("gc_cheat"), -1.0) << "no \"-cheat\": the scripts see nil";
}

// The script copies gc_cheat into "seen" while it runs. Checking gc_cheat alone would also pass if
// it were set after the script; "seen" equal to 1 proves the order.
TEST_F(Hooks, CheatModeIsHandedToTheScriptsBeforeTheMainScriptRuns)
{
    Configure({"-cheat", "-luamain", "main.lua"}, "seen = gc_cheat\n");
    EXPECT_TRUE(cheatMode);
    EXPECT_EQ(GlobalNumber("gc_cheat"), 1.0);
    EXPECT_EQ(GlobalNumber("seen"), 1.0);
}

// A language name that steps out of its folder is dropped as a whole: no override, no script
// global, default strings. The start itself goes on, as "ran" shows.
TEST_F(Hooks, ARefusedLanguageReachesNeitherTheStringsNorTheScripts)
{
    Configure({"-luamain", "main.lua", "-lang", "..\\english"}, "ran = 1\n");
    EXPECT_EQ(GlobalString("gc_language"), "<nil>");
    EXPECT_EQ(languageOverride, "");
    EXPECT_STREQ(localStrings.Get("gme.gameTitle", true), "Test") << "the default language is in use";
    EXPECT_EQ(GlobalNumber("ran"), 1.0);
}

// Without its main script the program has nothing to run: the start ends with the reason (the
// program then exits with a failure status) rather than leaving an empty window open.
TEST_F(Hooks, AMissingMainScriptEndsTheStartWithItsReason)
{
    try {
        // The null script means that no file is written, so the name on the command line leads
        // nowhere.
        Configure({"-luamain", "nowhere.lua"}, nullptr);
        ADD_FAILURE() << "the start went on without its main script";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.Message(), "Main script \"nowhere.lua\" not found: the game has nothing to run");
    }
}

// Update raises its error on the second call, when n becomes 2. The first step and game update
// pass normally; the second step halts the console, and the calls after it must change neither n
// nor the GUI counter.
TEST_F(Hooks, AScriptErrorInUpdateHaltsEverythingForTheRestOfTheRun)
{
    Configure({"-luamain", "main.lua"}, "n = 0\nfunction Update() n = n + 1; if n == 2 then error('boom') end end\n");
    ScriptModeUpdate();
    GameUpdate();
    EXPECT_EQ(console.State(), kConsoleRunning);
    EXPECT_EQ(gui.updates, 1);
    ScriptModeUpdate();
    EXPECT_EQ(console.State(), kConsoleHalted);
    GameUpdate();
    ScriptModeUpdate();
    EXPECT_EQ(gui.updates, 1) << "the game update stops";
    EXPECT_EQ(GlobalNumber("n"), 2.0) << "Update is not called again";
    EXPECT_FALSE(RenderWorldAndGui());
    // The log is looked for in the temporary directory, which is the working directory during the
    // test.
    EXPECT_TRUE(std::filesystem::exists(dir / "script_error.log"));
}

// Counter loops forever and gives up control once per round through NextTask, so "steps" counts
// the turns the task was given, while "updates" counts the calls of Update. With Space down, two
// steps raise updates from 1 to 3 and leave steps at 1; the first step after the release brings it
// to 2.
TEST_F(Hooks, SpaceHoldsTheTasksButNotUpdate)
{
    Configure({"-luamain", "main.lua"}, "updates = 0\nsteps = 0\n"
                                        "function Update() updates = updates + 1 end\n"
                                        "function Counter() while 1 do steps = steps + 1; NextTask() end end\n"
                                        "CreateTask(\"Counter\")\n");
    ScriptModeUpdate();
    EXPECT_EQ(GlobalNumber("updates"), 1.0);
    EXPECT_EQ(GlobalNumber("steps"), 1.0);
    keyboard.HandleMessage(platform::Event::KeyDown(platform::kScanSpace));
    keyboard.Update();
    ScriptModeUpdate();
    ScriptModeUpdate();
    EXPECT_EQ(GlobalNumber("updates"), 3.0);
    EXPECT_EQ(GlobalNumber("steps"), 1.0);
    keyboard.HandleMessage(platform::Event::KeyUp(platform::kScanSpace));
    keyboard.Update();
    ScriptModeUpdate();
    EXPECT_EQ(GlobalNumber("steps"), 2.0);
}

// The option without a value means that no main script is wanted, so the start succeeds without a
// file, unlike the case of a named script that is missing.
TEST_F(Hooks, GameUpdateRunsOnlyWhileScriptsRunAndStopsWhenTheGameHalts)
{
    Configure({"-luamain"}, nullptr);
    console.SetState(kConsoleOpen);
    GameUpdate();
    EXPECT_EQ(gui.updates, 0);
    console.SetState(kConsoleRunning);
    GameUpdate();
    EXPECT_EQ(gui.updates, 1);
    EXPECT_EQ(sound.updates, 1);
    // The game is updated a second time and halts the scripts during that call, so game.updates
    // reaches 2 while the sound count stays at 1.
    game.halt = true;
    GameUpdate();
    EXPECT_EQ(game.updates, 2);
    EXPECT_EQ(sound.updates, 1) << "nothing after the game update once it halted the scripts";
}

// ------------------------------------------------------------------ the movie loop

double movieClock = 0.0;
// Time source for the logic ticker. It moves only when MoviePump adds to movieClock, so the ticks
// depend on the number of frames and not on the speed of the machine.
double MovieClock() { return movieClock; }
int pumpCalls = 0;
// Compared with pumpCalls after its increment, so the first call is number 1 and -1 never matches:
// no key is pressed.
int pressAtPump = -1;
// Each call stands for one frame of the movie loop: it advances the clock and, at the chosen call,
// delivers the key press just as the message pump would.
void MoviePump()
{
    ++pumpCalls;
    movieClock += 0.01; // a frame of 10 ms
    if (pumpCalls == pressAtPump) keyboard.HandleMessage(platform::Event::KeyDown(platform::kScanSpace));
}

// Plays a given number of frames and writes what happened into the caller's log, since the player
// itself is gone by the time the test looks. The two log entries must outlive the player.
class FakeMovie final : public MoviePlayer {
public:
    explicit FakeMovie(int frames, int* log) : frames_(frames), log_(log) {}
    bool Open(const char* file) override { return std::strcmp(file, "movie.avi") == 0; }
    bool Start(bool, int, int, int, int) override { return true; }
    // The call that reports the end is counted too, so a movie of 20 frames played to its end logs
    // 21.
    bool DrawFrame() override { return drawn_++ < frames_; }
    void Stop() override { log_[0] = drawn_; }
    void Close() override { log_[1] = 1; }

private:
    int frames_;
    int drawn_ = 0;
    int* log_;
};

// Owns the log that its players write to and hands each new player over to the caller through the
// unique_ptr.
class MovieSound final : public SoundPort {
public:
    std::unique_ptr<MoviePlayer> NewMoviePlayer() override { return std::make_unique<FakeMovie>(frames, log); }
    int frames = 0;
    int log[2] = {0, 0};
};

// At 20 ticks a second a tick lasts 50 ms, which is 5 pump calls. A key at call 12 may therefore
// go unnoticed for 5 more frames, and one is added for the margin of the count: at most 18 of the
// 1000 frames are drawn.
TEST(MovieLoop, PlaysToTheEndOrUntilAKeyWithinOneTick)
{
    struct Case {
        int frames;
        int pressAt; // pump call that delivers the key (-1 none)
        int maxDrawn;
    };
    // Ticks come every 5 frames of 10 ms: a key is noticed within one tick of its press.
    const Case cases[] = {{20, -1, 21}, {1000, 12, 12 + 5 + 1}, {1000, 1, 1 + 5 + 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, key at " << c.pressAt);
        MovieSound sound;
        sound.frames = c.frames;
        ports::SetSoundPort(&sound);
        keyboard.Reset();
        // The clock is set back and installed before the ticker starts, so that it starts on the
        // fake time.
        movieClock = 0.0;
        logicTicker.SetTimeSource(MovieClock);
        logicTicker.Start(20.0);
        pumpCalls = 0;
        pressAtPump = c.pressAt;
        messagePumpHook = MoviePump;
        PlayMovieLoop("movie.avi", true, 0, 0, 320, 240);
        // The hook, the time source and the ports are put back in each round, because the sound
        // object is local to the loop body and the port would otherwise point to a dead object.
        messagePumpHook = nullptr;
        logicTicker.SetTimeSource(nullptr);
        ports::ResetEnginePorts();
        EXPECT_LE(sound.log[0], c.maxDrawn);
        if (c.pressAt < 0) {
            EXPECT_EQ(sound.log[0], c.frames + 1) << "played to the end";
        }
        EXPECT_EQ(sound.log[1], 1) << "closed";
    }
    keyboard.Reset();
}

// FakeMovie refuses the name "other.avi", so Stop is not reached and the first entry stays 0, yet
// the player is still closed. After the ports are reset there is no MovieSound to ask, and the
// call must simply return.
TEST(MovieLoop, WithoutAPlayerOrFileNothingHappens)
{
    MovieSound sound;
    ports::SetSoundPort(&sound);
    PlayMovieLoop("other.avi", false, 0, 0, 10, 10);
    EXPECT_EQ(sound.log[0], 0) << "never started";
    EXPECT_EQ(sound.log[1], 1);
    ports::ResetEnginePorts();
    PlayMovieLoop("movie.avi", false, 0, 0, 10, 10); // no video at all
}

// ------------------------------------------------------------------ on the real device

class LongWorkScreens : public displaytest::DisplayFixture {};

// With a 104 x 20 frame centred on x = 80 the left edge is 80 - 52 = 28, the trough starts at 29
// and the bar at 30. Half of the 100 pixel bar then covers columns 30 to 79, so 79 is the last bar
// pixel and 81 is trough.
TEST_F(LongWorkScreens, TheProgressBarShowsFrameTroughAndTheFilledPart)
{
    OpenWindowed();
    // The blue background matches none of the bar's colours, so an untouched pixel can be
    // recognised.
    renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff0000ffu, 1.0f, 0);
    const bool parity = pageParity;
    // Centred on (80, 30) in HUD pixels (y up from the bottom edge, as the text drawn over it):
    // the bar covers HUD rows 20..39, which are screen rows 80..99 counted from the top.
    DrawProgressBar(50.0, 80, 30, 104, 20, nullptr);
    EXPECT_NE(pageParity, parity) << "the frame is presented";
    const auto img = ReadBack();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 28, 99), 0x64645au) << "frame (lower-left corner)";
    EXPECT_EQ(Pixel(img, 28, 80), 0x64645au) << "frame (upper-left corner)";
    EXPECT_EQ(Pixel(img, 29, 98), 0x282828u) << "trough";
    EXPECT_EQ(Pixel(img, 40, 90), 0xcdc8aau) << "bar";
    EXPECT_EQ(Pixel(img, 79, 90), 0xcdc8aau) << "bar end: (104 - 4) x 50 %";
    EXPECT_EQ(Pixel(img, 81, 90), 0x282828u) << "trough beyond the bar";
    // Row 30 is where the bar would lie if y were taken from the top edge.
    EXPECT_EQ(Pixel(img, 80, 30), 0x0000ffu) << "nothing at the mirrored place";
    EXPECT_EQ(Pixel(img, 80, 79), 0x0000ffu) << "nothing above the frame";
    EXPECT_EQ(Pixel(img, 10, 10), 0x0000ffu) << "outside untouched";
}

// A window over the left half of the bottom band, drawn by the GUI pass.
class OneWindowGui final : public GuiPort {
public:
    void Render() override
    {
        // Without a texture the rectangle keeps its plain colour. Its red, green and blue differ,
        // so the test's search for grey log pixels does not count it.
        renderDevice->SetTexture(0, 0);
        DrawPrimRect(Vector3{0.0f, 0.0f, 0.0f}, 80.0f, 40.0f, 0xff204080u);
    }
};

// Compares the same frame with and without the log. The long lines reach under the window as well
// as beside it, so a log drawn over the window would show up in the left half.
TEST_F(LongWorkScreens, TheLogLiesUnderTheWindowsAndOnlyInTheFrameThePlayerSees)
{
    OpenWindowed();
    OneWindowGui gui;
    ports::SetGuiPort(&gui);
    console.Init(256, 16384);
    console.SetCheatMode(true);
    console.SetState(kConsoleRunning);
    for (int i = 0; i < 30; ++i) console.Printf("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW %d", i);
    // The log's pixels (white text, smoothed into grey at its edges) in a rectangle of the
    // picture (rows from the top).
    auto white = [this](const std::vector<std::uint32_t>& img, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p = Pixel(img, x, y);
                const std::uint32_t r = (p >> 16) & 255u, g = (p >> 8) & 255u, b = p & 255u;
                // Equal channels of at least 0x40 accept white and its smoothed edges, and leave
                // out the black background and the coloured window.
                if (r == g && g == b && r >= 0x40u) ++n;
            }
        return n;
    };
    // The log scope covers only the rendering and ends at the inner brace, before the scene does.
    auto frame = [](bool shown) {
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
        renderDevice->BeginScene();
        {
            const FrameLogScope log(shown);
            RenderWorldAndGui();
        }
        renderDevice->EndScene();
    };
    frame(true);
    std::vector<std::uint32_t> img = ReadBack();
    ASSERT_FALSE(img.empty());
    EXPECT_GT(white(img, 80, kHeight - 40, kWidth, kHeight), 20) << "the log beside the window";
    EXPECT_EQ(white(img, 0, kHeight - 40, 80, kHeight), 0) << "the window lies over the log";
    EXPECT_EQ(white(img, 0, 0, kWidth, kHeight / 2), 0) << "the log keeps to its band";

    frame(false);
    img = ReadBack();
    EXPECT_EQ(white(img, 0, 0, kWidth, kHeight), 0) << "a picture of the frame shows no log";

    // The console's drawing resources are released while the device is still there. The GUI port
    // is cleared below because it points to a local object.
    console.ReleaseDrawing();
    console.Free();
    console.SetCheatMode(false);
    ports::SetGuiPort(nullptr);
}

// Three frames with C_Wait must give three calls. The further frame names a function that does not
// exist: it adds no call and raises no error.
TEST_F(LongWorkScreens, TheLoadingScreenIsBlackAndCallsTheScriptEachFrame)
{
    OpenWindowed();
    StartScripting();
    const char* script = "calls = 0 function C_Wait() calls = calls + 1 end";
    ASSERT_EQ(ScriptRunBuffer(ScriptState, script, std::strlen(script), "=test"), 0);
    // Starting from white shows that the loading screen really paints the black, up to the far
    // corner.
    renderDevice->Clear(D3DCLEAR_TARGET, 0xffffffffu, 1.0f, 0);
    ShowLoadingScreen(nullptr, 3, "C_Wait");
    ShowLoadingScreen(nullptr, 1, "C_Missing"); // a missing function is no error
    EXPECT_EQ(GlobalNumber("calls"), 3.0);
    const auto img = ReadBack();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 5, 5), 0u);
    EXPECT_EQ(Pixel(img, kWidth - 1, kHeight - 1), 0u);
    CloseScripting();
}

} // namespace
