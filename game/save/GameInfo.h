// The info file of a saved game: the save time, a flag telling whether the title is a
// localisation key, and the title. It lies beside the ".sav" file with the extension "inf" and is
// little-endian:
//   offset 0   4 bytes  save time, seconds since 1970-01-01 UTC, unsigned (lasts to 2106)
//   offset 4   4 bytes  flags: 1 = the title is a localisation key (automatic saves)
//   offset 8   4 bytes  reserved, written 0 (saves of earlier versions kept the save time's part
//                       below the second here, in nanoseconds)
//   offset 12  n + 1    the title and its terminating zero byte; absent without a title
// A file shorter than 12 bytes is not an info file; the title read is at most 255 bytes, up to the
// first zero byte (a title without one ends with the file). The writer keeps no more of a title
// than that either (cut at a whole UTF-8 character), so what it writes reads back.
//
// Saves made within one second are ordered by the write times of their ".sav" files, to the
// nanosecond (several saves a second are usual: a quick save after an automatic one, a script
// saving in a loop): the newest save is the one made last, not the first listed of a second. A
// save's file carries the moment the save was made (SaveMomentNow, SetFileWriteTime); a file
// that lost it (copied, touched) counts by its own time within its info's second. An old save
// that kept its part of the second in the reserved word is ordered by it.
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
    std::uint32_t nanoseconds = 0;    // the reserved word: 0, or an old save's part of the second
    std::optional<std::string> title; // none: saved without a title

    bool TitleIsKey() const { return (flags & kLocalisedTitle) != 0; }
    // The save's time in nanoseconds since 1970, for ordering saves: the whole second, and
    // below it an old save's reserved word (when in 0..999,999,999 and not 0), else how far into
    // that second the save's file was written (fileTime, nanoseconds since 1970; 0 unknown),
    // kept inside the second.
    std::int64_t OrderTime(std::int64_t fileTime) const;
    // Sets the time to the second of a moment (nanoseconds since 1970); the reserved word to 0.
    void SetTime(std::int64_t moment);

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
// The last write time of a file (a native path) in nanoseconds since 1970; 0 when it has none.
std::int64_t FileWriteTime(const std::string& nativePath);
// Sets it (a save's file carries the moment the save was made); false when it cannot be set.
bool SetFileWriteTime(const std::string& nativePath, std::int64_t moment);
// The calendar clock's now in nanoseconds since 1970, later than every moment it gave before in
// this process: two saves made one right after the other never carry the same time (a file
// system's own write times may be coarser than the time between them).
std::int64_t SaveMomentNow();
