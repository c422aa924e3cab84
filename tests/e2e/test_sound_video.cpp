// End to end: the real game plays a WAV sound on the left, one panned to the right, Ogg music that
// fades out, a positioned sound and an AVI movie with its own sound, headless, with OpenAL-soft
// writing what the device plays into a WAV file (its wave backend). The test finds each signal in
// that file on its side and in its order, and the movie's frames in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "GameRunner.h"
#include "WaveOutput.h"
#include "tools/media/MediaWriters.h"

namespace {

using namespace e2e;

constexpr int kRate = 44100;
constexpr double kWindow = 0.1; // seconds a level is measured over

// Levels of one frequency per window, for each side.
struct Track {
    std::vector<double> left, right;
    double Max() const
    {
        double m = 0;
        for (std::size_t i = 0; i < left.size(); ++i) m = std::max({m, left[i], right[i]});
        return m;
    }
    // The highest level of one side (0 left, 1 right) over the windows first .. first + count - 1:
    // a gap in the device's output (a late feeder under load) only lowers a window, so the checks
    // look at a few.
    double Peak(int side, int first, int count) const
    {
        const auto& v = side == 0 ? left : right;
        double m = 0;
        for (int i = std::max(first, 0); i < first + count && i < static_cast<int>(v.size()); ++i)
            m = std::max(m, v[static_cast<std::size_t>(i)]);
        return m;
    }
    // The first and last window where either side reaches level; -1 when none.
    int First(double level) const
    {
        for (std::size_t i = 0; i < left.size(); ++i)
            if (left[i] >= level || right[i] >= level) return static_cast<int>(i);
        return -1;
    }
    int Last(double level) const
    {
        for (std::size_t i = left.size(); i-- > 0;)
            if (left[i] >= level || right[i] >= level) return static_cast<int>(i);
        return -1;
    }
};

Track Analyse(const std::vector<std::int16_t>& pcm, double frequency)
{
    Track t;
    const std::size_t window = static_cast<std::size_t>(kWindow * kRate);
    const double w = 2.0 * 3.141592653589793 * frequency / kRate;
    for (std::size_t first = 0; (first + window) * 2 <= pcm.size(); first += window) {
        for (int channel = 0; channel < 2; ++channel) {
            double s1 = 0, s2 = 0;
            for (std::size_t i = first; i < first + window; ++i) {
                const double s = pcm[2 * i + static_cast<std::size_t>(channel)] / 32768.0 + 2 * std::cos(w) * s1 - s2;
                s2 = s1;
                s1 = s;
            }
            const double level = 2.0 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2)) / window;
            (channel == 0 ? t.left : t.right).push_back(level);
        }
    }
    return t;
}

// The frames the player drew and skipped, from its line in the log; false when there is none.
bool MovieFrames(const std::string& log, long* drawn, long* skipped)
{
    const std::string tag = "AviPlayer: \"data\\movies\\e2e.avi\": ";
    const std::size_t at = log.find(tag);
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at + tag.size(), "%ld frames drawn, %ld skipped", drawn, skipped) == 2;
}

class SoundAndVideo : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(fs::path(ENGINE_SOURCE_DIR) / "data", dir / "data", fs::copy_options::recursive);
        const auto sine = [](double f, double seconds) { return media::Sine(f, seconds, kRate, 0.4); };
        const std::vector<float> silence(static_cast<std::size_t>(1.0 * kRate), 0.0f);
        // Left only: a stereo file whose right channel is silent.
        Write("data/sounds/e2e_left.wav",
              media::MakeWav16(2, kRate, media::ToPcm16(media::Stereo(sine(1000, 1.0), silence))));
        Write("data/sounds/e2e_pan.wav", media::MakeWav16(1, kRate, media::ToPcm16(sine(1500, 1.0))));
        Write("data/sounds/e2e_point.wav", media::MakeWav16(1, kRate, media::ToPcm16(sine(2000, 0.5))));
        Write("data/music/e2e_theme.ogg", media::MakeOggVorbis(1, kRate, sine(300, 2.0)));
        media::AviSpec movie;
        movie.frames = 25;
        movie.framesPerSecond = 25;
        movie.picture = [](int, std::vector<std::uint32_t>& px) { std::fill(px.begin(), px.end(), 0x3060C0u); };
        movie.audioChannels = 1;
        movie.audioRate = 22050;
        movie.audio = media::Sine(700, 1.0, 22050, 0.4);
        std::string error;
        ASSERT_TRUE(media::WriteAvi((dir / "data/movies/e2e.avi").string(), movie, &error)) << error;
        // OpenAL-soft's configuration for this run only, away from the test binaries.
        Write("alsoft_e2e.conf", "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                                 "frequency = 44100\n[wave]\nfile = " +
                                     (dir / "device_output.wav").string() + "\n");
    }
    void Write(const std::string& rel, const std::string& bytes) { testutil::WriteFile(dir / rel, bytes); }

    testutil::TempDir dir;
};

TEST_F(SoundAndVideo, EachSignalIsHeardWhereAndWhenItBelongs)
{
    Write("test_main.lua", R"(-- Sounds at fixed game times, then the movie, then the end.
step = 0
function Update()
    if step == 0 and currentTime >= 0.5 then
        step = 1
        PlaySound("e2e_left.wav", 0, 100)
        local k = PlaySound("e2e_pan.wav", 0, 100)
        SetPan(k, 100)
        PlayMusic("data\\music\\e2e_theme.ogg", -1, 100)
    elseif step == 1 and currentTime >= 2.0 then
        step = 2
        PlaySound("e2e_point.wav", 0, {x = 100, y = 0, z = 0})
    elseif step == 2 and currentTime >= 3.0 then
        step = 3
        FadeOutMusic(-1000)
    elseif step == 3 and currentTime >= 6.5 then
        step = 4
        PlayAvi("data\\movies\\e2e.avi", 10, 10, 64, 48)
        print("movie over")
    elseif step == 4 then
        step = 5
        Exit()
    end
end
)");
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, 90.0,
                                {{"ALSOFT_CONF", (dir / "alsoft_e2e.conf").string()}, {"ALSOFT_DRIVERS", "wave"}});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_NE(r.log.find("movie over"), std::string::npos) << r.log;
    long drawn = 0, skipped = 0;
    ASSERT_TRUE(MovieFrames(r.log, &drawn, &skipped)) << r.log;
    EXPECT_EQ(drawn + skipped, 25) << "every frame of the movie was reached";
    // The player skips the frames it is late for, and on a loaded machine (a sanitizer build beside
    // other tests) that can be most of them: how many are drawn says how fast the machine is.
    EXPECT_GE(drawn, 1) << "and the movie was shown";

    const auto pcm = ReadStereo16(testutil::ReadFile(dir / "device_output.wav"));
    ASSERT_GT(pcm.size(), static_cast<std::size_t>(7 * kRate * 2)) << "the device wrote the whole run";

    // The left-only sound: on the left, never on the right.
    const Track left = Analyse(pcm, 1000);
    const int leftAt = left.First(0.2);
    ASSERT_GE(leftAt, 0) << "the WAV sound is heard";
    EXPECT_NEAR(left.Peak(0, leftAt + 1, 5), 0.4, 0.05);
    EXPECT_LT(left.Peak(1, 0, static_cast<int>(left.right.size())), 0.01);

    // The panned sound: on the right once the pan applies.
    const Track pan = Analyse(pcm, 1500);
    const int panAt = pan.First(0.2);
    ASSERT_GE(panAt, 0);
    EXPECT_NEAR(pan.Peak(1, panAt + 2, 5), 0.4, 0.05);
    EXPECT_LT(pan.Peak(0, panAt + 2, 5), 0.01);

    // The music: at full level until the fade, then falling, then gone before the movie.
    const Track music = Analyse(pcm, 300);
    const int musicAt = music.First(0.2);
    ASSERT_GE(musicAt, 0);
    EXPECT_LE(std::abs(musicAt - leftAt), 2) << "the music starts with the sounds";
    EXPECT_NEAR(music.Peak(0, musicAt + 8, 5), 0.4, 0.05) << "one second in, before the fade";
    const int musicEnd = music.Last(0.01);
    EXPECT_GT(musicEnd, musicAt + 25) << "it lasts until the fade (2.5 s after it starts)";
    EXPECT_LT(musicEnd, musicAt + 60) << "and the fade ends it";
    EXPECT_LT(music.Peak(0, musicEnd - 5, 5), 0.4 * 0.5) << "lower while it fades";

    // The positioned sound: without a location there is no listener to place it from: centred.
    const Track point = Analyse(pcm, 2000);
    const int pointAt = point.First(0.15);
    ASSERT_GE(pointAt, 0);
    EXPECT_GT(pointAt, leftAt + 10);
    EXPECT_NEAR(point.Peak(0, pointAt + 1, 3), point.Peak(1, pointAt + 1, 3), 0.02);

    // The movie's own sound, after the music has gone.
    const Track movie = Analyse(pcm, 700);
    const int movieAt = movie.First(0.1);
    ASSERT_GE(movieAt, 0) << "the movie's sound is heard";
    EXPECT_GT(movieAt, musicEnd);
    EXPECT_GT(movie.Max(), 0.3);
}

TEST_F(SoundAndVideo, WithoutAnAudioDeviceTheGameRunsSilentWithoutErrors)
{
    Write("test_main.lua", R"(n = 0
function Update()
    n = n + 1
    if n == 1 then
        print(format("sound key %d", PlaySound("e2e_left.wav")))
        PlayMusic("data\\music\\e2e_theme.ogg")
        PlayAvi("data\\movies\\e2e.avi")
        print(format("music %s", tostring(IsMusicPlaying())))
    elseif n == 5 then
        Exit()
    end
end
)");
    const RunResult r =
        RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, 90.0, {{"ALSOFT_DRIVERS", "none_such_driver"}});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_NE(r.log.find("no audio device"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("sound key -1"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("music nil"), std::string::npos) << r.log;
    long drawn = 0, skipped = 0;
    ASSERT_TRUE(MovieFrames(r.log, &drawn, &skipped)) << "the movie plays without its sound\n" << r.log;
    EXPECT_EQ(drawn + skipped, 25);
}

TEST_F(SoundAndVideo, TheDemoPlaysItsMusicAndSounds)
{
    ASSERT_TRUE(fs::exists(dir / "data/music/demo_theme.ogg")) << "made at build time by make_demo_sounds";
    Write("test_main.lua", R"(dofile("data\\lua_scripts\\showcase.lua")
local demoUpdate = Update
function Update()
    demoUpdate()
    if currentTime >= 4 then Exit() end
end
)");
    for (const bool device : {true, false}) {
        fs::remove(dir / "device_output.wav");
        const std::map<std::string, std::string> env =
            device ? std::map<std::string, std::string>{{"ALSOFT_CONF", (dir / "alsoft_e2e.conf").string()},
                                                        {"ALSOFT_DRIVERS", "wave"}}
                   : std::map<std::string, std::string>{{"ALSOFT_DRIVERS", "none_such_driver"}};
        const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, 90.0, env);
        ASSERT_FALSE(r.timedOut) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
        EXPECT_EQ(r.log.find("not found"), std::string::npos) << r.log;
        if (!device) {
            EXPECT_NE(r.log.find("no audio device"), std::string::npos) << r.log;
            continue;
        }
        const auto pcm = ReadStereo16(testutil::ReadFile(dir / "device_output.wav"));
        ASSERT_GT(pcm.size(), static_cast<std::size_t>(3 * kRate * 2));
        // The tune's first bass note (C3) and the beacon's beep at 3 s (C6, a short one) are heard.
        EXPECT_GT(Analyse(pcm, 130.81).Max(), 0.02) << "the music";
        EXPECT_GT(Analyse(pcm, 1046.5).Max(), 0.005) << "the beep";
    }
}

} // namespace
