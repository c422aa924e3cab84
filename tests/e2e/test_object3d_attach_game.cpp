// End to end: a generated arm carrying a stick on its upper bone in the real game program,
// headless, with OpenAL-soft writing what the device plays into a WAV file (its wave backend).
// The script takes a picture of the arm at rest, starts "raise" and takes another once the arm is
// raised, and one more with the stick hidden; then it throws the arm up. The stick must stand on the upper bone's tip
// at rest and lie beyond it, to the left, once raised; the "sound" event of "raise" at 0.6 s must be heard after its
// marker event at 0.02 s, within its time window; hidden, the stick leaves no pixel; the throw lands once, on its start
// height.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "ArmScene.h"
#include "GameRunner.h"
#include "LocationProjection.h"
#include "TestUtil.h"
#include "WaveOutput.h"
#include "tests/SkeletalTestUtil.h"
#include "tests/sound/SoundTestUtil.h"
#include "tools/location/LocationGenerator.h"
#include "tools/media/MediaWriters.h"
#include "tools/models/ModelGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace object3dattachgame {

namespace fs = std::filesystem;
using e2e::Picture;
using e2e::RunGame;
using e2e::RunResult;

constexpr int kWidth = 320, kHeight = 240;
const Vector3 kEye(0.0f, 350.0f, 550.0f);
const Vector3 kView(0.0f, -0.5f, -1.0f);
const Vector3 kPlace(20.0f, 0.0f, 10.0f);
constexpr float kLowerLength = e2e::kArmLowerLength, kUpperLength = e2e::kArmUpperLength, kStickLength = 60.0f;
constexpr int kRate = 44100;
constexpr double kMarkerHz = 1000.0, kEventHz = 2000.0;
constexpr double kWindow = 0.05; // seconds a level is measured over

LocationDescription Scene() { return e2e::ArmLocation("att", kEye, kView); }

// Red lower box, green upper box, a blue stick on arm_1's tip; "raise" bends arm_1 a quarter
// toward -x in a second and sounds a marker as it starts and another tone at 0.6 s.
GeneratedModel StickArm()
{
    GeneratedModel m = testutil::TwoBoneModel();
    m.boxes[0] = {kLowerLength, 40.0f, 40.0f, 0xD02020, "", ""};
    m.boxes[1] = {kUpperLength, 30.0f, 30.0f, 0x20D020, "", ""};
    m.animations.resize(1);
    m.animations[0].events = {"(sound 0.02 \"data\\sounds\\e2e_marker.wav\")",
                              "(sound 0.6 \"data\\sounds\\e2e_event.wav\")"};
    m.objectPath = "data\\objects\\stickarm.Object3D";
    GeneratedStick stick;
    stick.descriptionPath = "data\\models\\stick\\stick.mdf";
    stick.hostBone = "arm_1";
    stick.name = "stick";
    stick.grip = kUpperLength;
    stick.length = kStickLength;
    stick.width = 24.0f;
    stick.depth = 24.0f;
    stick.colour = 0x2020E0;
    m.sticks = {stick};
    return m;
}

// The pixel that shows the point; false when it is off the picture.
bool AttachProject(const Vector3& p, int* x, int* y)
{
    e2e::ProjectThroughCamera(kEye, kView, kWidth, kHeight, p, x, y);
    return *x >= 0 && *x < kWidth && *y >= 0 && *y < kHeight;
}

int Channel(std::uint32_t c, int i) { return static_cast<int>((c >> (16 - 8 * i)) & 255u); }
bool IsBlue(std::uint32_t c) { return Channel(c, 2) > Channel(c, 0) + 40 && Channel(c, 2) > Channel(c, 1) + 40; }
bool IsGreenish(std::uint32_t c) { return Channel(c, 1) > Channel(c, 0) + 40 && Channel(c, 1) > Channel(c, 2) + 40; }

const char* const kScript = R"(checks = {}
local function check(name, ok)
    if not ok then tinsert(checks, name) end
end

TerrainLoad("data\\locations\\att\\att.trn")
arm = CreateObject("data\\objects\\stickarm.Object3D")
check("created", arm ~= nil)
Place(arm, {x = 20, y = 0, z = 10})

frames = 0
function Render()
    frames = frames + 1
end
local function WaitFrames(n)
    local r = frames
    while frames < r + n do NextTask() end
end
function Driver()
    WaitFrames(8)
    ScreenShot("rest")
    WaitFrames(2)
    -- At half speed: two seconds to the end of the raise, a long way from the picture.
    Anim(arm, "raise", 0, -1, 0.5)
    local waited = 0
    local b, d
    repeat
        NextTask()
        waited = waited + 1
        b, d = GetBonePos(arm, "arm_1")
    until d.y < 0.2 or waited > 3000
    check("raised", d.y < 0.2)
    ScreenShot("raised")
    print(format("raised bone %.3f %.3f %.3f %.4f %.4f %.4f", b.x, b.y, b.z, d.x, d.y, d.z))
    WaitFrames(2)
    go(arm, "hideAttachedModel", "stick")
    WaitFrames(2)
    b, d = GetBonePos(arm, "arm_1")
    ScreenShot("hidden")
    print(format("hidden bone %.3f %.3f %.3f %.4f %.4f %.4f", b.x, b.y, b.z, d.x, d.y, d.z))
    WaitFrames(2)
    go(arm, "revealAttachedModel", "stick")
    -- Thrown up 10 units and back: the end handler once, on the start height.
    ends = 0
    function Landed(id) ends = ends + 1 end
    go(arm, "evOnEndThrow", "Landed")
    local y0 = go(arm, "pos").y
    check("thrown", go(arm, "throwUp", 10, 30) == 1)
    local t = currentTime
    while currentTime < t + 2.0 do NextTask() end
    check("landed once", ends == 1)
    check("landed where it started", abs(go(arm, "pos").y - y0) < 0.01)
    for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    Exit()
end
CreateTask("Driver")
)";

class StickArmGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(fs::path(ENGINE_SOURCE_DIR) / "data", dir.path() / "data", fs::copy_options::recursive);
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(Scene(), dir.str(), &error)) << error;
        ASSERT_TRUE(WriteGeneratedModel(StickArm(), dir.str(), "data\\models\\stickarm\\stickarm.mdf", &error))
            << error;
        const auto tone = [](double f, double seconds) {
            return media::MakeWav16(1, kRate, media::ToPcm16(media::Sine(f, seconds, kRate, 0.5)));
        };
        testutil::WriteFile(dir / "data/sounds/e2e_marker.wav", tone(kMarkerHz, 0.2));
        testutil::WriteFile(dir / "data/sounds/e2e_event.wav", tone(kEventHz, 0.3));
        testutil::WriteFile(dir / "alsoft_e2e.conf",
                            "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                            "frequency = 44100\n[wave]\nfile = " +
                                (dir / "device_output.wav").string() + "\n");
        testutil::WriteFile(dir / "test_main.lua", kScript);
    }
    // The first window of the run where either side carries the tone at the level; -1 for none.
    static int FirstWindow(const std::vector<std::int16_t>& pcm, double frequency, double level)
    {
        const std::size_t window = static_cast<std::size_t>(kWindow * kRate);
        for (std::size_t first = 0; (first + window) * 2 <= pcm.size(); first += window) {
            if (soundtest::ToneLevel(pcm, first, window, 0, frequency) >= level ||
                soundtest::ToneLevel(pcm, first, window, 1, frequency) >= level)
                return static_cast<int>(first / window);
        }
        return -1;
    }

    testutil::TempDir dir;
};

TEST_F(StickArmGame, TheStickFollowsTheRaiseAndItsSoundComesInTime)
{
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, 90.0,
                                {{"ALSOFT_CONF", (dir / "alsoft_e2e.conf").string()}, {"ALSOFT_DRIVERS", "wave"}});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;
    Picture rest, raised;
    ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / "rest.tga"), &rest)) << r.log;
    ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / "raised.tga"), &raised)) << r.log;
    Picture hidden;
    ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / "hidden.tga"), &hidden)) << r.log;

    // At rest the stick stands on the upper box; raised, it lies beyond the upper box to the left.
    int x = 0, y = 0;
    const Vector3 restStick(kPlace.x, kLowerLength + kUpperLength + kStickLength * 0.5f, kPlace.z);
    // Where arm_1 was when the raised picture was taken: the stick runs on along it.
    Vector3 bone, along;
    const std::size_t at = r.log.find("raised bone ");
    ASSERT_NE(at, std::string::npos) << r.log;
    ASSERT_EQ(std::sscanf(r.log.c_str() + at, "raised bone %f %f %f %f %f %f", &bone.x, &bone.y, &bone.z, &along.x,
                          &along.y, &along.z),
              6)
        << r.log;
    EXPECT_LT(along.x, -0.9f) << "arm_1 turned toward -x";
    const Vector3 raisedStick = bone + along * (kUpperLength + kStickLength * 0.5f);
    ASSERT_TRUE(AttachProject(restStick, &x, &y)) << x << "," << y;
    EXPECT_TRUE(IsBlue(rest.At(x, y))) << "stick at rest at " << x << "," << y << std::hex << " " << rest.At(x, y);
    EXPECT_FALSE(IsBlue(raised.At(x, y))) << "the stick left with the bone: " << std::hex << raised.At(x, y);
    ASSERT_TRUE(AttachProject(raisedStick, &x, &y)) << x << "," << y;
    EXPECT_TRUE(IsBlue(raised.At(x, y))) << "raised stick at " << x << "," << y << std::hex << " " << raised.At(x, y);
    ASSERT_TRUE(AttachProject(bone + along * (kUpperLength * 0.5f), &x, &y));
    EXPECT_TRUE(IsGreenish(raised.At(x, y))) << "the upper box between " << std::hex << raised.At(x, y);
    // The raise goes on while the stick is hidden: the arm is looked for where the bone was then.
    const std::size_t hiddenAt = r.log.find("hidden bone ");
    ASSERT_NE(hiddenAt, std::string::npos) << r.log;
    ASSERT_EQ(std::sscanf(r.log.c_str() + hiddenAt, "hidden bone %f %f %f %f %f %f", &bone.x, &bone.y, &bone.z,
                          &along.x, &along.y, &along.z),
              6)
        << r.log;
    ASSERT_TRUE(AttachProject(bone + along * (kUpperLength * 0.5f), &x, &y));
    EXPECT_TRUE(IsGreenish(hidden.At(x, y))) << "the arm stays when the stick is hidden";
    int blue = 0, blueRaised = 0;
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px) {
            blue += IsBlue(hidden.At(px, py)) ? 1 : 0;
            blueRaised += IsBlue(raised.At(px, py)) ? 1 : 0;
        }
    EXPECT_GT(blueRaised, 50);
    EXPECT_EQ(blue, 0) << "hiding the stick takes all its pixels away";

    // The marker sounds as "raise" starts; the event's sound 0.58 s of the animation later, at
    // half speed 1.16 s (the windows allow for a frame or two either way and for a run slower
    // than the clock).
    const auto pcm = e2e::ReadStereo16(testutil::ReadFile(dir / "device_output.wav"));
    ASSERT_GT(pcm.size(), static_cast<std::size_t>(kRate)) << "the device wrote the run";
    const int marker = FirstWindow(pcm, kMarkerHz, 0.01);
    const int event = FirstWindow(pcm, kEventHz, 0.01);
    ASSERT_GE(marker, 0) << "the marker is heard";
    ASSERT_GE(event, 0) << "the event's sound is heard";
    EXPECT_GE(event - marker, 18) << "not before its time (1.16 s is 23 windows)";
    EXPECT_LE(event - marker, 80) << "nor long after it (a slow run stretches the game's time)";
}

} // namespace object3dattachgame
