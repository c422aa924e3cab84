// End to end: what a player of the demo sees, read back from the real game's own screenshots (and,
// where the mouse or a key matters, under a virtual X server with real input): the hero's health
// and energy on the HUD and their fall when he is hurt, the items' pictures in the inventory, the
// gate's arch and light where the gate stands, hills (not sky) beyond the meadow's edges, an
// enemy's life bar that shrinks as it is hit, a dead enemy that lies where it fell, and buttons
// that light up under the pointer. A new game starts the way the shell starts it (see
// test_demo_world.cpp); the scripts watch and record, the test reads the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "DemoHud.h"
#include "DemoSteps.h"
#include "GameRunner.h"
#include "LocationProjection.h"
#include "RealInput.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace demopictures {

namespace fs = std::filesystem;
using e2e::Picture;
using e2e::RunResult;

// The new game's start, the walk helpers and the shot helpers: Shot(name) takes a screenshot of
// the frame drawn after the call and waits until it is written. The recording helpers (Rec,
// Finish, Exists, RestingCamera) are those of the real-input tests.
const std::string kNewGame = std::string(demosteps::kWalk) + R"LUA(
function S(v) if v == nil then return "nil" end return tostring(v) end
function Seconds(s) local t = currentTime while currentTime < t + s do NextTask() end end
function Shot(name)
    ScreenShot(name)
    while not Exists(name .. ".tga") do NextTask() end
end
)LUA" + demosteps::kNewGame;

// A rectangle of the 320 x 240 picture, right and bottom excluded.
struct Area {
    int left, top, right, bottom;
};

// The count of pixels of the area that pass the test; the part of the area off the picture (an
// area around a point near its edge) counts none.
int Count(const Picture& p, Area a, const std::function<bool(int r, int g, int b)>& test)
{
    int n = 0;
    for (int y = std::max(a.top, 0); y < std::min(a.bottom, p.height); ++y)
        for (int x = std::max(a.left, 0); x < std::min(a.right, p.width); ++x) {
            const std::uint32_t c = p.At(x, y);
            n += test(static_cast<int>(c >> 16 & 0xff), static_cast<int>(c >> 8 & 0xff), static_cast<int>(c & 0xff))
                     ? 1
                     : 0;
        }
    return n;
}

bool Reddish(int r, int g, int b) { return r > 150 && r > g + 80 && r > b + 80; }
bool Bluish(int r, int g, int b) { return b > 150 && b > r + 60 && b > g + 20; }
bool Greenish(int r, int g, int b) { return g > 90 && g > r + 40 && g > b + 30; }

Picture Load(const fs::path& file)
{
    Picture p;
    EXPECT_TRUE(e2e::DecodeTga(testutil::ReadFile(file), &p)) << file;
    EXPECT_EQ(p.width, 320) << file;
    return p;
}

// The windows of data\gui\world.guigen on the 640 x 480 layout, halved for the 320 x 240 window
// (y down from the top). The hero's state at (596, 232) of 40 x 214: the health bar from 5 to 17
// across and from 7 to 169 down from the window's top, the energy bar from 23 to 35.
constexpr int kStatusTop = 480 - 232 - 214;
constexpr Area kHealthBar{(596 + 6) / 2, (kStatusTop + 8) / 2, (596 + 16) / 2, (kStatusTop + 168) / 2};
constexpr Area kEnergyBar{(596 + 24) / 2, (kStatusTop + 8) / 2, (596 + 34) / 2, (kStatusTop + 168) / 2};
// The upper and lower halves of the health bar.
constexpr Area kHealthTop{kHealthBar.left, kHealthBar.top, kHealthBar.right, (kHealthBar.top + kHealthBar.bottom) / 2};
constexpr Area kHealthFoot{kHealthBar.left, (kHealthBar.top + kHealthBar.bottom) / 2 + 2, kHealthBar.right,
                           kHealthBar.bottom};
// The inventory at (328, 8) of 304 x 200: its hi-tech slot (264, 72) and its purse (216, 152),
// each 32 x 32 (the position names the slot's lower-left corner, counted down from the top).
constexpr int kInventoryTop = 480 - 8 - 200;
constexpr Area kHiTechSlot{(328 + 264) / 2, (kInventoryTop + 40) / 2, (328 + 296) / 2, (kInventoryTop + 72) / 2};
constexpr Area kPurse{(328 + 216) / 2, (kInventoryTop + 120) / 2, (328 + 248) / 2, (kInventoryTop + 152) / 2};

class DemoPictures : public e2e::GameDirectory {
protected:
    // Runs the script after the new game's start and returns what it recorded in result.txt.
    std::string Play(const std::string& script)
    {
        Script("test_main.lua", std::string(e2e::kInputScript) + kNewGame + script);
        const RunResult r = e2e::RunGame(dir.path(), {"-luamain", "test_main.lua"});
        demosteps::ExpectCleanRun(r, dir.path());
        return testutil::ReadFile(dir / "result.txt");
    }
};

} // namespace demopictures

using namespace demopictures;

TEST_F(DemoPictures, TheHudShowsHealthAndEnergyAndHealthFallsWhenTheHeroIsHurt)
{
    // Full health and energy fill both bars; hurt to a third of his life the hero's health bar
    // keeps only its lower third, and his energy bar stays full.
    const std::string result = Play(R"LUA(
function Driver()
    Seconds(0.5)
    Shot("full")
    local hero = TraceActor()
    go(hero, "damage", go(hero, "hp") * 2 / 3)
    Rec("hurt " .. S(go(hero, "hp") < go(hero, "actHpMax") / 2))
    Seconds(0.2)
    Shot("hurt")
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "hurt 1;");
    const Picture full = Load(dir / "full.tga"), hurt = Load(dir / "hurt.tga");
    const int healthArea = (kHealthBar.right - kHealthBar.left) * (kHealthBar.bottom - kHealthBar.top);
    EXPECT_GT(Count(full, kHealthBar, Reddish), healthArea * 9 / 10);
    EXPECT_GT(Count(full, kEnergyBar, Bluish), healthArea * 9 / 10);
    EXPECT_EQ(Count(hurt, kHealthTop, Reddish), 0);
    EXPECT_GT(Count(hurt, kHealthFoot, Reddish), healthArea / 4);
    EXPECT_GT(Count(hurt, kEnergyBar, Bluish), healthArea * 9 / 10);
}

TEST_F(DemoPictures, TheInventoryShowsEachItemsPicture)
{
    // The inventory opened by the script: the mender's picture (a green cross) lies in the
    // hi-tech slot, the batteries' (a green cell) in the purse.
    const std::string result = Play(R"LUA(
function Driver()
    Seconds(0.5)
    HeroGUIChangeVis("inv")
    Seconds(0.2)
    Rec("open " .. S(HeroGUIVis("inv")))
    Shot("inventory")
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "open 1;");
    const Picture p = Load(dir / "inventory.tga");
    EXPECT_GT(Count(p, kHiTechSlot, Greenish), 12) << "the mender in the hi-tech slot";
    EXPECT_GT(Count(p, kPurse, Greenish), 12) << "the batteries in the purse";
}

TEST_F(DemoPictures, ADeadEnemyLiesWhereItFell)
{
    // The raider dies: its "die" animation lays it on the ground, and once the animation has
    // ended (a second of game time) the body still lies there; its head is near the ground.
    const std::string result = Play(R"LUA(
function Head(raider) return go(raider, "bonePos", "world_raider_2").y - go(raider, "pos").y end
function Driver()
    Seconds(0.5)
    local raider = Actor("raider")
    Rec("standing " .. S(Head(raider) > 50))
    go(raider, "damage", 100000)
    Rec("fell " .. S(Until(function() return Head(%raider) < 20 end, 10)))
    Seconds(2)
    Rec("still lying " .. S(Head(raider) < 20) .. " alive " .. S(go(raider, "isAlive")))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "standing 1;fell 1;still lying 1 alive nil;");
}

TEST_F(DemoPictures, TheGatesArchAndLightStandWhereTheGateIs)
{
    // The hero walks toward the meadow's gate and stops short of it: through the resting camera
    // the gate's point shows its blue light and the arch's stone; the same in the ruins.
    const std::string result = Play(R"LUA(
function Look(name, x, z)
    RestingCamera()
    local e, d = CameraPos(), CameraDir()
    writeto(name .. ".txt")
    write(e.x .. " " .. e.y .. " " .. e.z .. " " .. d.x .. " " .. d.y .. " " .. d.z .. " " .. x .. " 0 " .. z .. "\n")
    writeto()
    Shot(name)
end
function Driver()
    Seconds(0.5)
    Walk(-20, -140, 220, -60)
    Look("meadow_gate", 350, -100)
    Walk(280, -100, 350, -100)
    Rec("ruins " .. S(Until(function() return TrnName() == "ruins" and TraceActor() ~= nil end, 20)))
    Seconds(1)
    Walk(-200, -180)
    Look("ruins_gate", -300, -300)
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "ruins 1;");
    for (const char* name : {"meadow_gate", "ruins_gate"}) {
        SCOPED_TRACE(name);
        std::istringstream in(testutil::ReadFile(dir / (std::string(name) + ".txt")));
        Vector3 eye, view, gate;
        in >> eye.x >> eye.y >> eye.z >> view.x >> view.y >> view.z >> gate.x >> gate.y >> gate.z;
        ASSERT_TRUE(in);
        int x = 0, y = 0;
        e2e::ProjectThroughCamera(eye, view, 320, 240, gate, &x, &y);
        ASSERT_TRUE(x >= 20 && x < 300 && y >= 40 && y < 220) << x << " " << y;
        const Picture p = Load(dir / (std::string(name) + ".tga"));
        // The ring of light lies on the ground around the point, the arch rises above it.
        const Area around{x - 16, y - 40, x + 16, y + 10};
        EXPECT_GT(Count(p, around, [](int r, int, int b) { return b > 140 && b > r + 40; }), 8) << "blue light";
        EXPECT_GT(Count(p, around, [](int r, int g, int b) { return b > r + 20 && b > g && r > 60; }), 8)
            << "the arch's stone";
    }
}

TEST_F(DemoPictures, HillsNotSkyLieBeyondTheMeadowsEdges)
{
    // From the hero's place at the start and from the meadow's far corners, no pixel of the
    // lower two thirds of the view is the sky's colour: hills close every edge.
    const std::string result = Play(R"LUA(
function Driver()
    RestingCamera()
    Shot("start")
    Walk(-150, -300, -330, -330)
    RestingCamera()
    Shot("north_west")
    Walk(-150, 0, 150, -100, 330, 250)
    RestingCamera()
    Shot("south_east")
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "");
    for (const char* name : {"start", "north_west", "south_east"}) {
        const Picture p = Load(dir / (std::string(name) + ".tga"));
        // The meadow's sky (its background colour, 140 175 210) and the fog's pale blue near it.
        EXPECT_EQ(Count(p, Area{0, 80, 320, 240},
                        [](int r, int g, int b) {
                            return std::abs(r - 140) < 14 && std::abs(g - 175) < 14 && std::abs(b - 210) < 14;
                        }),
                  0)
            << name;
    }
}

TEST_F(DemoPictures, ABlowThatLandsStrikesSparksAndAFlash)
{
    // The hero, seen through the resting camera, before and just after a blow lands on him: the
    // blow's sparks and flash (white and yellow light) shine around him only after it.
    const std::string result = Play(R"LUA(
function Driver()
    RestingCamera()
    local hero = TraceActor()
    local e, d, p = CameraPos(), CameraDir(), go(hero, "pos")
    writeto("hero.txt")
    write(e.x .. " " .. e.y .. " " .. e.z .. " " .. d.x .. " " .. d.y .. " " .. d.z .. " " .. p.x .. " " ..
          (p.y + 40) .. " " .. p.z .. "\n")
    writeto()
    Shot("before")
    local full = go(hero, "hp")
    go(hero, "damage", 10)
    Rec("hurt " .. S(go(hero, "hp") < full))
    -- The blow's events play with the model's next step: the flash is drawn a frame or two later.
    NextTask()
    NextTask()
    Shot("blow")
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "hurt 1;");
    std::istringstream in(testutil::ReadFile(dir / "hero.txt"));
    Vector3 eye, view, hero;
    in >> eye.x >> eye.y >> eye.z >> view.x >> view.y >> view.z >> hero.x >> hero.y >> hero.z;
    ASSERT_TRUE(in);
    int x = 0, y = 0;
    e2e::ProjectThroughCamera(eye, view, 320, 240, hero, &x, &y);
    ASSERT_TRUE(x >= 30 && x < 290 && y >= 40 && y < 210) << x << " " << y;
    // White and pale yellow light over him: pixels much brighter than before the blow.
    const Picture before = Load(dir / "before.tga"), blow = Load(dir / "blow.tga");
    const auto sum = [](std::uint32_t c) { return static_cast<int>((c >> 16 & 0xff) + (c >> 8 & 0xff) + (c & 0xff)); };
    int brighter = 0;
    for (int py = std::max(y - 30, 0); py < std::min(y + 30, 240); ++py)
        for (int px = std::max(x - 30, 0); px < std::min(x + 30, 320); ++px) {
            const int was = sum(before.At(px, py)), now = sum(blow.At(px, py));
            brighter += now - was > 120 && now > 480 ? 1 : 0;
        }
    EXPECT_GT(brighter, 10);
}

namespace demopictures {

// The same start with real input: the game in a 320 x 240 window of a virtual display, the
// trader's steps and the walk helpers at hand.
class DemoPicturesRealInput : public demosteps::RealInputNewGame {
protected:
    DemoPicturesRealInput()
        : RealInputNewGame(std::string(demosteps::kWalk) + demosteps::kTraderScript + R"LUA(
function S(v) if v == nil then return "nil" end return tostring(v) end
function Shot(name)
    ScreenShot(name)
    while not Exists(name .. ".tga") do NextTask() end
end
)LUA")
    {}

    e2e::InputPhase PointAt(int x, int y) const
    {
        return [this, x, y](const std::string& window) {
            EXPECT_TRUE(display.XdoTool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)}));
        };
    }
    e2e::InputPhase Keys(std::vector<std::string> args) const
    {
        return [this, args](const std::string& window) {
            std::vector<std::string> all{"windowfocus", "--sync", window};
            all.insert(all.end(), args.begin(), args.end());
            EXPECT_TRUE(display.XdoTool(all));
        };
    }
};

// The HUD's key "i" (32 x 24 at (480, 452)), a spot of it clear of its letter; a spot of open
// ground; the characteristics window's + button of strength (20 x 20 at (196, 56) of the window
// at (8, 8) of 240 x 196).
constexpr int kHudTop = 480 - 452 - 24;
constexpr Area kInventoryKey{480 / 2, kHudTop / 2 + 1, (480 + 8) / 2, (kHudTop + 24) / 2 - 1};
constexpr int kCharacteristicsTop = 480 - 8 - 196;
constexpr Area kAddStrength{(8 + 196) / 2 + 1, (kCharacteristicsTop + 36) / 2 + 1, (8 + 216) / 2 - 1,
                            (kCharacteristicsTop + 56) / 2 - 1};
// The HUD's med kit button: 16 x 16 at (2, 206) of the hero's state window.
constexpr int kUseKitX = (596 + 2 + 8) / 2, kUseKitY = (kStatusTop + 190 + 8) / 2;

bool Near(int r, int g, int b, std::uint32_t colour, int tolerance)
{
    return std::abs(r - static_cast<int>(colour >> 16 & 0xff)) <= tolerance &&
           std::abs(g - static_cast<int>(colour >> 8 & 0xff)) <= tolerance &&
           std::abs(b - static_cast<int>(colour & 0xff)) <= tolerance;
}

} // namespace demopictures

// Off until its first shot is taken of a still scene: the hero and the raider are both on the way
// when it is taken, and on a fast run the bar drawn stands beside the place projected from the
// camera written a frame earlier.
TEST_F(DemoPicturesRealInput, DISABLED_AnEnemysLifeBarShowsWithAltAndShrinksAsItIsHit)
{
    // Alt held (a real key): the living enemies show their life bars. The hero walks toward the
    // raider, who hears him and comes; once he stands near, a shot shows his bar above him; a
    // blow takes two thirds of his life and the bar's filled part shrinks.
    const std::string result = Play(R"LUA(
function Shoot(name, raider)
    local e, d, p = CameraPos(), CameraDir(), go(raider, "pos")
    writeto(name .. ".txt")
    write(e.x .. " " .. e.y .. " " .. e.z .. " " .. d.x .. " " .. d.y .. " " .. d.z .. " " .. p.x .. " " ..
          p.y .. " " .. p.z .. "\n")
    writeto()
    Shot(name)
end
function Driver()
    WaitDrawn(5)
    Input(1, function() return 1 end)
    local raider = Actor("raider")
    local full = go(raider, "hp")
    go(TraceActor(), "walk", {x = 100, y = 0, z = 180})
    Rec("came " .. S(Until(function() return Dist(go(%raider, "pos"), go(TraceActor(), "pos")) < 150 end, 30)))
    Shoot("full", raider)
    go(raider, "damage", go(raider, "hp") * 2 / 3)
    Rec("hurt " .. S(go(raider, "hp") < full / 2 and go(raider, "isAlive")))
    -- The blow's sparks are gone after a third of a second.
    local t = currentTime
    Until(function() return currentTime > %t + 0.5 end, 1)
    Shoot("hurt", raider)
    Input(2, function() return 1 end)
    Finish()
end
CreateTask("Driver")
)LUA",
                                    {Keys({"keydown", "alt"}), Keys({"keyup", "alt"})});
    EXPECT_EQ(result, "came 1;hurt 1;");
    // The bar is drawn above his head in its colour (0xEEDD99, shaded by the bar's picture), at
    // about half opacity over the grass: pale yellow-green, redder and lighter than the grass,
    // darker than the sparks of a blow.
    const auto bar = [](int r, int g, int b) { return r > 125 && r < 200 && g > 150 && g < 215 && r > b + 25; };
    int counts[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? "full" : "hurt";
        std::istringstream in(testutil::ReadFile(dir / (name + ".txt")));
        Vector3 eye, view, raider;
        in >> eye.x >> eye.y >> eye.z >> view.x >> view.y >> view.z >> raider.x >> raider.y >> raider.z;
        ASSERT_TRUE(in) << name;
        int x = 0, y = 0, top = 0;
        e2e::ProjectThroughCamera(eye, view, 320, 240, raider, &x, &y);
        raider.y += 100;
        e2e::ProjectThroughCamera(eye, view, 320, 240, raider, &x, &top);
        counts[i] = Count(Load(dir / (name + ".tga")), Area{x - 30, top - 15, x + 30, y}, bar);
    }
    EXPECT_GT(counts[0], 15) << "the bar shows";
    EXPECT_GT(counts[1], 0) << "the bar still shows";
    EXPECT_LT(counts[1] * 100, counts[0] * 80) << counts[0] << " " << counts[1];
}

TEST_F(DemoPicturesRealInput, ButtonsLightUpUnderThePointerAndThePlusButtonStays)
{
    // The HUD's key "i" at rest and with the pointer on it: it lights up. The characteristics
    // window with points to spend: its + button of strength shows green, and a brighter green
    // under the pointer (it does not vanish).
    const std::string result =
        Play(R"LUA(
function Driver()
    WaitDrawn(5)
    Input(1, function() return 1 end)
    WaitDrawn(5)
    Shot("key_rest")
    Input(2, function() return 1 end)
    WaitDrawn(5)
    Shot("key_lit")
    HeroGUIChangeVis("char")
    Input(3, function() return 1 end)
    WaitDrawn(5)
    Shot("plus_rest")
    Input(4, function() return 1 end)
    WaitDrawn(5)
    Shot("plus_lit")
    Rec("free points " .. S(GUIObjText("char", "free")))
    Finish()
end
CreateTask("Driver")
)LUA",
             {PointAt(160, 200),
              PointAt((kInventoryKey.left + kInventoryKey.right) / 2, (kInventoryKey.top + kInventoryKey.bottom) / 2),
              PointAt(160, 200),
              PointAt((kAddStrength.left + kAddStrength.right) / 2, (kAddStrength.top + kAddStrength.bottom) / 2)});
    EXPECT_EQ(result, "free points 2;");
    const auto rest = [](int r, int g, int b) { return Near(r, g, b, 0x1e222c, 6); };
    const auto lit = [](int r, int g, int b) { return Near(r, g, b, 0x465482, 8); };
    const Area key = kInventoryKey;
    const int keyArea = (key.right - key.left) * (key.bottom - key.top);
    EXPECT_GT(Count(Load(dir / "key_rest.tga"), key, rest), keyArea / 3);
    EXPECT_EQ(Count(Load(dir / "key_rest.tga"), key, lit), 0);
    EXPECT_GT(Count(Load(dir / "key_lit.tga"), key, lit), keyArea / 3);
    const auto green = [](int r, int g, int b) { return Near(r, g, b, 0x40c040, 8); };
    const auto brightGreen = [](int r, int g, int b) { return Near(r, g, b, 0x80f080, 8); };
    const int plusArea = (kAddStrength.right - kAddStrength.left) * (kAddStrength.bottom - kAddStrength.top);
    EXPECT_GT(Count(Load(dir / "plus_rest.tga"), kAddStrength, green), plusArea / 2);
    EXPECT_GT(Count(Load(dir / "plus_lit.tga"), kAddStrength, brightGreen), plusArea / 2);
}

TEST_F(DemoPicturesRealInput, AMedKitUsedRaisesTheHealthBarAndLowersItsCount)
{
    // The hero, hurt to a third, takes two med kits from the ground with clicks: the HUD counts
    // them beside his health bar. A click on the HUD's med kit uses one: the bar is full again and
    // the count falls to one.
    const std::string result = Play(R"LUA(
function Kit(dx, dz)
    local kit = CreateObject("data\\items\\world\\medkit.item")
    local p = go(TraceActor(), "pos")
    go(kit, "placePos", {x = p.x + dx, y = p.y, z = p.z + dz})
end
function Driver()
    WaitDrawn(5)
    local hero = TraceActor()
    go(hero, "damage", go(hero, "hp") * 2 / 3)
    local p = go(hero, "pos")
    Kit(140, 0)
    Kit(140, 100)
    DemoTakeItemNear(1, "medkit", {x = p.x + 140, z = p.z})
    DemoTakeItemNear(2, "medkit", {x = p.x + 140, z = p.z + 100})
    WaitDrawn(5)
    Rec("kits " .. S(GUIObjText("world_status", "medkits")))
    HeroGUIChangeVis("inv")
    WaitDrawn(5)
    Shot("hurt")
    Rec("healed " .. S(Input(3, function() return go(%hero, "hp") >= go(%hero, "actHpMax") end, 300)))
    WaitDrawn(5)
    Rec("kits " .. S(GUIObjText("world_status", "medkits")))
    Shot("healed")
    Finish()
end
CreateTask("Driver")
)LUA",
                                    demosteps::Concat({demosteps::TakeItemInput(display, dir.path()),
                                                       demosteps::TakeItemInput(display, dir.path()),
                                                       {e2e::ClickAt(display, kUseKitX, kUseKitY)}}));
    EXPECT_EQ(result, "kits 2;healed 1;kits 1;");
    const int healthArea = (kHealthBar.right - kHealthBar.left) * (kHealthBar.bottom - kHealthBar.top);
    EXPECT_EQ(Count(Load(dir / "hurt.tga"), kHealthTop, Reddish), 0);
    EXPECT_GT(Count(Load(dir / "healed.tga"), kHealthBar, Reddish), healthArea * 9 / 10);
}
