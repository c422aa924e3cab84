// The info file of a saved game: the save time, a flag telling whether the title is a
// localisation key, and the title. It lies beside the ".sav" file with the extension "inf" and is
// little-endian:
//   offset 0   4 bytes  save time, seconds since 1970-01-01 UTC, unsigned (lasts to 2106)
//   offset 4   4 bytes  flags: 1 = the title is a localisation key (automatic saves)
//   offset 8   4 bytes  the save time's part below the second, in nanoseconds (0..999,999,999);
//                       0 in files that kept no such part, which read as saved at the full second
//   offset 12  n + 1    the title and its terminating zero byte; absent without a title
// A file shorter than 12 bytes is not an info file; the title read is at most 255 bytes, up to the
// first zero byte (a title without one ends with the file). The writer keeps no more of a title
// than that either (cut at a whole UTF-8 character), so what it writes reads back.
//
// The nanoseconds order saves made within one second: the newest save is the one with the latest
// time, not the first listed of a second (several saves a second are usual: a quick save after an
// automatic one, a script saving in a loop).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct GameInfo {
    static constexpr std::uint32_t kLocalisedTitle = 1;
    static constexpr std::size_t kHeaderBytes = 12;
    static constexpr std::size_t kMaxTitle = 255;

    std::uint32_t time = 0;
    std::uint32_t flags = 0;
    std::uint32_t nanoseconds = 0;    // below the second, 0..999,999,999
    std::optional<std::string> title; // none: saved without a title

    bool TitleIsKey() const { return (flags & kLocalisedTitle) != 0; }
    // The save time in nanoseconds since 1970 (a nanoseconds word out of range counts as 0).
    std::int64_t TimeNanoseconds() const;
    // Sets time and nanoseconds to the calendar clock's now.
    void SetTimeNow();
    // The time in seconds with its part below the second, for the scripts.
    double TimeSeconds() const { return static_cast<double>(TimeNanoseconds()) / 1e9; }

    // The bytes of the file.
    std::string Encode() const;
    // Reads the bytes of a file; false (the info unchanged) when there are fewer than 12.
    bool Decode(std::string_view bytes);

    // Writes the file (replacing an old one whole); false with *error when it could not be
    // written. The path is a native or data path inside the game or save directory.
    bool Write(const std::string& path, std::string* error = nullptr) const;
    // Reads the file; false when it is missing, unreadable or shorter than 12 bytes.
    bool Read(const std::string& path);
};

// The companions of a save file (a native path): the info file, its extension replaced by "inf",
// and the picture, "_image.tga" after the name without its extension.
std::string SaveInfoPath(const std::string& savePath);
std::string SavePicturePath(const std::string& savePath);
