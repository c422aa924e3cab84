#include "sound/SoundFile.h"

#include "core/io/Stream.h"
#include "platform/PathResolver.h"

bool OpenSoundFile(const std::string& path, PakFile& file, std::string* error)
{
    if (!platform::IsInsideRoots(platform::ResolvePath(path), platform::WriteAccess::Write)) {
        if (error) *error = "\"" + path + "\" lies outside the game and save directories";
        return false;
    }
    if (file.Open(path.c_str(), 'r') != kStreamOk) {
        if (error) *error = "\"" + path + "\" cannot be opened";
        return false;
    }
    return true;
}
