// Fuzz target for the AVI open path of the movie player: the input is a movie file's bytes. The
// decoder either refuses them with a reason or opens them, and then its picture size, rate and
// sound format are ones the player can use, every picture fills exactly width x height pixels,
// and sound comes in whole sample frames; pictures and sound both end within a bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/io/Stream.h"
#include "sound/AviDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto video = std::make_unique<FileStream>();
    auto audio = std::make_unique<FileStream>();
    video->OpenMemory(data, size);
    audio->OpenMemory(data, size);
    AviDecoder decoder;
    std::string error;
    if (!decoder.Open(std::move(video), std::move(audio), &error)) {
        if (decoder.IsOpen() || error.empty()) std::abort();
        return 0;
    }
    const int w = decoder.Width(), h = decoder.Height();
    if (w < 1 || h < 1 || w > AviDecoder::kMaxSide || h > AviDecoder::kMaxSide) std::abort();
    if (!(decoder.FramesPerSecond() > 0.0 && decoder.FramesPerSecond() <= 1000.0)) std::abort();
    for (int i = 0; i < 8; ++i) {
        if (!decoder.NextFrame(i % 2 == 0)) break;
        if (decoder.Pixels().size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) std::abort();
    }
    if (decoder.HasAudio()) {
        if (!decoder.AudioFormat().Playable()) std::abort();
        const std::uint32_t block = decoder.AudioFormat().BlockAlign();
        std::vector<std::uint8_t> buffer(4096);
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t got = decoder.ReadAudio(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
            if (got % block != 0 || got > buffer.size()) std::abort();
            if (got < buffer.size() - buffer.size() % block) break;
        }
    }
    return 0;
}
