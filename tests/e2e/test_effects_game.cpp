// End to end: the effects in the real game program, headless. A script's render draws the cloth
// sheet (its strip of grey across the screen, nothing below its bottom edge), creates and removes
// lightning records by id, and switches the per-frame effect step; an FX point of a generated
// location lights a model until the point is switched off, and not while dynamic lights are off;
// rain and snow drawn by the script's render show their pixels; damaged effect files on FX points
// neither crash nor hang the game; FX points of five kinds show their colours where the camera
// puts them, and effects detail level 2 takes their light off the model but leaves the drawn
// effects; script particle effects count their ids and follow stop and start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "GameRunner.h"
#include "LocationProjection.h"
#include "TestUtil.h"
#include "tools/fx/EffectFile.h"
#include "tools/fx/ParticleFiles.h"
#include "tools/location/LocationGenerator.h"

namespace {

namespace fs = std::filesystem;
using e2e::Picture;
using e2e::RunGame;
using e2e::RunResult;

constexpr int kFxShotWidth = 320, kFxShotHeight = 240;

// A game directory whose script gets the checks (kCheckScript) and a frame count `frames` of
// its own; the run must end cleanly.
class FxGameDirectory : public e2e::GameDirectory {
protected:
    static std::string Prologue() { return std::string(kCheckScript) + "frames = 0\n"; }
    RunResult Run(const std::string& script)
    {
        Script("test_main.lua", Prologue() + script);
        return RunGame(dir.path(), {"-luamain", "test_main.lua"});
    }
    std::string File(const char* rel) const { return testutil::ReadFile(dir / rel); }
    void ExpectCleanRun(const RunResult& r) const
    {
        ASSERT_FALSE(r.timedOut) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_FALSE(fs::exists(dir / "script_error.log")) << File("script_error.log");
        EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;
    }
};

class EffectsGame : public FxGameDirectory {};

TEST_F(EffectsGame, TheClothSheetFillsTheScreenAboveItsBottomEdge)
{
    // The cloth functions are registered after the main script's first run: they are called
    // from the render and the task only.
    const RunResult r = Run(R"(function Render()
    if not clothReady then return end
    frames = frames + 1
    ClothUpdate(0, 0, 3, 0, 1, 0, 0)
    ClothCalcNormals()
    ClothRender()
end
function Driver()
    ClothInit()
    clothReady = 1
    while frames < 6 do NextTask() end
    ScreenShot("cloth_shot")
    local r = frames
    while frames < r + 2 do NextTask() end
    Report()
end
CreateTask("Driver")
)");
    ExpectCleanRun(r);
    Picture p;
    ASSERT_TRUE(e2e::DecodeTga(File("cloth_shot.tga"), &p)) << r.log;
    ASSERT_EQ(p.width, kFxShotWidth);
    ASSERT_EQ(p.height, kFxShotHeight);
    // A flat sheet facing the light: every vertex shade 253; the camera sees it across the whole
    // width, from above the top of the screen down to its bottom edge at y = -8.
    for (int x : {10, kFxShotWidth / 2, kFxShotWidth - 10})
        for (int y : {10, kFxShotHeight / 2})
            EXPECT_TRUE(e2e::NearColour(p.At(x, y), 0xFDFDFDu, 3)) << x << "," << y << std::hex << " " << p.At(x, y);
    EXPECT_FALSE(e2e::NearColour(p.At(kFxShotWidth / 2, kFxShotHeight - 4), 0xFDFDFDu, 3)) << "below the sheet";
}

TEST_F(EffectsGame, LightningIdsAndTheEffectSwitch)
{
    const RunResult r = Run(R"(local a = CreateLightning({x = 0, y = 0, z = 0}, {x = 0, y = 10, z = 0})
local b = CreateLightning({x = 0, y = 0, z = 0}, {x = 5, y = 0, z = 0}, 1, nil, "ten")
check("first id", a >= 1)
check("next id", b == a + 1)
RemoveLightning(a)
RemoveLightning(a)
RemoveLightning()
local c = CreateLightning({x = 1, y = 1, z = 1}, {x = 1, y = 1, z = 1})
check("ids are not given twice", c == b + 1)
check("effects off", UpdateObjects(0) == nil and UpdateObjects() == nil)
check("effects on", UpdateObjects(1) == 1)
check("render flags", RenderObjects() == 1 and RenderObjectsHUD(0) == nil)
Explosion({x = 0, y = 0, z = 0}, 1, 2)
Report()
)");
    ExpectCleanRun(r);
}

TEST_F(EffectsGame, BoltsWithTexturesStillAliveAtTheEndGoWithTheEngine)
{
    // Bolts hold their textures in the registry that the display's release clears: the ones
    // still there when the program ends go before it, whether the script asks to quit or the
    // window is closed.
    const char* const kBolts = R"(local names = "data\\bitmap\\demo_font.tga;data\\bitmap\\demo_font.tga"
a = CreateLightning({x = 0, y = 0, z = 0}, {x = 0, y = 10, z = 0}, 1, names)
b = CreateLightning({x = 0, y = 0, z = 0}, {x = 5, y = 0, z = 0}, 1, "data\\bitmap\\demo_font.tga")
c = CreateLightning({x = 1, y = 1, z = 1}, {x = 1, y = 9, z = 1}, 1, names)
RemoveLightning(b)
check("ids", a >= 1 and c == b + 1)
)";
    const RunResult quit = Run(std::string(kBolts) + "Report()\n");
    ExpectCleanRun(quit);
    EXPECT_EQ(quit.log.find("Sanitizer"), std::string::npos) << quit.log;

    Script("test_main.lua", Prologue() + kBolts + R"(function Driver()
    if getn(checks) == 0 then print("bolts made") end
    while 1 do NextTask() end
end
CreateTask("Driver")
)");
    const fs::path log = dir / "game_output.txt";
    const RunResult closed = RunGame(dir.path(), {"-luamain", "test_main.lua"},
                                     [&] { return testutil::ReadFile(log).find("bolts made") != std::string::npos; });
    ExpectCleanRun(closed);
    EXPECT_NE(closed.log.find("bolts made"), std::string::npos) << closed.log;
    EXPECT_EQ(closed.log.find("Sanitizer"), std::string::npos) << closed.log;
}

} // namespace

namespace {

constexpr int kShotW = 320, kShotH = 240;
const Vector3 kFxEye(0.0f, 300.0f, 300.0f);
const Vector3 kFxView(0.0f, -1.0f, -1.0f);

// The screen pixel of a world point through the location's camera (see test_location_game.cpp:
// up +y, 45 degrees times width over height across).
void ProjectFx(const Vector3& p, int* x, int* y)
{
    Vector3 f = kFxView;
    f.Normalize();
    Vector3 right = Vector3::Cross(f, Vector3(0.0f, 1.0f, 0.0f));
    right.Normalize();
    const Vector3 up = Vector3::Cross(right, f);
    const Vector3 d = p - kFxEye;
    const float fov = 45.0f * static_cast<float>(kShotW) / static_cast<float>(kShotH);
    const float t = std::tan(fov * kPi / 360.0f);
    const float aspect = static_cast<float>(kShotH) / static_cast<float>(kShotW);
    *x = static_cast<int>(std::lround(kShotW / 2.0f * (1.0f + Vector3::Dot(d, right) / Vector3::Dot(d, f) / t)));
    *y =
        static_cast<int>(std::lround(kShotH / 2.0f * (1.0f - Vector3::Dot(d, up) / Vector3::Dot(d, f) / (t * aspect))));
}

int FxRed(std::uint32_t c) { return static_cast<int>((c >> 16) & 255u); }
// Channel i of a picture's colour: 0 red, 1 green, 2 blue.
int FxChannel(std::uint32_t c, int i) { return static_cast<int>((c >> (16 - 8 * i)) & 255u); }

// A dimly lit location with a crate and, beside it, an FX point holding a red light.
class EffectsLocation : public FxGameDirectory {
protected:
    void SetUp() override
    {
        GameDirectory::SetUp();
        fxgen::EffectFileDescription light;
        light.name = "data\\fx\\e2e\\red";
        light.kind = "fxlight";
        light.Key("color", {"1", "0", "0"}).Key("range", {fxgen::Num(400)});
        std::string error;
        ASSERT_TRUE(fxgen::WriteEffectFile(light, dir.str(), &error)) << error;

        LocationDescription d;
        d.path = "data\\locations\\fxe2e\\fxe2e.trn";
        d.width = d.height = 16;
        d.name = "fxe2e";
        d.lightColor[0] = d.lightColor[1] = d.lightColor[2] = 60;
        GeneratedTexture grass;
        grass.name = "data\\locations\\fxe2e\\grass";
        grass.colour[0] = 40;
        grass.colour[1] = 120;
        grass.colour[2] = 40;
        d.textures.push_back(grass);
        d.objects.push_back({"data\\locations\\fxe2e\\crate.mdl", -100.0f, 0.0f, 0.0f, 12.0f, "crate"});
        d.fxPoints.push_back({light.Path(), Vector3(-100.0f, 40.0f, 40.0f)});
        d.camera = std::make_pair(kFxEye, kFxView);
        ASSERT_TRUE(WriteGeneratedLocation(d, dir.str(), &error)) << error;
    }
};

TEST_F(EffectsLocation, AnFxPointLightBrightensTheModelUntilThePointIsSwitchedOff)
{
    const RunResult r = Run(R"(TerrainLoad("data\\locations\\fxe2e\\fxe2e.trn")
check("loaded", TerrainLoaded() == 1)
check("fx point", DevFxPointEnabled(1) == 1)
function Render()
    frames = frames + 1
end
function Shot(name)
    ScreenShot(name)
    local r = frames
    while frames < r + 2 do NextTask() end
end
function Driver()
    while frames < 8 or currentTime < 0.3 do NextTask() end
    Shot("lit")
    check("fx point off", DevFxPointEnabled(1, 0) == nil)
    local r = frames
    while frames < r + 8 do NextTask() end
    Shot("unlit")
    Report()
end
CreateTask("Driver")
)");
    ExpectCleanRun(r);
    if (HasFatalFailure()) return;
    Picture lit, unlit;
    ASSERT_TRUE(e2e::DecodeTga(File("lit.tga"), &lit)) << r.log;
    ASSERT_TRUE(e2e::DecodeTga(File("unlit.tga"), &unlit)) << r.log;
    int x = 0, y = 0;
    ProjectFx(Vector3(-100.0f, 12.0f, 0.0f), &x, &y);
    EXPECT_GT(FxRed(lit.At(x, y)), FxRed(unlit.At(x, y)) + 20)
        << "crate at " << x << "," << y << std::hex << " lit " << lit.At(x, y) << " unlit " << unlit.At(x, y);
}

// The same light with dynamic lights off (DynamicLights(0)) leaves the model as without it, and
// switched on again it lights the model again.
TEST_F(EffectsLocation, DynamicLightsOffTakeTheEffectsLightOffTheModel)
{
    const RunResult r = Run(R"(TerrainLoad("data\\locations\\fxe2e\\fxe2e.trn")
function Render()
    frames = frames + 1
end
function Shot(name)
    ScreenShot(name)
    local r = frames
    while frames < r + 2 do NextTask() end
end
function Wait(n)
    local r = frames
    while frames < r + n do NextTask() end
end
function Driver()
    while frames < 8 or currentTime < 0.3 do NextTask() end
    check("on", DynamicLights() == 1)
    Shot("on")
    check("off", DynamicLights(0) == nil and DynamicLights() == nil)
    Wait(4)
    Shot("off")
    check("on again", DynamicLights(1) == 1)
    Wait(4)
    Shot("again")
    Report()
end
CreateTask("Driver")
)");
    ExpectCleanRun(r);
    if (HasFatalFailure()) return;
    Picture on, off, again;
    ASSERT_TRUE(e2e::DecodeTga(File("on.tga"), &on)) << r.log;
    ASSERT_TRUE(e2e::DecodeTga(File("off.tga"), &off)) << r.log;
    ASSERT_TRUE(e2e::DecodeTga(File("again.tga"), &again)) << r.log;
    int x = 0, y = 0;
    ProjectFx(Vector3(-100.0f, 12.0f, 0.0f), &x, &y);
    EXPECT_GT(FxRed(on.At(x, y)), FxRed(off.At(x, y)) + 20)
        << "crate at " << x << "," << y << std::hex << " on " << on.At(x, y) << " off " << off.At(x, y);
    EXPECT_GT(FxRed(again.At(x, y)), FxRed(off.At(x, y)) + 20)
        << "crate at " << x << "," << y << std::hex << " again " << again.At(x, y) << " off " << off.At(x, y);
}

} // namespace

namespace {

// The demo location holds its effects through FX points: every effect file they name loads, and
// the sparkle over the pond, the smoke of the campfire and the welding arc over the crates change
// the picture around their points (compared with the picture before their points were switched on).
TEST_F(EffectsGame, TheDemoLocationsFxPointsHoldTheirEffects)
{
    const RunResult r = Run(R"(TerrainLoad("data\\locations\\demo\\demo.trn")
check("loaded", TerrainLoaded() == 1)
check("lantern", DevFxPointEnabled(2) == 1)
check("campfire", DevFxPointEnabled(3) == 1)
shown = {4, 5, 6}
for i = 1, getn(shown) do
    check("fx point " .. shown[i], DevFxPointEnabled(shown[i]) == 1)
    DevFxPointEnabled(shown[i], 0)
end
function Render()
    frames = frames + 1
end
function Shot(name)
    ScreenShot(name)
    local r = frames
    while frames < r + 2 do NextTask() end
end
function Driver()
    while frames < 8 do NextTask() end
    Shot("without")
    for i = 1, getn(shown) do DevFxPointEnabled(shown[i], 1) end
    local r, start = frames, currentTime
    while frames < r + 8 or currentTime < start + 1.2 do NextTask() end
    Shot("with")
    Report()
end
CreateTask("Driver")
)");
    ExpectCleanRun(r);
    for (const char* file : {"data/fx/demo/lantern.fxlight", "data/fx/demo/campfire.fxgroup",
                             "data/fx/demo/smoke.fxparticle", "data/fx/demo/smoke.par", "data/fx/demo/sparkle.fxanim",
                             "data/fx/demo/sparkle0.tga", "data/fx/demo/puff.tga", "data/fx/demo/arc.fxwelder"})
        EXPECT_TRUE(Exists(file)) << file;

    std::vector<LocationDescription> demo;
    std::string error;
    ASSERT_TRUE(ParseLocationDescriptions(File("data/locations/demo.locgen"), "demo.locgen", &demo, &error)) << error;
    ASSERT_EQ(demo.size(), 1u);
    ASSERT_TRUE(demo[0].camera);
    Picture with, without;
    ASSERT_TRUE(e2e::DecodeTga(File("with.tga"), &with)) << r.log;
    ASSERT_TRUE(e2e::DecodeTga(File("without.tga"), &without)) << r.log;
    // Where each shown effect is seen from its point: the smoke rises from it, the sprite is centred
    // on it and the arc runs 50 along +x from it (looked at in its middle); the pixels that change.
    struct Shown {
        const char* file;
        Vector3 offset;
        int minimum;
    };
    const Shown shown[] = {
        {"smoke", Vector3(), 10}, {"sparkle", Vector3(), 10}, {"arc", Vector3(25.0f, 0.0f, 0.0f), 5}};
    int checked = 0;
    for (const GeneratedFxPoint& point : demo[0].fxPoints) {
        const Shown* s = nullptr;
        for (const Shown& candidate : shown)
            if (point.file.find(candidate.file) != std::string::npos) s = &candidate;
        if (!s) continue;
        ++checked;
        const Vector3 at =
            Vector3(point.position.x, demo[0].GroundAt(point.position.x, point.position.z) + point.position.y,
                    point.position.z) +
            s->offset;
        int x = 0, y = 0;
        e2e::ProjectThroughCamera(demo[0].camera->first, demo[0].camera->second, with.width, with.height, at, &x, &y);
        int changed = 0;
        for (int dy = -14; dy <= 4; ++dy)
            for (int dx = -6; dx <= 6; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px < 0 || py < 0 || px >= with.width || py >= with.height) continue;
                const std::uint32_t a = with.At(px, py), b = without.At(px, py);
                int most = 0;
                for (int i = 0; i < 3; ++i) most = std::max(most, std::abs(FxChannel(a, i) - FxChannel(b, i)));
                changed += most > 24 ? 1 : 0;
            }
        EXPECT_GE(changed, s->minimum) << point.file << " at " << x << "," << y;
    }
    EXPECT_EQ(checked, 3);
}

} // namespace

namespace {

// Damaged effect files on FX points: each is mended or refused, the point then having no effect
// and the log naming the fault; the game runs on either way, never a crash, a hang or an end.
TEST_F(EffectsGame, DamagedEffectFilesOnFxPointsNeitherCrashNorHang)
{
    struct Damaged {
        const char* name;
        const char* kind;
        const char* text;
        const char* fault; // a data-file error, said after "not made: ": the effect is left out
    };
    const Damaged files[] = {
        {"self", "fxgroup", R"((Fx "data\fx\bad\self.fxgroup"))", nullptr},
        {"ring_a", "fxgroup", R"((Fx "data\fx\bad\ring_b.fxgroup"))", nullptr},
        {"no_range", "fxlight", "(color 1 0 0)\n(range)", "Parcon"},
        {"zero_range", "fxlight", "(color 1 0 0)\n(range 0)\n(attenuation1 0)", nullptr},
        {"unclosed", "fxlight", "(color 1 0", "is damaged: it ends inside an entry"},
        // Numbers no float holds would be taken as infinities.
        {"huge", "fxlight", "(color 1e39 -1e39 0)\n(range -1e39)", "is damaged: it holds the number 1e39"},
        {"empty", "fxlight", "", nullptr},
    };
    Script("data/fx/bad/ring_b.fxgroup", R"((Fx "data\fx\bad\ring_a.fxgroup"))");
    for (const Damaged& f : files) {
        const std::string path = std::string("data\\fx\\bad\\") + f.name + "." + f.kind;
        Script(("data/fx/bad/" + std::string(f.name) + "." + f.kind).c_str(), f.text);
        LocationDescription d;
        d.path = "data\\locations\\bad\\bad.trn";
        d.name = "bad";
        GeneratedTexture grass;
        grass.name = "data\\locations\\bad\\grass";
        d.textures.push_back(grass);
        d.fxPoints.push_back({path, Vector3(0.0f, 20.0f, 0.0f)});
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(d, dir.str(), &error)) << error;
        const RunResult r = Run(R"(local ok, err = pcall(TerrainLoad, "data\\locations\\bad\\bad.trn")
if ok then
    check("loaded", TerrainLoaded() == 1)
else
    print("TerrainLoad refused: " .. err)
end
function Render()
    frames = frames + 1
end
function Driver()
    while frames < 10 do NextTask() end
    Report()
end
CreateTask("Driver")
)");
        ASSERT_FALSE(r.timedOut) << f.name << r.log;
        ASSERT_TRUE(r.exited) << f.name << ": ended by a signal\n" << r.log;
        EXPECT_EQ(r.status, 0) << f.name << r.log;
        EXPECT_EQ(r.log.find("check failed"), std::string::npos) << f.name << r.log;
        EXPECT_EQ(r.log.find("TerrainLoad refused: "), std::string::npos)
            << f.name << ": the location loads without the effect\n"
            << r.log;
        const std::size_t said = r.log.find("Effect " + path + " not made: ");
        if (f.fault) {
            EXPECT_NE(said, std::string::npos) << f.name << ": the log names the effect\n" << r.log;
            EXPECT_NE(r.log.find(f.fault, said), std::string::npos) << f.name << ": and the fault\n" << r.log;
        } else {
            EXPECT_EQ(said, std::string::npos) << f.name << r.log;
        }
    }
}

} // namespace

namespace {

// Counts the pixels of a picture that pass a test.
template <typename F>
int CountFxPixels(const Picture& p, F test)
{
    int n = 0;
    for (std::uint32_t c : p.pixels) n += test(c) ? 1 : 0;
    return n;
}

// Rain and snow made, started and drawn by the script's render over the dim location: the
// picture gains red streaks and white flakes that the picture without them lacks.
TEST_F(EffectsLocation, RainAndSnowDrawnByTheScriptShowTheirPixels)
{
    const RunResult r = Run(R"(TerrainLoad("data\\locations\\fxe2e\\fxe2e.trn")
rain = CreateRain()
RainStart(rain, 400, 150, 0, 4, 6, 30, 40, { x = 0, y = -1, z = 0 })
RainSetColor(rain, 1, 0, 0, 1)
snow = CreateSnow()
SnowStart(snow, 400, 150, 0, 1, 2, 3)
weather = nil
function Render()
    frames = frames + 1
    if weather then
        RainRender(rain)
        SnowRender(snow)
    end
end
function Shot(name)
    ScreenShot(name)
    local r = frames
    while frames < r + 2 do NextTask() end
end
function Driver()
    while frames < 8 or currentTime < 0.5 do NextTask() end
    Shot("dry")
    weather = 1
    -- Drops are let out by the game time and fall by the frame: both must pass for a sky full.
    local r, t = frames, currentTime
    while frames < r + 8 or currentTime < t + 0.25 do NextTask() end
    Shot("wet")
    Report()
end
CreateTask("Driver")
)");
    ExpectCleanRun(r);
    if (HasFatalFailure()) return;
    Picture dry, wet;
    ASSERT_TRUE(e2e::DecodeTga(File("dry.tga"), &dry)) << r.log;
    ASSERT_TRUE(e2e::DecodeTga(File("wet.tga"), &wet)) << r.log;
    const auto red = [](std::uint32_t c) {
        return FxChannel(c, 0) > 200 && FxChannel(c, 1) < 60 && FxChannel(c, 2) < 60;
    };
    const auto white = [](std::uint32_t c) {
        return FxChannel(c, 0) > 220 && FxChannel(c, 1) > 220 && FxChannel(c, 2) > 220;
    };
    EXPECT_EQ(CountFxPixels(dry, red), 0);
    EXPECT_EQ(CountFxPixels(dry, white), 0);
    EXPECT_GT(CountFxPixels(wet, red), 20) << "rain streaks (lines one pixel wide)";
    EXPECT_GT(CountFxPixels(wet, white), 200) << "snow flakes";
}

} // namespace

namespace {

// A location holding an FX point of each of five kinds, each in a colour of its own, seen by the
// location's camera: a red sprite, green particles, a blue welding beam, a group holding a magenta
// sprite, and a red light beside a crate.
class EffectKindsLocation : public FxGameDirectory {
protected:
    static constexpr const char* kDir = "data\\fx\\e2e\\kinds\\";

    void SetUp() override
    {
        GameDirectory::SetUp();
        std::string error;
        const auto write = [&](fxgen::EffectFileDescription d) {
            EXPECT_TRUE(fxgen::WriteEffectFile(d, dir.str(), &error)) << error;
            return d.Path();
        };
        const auto effect = [](const char* name, const char* kind) {
            fxgen::EffectFileDescription d;
            d.name = std::string(kDir) + name;
            d.kind = kind;
            return d;
        };
        // Camera-facing sprites without frames, drawn in their colour; they outlive the test.
        const std::string anim = write(effect("sprite", "fxanim")
                                           .Key("billboard", {"1"})
                                           .Key("width", {"24"})
                                           .Key("height", {"24"})
                                           .Key("lifeTime", {"1000"})
                                           .Key("color", {"1", "0", "0", "1"}));
        const std::string member = write(effect("member", "fxanim")
                                             .Key("billboard", {"1"})
                                             .Key("width", {"24"})
                                             .Key("height", {"24"})
                                             .Key("lifeTime", {"1000"})
                                             .Key("color", {"1", "0", "1", "1"}));
        const std::string group = write(effect("group", "fxgroup").Key("lifeTime", {"1000"}).Key("Fx", {member}));
        // Green particles that stay where they are emitted.
        ASSERT_TRUE(fxgen::WriteParticleSystemFile({fxgen::ParticleGeneratorDescription::Still(40, 10, 0x00FF00, 255)},
                                                   std::string(kDir) + "green.par", dir.str(), &error))
            << error;
        const std::string particles = write(effect("green", "fxparticle")
                                                .Key("name", {std::string(kDir) + "green.par"})
                                                .Key("texture", {"none"})
                                                .Key("lifeTime", {"1000"}));
        // A steady blue beam along the point's direction (+x), 60 long.
        const std::string welder = write(effect("beam", "fxwelder")
                                             .Key("size", {"6"})
                                             .Key("width", {"60"})
                                             .Key("lifeTime", {"1000"})
                                             .Key("color", {"0", "0", "1", "1"}));
        const std::string light = write(effect("red", "fxlight").Key("color", {"1", "0", "0"}).Key("range", {"300"}));
        ASSERT_TRUE(fxgen::WriteParticleSystemFile({fxgen::ParticleGeneratorDescription::Still(10, 4, 0xFFFFFF, 255)},
                                                   "data\\fx\\e2e\\kinds\\script.par", dir.str(), &error))
            << error;

        LocationDescription d;
        d.path = "data\\locations\\kinds\\kinds.trn";
        d.width = d.height = 16;
        d.name = "kinds";
        d.lightColor[0] = d.lightColor[1] = d.lightColor[2] = 60;
        GeneratedTexture grass;
        grass.name = "data\\locations\\kinds\\grass";
        grass.colour[0] = 40;
        grass.colour[1] = 90;
        grass.colour[2] = 40;
        d.textures.push_back(grass);
        d.objects.push_back({"data\\locations\\kinds\\crate.mdl", kCrate.x, kCrate.z, 0.0f, 12.0f, "crate"});
        d.fxPoints.push_back({anim, kSprite});
        d.fxPoints.push_back({particles, kParticles});
        d.fxPoints.push_back({welder, kBeam});
        d.fxPoints.push_back({group, kGroup});
        d.fxPoints.push_back({light, kLight});
        d.camera = std::make_pair(kFxEye, kFxView);
        ASSERT_TRUE(WriteGeneratedLocation(d, dir.str(), &error)) << error;
    }

    // Whether a pixel within three of the projection of p passes the test (the rounding of the
    // projection and a particle's drift stay within it).
    template <typename F>
    static bool ShowsAt(const Picture& picture, const Vector3& p, F test, std::uint32_t* seen)
    {
        int x = 0, y = 0;
        e2e::ProjectThroughCamera(kFxEye, kFxView, kShotW, kShotH, p, &x, &y);
        *seen = picture.At(x, y);
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < picture.width && py < picture.height && test(picture.At(px, py)))
                    return true;
            }
        return false;
    }

    // Places above flat ground (y is the height above it).
    static inline const Vector3 kSprite{-150.0f, 40.0f, 0.0f};
    static inline const Vector3 kParticles{-60.0f, 40.0f, 0.0f};
    static inline const Vector3 kBeam{20.0f, 40.0f, 0.0f};
    static inline const Vector3 kGroup{150.0f, 40.0f, 0.0f};
    static inline const Vector3 kCrate{0.0f, 0.0f, -150.0f};
    static inline const Vector3 kLight{0.0f, 40.0f, -110.0f};
};

TEST_F(EffectKindsLocation, EachFxPointShowsItsColourAtItsProjectedPlace)
{
    const RunResult r = Run(R"(TerrainLoad("data\\locations\\kinds\\kinds.trn")
check("loaded", TerrainLoaded() == 1)
for i = 1, 5 do check("fx point " .. i, DevFxPointEnabled(i) == 1) end
function Render()
    frames = frames + 1
end
function Shot(name)
    ScreenShot(name)
    local r = frames
    while frames < r + 2 do NextTask() end
end
function Driver()
    while frames < 8 or currentTime < 0.5 do NextTask() end
    Shot("kinds")
    check("level 2", FxType(2) == 2)
    local r, t = frames, currentTime
    while frames < r + 4 or currentTime < t + 0.1 do NextTask() end
    Shot("low")
    for i = 1, 5 do check("fx point " .. i .. " still on", DevFxPointEnabled(i) == 1) end
    check("level 4", FxType(4) == 4)
    r, t = frames, currentTime
    while frames < r + 4 or currentTime < t + 0.1 do NextTask() end
    Shot("again")
    Report()
end
CreateTask("Driver")
)");
    ExpectCleanRun(r);
    if (HasFatalFailure()) return;
    Picture shot, low, again;
    ASSERT_TRUE(e2e::DecodeTga(File("kinds.tga"), &shot)) << r.log;
    ASSERT_TRUE(e2e::DecodeTga(File("low.tga"), &low)) << r.log;
    ASSERT_TRUE(e2e::DecodeTga(File("again.tga"), &again)) << r.log;
    const auto is = [](int red, int green, int blue) {
        return [=](std::uint32_t c) {
            const int ch[3] = {FxChannel(c, 0), FxChannel(c, 1), FxChannel(c, 2)}, want[3] = {red, green, blue};
            for (int i = 0; i < 3; ++i)
                if (want[i] ? ch[i] < 200 : ch[i] > 80) return false;
            return true;
        };
    };
    struct Expected {
        const char* kind;
        Vector3 at;
        std::function<bool(std::uint32_t)> test;
    };
    const Expected expected[] = {
        {"fxanim", kSprite, is(1, 0, 0)},
        {"fxparticle", kParticles, is(0, 1, 0)},
        {"fxwelder", kBeam + Vector3(30.0f, 0.0f, 0.0f), is(0, 0, 1)},
        {"fxgroup", kGroup, is(1, 0, 1)},
    };
    // An FX point's drawn effect is no detail of the level: it shows at level 2 as at level 4.
    for (const Picture* p : {&shot, &low})
        for (const Expected& e : expected) {
            const char* level = p == &shot ? " (level 4)" : " (level 2)";
            std::uint32_t seen = 0;
            EXPECT_TRUE(ShowsAt(*p, e.at, e.test, &seen)) << e.kind << level << std::hex << " shows " << seen;
            // Nowhere else: the place beside it is the dim ground.
            EXPECT_FALSE(ShowsAt(*p, e.at + Vector3(0.0f, 0.0f, 60.0f), e.test, &seen)) << e.kind << level << " beside";
        }
    // Its light is one: level 2 takes it off the crate and level 4 brings it back.
    int x = 0, y = 0;
    e2e::ProjectThroughCamera(kFxEye, kFxView, kShotW, kShotH, kCrate + Vector3(0.0f, 12.0f, 0.0f), &x, &y);
    EXPECT_GT(FxRed(shot.At(x, y)), FxRed(low.At(x, y)) + 20)
        << "fxlight: crate at " << x << "," << y << std::hex << " lit " << shot.At(x, y) << " level 2 " << low.At(x, y);
    EXPECT_LT(FxChannel(shot.At(x, y), 2), FxChannel(low.At(x, y), 2) + 10) << "a red light adds no blue";
    EXPECT_GT(FxRed(again.At(x, y)), FxRed(low.At(x, y)) + 20)
        << "fxlight: crate at " << x << "," << y << std::hex << " level 4 " << again.At(x, y) << " level 2 "
        << low.At(x, y);
}

// Particle effects made by a script get the ids 1 and 2 in a fresh game; stopping one leaves it
// listed but not enabled until it is started again.
TEST_F(EffectKindsLocation, ScriptParticleEffectsCountTheirIdsAndFollowStopAndStart)
{
    const RunResult r = Run(R"(TerrainLoad("data\\locations\\kinds\\kinds.trn")
local par = "data\\fx\\e2e\\kinds\\script.par"
local a = CreatePartEffect(par, {x = 0, y = 40, z = 0})
local b = CreatePartEffect(par, {x = 40, y = 40, z = 0}, 5)
check("first id 1", a == 1)
check("second id 2", b == 2)
check("enabled", ParticleIsEnabled(a) == 1 and ParticleIsEnabled(b) == 1)
StopParticle(a)
check("stopped", ParticleIsEnabled(a) == nil)
check("the other runs on", ParticleIsEnabled(b) == 1)
StartParticle(a)
check("started again", ParticleIsEnabled(a) == 1)
check("an unknown id counts as enabled", ParticleIsEnabled(99) == 1)
check("where", ParticlePos(b).x == 40)
function Render()
    frames = frames + 1
end
function Driver()
    while frames < 4 do NextTask() end
    check("still enabled after frames", ParticleIsEnabled(a) == 1)
    StopParticle(b)
    NextTask()
    check("stopped b", ParticleIsEnabled(b) == nil)
    Report()
end
CreateTask("Driver")
)");
    ExpectCleanRun(r);
    if (HasFatalFailure()) return;
}

} // namespace
