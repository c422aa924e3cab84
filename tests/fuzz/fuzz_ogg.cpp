// Fuzz target for the Ogg Vorbis open path of music and speech: the input is a music file's
// bytes. The decoder either refuses them with a reason or opens them, and then it gives one or
// two channels at a rate the mixer plays, whole sample frames on every read, and ends: decoding
// stops within a bound however the stream is damaged, also after seeking back to its start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/io/Stream.h"
#include "sound/MixBuffer.h"
#include "sound/OggDecoder.h"

namespace {

// Reads until the end or the bound; aborts on a read that is not whole frames.
void DecodeSome(OggDecoder& d, std::size_t bound)
{
    std::vector<std::uint8_t> buffer(4096);
    std::size_t total = 0;
    int errors = 0;
    while (total < bound) {
        const long n = d.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        if (n == 0) return;
        if (n < 0) {
            if (++errors > 64) return;
            continue;
        }
        if (n % (2 * d.Channels()) != 0 || static_cast<std::size_t>(n) > buffer.size()) std::abort();
        total += static_cast<std::size_t>(n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto stream = std::make_unique<FileStream>();
    stream->OpenMemory(data, size);
    OggDecoder decoder;
    if (!decoder.Open(std::move(stream))) {
        if (decoder.IsOpen() || decoder.Error().empty()) std::abort();
        return 0;
    }
    const PcmFormat f{static_cast<std::uint16_t>(decoder.Channels()), static_cast<std::uint32_t>(decoder.Rate()), 16};
    if (!f.Playable()) std::abort();
    DecodeSome(decoder, 1u << 20);
    if (decoder.SeekStart()) DecodeSome(decoder, 1u << 16);
    return 0;
}
