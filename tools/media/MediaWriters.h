// Writers of the media files the tests, the benchmarks and the demo data need, made from code:
// RIFF/WAVE files (with any chunks around the data), Ogg Vorbis streams (libvorbisenc) and AVI
// movies (FFmpeg's encoders and AVI muxer), plus a few synthesised signals.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace media {

// ------------------------------------------------------------------ signals
// A sine of `seconds` at `frequency` Hz, amplitude 0..1, mono.
std::vector<float> Sine(double frequency, double seconds, int rate, double amplitude);
// Interleaves two mono signals of equal length into stereo.
std::vector<float> Stereo(const std::vector<float>& left, const std::vector<float>& right);
// Floats in -1..1 to 16-bit samples, and to 8-bit unsigned samples.
std::vector<std::int16_t> ToPcm16(const std::vector<float>& samples);
std::vector<std::uint8_t> ToPcm8(const std::vector<float>& samples);

// ------------------------------------------------------------------ WAV
struct WavChunk {
    std::string id; // four characters
    std::string bytes;
};
// A RIFF/WAVE file: a "fmt " chunk of tag 1 (16 bytes) and a "data" chunk with the bytes, with
// extra chunks before the data (odd sizes get their pad byte).
std::string MakeWav(int channels, int rate, int bits, const std::string& data,
                    const std::vector<WavChunk>& before = {});
std::string MakeWav16(int channels, int rate, const std::vector<std::int16_t>& samples,
                      const std::vector<WavChunk>& before = {});
std::string MakeWav8(int channels, int rate, const std::vector<std::uint8_t>& samples);

// ------------------------------------------------------------------ Ogg Vorbis
// Encodes interleaved float samples (-1..1) at quality -0.1..1; empty on failure.
std::string MakeOggVorbis(int channels, int rate, const std::vector<float>& interleaved, float quality = 0.4f);

// ------------------------------------------------------------------ AVI
struct AviSpec {
    int width = 64;
    int height = 48;
    int framesPerSecond = 25;
    int frames = 10;
    // Fills one frame: width x height pixels 0xRRGGBB, row 0 at the top.
    std::function<void(int frame, std::vector<std::uint32_t>& pixels)> picture;
    // Audio: none when channels is 0. Samples interleaved, 8- or 16-bit PCM.
    int audioChannels = 0;
    int audioRate = 22050;
    int audioBits = 16;
    std::vector<float> audio;
    // "pcm" (as audioBits says) or "mp2" (MPEG audio layer 2, in frames of 1152 samples; a last
    // part shorter than that is left out).
    std::string audioCodec = "pcm";
    // mp2 only: the sample frame from which on the sound is encoded with the other number of
    // channels (one and two swap), as MPEG audio may change from one frame to the next; 0 never.
    std::size_t audioSwitchAt = 0;
    // "rawvideo" (exact colours), "mjpeg" or "mpeg4".
    std::string videoCodec = "rawvideo";
    // rawvideo only: true stores palette indices (PAL8, at most 256 colours over the whole movie,
    // the palette in the header) instead of BGR24.
    bool palette = false;
};
// Writes the movie to path; false (with the reason in *error) when FFmpeg cannot.
bool WriteAvi(const std::string& path, const AviSpec& spec, std::string* error);

// Writes bytes to a file (creating its directories); false on failure.
bool WriteBytes(const std::string& path, const std::string& bytes);
// Writes non-empty bytes beside path and renames them over it, so a reader never sees half a
// file; false when there are no bytes or either step fails.
bool ReplaceFile(const std::string& path, const std::string& bytes);

} // namespace media
