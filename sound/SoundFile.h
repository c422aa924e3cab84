// Result codes of the sound side and the one way it opens the files that data and scripts name.
#pragma once

#include <cstdint>
#include <string>

class PakFile;

// Results of the sound operations that report a status: 0 success, negative failure. kSndFail is
// the value a failing open or play reports ("Cant play wave %s! Error=%x" prints it).
using SndResult = std::int32_t;
inline constexpr SndResult kSndOk = 0;
inline constexpr SndResult kSndFail = static_cast<SndResult>(0x80004005u);

// Sample, music and speech names are shorter than this.
inline constexpr std::size_t kSoundNameSize = 128;

// Opens a sound, music or video file for reading through the pak file system (the plain file
// first, then the archives). Names come from data files and scripts, so the path must resolve
// inside the game or save directory; a path outside is refused with the reason in *error (a
// missing file gives "cannot be opened").
bool OpenSoundFile(const std::string& path, PakFile& file, std::string* error);
