// The software mixer: what a buffer adds to the output at its volume, pan and frequency, how its
// cursor passes the notification positions, and how buffers add up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound/MixBuffer.h"

namespace {

// Keeps the events in the order they arrive, so a test can check which ones came and how often.
struct RecordingSink final : NotifySink {
    void Signal(int event) override { events.push_back(event); }
    std::vector<int> events;
};

// Fills a 16-bit buffer with one value per frame (all channels alike) from fn(frame).
template <typename Fn>
void Fill16(MixBuffer& b, Fn fn)
{
    // Size() counts bytes, so dividing by the frame size gives the number of frames to fill.
    const std::uint32_t frames = b.Size() / b.Format().BlockAlign();
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < b.Format().channels; ++c) {
            // Going through int16_t to uint16_t keeps the bit pattern of negative values and makes
            // the shift below bring in zeros. The low byte is stored first: -2 becomes 0xFFFE and
            // is written as FE FF.
            const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(fn(f)));
            b.Data()[f * b.Format().BlockAlign() + 2 * c] = static_cast<std::uint8_t>(v & 0xff);
            b.Data()[f * b.Format().BlockAlign() + 2 * c + 1] = static_cast<std::uint8_t>(v >> 8);
        }
}

// Mixes the next frames into interleaved stereo, so frame i has its left side at out[2 * i] and
// its right side at out[2 * i + 1]. The mixer's lock is held around the call, and each call goes
// on where the previous one ended.
std::vector<std::int16_t> Mix(SoftMixer& m, std::uint32_t frames)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
    std::lock_guard<std::recursive_mutex> lock(m.Lock());
    m.Mix(out.data(), frames);
    return out;
}

const PcmFormat kMono16{1, 44100, 16};

TEST(MixBuffer, AtFullLevelTheOutputIsTheSamples)
{
    SoftMixer m;
    MixBuffer b(m, kMono16, 2000);
    // The ramp runs from -15000 to 999 * 31 - 15000 = 15969. It fits 16 bits and no two frames are
    // alike, so a skipped or repeated frame fails the comparison.
    Fill16(b, [](std::uint32_t f) { return static_cast<int>(f * 31) - 15000; });
    b.Play(true);
    const auto out = Mix(m, 1500); // past the end of the 1000 frames: the loop starts again
    for (std::uint32_t i = 0; i < 1500; ++i) {
        const int want = static_cast<int>((i % 1000) * 31) - 15000;
        ASSERT_EQ(out[2 * i], want) << i;
        ASSERT_EQ(out[2 * i + 1], want) << i;
    }
    // 1500 frames less one pass of 1000 leave the cursor at frame 500. It is given in bytes, two
    // for each mono frame.
    EXPECT_EQ(b.PlayCursor(), 500u * 2);
    EXPECT_EQ(m.FramesMixed(), 1500u);
}

TEST(MixBuffer, VolumeAndPanScaleEachSide)
{
    // Volume and pan are hundredths of a decibel, so the factor is 10^(value / 2000): -600 gives
    // 0.5012 and 10000 becomes 5012. A positive pan lowers the left side and a negative one the
    // right, on top of the volume: {-2000, 2000} gives 10000 * 0.1 = 1000 on the right and a
    // further tenth, 100, on the left. A volume above 0 acts as 0.
    const struct {
        std::int32_t volume, pan;
        int left, right;
    } cases[] = {
        {0, 0, 10000, 10000}, {-600, 0, 5012, 5012}, {-2000, 2000, 100, 1000}, {0, -10000, 10000, 0},
        {0, 10000, 0, 10000}, {-10000, 0, 0, 0},     {300, 0, 10000, 10000},   {0, -4000, 10000, 100},
    };
    for (const auto& c : cases) {
        SoftMixer m;
        MixBuffer b(m, kMono16, 200);
        Fill16(b, [](std::uint32_t) { return 10000; });
        b.SetVolume(c.volume);
        b.SetPan(c.pan);
        b.Play(true);
        const auto out = Mix(m, 10);
        // One unit either way allows for the rounding of the scaled sample.
        EXPECT_NEAR(out[0], c.left, 1) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[1], c.right, 1) << c.volume << " " << c.pan;
    }
}

TEST(MixBuffer, StereoSamplesKeepTheirSidesAndEightBitsAreCentredOn128)
{
    SoftMixer m;
    MixBuffer stereo(m, PcmFormat{2, 44100, 16}, 16);
    const std::int16_t frame[2] = {1234, -4321};
    for (int i = 0; i < 4; ++i) std::memcpy(stereo.Data() + 4 * i, frame, 4);
    stereo.Play(true);
    MixBuffer eight(m, PcmFormat{1, 44100, 8}, 4);
    const std::uint8_t bytes[4] = {0x80, 0x90, 0x70, 0x81};
    std::memcpy(eight.Data(), bytes, 4);
    eight.Play(true);
    const auto out = Mix(m, 4);
    // An 8-bit sample s counts as (s - 128) * 256, so 0x90 = 144 gives 16 * 256 = 4096. The mono
    // buffer adds the same value to both sides of the stereo one.
    const int eightValues[4] = {0, 16 * 256, -16 * 256, 256};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[2 * i], 1234 + eightValues[i]) << i;
        EXPECT_EQ(out[2 * i + 1], -4321 + eightValues[i]) << i;
    }
}

TEST(MixBuffer, AHalfRateBufferIsInterpolatedBetweenItsSamples)
{
    SoftMixer m;
    MixBuffer b(m, PcmFormat{1, 22050, 16}, 200);
    Fill16(b, [](std::uint32_t f) { return static_cast<int>(f) * 100; });
    b.Play(true);
    const auto out = Mix(m, 20);
    // At half the output rate the cursor moves half a frame for each output frame. Output 1 lies
    // midway between samples 0 and 100 and must be 50, output 2 is sample 1 itself.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(out[2 * i], i * 50) << i;
    // Double speed through SetFrequency: every other sample.
    SoftMixer m2;
    MixBuffer fast(m2, kMono16, 200);
    Fill16(fast, [](std::uint32_t f) { return static_cast<int>(f) * 100; });
    fast.SetFrequency(88200);
    fast.Play(true);
    const auto out2 = Mix(m2, 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out2[2 * i], i * 200) << i;
    fast.SetFrequency(0);
    EXPECT_EQ(fast.Frequency(), 44100u) << "0 restores the format's rate";
}

TEST(MixBuffer, TheSumSaturates)
{
    SoftMixer m;
    MixBuffer a(m, kMono16, 20), b(m, kMono16, 20);
    Fill16(a, [](std::uint32_t) { return 30000; });
    // On frame 0 the sum is 60000 and is held at 32767. On frame 1 it is 30000 - 30000 = 0, so one
    // frame shows the limit and the other plain cancelling.
    Fill16(b, [](std::uint32_t f) { return f % 2 ? -30000 : 30000; });
    a.Play(true);
    b.Play(true);
    const auto out = Mix(m, 2);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2], 0);
}

TEST(MixBuffer, NotificationsFireOnceTheirByteHasBeenPlayed)
{
    SoftMixer m;
    RecordingSink sink;
    MixBuffer b(m, kMono16, 600); // 300 frames, three parts of 100
    // Each offset is the last byte of a 200-byte part. The three positions share event 0, and only
    // the stop has an event of its own.
    b.SetNotifications(&sink, {{199, 0}, {399, 0}, {599, 0}, {MixBuffer::kOffsetStop, 1}});
    b.Play(true);
    // 99 frames cover bytes 0 to 197. Byte 199 belongs to the next frame, so one more frame is
    // enough to signal it.
    Mix(m, 99);
    EXPECT_TRUE(sink.events.empty()) << "the last frame of the first part is not played yet";
    Mix(m, 1);
    EXPECT_EQ(sink.events, (std::vector<int>{0}));
    // After 350 frames in all the cursor is 50 frames into the second pass, short of byte 199, so
    // just two events are added.
    Mix(m, 250); // frames 100..349: the second and third parts end
    EXPECT_EQ(sink.events, (std::vector<int>{0, 0, 0}));
    sink.events.clear();
    // This one call goes round the 300 frames more than three times, yet each position is
    // signalled once and not once for each pass.
    Mix(m, 1000); // more than the whole buffer: every position passes
    EXPECT_EQ(sink.events.size(), 3u);
    sink.events.clear();
    b.Stop();
    EXPECT_EQ(sink.events, (std::vector<int>{1})) << "the stop event";
    b.Stop();
    EXPECT_EQ(sink.events.size(), 1u) << "a stopped buffer signals nothing more";
    Mix(m, 400);
    EXPECT_EQ(sink.events.size(), 1u) << "a stopped buffer adds nothing and passes nothing";
}

TEST(MixBuffer, ABufferThatDoesNotLoopStopsAtItsEnd)
{
    SoftMixer m;
    RecordingSink sink;
    MixBuffer b(m, kMono16, 20);
    Fill16(b, [](std::uint32_t) { return 500; });
    b.SetNotifications(&sink, {{MixBuffer::kOffsetStop, 7}});
    // The buffer has 10 frames, so frame 9 is the last one heard and the remaining 5 of the 15
    // mixed stay silent. Reaching the end signals the stop event just as Stop() does.
    b.Play(false);
    const auto out = Mix(m, 15);
    EXPECT_EQ(out[2 * 9], 500);
    EXPECT_EQ(out[2 * 10], 0);
    EXPECT_FALSE(b.IsPlaying());
    EXPECT_EQ(sink.events, (std::vector<int>{7}));
}

TEST(MixBuffer, SizesAreWholeFramesAndPositionsWrap)
{
    SoftMixer m;
    // 23 bytes hold five whole frames of 4 bytes; the 3 bytes left over are dropped.
    MixBuffer b(m, PcmFormat{2, 44100, 16}, 23);
    EXPECT_EQ(b.Size(), 20u);
    b.SetCurrentPosition(22);
    EXPECT_EQ(b.PlayCursor(), 0u) << "frame 5 of 5 wraps to 0";
    b.SetCurrentPosition(9);
    EXPECT_EQ(b.PlayCursor(), 8u) << "inside a frame: its first byte";
    EXPECT_EQ(m.BufferCount(), 1u);
    {
        MixBuffer other(m, kMono16, 10);
        EXPECT_EQ(m.BufferCount(), 2u);
    }
    EXPECT_EQ(m.BufferCount(), 1u) << "a buffer leaves its mixer when destroyed";
}

TEST(PcmFormat, PlayableFormats)
{
    // One or two channels of 8 or 16 bits pass. Each refused format below differs from a playable
    // one in a single value: the channel count, the sample width or the rate.
    EXPECT_TRUE((PcmFormat{1, 8000, 8}).Playable());
    EXPECT_TRUE((PcmFormat{2, 48000, 16}).Playable());
    EXPECT_FALSE((PcmFormat{3, 44100, 16}).Playable());
    EXPECT_FALSE((PcmFormat{0, 44100, 16}).Playable());
    EXPECT_FALSE((PcmFormat{2, 44100, 24}).Playable());
    EXPECT_FALSE((PcmFormat{2, 0, 16}).Playable());
    EXPECT_FALSE((PcmFormat{2, 400000, 16}).Playable());
    // 8-bit samples are unsigned with their middle at 128, while 16-bit ones are signed with their
    // middle at 0.
    EXPECT_EQ((PcmFormat{1, 8000, 8}).SilenceByte(), 0x80);
    EXPECT_EQ((PcmFormat{1, 8000, 16}).SilenceByte(), 0x00);
}

} // namespace
