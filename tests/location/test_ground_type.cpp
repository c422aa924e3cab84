// Ground kinds, the footstep sound series, and a location's footsteps: the kind under a walker
// and the steps it plays, heard through OpenAL-soft's wave writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "../sound/SoundTestUtil.h"
#include "location/GroundType.h"
#include "location/Location.h"
#include "sound/SoundSystem.h"

namespace {

class StepSounds : public ::testing::Test {
protected:
    void SetUp() override { ResetStepSounds(); }
    void TearDown() override { ResetStepSounds(); }
};

TEST(GroundType, NamesAndIndicesMatchWithoutRegardToCase)
{
    EXPECT_EQ(GroundTypeFromName("SAND"), 1);
    EXPECT_EQ(GroundTypeFromName("sAnD"), 1);
    EXPECT_EQ(GroundTypeFromName("tech"), 10);
    EXPECT_EQ(GroundTypeFromName("LAVA"), -1);
    EXPECT_EQ(GroundTypeFromName(""), -1);
    EXPECT_EQ(GroundTypeFromName(nullptr), -1);
    EXPECT_STREQ(GroundTypeName(9), "WATER");
    EXPECT_EQ(GroundTypeName(11), nullptr);
    EXPECT_EQ(GroundTypeName(-1), nullptr);
}

TEST_F(StepSounds, SeriesRunsFromFirstToLastAndAround)
{
    ASSERT_TRUE(GetStepSound(2).Set("step%d.wav", 1, 3));
    const char* expected[] = {"step1.wav", "step2.wav", "step3.wav", "step1.wav", "step2.wav"};
    for (const char* name : expected) EXPECT_EQ(NextStepSoundFile(1, 0).value_or(""), name);
}

TEST_F(StepSounds, EmptyEntriesFallBackToTheOtherVariantThenGround)
{
    ASSERT_TRUE(GetStepSound(0).Set("ground%02d.wav", 0, 0));
    ASSERT_TRUE(GetStepSound(7).Set("sand_b%d.wav", 5, 5));
    EXPECT_EQ(NextStepSoundFile(3, 0).value_or(""), "sand_b5.wav") << "variant 0 of SAND is empty";
    EXPECT_EQ(NextStepSoundFile(4, 1).value_or(""), "ground00.wav") << "both SWAMP entries are empty";
    ASSERT_TRUE(GetStepSound(9).Set("swamp%d.wav", 4, 2)); // last below first: never a name
    EXPECT_EQ(NextStepSoundFile(4, 1).value_or(""), "ground00.wav");
    EXPECT_FALSE(NextStepSoundFile(11, 0));
    EXPECT_FALSE(NextStepSoundFile(-1, 0));
}

TEST_F(StepSounds, AtMostOneBoundedIntegerConversionIsAccepted)
{
    struct Case {
        const char* pattern;
        bool ok;
    };
    const Case cases[] = {
        {"a%d.wav", true}, {"a%03d.wav", true}, {"a%-5i", true},  {"100%% %x", true},
        {"%s.wav", false}, {"%d%d", false},     {"%n", false},    {"%ld", false},
        {"%*d", false},    {"%99999d", false},  {"%.33d", false}, {"plain.wav", true},
        {"%", false},      {"%%", true},        {"%f", false},    {"%32d", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsStepSoundPattern(c.pattern), c.ok) << c.pattern;
        StepSound s;
        EXPECT_EQ(s.Set(c.pattern, 0, 1), c.ok) << c.pattern;
        if (!c.ok) {
            EXPECT_EQ(s.Pattern(), nullptr) << "a refused pattern changes nothing";
        }
    }
}

TEST_F(StepSounds, NamesTooLongAreNotProduced)
{
    const std::string longPattern = std::string(250, 'x') + "%32d";
    ASSERT_TRUE(GetStepSound(0).Set(longPattern.c_str(), 0, 1));
    EXPECT_FALSE(NextStepSoundFile(0, 0));
}

// ------------------------------------------------------------------ the kind under a walker

// A 6 x 1 location of 50-unit cells: sand under vertex columns 0..2, rock beyond; the middle
// cell's corners tie and the lower code (sand) wins, so cells 0..2 are sand and 3..5 rock.
void MakeSandThenRock(Location& loc)
{
    ASSERT_TRUE(loc.CreateGrid(6, 1, 50.0f, 50.0f, 0.5f));
    for (int row = 0; row <= 1; ++row)
        for (int column = 0; column <= 6; ++column) loc.grid.VertexAt(column, row)->terrainCode = column <= 2 ? 11 : 21;
    loc.GetGroundTypeEntry(11)->kind = kGroundSand;
    loc.GetGroundTypeEntry(21)->kind = kGroundRock;
}

// A point of cell column (row 0) inside its walk triangles, off their shared diagonal.
Vector3 Spot(Location& loc, int column)
{
    const Vector3& corner = loc.grid.VertexAt(column, 0)->position;
    return corner + Vector3(0.6f * loc.grid.CellSizeX(), 0.0f, 0.4f * loc.grid.CellSizeZ());
}

TEST(GroundUnderAWalker, IsTheKindOfTheWalkTriangleItStandsOn)
{
    Location loc;
    MakeSandThenRock(loc);
    LocationCell& wet = *loc.grid.CellAtColumnRow(4, 0);
    wet.waterDepth = 1;
    wet.waterLevel = 0;
    wet.UpdateWaterSurface();
    loc.BuildWalkArea(true);
    struct Case {
        int column;
        int kind;
    };
    const Case cases[] = {{0, kGroundSand}, {2, kGroundSand}, {3, kGroundRock}, {4, kGroundWater}, {5, kGroundRock}};
    for (const Case& c : cases) {
        AreaPosition walker;
        const PathPoint p = loc.area.DropToArea(Spot(loc, c.column), 0, false);
        ASSERT_NE(p.triangle, nullptr) << c.column;
        walker.position = p.point;
        walker.triangle = p.triangle;
        EXPECT_EQ(Location::GroundTypeUnder(walker), c.kind) << "cell " << c.column;
    }
    AreaPosition off; // off the walk area
    off.position = Vector3(1000.0f, 0.0f, 0.0f);
    EXPECT_EQ(Location::GroundTypeUnder(off), kGroundGround);
}

// ------------------------------------------------------------------ footsteps heard

// The footstep tests hear the positional sound through OpenAL-soft's wave writer. OpenAL-soft
// reads its configuration once, at the program's first OpenAL call, so the footstep tests share
// one configuration and one capture file in a directory made for the run (every opening of the
// device starts the file again); no other test of this program touches OpenAL. The game directory
// the step sounds are read from lies inside that directory, and holds the capture file too.
const testutil::TempDir& RunDir()
{
    static testutil::TempDir dir;
    return dir;
}

std::filesystem::path GameRoot()
{
    const std::filesystem::path root = RunDir() / "game";
    std::filesystem::create_directories(root);
    return root;
}

constexpr double kSandTones[] = {400.0, 700.0};
constexpr double kRockTones[] = {1300.0, 1900.0};

class Footsteps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testutil::WriteFile(RunDir() / "alsoft_steps.conf",
                            "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
                            "period_size = 1024\n"
                            "[wave]\nfile = " +
                                (GameRoot() / "steps_output.wav").string() + "\n");
        setenv("ALSOFT_CONF", (RunDir() / "alsoft_steps.conf").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    void SetUp() override
    {
        platform::SetGameDirectory("");
        platform::SetSaveDirectory((GameRoot() / "save").string());
        std::filesystem::remove(GameRoot() / "steps_output.wav");
        ResetStepSounds();
        ASSERT_TRUE(soundSystem.Init());
        ASSERT_TRUE(soundSystem.IsOpen()) << "OpenAL-soft's wave writer";
        MakeSandThenRock(loc);
        soundSystem.AttachScene(&loc.soundScene, Vector3(0.0f, 40.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f));
    }
    void TearDown() override
    {
        Stop();
        ResetStepSounds();
        platform::SetSaveDirectory("");
    }
    void Stop()
    {
        soundSystem.DetachScene(nullptr);
        loc.soundScene.FreeSources();
        loc.soundScene.FreeBuffers();
        soundSystem.Shutdown();
    }
    // A mono tone of 80 ms in the game directory.
    static void Tone(const std::string& name, double frequency)
    {
        testutil::WriteFile(
            GameRoot() / "data/sounds" / name,
            media::MakeWav16(1, soundtest::kRate, media::ToPcm16(media::Sine(frequency, 0.08, soundtest::kRate, 0.5))));
    }
    // Runs frame updates until the one-shot has played and the scene has let it go; false when
    // that does not happen within a generous deadline (a sound that never starts).
    static bool HearToTheEnd(std::int32_t id)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (soundSystem.HasSource(id)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            soundSystem.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Closes the device and reads what it wrote (16-bit stereo), with the engine's WAV reader.
    std::vector<std::int16_t> StopAndCapture()
    {
        Stop();
        SoundBuffer captured;
        std::string error;
        if (!LoadSoundBuffer("steps_output.wav", &captured, &error)) {
            ADD_FAILURE() << "the wave writer's output: " << error;
            return {};
        }
        EXPECT_EQ(captured.format, AL_FORMAT_STEREO16);
        EXPECT_EQ(captured.frequency, soundtest::kRate);
        std::vector<std::int16_t> pcm(captured.data.size() / 2);
        if (!pcm.empty()) std::memcpy(pcm.data(), captured.data.data(), pcm.size() * 2);
        return pcm;
    }
    // The file name of a sound of the scene ("" when it has none).
    static std::string PlayedFile(std::int32_t id)
    {
        const SoundSource* s = soundSystem.FindSource(id);
        return s ? s->Name() : std::string();
    }

    testutil::ScopedCwd cwd{GameRoot()};
    Location loc;
};

TEST_F(Footsteps, AWalkerCrossingTwoGroundsIsHeardOnEachInTurn)
{
    Tone("sand1.wav", kSandTones[0]);
    Tone("sand2.wav", kSandTones[1]);
    Tone("rock01.wav", kRockTones[0]);
    Tone("rock02.wav", kRockTones[1]);
    ASSERT_TRUE(GetStepSound(2 * kGroundSand).Set("data\\sounds\\sand%d.wav", 1, 2));
    ASSERT_TRUE(GetStepSound(2 * kGroundRock).Set("data\\sounds\\rock%02d.wav", 1, 2));
    loc.BuildWalkArea(true);
    const float border = loc.grid.VertexAt(3, 0)->position.x;

    // The walker crosses from cell 0 to cell 5 in strides of 45, stepping where each stride
    // ends; the listener follows it from above, as the camera would.
    AreaPosition* walker = loc.area.NewPosition();
    const PathPoint start = loc.area.DropToArea(Spot(loc, 0), 0, false);
    walker->position = start.point;
    walker->triangle = start.triangle;
    const PathPoint goal = loc.area.DropToArea(Spot(loc, 5), 0, false);
    PathBuffer path(64);
    ASSERT_TRUE(loc.PlanPath(*walker, goal.point, goal.triangle, path, 50));
    std::vector<double> expected; // the tone of every step, in order
    int sandSteps = 0, rockSteps = 0;
    for (bool walking = true; walking; walking = loc.StepAlongPath(*walker, 45.0f, 50)) {
        ASSERT_LT(expected.size(), 20u);
        ASSERT_GT(std::abs(walker->position.x - border), 5.0f) << "a stride ends on the border";
        expected.push_back(walker->position.x < border ? kSandTones[sandSteps++ % 2] : kRockTones[rockSteps++ % 2]);
        soundSystem.SetListenerPosition(walker->position + Vector3(0.0f, 40.0f, 0.0f));
        const std::int32_t id = loc.PlayStepSound(*walker, -1, false);
        ASSERT_GT(id, 0) << "step " << expected.size();
        ASSERT_TRUE(HearToTheEnd(id)) << "step " << expected.size();
    }
    loc.area.DeletePosition(walker);
    ASSERT_GE(sandSteps, 2);
    ASSERT_GE(rockSteps, 2);

    // The tone heard in every 10 ms of the capture: the loudest of the four when it is clearly
    // there, each run of one tone a step. The device mixes in updates of 1024 frames and a step
    // (3528 frames) starts at an update after the one its predecessor ended in, so at least 568
    // quiet frames part two steps and no window holds two.
    const std::vector<std::int16_t> pcm = StopAndCapture();
    constexpr std::size_t kWindow = soundtest::kRate / 100;
    std::vector<double> heard;
    double previous = 0.0;
    for (std::size_t at = 0; (at + kWindow) * 2 <= pcm.size(); at += kWindow) {
        double tone = 0.0, level = 0.0, second = 0.0;
        for (const double f : {kSandTones[0], kSandTones[1], kRockTones[0], kRockTones[1]}) {
            const double l =
                std::min(soundtest::ToneLevel(pcm, at, kWindow, 0, f), soundtest::ToneLevel(pcm, at, kWindow, 1, f));
            if (l > level) {
                second = level;
                level = l;
                tone = f;
            } else {
                second = std::max(second, l);
            }
        }
        if (level < 0.1) {
            previous = 0.0;
            continue;
        }
        EXPECT_LT(second, 0.25 * level) << "one step at a time, at " << at;
        if (tone != previous) heard.push_back(tone);
        previous = tone;
    }
    EXPECT_EQ(heard, expected) << "the sand series, then the rock series, on both sides";
}

TEST_F(Footsteps, TheVariantChoosesTheSeriesAndEmptyOnesFallBack)
{
    for (const char* name : {"sand1.wav", "sand2.wav", "sandrun1.wav", "rock01.wav", "ground1.wav"}) Tone(name, 500.0);
    ASSERT_TRUE(GetStepSound(2 * kGroundSand).Set("data\\sounds\\sand%d.wav", 1, 2));
    ASSERT_TRUE(GetStepSound(2 * kGroundSand + 1).Set("data\\sounds\\sandrun%d.wav", 1, 1));
    ASSERT_TRUE(GetStepSound(2 * kGroundRock).Set("data\\sounds\\rock%02d.wav", 1, 1));
    ASSERT_TRUE(GetStepSound(0).Set("data\\sounds\\ground%d.wav", 1, 1));
    struct Case {
        int kind;
        int variant;
        const char* file; // null: nothing played
    };
    const Case cases[] = {
        {kGroundSand, 0, "data\\sounds\\sand1.wav"},
        {kGroundSand, 1, "data\\sounds\\sandrun1.wav"},
        {kGroundSand, 7, "data\\sounds\\sandrun1.wav"}, // any variant but 0 runs
        {kGroundSand, 0, "data\\sounds\\sand2.wav"},    // the walking series went on by itself
        {kGroundSand, 0, "data\\sounds\\sand1.wav"},
        {kGroundRock, 1, "data\\sounds\\rock01.wav"},   // no running series: the walking one
        {kGroundSwamp, 1, "data\\sounds\\ground1.wav"}, // nothing for SWAMP: GROUND's first
        {kGroundTech, 0, "data\\sounds\\ground1.wav"},
        {11, 0, nullptr},
        {-1, 0, nullptr},
    };
    const Vector3 at(0.0f, 0.0f, 0.0f);
    for (const Case& c : cases) {
        const std::int32_t id = loc.PlayStepSound(at, c.kind, c.variant);
        if (!c.file) {
            EXPECT_EQ(id, 0) << c.kind;
            continue;
        }
        ASSERT_GT(id, 0) << c.kind << " " << c.variant;
        EXPECT_EQ(PlayedFile(id), c.file) << c.kind << " " << c.variant;
        EXPECT_EQ(soundSystem.FindSource(id)->GetPosition(), at);
    }

    // A walker's own kind wins over the ground under it; a negative one asks the ground, and off
    // the walk area that is GROUND.
    loc.BuildWalkArea(true);
    AreaPosition walker;
    const PathPoint p = loc.area.DropToArea(Spot(loc, 4), 0, false);
    walker.position = p.point;
    walker.triangle = p.triangle;
    EXPECT_EQ(PlayedFile(loc.PlayStepSound(walker, -1, false)), "data\\sounds\\rock01.wav");
    EXPECT_EQ(PlayedFile(loc.PlayStepSound(walker, kGroundSand, true)), "data\\sounds\\sandrun1.wav");
    walker.triangle = nullptr;
    EXPECT_EQ(PlayedFile(loc.PlayStepSound(walker, -1, false)), "data\\sounds\\ground1.wav");
}

TEST_F(Footsteps, WithoutAnySeriesStepsAreSilentAndHarmless)
{
    loc.BuildWalkArea(true);
    AreaPosition walker;
    const PathPoint p = loc.area.DropToArea(Spot(loc, 1), 0, false);
    walker.position = p.point;
    walker.triangle = p.triangle;
    for (int kind = -1; kind <= kGroundTypeCount; ++kind) {
        EXPECT_EQ(loc.PlayStepSound(walker.position, kind, 0), 0) << kind;
        EXPECT_EQ(loc.PlayStepSound(walker, kind, true), 0) << kind;
    }
    EXPECT_EQ(loc.soundScene.Count(), 0u);
    for (int i = 0; i < 20; ++i) {
        soundSystem.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::vector<std::int16_t> pcm = StopAndCapture();
    EXPECT_LT(soundtest::Rms(pcm, 0, pcm.size() / 2, 0) + soundtest::Rms(pcm, 0, pcm.size() / 2, 1), 1e-4);
}

TEST_F(Footsteps, AFileThatCannotBePlayedGivesNoSoundAndTheSeriesGoesOn)
{
    Tone("gone2.wav", 500.0);
    testutil::WriteFile(GameRoot() / "data/sounds/text1.wav", "not a sound at all");
    // A good sound, but beside the game directory rather than in it.
    testutil::WriteFile(RunDir() / "outside1.wav", testutil::ReadFile(GameRoot() / "data/sounds/gone2.wav"));
    struct Case {
        const char* pattern;
        int first, last;
        std::vector<const char*> files; // per step; null: nothing played
    };
    const std::vector<Case> cases = {
        {"data\\sounds\\gone%d.wav", 1, 3, {nullptr, "data\\sounds\\gone2.wav", nullptr, nullptr}},
        {"data\\sounds\\text%d.wav", 1, 1, {nullptr, nullptr}},
        {"..\\outside%d.wav", 1, 1, {nullptr}},
        {"data\\sounds\\gone2.wav", 0, 3, {"data\\sounds\\gone2.wav", "data\\sounds\\gone2.wav"}}, // one file
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(GetStepSound(2 * kGroundMetal).Set(c.pattern, c.first, c.last)) << c.pattern;
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const std::int32_t id = loc.PlayStepSound(Vector3(), kGroundMetal, 0);
            EXPECT_EQ(PlayedFile(id), c.files[i] ? c.files[i] : "") << c.pattern << " step " << i;
            EXPECT_EQ(id != 0, c.files[i] != nullptr) << c.pattern << " step " << i;
        }
        GetStepSound(2 * kGroundMetal).Set(nullptr, 0, 0);
    }
    // A pattern refused when it is set leaves the entry as it was: here empty, so GROUND plays.
    Tone("ground1.wav", 500.0);
    ASSERT_TRUE(GetStepSound(0).Set("data\\sounds\\ground%d.wav", 1, 1));
    EXPECT_FALSE(GetStepSound(2 * kGroundMetal).Set("data\\sounds\\%s.wav", 1, 1));
    EXPECT_EQ(PlayedFile(loc.PlayStepSound(Vector3(), kGroundMetal, 0)), "data\\sounds\\ground1.wav");
}

} // namespace
