// Fuzz target for the info file of a saved game: the input is taken as an ".inf" file. Reading
// must never crash or read past the input; what was read writes back to bytes that read the same
// again, and a file too short to be one changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_core_common.h"
#include "game/save/GameInfo.h"
#include "platform/PathResolver.h"

namespace {

bool Same(const GameInfo& a, const GameInfo& b)
{
    return a.time == b.time && a.flags == b.flags && a.nanoseconds == b.nanoseconds && a.title == b.title;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    GameInfo info;
    info.time = 77;
    const bool read = info.Decode(bytes);
    if (read != (size >= GameInfo::kHeaderBytes)) std::abort();
    if (!read) {
        if (info.time != 77 || info.title) std::abort();
        return 0;
    }
    if (info.title && info.title->size() > GameInfo::kMaxTitle) std::abort();
    if (info.title && info.title->find('\0') != std::string::npos) std::abort();
    GameInfo again;
    if (!again.Decode(info.Encode()) || !Same(info, again)) std::abort();

    // The file reader agrees with the byte reader, for a file in the save directory, where the
    // game keeps its info files (a file outside the game and save directories is not read).
    static const bool inSaves = [] {
        platform::SetSaveDirectory(fuzzcore::WorkDir("game_info"));
        return true;
    }();
    (void)inSaves;
    const std::string path = fuzzcore::WorkDir("game_info") + "/save.inf";
    if (fuzzcore::WriteInput(path, data, size)) {
        GameInfo fromFile;
        if (!fromFile.Read(path) || !Same(fromFile, info)) std::abort();
    }
    return 0;
}
