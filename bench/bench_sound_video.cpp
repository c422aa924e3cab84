// The 2D mixer and the AVI decode, each against a floor measured in the same run.
//
// Mixer: N channels (half 44100 Hz stereo, half 22050 Hz mono, which the mixer interpolates)
// looping at their own volume and pan, mixed for one second of output in the engine's 1024-frame
// steps. The floor is a plain loop per channel doing the same work: the same looping 16-bit
// samples stepped through at their rate in 32.32 fixed point, interpolated linearly (the 22050 Hz
// ones), scaled by
// the same volume and pan gains into a stereo float sum, rounded and saturated to 16 bits.
// Counters: channels mixed per second of audio per second of time (how many such channels one
// core keeps up with in real time), and the ratio of the mixer's time to the floor's.
//
// AviDecode: a 320 x 240 MPEG-4 movie of 100 frames at 25 per second with 16-bit stereo sound.
// Ours: AviDecoder opening it through our streams, every picture converted to 32-bit pixels and
// all the sound read. The floor: FFmpeg alone on the same file (open, decode every packet of
// both streams, nothing converted). Counters: milliseconds per frame for both and the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "core/io/Stream.h"
#include "sound/AviDecoder.h"
#include "sound/MixBuffer.h"
#include "sound/SoundUnits.h"
#include "tools/media/MediaWriters.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

constexpr std::uint32_t kStep = 1024;

// The mixer's floor: one looping 16-bit channel added into a stereo float sum by a plain loop,
// stepping through it at its rate in 32.32 fixed point, interpolating linearly between frames
// (not at the output rate, where every step is a whole frame) and scaled by its left and right
// gains.
struct FloorChannel {
    std::vector<std::int16_t> samples;
    std::uint32_t frames = 0;
    int channels = 1;
    std::uint64_t position = 0, step = 0;
    float left = 1.0f, right = 1.0f;
};

template <int Channels, bool Interpolate>
void FloorMix(FloorChannel& c, float* stereo, std::uint32_t frames)
{
    const std::int16_t* data = c.samples.data();
    const std::uint64_t end = static_cast<std::uint64_t>(c.frames) << 32;
    std::uint64_t position = c.position;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint32_t f0 = static_cast<std::uint32_t>(position >> 32);
        float l = data[f0 * Channels], r = data[f0 * Channels + Channels - 1];
        if constexpr (Interpolate) {
            const std::uint32_t f1 = f0 + 1 < c.frames ? f0 + 1 : 0;
            const float t = static_cast<float>(static_cast<std::uint32_t>(position)) * (1.0f / 4294967296.0f);
            const float l1 = data[f1 * Channels], r1 = data[f1 * Channels + Channels - 1];
            l += (l1 - l) * t;
            r += (r1 - r) * t;
        }
        stereo[2 * i] += l * c.left;
        stereo[2 * i + 1] += r * c.right;
        position += c.step;
        if (position >= end) position -= end;
    }
    c.position = position;
}

void Mixer(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    SoftMixer mixer;
    std::vector<std::unique_ptr<MixBuffer>> buffers;
    for (int i = 0; i < channels; ++i) {
        const PcmFormat f = i % 2 ? PcmFormat{1, 22050, 16} : PcmFormat{2, 44100, 16};
        auto b = std::make_unique<MixBuffer>(mixer, f, f.BytesPerSec());
        for (std::uint32_t k = 0; k < b->Size(); ++k) b->Data()[k] = static_cast<std::uint8_t>(k * 37 + i);
        b->SetVolume(-100 * i);
        b->SetPan(i * 300 - 4000);
        b->Play(true);
        buffers.push_back(std::move(b));
    }
    std::vector<std::int16_t> out(kStep * 2);
    const std::uint32_t steps = SoftMixer::kOutputRate / kStep; // about one second
    const double audioSeconds = static_cast<double>(steps * kStep) / SoftMixer::kOutputRate;

    // The floor's input: each channel's samples, rate step, and left and right gains (volume
    // times pan), the same as the buffers'.
    std::vector<FloorChannel> sources;
    for (int i = 0; i < channels; ++i) {
        const MixBuffer& b = *buffers[static_cast<std::size_t>(i)];
        FloorChannel c;
        c.channels = b.Format().channels;
        c.frames = b.Size() / b.Format().BlockAlign();
        c.samples.resize(static_cast<std::size_t>(c.frames) * c.channels);
        std::memcpy(c.samples.data(), b.Data(), c.samples.size() * sizeof(std::int16_t));
        c.step = (static_cast<std::uint64_t>(b.Format().samplesPerSec) << 32) / SoftMixer::kOutputRate;
        const float gain = VolumeToGain(-100 * i);
        const PanGains pan = PanToGains(i * 300 - 4000);
        c.left = gain * pan.left;
        c.right = gain * pan.right;
        sources.push_back(std::move(c));
    }
    std::vector<float> sum(kStep * 2);

    double ours = 0, floor = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            std::lock_guard<std::recursive_mutex> lock(mixer.Lock());
            for (std::uint32_t s = 0; s < steps; ++s) mixer.Mix(out.data(), kStep);
        }
        benchmark::DoNotOptimize(out.data());
        auto t1 = Clock::now();
        for (std::uint32_t s = 0; s < steps; ++s) {
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (FloorChannel& c : sources) {
                // A channel at the output rate has whole-frame steps: nothing to interpolate.
                const bool whole = c.step == std::uint64_t{1} << 32;
                if (c.channels == 2)
                    whole ? FloorMix<2, false>(c, sum.data(), kStep) : FloorMix<2, true>(c, sum.data(), kStep);
                else
                    whole ? FloorMix<1, false>(c, sum.data(), kStep) : FloorMix<1, true>(c, sum.data(), kStep);
            }
            for (std::size_t k = 0; k < sum.size(); ++k)
                out[k] = static_cast<std::int16_t>(std::clamp(std::nearbyint(sum[k]), -32768.0f, 32767.0f));
            benchmark::DoNotOptimize(out.data());
        }
        auto t2 = Clock::now();
        ours += Seconds(t0, t1);
        floor += Seconds(t1, t2);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["channels_per_cpu_second"] = channels * audioSeconds * n / ours;
    state.counters["mix_ms_per_audio_second"] = ours / n / audioSeconds * 1e3;
    state.counters["floor_ms_per_audio_second"] = floor / n / audioSeconds * 1e3;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(Mixer)->Arg(3)->Arg(8)->Arg(31)->Unit(benchmark::kMillisecond);

// FFmpeg alone: every packet of the file decoded, nothing converted. Returns the frames decoded.
int DecodeWithFFmpeg(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 0;
    std::vector<AVCodecContext*> codecs(format->nb_streams, nullptr);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodec* c = avcodec_find_decoder(format->streams[i]->codecpar->codec_id);
        if (!c) continue;
        codecs[i] = avcodec_alloc_context3(c);
        avcodec_parameters_to_context(codecs[i], format->streams[i]->codecpar);
        codecs[i]->thread_count = 1;
        avcodec_open2(codecs[i], c, nullptr);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int frames = 0;
    auto drain = [&](AVCodecContext* c) {
        while (avcodec_receive_frame(c, frame) == 0)
            if (c->codec_type == AVMEDIA_TYPE_VIDEO) ++frames;
    };
    while (av_read_frame(format, packet) >= 0) {
        AVCodecContext* c = codecs[static_cast<std::size_t>(packet->stream_index)];
        if (c && avcodec_send_packet(c, packet) >= 0) drain(c);
        av_packet_unref(packet);
    }
    for (AVCodecContext* c : codecs) {
        if (!c) continue;
        avcodec_send_packet(c, nullptr);
        drain(c);
        avcodec_free_context(&c);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return frames;
}

int DecodeWithPlayer(const std::string& bytes)
{
    auto video = std::make_unique<FileStream>();
    auto audio = std::make_unique<FileStream>();
    video->OpenMemory(bytes.data(), bytes.size());
    audio->OpenMemory(bytes.data(), bytes.size());
    AviDecoder decoder;
    if (!decoder.Open(std::move(video), std::move(audio), nullptr)) return 0;
    int frames = 0;
    while (decoder.NextFrame(true)) ++frames;
    std::vector<std::uint8_t> sound(65536);
    while (decoder.ReadAudio(sound.data(), static_cast<std::uint32_t>(sound.size())) > 0) {}
    return frames;
}

void AviDecode(benchmark::State& state)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "kesh_bench_movie.avi";
    media::AviSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.frames = 100;
    spec.framesPerSecond = 25;
    spec.videoCodec = "mpeg4";
    spec.picture = [](int i, std::vector<std::uint32_t>& px) {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                px[static_cast<std::size_t>(y) * 320 + x] =
                    static_cast<std::uint32_t>(((x + i * 3) & 0xff) << 16 | ((y + i) & 0xff) << 8 | ((x ^ y) & 0xff));
    };
    spec.audioChannels = 2;
    spec.audioRate = 44100;
    spec.audio = media::Stereo(media::Sine(440, 4.0, 44100, 0.4), media::Sine(660, 4.0, 44100, 0.4));
    std::string error;
    if (!media::WriteAvi(path.string(), spec, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::string bytes;
    {
        FileStream f;
        f.OpenEnginePath(path.string().c_str());
        bytes = f.ReadAll();
    }
    double ours = 0, floor = 0;
    int frames = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        frames = DecodeWithPlayer(bytes);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(DecodeWithFFmpeg(path.string()));
        auto t2 = Clock::now();
        ours += Seconds(t0, t1);
        floor += Seconds(t1, t2);
    }
    std::filesystem::remove(path);
    const double n = static_cast<double>(state.iterations()) * std::max(frames, 1);
    state.counters["frames"] = frames;
    state.counters["ours_ms_per_frame"] = ours / n * 1e3;
    state.counters["ffmpeg_ms_per_frame"] = floor / n * 1e3;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(AviDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
