// WaveFile: reads the sample data of a RIFF/WAVE file in pieces, for a sound channel.
//
// Open checks the RIFF header, copies the format record and finds the "data" chunk; Read then
// hands out the data bytes in order and Rewind goes back to the first one (for loops). Chunks
// are read with explicit little-endian readers; an odd-sized chunk is followed by a pad byte.
// Chunks other than "fmt " and "data" are skipped, in any order.
//
// Names: a name that does not begin with "data" (compared case-sensitively) is looked up in
// "data\sounds\"; the file is read through the pak file system and must lie inside the game or
// save directory.
//
// Failure: Open returns kSndFail for a file that is missing, outside the roots, not RIFF/WAVE,
// without a "fmt " chunk of at least 16 bytes or a "data" chunk, or whose chunks run past the end
// of the file; Error() says which. A failed open keeps nothing open and no format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/SoundFile.h"

class Stream;
class PakFile;

// The format record of a WAVE file: its 16 bytes (format tag, channels, samples per second, bytes
// per second, block align, bits per sample), a 16-bit extra size and that many extra bytes
// (18 bytes in all for PCM, with extra size 0).
struct WaveFormat {
    std::vector<std::uint8_t> bytes;

    std::uint16_t Tag() const { return U16(0); }
    std::uint16_t Channels() const { return U16(2); }
    std::uint32_t SamplesPerSec() const { return U32(4); }
    std::uint32_t AvgBytesPerSec() const { return U32(8); }
    std::uint16_t BlockAlign() const { return U16(12); }
    std::uint16_t BitsPerSample() const { return U16(14); }
    std::uint16_t ExtraSize() const { return U16(16); }
    // PCM samples: tag 1, or the extensible tag 0xFFFE with the PCM sub-format.
    bool IsPcm() const;

private:
    std::uint16_t U16(std::size_t at) const;
    std::uint32_t U32(std::size_t at) const;
};

inline constexpr std::uint16_t kWaveFormatPcm = 1;
inline constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;

// The path a sample name is opened from.
std::string WavePathForName(const char* name);

class WaveFile {
public:
    WaveFile();
    ~WaveFile();
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    // Opens the sample name (see above), then rewinds to the first data byte.
    SndResult Open(const char* name);
    // Opens a stream that is already open (tests, fuzzing); the WaveFile takes it over.
    SndResult OpenStream(std::unique_ptr<Stream> stream);
    SndResult Rewind();
    // Reads up to count data bytes into destination; *bytesRead gets how many (0 at the end of the
    // data, which is a success).
    SndResult Read(std::uint32_t count, std::uint8_t* destination, std::uint32_t* bytesRead);
    void Close();

    bool IsOpen() const { return stream_ != nullptr; }
    // Null when no file is open.
    const WaveFormat* Format() const { return format_.bytes.empty() ? nullptr : &format_; }
    // The size of the "data" chunk: the sound's length in bytes.
    std::uint32_t DataSize() const { return dataSize_; }
    // The RIFF chunk's own size field (the file's length less 8 in a well-formed file).
    std::uint32_t RiffSize() const { return riffSize_; }
    // Why the last Open failed.
    const std::string& Error() const { return error_; }

private:
    SndResult Fail(std::string why);
    SndResult ReadWaveFormat();
    SndResult SeekWaveData();

    std::unique_ptr<Stream> stream_;
    WaveFormat format_;
    std::uint32_t riffSize_ = 0;
    std::int64_t chunksEnd_ = 0;  // end of the RIFF chunk's contents within the file
    std::int64_t dataOffset_ = 0; // first data byte
    std::uint32_t dataSize_ = 0;
    std::uint32_t dataLeft_ = 0; // bytes not yet read
    std::string error_;
};
