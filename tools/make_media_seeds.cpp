// Writes small seed corpora for the sound and video fuzz targets (wave_file, ogg, avi) into
// <out>/<target>/, made from code:
//   build/tools/make_media_seeds /tmp/seeds
//   build-fuzz/fuzz/fuzz_avi /tmp/seeds/avi -max_total_time=60
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/media/MediaWriters.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_media_seeds <output directory>\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const auto tone = [](double seconds, int rate) { return media::Sine(440, seconds, rate, 0.5); };
    bool ok = true;
    auto put = [&](const std::string& target, const std::string& name, const std::string& bytes) {
        ok = media::WriteBytes((out / target / name).string(), bytes) && ok;
    };

    put("wave_file", "mono16.wav", media::MakeWav16(1, 8000, media::ToPcm16(tone(0.05, 8000))));
    put("wave_file", "stereo8.wav", media::MakeWav8(2, 8000, media::ToPcm8(tone(0.05, 8000))));
    put("wave_file", "chunks.wav",
        media::MakeWav(1, 8000, 16, std::string(64, '\1'), {{"LIST", "odd"}, {"fact", "1234"}}));

    put("ogg", "mono.ogg", media::MakeOggVorbis(1, 8000, tone(0.2, 8000), 0.0f));
    put("ogg", "stereo.ogg", media::MakeOggVorbis(2, 11025, media::Stereo(tone(0.2, 11025), tone(0.2, 11025)), 0.0f));
    put("ogg", "empty.ogg", media::MakeOggVorbis(1, 8000, {}, 0.0f));

    media::AviSpec spec;
    spec.width = 16;
    spec.height = 12;
    spec.frames = 3;
    spec.picture = [](int i, std::vector<std::uint32_t>& px) {
        for (std::size_t k = 0; k < px.size(); ++k) px[k] = static_cast<std::uint32_t>(k * 0x10203 + i * 0x40);
    };
    std::string error;
    auto avi = [&](const std::string& name, const media::AviSpec& s) {
        const std::filesystem::path p = out / "avi" / name;
        ok = media::WriteAvi(p.string(), s, &error) && ok;
    };
    avi("raw.avi", spec);
    media::AviSpec sound = spec;
    sound.audioChannels = 1;
    sound.audioRate = 8000;
    sound.audioBits = 8;
    sound.audio = tone(0.1, 8000);
    avi("sound8.avi", sound);
    media::AviSpec paletted = spec;
    paletted.palette = true;
    paletted.picture = [](int i, std::vector<std::uint32_t>& px) {
        for (std::size_t k = 0; k < px.size(); ++k)
            px[k] = (k + static_cast<std::size_t>(i)) % 2 ? 0xFF0000u : 0x0000FFu;
    };
    avi("pal8.avi", paletted);
    media::AviSpec jpeg = spec;
    jpeg.videoCodec = "mjpeg";
    avi("mjpeg.avi", jpeg);
    // Found: FFmpeg's picture converters write whole groups of pixels, past the end of a picture
    // of exactly width x height (40 bytes past this one, 4:2:0 at 6 x 4).
    media::AviSpec narrow = jpeg;
    narrow.width = 6;
    narrow.height = 4;
    avi("mjpeg_narrow.avi", narrow);
    // Another decoder and the other sound format: 16-bit stereo.
    media::AviSpec mpeg4 = spec;
    mpeg4.videoCodec = "mpeg4";
    mpeg4.audioChannels = 2;
    mpeg4.audioRate = 11025;
    mpeg4.audio = media::Stereo(tone(0.1, 11025), tone(0.1, 11025));
    avi("mpeg4_stereo16.avi", mpeg4);
    // Found: MPEG audio that goes from stereo to mono between two frames had the resampler made
    // for the first read a second plane the later ones lack (a crash in FFmpeg).
    media::AviSpec switching = spec;
    switching.frames = 10;
    switching.audioCodec = "mp2";
    switching.audioChannels = 2;
    switching.audioRate = 22050;
    switching.audio = media::Stereo(tone(0.4, 22050), tone(0.4, 22050));
    switching.audioSwitchAt = 4 * 1152;
    avi("mp2_to_mono.avi", switching);
    if (!ok) {
        std::fprintf(stderr, "make_media_seeds: %s\n", error.empty() ? "cannot write the seeds" : error.c_str());
        return 1;
    }
    return 0;
}
