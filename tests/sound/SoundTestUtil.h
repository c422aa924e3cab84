// Shared helpers of the sound tests: an output that mixes only when the test says so (the fake
// clock of the 2D mixer), OpenAL-soft's loopback device (renders only when asked), level and tone
// measures, and a fixture that runs the 2D sound manager without its thread in a fresh game
// directory.
#pragma once

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/engine/Console.h"
#include "core/engine/Engine.h"
#include "sound/AudioDevice.h"
#include "sound/AudioOutput.h"
#include "sound/MixBuffer.h"
#include "sound/Snd.h"
#include "sound/SoundManager.h"
#include "tools/media/MediaWriters.h"

namespace soundtest {

constexpr int kRate = 44100;
constexpr std::uint32_t kStep = 1024; // frames mixed per step of the fake clock

// Mixes exactly the frames the test allows and keeps them (interleaved left, right).
class CaptureOutput final : public AudioOutput {
public:
    std::uint32_t Feed(SoftMixer& mixer) override
    {
        if (allowed == 0) return 0;
        const std::size_t at = frames.size();
        frames.resize(at + static_cast<std::size_t>(allowed) * 2);
        mixer.Mix(frames.data() + at, allowed);
        const std::uint32_t n = allowed;
        allowed = 0;
        return n;
    }
    std::size_t FrameCount() const { return frames.size() / 2; }

    std::uint32_t allowed = 0;
    std::vector<std::int16_t> frames;
};

// The level of one channel (0 left, 1 right) of interleaved stereo over a span of frames: the
// root mean square in units of full scale.
inline double Rms(const std::vector<std::int16_t>& stereo, std::size_t first, std::size_t count, int channel)
{
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = first; i < first + count && 2 * i + 1 < stereo.size(); ++i, ++n) {
        const double v = stereo[2 * i + static_cast<std::size_t>(channel)] / 32768.0;
        sum += v * v;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// The amplitude (full scale 1) of one frequency in a span of one channel (Goertzel).
inline double ToneLevel(const std::vector<std::int16_t>& stereo, std::size_t first, std::size_t count, int channel,
                        double frequency, int rate = kRate)
{
    const double w = 2.0 * 3.141592653589793 * frequency / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    std::size_t n = 0;
    for (std::size_t i = first; i < first + count && 2 * i + 1 < stereo.size(); ++i, ++n) {
        const double s = stereo[2 * i + static_cast<std::size_t>(channel)] / 32768.0 + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    if (n == 0) return 0.0;
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(n);
}

// OpenAL-soft's loopback device at 44100 Hz, 16-bit stereo, installed as the engine's audio
// device for the life of the object.
class Loopback {
public:
    Loopback()
    {
        auto open =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!open || !render_) return;
        device_ = open(nullptr);
        if (!device_) return;
        context_ = alcCreateContext(device_, kAttributes);
        if (!context_) return;
        UseAudioDevice(device_, context_);
    }
    ~Loopback()
    {
        UseAudioDevice(nullptr, nullptr);
        alcMakeContextCurrent(nullptr);
        if (context_) alcDestroyContext(context_);
        if (device_) alcCloseDevice(device_);
    }
    Loopback(const Loopback&) = delete;
    Loopback& operator=(const Loopback&) = delete;

    bool Ok() const { return context_ != nullptr; }
    // Renders frames and appends them (interleaved stereo).
    void Render(std::uint32_t frames)
    {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(frames) * 2);
        render_(device_, out.data() + at, static_cast<ALCsizei>(frames));
    }
    std::size_t FrameCount() const { return out.size() / 2; }

    std::vector<std::int16_t> out;

private:
    static constexpr ALCint kAttributes[] = {
        ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, ALC_FREQUENCY, kRate, 0};
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    LPALCRENDERSAMPLESSOFT render_ = nullptr;
};

// The 2D sound side run by the test: a fresh game directory as the working directory, the
// manager without its thread, mixing into a CaptureOutput step by step.
class SndFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        console.Init(256, 65536);
        console.Clear();
        gameTime = 100.0;
        ResetGlobals();
    }
    void TearDown() override
    {
        SndShutdown();
        SndSetOptions(SndOptions{});
        ResetGlobals();
    }
    static void ResetGlobals()
    {
        soundEnabled = true;
        musicEnabled = true;
        soundGlobalVolume = 0;
        swapStereo = false;
    }

    // Starts the manager on the capture output (or on output when given).
    void Start(int channels = 3, bool music = true, AudioOutput* output = nullptr)
    {
        SndSetOptions(SndOptions{false, output ? output : &capture});
        ASSERT_TRUE(SndInit(nullptr, nullptr, music, channels));
    }

    // Steps of 1024 frames: mix, serve the notifications, advance game time, run the per-frame
    // update. Returns the index of the first frame mixed.
    std::size_t Run(double seconds)
    {
        const std::size_t first = capture.FrameCount();
        const auto steps = static_cast<int>(std::ceil(seconds * kRate / kStep));
        for (int i = 0; i < steps; ++i) Step();
        return first;
    }
    void Step()
    {
        capture.allowed = kStep;
        SndPump();
        gameTime += static_cast<double>(kStep) / kRate;
        SndUpdate();
    }
    static std::size_t Frames(double seconds) { return static_cast<std::size_t>(seconds * kRate); }

    // Writes a sound file into the game directory (a data path with backslashes).
    void File(const std::string& dataPath, const std::string& bytes)
    {
        std::string p = dataPath;
        for (char& c : p)
            if (c == '\\') c = '/';
        testutil::WriteFile(dir / p, bytes);
    }
    // A mono 16-bit tone at 44100 Hz in data\sounds\<name>.
    void Tone(const std::string& name, double frequency, double seconds, double amplitude = 0.5)
    {
        File("data\\sounds\\" + name,
             media::MakeWav16(1, kRate, media::ToPcm16(media::Sine(frequency, seconds, kRate, amplitude))));
    }
    // A mono Ogg Vorbis tone at 44100 Hz at the path.
    void OggTone(const std::string& path, double frequency, double seconds, double amplitude = 0.5)
    {
        File(path, media::MakeOggVorbis(1, kRate, media::Sine(frequency, seconds, kRate, amplitude)));
    }
    // The newest console line.
    static std::string LastConsoleLine()
    {
        const char* l = console.Output().Get(0);
        return l ? l : "";
    }

    testutil::TempDir dir;
    testutil::ScopedCwd cwd{dir.path()};
    CaptureOutput capture;
};

} // namespace soundtest
