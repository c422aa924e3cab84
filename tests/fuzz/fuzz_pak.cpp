// Fuzz target for the pak archive reader: the input is taken as a ".pak" zip archive, mounted
// through the pak system and every entry read through a PakFile. Damaged input must give open
// errors, never a crash, a hang or a huge allocation.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/io/PakSystem.h"
#include "core/io/Stream.h"
#include "fuzz_core_common.h"
#include "platform/PathResolver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The archive lies in the game directory, where the checked open reads it.
    static const bool ready = [] {
        platform::SetGameDirectory(fuzzcore::WorkDir("pak"));
        return true;
    }();
    (void)ready;
    const std::string archive = fuzzcore::WorkDir("pak") + "/fz.pak";
    if (!fuzzcore::WriteInput(archive, data, size)) return 0;

    PakSystem sys;
    if (!sys.Mount(archive.c_str())) return 0;
    PakArchive& a = sys.Archive(0);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < a.EntryCount() && i < 256; ++i) names.push_back(a.EntryName(i));
    for (const std::string& n : names) {
        // The archive's stem plus "\" plus the entry: the search takes the entry name from it.
        const std::string path = archive.substr(0, archive.size() - 4) + "\\" + n;
        PakFile f(sys);
        if (f.Open(path.c_str()) == kStreamOk) {
            char line[128];
            while (f.ReadLine(line, sizeof line)) {}
        }
    }
    return 0;
}
