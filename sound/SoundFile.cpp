/*
 * Opens files for the sound side and adapts a Stream to the read and seek callbacks of decoding
 * libraries, reporting stream trouble as 0 bytes or -1.
 */
#include "sound/SoundFile.h"

#include <algorithm>
#include <cstdio>

#include "core/io/Stream.h"
#include "platform/PathResolver.h"

bool OpenSoundFile(const std::string& path, PakFile& file, std::string* error)
{
    if (file.Open(path.c_str(), 'r') == kStreamOk) return true;
    if (error) {
        if (file.OpenResult() == platform::DataOpen::kOutside)
            *error = "\"" + path + "\" lies outside the game and save directories";
        else
            *error = "\"" + path + "\" cannot be opened: " + platform::DataOpenReason(file.OpenResult());
    }
    return false;
}

std::size_t ReadSoundStream(Stream& stream, void* buffer, std::size_t size)
{
    const std::int64_t remaining = stream.Remaining();
    if (remaining <= 0 || size == 0) return 0;
    const std::size_t n = std::min<std::size_t>(size, static_cast<std::size_t>(remaining));
    if (!stream.Read(buffer, n)) {
        // Clearing the error keeps the stream usable afterwards; the caller sees a failed read as
        // 0, just like the end of the data.
        stream.ClearError();
        return 0;
    }
    return n;
}

std::int64_t SeekSoundStream(Stream& stream, std::int64_t offset, int whence)
{
    std::int64_t base = 0;
    if (whence == SEEK_CUR)
        base = stream.Tell();
    else if (whence == SEEK_END)
        base = stream.Size();
    else if (whence != SEEK_SET)
        return -1;
    const std::int64_t target = base + offset;
    // For a stream of 100 bytes, SEEK_END with -10 gives 90; 100 itself is accepted, 101 is
    // refused.
    if (target < 0 || target > stream.Size()) return -1;
    stream.ClearError();
    stream.Seek(target);
    return target;
}
