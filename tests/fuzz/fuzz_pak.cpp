// Fuzz target for the pak archive reader: the input is taken as a ".pak" zip archive, mounted
// through the pak system and every entry read through a PakFile. Damaged input must give open
// errors, never a crash, a hang or a huge allocation.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/io/PakSystem.h"
#include "core/io/Stream.h"

namespace {

// One private directory per process, holding fz.pak; the archive is rewritten for every input.
const std::string& WorkDir()
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/kesh_fuzz_pak_XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string archive = WorkDir() + "/fz.pak";
    const int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t w = ::write(fd, data + done, size - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    ::close(fd);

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
            while (f.ReadLine(line, sizeof line)) {
            }
        }
    }
    return 0;
}
