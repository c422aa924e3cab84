// Result codes of the sound side and the one way it opens the files that data and scripts name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class PakFile;
class Stream;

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

// The stream callbacks the decoding libraries want, over one of our streams.
// Reads up to size bytes (fewer at the end): the count read, 0 at the end or on an error.
std::size_t ReadSoundStream(Stream& stream, void* buffer, std::size_t size);
// Moves to offset from the start (SEEK_SET), the position (SEEK_CUR) or the end (SEEK_END): the
// new position, or -1, moving nothing, for another whence or a position outside the stream.
std::int64_t SeekSoundStream(Stream& stream, std::int64_t offset, int whence);
