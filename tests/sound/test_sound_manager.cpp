// The 2D sound manager against the fake clock of the capture output: samples stream exactly
// through the refills, levels and pans, background limits, stealing, parking, the exclusive mode,
// stale stops, and the gates of the global interface.
#include "SoundTestUtil.h"

#include <cstring>

#include "core/engine/LocationsPort.h"
#include "sound/SoundUnits.h"

namespace {

using soundtest::kRate;
using soundtest::SndFixture;

// A listener the test places (none while inactive).
struct TestListener final : LocationsPort {
    // Returns false and leaves *out alone while there is no listener.
    bool CurrentListener(ListenerView* out) override
    {
        if (!active) return false;
        *out = view;
        return true;
    }
    bool active = true;
    ListenerView view{Vector3(0, 0, 0), Vector3(1, 0, 0)};
};

// A sequence that never repeats within a few seconds, so any slip of the refills shows.
std::vector<std::int16_t> Pattern(std::size_t n)
{
    std::vector<std::int16_t> v(n);
    // The values lie between -10000 and 9999 and jump widely from one frame to the next: -10000,
    // -2081, 5838, -6243. A shift by a single frame is therefore seen at once.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::int16_t>(static_cast<int>((i * 7919u) % 20000u) - 10000);
    return v;
}

class SoundManagerTest : public SndFixture {
protected:
    // The port may still point at the listener, which is a member and dies with the test. It is
    // cleared before the base fixture shuts down, so nothing is left pointing at it.
    void TearDown() override
    {
        ports::SetLocationsPort(nullptr);
        SndFixture::TearDown();
    }
    // Channel 0 is the left side and 1 the right, in frames captured from first onwards.
    double Level(std::size_t first, double seconds, int channel, double frequency = 1000.0)
    {
        return soundtest::ToneLevel(capture.frames, first, Frames(seconds), channel, frequency);
    }
    TestListener listener;
};

TEST_F(SoundManagerTest, AOneShotStreamsExactlyThroughTheRefillsAndThenFreesItsChannel)
{
    const auto samples = Pattern(Frames(2.5));
    File("data\\sounds\\long.wav", media::MakeWav16(1, kRate, samples));
    Start();
    // After the name come the loop flag, the priority, the volume and the pan. A positive result
    // is the key by which the voice is asked about, changed and stopped; -1 means that it was not
    // played.
    const std::int32_t key = SndPlay2D("long.wav", false, 0, 0, 0, 0, 0);
    ASSERT_GT(key, 0);
    EXPECT_TRUE(SndIsPlaying(key));
    const std::size_t first = Run(3.0);
    // At volume 0 and pan 0 nothing is scaled, so the mono samples must come out unchanged on both
    // sides. The comparison is exact, so a refill that is late, repeated or one frame off fails.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(capture.frames[2 * (first + i)], samples[i]) << "frame " << i;
        ASSERT_EQ(capture.frames[2 * (first + i) + 1], samples[i]) << "frame " << i;
    }
    EXPECT_EQ(soundtest::Rms(capture.frames, first + samples.size(), Frames(0.3), 0), 0.0) << "silence after it";
    EXPECT_FALSE(SndIsPlaying(key)) << "the channel is free once the whole data was heard";
}

TEST_F(SoundManagerTest, ALoopRepeatsItsDataWithoutAGap)
{
    const auto samples = Pattern(Frames(0.4));
    File("data\\sounds\\loop.wav", media::MakeWav16(1, kRate, samples));
    Start();
    const std::int32_t key = SndPlay2D("loop.wav", true, 0, 0, 0, 0, 0);
    ASSERT_GT(key, 0);
    const std::size_t first = Run(2.0);
    // Two seconds are five passes of 0.4 s. The index modulo the data size demands that the frame
    // after the last sample is the first one again.
    for (std::size_t i = 0; i < Frames(2.0); ++i)
        ASSERT_EQ(capture.frames[2 * (first + i)], samples[i % samples.size()]) << "frame " << i;
    EXPECT_TRUE(SndIsPlaying(key));
    SndStop(key);
    EXPECT_FALSE(SndIsPlaying(key));
    const std::size_t after = Run(0.1);
    EXPECT_EQ(soundtest::Rms(capture.frames, after, Frames(0.1), 0), 0.0);
}

TEST_F(SoundManagerTest, VolumePanAndSwappedChannels)
{
    Tone("tone.wav", 1000, 2.0);
    Start();
    // The tone has a level of 0.5. A volume of -600 is a factor of 10^(-0.3) = 0.501 and gives
    // 0.2506; a pan of 2000 lowers the left side to a tenth, 0.05. With the channels swapped, the
    // same pan lowers the right side.
    const struct {
        std::int32_t volume, pan;
        bool swap;
        double left, right;
    } cases[] = {
        {0, 0, false, 0.5, 0.5},    {-600, 0, false, 0.2506, 0.2506}, {0, 2000, false, 0.05, 0.5},
        {0, 2000, true, 0.5, 0.05}, {0, -10000, false, 0.5, 0.0},
    };
    for (const auto& c : cases) {
        swapStereo = c.swap;
        const std::int32_t key = SndPlay2D("tone.wav", false, 0, c.volume, c.pan, 0, 0);
        ASSERT_GT(key, 0);
        const std::size_t first = Run(0.3);
        EXPECT_NEAR(Level(first, 0.25, 0), c.left, 0.01) << c.volume << " " << c.pan << " " << c.swap;
        EXPECT_NEAR(Level(first, 0.25, 1), c.right, 0.01) << c.volume << " " << c.pan << " " << c.swap;
        // Stopped before the next case, or its tone would add to the level measured there.
        SndStop(key);
    }
}

TEST_F(SoundManagerTest, BackgroundSoundsTakeAtMostHalfTheChannels)
{
    Tone("bg.wav", 500, 1.0);
    Start(3);
    // Half of 3 is 1: with one quiet background sound playing, a second one is refused.
    EXPECT_GT(SndPlay2D("bg.wav", true, -60, 0, 0, 0, 0), 0);
    Run(0.1);
    EXPECT_EQ(SndPlay2D("bg.wav", true, -60, 0, 0, 0, 0), -1);
    EXPECT_GT(SndPlay2D("bg.wav", true, -50, 0, 0, 0, 0), 0) << "-50 is not background";
}

TEST_F(SoundManagerTest, OnlyOneStealInAFewHundredthsOfASecond)
{
    Tone("low.wav", 500, 3.0);
    Tone("high.wav", 1500, 3.0);
    Start(3);
    std::int32_t low[3];
    // Fills all three channels at priority 0, so each sound that follows has to steal or wait.
    for (std::int32_t& k : low) {
        k = SndPlay2D("low.wav", false, 0, 0, 0, 0, 0);
        ASSERT_GT(k, 0);
        Run(0.1); // apart, so none of these counts as a steal too soon
    }
    // These three calls share one game time, because neither Run() nor gameTime moves between
    // them. The first takes the channel of low[0]; the others come too soon after it and differ
    // only in looping.
    const std::int32_t first = SndPlay2D("high.wav", false, 5, 0, 0, 0, 0);
    const std::int32_t second = SndPlay2D("high.wav", false, 5, 0, 0, 0, 0);
    const std::int32_t loop = SndPlay2D("high.wav", true, 5, 0, 0, 0, 0);
    EXPECT_GT(first, 0) << "the first steals the oldest channel";
    EXPECT_EQ(second, -1) << "a second steal within 0.05 s is refused";
    EXPECT_GT(loop, 0) << "a loop waits parked instead";
    EXPECT_EQ(soundManager->ParkedCount(), 1);
    // A parked voice holds a valid key and counts as playing, although it has no channel and is
    // not heard.
    EXPECT_TRUE(SndIsPlaying(loop));
    EXPECT_FALSE(SndIsPlaying(low[0])) << "the oldest sound was stolen";
    EXPECT_TRUE(SndIsPlaying(low[1]));
    // Moves the game clock past the 0.05 s without mixing any audio, so the low sounds are still
    // playing and can be stolen.
    gameTime += 0.1;
    EXPECT_GT(SndPlay2D("high.wav", false, 5, 0, 0, 0, 0), 0) << "later, stealing works again";
    EXPECT_EQ(SndPlay2D("high.wav", false, -5, 0, 0, 0, 0), -1) << "nothing of lower priority to take";
}

TEST_F(SoundManagerTest, AStolenLoopIsParkedAndComesBackWhenAChannelFrees)
{
    Tone("loop.wav", 500, 1.0);
    Tone("shot.wav", 1500, 0.2);
    // Two channels for two loops, so the shot at priority 3 can only play by displacing one. The
    // loop is not lost: it keeps its key while parked and returns under it.
    Start(2);
    const std::int32_t a = SndPlay2D("loop.wav", true, 0, 0, 0, 0, 0);
    Run(0.1);
    const std::int32_t b = SndPlay2D("loop.wav", true, 0, 0, 0, 0, 0);
    Run(0.1);
    const std::int32_t shot = SndPlay2D("shot.wav", false, 3, 0, 0, 0, 0);
    ASSERT_GT(shot, 0);
    EXPECT_EQ(soundManager->ParkedCount(), 1) << "the loop it displaced waits";
    EXPECT_TRUE(SndIsPlaying(a)) << "a parked voice still counts as playing";
    Run(1.0); // the shot ends and frees its channel
    EXPECT_FALSE(SndIsPlaying(shot));
    EXPECT_EQ(soundManager->ParkedCount(), 0);
    EXPECT_TRUE(SndIsPlaying(a));
    EXPECT_TRUE(SndIsPlaying(b));
    // Either order is accepted: what matters is that both keys sit on real channels again.
    const std::int32_t keys[2] = {soundManager->Channel(0).voiceKey, soundManager->Channel(1).voiceKey};
    EXPECT_TRUE((keys[0] == a && keys[1] == b) || (keys[0] == b && keys[1] == a)) << "both loops have a channel";
}

TEST_F(SoundManagerTest, ALoopOutOfReachWaitsParkedAndStartsWhenTheListenerComesNear)
{
    Tone("hum.wav", 800, 1.0);
    ports::SetLocationsPort(&listener);
    Start(3);
    const Vector3 where(0, 0, 2000);
    // The last argument, 850, is the reach. The listener is at the origin and the sound 2000 away,
    // so the loop starts in a parked slot and gets a key all the same. A free channel does not
    // change that.
    const std::int32_t key = SndPlay3D("hum.wav", true, 0, where, 0, 0, 850);
    ASSERT_GT(key, 0);
    EXPECT_EQ(soundManager->ParkedCount(), 1);
    EXPECT_EQ(soundManager->Parked(0).volume, kOutOfReachVolume);
    std::size_t first = Run(0.3);
    EXPECT_LT(Level(first, 0.3, 1, 800), 0.001) << "nothing is heard";
    listener.view.position = Vector3(0, 0, 1700); // 300 away, the sound on the right
    // Moving the listener does nothing by itself; the new distance takes effect when the updates
    // run.
    Run(0.1);
    EXPECT_EQ(soundManager->ParkedCount(), 0) << "it took a free channel";
    first = Run(0.3);
    EXPECT_GT(Level(first, 0.3, 1, 800), Level(first, 0.3, 0, 800) * 2) << "louder on the right";
    EXPECT_GT(Level(first, 0.3, 1, 800), 0.2);
    // Now 4000 away. The loop gives its channel back but keeps its key, ready for the next
    // approach.
    listener.view.position = Vector3(0, 0, -2000); // far away again: back to a parked slot
    Run(0.1);
    EXPECT_EQ(soundManager->ParkedCount(), 1);
    EXPECT_TRUE(SndIsPlaying(key));
}

TEST_F(SoundManagerTest, AnExclusiveSoundLowersTheOthersAndTheMusicUntilItEnds)
{
    Tone("bed.wav", 500, 1.0);
    Tone("alarm.wav", 1500, 0.5);
    OggTone("data\\music\\m.ogg", 250, 2.0, 0.5);
    Start(3);
    SndPlayMusic("data\\music\\m.ogg", -1, 0);
    const std::int32_t bed = SndPlay2D("bed.wav", true, 0, 0, 0, 0, 0);
    ASSERT_GT(bed, 0);
    std::size_t first = Run(0.3);
    // Bed, music and alarm have different frequencies, so each level can be read while the others
    // sound. These two are the reference for the ratios below.
    const double bedLevel = Level(first, 0.25, 0, 500);
    const double musicLevel = Level(first, 0.25, 0, 250);
    gameTime += 1.0;
    const std::int32_t alarm = SndPlay2D("alarm.wav", false, 10, 0, 0, 0, 0);
    ASSERT_GT(alarm, 0);
    // Priority 10 makes a sound exclusive. The bed holds channel 0, so the alarm is on channel 1.
    EXPECT_EQ(soundManager->ExclusiveChannel(), 1);
    gameTime += 1.0;
    const std::int32_t second = SndPlay2D("alarm.wav", false, 10, 0, 0, 0, 0);
    ASSERT_GT(second, 0);
    // Only one sound can be exclusive at a time, so the later one drops just below and takes the
    // third channel.
    EXPECT_EQ(soundManager->Channel(2).Priority(), 9) << "a second exclusive sound plays at priority 9";
    SndStop(second);
    first = Run(0.3);
    // 10^(-400 / 2000) = 0.631, and for the music 10^(-600 / 2000) = 0.501. The alarm lasts 0.5 s,
    // so this stretch of 0.3 s lies inside it.
    EXPECT_NEAR(Level(first, 0.25, 0, 500) / bedLevel, 0.631, 0.02) << "-400 on the other channels";
    EXPECT_NEAR(Level(first, 0.25, 0, 250) / musicLevel, 0.501, 0.03) << "-600 on the music";
    Run(1.0); // the alarm ends
    EXPECT_EQ(soundManager->ExclusiveChannel(), -1);
    // Both reductions must be taken back when the alarm ends, so the ratios return to 1.
    first = Run(0.3);
    EXPECT_NEAR(Level(first, 0.25, 0, 500) / bedLevel, 1.0, 0.02);
    EXPECT_NEAR(Level(first, 0.25, 0, 250) / musicLevel, 1.0, 0.05);
}

TEST_F(SoundManagerTest, StopAllFreesEveryParkedSlot)
{
    Tone("a.wav", 500, 0.5);
    Start(2);
    // Two loops at priority 9 hold both channels. The loops at priority 0 cannot steal from them
    // and all go to parked slots.
    ASSERT_GT(SndPlay2D("a.wav", true, 9, 0, 0, 0, 0), 0);
    Run(0.1);
    ASSERT_GT(SndPlay2D("a.wav", true, 9, 0, 0, 0, 0), 0);
    std::vector<std::int32_t> parked;
    for (int i = 0; i < SoundManager::kParkedSlots; ++i) parked.push_back(SndPlay2D("a.wav", true, 0, 0, 0, 0, 0));
    for (std::int32_t k : parked) EXPECT_GT(k, 0);
    EXPECT_EQ(soundManager->ParkedCount(), 31);
    EXPECT_EQ(SndPlay2D("a.wav", true, 0, 0, 0, 0, 0), -1) << "every slot is used";
    Run(0.1); // an update with every channel busy and every slot used returns
    // The key -1 stops every voice, on channels and in parked slots alike.
    SndStop(-1);
    EXPECT_EQ(soundManager->ParkedCount(), 0);
    for (std::int32_t k : parked) EXPECT_FALSE(SndIsPlaying(k));
    const std::size_t first = Run(0.2);
    EXPECT_EQ(soundtest::Rms(capture.frames, first, Frames(0.2), 0), 0.0);
}

TEST_F(SoundManagerTest, AStopLeftBehindByAnEarlierSoundDoesNotEndTheNextOne)
{
    Tone("a.wav", 500, 2.0);
    Tone("b.wav", 1500, 2.0);
    Start(2);
    const std::int32_t a = SndPlay2D("a.wav", false, 0, 0, 0, 0, 0);
    Run(0.1);
    // Stop and start again before the notification work runs: the stop of a is still pending
    // when b starts on the same channel.
    SndStop(a);
    const std::int32_t b = SndPlay2D("b.wav", false, 0, 0, 0, 0, 0);
    ASSERT_GT(b, 0);
    // The same channel is used again at once, so the stop of a and the start of b meet on it.
    EXPECT_EQ(soundManager->Channel(0).voiceKey, b);
    // Long enough for the pending stop to be handled. It belongs to a, so b must still be playing
    // at its full level afterwards.
    const std::size_t first = Run(0.5);
    EXPECT_TRUE(SndIsPlaying(b));
    EXPECT_NEAR(Level(first, 0.4, 0, 1500), 0.5, 0.02);
}

TEST_F(SoundManagerTest, AQuietLoopGivesUpItsChannelAndTakesItBackWhenLouder)
{
    Tone("a.wav", 500, 0.5);
    Start(2);
    const std::int32_t key = SndPlay2D("a.wav", true, 0, 0, 0, 0, 0);
    Run(0.1);
    // The limit lies between -4000 and -4001: a loop below it is parked at once, without waiting
    // for an update, and its key stays valid.
    SndSetVolume(key, -4001);
    EXPECT_EQ(soundManager->ParkedCount(), 1);
    EXPECT_TRUE(SndIsPlaying(key));
    SndSetVolume(key, -4000); // the parked slot takes the volume; the update starts it again
    Run(0.1);
    EXPECT_EQ(soundManager->ParkedCount(), 0);
    EXPECT_EQ(soundManager->Channel(0).voiceKey, key);
    const std::int32_t quiet = SndPlay2D("a.wav", true, 0, -4001, 0, 0, 0);
    EXPECT_GT(quiet, 0);
    EXPECT_EQ(soundManager->ParkedCount(), 1) << "an inaudible loop starts parked";
    // A loop can wait until it gets louder, but a one-shot has no later moment to play, so it is
    // refused.
    EXPECT_EQ(SndPlay2D("a.wav", false, 0, -4001, 0, 0, 0), -1) << "an inaudible one-shot is not played";
}

TEST_F(SoundManagerTest, GlobalVolumeAndLevelGates)
{
    Tone("a.wav", 1000, 2.0);
    Start(3);
    const std::int32_t key = SndPlay2D("a.wav", true, 0, 0, 0, 0, 0);
    std::size_t first = Run(0.2);
    const double full = Level(first, 0.2, 0);
    EXPECT_EQ(SndSetGlobalVolume(5), 0) << "a positive value only asks";
    // 10^(-500 / 2000) = 0.562, which is the ratio checked below. The sound already playing
    // follows the change without being started again.
    EXPECT_EQ(SndSetGlobalVolume(-500), -500);
    first = Run(0.2);
    EXPECT_NEAR(Level(first, 0.2, 0) / full, 0.562, 0.01) << "every playing sample 5 dB lower at once";
    EXPECT_EQ(SndSetGlobalVolume(1), -500);
    SndSetGlobalVolume(0);
    // Neither call may change the level: a positive volume is ignored, and -1 means every voice
    // only for SndStop. The full level measured next would show it if either took effect.
    SndSetVolume(key, 100);  // positive: nothing
    SndSetVolume(-1, -2000); // key -1: nothing
    first = Run(0.2);
    EXPECT_NEAR(Level(first, 0.2, 0) / full, 1.0, 0.01);
    // The switch closes the global interface only. While it is off, calls answer as if there were
    // no sound, even for a voice that is still there, and the same key is valid again afterwards.
    soundEnabled = false; // SoundOff
    EXPECT_EQ(SndPlay2D("a.wav", false, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(SndSetGlobalVolume(0), -10000);
    EXPECT_FALSE(SndIsPlaying(key));
    soundEnabled = true;
    EXPECT_TRUE(SndIsPlaying(key)) << "the manager kept running";
}

TEST_F(SoundManagerTest, BeforeInitEverythingIsNeutral)
{
    // Start() is not called in this test. Every call must give its neutral result without a
    // manager: -1 for a key, -10000 for a volume, false for a question.
    EXPECT_FALSE(SndIsReady());
    EXPECT_EQ(SndPlay2D("a.wav", false, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(SndPlay3D("a.wav", false, 0, Vector3(), 0, 0, 0), -1);
    EXPECT_FALSE(SndIsPlaying(1));
    EXPECT_EQ(SndSetGlobalVolume(-100), -10000);
    EXPECT_EQ(SndSetGlobalMusicVolume(-100), -10000);
    EXPECT_FALSE(SndSetPosition3D(1, Vector3(), 0));
    // Without a manager, speech returns 0 and not an error, although no such file exists.
    EXPECT_EQ(SndPlaySpeech("x.ogg", 0), 0);
    EXPECT_EQ(SndGetMusicAttenuation(), 0);
    EXPECT_EQ(SndMixer(), nullptr);
    // These return nothing to compare; the test is that they come back at all.
    SndStop(-1);
    SndUpdate();
    SndPump();
}

TEST_F(SoundManagerTest, SampleEndsAreSilenceOfTheirOwnKind)
{
    File("data\\sounds\\eight.wav", media::MakeWav8(1, kRate, std::vector<std::uint8_t>(1000, 0xC0)));
    File("data\\sounds\\sixteen.wav", media::MakeWav16(1, kRate, std::vector<std::int16_t>(1000, 9000)));
    Start(2);
    ASSERT_GT(SndPlay2D("eight.wav", false, 0, 0, 0, 0, 0), 0);
    ASSERT_GT(SndPlay2D("sixteen.wav", false, 0, 0, 0, 0, 0), 0);
    const MixBuffer* eight = soundManager->Channel(0).Buffer();
    const MixBuffer* sixteen = soundManager->Channel(1).Buffer();
    ASSERT_TRUE(eight && sixteen);
    EXPECT_EQ(eight->Format().bitsPerSample, 8);
    // The data is 1000 bytes at 8 bits and 2000 bytes at 16 bits, and the rest of each buffer must
    // be filler. For 8 bits that is 0x80, since a zero byte would be the lowest sample value, -128
    // * 256.
    for (std::uint32_t i = 1000; i < eight->Size(); ++i) ASSERT_EQ(eight->Data()[i], 0x80) << i;
    for (std::uint32_t i = 2000; i < sixteen->Size(); ++i) ASSERT_EQ(sixteen->Data()[i], 0x00) << i;
    const std::size_t first = Run(0.5);
    // 0xC0 is 192, so the 8-bit sample counts as 64 * 256 = 16384 and the sum is 25384, still
    // within 16 bits. Frame 1000 is the first after both sounds.
    EXPECT_EQ(capture.frames[2 * first], (0xC0 - 128) * 256 + 9000);
    EXPECT_EQ(capture.frames[2 * (first + 1000)], 0) << "both end in silence";
}

TEST_F(SoundManagerTest, ASameLayoutFileOfAnotherRateKeepsTheBufferAndChangesItsFrequency)
{
    File("data\\sounds\\a44.wav", media::MakeWav16(1, 44100, std::vector<std::int16_t>(100, 1)));
    File("data\\sounds\\a22.wav", media::MakeWav16(1, 22050, std::vector<std::int16_t>(100, 1)));
    File("data\\sounds\\s44.wav", media::MakeWav16(2, 44100, std::vector<std::int16_t>(200, 1)));
    Start(2);
    SoundChannel& c = soundManager->Channel(0);
    // The test drives the channel directly and not through the global interface, so it holds the
    // manager's lock itself for as long as it does.
    std::lock_guard<std::recursive_mutex> lock(soundManager->Lock());
    ASSERT_EQ(c.Open("a44.wav"), kSndOk);
    const MixBuffer* before = c.Buffer();
    const std::uint32_t size = c.BufferSize();
    ASSERT_EQ(c.Open("a22.wav"), kSndOk);
    EXPECT_EQ(c.Buffer(), before) << "the buffer stays";
    EXPECT_EQ(c.BufferSize(), size) << "with the part sizes of the old rate";
    // Only the playing rate follows the new file. Size and buffer stay, so a part of the same
    // bytes now lasts twice as long.
    EXPECT_EQ(c.Buffer()->Frequency(), 22050u);
    ASSERT_EQ(c.Open("s44.wav"), kSndOk);
    EXPECT_EQ(c.Buffer()->Format().channels, 2) << "another layout gets a new buffer";
}

TEST_F(SoundManagerTest, BadSamplesAreReportedAndLoseNothing)
{
    Tone("ok.wav", 1000, 1.0);
    File("data\\sounds\\broken.wav", "RIFF\x04\x00\x00\x00WAVE");
    // 60 bytes are ten whole frames of two 24-bit samples; it is the sample width that cannot be
    // played.
    File("data\\sounds\\stereo24.wav", media::MakeWav(2, 44100, 24, std::string(60, '\0')));
    Start(2);
    const std::int32_t ok = SndPlay2D("ok.wav", true, 0, 0, 0, 0, 0);
    ASSERT_GT(ok, 0);
    // Each failure returns -1 and names the file in the same message, whatever the cause.
    for (const char* name : {"missing.wav", "broken.wav", "stereo24.wav"}) {
        EXPECT_EQ(SndPlay2D(name, false, 0, 0, 0, 0, 0), -1) << name;
        EXPECT_EQ(LastConsoleLine(), std::string("Wave file not found! ") + name);
    }
    // 123 letters and the four characters of the extension make 127, the longest name accepted;
    // one letter more is refused.
    const std::string name127 = std::string(123, 'n') + ".wav";
    const std::string name128 = std::string(124, 'n') + ".wav";
    Tone(name127, 1000, 0.1);
    EXPECT_GT(SndPlay2D(name127.c_str(), false, 0, 0, 0, 0, 0), 0) << "127 characters";
    Run(0.5); // it ends and frees its channel
    EXPECT_EQ(SndPlay2D(name128.c_str(), false, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(console.Output().Get(1), "Too long sample name: " + name128);
    EXPECT_TRUE(SndIsPlaying(ok)) << "the sound that played goes on";
}

TEST_F(SoundManagerTest, AnEmptyLoopEndsInsteadOfSpinning)
{
    File("data\\sounds\\empty.wav", media::MakeWav16(1, kRate, {}));
    Start(2);
    // The loop gets a key like any other, but without a sample to repeat it must end by itself and
    // free its channel.
    const std::int32_t key = SndPlay2D("empty.wav", true, 0, 0, 0, 0, 0);
    ASSERT_GT(key, 0);
    Run(1.0);
    EXPECT_FALSE(SndIsPlaying(key));
}

TEST_F(SoundManagerTest, ChannelCountsAreClamped)
{
    // Requests are held between 2 and 31 channels: 50 becomes 31 and 0 becomes 2.
    Start(50);
    EXPECT_EQ(soundManager->ChannelCount(), 31);
    // The first manager is shut down before the next one starts with another count.
    SndShutdown();
    Start(0);
    EXPECT_EQ(soundManager->ChannelCount(), 2);
}

} // namespace
