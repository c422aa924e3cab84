/*
 * Thin wrappers over POSIX calls on a raw descriptor, which the caller owns from a successful open
 * until closing it.
 */
#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int OpenForLogging(const char* path, bool append, bool noFollow)
{
    int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    flags |= append ? O_APPEND : O_CREAT | O_TRUNC;
    if (noFollow) flags |= O_NOFOLLOW;
    int fd;
    do {
        fd = ::open(path, flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        // O_NONBLOCK serves only to keep open from waiting on a FIFO. It is cleared here because
        // WriteAll takes EAGAIN from a full pipe as a refusal and would stop partway.
        const int status = ::fcntl(fd, F_GETFL);
        if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void SyncData(int fd) { ::fdatasync(fd); }

void CloseDescriptor(int fd) { ::close(fd); }

} // namespace platform
