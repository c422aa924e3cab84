// End to end: what a player of the demo sees, read back from the real game's own screenshots (and,
// where the mouse or a key matters, under a virtual X server with real input): the hero's health
// and energy on the HUD and their fall when he is hurt, the items' pictures in the inventory, the
// gate's arch and light where the gate stands, hills (not sky) beyond the meadow's edges, an
// enemy's life bar that shrinks as it is hit, a dead enemy that lies where it fell, buttons that
// light up under the pointer, the mender in the hi-tech bar, an item's name and a shelf item's
// price in the info line under the pointer, and a quest's reward in the inventory. A new game starts the way the shell
// starts it (see test_demo_world.cpp); the scripts watch and record, the test reads the pictures.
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
// (y down from the top). The hero's state at (596, 192) of 40 x 254: the health bar from 5 to 17
// across and from 7 to 169 down from the window's top, the energy bar from 23 to 35.
constexpr int kStatusTop = 480 - 192 - 254;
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
    Walk(-50, 440)
    RestingCamera()
    Shot("south")
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "");
    for (const char* name : {"start", "north_west", "south_east", "south"}) {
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
-- Asks for phase k's input (the pointer moved, a key held), lets five frames pass and takes the
-- shot.
function ShotAfter(k, name)
    Input(k, function() return 1 end)
    WaitDrawn(5)
    Shot(name)
end
)LUA")
    {}

    e2e::InputPhase PointAt(int x, int y) const { return e2e::PointerAt(display, x, y); }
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

// The longest run of pixels that pass the test along one row of the area: the filled part of a
// bar drawn across it.
int LongestRun(const Picture& p, Area a, const std::function<bool(int r, int g, int b)>& test)
{
    int longest = 0;
    for (int y = std::max(a.top, 0); y < std::min(a.bottom, p.height); ++y) {
        int run = 0;
        for (int x = std::max(a.left, 0); x < std::min(a.right, p.width); ++x) {
            const std::uint32_t c = p.At(x, y);
            run = test(static_cast<int>(c >> 16 & 0xff), static_cast<int>(c >> 8 & 0xff), static_cast<int>(c & 0xff))
                      ? run + 1
                      : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// What a script's Look(name, p, ...) wrote into "<name>.txt": the camera, a world point and the
// numbers written after it; false when the file does not hold them all.
struct Look {
    Vector3 eye, view, point;
    std::vector<float> extra;
};
bool ReadLook(const fs::path& file, std::size_t extras, Look* look)
{
    std::istringstream in(testutil::ReadFile(file));
    in >> look->eye.x >> look->eye.y >> look->eye.z >> look->view.x >> look->view.y >> look->view.z >> look->point.x >>
        look->point.y >> look->point.z;
    look->extra.assign(extras, 0.0f);
    for (float& v : look->extra) in >> v;
    return static_cast<bool>(in);
}

// The Lua side of ReadLook: Look(name, p, ...) writes the camera, the point and the numbers, then
// takes the shot "<name>.tga".
constexpr const char* kLookScript = R"LUA(
function Look(name, p, ...)
    local e, d = CameraPos(), CameraDir()
    local line = e.x .. " " .. e.y .. " " .. e.z .. " " .. d.x .. " " .. d.y .. " " .. d.z .. " " .. p.x .. " " ..
                 p.y .. " " .. p.z
    for i = 1, arg.n do line = line .. " " .. arg[i] end
    writeto(name .. ".txt")
    write(line .. "\n")
    writeto()
    Shot(name)
end
)LUA";

} // namespace demopictures

TEST_F(DemoPicturesRealInput, AnEnemysLifeBarShowsWithAltAndShrinksAsItIsHit)
{
    // Alt held (a real key, the pointer away in a corner): the living enemies show their life
    // bars. The hero stands in the middle of the meadow and the raider is put beside him with the
    // characters' minds switched off (the developer's "ai off"), so that neither walks nor fights:
    // the shots are taken of a still scene (the camera rests and the raider has not moved for five
    // frames). A shot at full life, a blow that takes two thirds of it, and
    // a shot once the blow's sparks are gone: the bar is found by its colour at the point it is
    // anchored to (the raider's box at 85 % of its height), and its filled length follows his
    // life as the script reads it. A shot is taken again when his life changed while it was taken.
    const std::string result =
        Play(std::string(kLookScript) + R"LUA(
function Still(raider)
    RestingCamera()
    DemoAtRest(raider)
end
function ShootBar(name, raider)
    for try = 1, 3 do
        Still(raider)
        local hp = go(raider, "hp")
        Look(name, go(raider, "boxMiddle", 0.85), hp, go(raider, "actHpMax"))
        if go(raider, "hp") == hp then return end
    end
end
function Driver()
    WaitDrawn(5)
    local raider = Actor("raider")
    Walk(-100, 100, 150, 0)
    local h = go(TraceActor(), "pos")
    Cheat("ai off")
    go(raider, "placePos", {x = h.x - 130, y = h.y, z = h.z - 40})
    Input(1, function() return 1 end)
    ShootBar("full", raider)
    go(raider, "damage", go(raider, "hp") * 2 / 3)
    Rec("hurt " .. S(go(raider, "hp") < go(raider, "actHpMax") / 2 and go(raider, "isAlive")))
    -- The blow's sparks and flash are gone after a third of a second.
    local t = currentTime
    Until(function() return currentTime > %t + 1.5 end, 3)
    ShootBar("hurt", raider)
    Input(2, function() return 1 end)
    Finish()
end
CreateTask("Driver")
)LUA",
             {[this](const std::string& window) {
                  EXPECT_TRUE(display.XdoTool({"windowfocus", "--sync", window, "mousemove", "--window", window, "4",
                                               "236", "keydown", "alt"}));
              },
              Keys({"keyup", "alt"})});
    EXPECT_EQ(result, "hurt 1;");
    // The bar's filled part is drawn whole in its colour (0xEEDD99, shaded by the bar's
    // picture), so that it reads over any ground: pale yellow, redder and far lighter than the
    // grass. The part emptied is dark grey.
    const auto bar = [](int r, int g, int b) { return r > 170 && g > 150 && r > b + 40; };
    int runs[2] = {0, 0};
    float lives[2] = {0.0f, 0.0f};
    for (int i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? "full" : "hurt";
        Look look;
        ASSERT_TRUE(ReadLook(dir / (name + ".txt"), 2, &look)) << name;
        int x = 0, y = 0;
        e2e::ProjectThroughCamera(look.eye, look.view, 320, 240, look.point, &x, &y);
        ASSERT_TRUE(x >= 30 && x < 290 && y >= 30 && y < 220) << name << " " << x << " " << y;
        lives[i] = look.extra[0] / look.extra[1];
        // The bar (14 x 3 pixels on this screen) sits on the anchor, centred across it.
        runs[i] = LongestRun(Load(dir / (name + ".tga")), Area{x - 10, y - 5, x + 10, y + 4}, bar);
    }
    SCOPED_TRACE(testing::Message() << "runs " << runs[0] << " " << runs[1] << ", lives " << lives[0] << " "
                                    << lives[1]);
    ASSERT_GT(lives[0], 0.9f);
    ASSERT_LT(lives[1], 0.5f);
    EXPECT_GE(runs[0], 7) << "the bar shows full";
    EXPECT_GE(runs[1], 1) << "the bar still shows";
    // The span the full bar fills, scaled by the life left: the hurt bar's length, within two
    // pixels (the bar's length is rounded to whole pixels at either end).
    const float span = static_cast<float>(runs[0]) / lives[0];
    EXPECT_NEAR(static_cast<float>(runs[1]), span * lives[1], 2.0f);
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
    ShotAfter(1, "key_rest")
    ShotAfter(2, "key_lit")
    HeroGUIChangeVis("char")
    ShotAfter(3, "plus_rest")
    ShotAfter(4, "plus_lit")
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

namespace demopictures {

// The hi-tech bar (48 x 48 at (536, 400)): its quick slot, 32 x 32 at (8, 40) of the window.
constexpr int kHiTechBarTop = 480 - 400 - 48;
constexpr Area kQuickSlot{(536 + 8) / 2, (kHiTechBarTop + 8) / 2, (536 + 40) / 2, (kHiTechBarTop + 40) / 2};
// The mender's picture: a green cross of light (0x50F080) on a round blue case (0x34507A), both
// shaded darker toward the edges as the slot draws them.
bool MenderCross(int r, int g, int b) { return g > 150 && g > r + 80 && g > b + 50; }
bool MenderCase(int r, int g, int b) { return r < 70 && b > 90 && b > r + 45 && b > g + 20; }
// The tooltip of the pointer at (x, y), where the item under it tells its name and price: below
// the pointer or (by the screen's bottom edge) above it, on its right or (by the screen's right
// edge) on its left. Above it, the mender's five lines (its three wrap on the small screen) with
// the space between them reach 80 pixels up.
constexpr Area Tooltip(int x, int y, bool byBottom = false)
{
    return Area{x - 100, byBottom ? y - 80 : y + 2, x + 90, y + 45};
}
// The inventory's backpack and weapon hand (from (8, 40) to (248, 136) of the window).
constexpr Area kItemPlaces{(328 + 8) / 2, (kInventoryTop + 40) / 2, (328 + 248) / 2, (kInventoryTop + 136) / 2};
// The middle of the inventory's hi-tech slot and of the shop's window clear of its shelf.
constexpr int kHiTechSlotX = (kHiTechSlot.left + kHiTechSlot.right) / 2;
constexpr int kHiTechSlotY = (kHiTechSlot.top + kHiTechSlot.bottom) / 2;
constexpr int kShopFreeX = (8 + 150) / 2, kShopFreeY = (480 - 8 - 200 + 185) / 2;

// The windows' font as the shell's main script (data\lua_scripts\_main.lua) assigns it: the
// tests that read texts start the world without the shell.
constexpr const char* kShellFont = R"LUA(
AssignCFont(CreateFont("data\\bitmap\\demo_font.tga", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:!?-' "))
)LUA";

std::function<bool(int, int, int)> Around(std::uint32_t colour, int tolerance)
{
    return [colour, tolerance](int r, int g, int b) { return Near(r, g, b, colour, tolerance); };
}

} // namespace demopictures

TEST_F(DemoPicturesRealInput, TheHiTechBarShowsTheMender)
{
    // The key "h" opens the hi-tech bar: the mender the hero starts with lies in its quick slot,
    // its green cross and blue case drawn there; with the bar closed neither is.
    const std::string result = Play(R"LUA(
function Driver()
    WaitDrawn(5)
    Shot("closed")
    Rec("open " .. S(Input(1, function() return HeroGUIVis("hiTech") end, 400)))
    WaitDrawn(5)
    Shot("open")
    Finish()
end
CreateTask("Driver")
)LUA",
                                    {demohud::Key(display, "h")});
    EXPECT_EQ(result, "open 1;");
    const Picture closed = Load(dir / "closed.tga"), open = Load(dir / "open.tga");
    EXPECT_EQ(Count(closed, kQuickSlot, MenderCross), 0);
    EXPECT_EQ(Count(closed, kQuickSlot, MenderCase), 0);
    EXPECT_GT(Count(open, kQuickSlot, MenderCross), 6) << "the mender's cross";
    EXPECT_GT(Count(open, kQuickSlot, MenderCase), 20) << "the mender's case";
}

TEST_F(DemoPicturesRealInput, TheShopTellsTheItemsPriceUnderThePointer)
{
    // The trader's shop opened by a talk and its trade row: with the pointer on the shop's bare
    // background no price shows by it; on the saber on the shelf the tooltip by the pointer shows
    // a price line in its colour (the hero can pay it). A right click buys the saber and takes that price from
    // the hero's batteries: the saber's value, 30.
    const std::string result = Play(
        std::string(kShellFont) + R"LUA(
function Driver()
    WaitDrawn(5)
    local k = DemoTalkToTrader(1)
    Rec("menu " .. S(demo.menu))
    Rec("shop " .. S(Input(k, function() return GUIVisible("shop") == 1 end, 300)))
    ShotAfter(k + 1, "shelf")
    ShotAfter(k + 2, "price")
    local before = GUIObjText("shop", "money")
    Rec("bought " .. S(Input(k + 3, function() return go(TraceActor(), "isItem", "saber") end, 300)))
    WaitDrawn(5)
    Rec("paid " .. S(before - GUIObjText("shop", "money")))
    Finish()
end
CreateTask("Driver")
)LUA",
        demosteps::Concat({demosteps::TalkToTraderInput(display, dir.path()),
                           {e2e::ClickAt(display, demosteps::kTradeRowX, demosteps::kTradeRowY),
                            PointAt(kShopFreeX, kShopFreeY), PointAt(demosteps::kShelfCellX, demosteps::kShelfCellY),
                            e2e::ClickAt(display, demosteps::kShelfCellX, demosteps::kShelfCellY, true)}}));
    EXPECT_EQ(result, "menu 1;shop 1;bought 1;paid 30;");
    // The price line's colour when the hero can pay (0xFFF4D8).
    const auto price = Around(0xfff4d8, 20);
    EXPECT_EQ(Count(Load(dir / "shelf.tga"), Tooltip(kShopFreeX, kShopFreeY), price), 0);
    EXPECT_GT(Count(Load(dir / "price.tga"), Tooltip(demosteps::kShelfCellX, demosteps::kShelfCellY), price), 6);
}

TEST_F(DemoPicturesRealInput, AnItemUnderThePointerTellsItsNameInTheTooltip)
{
    // The inventory open, the real pointer on its bare background: no tooltip by it. On the
    // mender in the hi-tech slot the tooltip by the pointer shows a name in the item names'
    // colour; on the batteries in the purse another name.
    const std::string result = Play(std::string(kShellFont) + R"LUA(
function Driver()
    WaitDrawn(5)
    HeroGUIChangeVis("inv")
    ShotAfter(1, "away")
    ShotAfter(2, "mender")
    ShotAfter(3, "batteries")
    Rec("open " .. S(HeroGUIVis("inv")))
    Finish()
end
CreateTask("Driver")
)LUA",
                                    {PointAt(demohud::kInventoryFreeSpot.x, demohud::kInventoryFreeSpot.y),
                                     PointAt(kHiTechSlotX, kHiTechSlotY),
                                     PointAt((kPurse.left + kPurse.right) / 2, (kPurse.top + kPurse.bottom) / 2)});
    EXPECT_EQ(result, "open 1;");
    // An item's name is drawn in 0xDFDFB9, or 0xFFDD99 for an item with a bonus property.
    const auto name = [](int r, int g, int b) { return Near(r, g, b, 0xdfdfb9, 24) || Near(r, g, b, 0xffdd99, 24); };
    const Picture away = Load(dir / "away.tga"), mender = Load(dir / "mender.tga"),
                  batteries = Load(dir / "batteries.tga");
    const int purseX = (kPurse.left + kPurse.right) / 2, purseY = (kPurse.top + kPurse.bottom) / 2;
    EXPECT_EQ(Count(away, Tooltip(demohud::kInventoryFreeSpot.x, demohud::kInventoryFreeSpot.y), name), 0);
    EXPECT_GT(Count(mender, Tooltip(kHiTechSlotX, kHiTechSlotY, true), name), 6);
    EXPECT_GT(Count(batteries, Tooltip(purseX, purseY), name), 6);
    // The two tooltips, each seen from its own pointer, hold different names.
    int differ = 0;
    const Area a = Tooltip(0, 0, true);
    for (int dy = a.top; dy < a.bottom; ++dy)
        for (int dx = a.left; dx < a.right; ++dx) {
            const int mx = kHiTechSlotX + dx, my = kHiTechSlotY + dy, bx = purseX + dx, by = purseY + dy;
            if (mx < 0 || my < 0 || bx < 0 || by < 0 || mx >= 320 || bx >= 320 || my >= 240 || by >= 240) continue;
            differ +=
                name(static_cast<int>(mender.At(mx, my) >> 16 & 0xff), static_cast<int>(mender.At(mx, my) >> 8 & 0xff),
                     static_cast<int>(mender.At(mx, my) & 0xff)) !=
                        name(static_cast<int>(batteries.At(bx, by) >> 16 & 0xff),
                             static_cast<int>(batteries.At(bx, by) >> 8 & 0xff),
                             static_cast<int>(batteries.At(bx, by) & 0xff))
                    ? 1
                    : 0;
        }
    EXPECT_GT(differ, 6) << "each item tells its own name";
}

TEST_F(DemoPicturesRealInput, TheQuestsRewardLiesInTheInventoryWithItsPicture)
{
    // The raider's quest taken from the trader and won (the raider dies); told so, the trader
    // leaves the reward, a longsword, at the hero's feet, and a click takes it. The inventory
    // before and after: the longsword's picture (its pale blue blade) now lies in a place.
    const std::string result = Play(R"LUA(
function WorldRaiderGlory() gloried = 1 end
function Driver()
    WaitDrawn(5)
    local k = DemoTalkToTrader(1)
    GUIVisible("actor_list", 0)
    go("raider", "damage", 100000)
    WaitFor(function() return gloried end, 200)
    Rec("gloried " .. S(gloried))
    k = DemoTalkToTrader(k)
    GUIVisible("actor_list", 0)
    local found = {}
    WaitFor(function()
        %found.item = DemoItemNear("longsword", go(TraceActor(), "pos"))
        return %found.item
    end, 300)
    local reward = found.item
    Rec("reward " .. S(reward ~= nil))
    HeroGUIChangeVis("inv")
    WaitDrawn(5)
    Shot("before")
    HeroGUIChangeVis("inv")
    -- The hero takes it into his weapon hand, where the script sees no item by its name: taken
    -- is the reward gone from the ground.
    DemoTakeItemNear(k, "longsword", go(reward, "pos"), function() return 1 end)
    Rec("taken " .. S(demo.taken))
    HeroGUIChangeVis("inv")
    WaitDrawn(5)
    Rec("open " .. S(HeroGUIVis("inv")))
    Shot("after")
    Finish()
end
CreateTask("Driver")
)LUA",
                                    demosteps::Concat({demosteps::TalkToTraderInput(display, dir.path()),
                                                       demosteps::FinishQuestAtTraderInput(display, dir.path()),
                                                       demosteps::TakeItemInput(display, dir.path())}));
    EXPECT_EQ(result, "gloried 1;reward 1;taken 1;open 1;");
    // The longsword's pale blue blade (0xA8C0E0, shaded darker toward the tip) down the middle of
    // its 32 x 64 picture, in the backpack or the weapon hand; the weapon hand's own mark (a faint
    // blade) is far darker.
    const auto blade = [](int r, int g, int b) { return b > 160 && b > r + 30 && b > g + 15; };
    EXPECT_EQ(Count(Load(dir / "before.tga"), kItemPlaces, blade), 0);
    EXPECT_GT(Count(Load(dir / "after.tga"), kItemPlaces, blade), 10);
}
