// OggDecoder: an Ogg Vorbis stream decoded to 16-bit signed little-endian PCM through vorbisfile,
// reading from one of our streams (a pak file, or a block of memory).
//
// Open refuses a stream that is not Ogg Vorbis or has other than one or two channels, with the
// reason. Read returns the bytes decoded, 0 at the end of the stream and a negative vorbisfile
// code on a decoder error; a later link of a chained file whose channels or rate differ from the
// first is treated as the end of the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <vorbis/vorbisfile.h>

class Stream;

class OggDecoder {
public:
    OggDecoder() = default;
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // Takes the stream over. False with the reason in Error().
    bool Open(std::unique_ptr<Stream> stream);
    void Close();
    bool IsOpen() const { return open_; }

    int Channels() const { return channels_; }
    long Rate() const { return rate_; }
    // Up to `length` bytes (whole sample frames) of PCM.
    long Read(std::uint8_t* destination, std::uint32_t length);
    // Back to the first sample; false when the stream cannot seek there.
    bool SeekStart();
    const std::string& Error() const { return error_; }

private:
    std::unique_ptr<Stream> stream_;
    OggVorbis_File file_{};
    bool open_ = false;
    int channels_ = 0;
    long rate_ = 0;
    int link_ = 0;
    std::string error_;
};
