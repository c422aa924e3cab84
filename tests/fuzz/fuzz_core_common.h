// Shared pieces of the core fuzz targets whose readers take a file rather than bytes.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzcore {

// One private directory per process (named after the target), made on first use.
inline const std::string& WorkDir(const char* target)
{
    static const std::string dir = [target] {
        std::string tmpl = std::string("/tmp/kesh_fuzz_") + target + "_XXXXXX";
        const char* d = mkdtemp(tmpl.data());
        return std::string(d ? d : "/tmp");
    }();
    return dir;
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
