// What OpenAL-soft's wave backend wrote during a game run: the PCM of its 16-bit stereo WAV file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace e2e {

// The PCM of a 16-bit stereo WAV file; the data chunk may claim more than is there (a writer
// that was not closed).
inline std::vector<std::int16_t> ReadStereo16(const std::string& bytes)
{
    std::vector<std::int16_t> out;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        std::uint32_t size = 0;
        for (int i = 0; i < 4; ++i)
            size |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 4 + i])) << (8 * i);
        if (id == "data") {
            const std::size_t n = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
            out.resize(n);
            std::memcpy(out.data(), bytes.data() + at + 8, n * 2);
            return out;
        }
        at += 8 + size + (size & 1u);
    }
    return out;
}

} // namespace e2e
