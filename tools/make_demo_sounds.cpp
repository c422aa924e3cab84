// Makes the demo's sounds and music from code: looping tunes (Ogg Vorbis) and sound effects
// (WAV), written into the data directory given as the only argument:
//   make_demo_sounds data   ->   data/music/demo_theme.ogg, main_theme.ogg, location_theme.ogg,
//                                data/sounds/demo_blink.wav, demo_chime.wav, shell_click.wav,
//                                shell_save.wav, gui/waterphone.wav (the engine's level-up sound),
//                                gui/alarm_life.wav and gui/alarm_energy.wav (the engine's alarms
//                                of a hero low on life, and of one without energy for his weapon),
//                                world/hit.wav (a blow that lands), world/fall.wav (a body falls)
// Each file is written beside its place and renamed over it, so a reader never sees half a file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/media/MediaWriters.h"

namespace {

constexpr int kRate = 22050;
constexpr double kTwoPi = 6.283185307179586;

// A soft note: a sine with its octave, rising for 10 ms and dying away.
void AddNote(std::vector<float>& out, double start, double length, double frequency, double level)
{
    const auto first = static_cast<std::size_t>(start * kRate);
    const auto count = static_cast<std::size_t>(length * kRate);
    for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double envelope = std::min(1.0, t / 0.01) * std::exp(-3.0 * t / length);
        const double wave = std::sin(kTwoPi * frequency * t) + 0.3 * std::sin(2.0 * kTwoPi * frequency * t);
        out[first + i] += static_cast<float>(level * envelope * wave);
    }
}

double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// Eight seconds that loop: an arpeggio over four chords and a bass note per bar.
std::vector<float> Theme()
{
    std::vector<float> out(static_cast<std::size_t>(8.0 * kRate), 0.0f);
    const int chords[4][3] = {{-9, -5, -2}, {-7, -4, 0}, {-12, -9, -5}, {-10, -7, -3}};
    for (int bar = 0; bar < 4; ++bar) {
        AddNote(out, bar * 2.0, 2.0, Note(chords[bar][0] - 12), 0.18);
        for (int step = 0; step < 8; ++step)
            AddNote(out, bar * 2.0 + step * 0.25, 0.5, Note(chords[bar][step % 3] + (step >= 4 ? 12 : 0)), 0.12);
    }
    return out;
}

std::vector<float> Blink()
{
    std::vector<float> out(static_cast<std::size_t>(0.12 * kRate), 0.0f);
    AddNote(out, 0.0, 0.12, Note(15), 0.4);
    return out;
}

std::vector<float> Chime()
{
    std::vector<float> out(static_cast<std::size_t>(0.8 * kRate), 0.0f);
    AddNote(out, 0.0, 0.8, Note(7), 0.3);
    AddNote(out, 0.12, 0.68, Note(12), 0.25);
    return out;
}

// The main menu's theme: sixteen seconds of slow chords in a minor key, a low drone below them
// and a few high bell notes; it loops.
std::vector<float> MainTheme()
{
    std::vector<float> out(static_cast<std::size_t>(16.0 * kRate), 0.0f);
    const int chords[4][3] = {{-12, -9, -5}, {-16, -12, -9}, {-19, -15, -12}, {-14, -10, -7}};
    for (int bar = 0; bar < 4; ++bar) {
        AddNote(out, bar * 4.0, 4.0, Note(-33), 0.16);
        for (int voice = 0; voice < 3; ++voice)
            AddNote(out, bar * 4.0 + voice * 0.05, 4.0, Note(chords[bar][voice]), 0.09);
        for (int step = 0; step < 4; ++step)
            AddNote(out, bar * 4.0 + step * 1.0 + 0.5, 0.9, Note(chords[bar][(step + bar) % 3] + 24), 0.05);
    }
    return out;
}

// A location's theme: a walking bass and a light melody in a major key, twelve seconds looping.
std::vector<float> LocationTheme()
{
    std::vector<float> out(static_cast<std::size_t>(12.0 * kRate), 0.0f);
    const int bass[8] = {-21, -17, -14, -17, -19, -16, -12, -16};
    const int melody[24] = {3, 5, 7, 10, 7, 5, 3, 0, 2, 3, 5, 3, 7, 8, 10, 12, 10, 7, 5, 3, 2, 0, 2, 3};
    for (int beat = 0; beat < 24; ++beat) {
        AddNote(out, beat * 0.5, 0.5, Note(bass[beat % 8] - 12), 0.14);
        AddNote(out, beat * 0.5, 0.45, Note(melody[beat]), 0.08);
    }
    return out;
}

// A short tick of a button.
std::vector<float> Click()
{
    std::vector<float> out(static_cast<std::size_t>(0.06 * kRate), 0.0f);
    AddNote(out, 0.0, 0.06, Note(19), 0.35);
    return out;
}

// Two rising notes: the game was saved.
std::vector<float> Saved()
{
    std::vector<float> out(static_cast<std::size_t>(0.5 * kRate), 0.0f);
    AddNote(out, 0.0, 0.25, Note(3), 0.3);
    AddNote(out, 0.18, 0.32, Note(10), 0.3);
    return out;
}

// Three notes climbing high and ringing on: the hero reached a new level.
std::vector<float> LevelUp()
{
    std::vector<float> out(static_cast<std::size_t>(1.2 * kRate), 0.0f);
    AddNote(out, 0.0, 0.4, Note(7), 0.25);
    AddNote(out, 0.15, 0.5, Note(12), 0.25);
    AddNote(out, 0.3, 0.9, Note(19), 0.25);
    return out;
}

// A blow that lands: a short burst of noise with a metallic ring, dying within a fifth of a second.
// The noise is a fixed sequence (a linear congruential generator), so every build writes the same file.
std::vector<float> Hit()
{
    std::vector<float> out(static_cast<std::size_t>(0.22 * kRate), 0.0f);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < out.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
        const double t = static_cast<double>(i) / kRate;
        out[i] = static_cast<float>(0.5 * noise * std::exp(-t / 0.03));
    }
    AddNote(out, 0.0, 0.22, Note(22), 0.25);
    AddNote(out, 0.0, 0.18, Note(29), 0.12);
    return out;
}

// An alarm: two short high beeps (life) or one long lower one (energy), loud enough to be heard
// over a fight.
std::vector<float> Alarm(int beeps, double length, int note)
{
    std::vector<float> out(static_cast<std::size_t>(beeps * length * 2.0 * kRate), 0.0f);
    for (int i = 0; i < beeps; ++i) AddNote(out, i * length * 2.0, length, Note(note), 0.45);
    return out;
}
std::vector<float> LifeAlarm() { return Alarm(2, 0.12, 24); }
std::vector<float> EnergyAlarm() { return Alarm(1, 0.3, 14); }

// A body falls: a low thud sliding down in pitch.
std::vector<float> Fall()
{
    std::vector<float> out(static_cast<std::size_t>(0.6 * kRate), 0.0f);
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += kTwoPi * (140.0 - 90.0 * t / 0.6) / kRate;
        out[i] = static_cast<float>(0.55 * std::sin(phase) * std::min(1.0, t / 0.005) * std::exp(-t / 0.15));
    }
    return out;
}

bool Put(const std::filesystem::path& path, const std::string& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    return media::ReplaceFile(path.string(), bytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_sounds <data directory>\n");
        return 2;
    }
    const std::filesystem::path data = argv[1];
    const bool ok =
        Put(data / "music" / "demo_theme.ogg", media::MakeOggVorbis(1, kRate, Theme(), 0.1f)) &&
        Put(data / "sounds" / "demo_blink.wav", media::MakeWav16(1, kRate, media::ToPcm16(Blink()))) &&
        Put(data / "sounds" / "demo_chime.wav", media::MakeWav16(1, kRate, media::ToPcm16(Chime()))) &&
        Put(data / "music" / "main_theme.ogg", media::MakeOggVorbis(1, kRate, MainTheme(), 0.1f)) &&
        Put(data / "music" / "location_theme.ogg", media::MakeOggVorbis(1, kRate, LocationTheme(), 0.1f)) &&
        Put(data / "sounds" / "shell_click.wav", media::MakeWav16(1, kRate, media::ToPcm16(Click()))) &&
        Put(data / "sounds" / "shell_save.wav", media::MakeWav16(1, kRate, media::ToPcm16(Saved()))) &&
        Put(data / "sounds" / "gui" / "waterphone.wav", media::MakeWav16(1, kRate, media::ToPcm16(LevelUp()))) &&
        Put(data / "sounds" / "gui" / "alarm_life.wav", media::MakeWav16(1, kRate, media::ToPcm16(LifeAlarm()))) &&
        Put(data / "sounds" / "gui" / "alarm_energy.wav", media::MakeWav16(1, kRate, media::ToPcm16(EnergyAlarm()))) &&
        Put(data / "sounds" / "world" / "hit.wav", media::MakeWav16(1, kRate, media::ToPcm16(Hit()))) &&
        Put(data / "sounds" / "world" / "fall.wav", media::MakeWav16(1, kRate, media::ToPcm16(Fall())));
    if (!ok) {
        std::fprintf(stderr, "make_demo_sounds: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
