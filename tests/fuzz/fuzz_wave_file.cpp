// Fuzz target for the WAV reader: the input is a sample file's bytes. The reader either refuses
// them with a reason and keeps nothing, or takes them, and then its format record is whole, its
// data lies inside the input, reading hands out exactly the data size in pieces, and a rewind
// reads the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/io/Stream.h"
#include "sound/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto stream = std::make_unique<FileStream>();
    stream->OpenMemory(data, size);
    WaveFile wave;
    if (wave.OpenStream(std::move(stream)) != kSndOk) {
        if (wave.IsOpen() || wave.Format() || wave.Error().empty()) std::abort();
        return 0;
    }
    const WaveFormat* f = wave.Format();
    if (!f || f->bytes.size() < 18 || f->bytes.size() != 18u + (f->Tag() == kWaveFormatPcm ? 0u : f->ExtraSize()))
        std::abort();
    if (wave.DataSize() > size) std::abort();

    std::vector<std::uint8_t> first, piece(997);
    for (;;) {
        std::uint32_t got = 0;
        if (wave.Read(static_cast<std::uint32_t>(piece.size()), piece.data(), &got) != kSndOk) std::abort();
        if (got == 0) break;
        first.insert(first.end(), piece.begin(), piece.begin() + got);
        if (first.size() > wave.DataSize()) std::abort();
    }
    if (first.size() != wave.DataSize()) std::abort();
    if (wave.Rewind() != kSndOk) std::abort();
    std::vector<std::uint8_t> again(first.size() + 1);
    std::uint32_t got = 0;
    if (wave.Read(static_cast<std::uint32_t>(again.size()), again.data(), &got) != kSndOk) std::abort();
    if (got != first.size() || !std::equal(first.begin(), first.end(), again.begin())) std::abort();
    return 0;
}
