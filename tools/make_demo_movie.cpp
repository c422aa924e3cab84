// Makes the game's intro movie from code: four seconds of drawn frames (a dawn over the moor: the
// sky brightens, the stars fade, the sun climbs behind the hills and the title appears) with a
// rising chord as its sound, written as an AVI into the data directory given as the only
// argument; its last frame is also the loading screen the engine shows while a game starts:
//   make_demo_movie data   ->   data/movies/intro.avi, data/bitmap/load_screen.tga
// The movie is 2:1, the shape of the band the engine plays intro movies in. Each file is written
// beside its place and renamed over it, so a reader never sees half a file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/media/MediaWriters.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 160;
constexpr int kFramesPerSecond = 25;
constexpr int kFrames = 4 * kFramesPerSecond;
constexpr int kRate = 22050;
constexpr double kTwoPi = 6.283185307179586;

std::uint32_t Rgb(double r, double g, double b)
{
    auto c = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
    return (c(r) << 16) | (c(g) << 8) | c(b);
}

// The title's letters, 5 x 7 cells each, a row per string from the top.
struct Glyph {
    char letter;
    const char* rows[7];
};
// clang-format off
const Glyph kGlyphs[] = {
    {'D', {"1110.", "1..1.", "1...1", "1...1", "1...1", "1..1.", "1110."}},
    {'R', {"1111.", "1...1", "1...1", "1111.", "1.1..", "1..1.", "1...1"}},
    {'I', {"111..", ".1...", ".1...", ".1...", ".1...", ".1...", "111.."}},
    {'F', {"11111", "1....", "1....", "1111.", "1....", "1....", "1...."}},
    {'T', {"11111", "..1..", "..1..", "..1..", "..1..", "..1..", "..1.."}},
    {'M', {"1...1", "11.11", "1.1.1", "1.1.1", "1...1", "1...1", "1...1"}},
    {'O', {".111.", "1...1", "1...1", "1...1", "1...1", "1...1", ".111."}},
};
// clang-format on

const Glyph* FindGlyph(char c)
{
    for (const Glyph& g : kGlyphs)
        if (g.letter == c) return &g;
    return nullptr;
}

// Height of the hills at column x, in pixels from the bottom.
double HillHeight(int x) { return 28.0 + 10.0 * std::sin(x * 0.021) + 6.0 * std::sin(x * 0.057 + 1.3); }

void DrawFrame(int frame, std::vector<std::uint32_t>& pixels)
{
    const double t = static_cast<double>(frame) / (kFrames - 1); // 0..1 over the movie
    const double sunX = kWidth * 0.62, sunY = kHeight - 20.0 - 70.0 * t, sunRadius = 16.0;
    for (int y = 0; y < kHeight; ++y) {
        const double v = static_cast<double>(y) / kHeight; // 0 at the top
        for (int x = 0; x < kWidth; ++x) {
            // The sky: night blue at the top, dawn orange near the horizon, brighter over time.
            double r = 0.05 + (0.85 * v) * t, g = 0.05 + (0.45 * v) * t, b = 0.18 + 0.2 * (1.0 - v) * t;
            // Stars, fading with the dawn.
            const unsigned hash = static_cast<unsigned>(x * 73856093u ^ y * 19349663u);
            if (hash % 211 == 0 && v < 0.6) {
                const double s = (1.0 - t) * (0.6 + 0.4 * std::sin(frame * 0.3 + hash % 7));
                r += s, g += s, b += s;
            }
            // The sun, with a soft glow around it.
            const double d = std::hypot(x - sunX, y - sunY);
            if (d < sunRadius) {
                r = 1.0, g = 0.85, b = 0.45;
            } else if (d < sunRadius * 3.0) {
                const double glow = 0.35 * (1.0 - (d - sunRadius) / (sunRadius * 2.0));
                r += glow, g += glow * 0.6;
            }
            // The hills in front of it.
            if (kHeight - y < HillHeight(x)) r = 0.04 + 0.05 * t, g = 0.07 + 0.08 * t, b = 0.05 + 0.04 * t;
            pixels[static_cast<std::size_t>(y) * kWidth + x] = Rgb(r, g, b);
        }
    }
    // The title fades in over the second half.
    const double titleAlpha = std::clamp((t - 0.45) / 0.4, 0.0, 1.0);
    if (titleAlpha <= 0.0) return;
    const std::string title = "DRIFTMOOR";
    const int cell = 3, advance = 6 * cell;
    const int left = (kWidth - static_cast<int>(title.size()) * advance) / 2, top = 30;
    for (std::size_t i = 0; i < title.size(); ++i) {
        const Glyph* glyph = FindGlyph(title[i]);
        if (!glyph) continue;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5 && glyph->rows[row][col]; ++col) {
                if (glyph->rows[row][col] != '1') continue;
                for (int dy = 0; dy < cell; ++dy)
                    for (int dx = 0; dx < cell; ++dx) {
                        const int x = left + static_cast<int>(i) * advance + col * cell + dx;
                        const int y = top + row * cell + dy;
                        std::uint32_t& p = pixels[static_cast<std::size_t>(y) * kWidth + x];
                        const double under[3] = {((p >> 16) & 0xff) / 255.0, ((p >> 8) & 0xff) / 255.0,
                                                 (p & 0xff) / 255.0};
                        p = Rgb(under[0] + (1.0 - under[0]) * titleAlpha, under[1] + (0.9 - under[1]) * titleAlpha,
                                under[2] + (0.6 - under[2]) * titleAlpha);
                    }
            }
    }
}

// A chord that swells as the sun rises: root, fifth and octave, each entering a little later.
std::vector<float> Sound()
{
    const auto count = static_cast<std::size_t>(4.0 * kRate);
    std::vector<float> out(count, 0.0f);
    const double notes[3] = {130.81, 196.0, 261.63};
    for (int n = 0; n < 3; ++n)
        for (std::size_t i = static_cast<std::size_t>(n * 0.6 * kRate); i < count; ++i) {
            const double s = static_cast<double>(i) / kRate;
            const double swell = std::min(1.0, (s - n * 0.6) / 1.2) * std::min(1.0, (4.0 - s) / 0.4);
            out[i] += static_cast<float>(0.15 * swell * std::sin(kTwoPi * notes[n] * s));
        }
    return out;
}

// An uncompressed 24-bit TGA of the pixels (row 0 at the top), written bottom row first.
std::string Tga(int w, int h, const std::vector<std::uint32_t>& pixels)
{
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = static_cast<char>(w & 0xff), out[13] = static_cast<char>(w >> 8);
    out[14] = static_cast<char>(h & 0xff), out[15] = static_cast<char>(h >> 8);
    out[16] = 24;
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * w + x];
            out += static_cast<char>(p & 0xff);
            out += static_cast<char>((p >> 8) & 0xff);
            out += static_cast<char>((p >> 16) & 0xff);
        }
    return out;
}

bool WriteLoadingScreen(const std::filesystem::path& path)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    DrawFrame(kFrames - 1, pixels);
    return media::ReplaceFile(path.string(), Tga(kWidth, kHeight, pixels));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_movie <data directory>\n");
        return 2;
    }
    const std::filesystem::path path = std::filesystem::path(argv[1]) / "movies" / "intro.avi";
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    media::AviSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.framesPerSecond = kFramesPerSecond;
    spec.frames = kFrames;
    spec.picture = DrawFrame;
    spec.audioChannels = 1;
    spec.audioRate = kRate;
    spec.audioBits = 16;
    spec.audio = Sound();
    spec.videoCodec = "mpeg4";
    const std::filesystem::path temporary = path.string() + ".tmp.avi";
    std::string error;
    if (!media::WriteAvi(temporary.string(), spec, &error)) {
        std::fprintf(stderr, "make_demo_movie: %s\n", error.c_str());
        return 1;
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::fprintf(stderr, "make_demo_movie: cannot write %s\n", path.string().c_str());
        return 1;
    }
    const std::filesystem::path loading = std::filesystem::path(argv[1]) / "bitmap" / "load_screen.tga";
    if (!WriteLoadingScreen(loading)) {
        std::fprintf(stderr, "make_demo_movie: cannot write %s\n", loading.string().c_str());
        return 1;
    }
    return 0;
}
