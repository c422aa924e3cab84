#include "platform/SafeWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/PathResolver.h"

namespace platform {

namespace {

constexpr std::string_view kTempMarker = ".kesh-tmp.";
constexpr std::size_t kTempRandom = 6;    // the XXXXXX of mkostemp
constexpr std::size_t kMaxTempBase = 200; // the name part kept, so the name fits NAME_MAX
constexpr int kMaxLinks = 40;             // as the kernel's own limit on a path walk
constexpr time_t kStaleAfterSeconds = 5;  // a temporary this fresh may be one being created

int OpenRetrying(const char* path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Back to blocking mode after an open that must not wait.
void ClearNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// The path the descriptor really names, from /proc (empty when /proc is not there).
std::string DescriptorPath(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size() - 1);
    if (n <= 0) return std::string();
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

void SetError(std::string* error, const std::string& text)
{
    if (error) *error = text;
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SyncDirectory(const std::string& dir)
{
    const int fd = OpenRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

int RemoveStaleIn(int dirFd, int depth, time_t now)
{
    const int listFd = ::dup(dirFd);
    if (listFd < 0) return 0;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return 0;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    int removed = 0;
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth <= 0) continue;
            const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            removed += RemoveStaleIn(sub, depth - 1, now);
            ::close(sub);
            continue;
        }
        if (!S_ISREG(st.st_mode) || !IsTemporaryName(name) || now - st.st_mtime < kStaleAfterSeconds) continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // A writer holds its temporary locked until it is closed: a lock we get is a dead writer's.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace

std::string FollowFinalSymlinks(const std::string& nativePath)
{
    std::string path = nativePath;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> buf(PATH_MAX + 1);
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0) return path;
        std::string target(buf.data(), static_cast<std::size_t>(n));
        if (target[0] != '/') {
            const std::string parent = NativeParent(path);
            target = parent == "/" ? "/" + target : parent + "/" + target;
        }
        path = std::move(target);
    }
    return std::string();
}

int OpenForWriteInsideRoots(std::string_view dataPath, int flags, mode_t mode, std::string* error,
                            std::string* nativeOut)
{
    std::string native;
    if (!CheckWritePath(dataPath, WriteAccess::Write, native, error)) return -1;
    const std::string shown(dataPath);
    const std::string target = FollowFinalSymlinks(native);
    if (target.empty()) {
        SetError(error, "Too many symbolic links: " + shown);
        return -1;
    }
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        SetError(error, "Not a regular file: " + shown);
        return -1;
    }
    // The checked target itself: no link is followed at the end, and a FIFO swapped in since the
    // check does not block the open.
    const int fd = OpenRetrying(target.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) {
        SetError(error, std::string(errno == ELOOP || errno == ENXIO ? "Not a regular file" : std::strerror(errno)) +
                            ": " + shown);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetError(error, "Not a regular file: " + shown);
        return -1;
    }
    // A directory on the way swapped for a symlink since the check: what was opened shows it.
    const std::string opened = DescriptorPath(fd);
    if (!opened.empty() && !IsInsideRoots(opened)) {
        ::close(fd);
        SetError(error, "Path outside the game and save directories: " + shown);
        return -1;
    }
    ClearNonBlocking(fd);
    if (flags & O_CREAT) InvalidateDirectoryCache(NativeParent(target));
    if (nativeOut) *nativeOut = target;
    return fd;
}

bool AppendInsideRoots(std::string_view dataPath, std::string_view bytes, std::string* error)
{
    const int fd = OpenForWriteInsideRoots(dataPath, O_WRONLY | O_APPEND | O_CREAT, 0644, error);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, bytes.data(), bytes.size());
    if (!written) SetError(error, std::string(std::strerror(errno)) + ": " + std::string(dataPath));
    ::close(fd);
    return written;
}

int OpenRegularForPositionedRead(const std::string& nativePath, std::int64_t& sizeOut)
{
    const int fd = OpenRetrying(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int reason = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = reason;
        return -1;
    }
    sizeOut = static_cast<std::int64_t>(st.st_size);
    return fd;
}

int OpenRegularForRead(const std::string& nativePath)
{
    std::int64_t size = 0;
    const int fd = OpenRegularForPositionedRead(nativePath, size);
    if (fd >= 0) ClearNonBlocking(fd);
    return fd;
}

bool ReadRegularFile(const std::string& nativePath, std::size_t maxBytes, std::vector<unsigned char>& out)
{
    out.clear();
    std::int64_t size = 0;
    const int fd = OpenRegularForPositionedRead(nativePath, size);
    if (fd < 0) return false;
    if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes) {
        ::close(fd);
        errno = EFBIG;
        return false;
    }
    out.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int reason = errno;
            ::close(fd);
            out.clear();
            errno = reason;
            return false;
        }
        if (n == 0) break; // the file shrank since its size was taken
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return true;
}

bool CreateUniqueFile(std::string& pathTemplate)
{
    std::vector<char> buf(pathTemplate.begin(), pathTemplate.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    pathTemplate = buf.data();
    InvalidateDirectoryCache(NativeParent(pathTemplate));
    return true;
}

int CreateTemporaryBeside(const std::string& nativeTarget, std::string& tempPath)
{
    const std::string base = BaseName(nativeTarget);
    const std::string dir = nativeTarget.substr(0, nativeTarget.size() - base.size());
    std::string name = dir + base.substr(0, kMaxTempBase) + std::string(kTempMarker) + std::string(kTempRandom, 'X');
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    ::flock(fd, LOCK_EX | LOCK_NB); // a new file: nobody else can hold it
    tempPath = buf.data();
    InvalidateDirectoryCache(NativeParent(tempPath));
    return fd;
}

bool IsTemporaryName(std::string_view name)
{
    const std::size_t tail = kTempMarker.size() + kTempRandom;
    if (name.size() <= tail || name.substr(name.size() - tail, kTempMarker.size()) != kTempMarker) return false;
    for (char c : name.substr(name.size() - kTempRandom)) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

int RemoveStaleTemporaries(const std::string& nativeDir, int depth)
{
    const int fd = OpenRetrying(nativeDir.empty() ? "." : nativeDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return 0;
    const int removed = RemoveStaleIn(fd, depth, std::time(nullptr));
    ::close(fd);
    if (removed > 0) InvalidateAllDirectoryCaches();
    return removed;
}

bool ReplaceWithTemporary(const std::string& tempPath, const std::string& nativeTarget)
{
    if (::rename(tempPath.c_str(), nativeTarget.c_str()) != 0) return false;
    const std::string dir = NativeParent(nativeTarget);
    SyncDirectory(dir);
    InvalidateDirectoryCache(dir);
    return true;
}

} // namespace platform
