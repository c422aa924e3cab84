// SOUND_POINT on the real positional sound system (OpenAL-soft's loopback device): the play
// states and their channel, resuming by state, fades in and out, the state names of save games,
// moves, reach and volume reaching the sound, and the keys of location files.
#include "tests/sound/SoundTestUtil.h"

#include <functional>

#include "SceneTestUtil.h"
#include "StateFileTestUtil.h"
#include "core/text/Parcon.h"
#include "scene/DevModel.h"
#include "scene/SoundPoint.h"
#include "sound/SoundSystem.h"
#include "tests/graphics/ImageFixtures.h"

using imagefix::VectorStream;
using scenetest::Box;
using scenetest::GameDir;
using scenetest::TestLocation;

namespace {

class SoundPointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(loopback.Ok()) << "OpenAL-soft's loopback device";
        ASSERT_TRUE(soundSystem.Init());
        soundSystem.AttachScene(&scene, Vector3(0, 0, 0), Vector3(0, 0, -1));
        dir.Write("data\\sounds\\hum.wav",
                  media::MakeWav16(1, soundtest::kRate, media::ToPcm16(media::Sine(220, 0.5, soundtest::kRate, 0.2))));
        scenetest::WriteModel(dir, "data\\marker.mdl", {Box("m", {-1, -1, 0}, {1, 1, 2})});
    }
    void TearDown() override
    {
        soundSystem.DetachScene(nullptr);
        scene.FreeSources();
        scene.FreeBuffers();
        soundSystem.Shutdown();
    }
    // A point shown by a marker model in the location, playing nothing yet.
    SOUND_POINT* Make(const char* file = "data\\sounds\\hum.wav")
    {
        auto* point = new SOUND_POINT; // the owner model takes it
        point->location = &location;
        point->Init("data\\marker.mdl", file);
        location.AddDevObject(point);
        return point;
    }
    SoundSource* Sound(const SOUND_POINT& p) const { return soundSystem.FindSource(p.Channel()); }

    soundtest::Loopback loopback;
    GameDir dir;
    TestLocation location;
    SoundScene scene;
};

} // namespace

TEST_F(SoundPointTest, PlayStopPauseAndResumeFollowTheStateTable)
{
    SOUND_POINT* p = Make();
    EXPECT_EQ(p->Channel(), -1);
    EXPECT_EQ(p->GetState(), SOUND_POINT::kNone);
    p->Stop(); // id -1 is not in the sound system: nothing to delete, but the point is stopped
    EXPECT_EQ(p->GetState(), SOUND_POINT::kStopped);
    EXPECT_EQ(p->Channel(), 0);
    p->Pause(); // no channel: nothing
    EXPECT_EQ(p->GetState(), SOUND_POINT::kStopped);

    p->Play(false);
    EXPECT_EQ(p->GetState(), SOUND_POINT::kPlaying);
    ASSERT_NE(Sound(*p), nullptr);
    EXPECT_FALSE(Sound(*p)->Loops());
    EXPECT_FLOAT_EQ(Sound(*p)->Range(), 850.0f);
    EXPECT_TRUE(p->IsPlaying());
    const std::int32_t first = p->Channel();
    p->Play(false); // the old sound ends before the new one starts
    EXPECT_EQ(soundSystem.FindSource(first), nullptr);
    EXPECT_EQ(scene.Count(), 1u);

    p->Pause();
    EXPECT_EQ(p->GetState(), SOUND_POINT::kPaused);
    p->Resume(); // paused: plays looped and pauses again
    EXPECT_EQ(p->GetState(), SOUND_POINT::kPaused);
    ASSERT_NE(Sound(*p), nullptr);
    EXPECT_TRUE(Sound(*p)->Loops());

    p->Stop();
    EXPECT_EQ(p->GetState(), SOUND_POINT::kStopped);
    EXPECT_FALSE(p->IsPlaying());
    EXPECT_EQ(scene.Count(), 0u);
    p->Resume(); // stopped: stays silent
    EXPECT_EQ(scene.Count(), 0u);

    // A point whose loop key is 0 still resumes looped; deleting the point ends its sound.
    SOUND_POINT* q = Make();
    q->SetEnabled(0);
    q->SetEnabled(1);
    ASSERT_NE(Sound(*q), nullptr);
    EXPECT_TRUE(Sound(*q)->Loops());
    Parcon parser;
    parser.ParseMemory("(loop 0)", 8, "keys");
    ParconCursor loopKey(parser.Root()->At(1), 0);
    q->ReadProperty(loopKey);
    EXPECT_FALSE(q->Loops());
    SceneObjectState record(SceneObjectState::kSoundPoint);
    q->SaveState(record);
    q->RestoreState(record);
    ASSERT_NE(Sound(*q), nullptr);
    EXPECT_TRUE(Sound(*q)->Loops());
    DestroyDevObject(q);
    EXPECT_EQ(scene.Count(), 0u);
}

TEST_F(SoundPointTest, APointWithoutFileOrWithAnUnreadableOneMakesNoSound)
{
    SOUND_POINT* silent = Make(nullptr);
    silent->Play(true);
    EXPECT_EQ(silent->GetState(), SOUND_POINT::kNone) << "no file: the state does not change";
    EXPECT_EQ(silent->Channel(), -1);

    dir.Write("data\\sounds\\broken.wav", std::string("RIFF\x04\0\0\0WAVE", 12));
    SOUND_POINT* broken = Make("data\\sounds\\broken.wav");
    broken->Play(true);
    EXPECT_EQ(broken->GetState(), SOUND_POINT::kPlaying);
    EXPECT_EQ(broken->Channel(), 0);
    EXPECT_FALSE(broken->IsPlaying());
    EXPECT_EQ(scene.Count(), 0u);
}

TEST_F(SoundPointTest, FadesStartStopAndScaleTheGain)
{
    SOUND_POINT* p = Make();
    p->SetVolume(0.8f);
    p->Play(true);
    // Out at -1 per second from 1.0: the sound stops after one second, the factor stays at 0.
    p->SetFadeSpeed(-1.0f);
    for (int i = 0; i < 5; ++i) p->StepFade(0.1f);
    ASSERT_NE(Sound(*p), nullptr);
    EXPECT_NEAR(Sound(*p)->Gain(), 0.8f * 0.5f, 1e-5f);
    for (int i = 0; i < 6; ++i) p->StepFade(0.1f);
    EXPECT_EQ(p->GetState(), SOUND_POINT::kStopped);
    EXPECT_EQ(scene.Count(), 0u);
    EXPECT_FLOAT_EQ(p->FadeFactor(), 0.0f);
    EXPECT_FLOAT_EQ(p->FadeSpeed(), 0.0f);

    // In at 0.5 per second from silence: the first step starts the sound, 1.0 after two seconds.
    p->SetFadeSpeed(0.5f);
    p->StepFade(0.1f);
    EXPECT_EQ(p->GetState(), SOUND_POINT::kPlaying);
    ASSERT_NE(Sound(*p), nullptr);
    EXPECT_TRUE(Sound(*p)->Loops());
    EXPECT_NEAR(Sound(*p)->Gain(), 0.8f * 0.05f, 1e-5f);
    for (int i = 0; i < 25; ++i) p->StepFade(0.1f);
    EXPECT_FLOAT_EQ(p->FadeFactor(), 1.0f);
    EXPECT_FLOAT_EQ(p->FadeSpeed(), 0.0f);
    EXPECT_NEAR(Sound(*p)->Gain(), 0.8f, 1e-5f);
    const std::int32_t channel = p->Channel();
    p->StepFade(0.1f); // no fade: nothing changes
    EXPECT_EQ(p->Channel(), channel);
}

TEST_F(SoundPointTest, StateNamesAreTheSaveGameSpellings)
{
    const struct {
        const char* name;
        std::int32_t state;
    } names[] = {{"PLAYING", 1}, {"playing", 1}, {"STOPED", 2}, {"stoped", 2}, {"StOpEd", 2},
                 {"PAUSED", 3},  {"STOPPED", 0}, {"", 0},       {nullptr, 0}};
    for (const auto& n : names) EXPECT_EQ(SoundStateFromName(n.name), n.state) << (n.name ? n.name : "(null)");
    EXPECT_STREQ(SoundStateName(1), "PLAYING");
    EXPECT_STREQ(SoundStateName(2), "STOPED");
    EXPECT_STREQ(SoundStateName(3), "PAUSED");
    EXPECT_STREQ(SoundStateName(0), "UNKNOW");
    EXPECT_STREQ(SoundStateName(-7), "UNKNOW");
}

TEST_F(SoundPointTest, MovesReachAndVolumeReachTheSound)
{
    SOUND_POINT* p = Make();
    p->Play(true);
    p->ownerModel->SetPosition(Vector3(30, 2, -4));
    ASSERT_NE(Sound(*p), nullptr);
    EXPECT_FLOAT_EQ(Sound(*p)->GetPosition().x, 30.0f);
    EXPECT_FLOAT_EQ(Sound(*p)->GetPosition().z, -4.0f);
    p->SetReach(120.0f);
    EXPECT_FLOAT_EQ(Sound(*p)->Range(), 120.0f);
    p->SetVolume(0.25f);
    EXPECT_FLOAT_EQ(Sound(*p)->Gain(), 0.25f);
    // The sound system lost the sound: the next move marks the channel unknown.
    scene.FreeSources();
    p->ownerModel->SetPosition(Vector3(0, 0, 0));
    EXPECT_EQ(p->Channel(), -1);
    EXPECT_FALSE(p->IsPlaying());
}

TEST_F(SoundPointTest, KeysAreWrittenAndReadAndEnabledPlaysAsItIsRead)
{
    SOUND_POINT* p = Make();
    p->SetVolume(0.5f);
    p->SetReach(300.0f);
    VectorStream file;
    p->WriteProperties(file);
    EXPECT_EQ(file.bytes, "  (id 1)\r\n  (soundFileName \"data\\sounds\\hum.wav\")\r\n  (loop 1)\r\n"
                          "  (volume 0.500)\r\n  (reach 300.0)\r\n  (enabled 1)\r\n");
    // Values finer than the usual places are written so that they read back as they were.
    p->SetVolume(0.0625f);
    p->SetReach(300.25f);
    VectorStream fine;
    p->WriteProperties(fine);
    EXPECT_NE(fine.bytes.find("  (volume 0.0625)\r\n  (reach 300.25)\r\n"), std::string::npos) << fine.bytes;
    p->SetVolume(0.5f);
    p->SetReach(300.0f);

    const struct {
        const char* keys;
        std::int32_t state;
        bool loops;
        std::size_t sounds;
    } cases[] = {
        {"(soundFileName \"data\\\\sounds\\\\hum.wav\") (loop 0) (volume 0.5) (reach 300) (enabled 1)", 1, false, 1},
        {"(soundFileName \"data\\\\sounds\\\\hum.wav\") (enabled 0)", 2, true, 0},
        {"(enabled 1)", 0, true, 0}, // no file yet: nothing plays
    };
    for (const auto& c : cases) {
        SOUND_POINT read;
        const std::string text = std::string("(devObj SOUND_POINT ") + c.keys + ")";
        Parcon parser;
        parser.ParseMemory(text.data(), text.size(), "block");
        read.ReadProperties(*parser.Root()->At(1));
        EXPECT_EQ(read.GetState(), c.state) << c.keys;
        EXPECT_EQ(read.Loops(), c.loops) << c.keys;
        if (c.sounds) {
            ASSERT_NE(Sound(read), nullptr) << c.keys;
            EXPECT_EQ(Sound(read)->Loops(), c.loops);
            EXPECT_FLOAT_EQ(Sound(read)->Range(), 300.0f);
            EXPECT_FLOAT_EQ(Sound(read)->Gain(), 0.5f);
        }
        read.Stop();
    }

    // An editor copy takes the file and the settings, not the channel.
    const std::unique_ptr<BASE_OBJECT> copy = p->Clone();
    const auto& c = static_cast<const SOUND_POINT&>(*copy);
    EXPECT_STREQ(c.SoundFile(), "data\\sounds\\hum.wav");
    EXPECT_FLOAT_EQ(c.GetVolume(), 0.5f);
    EXPECT_FLOAT_EQ(c.GetReach(), 300.0f);
    EXPECT_EQ(c.Channel(), -1);
    EXPECT_EQ(CreateDevObject("SOUND_POINT")->GetClassName(), std::string("SOUND_POINT"));
}

TEST_F(SoundPointTest, ThePlayStateAndTheSwitchComeBackThroughTheFile)
{
    dir.Write("data\\sounds\\broken.wav", std::string("RIFF\x04\0\0\0WAVE", 12));
    const char* const hum = "data\\sounds\\hum.wav";
    const char* const broken = "data\\sounds\\broken.wav"; // its sound never starts
    // Each point is restored onto one read from a location file with (enabled 1), which has
    // started its sound already.
    // clang-format off
    const struct { const char* name; const char* file; std::function<void(SOUND_POINT&)> set; const char* lines;
                   std::int32_t restored; bool sounding; bool enabled; } cases[] = {
        {"playing", hum, [](SOUND_POINT& p) { p.Play(true); }, " (state PLAYING)\n)", SOUND_POINT::kPlaying, true, true},
        {"paused", hum, [](SOUND_POINT& p) { p.Play(true); p.Pause(); }, " (state PAUSED)\n)", SOUND_POINT::kPaused, true, true},
        {"stopped", hum, [](SOUND_POINT& p) { p.Play(true); p.Stop(); }, " (state STOPED)\n)", SOUND_POINT::kStopped, false, true},
        {"never played", hum, [](SOUND_POINT&) {}, " (state UNKNOW)\n)", SOUND_POINT::kPlaying, true, true},
        {"switched off", hum, [](SOUND_POINT& p) { p.SetEnabled(1); p.SetEnabled(0); },
         " (state STOPED)\n (enabled 0)\n)", SOUND_POINT::kStopped, false, false},
        {"switched off, its sound never started", broken, [](SOUND_POINT& p) { p.SetEnabled(1); p.SetEnabled(0); },
         " (state STOPED)\n (enabled 0)\n)", SOUND_POINT::kStopped, false, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SOUND_POINT* saved = Make(c.file);
        c.set(*saved);
        SceneObjectState record(SceneObjectState::kSoundPoint);
        saved->SaveState(record);
        const std::string text = statetest::Entry(record, "S_DEV_SOUND");
        EXPECT_NE(text.find(c.lines), std::string::npos) << text;
        DestroyDevObject(saved);

        SceneObjectState read(SceneObjectState::kSoundPoint);
        statetest::ReadEntry(read, text);
        SOUND_POINT* back = Make();
        back->SetEnabled(1);
        back->RestoreState(read);
        EXPECT_EQ(back->GetState(), c.restored);
        EXPECT_EQ(back->IsPlaying(), c.sounding);
        EXPECT_EQ(scene.Count(), c.sounding ? 1u : 0u);
        EXPECT_EQ(back->Enabled(), c.enabled);
        DestroyDevObject(back);
    }
}
