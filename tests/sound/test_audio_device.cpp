// The shared audio device: the default device opened ahead on a thread of its own
// (PrepareAudioDevice) is the one the first user gets; a device
// handed in by a test wins over it; preparing more than once or while the device is held changes
// nothing; and a program that prepares and never takes the device still exits cleanly. Runs on
// OpenAL-soft's null backend (set by the test main) and on its loopback device.
#include "SoundTestUtil.h"

#include <cstdlib>
#include <vector>

namespace {

using soundtest::kRate;

// Plays a looping tone on a new source of the context current for this thread and says whether
// the source reached the playing state; the source is kept playing until Stop.
class TonePlayer {
public:
    bool Start(double frequency)
    {
        const std::vector<std::int16_t> pcm = media::ToPcm16(media::Sine(frequency, 0.25, kRate, 0.5));
        alGetError();
        alGenBuffers(1, &buffer_);
        alBufferData(buffer_, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(std::int16_t)),
                     kRate);
        alGenSources(1, &source_);
        alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer_));
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcei(source_, AL_LOOPING, AL_TRUE);
        alSourcePlay(source_);
        ALint state = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        return alGetError() == AL_NO_ERROR && state == AL_PLAYING;
    }
    void Stop()
    {
        if (source_) {
            alSourceStop(source_);
            alDeleteSources(1, &source_);
        }
        if (buffer_) alDeleteBuffers(1, &buffer_);
        source_ = buffer_ = 0;
    }

private:
    ALuint source_ = 0, buffer_ = 0;
};

class AudioDeviceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        while (AudioDeviceOpen()) ReleaseAudioDevice();
    }
};

TEST_F(AudioDeviceTest, APreparedDeviceServesTheFirstUser)
{
    PrepareAudioDevice();
    ASSERT_TRUE(AcquireAudioDevice());
    ASSERT_TRUE(AudioDeviceOpen());
    TonePlayer tone;
    EXPECT_TRUE(tone.Start(440)) << "a source plays on the prepared device";
    tone.Stop();
    ReleaseAudioDevice();
    EXPECT_FALSE(AudioDeviceOpen());
}

TEST_F(AudioDeviceTest, PreparingAgainOrWhileHeldChangesNothing)
{
    // Each case: how often the device is prepared before the first user, and whether it is prepared
    // again while held. Every user gets a device that plays, and the last release closes it.
    struct Case {
        int preparedBefore;
        bool preparedWhileHeld;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{3, false}, Case{1, true}, Case{0, true}}) {
        SCOPED_TRACE(testing::Message() << c.preparedBefore << " before, while held " << c.preparedWhileHeld);
        for (int i = 0; i < c.preparedBefore; ++i) PrepareAudioDevice();
        ASSERT_TRUE(AcquireAudioDevice());
        if (c.preparedWhileHeld) PrepareAudioDevice();
        ASSERT_TRUE(AcquireAudioDevice()) << "a second user shares the device";
        TonePlayer tone;
        EXPECT_TRUE(tone.Start(440));
        tone.Stop();
        ReleaseAudioDevice();
        EXPECT_TRUE(AudioDeviceOpen()) << "one user left";
        ReleaseAudioDevice();
        EXPECT_FALSE(AudioDeviceOpen());
    }
    // A device is opened again after all that, ahead or not.
    PrepareAudioDevice();
    EXPECT_TRUE(AcquireAudioDevice());
    ReleaseAudioDevice();
    EXPECT_TRUE(AcquireAudioDevice());
    ReleaseAudioDevice();
}

TEST_F(AudioDeviceTest, ADeviceHandedInWinsOverThePreparedOne)
{
    PrepareAudioDevice();
    soundtest::Loopback loopback;
    ASSERT_TRUE(loopback.Ok());
    ASSERT_TRUE(AcquireAudioDevice());
    TonePlayer tone;
    ASSERT_TRUE(tone.Start(600));
    loopback.Render(kRate / 4);
    EXPECT_GT(soundtest::ToneLevel(loopback.out, 0, kRate / 4, 0, 600), 0.1) << "the tone went to the loopback device";
    tone.Stop();
    ReleaseAudioDevice();
    EXPECT_FALSE(AudioDeviceOpen());
}

TEST(AudioDeviceExit, AProgramThatNeverTakesThePreparedDeviceExitsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PrepareAudioDevice();
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}

} // namespace
