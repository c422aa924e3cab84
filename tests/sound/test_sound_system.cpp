// The positional sound system on OpenAL-soft's loopback device: ids, the ranking that gives
// sources to the seven loudest audible sounds (checked in the rendered sound too), one-shots that
// wait and end, the buffer cache, scenes and the loading scene, and bad files.
#include "SoundTestUtil.h"

#include "sound/SoundSystem.h"

namespace {

using soundtest::kRate;

// Each test plays sounds through soundSystem, which lives outside the fixture, so whatever a test
// leaves behind would reach the next one unless TearDown undoes it. SetUp opens the loopback
// device, initialises the system and attaches an empty scene with the listener at the origin
// looking along -z. Tests then write tones, play them, and call Update to hand out the OpenAL
// sources before checking anything about voices.
class SoundSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These are fatal assertions: if one fails in SetUp, googletest skips the test body but
        // still runs TearDown.
        ASSERT_TRUE(loopback.Ok()) << "OpenAL-soft's loopback device";
        ASSERT_TRUE(soundSystem.Init());
        ASSERT_TRUE(soundSystem.IsOpen());
        soundSystem.AttachScene(&scene, Vector3(0, 0, 0), Vector3(0, 0, -1));
    }
    void TearDown() override
    {
        // Both scene pointers are taken back from the system first, then the scene is emptied
        // while the device is still open. Shutdown comes last.
        soundSystem.SetLoadingScene(nullptr);
        soundSystem.DetachScene(nullptr);
        scene.FreeBuffers();
        scene.FreeSources();
        soundSystem.Shutdown();
    }
    // A looping-friendly mono tone of one second.
    std::string Tone(const std::string& name, double frequency, double seconds = 1.0)
    {
        // The file is written with forward slashes, but the name returned has the backslashes the
        // game's own names use, so each test also goes through the path translation.
        testutil::WriteFile(dir / "data/sounds" / name,
                            media::MakeWav16(1, kRate, media::ToPcm16(media::Sine(frequency, seconds, kRate, 0.2))));
        return "data\\sounds\\" + name;
    }
    // Places a sound on the x axis with gain 1 and the buffer cache on. While the listener is at
    // the origin, x is also the distance. The result is the id, or 0 when nothing could be played.
    std::int32_t PlayAt(const std::string& file, bool loop, float x, float range = 500.0f, std::int32_t priority = 0)
    {
        const Vector3 p(x, 0, 0);
        return soundSystem.Play(file.c_str(), loop, &p, range, 1.0f, true, priority);
    }
    // Two different things are called HasSource: on the system it says that the id is still in a
    // scene, on the SoundSource that it holds an OpenAL source at the moment. This helper asks the
    // second, and is false for an unknown id.
    bool HasVoice(std::int32_t id)
    {
        SoundSource* s = soundSystem.FindSource(id);
        return s && s->HasSource();
    }

    // The order of these members matters: cwd is built from dir.path(), so dir must come first.
    // Destruction runs in reverse, so the working directory object goes before the directory it
    // points into.
    soundtest::Loopback loopback;
    testutil::TempDir dir;
    testutil::ScopedCwd cwd{dir.path()};
    SoundScene scene;
};

TEST_F(SoundSystemTest, IdsOfASceneAreOdd)
{
    // All plays share one file, so the ids are seen to count sounds and not files.
    const std::string f = Tone("a.wav", 440);
    EXPECT_EQ(PlayAt(f, true, 10), 1);
    EXPECT_EQ(PlayAt(f, true, 10), 3);
    EXPECT_EQ(PlayAt(f, true, 10), 5);
    scene.FreeSources();
    EXPECT_EQ(PlayAt(f, true, 10), 1) << "freeing the sounds starts the ids again";
}

TEST_F(SoundSystemTest, TheSevenLoudestLoopsGetSourcesAndAreHeard)
{
    // Eight loops lie at x = 10, 20 to 80, with tones from 300 to 1700 Hz. Gain, range and
    // priority are equal, so distance alone decides the rank, and the separate frequencies let the
    // mix show which sounds are heard.
    std::vector<std::int32_t> ids;
    std::vector<double> freqs;
    for (int i = 0; i < 8; ++i) {
        freqs.push_back(300.0 + 200.0 * i);
        ids.push_back(PlayAt(Tone("t" + std::to_string(i) + ".wav", freqs.back()), true, 10.0f * (i + 1)));
        ASSERT_GT(ids.back(), 0);
    }
    soundSystem.Update();
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(HasVoice(ids[static_cast<std::size_t>(i)])) << i;
        EXPECT_TRUE(soundSystem.IsSourcePlaying(ids[static_cast<std::size_t>(i)])) << i;
    }
    EXPECT_FALSE(HasVoice(ids[7])) << "the farthest has no source";
    EXPECT_TRUE(soundSystem.HasSource(ids[7])) << "but stays in the scene";
    // The listener looks along -z: the sounds on +x are heard on the right.
    loopback.Render(kRate / 2);
    for (int i = 0; i < 7; ++i)
        EXPECT_GT(soundtest::ToneLevel(loopback.out, 4410, 17640, 1, freqs[static_cast<std::size_t>(i)]), 0.02) << i;
    // The silent tone must stay ten times below the level asked of the heard ones.
    EXPECT_LT(soundtest::ToneLevel(loopback.out, 4410, 17640, 1, freqs[7]), 0.002);

    // From x = 85 the eighth sound is 5 away and the first is 75 away, so the ranking turns round
    // and the first falls to last place.
    soundSystem.SetListenerPosition(Vector3(85, 0, 0)); // next to the eighth
    soundSystem.Update();
    EXPECT_TRUE(HasVoice(ids[7]));
    EXPECT_FALSE(HasVoice(ids[0])) << "the now farthest gave its source up";
    EXPECT_TRUE(soundSystem.HasSource(ids[0])) << "and keeps waiting";
    // Now every sound lies on the listener's left.
    const std::size_t at = loopback.FrameCount();
    // The position was noted before rendering, so the measured window covers only sound made after
    // the listener moved.
    loopback.Render(kRate / 2);
    EXPECT_GT(soundtest::ToneLevel(loopback.out, at + 4410, 17640, 0, freqs[7]), 0.02);
    EXPECT_LT(soundtest::ToneLevel(loopback.out, at + 4410, 17640, 0, freqs[0]), 0.002);
}

TEST_F(SoundSystemTest, TheSystemVolumeSoundsLikeAListenerGain)
{
    // The system's volume (OpenALVolume) is set on the sources, not on the listener (the 2D
    // stream shares the context). Each case is heard twice: through SetGain, and as the same sound
    // with the system at 1 and the listener's own gain set instead; the two must match, also for
    // a sound above full scale near the listener, which OpenAL clamps before the listener's gain.
    const std::string f = Tone("a.wav", 440);
    // volume is the system volume under test, gain belongs to the sound itself, and x is its
    // distance from the listener.
    struct Case {
        float volume, gain, x;
        bool setWhilePlaying;
    };
    // Plays one case from a fresh start and returns the level of its tone on the right channel.
    // The old sounds are freed first so that they can't add to the measurement, and the listener
    // gain is put back to 1 before returning.
    auto heard = [&](float systemVolume, float listenerGain, const Case& c) {
        scene.FreeSources();
        if (!c.setWhilePlaying) soundSystem.SetGain(systemVolume);
        alListenerf(AL_GAIN, listenerGain);
        const Vector3 p(c.x, 0, 0);
        EXPECT_GT(soundSystem.Play(f.c_str(), true, &p, 500.0f, c.gain, true, 0), 0);
        soundSystem.Update();
        // By now Update has given the sound its source, so this SetGain has to reach a source that
        // already plays, not just later ones.
        if (c.setWhilePlaying) soundSystem.SetGain(systemVolume);
        const std::size_t at = loopback.FrameCount();
        loopback.Render(kRate / 4);
        alListenerf(AL_GAIN, 1.0f);
        return soundtest::ToneLevel(loopback.out, at + 2205, 8820, 1, 440);
    };
    // The second case shows why multiplying the gains is not enough. A sound of gain 2 close to
    // the listener is clamped to 1, and a listener gain of 0.5 then leaves 0.5. The plain product
    // 0.5 * 2 would be about 1, twice as loud.
    for (const Case c : {Case{0.5f, 1.0f, 10, false}, Case{0.5f, 2.0f, 10, false}, Case{2.0f, 0.8f, 200, false},
                         Case{0.0f, 1.0f, 10, false}, Case{1.5f, 1.5f, 10, true}, Case{0.25f, 1.0f, 300, true}}) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << ", gain " << c.gain << ", at " << c.x
                                        << (c.setWhilePlaying ? ", set while playing" : ""));
        const double reference = heard(1.0f, c.volume, c);
        const double level = heard(c.volume, 1.0f, c);
        EXPECT_NEAR(level, reference, 0.002);
        // Two silent results would also match, so the reference must be audible. Volume 0 is left
        // out because silence is the right answer there.
        if (c.volume > 0.0f) {
            EXPECT_GT(reference, 0.01) << "the case is heard at all";
        }
        // The cases that set the volume while playing rely on starting from 1, so the last volume
        // must not carry over.
        soundSystem.SetGain(1.0f);
    }
}

TEST_F(SoundSystemTest, LoudnessAtTheRangeAndAtTheListener)
{
    const std::string f = Tone("a.wav", 440);
    // The distance equals the default range of 500, the first point where nothing is left of the
    // loudness.
    const std::int32_t edge = PlayAt(f, true, 500.0f);
    // Here the distance takes nothing away, so priority 4 gives 1.0 + 4 / 10 = 1.4. Loudness may
    // exceed 1 because it includes the priority.
    const std::int32_t here = PlayAt(f, true, 0.0f, 500.0f, 4);
    soundSystem.Update();
    EXPECT_FALSE(HasVoice(edge)) << "exactly at its range a sound is inaudible";
    EXPECT_FLOAT_EQ(soundSystem.FindSource(edge)->Loudness(), 0.0f);
    EXPECT_TRUE(HasVoice(here));
    EXPECT_FLOAT_EQ(soundSystem.FindSource(here)->Loudness(), 1.4f) << "gain plus priority / 10";
}

TEST_F(SoundSystemTest, AOneShotWaitsOutOfRangeAndEndsAfterPlaying)
{
    const std::string f = Tone("shot.wav", 440, 0.1);
    // At 600 the sound is outside its range of 500 and never starts, so it can't count as
    // finished. Moving the listener to 550 brings it within 50.
    const std::int32_t id = PlayAt(f, false, 600.0f);
    soundSystem.Update();
    EXPECT_FALSE(HasVoice(id));
    EXPECT_TRUE(soundSystem.HasSource(id)) << "waiting, not dropped";
    soundSystem.SetListenerPosition(Vector3(550, 0, 0));
    soundSystem.Update();
    EXPECT_TRUE(soundSystem.IsSourcePlaying(id));
    // Time on the loopback device passes only by rendering. Half a second is well over the 0.1
    // second of the tone, but the sound is removed only by the Update that follows.
    loopback.Render(kRate / 2); // it plays to its end
    soundSystem.Update();
    EXPECT_FALSE(soundSystem.HasSource(id)) << "a finished one-shot is removed";
}

TEST_F(SoundSystemTest, OneShotsPushedOutOfTheVoicesEnd)
{
    const std::string f = Tone("a.wav", 440);
    std::vector<std::int32_t> ids;
    // The nine sounds lie at 10 to 90, all within range, so the last two lose by rank and not by
    // being inaudible. Unlike a one-shot waiting out of range, these are not kept.
    for (int i = 0; i < 9; ++i) ids.push_back(PlayAt(f, false, 10.0f * (i + 1)));
    soundSystem.Update();
    EXPECT_EQ(scene.Count(), 9u);
    // The first Update leaves all nine in the scene and the second removes the two. Nothing is
    // rendered in between, so the other seven can't have ended by themselves.
    soundSystem.Update();
    EXPECT_EQ(scene.Count(), 7u) << "the two beyond the seventh rank were stopped and are gone";
    EXPECT_FALSE(soundSystem.HasSource(ids[8]));
}

TEST_F(SoundSystemTest, TheCacheSharesDecodedFilesButNotOpenALBuffers)
{
    const std::string f = Tone("a.wav", 440);
    const std::int32_t a = PlayAt(f, true, 10);
    const std::int32_t b = PlayAt(f, true, 20);
    EXPECT_EQ(scene.BufferCount(), 1u);
    ASSERT_NE(soundSystem.FindBuffer(f.c_str()), nullptr);
    EXPECT_NE(soundSystem.FindBuffer("DATA\\SOUNDS\\A.WAV"), nullptr) << "names compare without case";
    EXPECT_TRUE(soundSystem.FindSource(a)->HasBuffer());
    EXPECT_TRUE(soundSystem.FindSource(b)->HasBuffer());
    const Vector3 p(0, 0, 0);
    // The sixth argument turns the cache off: the sound still plays and gets an id, but its file
    // adds no entry to the scene.
    const std::int32_t c = soundSystem.Play(Tone("b.wav", 880).c_str(), true, &p, 500, 1, false, 0);
    EXPECT_GT(c, 0);
    EXPECT_EQ(scene.BufferCount(), 1u) << "without the cache nothing is cached";
    // A null result here does not mean that the file is bad: LoadBuffer also returns null when the
    // name is already in the cache. FindBuffer is the call that fetches an existing entry.
    EXPECT_EQ(soundSystem.LoadBuffer(f.c_str()), nullptr) << "already cached";
    soundSystem.ClearScene();
    EXPECT_EQ(scene.Count(), 0u);
    EXPECT_EQ(scene.BufferCount(), 1u) << "clearing the scene keeps the cache";
}

TEST_F(SoundSystemTest, TheLoadingSceneTakesNewSoundsAndEveryLookupFindsThem)
{
    const std::string f = Tone("a.wav", 440);
    SoundScene loading;
    soundSystem.SetLoadingScene(&loading);
    // While a loading scene is set, Play adds to it and leaves the current scene alone, yet the id
    // works in the same calls as before.
    const std::int32_t id = PlayAt(f, true, 10);
    EXPECT_EQ(loading.Count(), 1u);
    EXPECT_EQ(scene.Count(), 0u);
    EXPECT_TRUE(soundSystem.HasSource(id));
    EXPECT_NE(soundSystem.FindSource(id), nullptr);
    EXPECT_TRUE(soundSystem.SetSourcePosition(id, Vector3(1, 2, 3)));
    EXPECT_TRUE(soundSystem.SetSourceGain(id, 0.5f));
    EXPECT_TRUE(soundSystem.DeleteSource(id));
    EXPECT_FALSE(soundSystem.HasSource(id));
    // The call returns the scene that was set until now. It has to be cleared before the local
    // object goes out of scope, as the system holds a pointer to it.
    EXPECT_EQ(soundSystem.SetLoadingScene(nullptr), &loading);
}

TEST_F(SoundSystemTest, ADetachedSceneKeepsItsSoundsAndTheyResumeWhenAttached)
{
    const std::string f = Tone("a.wav", 440);
    const std::int32_t id = PlayAt(f, true, 10);
    soundSystem.Update();
    EXPECT_TRUE(HasVoice(id));
    // Null detaches whichever scene is current. A scene passed by address is detached only if it
    // is the current one, as the end of this test shows.
    soundSystem.DetachScene(nullptr);
    EXPECT_EQ(soundSystem.CurrentScene(), nullptr);
    // The detached sound gives up its OpenAL source but keeps its buffer, which lets it play again
    // after attaching without a new Play.
    EXPECT_FALSE(scene.Find(id)->HasSource());
    EXPECT_TRUE(scene.Find(id)->HasBuffer());
    soundSystem.Update(); // no current scene: nothing
    soundSystem.AttachScene(&scene, Vector3(0, 0, 0), Vector3(1, 0, 0));
    soundSystem.Update();
    EXPECT_TRUE(soundSystem.IsSourcePlaying(id));
    SoundScene other;
    soundSystem.DetachScene(&other);
    EXPECT_EQ(soundSystem.CurrentScene(), &scene) << "detaching another scene changes nothing";
}

TEST_F(SoundSystemTest, GainsPausesAndUnknownIds)
{
    // A negative gain is raised to 0, and SetGain returns the gain in effect, not the one asked
    // for.
    EXPECT_FLOAT_EQ(soundSystem.SetGain(-2.0f), 0.0f);
    EXPECT_FLOAT_EQ(soundSystem.GetGain(), 0.0f);
    EXPECT_FLOAT_EQ(soundSystem.SetGain(0.7f), 0.7f);
    const std::string f = Tone("a.wav", 440);
    const std::int32_t id = PlayAt(f, true, 10);
    soundSystem.Update();
    EXPECT_TRUE(soundSystem.PauseSource(id));
    EXPECT_FALSE(soundSystem.IsSourcePlaying(id));
    // An Update must not take a paused loop for a finished sound and remove it.
    soundSystem.Update();
    EXPECT_TRUE(soundSystem.HasSource(id)) << "a paused loop stays";
    // 999 is odd like the ids of a scene, but one play has only handed out id 1, so each call must
    // report failure for it.
    EXPECT_FALSE(soundSystem.PauseSource(999));
    EXPECT_FALSE(soundSystem.DeleteSource(999));
    EXPECT_FALSE(soundSystem.SetSourcePosition(999, Vector3()));
    EXPECT_FALSE(soundSystem.IsSourcePlaying(999));
}

TEST_F(SoundSystemTest, BadFilesMakeNoSound)
{
    testutil::WriteFile(dir / "data/sounds/bad.wav", "RIFF....WAVEjunk");
    // This file is a well-formed WAV, but core OpenAL has buffer formats for 8 and 16 bits only,
    // so 24-bit samples must be refused.
    testutil::WriteFile(dir / "data/sounds/mono24.wav", media::MakeWav(1, kRate, 24, std::string(30, '\0')));
    const Vector3 p(0, 0, 0);
    for (const char* f : {"data\\sounds\\missing.wav", "data\\sounds\\bad.wav", "data\\sounds\\mono24.wav"}) {
        // Each file is tried with and without the cache, since both ways must fail and leave no
        // sound or buffer behind. 0 can mean failure because ids start at 1.
        EXPECT_EQ(soundSystem.Play(f, true, &p, 500, 1, true, 0), 0) << f;
        EXPECT_EQ(soundSystem.Play(f, true, &p, 500, 1, false, 0), 0) << f;
    }
    EXPECT_EQ(soundSystem.Play(nullptr, true, &p, 500, 1, true, 0), 0);
    EXPECT_EQ(scene.Count(), 0u);
    EXPECT_EQ(scene.BufferCount(), 0u);
    EXPECT_EQ(PlayAt(Tone("ok.wav", 440), true, 10), 1) << "the failures used no id";
}

TEST(SoundSystemClosed, WithoutADeviceNothingIsMade)
{
    // Init is not called on this local system, so attaching, playing and updating must cope
    // without a device. The gain is still accepted and returned.
    SoundSystem closed;
    SoundScene scene;
    closed.AttachScene(&scene, Vector3(), Vector3(0, 0, -1));
    EXPECT_EQ(closed.Play("data\\sounds\\a.wav", true, nullptr, 500, 1, true, 0), 0);
    closed.Update();
    EXPECT_FLOAT_EQ(closed.SetGain(0.5f), 0.5f);
}

} // namespace
