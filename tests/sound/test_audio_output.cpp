// The 2D mixer's way out: its stream through OpenAL-soft's loopback device keeps the mixed
// samples and their sides, is independent of the positional listener, and keeps playing while it
// is fed in time.
#include "SoundTestUtil.h"

#include "sound/SoundSystem.h"

namespace {

using soundtest::kRate;
using soundtest::kStep;
using soundtest::SndFixture;

// Sends the 2D sound manager's mix through a stream on OpenAL-soft's loopback device and measures
// the samples that come out. A test writes a sound file, starts the manager, plays, and then lets
// Render alternate between feeding the stream and rendering the device. Level measures one tone on
// one side of the result, so a wrong volume, swapped sides or a changed pitch all show as a wrong
// number. The manager and the positional system share the device's context and are shut down
// before the loopback object is destroyed.
class AudioOutputTest : public SndFixture {
protected:
    void SetUp() override
    {
        SndFixture::SetUp();
        ASSERT_TRUE(loopback.Ok());
    }
    void TearDown() override
    {
        // Both users of the context go first, since the loopback member closes the device only
        // when the fixture is destroyed. The base TearDown calls SndShutdown again, so a second
        // call has to be harmless.
        SndShutdown();
        soundSystem.Shutdown();
        SndFixture::TearDown();
    }
    // Feeds the stream and renders the device, step by step.
    std::size_t Render(double seconds)
    {
        const std::size_t first = loopback.FrameCount();
        // Rounds up to whole steps: one second is 43.07 steps of 1024 frames, so 44 are rendered,
        // 45056 frames in all.
        const auto steps = static_cast<int>(std::ceil(seconds * kRate / kStep));
        for (int i = 0; i < steps; ++i) {
            // The stream is fed before the device renders, so that the samples are queued when the
            // device asks for them.
            SndPump();
            loopback.Render(kStep);
            SndUpdate();
        }
        return first;
    }
    double Level(std::size_t first, double seconds, int channel, double frequency)
    {
        return soundtest::ToneLevel(loopback.out, first, Frames(seconds), channel, frequency);
    }

    soundtest::Loopback loopback;
};

TEST_F(AudioOutputTest, TheMixReachesTheDeviceOnItsOwnSides)
{
    // A different tone on each side makes both swapped sides and crosstalk measurable.
    File("data\\sounds\\lr.wav", media::MakeWav16(2, kRate,
                                                  media::ToPcm16(media::Stereo(media::Sine(440, 2.0, kRate, 0.4),
                                                                               media::Sine(880, 2.0, kRate, 0.4)))));
    SndSetOptions(SndOptions{false, nullptr});
    ASSERT_TRUE(SndInit(nullptr, nullptr, true, 3));
    ASSERT_GT(SndPlay2D("lr.wav", false, 0, 0, 0, 0, 0), 0);
    const std::size_t first = Render(1.0);
    // The measurement starts 0.3 s in, which leaves the start of the stream out, and ends at 0.8
    // s, inside the second rendered.
    EXPECT_NEAR(Level(first + Frames(0.3), 0.5, 0, 440), 0.4, 0.02);
    EXPECT_NEAR(Level(first + Frames(0.3), 0.5, 1, 880), 0.4, 0.02);
    EXPECT_LT(Level(first + Frames(0.3), 0.5, 0, 880), 0.01) << "no crosstalk";
    EXPECT_LT(Level(first + Frames(0.3), 0.5, 1, 440), 0.01);
}

TEST_F(AudioOutputTest, NothingOfThePositionalListenerReachesTheMix)
{
    // The stream shares the positional sounds' context: the listener's volume (OpenALVolume),
    // place, direction and speed must leave its level and its sides as they are.
    File("data\\sounds\\lr.wav", media::MakeWav16(2, kRate,
                                                  media::ToPcm16(media::Stereo(media::Sine(440, 4.0, kRate, 0.4),
                                                                               media::Sine(880, 4.0, kRate, 0.4)))));
    ASSERT_TRUE(soundSystem.Init());
    SndSetOptions(SndOptions{false, nullptr});
    ASSERT_TRUE(SndInit(nullptr, nullptr, true, 3));
    struct Case {
        const char* what;
        float gain;
        Vector3 position, at, velocity;
    };
    // Each case would show if the listener acted on the stream: gain and distance change the
    // level, turning moves the sides, and speed shifts the pitch away from the measured frequency.
    const Case cases[] = {
        {"volume 0 (OpenALVolume(0))", 0.0f, Vector3(), Vector3(0, 0, -1), Vector3()},
        {"volume 3", 3.0f, Vector3(), Vector3(0, 0, -1), Vector3()},
        {"far away", 1.0f, Vector3(5000, 0, 0), Vector3(0, 0, -1), Vector3()},
        {"turned round", 1.0f, Vector3(), Vector3(0, 0, 1), Vector3()},
        {"turned to the right", 1.0f, Vector3(), Vector3(1, 0, 0), Vector3()},
        {"running", 1.0f, Vector3(), Vector3(0, 0, -1), Vector3(300, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        soundSystem.SetGain(c.gain);
        soundSystem.SetListenerPosition(c.position);
        soundSystem.SetListenerOrientation(c.at, Vector3(0, 1, 0));
        soundSystem.SetListenerVelocity(c.velocity);
        ASSERT_GT(SndPlay2D("lr.wav", false, 0, 0, 0, 0, 0), 0);
        const std::size_t first = Render(0.6);
        EXPECT_NEAR(Level(first + Frames(0.3), 0.25, 0, 440), 0.4, 0.02);
        EXPECT_NEAR(Level(first + Frames(0.3), 0.25, 1, 880), 0.4, 0.02);
        EXPECT_LT(Level(first + Frames(0.3), 0.25, 0, 880), 0.01) << "the sides stay where they are";
        // Rendering on after the stop lets sound still queued in the stream run out before the
        // next case is measured.
        SndStop(-1);
        Render(0.3);
    }
}

TEST_F(AudioOutputTest, AStreamFedInTimeNeverRunsDry)
{
    // The music lasts one second but four are rendered, so the measurements also cover its
    // repeats.
    OggTone("data\\music\\m.ogg", 300, 1.0, 0.3);
    OpenALStreamOutput output;
    ASSERT_TRUE(output.Open());
    Start(3, true, &output);
    SndPlayMusic("data\\music\\m.ogg", -1, 0);
    const std::size_t first = Render(4.0);
    EXPECT_EQ(output.Underruns(), 0u);
    // The windows cover 0.1 s in every 0.2 s; the underrun count above also covers the time
    // between them.
    for (double t = 0.2; t < 3.8; t += 0.2)
        EXPECT_NEAR(Level(first + Frames(t), 0.1, 0, 300), 0.3, 0.03) << "at " << t << " s";
    // The output is a local object, so the manager has to let go of it before it is closed and
    // destroyed.
    SndShutdown();
    output.Close();
}

} // namespace
