// Shared pieces of the fuzz targets whose readers take a file rather than bytes.
//
// Every file a target writes goes into its one work directory, made on first use under the
// temporary directory ($TMPDIR, else /tmp) and removed with all it holds when the process ends.
// A run that libFuzzer ends at a finding or an interrupt leaves it (libFuzzer leaves by _Exit);
// tests/fuzz/run_fuzz.py gives each run a temporary directory of its own and removes that.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzcore {

// The process's work directory, "kesh_fuzz_<target>_XXXXXX" in the temporary directory.
inline const std::string& WorkDir(const char* target)
{
    struct Owned {
        std::string path;
        ~Owned()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Owned dir{[target] {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / (std::string("kesh_fuzz_") + target + "_XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }()};
    return dir.path;
}

// Writes the input as the whole file at path; false when the file cannot be written.
inline bool WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t w = ::write(fd, data + done, size - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    ::close(fd);
    return done == size;
}

} // namespace fuzzcore
