// AviDecoder: the pictures and the sound of an AVI movie, decoded with FFmpeg, without a device.
//
// The video and the audio are read by two readers of the same file (each its own stream), so
// either can run ahead of the other as the AVI layout allows, the way the movie's streams were
// read one by one. Only the AVI demuxer is used (no probing of other formats, no other file or
// protocol opened from inside the movie). Pictures come out as 32-bit pixels 0xAARRGGBB (alpha
// 0xFF) in the movie's own size, whatever the codec and its palette; sound comes out as 8- or
// 16-bit PCM (8-bit when the movie's sound is 8-bit) in one or two channels at the movie's rate.
//
// Failure: Open refuses a file without a decodable video stream, or with a picture larger than
// 8192 x 8192, with the reason. Sound that cannot be decoded makes a movie without sound. A frame
// that cannot be decoded ends the pictures; sound that cannot be decoded ends the sound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/MixBuffer.h"

class Stream;

class AviDecoder {
public:
    static constexpr int kMaxSide = 8192;

    AviDecoder();
    ~AviDecoder();
    AviDecoder(const AviDecoder&) = delete;
    AviDecoder& operator=(const AviDecoder&) = delete;

    // video reads the pictures; audio (another stream over the same bytes, or null) the sound.
    bool Open(std::unique_ptr<Stream> video, std::unique_ptr<Stream> audio, std::string* error);
    void Close();
    bool IsOpen() const;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Frames per second: the video's rate over its scale.
    double FramesPerSecond() const { return framesPerSecond_; }
    // Frames the header announces (0 when it does not say).
    std::int64_t FrameCount() const { return frameCount_; }

    // Decodes the next picture; with convert, also into Pixels(). False at the end of the
    // pictures or when a frame cannot be decoded.
    bool NextFrame(bool convert);
    const std::vector<std::uint32_t>& Pixels() const { return pixels_; }

    bool HasAudio() const;
    const PcmFormat& AudioFormat() const { return audioFormat_; }
    // Up to `bytes` bytes of sound (whole sample frames); fewer only at the end of the sound.
    std::uint32_t ReadAudio(std::uint8_t* destination, std::uint32_t bytes);

private:
    struct Reader;
    bool OpenAudio(std::unique_ptr<Stream> stream);
    bool DecodeAudioPacket();
    bool MakeResampler(const struct AVFrame& frame);
    // Resamples into the queue; no input drains what the resampler holds. False ends the sound.
    bool Resample(std::uint8_t* const* in, int samples);

    std::unique_ptr<Reader> video_;
    std::unique_ptr<Reader> audio_;
    // The converted picture, in a frame FFmpeg allocates with the padding its converters need:
    // they write whole groups of pixels, past the end of a row of width x 4 bytes and past the
    // last row. Pixels() gets its rows.
    struct AVFrame* picture_ = nullptr;
    struct SwsContext* scaler_ = nullptr;
    struct SwrContext* resampler_ = nullptr;
    // The input the resampler was made for: sample format, rate and channels of the frames.
    int resampledFormat_ = -1;
    int resampledRate_ = 0;
    int resampledChannels_ = 0;
    int width_ = 0;
    int height_ = 0;
    double framesPerSecond_ = 0;
    std::int64_t frameCount_ = 0;
    std::vector<std::uint32_t> pixels_;
    PcmFormat audioFormat_;
    std::vector<std::uint8_t> audioFifo_;
    std::size_t audioRead_ = 0;
    bool audioEnded_ = false;
};
