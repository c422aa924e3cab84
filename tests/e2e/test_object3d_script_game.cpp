// End to end: Object3D script methods in the real game program, headless. A script loads a
// model layer, makes three two-bone arms in a generated location and drives them through `go`:
// one whose definition wears a blue layer and a stick, one that floats, one that removes itself
// after a second. The screenshot must show the layer's blue over the first arm and its stick
// (not over the stick once it is hidden) and none over the second arm; the floating arm's bone
// must move up and down within the amplitude; the timed arm must leave the object list after
// about a second; no script error may be logged.
//
// The health bar is drawn only by the actors that show it, so it is drawn here in-process through
// the real device on a screen 838 pixels wide, where its inner span is 31 pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "ArmScene.h"
#include "GameRunner.h"
#include "LocationProjection.h"
#include "TestUtil.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "graphics/GraphicsDeviceFixture.h"
#include "objects/ToDestroy.h"
#include "tests/SkeletalTestUtil.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace object3dscriptgame {

namespace fs = std::filesystem;
using e2e::Picture;
using e2e::RunGame;
using e2e::RunResult;

constexpr int kWidth = 320, kHeight = 240;
const Vector3 kEye(0.0f, 300.0f, 300.0f);
const Vector3 kView(0.0f, -1.0f, -1.0f);
const Vector3 kGlowing(-60.0f, 0.0f, 120.0f);
const Vector3 kPlain(90.0f, 0.0f, 0.0f);
constexpr float kLowerLength = e2e::kArmLowerLength, kUpperLength = e2e::kArmUpperLength, kStickLength = 40.0f;

LocationDescription Scene() { return e2e::ArmLocation("o3s", kEye, kView); }

GeneratedModel Arm() { return e2e::RedGreenArm(); }

int Channel(std::uint32_t c, int i) { return static_cast<int>((c >> (16 - 8 * i)) & 255u); }
bool IsBlue(std::uint32_t c) { return Channel(c, 2) > Channel(c, 0) + 60 && Channel(c, 2) > Channel(c, 1) + 60; }

// The blue pixels in the screen rectangle around a world point.
int BlueAround(const Picture& p, const Vector3& world, int half)
{
    int x = 0, y = 0;
    e2e::ProjectThroughCamera(kEye, kView, kWidth, kHeight, world, &x, &y);
    int blue = 0;
    for (int j = std::max(0, y - half); j < std::min(p.height, y + half); ++j)
        for (int i = std::max(0, x - half); i < std::min(p.width, x + half); ++i)
            if (IsBlue(p.At(i, j))) ++blue;
    return blue;
}

const char* const kScript = R"(checks = {}
local function check(name, ok)
    if not ok then tinsert(checks, name) end
end

AddLayers("data\\layers\\", "layers.lst")
TerrainLoad("data\\locations\\o3s\\o3s.trn")
glowing = CreateObject("data\\objects\\glowing.Object3D")
plain = CreateObject("data\\objects\\arm.Object3D")
timed = CreateObject("data\\objects\\arm.Object3D")
go(glowing, "placePos", {x = -60, y = 0, z = 120})
go(plain, "placePos", {x = 90, y = 0, z = 0})
go(timed, "placePos", {x = 0, y = 0, z = -150})

frames = 0
gameTime = 0
function Render()
    frames = frames + 1
    gameTime = gameTime + actFrameTime
end
local function WaitFrames(n)
    local r = frames
    while frames < r + n do NextTask() end
end
local function Listed(id)
    local list = ObjectList("OBJECT3D")
    for i = 1, getn(list) do
        if list[i] == id then return 1 end
    end
    return nil
end
function Driver()
    WaitFrames(6)
    check("alpha", go(plain, "alpha") == 1)
    check("scale", go(plain, "scale") == 1)
    ScreenShot("layer")
    WaitFrames(2)
    go(glowing, "hideAttachedModel", "stick")
    WaitFrames(2)
    ScreenShot("hidden")
    WaitFrames(2)

    -- Floating: the lower bone's height swings within the amplitude around where it stood.
    local rest = go(plain, "bonePos", "arm_0")
    go(plain, "floatingOn", 1, 20, 0, 0)
    local low, high = rest.y, rest.y
    for i = 1, 40 do
        WaitFrames(1)
        local b = go(plain, "bonePos", "arm_0")
        if b.y < low then low = b.y end
        if b.y > high then high = b.y end
    end
    check("floats within the amplitude", low >= rest.y - 20.5 and high <= rest.y + 20.5)
    check("floats up and down", high - low > 20)
    go(plain, "floatingOff")
    WaitFrames(2)
    local still = go(plain, "bonePos", "arm_0")
    check("floating off", abs(still.y - rest.y) < 0.01)

    -- Removal after a second of game time.
    check("timed listed", Listed(timed))
    local started = gameTime
    go(timed, "timeRemove", 1)
    local waited = 0
    while Listed(timed) and waited < 3000 do
        NextTask()
        waited = waited + 1
    end
    removedAfter = gameTime - started
    check("timed removed", not Listed(timed))
    check("removed after about a second", removedAfter > 0.8 and removedAfter < 1.5)
    check("others stay", Listed(plain) and Listed(glowing))

    if getn(checks) > 0 then
        for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    end
    print("removed after " .. removedAfter)
    Exit()
end
CreateTask("Driver")
)";

class Object3DScriptGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(fs::path(ENGINE_SOURCE_DIR) / "data", dir.path() / "data", fs::copy_options::recursive);
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(Scene(), dir.str(), &error)) << error;
        ASSERT_TRUE(WriteGeneratedModel(Arm(), dir.str(), "data\\models\\arm\\arm.mdf", &error)) << error;
        // A yellow stick on the glowing arm's upper bone, from its tip on.
        GeneratedStick stick;
        stick.descriptionPath = "data\\models\\stick\\stick.mdf";
        stick.hostBone = "arm_1";
        stick.grip = kUpperLength;
        stick.length = kStickLength;
        stick.width = 20.0f;
        stick.depth = 20.0f;
        stick.colour = 0xE0E020;
        ASSERT_TRUE(WriteGeneratedModel(StickModel(stick), dir.str(), stick.descriptionPath, &error)) << error;
        const std::string arm = testutil::ReadFile(dir / "data/objects/arm.Object3D");
        testutil::WriteFile(dir / "data/objects/glowing.Object3D",
                            arm + "(layer \"glow\")\n(attachedModel \"data\\models\\stick\\stick.mdf\" "
                                  "\"stick_0\" \"arm_1\" \"stick\" 1)\n");
        testutil::WriteFile(dir / "data/layers/layers.lst", "(layers \"glow.lay\")\n");
        testutil::WriteFile(dir / "data/layers/glow.lay", "(dist 10)\n(color 0 0 1 1)\n(level 5)\n");
    }
    testutil::TempDir dir;
};

TEST_F(Object3DScriptGame, LayersFloatingAndTimedRemovalThroughGo)
{
    testutil::WriteFile(dir / "test_main.lua", kScript);
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("removed after"), std::string::npos) << r.log;

    Picture shot;
    ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / "layer.tga"), &shot)) << r.log;
    ASSERT_EQ(shot.width, kWidth);
    // The layer's shell lies over the glowing arm's boxes (the upper box's middle) and reaches
    // beyond them; the plain arm shows its own colours.
    const Vector3 up(0.0f, kLowerLength + kUpperLength * 0.5f, 0.0f);
    EXPECT_GT(BlueAround(shot, kGlowing + up, 6), 60);
    EXPECT_EQ(BlueAround(shot, kPlain + up, 6), 0);
    int x = 0, y = 0;
    e2e::ProjectThroughCamera(kEye, kView, kWidth, kHeight, kGlowing + up, &x, &y);
    EXPECT_TRUE(IsBlue(shot.At(x, y))) << x << "," << y << std::hex << " " << shot.At(x, y);
    // The layer also covers the attached stick while it is shown, and not once it is hidden.
    const Vector3 stickMiddle(0.0f, kLowerLength + kUpperLength + kStickLength * 0.5f, 0.0f);
    e2e::ProjectThroughCamera(kEye, kView, kWidth, kHeight, kGlowing + stickMiddle, &x, &y);
    EXPECT_TRUE(IsBlue(shot.At(x, y))) << x << "," << y << std::hex << " " << shot.At(x, y);
    Picture hidden;
    ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / "hidden.tga"), &hidden)) << r.log;
    EXPECT_FALSE(IsBlue(hidden.At(x, y))) << x << "," << y << std::hex << " " << hidden.At(x, y);
    EXPECT_TRUE(IsBlue(hidden.At(x, y + 60))) << "the arm keeps its layer";
}

// A model description that is not there: named by a definition's model line or attached by a
// script, it costs the object that model alone, with a line on the console; the game goes on.
TEST_F(Object3DScriptGame, AMissingModelFileCostsThatModelAndTheGameGoesOn)
{
    testutil::WriteFile(dir / "data/objects/nomodel.Object3D", "(model \"data\\models\\gone\\gone.mdf\")\n");
    testutil::WriteFile(dir / "test_main.lua", R"(checks = {}
local function check(name, ok)
    if not ok then tinsert(checks, name) end
end
TerrainLoad("data\\locations\\o3s\\o3s.trn")
bare = CreateObject("data\\objects\\nomodel.Object3D")
check("made without its model", bare ~= nil and go(bare, "bonePos", "arm_0") == nil)
arm = CreateObject("data\\objects\\arm.Object3D")
go(arm, "placePos", {x = 90, y = 0, z = 0})
go(arm, "attachModel", "data\\models\\gone\\gone.mdf", "stick_0", "arm_1", "lost")
print("after the missing attachment")
go(arm, "attachModel", "data\\models\\stick\\stick.mdf", "stick_0", "arm_1", "kept")
go(arm, "hideAttachedModel", "lost")
go(arm, "removeAttachedModel", "lost")
check("the arm goes on", go(arm, "bonePos", "arm_0") ~= nil)
frames = 0
function Render() frames = frames + 1 end
function Driver()
    while frames < 3 do NextTask() end
    ScreenShot("kept")
    NextTask()
    NextTask()
    if getn(checks) > 0 then
        for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    end
    print("missing models done")
    Exit()
end
CreateTask("Driver")
)");
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("after the missing attachment"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("missing models done"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Object3D: Cannot attach any more models - data\\models\\gone\\gone.mdf"), std::string::npos)
        << r.log;
    // The stick attached after the missing one is drawn: the only yellow in the picture.
    Picture shot;
    ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / "kept.tga"), &shot)) << r.log;
    int yellow = 0;
    for (std::uint32_t c : shot.pixels)
        yellow += Channel(c, 0) > Channel(c, 2) + 60 && Channel(c, 1) > Channel(c, 2) + 60;
    EXPECT_GT(yellow, 40);
}

class HealthBarDraw : public ::testing::Test, public gfxtest::GraphicsDevice {
protected:
    void SetUp() override { Open(kBarScreenWidth, kBarScreenHeight); }
    void TearDown() override { Close(); }
    static constexpr int kBarScreenWidth = 838, kBarScreenHeight = 628;
};

TEST_F(HealthBarDraw, HalfTheHitPointsFillFifteenOfThirtyOnePixels)
{
    ASSERT_EQ(GetScreenWidth(), kBarScreenWidth);
    ToDestroy target;
    target.SetMaxHp(100.0f);
    target.hp = 50.0f;
    target.screenPoint = Vector3(100.5f, 50.0f, 0.5f);
    const HealthBarLayout layout = LayoutHealthBar(kBarScreenWidth, kBarScreenHeight, 100.5f, 50.0f, 50.0f, 100.0f);
    ASSERT_EQ(layout.innerRight - layout.innerLeft, 31);

    ASSERT_TRUE(renderDevice->BeginScene());
    renderDevice->Clear(3, 0xFF000000u, 1.0f, 0);
    BeginHUD(0, 0);
    target.DrawHealthBar(0xFF2020u, 1.0f);
    renderDevice->EndScene();
    const std::vector<std::uint32_t> image = ReadBack();
    ASSERT_EQ(image.size(), static_cast<std::size_t>(kBarScreenWidth) * kBarScreenHeight);

    const auto at = [&](int x, int y) { return image[static_cast<std::size_t>(y) * kBarScreenWidth + x]; };
    const auto red = [](std::uint32_t c) { return Channel(c, 0) > 200 && Channel(c, 1) < 80; };
    // An inner row: red at the inner left edge, not at the inner right one (the outline is red
    // all along).
    int row = -1;
    for (int y = 0; y < kBarScreenHeight && row < 0; ++y)
        if (red(at(layout.innerLeft, y)) && !red(at(layout.innerRight - 1, y))) row = y;
    ASSERT_GE(row, 0) << "no bar drawn";
    // 15 red columns from the inner left edge, one column between, then the grey of the empty
    // part up to the inner right edge: 31 columns in all.
    int filled = 0, grey = 0;
    for (int x = layout.innerLeft; x < layout.innerRight; ++x) {
        const std::uint32_t c = at(x, row);
        if (red(c)) {
            ++filled;
            EXPECT_LT(x, layout.innerLeft + 15) << std::hex << c;
        } else if (c != 0) {
            ++grey;
        }
    }
    EXPECT_EQ(filled, 15);
    EXPECT_EQ(grey, 15);
}

} // namespace object3dscriptgame
