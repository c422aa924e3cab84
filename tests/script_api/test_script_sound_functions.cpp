// The sound, music and speech script functions: their argument conventions, volume and pan
// conversions, results, and their effect on the 2D manager and the positional system.
#include "ScriptApiTestUtil.h"
#include "sound/SoundTestUtil.h"

#include "core/engine/Console.h"
#include "sound/SoundSystem.h"

namespace {

using scriptapitest::ScriptApiFixture;
using soundtest::kRate;

// Sound goes to a capture object instead of a sound device, and the tests move gameTime
// themselves, so results do not depend on the machine or the clock.
class ScriptSoundTest : public ScriptApiFixture {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        if (HasFatalFailure()) return;
        // These are globals shared with other tests, so they get known values here and TearDown
        // sets the switches and the global volume back.
        soundEnabled = true;
        swapStereo = false;
        gameTime = 50.0;
        // Some tests read the console's output lines, so it must be ready before a script prints.
        console.Init(256, 65536);
        auto tone = [&](const char* name, double seconds) {
            testutil::WriteFile(dir / "data/sounds" / name,
                                media::MakeWav16(1, kRate, media::ToPcm16(media::Sine(500, seconds, kRate, 0.3))));
        };
        tone("a.wav", 2.0);
        testutil::WriteFile(dir / "data/music/m.ogg",
                            media::MakeOggVorbis(1, kRate, media::Sine(300, 1.0, kRate, 0.3)));
        // The options come before SndInit, so that the system starts up with the capture object as
        // its output.
        SndSetOptions(SndOptions{false, &capture});
        ASSERT_TRUE(SndInit(nullptr, nullptr, true, 3));
    }
    void TearDown() override
    {
        // The system stops first, and then default options drop the pointer to capture, which is a
        // member and dies with the fixture.
        SndShutdown();
        SndSetOptions(SndOptions{});
        soundEnabled = true;
        swapStereo = false;
        soundGlobalVolume = 0;
        ScriptApiFixture::TearDown();
    }
    void Pump(int steps = 4)
    {
        for (int i = 0; i < steps; ++i) {
            capture.allowed = soundtest::kStep;
            SndPump();
            SndUpdate();
        }
    }
    // The channel that plays the voice of that key; null when none.
    SoundChannel* ChannelOf(std::int32_t key)
    {
        // An idle channel has voiceKey -1, so pass keys above 0: a lookup of -1 would find an idle
        // channel instead of giving null.
        for (int i = 0; i < soundManager->ChannelCount(); ++i)
            if (soundManager->Channel(i).voiceKey == key) return &soundManager->Channel(i);
        return nullptr;
    }
    // Parsed as a double because Eval can write numbers with an exponent, as in "-1e+04", which an
    // integer parse would cut to -1. Text that is no number, such as "nil" or an error message,
    // makes stod throw.
    std::int32_t Key(const std::string& expression) { return static_cast<std::int32_t>(std::stod(Eval(expression))); }

    soundtest::CaptureOutput capture;
};

TEST_F(ScriptSoundTest, PlaySoundStartsTwoDAndPositionedSounds)
{
    // A call without a name is not a script error; it returns -1, and the first channel stays
    // idle.
    EXPECT_EQ(Eval("PlaySound()"), "-1");
    EXPECT_EQ(Eval("PlaySoundLooped()"), "-1");
    EXPECT_EQ(soundManager->Channel(0).voiceKey, -1) << "nothing started";

    // The third argument picks the kind of sound: a number is a volume and leaves the sound
    // without a position, a table with x, y and z places it.
    const std::int32_t flat = Key("PlaySound('a.wav', 3, 100)");
    ASSERT_GT(flat, 0);
    ASSERT_NE(ChannelOf(flat), nullptr);
    EXPECT_EQ(ChannelOf(flat)->Volume(), 0) << "100 is full volume";
    EXPECT_EQ(ChannelOf(flat)->Priority(), 3);
    EXPECT_FALSE(ChannelOf(flat)->hasPosition);
    EXPECT_FALSE(ChannelOf(flat)->Loops());

    gameTime += 1;
    const std::int32_t placed = Key("PlaySoundLooped('a.wav', 0, {x = 1, y = 2, z = 3})");
    ASSERT_GT(placed, 0);
    ASSERT_NE(ChannelOf(placed), nullptr);
    EXPECT_TRUE(ChannelOf(placed)->hasPosition);
    EXPECT_FLOAT_EQ(ChannelOf(placed)->position.z, 3.0f);
    EXPECT_TRUE(ChannelOf(placed)->Loops());

    // A third argument that is neither a number nor a complete vector is refused: the second
    // call's table lacks y and z.
    EXPECT_NE(Eval("PlaySound('a.wav', 0, 'loud')").find("bad argument #3 to \"PlaySound\""), std::string::npos);
    EXPECT_NE(Eval("PlaySoundLooped('a.wav', 0, {x = 1})").find("bad argument #3 to \"PlaySoundLooped\""),
              std::string::npos);
}

TEST_F(ScriptSoundTest, VolumesPrioritiesAndPansAreConverted)
{
    // Volume is cut to a whole number and becomes (v - 100) * 30: 50 gives -1500, and 99.9 counts
    // as 99 and gives -30. Priority is cut to a whole number and keeps its low 8 bits: 257 gives 1
    // and 4.7 gives 4.
    const struct {
        const char* call;
        std::int32_t volume;
        std::int8_t priority;
    } cases[] = {
        {"PlaySound('a.wav', 1, 50)", -1500, 1},
        {"PlaySound('a.wav', 257, 99.9)", -30, 1},
        {"PlaySound('a.wav', 2)", 0, 2},
        {"PlaySound('a.wav', 4.7, nil)", 0, 4},
    };
    for (const auto& c : cases) {
        // Each case runs at a later game time and after a StopSound, so the previous case's sound
        // does not get in its way.
        gameTime += 1;
        Run("StopSound()");
        const std::int32_t key = Key(c.call);
        ASSERT_GT(key, 0) << c.call;
        ASSERT_NE(ChannelOf(key), nullptr) << c.call;
        EXPECT_EQ(ChannelOf(key)->Volume(), c.volume) << c.call;
        EXPECT_EQ(ChannelOf(key)->Priority(), c.priority) << c.call;
    }
    // Priority 200 keeps its low 8 bits: -56, a background sound.
    Run("StopSound()");
    const std::int32_t bg = Key("PlaySoundLooped('a.wav', 200)");
    ASSERT_NE(ChannelOf(bg), nullptr);
    EXPECT_EQ(ChannelOf(bg)->Priority(), -56);

    Run("SetVolume(" + std::to_string(bg) + ", 80)");
    EXPECT_EQ(ChannelOf(bg)->Volume(), -600);
    // Pan is cut to a whole number and multiplied by 100: -12.7 becomes -12, then -1200.
    Run("SetPan(" + std::to_string(bg) + ", -12.7)");
    EXPECT_EQ(ChannelOf(bg)->Pan(), -1200);
    Run("SetVolume(" + std::to_string(bg) + ")"); // one argument: nothing
    EXPECT_EQ(ChannelOf(bg)->Volume(), -600);
    EXPECT_EQ(Eval("IsPlaying(" + std::to_string(bg) + ")"), "1");
    Run("StopSound(" + std::to_string(bg) + ")");
    EXPECT_EQ(Eval("IsPlaying(" + std::to_string(bg) + ")"), "nil");
}

TEST_F(ScriptSoundTest, QueriesAndSwitches)
{
    // The order matters, since a call without an argument reports what an earlier one set. Setters
    // return the value now in force: a global volume of 5 is held at 0, a channel switch of 2
    // reads back as 1, and a string leaves the fade at -200.
    ExpectValues({
        {"SetGlobalVolume()", "0"},
        {"SetGlobalVolume(-700)", "-700"},
        {"SetGlobalVolume()", "-700"},
        {"SetGlobalVolume(5)", "0"},
        {"SwapSoundChannels()", "0"},
        {"SwapSoundChannels(2)", "1"},
        {"SwapSoundChannels(0)", "0"},
        {"SetGlobalMusicVolume(-300)", "-300"},
        {"SetGlobalMusicVolume()", "-300"},
        {"OutFadeMusic(-200)", "-200"},
        {"OutFadeMusic('x')", "-200"},
        {"OpenALVolume(-2)", "0"},
        {"IsMusicPlaying()", "nil"},
        {"IsSpeakPlaying()", "nil"},
    });
    // select('#') counts the returned values and so tells no value from a nil, which IsPlaying
    // gives for a key that has stopped.
    EXPECT_EQ(Eval("select('#', IsPlaying('a'))"), "0") << "a string key gives no value at all";
    EXPECT_EQ(Eval("select('#', EnableWater(1, 'x', {}))"), "0");
    EXPECT_EQ(Eval("select('#', PlaceVector(1))"), "0");
    Run("SetGlobalMusicFade(1)");
    EXPECT_TRUE(soundManager->Music()->Ducked());
    Run("SetGlobalMusicFade('1')");
    EXPECT_TRUE(soundManager->Music()->Ducked()) << "a numeric string is a number";
    Run("SetGlobalMusicFade()");
    EXPECT_FALSE(soundManager->Music()->Ducked());
}

TEST_F(ScriptSoundTest, SoundOffSilencesAndSoundOnRestores)
{
    const std::int32_t key = Key("PlaySoundLooped('a.wav')");
    Run("PlayMusic('data\\\\music\\\\m.ogg')");
    EXPECT_EQ(Eval("IsMusicPlaying()"), "1");
    Run("SoundOff()");
    EXPECT_EQ(Eval("PlaySound('a.wav')"), "-1");
    EXPECT_EQ(Eval("IsPlaying(" + std::to_string(key) + ")"), "nil");
    // This is -10000 as Eval prints it, the global volume while sound is off.
    EXPECT_EQ(Eval("SetGlobalVolume()"), "-1e+04");
    Run("SoundOn()");
    EXPECT_EQ(Eval("IsMusicPlaying()"), "nil") << "SoundOff stopped the music";
    EXPECT_EQ(Eval("IsPlaying(" + std::to_string(key) + ")"), "nil") << "and every sound";
    // SoundOn does not restart what was stopped, but new sounds get a key again.
    EXPECT_GT(Key("PlaySound('a.wav')"), 0);
}

TEST_F(ScriptSoundTest, MusicAndSpeech)
{
    // The music volume uses the same scale as PlaySound, so 50 gives -1500; the 2 is the number of
    // plays.
    Run("PlayMusic('data\\\\music\\\\m.ogg', 2, 50)");
    EXPECT_EQ(soundManager->Music()->Volume(), -1500);
    EXPECT_EQ(soundManager->Music()->PlaysLeft(), 1) << "two plays, the first one decoded whole already";
    Run("SetMusicVolume(100)");
    EXPECT_EQ(soundManager->Music()->Volume(), 0);
    Run("FadeOutMusic('fast')");
    EXPECT_EQ(soundManager->Music()->FadeStep(), -300) << "a string step is the default step";
    Run("StopMusic()");
    // The step -900 differs from the earlier -300, so a fade started by mistake would show in the
    // check below.
    Run("FadeOutMusic(-900)");
    EXPECT_EQ(soundManager->Music()->FadeStep(), -300) << "no music plays: no fade starts";
    Run("PlayMusic('data\\\\music\\\\m.ogg')");
    EXPECT_EQ(soundManager->Music()->PlaysLeft(), -1) << "endless by default";
    // The music is saved while it still plays; RestoreLastMusic then has something to start again
    // after the stop.
    Run("SaveLastMusic() StopMusic() RestoreLastMusic()");
    EXPECT_EQ(Eval("IsMusicPlaying()"), "1");
    // Speech volume is taken as it is, without the 0 to 100 conversion that PlayMusic applies.
    Run("PlaySpeak('data\\\\music\\\\m.ogg', -600)");
    EXPECT_EQ(soundManager->Speech()->Volume(), -600);
    EXPECT_EQ(Eval("IsSpeakPlaying()"), "1");
    Run("StopSpeak()");
    EXPECT_EQ(Eval("IsSpeakPlaying()"), "nil");
    // A missing music file is reported as a console line with its path.
    Run("PlayMusic('data\\\\music\\\\none.ogg')");
    EXPECT_STREQ(console.Output().Get(0), "Ogg file not found! data\\music\\none.ogg");
}

TEST_F(ScriptSoundTest, CheckClearAndBadArguments)
{
    // Zero, an empty string and an empty table pass CHECK, while nil and a missing argument are
    // errors.
    EXPECT_EQ(Run("CHECK(0) CHECK('') CHECK({})"), 0);
    EXPECT_NE(Eval("CHECK(nil)").find("bad argument #1 to \"CHECK\""), std::string::npos);
    EXPECT_NE(Eval("CHECK()").find("bad argument #1 to \"CHECK\""), std::string::npos);
    console.Print("a line");
    Run("Clear()");
    EXPECT_EQ(console.Output().Count(), 0);
    EXPECT_NE(Eval("PlayAvi(3)").find("bad argument #1 to \"PlayAvi\""), std::string::npos);
    EXPECT_EQ(Eval("PlaySound(nil, 0, 100)"), "-1") << "no name: no sound";
    EXPECT_STREQ(console.Output().Get(0), "Wave file not found! ");
}

TEST_F(ScriptSoundTest, PositionalSoundFunctions)
{
    soundtest::Loopback loopback;
    ASSERT_TRUE(loopback.Ok());
    ASSERT_TRUE(soundSystem.Init());
    // Declared after loopback, so it is destroyed before it. The sound system holds a pointer to
    // this local and must let go of it before the test ends.
    SoundScene scene;
    soundSystem.AttachScene(&scene, Vector3(), Vector3(0, 0, -1));
    const Vector3 p(1, 0, 0);
    // Gives SoundsClear a source to remove.
    ASSERT_GT(soundSystem.Play("data\\sounds\\a.wav", true, &p, 500, 1, true, 0), 0);
    EXPECT_EQ(Eval("OpenALVolume(0.25)"), "0.25");
    EXPECT_EQ(Eval("OpenALVolume()"), "0.25");
    Run("SoundsClear()");
    EXPECT_EQ(scene.Count(), 0u);
    // Clearing removes the source but keeps its loaded buffer, which FreeBuffers releases below.
    EXPECT_EQ(scene.BufferCount(), 1u);
    // The order matters: the scene is detached first, then its buffers are freed while the sound
    // system is still up, and the system shuts down last.
    soundSystem.DetachScene(nullptr);
    scene.FreeBuffers();
    soundSystem.Shutdown();
}

} // namespace
