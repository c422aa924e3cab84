// AVI movies: the decoder's pictures (exact colours, palettes, orientation), sound and bad files,
// and the player drawing through the real render device with its pacing, catching up, sound and
// the current-player pointer.
#include <cstdlib>

#include "SoundTestUtil.h"
#include "core/engine/DisplayTestUtil.h"

#include "core/engine/Draw.h"
#include "core/io/Stream.h"
#include "sound/AviDecoder.h"
#include "sound/AviPlayer.h"

namespace {

using soundtest::kRate;

// Frame i: the left half one colour, the right half another, the top row white.
std::uint32_t LeftColour(int i) { return 0x102030u + static_cast<std::uint32_t>(i) * 0x150a05u; }
// The channels fall by separate steps without borrowing from each other through frame 9, which is
// 0x9650A3. Each frame therefore has its own colours, and a single pixel tells which frame is
// shown.
std::uint32_t RightColour(int i) { return 0xF0E0D0u - static_cast<std::uint32_t>(i) * 0x0a1005u; }

// A silent movie by default, ten frames at 25 a second, or 0.4 s. Tests add sound, a codec or a
// palette to the returned spec before writing it.
media::AviSpec Movie(int frames = 10, int fps = 25)
{
    media::AviSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = frames;
    spec.framesPerSecond = fps;
    // Pixels are 0xRRGGBB with the top row first. The loops use fixed sizes, which have to match
    // the width and height set above.
    spec.picture = [](int i, std::vector<std::uint32_t>& px) {
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                px[static_cast<std::size_t>(y) * 64 + x] =
                    y == 0 ? 0xFFFFFFu : (x < 32 ? LeftColour(i) : RightColour(i));
    };
    return spec;
}

// A decoder over a file's bytes in memory (both readers).
struct MemoryMovie {
    // Pictures and sound each get a stream of their own over the same bytes, so reading one does
    // not move the other. Both open on the member, because the argument has been moved from.
    explicit MemoryMovie(std::string b) : bytes(std::move(b))
    {
        auto v = std::make_unique<FileStream>();
        auto a = std::make_unique<FileStream>();
        v->OpenMemory(bytes.data(), bytes.size());
        a->OpenMemory(bytes.data(), bytes.size());
        opened = decoder.Open(std::move(v), std::move(a), &error);
    }
    // Declared before the decoder and so destroyed after it: the streams inside the decoder were
    // opened on this buffer's address.
    std::string bytes;
    AviDecoder decoder;
    bool opened = false;
    std::string error;
};

class AviDecoderTest : public ::testing::Test {
protected:
    // Goes through a real file in the temporary directory and returns its bytes. A failed write is
    // reported with its reason, but the test goes on.
    std::string Write(const media::AviSpec& spec)
    {
        const std::string path = (dir / "movie.avi").string();
        std::string error;
        EXPECT_TRUE(media::WriteAvi(path, spec, &error)) << error;
        return testutil::ReadFile(path);
    }
    testutil::TempDir dir;
};

TEST_F(AviDecoderTest, PicturesComeOutExactlyTopRowFirst)
{
    // Each frame has only three colours, so the palette version can hold them exactly and has to
    // pass the same comparisons.
    for (const bool palette : {false, true}) {
        media::AviSpec spec = Movie();
        spec.palette = palette;
        MemoryMovie m(Write(spec));
        ASSERT_TRUE(m.opened) << m.error;
        EXPECT_EQ(m.decoder.Width(), 64);
        EXPECT_EQ(m.decoder.Height(), 48);
        EXPECT_EQ(m.decoder.FrameCount(), 10);
        EXPECT_DOUBLE_EQ(m.decoder.FramesPerSecond(), 25.0);
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(m.decoder.NextFrame(true)) << i;
            const auto& px = m.decoder.Pixels();
            // The decoder sets the top byte to FF. Only the first row is white, so a picture
            // delivered bottom row first fails here; the other two points are row 20, column 5 and
            // row 47, column 60.
            EXPECT_EQ(px[0], 0xFFFFFFFFu) << "the top row, palette " << palette;
            EXPECT_EQ(px[64 * 20 + 5], 0xFF000000u | LeftColour(i)) << "frame " << i << " palette " << palette;
            EXPECT_EQ(px[64 * 47 + 60], 0xFF000000u | RightColour(i)) << "frame " << i << " palette " << palette;
        }
        EXPECT_FALSE(m.decoder.NextFrame(true)) << "after the last frame";
    }
}

TEST_F(AviDecoderTest, OtherCodecsAndRates)
{
    media::AviSpec spec = Movie(6, 15);
    spec.videoCodec = "mjpeg";
    MemoryMovie m(Write(spec));
    ASSERT_TRUE(m.opened) << m.error;
    EXPECT_DOUBLE_EQ(m.decoder.FramesPerSecond(), 15.0);
    ASSERT_TRUE(m.decoder.NextFrame(true));
    const std::uint32_t p = m.decoder.Pixels()[64 * 20 + 5];
    // JPEG is lossy, so blue, green and red are compared one by one, each within 8 steps.
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR(static_cast<int>((p >> shift) & 0xff), static_cast<int>((LeftColour(0) >> shift) & 0xff), 8);
}

TEST_F(AviDecoderTest, SoundComesOutAsItWasWritten)
{
    media::AviSpec spec = Movie(10, 25);
    spec.audioChannels = 2;
    spec.audioRate = 22050;
    spec.audio = media::Stereo(media::Sine(440, 0.4, 22050, 0.5), media::Sine(660, 0.4, 22050, 0.25));
    MemoryMovie m(Write(spec));
    ASSERT_TRUE(m.opened) << m.error;
    ASSERT_TRUE(m.decoder.HasAudio());
    EXPECT_EQ(m.decoder.AudioFormat().channels, 2);
    EXPECT_EQ(m.decoder.AudioFormat().samplesPerSec, 22050u);
    EXPECT_EQ(m.decoder.AudioFormat().bitsPerSample, 16);
    const auto want = media::ToPcm16(spec.audio);
    // The buffer holds 100 samples more than the sound's 17640, so a correct read returns short:
    // 35280 bytes, the size of the sound and not of the buffer.
    std::vector<std::int16_t> got(want.size() + 100);
    const std::uint32_t n =
        m.decoder.ReadAudio(reinterpret_cast<std::uint8_t*>(got.data()), static_cast<std::uint32_t>(got.size() * 2));
    ASSERT_EQ(n, want.size() * 2) << "all of it, then the end";
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << i;
    EXPECT_EQ(m.decoder.ReadAudio(reinterpret_cast<std::uint8_t*>(got.data()), 400), 0u);
    ASSERT_TRUE(m.decoder.NextFrame(true)) << "the pictures have a reader of their own";
}

TEST_F(AviDecoderTest, MpegSoundKeepsComingWhenItGoesFromStereoToMono)
{
    media::AviSpec spec = Movie(10, 25);
    spec.audioCodec = "mp2";
    spec.audioChannels = 2;
    spec.audioRate = 22050;
    spec.audio = media::Stereo(media::Sine(440, 0.4, 22050, 0.5), media::Sine(440, 0.4, 22050, 0.5));
    // The switch falls on a frame boundary, at sample 4608. The 0.4 s of sound are 8820 samples,
    // which fill seven whole frames.
    spec.audioSwitchAt = 4 * 1152; // seven frames of 1152 samples: four stereo, three mono
    MemoryMovie m(Write(spec));
    ASSERT_TRUE(m.opened) << m.error;
    ASSERT_EQ(m.decoder.AudioFormat().channels, 2);
    std::vector<std::int16_t> got(2 * 22050);
    const std::uint32_t n =
        m.decoder.ReadAudio(reinterpret_cast<std::uint8_t*>(got.data()), static_cast<std::uint32_t>(got.size() * 2));
    // The factor 4 is two channels of two bytes. The mono frames count in full as well, because
    // the format announced at opening has to hold to the end: 32256 bytes.
    EXPECT_EQ(n, 7u * 1152 * 4) << "every frame, in the movie's two channels";
    int loud = 0; // samples of the mono part, heard on both sides alike
    // Starts at the sixth frame, leaving out the one right after the switch. Equal sides alone
    // would also hold for silence, so the loop counts loud samples too.
    for (std::size_t i = 2 * 5 * 1152; i + 1 < n / 2; i += 2) {
        EXPECT_EQ(got[i], got[i + 1]) << i;
        loud += std::abs(got[i]) > 4000;
    }
    EXPECT_GT(loud, 1000);
}

TEST_F(AviDecoderTest, EightBitSoundStaysEightBit)
{
    media::AviSpec spec = Movie(10, 25);
    spec.audioChannels = 1;
    spec.audioRate = 11025;
    spec.audioBits = 8;
    spec.audio = media::Sine(300, 0.2, 11025, 0.5); // shorter than the pictures
    MemoryMovie m(Write(spec));
    ASSERT_TRUE(m.opened) << m.error;
    EXPECT_EQ(m.decoder.AudioFormat().bitsPerSample, 8);
    std::vector<std::uint8_t> got(11025);
    // One byte per sample: 0.2 s at 11025 Hz are 2205 bytes, fewer than the 11025 asked for.
    EXPECT_EQ(m.decoder.ReadAudio(got.data(), 11025), media::ToPcm8(spec.audio).size());
    EXPECT_EQ(got[0], media::ToPcm8(spec.audio)[0]);
}

TEST_F(AviDecoderTest, ASoundStreamWithoutSamplesGivesNoSound)
{
    media::AviSpec spec = Movie(4, 25);
    spec.audioChannels = 1;
    spec.audioRate = 11025;
    spec.audioBits = 8; // a sound stream in the header, not one sample in the file
    MemoryMovie m(Write(spec));
    ASSERT_TRUE(m.opened) << m.error;
    ASSERT_TRUE(m.decoder.HasAudio());
    std::vector<std::uint8_t> got(400, 0x5a);
    // The second read checks that the end stays the end: it has to return 0 again.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(m.decoder.ReadAudio(got.data(), 400), 0u) << i;
    EXPECT_EQ(got, std::vector<std::uint8_t>(400, 0x5a)) << "nothing written";
    EXPECT_TRUE(m.decoder.NextFrame(true)) << "the pictures still play";
}

TEST_F(AviDecoderTest, BadMoviesAreRefusedWithTheirReason)
{
    const std::string good = Write(Movie());
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not an AVI file"},
        {"a WAV file", media::MakeWav(1, 8000, 8, std::string(100, 'x')), "not an AVI file"},
        {"garbage", std::string(5000, '\x5a'), "not an AVI file"},
        {"only the start of the header", good.substr(0, 40), "AVI"},
    };
    for (const auto& c : cases) {
        // A decoder that refused its file still has to answer: no frame and no sound bytes.
        MemoryMovie m(c.bytes);
        EXPECT_FALSE(m.opened) << c.what;
        EXPECT_NE(m.error.find(c.reason), std::string::npos) << c.what << ": " << m.error;
        EXPECT_FALSE(m.decoder.NextFrame(true)) << c.what;
        std::uint8_t b[16];
        EXPECT_EQ(m.decoder.ReadAudio(b, 16), 0u) << c.what;
    }
    // Cut in the middle: the pictures that are there play, then the movie ends.
    MemoryMovie cut(good.substr(0, good.size() / 2));
    ASSERT_TRUE(cut.opened) << cut.error;
    int frames = 0;
    while (cut.decoder.NextFrame(true)) ++frames;
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 10);
}

// ------------------------------------------------------------------ the player

double fakeNow = 0.0;
// Time in seconds, moved only by the tests. At 25 frames a second 0.04 makes one more frame due.
double FakeClock() { return fakeNow; }

class AviPlayerTest : public displaytest::DisplayFixture {
protected:
    void SetUp() override
    {
        displaytest::DisplayFixture::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be checked
        // here before a window is opened.
        if (HasFatalFailure()) return;
        OpenWindowed();
        fakeNow = 0.0;
    }
    void TearDown() override
    {
        SndShutdown();
        SndSetOptions(SndOptions{});
        displaytest::DisplayFixture::TearDown();
    }
    // The assertion ends only this helper, not the calling test. Play checks HasFatalFailure for
    // that reason.
    void Write(const media::AviSpec& spec, const char* name = "data/movies/intro.avi")
    {
        std::string error;
        ASSERT_TRUE(media::WriteAvi((dir / name).string(), spec, &error)) << error;
    }
    // Clears to black, so a pixel that reads 0 afterwards was not drawn on.
    void ClearScreen() { renderDevice->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0); }
    // Writes the movie, opens it on the fake clock and starts it at its own size at (0, 0).
    bool Play(AviPlayer& player, const media::AviSpec& spec, bool sound = false)
    {
        Write(spec);
        player.SetTimeSource(FakeClock);
        return !HasFatalFailure() && player.Open("data\\movies\\intro.avi") && player.Start(sound, 0, 0, -1, -1);
    }

    testutil::TempDir dir;
    testutil::ScopedCwd cwd{dir.path()};
};

TEST_F(AviPlayerTest, FramesReachTheScreenInTheirRectangle)
{
    Write(Movie());
    AviPlayer player;
    player.SetTimeSource(FakeClock);
    ASSERT_TRUE(player.Open("data\\movies\\intro.avi"));
    ClearScreen();
    ASSERT_TRUE(player.Start(false, 20, 10, 64, 48));
    for (int i = 0; i < 3; ++i) {
        fakeNow += 0.04;
        ASSERT_TRUE(player.DrawFrame());
        const auto img = ReadBack();
        // The rectangle starts at (20, 10), so screen point (25, 30) is movie column 5, row 20,
        // and (80, 55) is column 60, row 45. The right edge lies at x = 84, before the point
        // checked at 100.
        EXPECT_EQ(Pixel(img, 25, 30), LeftColour(i)) << "frame " << i;
        EXPECT_EQ(Pixel(img, 80, 55), RightColour(i)) << "frame " << i;
        EXPECT_EQ(Pixel(img, 50, 10), 0xFFFFFFu) << "the movie's top row at the rectangle's top";
        EXPECT_EQ(Pixel(img, 10, 30), 0u) << "left of the rectangle";
        EXPECT_EQ(Pixel(img, 100, 30), 0u) << "right of the rectangle";
    }
    // Stretched over a larger rectangle, and the movie's own size for negative sizes.
    player.Stop();
    ClearScreen();
    // The scale is 2.5, so the points checked below, (40, 60) and (150, 100), show movie points
    // (16, 24) and (60, 40).
    ASSERT_TRUE(player.Start(false, 0, 0, 160, 120));
    fakeNow += 0.04;
    ASSERT_TRUE(player.DrawFrame());
    const auto img = ReadBack();
    // Frames 0 to 2 were drawn before the stop. Starting again goes on with frame 3 and does not
    // rewind.
    EXPECT_EQ(Pixel(img, 40, 60), LeftColour(3));
    EXPECT_EQ(Pixel(img, 150, 100), RightColour(3));
    player.Stop();
    ASSERT_TRUE(player.Start(false, 5, 5, -1, -1));
    EXPECT_EQ(player.Width(), 64);
    EXPECT_EQ(player.Height(), 48);
}

TEST_F(AviPlayerTest, OneFrameEveryFortyMillisecondsHoweverOftenItIsAsked)
{
    AviPlayer player;
    ASSERT_TRUE(Play(player, Movie(10, 25)));
    for (int call = 0; call < 20; ++call) {
        fakeNow += 0.01;
        // Calls between two due frames return true without counting as drawn: the result says that
        // the movie is still running, not that a new picture appeared.
        ASSERT_TRUE(player.DrawFrame());
    }
    EXPECT_EQ(player.FramesDrawn(), 5) << "200 ms at 25 frames a second";
    EXPECT_EQ(player.FramesSkipped(), 0);
}

TEST_F(AviPlayerTest, AFallingBehindPlayerSkipsFramesToKeepUp)
{
    AviPlayer player;
    ClearScreen();
    ASSERT_TRUE(Play(player, Movie(10, 25)));
    fakeNow += 0.2; // a slow frame: five frames are due at once
    ASSERT_TRUE(player.DrawFrame());
    EXPECT_EQ(player.FramesDrawn(), 1) << "one picture per call";
    EXPECT_EQ(player.FramesSkipped(), 4);
    // Frames 0 to 3 were skipped and frame 4 was drawn, so the current frame is already the next
    // one, 5.
    EXPECT_EQ(player.CurrentFrame(), 5);
    EXPECT_EQ(Pixel(ReadBack(), 5, 20), LeftColour(4)) << "the picture of now, not of the past";
}

TEST_F(AviPlayerTest, TheMovieEndsAfterItsLastFrame)
{
    AviPlayer player;
    ASSERT_TRUE(Play(player, Movie(4, 25)));
    int calls = 0;
    // The limit on calls keeps the test from hanging if the player never reports the end.
    while (player.DrawFrame() && calls < 100) {
        fakeNow += 0.04;
        ++calls;
    }
    EXPECT_EQ(player.FramesDrawn(), 4);
    ClearScreen();
    EXPECT_FALSE(player.DrawFrame());
    EXPECT_EQ(Pixel(ReadBack(), 5, 20), 0u) << "nothing drawn after the end";
}

TEST_F(AviPlayerTest, StoppingClosingAndTheCurrentPlayer)
{
    Write(Movie());
    {
        AviPlayer idle;
        // Constructing a player makes it the current one, even before it opens a movie, and
        // destroying it clears the pointer, as checked after the block.
        EXPECT_EQ(currentAviPlayer, &idle);
        idle.Stop(); // never started: nothing
        EXPECT_FALSE(idle.DrawFrame());
        EXPECT_FALSE(idle.Start(false, 0, 0, 10, 10)) << "nothing opened";
    }
    EXPECT_EQ(currentAviPlayer, nullptr);
    AviPlayer player;
    ASSERT_TRUE(player.Open("data\\movies\\intro.avi"));
    ASSERT_TRUE(player.Start(false, 0, 0, -1, -1));
    player.Stop();
    EXPECT_EQ(currentAviPlayer, &player) << "a stopped player can still be closed at shutdown";
    // Stop keeps the movie open so that it can be started again; Close is what drops the decoder.
    EXPECT_NE(player.Decoder(), nullptr);
    currentAviPlayer->Close();
    EXPECT_EQ(player.Decoder(), nullptr);
    // A player that was closed is used again here: a missing file, a path leading out with '..'
    // and a null name all come back as false.
    EXPECT_FALSE(player.Open("data\\movies\\missing.avi"));
    EXPECT_FALSE(player.Open("..\\outside.avi"));
    EXPECT_FALSE(player.Open(nullptr));
}

TEST_F(AviPlayerTest, TheMoviesSoundPlaysInTheMixer)
{
    media::AviSpec spec = Movie(25, 25);
    spec.audioChannels = 1;
    spec.audioRate = 22050;
    spec.audioBits = 8;
    spec.audio = media::Sine(441, 0.5, 22050, 0.5); // half a second, the pictures last one
    Write(spec);
    soundtest::CaptureOutput capture;
    SndSetOptions(SndOptions{false, &capture});
    ASSERT_TRUE(SndInit(nullptr, nullptr, true, 3));
    // The volume is in hundredths of a decibel: -600 is -6 dB, a factor of 0.501, so the tone's
    // amplitude of 0.5 arrives as about 0.25.
    SndSetGlobalVolume(-600);
    AviPlayer player;
    player.SetTimeSource(FakeClock);
    ASSERT_TRUE(player.Open("data\\movies\\intro.avi"));
    ASSERT_TRUE(player.Start(true, 0, 0, -1, -1));
    ASSERT_TRUE(player.HasSound());
    // Each pass mixes 1024 frames and moves the clock by the same 23.2 ms, so sound and pictures
    // advance together. Sixty passes are about 1.4 s, enough for the one-second movie to end the
    // loop itself.
    for (int i = 0; i < 60 && player.DrawFrame(); ++i) {
        capture.allowed = soundtest::kStep;
        SndPump();
        fakeNow += static_cast<double>(soundtest::kStep) / kRate;
    }
    player.Stop();
    // Frames 2000 to 17000 run from 0.05 to 0.39 s, well inside the half second of sound. The
    // silence is measured from 0.6 to 0.83 s, while the pictures still play.
    const double level = soundtest::ToneLevel(capture.frames, 2000, 15000, 0, 441);
    EXPECT_NEAR(level, 0.5 * 0.501, 0.03) << "at the global sound volume";
    EXPECT_LT(soundtest::Rms(capture.frames, static_cast<std::size_t>(0.6 * kRate), 10000, 0), 0.005)
        << "silence after the sound ended";
}

TEST_F(AviPlayerTest, WithoutTheSoundSideTheMovieIsSilentButPlays)
{
    media::AviSpec spec = Movie(5, 25);
    spec.audioChannels = 1;
    spec.audio = media::Sine(300, 0.2, 22050, 0.5);
    AviPlayer player;
    // Sound is asked for although SndInit was not called. Start still succeeds, and HasSound is
    // what tells that the movie runs silent.
    ASSERT_TRUE(Play(player, spec, true));
    EXPECT_FALSE(player.HasSound());
    fakeNow += 0.04;
    EXPECT_TRUE(player.DrawFrame());
    EXPECT_EQ(player.FramesDrawn(), 1);
}

} // namespace
