// The frame loop under a fake clock: catching up logic ticks, the frame time, garbage collection,
// the first render, screenshots (F12 and named) and the rewind key of cut-scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "DisplayTestUtil.h"
#include "TestUtil.h"
#include "core/base/Keyboard.h"
#include "core/base/MessagePump.h"
#include "core/base/Mouse.h"
#include "core/base/Time.h"
#include "core/engine/Console.h"
#include "core/engine/Engine.h"
#include "core/engine/EnginePorts.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameHooks.h"
#include "core/engine/GraphicsPort.h"
#include "core/engine/KeshMain.h"
#include "core/engine/LocationsPort.h"
#include "core/io/Stream.h"
#include "core/math/Ticker.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptHost.h"
#include "platform/Events.h"

namespace {

double fakeNow = 100.0;
double FakeClock() { return fakeNow; }

// Counts ticks; optionally each tick costs fake time.
class TickCounter final : public LocationsPort {
public:
    bool HasActiveLocation() override { return true; }
    void TickActiveLocation() override
    {
        ++ticks;
        fakeNow += costPerTick;
    }
    int ticks = 0;
    double costPerTick = 0.0;
};

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakeNow = 100.0;
        SetEngineClock(FakeClock);
        ports::SetLocationsPort(&counter);
        keyboard.Reset();
        mouse.Reset();
        console.SetState(kConsoleRunning);
        timeScale = 1.0;
        gameTime = 0.0;
        tickCount = 0;
        scriptCollections = 0;
        cutsceneFlag = false;
        choiceFlag = false;
        logicTicker.Start(20.0);
        ResetFrameTimer();
    }
    void TearDown() override
    {
        ports::ResetEnginePorts();
        SetEngineClock(nullptr);
        cutsceneFlag = false;
        timeScale = 1.0;
        std::snprintf(screenshotName, sizeof screenshotName, "%s", "scr");
        screenshotRequested = false;
        keyboard.Reset();
        mouse.Reset();
    }

    // One update after dt seconds.
    int Frame(double dt)
    {
        const int before = tickCount;
        fakeNow += dt;
        EngineUpdate();
        return tickCount - before;
    }

    TickCounter counter;
};

TEST_F(FrameLoop, AStallRunsEveryOwedTickButGameTimeAdvancesByTheClampOnly)
{
    EXPECT_EQ(Frame(5.0), 100);
    EXPECT_EQ(counter.ticks, 100);
    EXPECT_NEAR(gameTime, 0.2, 1e-6);
    EXPECT_EQ(Frame(0.06), 1);
}

TEST_F(FrameLoop, ResetFrameTimerForgivesTheStall)
{
    fakeNow += 5.0;
    ResetFrameTimer();
    // The next update sees one normal frame of 0.01 s (plus what really passed) and owes no tick.
    EXPECT_EQ(Frame(0.0), 0);
    EXPECT_NEAR(actFrameTime, 0.01, 1e-6);
}

TEST_F(FrameLoop, FrameTimeIsClampedAveragedAndScaled)
{
    struct Case {
        double dt, scale, expectAct, expectGame;
    };
    // History starts at 0.01 0.01 0.01 after ResetFrameTimer.
    const Case cases[] = {
        {0.04, 1.0, (0.01 + 0.01 + 0.04) / 3, 0.04},
        {0.04, 0.5, (0.01 + 0.01 + 0.04) / 3 * 0.5, 0.04},
        {0.00001, 1.0, (0.01 + 0.01 + 0.0001) / 3, 0.0001},
        {1.0, 1.0, (0.01 + 0.01 + 0.2) / 3, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt << " scale " << c.scale);
        logicTicker.Start(20.0);
        ResetFrameTimer();
        fakeNow = lastFrameTime; // measure exactly dt
        gameTime = 0.0;
        timeScale = c.scale;
        Frame(c.dt);
        EXPECT_NEAR(actFrameTime, c.expectAct, 1e-6);
        EXPECT_NEAR(frameRatio, c.expectAct / 0.05, 1e-5);
        EXPECT_NEAR(gameTime, c.expectGame, 1e-6) << "the game time is neither averaged nor scaled";
    }
}

// A step made for 30 frames a second is taken by time: half a second gives 15 steps however it is
// cut into frames (steps are counted where the thirtieths of the clock end), and a stall, whose
// frame time is clamped to 0.2 s, gives no more than that frame time holds.
TEST_F(FrameLoop, StepsOfAFixedRateFollowTheClockNotTheFrames)
{
    struct Case {
        const char* what;
        double dt;
        int frames;
        int steps;
    };
    const Case cases[] = {
        {"64 frames of 1/128 s", 1.0 / 128, 64, 15},
        {"8 frames of 1/16 s", 1.0 / 16, 8, 15},
        {"4 frames of 1/8 s", 1.0 / 8, 4, 15},
        {"a stall of 5 s, clamped", 5.0, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeNow = 100.0 + 1.0 / 60; // half a step past a thirtieth: no count hangs on rounding
        ResetFrameTimer();
        int steps = 0;
        for (int i = 0; i < c.frames; ++i) {
            Frame(c.dt);
            steps += StepsThisFrame(30.0);
        }
        EXPECT_EQ(steps, c.steps);
    }
    EXPECT_EQ(StepsThisFrame(0.0), 0);
}

// A key that steps acts as key repeat does: a tap is one step, whether one frame or many see it
// down; held, the key takes its first step, none until 0.3 s after it went down, then 30 a second,
// however the frames cut the time (a 50 ms tap had taken 4 to 7 steps).
TEST_F(FrameLoop, AKeyThatStepsTakesOneStepATapThenRepeatsAfterADelay)
{
    struct Case {
        const char* what;
        double dt;   // the frames' length
        int downFor; // frames after the press that still see the key down (-1: up in the same)
        int steps;
    };
    // clang-format off
    const Case cases[] = {
        {"down and up before one frame",   1.0 / 60, -1,  1},
        {"a tap inside one frame",         1.0 / 60,  0,  1},
        {"a tap of 50 ms, 60 frames a second", 1.0 / 60, 3, 1},
        {"a tap of 50 ms, 250 frames",     1.0 / 250, 12, 1},
        {"held 0.28 s",                    1.0 / 50, 14, 1},
        // 0.99 s: repeats at 0.3, 0.3 + 1/30 ... 0.9667: 21 of them.
        {"held 0.99 s, 100 frames",        1.0 / 100, 99, 22},
        // The last frame that sees it down ends at 0.875 s: repeats up to 0.8667, 18 of them.
        {"held 0.875 s, 8 frames a second", 1.0 / 8,   7, 19},
    };
    // clang-format on
    const int k = Keyboard::ScanToCode(0x25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keyboard.HandleMessage(platform::Event::KeyDown(0x25));
        if (c.downFor < 0) keyboard.HandleMessage(platform::Event::KeyUp(0x25));
        Frame(c.dt);
        int steps = HeldKeySteps(k);
        for (int i = 0; i < c.downFor; ++i) {
            Frame(c.dt);
            steps += HeldKeySteps(k);
        }
        keyboard.HandleMessage(platform::Event::KeyUp(0x25));
        Frame(c.dt);
        steps += HeldKeySteps(k);
        EXPECT_EQ(steps, c.steps);
        Frame(c.dt);
        EXPECT_EQ(HeldKeySteps(k), 0) << "a key let go takes no step";
    }
}

TEST_F(FrameLoop, GarbageCollectionRunsAtMostOncePerFrameOnAMultipleOfFive)
{
    Frame(5.0); // 100 ticks in one frame
    EXPECT_EQ(scriptCollections, 1u);
    scriptCollections = 0;
    int frames = 0;
    for (int i = 0; i < 20; ++i) frames += Frame(0.0501) <= 1 ? 1 : 0; // about one tick a frame
    EXPECT_EQ(frames, 20);
    const int multiples = tickCount / 5 - 100 / 5;
    EXPECT_EQ(scriptCollections, static_cast<std::uint32_t>(multiples));
}

TEST_F(FrameLoop, TicksThatCostMoreThanTheirTimeDoNotFreezeTheGame)
{
    counter.costPerTick = 0.06; // slower than real time: could never catch up
    int most = 0;
    for (int i = 0; i < 50; ++i) most = std::max(most, Frame(0.01));
    EXPECT_LE(most, static_cast<int>(kTickTimeBudget / 0.06) + 1);
    EXPECT_GT(counter.ticks, 10) << "the game still advances";

    // Cheap ticks after a stall are never cut.
    counter.costPerTick = 0.0;
    logicTicker.Start(20.0);
    ResetFrameTimer();
    EXPECT_EQ(Frame(5.0), 100);
}

TEST_F(FrameLoop, GameTimeDoesNotRunAheadOfTheRealClock)
{
    // Frames without drawing take microseconds; each still counts at least the shortest frame
    // time, which must not let the game's time outrun the real one.
    SetEngineClock(nullptr);
    logicTicker.Start(20.0);
    ResetFrameTimer();
    const double start = GetTime();
    for (int i = 0; i < 300; ++i) EngineUpdate();
    const double elapsed = GetTime() - start;
    // The first frame after ResetFrameTimer counts the 0.01 s it pretends has passed.
    EXPECT_LE(gameTime, elapsed + 0.011) << "game time " << gameTime << " s after " << elapsed << " s";
    EXPECT_GT(gameTime, 0.0);
}

TEST_F(FrameLoop, AFailingProfilerCallIsReportedButDoesNotHaltTheScripts)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    console.Init(64, 4096);
    ports::SetScriptConsolePort(&EngineScriptConsole());
    StartScripting();
    ASSERT_NE(ScriptState, nullptr);
    const char* script = "updates = 0\n"
                         "function Update() updates = updates + 1 end\n"
                         "function ProfEnter(name) error('profiler broke in ' .. name) end\n";
    ASSERT_EQ(ScriptRunBuffer(ScriptState, script, std::strlen(script), "=test"), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Frame(0.051), 1);
    EXPECT_EQ(console.State(), kConsoleRunning) << "the scripts keep running";
    lua_getglobal(ScriptState, "updates");
    EXPECT_EQ(lua_tonumber(ScriptState, -1), 3.0) << "Update runs every frame";
    lua_pop(ScriptState, 1);
    EXPECT_EQ(lua_gettop(ScriptState), 0) << "no error message left on the stack";
    ASSERT_GE(console.Output().Count(), 1);
    bool reported = false;
    for (int i = 0; i < console.Output().Count(); ++i)
        reported = reported || std::string(console.Output().Get(i)).find("profiler broke in gc") != std::string::npos;
    EXPECT_TRUE(reported) << "the error is reported on the console";
    EXPECT_TRUE(std::filesystem::exists(dir / "script_error.log"));
    CloseScripting();
    ports::SetScriptConsolePort(nullptr);
    console.Free();
}

TEST_F(FrameLoop, TheFirstRenderWaitsForATick)
{
    tickCount = 0;
    const double before = lastRenderTime;
    fakeNow += 1.0;
    EngineRender(true);
    EXPECT_EQ(lastRenderTime, before) << "nothing happens before the first tick";
    tickCount = 1;
    EngineRender(true);
    EXPECT_EQ(lastRenderTime, fakeNow);
}

TEST_F(FrameLoop, TheRewindKeyClicksAtTheMouseInCutScenes)
{
    cutsceneFlag = true;
    mouse.HandleMessage(platform::Event::MouseMove(40, 30, 0));
    mouse.Update();
    // The rewind key is "enter" (code 128).
    keyboard.HandleMessage(platform::Event::KeyDown(platform::kScanEnter));
    tickCount = 1; // odd: the next frame runs one tick, to 2 (even)
    Frame(0.051);
    EXPECT_EQ(tickCount, 2);
    mouse.Update();
    EXPECT_TRUE(mouse.WasPressed(Mouse::kLeft));
    EXPECT_EQ(mouse.X(), 40);
}

// ------------------------------------------------------------------ screenshot names

TEST(ScreenshotNames, ExtensionIsAddedOnlyWhenTheLastComponentHasNone)
{
    struct Case {
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {"scr_00001", "scr_00001.tga"},       {"shots\\a.b\\pic", "shots\\a.b\\pic.tga"},
        {"shots\\pic.bmp", "shots\\pic.bmp"}, {"dir.x/pic", "dir.x/pic.tga"},
        {"a/b.c\\d", "a/b.c\\d.tga"},         {"", ".tga"},
    };
    for (const Case& c : cases) {
        char out[300];
        ScreenshotFileName(c.name, out, sizeof out);
        EXPECT_STREQ(out, c.file) << c.name;
    }
}

TEST(ScreenshotNames, RequestKeepsTheNameForAnEmptyOneAndRefusesAnOverlongOne)
{
    std::snprintf(screenshotName, sizeof screenshotName, "%s", "before");
    screenshotRequested = false;
    EXPECT_TRUE(RequestScreenshot(""));
    EXPECT_STREQ(screenshotName, "before");
    EXPECT_TRUE(screenshotRequested);

    screenshotRequested = false;
    const std::string longName(300, 'n');
    EXPECT_FALSE(RequestScreenshot(longName.c_str()));
    EXPECT_STREQ(screenshotName, "before");
    EXPECT_FALSE(screenshotRequested);
    std::snprintf(screenshotName, sizeof screenshotName, "%s", "scr");
}

// ------------------------------------------------------------------ screenshots on the real device

// Writes the top-left pixel's colour as the whole file (the real graphics service writes a TGA
// file), or fails every screenshot.
class MarkerGraphics final : public GraphicsPort {
public:
    bool EncodeScreenshot(Stream& stream, const ImageDesc& image, std::uint32_t) override
    {
        if (failing || !image.levels[0].pixels) return false;
        return stream.Write(image.levels[0].pixels, 4);
    }
    bool failing = false;
};

class Screenshots : public displaytest::DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        OpenWindowed();
        ports::SetGraphicsPort(&graphics);
        fakeNow = 10.0;
        SetEngineClock(FakeClock);
        logicTicker.Start(20.0);
        ResetFrameTimer();
        tickCount = 1;
        console.Init(64, 4096);
        console.SetState(kConsoleRunning);
        std::snprintf(screenshotName, sizeof screenshotName, "%s", "scr");
        keyboard.Reset();
    }
    void TearDown() override
    {
        ports::SetGraphicsPort(nullptr);
        SetEngineClock(nullptr);
        std::snprintf(screenshotName, sizeof screenshotName, "%s", "scr");
        screenshotRequested = false;
        console.ReleaseDrawing();
        console.Free();
        keyboard.Reset();
        DisplayFixture::TearDown();
    }
    void PressF12()
    {
        keyboard.HandleMessage(platform::Event::KeyDown(0x58));
        fakeNow += 0.05;
        EngineUpdate();
        keyboard.HandleMessage(platform::Event::KeyUp(0x58));
        EngineRender(true);
    }
    MarkerGraphics graphics;
};

TEST_F(Screenshots, F12ThreeTimesWritesThreeNumberedFiles)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    PressF12();
    PressF12();
    PressF12();
    for (const char* f : {"scr_00001.tga", "scr_00002.tga", "scr_00003.tga"})
        EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
    EXPECT_STREQ(screenshotName, "scr_00003");
    EXPECT_STREQ(console.Output().Get(0), "Saved screenshot to scr_00003.tga");
    // Only the finished files: no temporary file is left behind.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 3);
}

TEST_F(Screenshots, F12PassesOverTheNamesOfEarlierPictures)
{
    // An earlier run's pictures (any case of the name) and a folder in the way keep their names:
    // the counter goes on to the first free one.
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    testutil::WriteFile(dir / "scr_00001.tga", "first run");
    testutil::WriteFile(dir / "SCR_00002.TGA", "second run");
    std::filesystem::create_directory(dir / "scr_00003.tga");
    PressF12();
    EXPECT_STREQ(screenshotName, "scr_00004");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "scr_00004.tga"));
    EXPECT_EQ(testutil::ReadFile(dir / "scr_00001.tga"), "first run");
    EXPECT_EQ(testutil::ReadFile(dir / "SCR_00002.TGA"), "second run");
    PressF12();
    EXPECT_STREQ(screenshotName, "scr_00005") << "then on from the last one taken";
}

TEST_F(Screenshots, AFailedShotKeepsTheOldFileWhole)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    testutil::WriteFile(dir / "keep.tga", "old picture");
    graphics.failing = true;
    ASSERT_TRUE(RequestScreenshot("keep"));
    EngineRender(true);
    EXPECT_FALSE(screenshotRequested);
    EXPECT_EQ(testutil::ReadFile(dir / "keep.tga"), "old picture");

    // A name leading out of the game directory is refused.
    graphics.failing = false;
    ASSERT_TRUE(RequestScreenshot("..\\escaped"));
    EngineRender(true);
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escaped.tga"));
}

// ShotExists(file): 1 while the file is there, else nil; what the callbacks below see of the shot.
int ShotExists(lua_State* L)
{
    const char* file = lua_tostring(L, 1);
    if (file && std::filesystem::exists(file))
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

TEST_F(Screenshots, TheScriptsAreToldBeforeAndAfterTheShotIsWritten)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    ports::SetScriptConsolePort(&EngineScriptConsole());
    StartScripting();
    ASSERT_NE(ScriptState, nullptr);
    RegisterScriptFunction(ScriptState, "ShotExists", ShotExists);
    auto run = [](const char* code) { return ScriptRunBuffer(ScriptState, code, std::strlen(code), "=test"); };
    auto text = [](const char* global) {
        lua_getglobal(ScriptState, global);
        const std::string value = lua_isstring(ScriptState, -1) ? lua_tostring(ScriptState, -1) : "nil";
        lua_pop(ScriptState, 1);
        return value;
    };
    struct Case {
        const char* callbacks;
        const char* shot;
        const char* calls; // the callbacks' record: name and whether the file was there
        bool consoleLine;  // "Saved screenshot to ..." printed
        bool halted;
    };
    // clang-format off
    const Case cases[] = {
        {"function C_BeforeScreenShot(f) calls = calls .. 'before ' .. f .. ' ' .. tostring(ShotExists(f)) .. '; ' end\n"
         "function C_AfterScreenShot(f) calls = calls .. 'after ' .. f .. ' ' .. tostring(ShotExists(f)) end",
         "one", "before one.tga nil; after one.tga 1", false, false},
        {"C_AfterScreenShot = nil", "two", "before two.tga nil; ", true, false},
        {"C_BeforeScreenShot = nil", "three", "", true, false},
        {"function C_BeforeScreenShot(f) error('no shots here') end", "four", "", true, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        console.SetState(kConsoleRunning);
        ASSERT_EQ(run(c.callbacks), 0);
        ASSERT_EQ(run("calls = ''"), 0);
        ASSERT_TRUE(RequestScreenshot(c.shot));
        EngineRender(true);
        const std::string file = std::string(c.shot) + ".tga";
        EXPECT_TRUE(std::filesystem::exists(dir / file)) << "the shot is written whatever the callbacks do";
        EXPECT_EQ(text("calls"), c.calls);
        bool line = false;
        for (int i = 0; i < console.Output().Count(); ++i)
            line = line || std::string(console.Output().Get(i)) == "Saved screenshot to " + file;
        EXPECT_EQ(line, c.consoleLine);
        EXPECT_EQ(console.State() == kConsoleHalted, c.halted);
        EXPECT_EQ(lua_gettop(ScriptState), 0);
    }
    CloseScripting();
    ports::SetScriptConsolePort(nullptr);
    console.SetState(kConsoleRunning);
}

// The console's lines over the frames: the developer's run ("-cheat") and a halted script show
// the whole log; a player's run keeps it off the screen (the game says what the player must
// know in its own lines); a frame drawn for a picture (not presented: a save's picture) never
// shows it.
TEST_F(Screenshots, TheLogShowsOverShownFramesOfTheDevelopersRunOrAHaltOnly)
{
    const auto whitePixels = [this] {
        const std::vector<std::uint32_t> img = ReadBack();
        int white = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (Pixel(img, x, y) == 0xffffffu) ++white;
        return white;
    };
    console.Print("A LINE OF THE LOG");
    const struct {
        bool cheat, halted, present, shown;
    } cases[] = {
        {false, false, true, false}, // a player's run: the log stays off the screen
        {true, false, true, true},   // the developer's run shows it
        {true, false, false, false}, // not in a picture's frame
        {false, true, true, true},   // the halted scripts' error shows in any run
        {false, true, false, false},
    };
    for (const auto& c : cases) {
        console.SetCheatMode(c.cheat);
        console.SetState(c.halted ? kConsoleHalted : kConsoleRunning);
        EngineRender(c.present);
        EXPECT_EQ(whitePixels() > 20, c.shown)
            << "cheat " << c.cheat << ", halted " << c.halted << ", presented " << c.present;
    }
    console.SetCheatMode(false);
}

// ------------------------------------------------------------------ the window procedure

class WindowProcedure : public displaytest::DisplayFixture {};

TEST_F(WindowProcedure, ResizeReachesTheDeviceActivateResetsTheTimerCloseRequestsTheQuit)
{
    OpenWindowed();
    ASSERT_LT(renderDevice->modeIndex, 0);
    platform::Event resize = platform::Event::Simple(platform::EventType::Resize);
    resize.width = 200;
    resize.height = 100;
    MainWindowProc(resize);
    EXPECT_EQ(renderDevice->width, 200u);
    EXPECT_EQ(renderDevice->height, 100u);

    fakeNow = 50.0;
    SetEngineClock(FakeClock);
    actFrameTime = 0.3;
    keyboard.HandleMessage(platform::Event::KeyDown(platform::kScanSpace));
    MainWindowProc(platform::Event::Simple(platform::EventType::Activate));
    EXPECT_NEAR(actFrameTime, 0.01, 1e-6);
    EXPECT_EQ(logicTicker.StartTime(), 50.0);
    keyboard.Update();
    EXPECT_FALSE(keyboard.IsDown(32)) << "activation resets the input";
    SetEngineClock(nullptr);

    ASSERT_EQ(quitState.load(), 0);
    MainWindowProc(platform::Event::Simple(platform::EventType::Close));
    EXPECT_EQ(quitState.load(), 1);
    quitState.store(0);
}

} // namespace
