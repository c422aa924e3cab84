// End to end: the real game program started headless in a game directory of its own (a copy of
// the demo data plus a test script), checked by its screenshots, its logs and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "GameRunner.h"
#include "core/io/Stream.h"
#include "location/CDO.h"
#include "tests/graphics/BackgroundFixtures.h"
#include "tests/graphics/FontFixtures.h"

namespace {

using namespace e2e;

class Game : public e2e::GameDirectory {
protected:
    Picture Load(const char* name) const
    {
        Picture p;
        EXPECT_TRUE(DecodeTga(testutil::ReadFile(dir / name), &p)) << name;
        return p;
    }
};

TEST_F(Game, ScriptedRunDrawsTakesAScreenshotAndExitsCleanly)
{
    Script("test_main.lua", R"(-- Exercises the classic dialect, a macro, a task and the drawing functions.
checks = {}
local function check(name, ok)
    if not ok then tinsert(checks, name) end
end

local list = {}
tinsert(list, "a")
tinsert(list, "b")
tinsert(list, 1, "z")
check("getn", getn(list) == 3 and list[1] == "z")
check("strfind", strfind("hello world", "wor") == 7)
check("strsub", strsub("hello", 2, 3) == "el")
check("format", format("%d-%s", 5, strupper("x")) == "5-X")
check("mod", mod(7, 3) == 1)
check("degrees", abs(sin(90) - 1) < 1e-6)

local t = {10, 20, 30}
local sum = 0
for k, v in t do
    if type(k) == "number" then sum = sum + v end
end
check("table loop", sum == 60)

function MakeAdder(base)
    return function(x) return x + %base end
end
check("upvalue", MakeAdder(7)(3) == 10)

local counter = 1
Inc(counter)
check("macro", counter == 2)

renders = 0
function Driver()
    while renders < 5 do NextTask() end
    ScreenShot("e2e_shot")
    local r = renders
    while renders < r + 3 do NextTask() end
    Exit()
end
CreateTask("Driver")

if getn(checks) > 0 then print("checks failed: " .. checks[1]) end

function Render()
    renders = renders + 1
    HUDBegin()
    local colour = RGBA(0, 1, 0, 1)
    if getn(checks) > 0 then colour = RGBA(1, 0, 0, 1) end
    DrawRectangle({x = 0, y = 0, z = 0}, 64, 32, colour)
    DrawLine({x = 100, y = 100, z = 0}, {x = 200, y = 100, z = 0}, RGBA(1, 1, 1, 1))
    HUDEnd()
end
)");
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_NE(r.log.find("BUILD_NUMBER        6"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Saved screenshot to e2e_shot.tga"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("checks failed"), std::string::npos) << r.log;

    ASSERT_TRUE(Exists("e2e_shot.tga"));
    const Picture p = Load("e2e_shot.tga");
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 240);
    EXPECT_EQ(p.At(10, 230), 0x00ff00u) << "green: every check passed (bottom-left rectangle)";
    EXPECT_EQ(p.At(63, 208), 0x00ff00u);
    EXPECT_EQ(p.At(70, 230), 0x000000u) << "the clear colour beside it";
    EXPECT_EQ(p.At(150, 140), 0xffffffu) << "the line at HUD height 100";
    EXPECT_EQ(p.At(300, 10), 0x000000u);
}

TEST_F(Game, AnUpvalueMarkRightAfterANameStartsAStatementOfItsOwn)
{
    // The classic dialect has no modulo: `a%b(3)` is `a` and then the call `%b(3)`, in the main
    // chunk and in a function alike, whether the text comes from a file or a string.
    const std::string marks = R"(x1 = a%b(3)
x2 = n%getn(t)
x3 = 7%b(4)
set = funct%ion(t, 5)
function F() y = a%b(6) end
F()
)";
    testutil::WriteFile(dir / "marks.lua", marks);
    RunCleanScript(R"(checks = {}
local function check(name, ok)
    if not ok then tinsert(checks, name) end
end
a, n, t, funct = 5, 2, {1, 2, 3}, "f"
function b(v) tinsert(calls, v) end
ion = function(t, v) tinsert(calls, v) end
local function Verify(how)
    check(how .. " values", x1 == 5 and x2 == 2 and x3 == 7 and set == "f" and y == 5)
    check(how .. " calls", getn(calls) == 4 and calls[1] == 3 and calls[2] == 4 and calls[3] == 5 and calls[4] == 6)
    x1, x2, x3, set, y = nil, nil, nil, nil, nil
end
calls = {}
dofile("marks.lua")
Verify("dofile")
calls = {}
dostring([[)" + marks +
                   R"(]])
Verify("dostring")
for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
Exit()
)");
}

TEST_F(Game, AScriptErrorHaltsTheScriptsAndLeavesABlackFrame)
{
    Script("test_main.lua", R"(frames = 0
function Render()
    HUDBegin()
    DrawRectangle({x = 0, y = 0, z = 0}, ScreenWidth(), ScreenHeight(), RGBA(1, 1, 1, 1))
    HUDEnd()
    frames = frames + 1
end
function Update()
    if frames == 5 then
        ScreenShot("halted")
        undefined_function()
    end
end
)");
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"}, [&] { return Exists("halted.tga"); });
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << "closing the window ends the program with status 0\n" << r.log;
    ASSERT_TRUE(Exists("script_error.log"));
    EXPECT_NE(testutil::ReadFile(dir / "script_error.log").find("undefined_function"), std::string::npos);
    EXPECT_NE(r.log.find("undefined_function"), std::string::npos) << "the error is on the console too";
    const Picture p = Load("halted.tga");
    ASSERT_EQ(p.width, 320);
    for (int y = 0; y < p.height; y += 17)
        for (int x = 0; x < p.width; x += 13) ASSERT_EQ(p.At(x, y), 0u) << x << "," << y;
}

// A main script that cannot be run (missing, a directory) ends the program by itself with the
// reason and a failure status, rather than leaving an empty window open until it is killed.
TEST_F(Game, AMissingMainScriptIsReported)
{
    for (const char* script : {"missing_main.lua", "data"}) {
        SCOPED_TRACE(script);
        const RunResult r = RunGame(dir.path(), {"-luamain", script});
        ASSERT_FALSE(r.timedOut) << r.log;
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1) << r.log;
        EXPECT_NE(r.log.find("Main script \"" + std::string(script) + "\" not found"), std::string::npos) << r.log;
    }
}

TEST_F(Game, AMissingStringFileEndsTheProgramWithItsErrorAndAFailureStatus)
{
    fs::remove(dir / "data/local/strings.txt");
    const RunResult r = RunGame(dir.path(), {});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_NE(r.log.find("Could not open \"data\\local\\strings.txt\"."), std::string::npos) << r.log;
}

TEST_F(Game, TheDemoRunsWithoutScriptErrors)
{
    Script("test_main.lua", R"(dofile("data\\lua_scripts\\showcase.lua")
local demoRender = Render
local n = 0
function Render()
    demoRender()
    n = n + 1
    if n == 20 then
        ScreenShot("demo_location")
        LocDemoShow("hall")
    end
    if n == 40 then ScreenShot("demo") end
    if n == 45 then Exit() end
end
)");
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_NE(r.log.find("Driftmoor demo: starting"), std::string::npos) << r.log;
    // Every texture the engine, the demo and its location ask for is there: a line of the
    // texture loader on a clean start is a real miss.
    EXPECT_EQ(r.log.find("TextureRegistry::LoadPending()"), std::string::npos) << r.log;
    ASSERT_TRUE(Exists("demo.tga"));
    const Picture p = Load("demo.tga");
    ASSERT_EQ(p.width, 320);
    // The pre-rendered hall fills the screen: a pillar on the left, the ceiling above. The specks
    // of light fall at random anywhere in the upper half (the clock seeds the random numbers), each
    // up to 3x3 pixels, so a block of 11x11 is tested for most of its pixels: a few specks in it
    // still leave the hall's colour in most of it.
    auto mostly = [&p](int x, int y, std::uint32_t colour) {
        int n = 0;
        for (int dy = -5; dy <= 5; ++dy)
            for (int dx = -5; dx <= 5; ++dx) n += NearColour(p.At(x + dx, y + dy), colour);
        return n >= 11 * 11 * 6 / 10;
    };
    EXPECT_TRUE(mostly(40, 60, 0x8b836fu)) << std::hex << p.At(40, 60) << ": a pillar";
    EXPECT_TRUE(mostly(160, 8, 0x14131bu)) << std::hex << p.At(160, 6) << ": the ceiling";

    // Before that the demo showed its location: the pond in the middle, grass in front of it,
    // and the misty sky above. The pond is read below the mist over its middle, whose layers
    // pulse from a random start.
    ASSERT_TRUE(Exists("demo_location.tga"));
    const Picture l = Load("demo_location.tga");
    ASSERT_EQ(l.width, 320);
    // Each channel's median over a 7x7 block, so that a speck of light on the spot changes nothing.
    auto channels = [&l](int x, int y) {
        std::array<int, 3> median{};
        for (int k = 0; k < 3; ++k) {
            std::vector<int> values;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    values.push_back(static_cast<int>(l.At(x + dx, y + dy) >> (16 - 8 * k) & 255u));
            std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
            median[k] = values[values.size() / 2];
        }
        return median;
    };
    const auto water = channels(160, 150), grass = channels(100, 180), sky = channels(200, 45);
    EXPECT_GT(water[2], water[0] + 40) << "the pond";
    EXPECT_GT(grass[1], grass[0] + 40) << "grass";
    EXPECT_GT(grass[1], grass[2] + 40) << "grass";
    EXPECT_GT(sky[2], 170) << "the sky";
    EXPECT_GT(sky[2], sky[0]) << "the sky";
}

TEST_F(Game, ABackgroundWithDepthHidesWhatLiesBehindIt)
{
    // A picture of the screen's size: its left half 1 unit from the eye (red), its right half
    // 101 units away (blue); a green quad 50 units away covers the whole view.
    testutil::WriteFile(dir / "bkg/c.tga",
                        bkgfix::ColourTga(320, 240, [](int x, int) { return x < 160 ? 0xff0000u : 0x0000ffu; }));
    testutil::WriteFile(dir / "bkg/d.tga", bkgfix::DepthTga(320, 240, [](int x, int) { return x < 160 ? 255u : 0u; }));
    testutil::WriteFile(dir / "bkg/f.tga", fontfix::FontTga(64, 16, 8, {{9}}));
    testutil::WriteFile(dir / "bkg/s0.tga", bkgfix::ColourTga(8, 8, [](int, int) { return 0xffff00u; }));
    Script("bkg/hall.txt", std::string("bitmap bkg\\c.tga\ngradient bkg\\d.tga\n") + bkgfix::kCamera);
    Script("test_main.lua", R"(font = CreateFont("bkg\\f.tga", "H")
spark = CreateSprite("bkg\\s0")
ReloadAllTextures()
renders = 0
function Update()
    if not loaded then
        BkgLoad("bkg\\hall.txt")
        loaded = 1
    end
end
function Render()
    renders = renders + 1
    SprSetCurrentFrame()
    SetRenderState("zw1 zf1 cm0")
    DrawRectangle({x = -100, y = -100, z = -40}, 200, 200, RGBA(0, 1, 0, 1))
    HUDBegin()
    SprSetCurrentFrame(spark, 0)
    DrawRectangle({x = 200, y = 20, z = 0}, 16, 16, RGBA(1, 1, 1, 1))
    SprSetCurrentFrame()
    DrawText(font, {x = 20, y = 20, z = 0}, 1, 1, RGBA(1, 1, 1, 1), "H")
    HUDEnd()
    if renders == 10 then ScreenShot("bkg_shot") end
    if renders == 13 then Exit() end
end
)");
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    ASSERT_TRUE(Exists("bkg_shot.tga")) << r.log;
    const Picture p = Load("bkg_shot.tga");
    ASSERT_EQ(p.width, 320);
    EXPECT_EQ(p.At(40, 120), 0xff0000u) << "the near half of the picture covers the quad";
    EXPECT_EQ(p.At(280, 120), 0x00ff00u) << "the quad covers the far half";
    EXPECT_EQ(p.At(208, 212), 0xffff00u) << "the sprite's frame";
    EXPECT_EQ(p.At(24, 215), 0xffffffu) << "the bitmap font's glyph";
}

TEST_F(Game, TheDefaultMainScriptOpensTheGamesMenu)
{
    // Updates run before the first logic tick too: give the game a second of rendered frames.
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = RunGame(dir.path(), {}, [&] {
        return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500) &&
               testutil::ReadFile(dir / "game_output.txt").find("Driftmoor: main menu") != std::string::npos;
    });
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(r.log.find("TextureRegistry::LoadPending()"), std::string::npos) << "a texture is missing\n" << r.log;
}

TEST_F(Game, CollisionSolidsAnswerScriptsInTheRealGame)
{
    // A box 10 high over (0..10, 0..10), named "box", written by the engine's own writer.
    CDOList file;
    auto box = std::make_unique<CDO>();
    box->bottom = {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10, 0, 10), Vector3(0, 0, 10)};
    for (const Vector3& b : box->bottom) box->top.push_back(b + Vector3(0, 10, 0));
    box->sideEdges = {0, 1, 1, 2, 2, 3, 3, 0};
    box->capTriangles = {0, 1, 2, 0, 2, 3};
    box->name = "box";
    file.solids.push_back(std::move(box));
    {
        FileStream f;
        fs::create_directories(dir / "data" / "solids");
        ASSERT_EQ(f.OpenEnginePath((dir / "data" / "solids" / "box.cdo").c_str(), 'c'), kStreamOk);
        ASSERT_TRUE(file.Write(f));
    }
    Script("test_main.lua", R"(CDOLoad("data\\solids\\box.cdo")
local p = CDORayCol({x = 5, y = 100, z = 5}, {x = 5, y = -100, z = 5})
if p then print(format("cdo hit %.2f %.2f %.2f", p.x, p.y, p.z)) else print("cdo miss") end
CDOSetState("box", 0)
if CDORayCol({x = 5, y = 100, z = 5}, {x = 5, y = -100, z = 5}) then print("cdo still hit") else print("cdo off") end
function Render() Exit() end
)");
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_NE(r.log.find("cdo hit 5.00 10.00 5.00"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("cdo off"), std::string::npos) << r.log;
}

// The main chunk runs before the first frame: a screenshot it asks for is written under its
// name, and a screenshot of the default name already there is left alone.
TEST_F(Game, AScreenshotAskedForByTheMainChunkKeepsItsName)
{
    testutil::WriteFile(dir / "scr.tga", "an older screenshot");
    Script("test_main.lua", R"(ScreenShot("from_main")
frames = 0
function Render()
    frames = frames + 1
    if frames == 5 then Exit() end
end
)");
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(Load("from_main.tga").width, 320);
    EXPECT_EQ(testutil::ReadFile(dir / "scr.tga"), "an older screenshot");
}

} // namespace
