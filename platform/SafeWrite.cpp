#include "platform/SafeWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
constexpr std::string_view kJournalSuffix = ".kesh-set";
constexpr std::string_view kJournalHeader = "kesh-set 1";
constexpr std::size_t kMaxJournalBytes = 1 << 20;
constexpr int kCreateAttempts = 16;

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

// A plain file name of the set's directory: no directory part, nothing the journal's lines use.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\t\n\r") == std::string::npos;
}

std::string JournalText(const std::vector<FileSetStep>& steps)
{
    std::string text = std::string(kJournalHeader) + "\n";
    for (const FileSetStep& step : steps)
        text +=
            step.temporary.empty() ? "D\t" + step.target + "\n" : "R\t" + step.temporary + "\t" + step.target + "\n";
    return text + "end\n";
}

bool ParseJournal(const std::string& text, std::vector<FileSetStep>& steps)
{
    steps.clear();
    std::size_t at = 0;
    std::vector<std::string> lines;
    while (at < text.size()) {
        const std::size_t eol = text.find('\n', at);
        if (eol == std::string::npos) return false; // every line ends, the last one too
        lines.push_back(text.substr(at, eol - at));
        at = eol + 1;
    }
    if (lines.size() < 2 || lines.front() != kJournalHeader || lines.back() != "end") return false;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        FileSetStep step;
        if (line.rfind("D\t", 0) == 0) {
            step.target = line.substr(2);
        } else if (line.rfind("R\t", 0) == 0) {
            const std::size_t tab = line.find('\t', 2);
            if (tab == std::string::npos) return false;
            step.temporary = line.substr(2, tab - 2);
            step.target = line.substr(tab + 1);
            if (!IsPlainName(step.temporary) || !IsTemporaryName(step.temporary)) return false;
        } else {
            return false;
        }
        if (!IsPlainName(step.target)) return false;
        steps.push_back(std::move(step));
    }
    return true;
}

// The steps, each done at most once however often this runs: a temporary that is gone was
// renamed already, a target that is gone was removed already.
bool ApplySteps(int dirFd, const std::vector<FileSetStep>& steps)
{
    bool ok = true;
    for (const FileSetStep& step : steps) {
        struct stat st {};
        if (step.temporary.empty()) {
            // Only files are removed: a directory in the place of a file is not the set's.
            if (::fstatat(dirFd, step.target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
            if (::unlinkat(dirFd, step.target.c_str(), 0) != 0) ok = false;
            continue;
        }
        if (::fstatat(dirFd, step.temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || ::renameat(dirFd, step.temporary.c_str(), dirFd, step.target.c_str()) != 0)
            ok = false;
    }
    ::fsync(dirFd);
    return ok;
}

// Finishes the set of a journal in a directory; true when no unfinished journal is left.
bool FinishSetAt(int dirFd, const std::string& name)
{
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd); // not a journal, or a live writer is carrying it out
        return false;
    }
    // The writer finished (and removed it) while we opened it.
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0 || st.st_size < 0 ||
        static_cast<std::uint64_t>(st.st_size) > kMaxJournalBytes) {
        const bool done = st.st_nlink == 0;
        if (!done) ::unlinkat(dirFd, name.c_str(), 0);
        ::close(fd);
        return true;
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    std::vector<FileSetStep> steps;
    // A journal is whole or absent (it is renamed into place complete); one that does not parse
    // is not ours to follow.
    const bool done = !ParseJournal(text, steps) || ApplySteps(dirFd, steps);
    if (done) {
        ::unlinkat(dirFd, name.c_str(), 0);
        ::fsync(dirFd);
    }
    ::close(fd);
    return done;
}

int RemoveStaleIn(int dirFd, int depth)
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
    // Interrupted sets first: their temporaries are the new files, not litter.
    for (const std::string& name : names)
        if (IsFileSetJournalName(name)) FinishSetAt(dirFd, name);
    int removed = 0;
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth <= 0) continue;
            const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            removed += RemoveStaleIn(sub, depth - 1);
            ::close(sub);
            continue;
        }
        // Whatever its age: a writer locks its temporary from the moment it makes it (and makes
        // a new one when it finds its file gone before it got the lock).
        if (!S_ISREG(st.st_mode) || !IsTemporaryName(name)) continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // A writer holds its temporary locked until it is renamed or removed: a lock we get is
        // a dead writer's.
        struct stat held {
        }, named{};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev && ::unlinkat(dirFd, name.c_str(), 0) == 0)
            ++removed;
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

namespace {

// The descriptor of a data path opened for reading alone by the checked open, or -1 with *error.
int OpenReadOnlyInsideRoots(std::string_view dataPath, std::string* error)
{
    int fd = -1;
    std::int64_t size = 0;
    const DataOpen result = OpenDataFile(dataPath, fd, size);
    const std::string shown(dataPath);
    switch (result) {
    case DataOpen::kOpened: break;
    case DataOpen::kOutside: SetError(error, "Path outside the game and save directories: " + shown); return -1;
    case DataOpen::kNotAFile: SetError(error, shown + ": Not a regular file"); return -1;
    case DataOpen::kMissing: SetError(error, shown + ": " + std::strerror(ENOENT)); return -1;
    case DataOpen::kFailed: SetError(error, shown + ": " + std::strerror(errno)); return -1;
    }
    ClearNonBlocking(fd);
    return fd;
}

} // namespace

std::FILE* OpenStreamInsideRoots(std::string_view dataPath, const char* mode, std::string* error)
{
    const bool update = std::strchr(mode, '+') != nullptr;
    int fd = -1;
    if (mode[0] == 'r' && !update) {
        fd = OpenReadOnlyInsideRoots(dataPath, error);
    } else {
        const int access = update ? O_RDWR : O_WRONLY;
        const int flags = mode[0] == 'r' ? access : access | O_CREAT | (mode[0] == 'w' ? O_TRUNC : O_APPEND);
        fd = OpenForWriteInsideRoots(dataPath, flags, 0666, error);
    }
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) {
        SetError(error, std::string(std::strerror(errno)) + ": " + std::string(dataPath));
        ::close(fd);
    }
    return file;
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

bool CreateNewFileInsideRoots(std::string_view dataPath, bool* taken, std::string* error)
{
    if (taken) *taken = false;
    const int fd = OpenForWriteInsideRoots(dataPath, O_WRONLY | O_CREAT | O_EXCL, 0644, error);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    struct stat st {};
    if (taken) *taken = ::lstat(ResolvePath(dataPath).c_str(), &st) == 0;
    return false;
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

namespace {

// Reads count bytes from the start of an open file into out (fewer when it shrank meanwhile);
// closes the descriptor. False, with out empty and errno set, when a read fails.
bool ReadOpenFile(int fd, std::size_t count, std::vector<unsigned char>& out)
{
    out.resize(count);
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

} // namespace

bool ReadDataFile(std::string_view dataPath, std::size_t maxBytes, std::vector<unsigned char>& out, DataOpen* result)
{
    out.clear();
    int fd = -1;
    std::int64_t size = 0;
    const DataOpen opened = OpenDataFile(dataPath, fd, size);
    if (result) *result = opened;
    if (opened != DataOpen::kOpened) return false;
    if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes) {
        ::close(fd);
        errno = EFBIG;
        return false;
    }
    return ReadOpenFile(fd, static_cast<std::size_t>(size), out);
}

bool ReadDataFileHead(std::string_view dataPath, std::size_t maxBytes, std::vector<unsigned char>& out)
{
    out.clear();
    int fd = -1;
    std::int64_t size = 0;
    if (OpenDataFile(dataPath, fd, size) != DataOpen::kOpened) return false;
    const std::uint64_t head = std::min<std::uint64_t>(size < 0 ? 0 : static_cast<std::uint64_t>(size), maxBytes);
    return ReadOpenFile(fd, static_cast<std::size_t>(head), out);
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
    return ReadOpenFile(fd, static_cast<std::size_t>(size), out);
}

bool ReadRegularFileHead(const std::string& nativePath, std::size_t maxBytes, std::vector<unsigned char>& out)
{
    out.clear();
    std::int64_t size = 0;
    const int fd = OpenRegularForPositionedRead(nativePath, size);
    if (fd < 0) return false;
    const std::uint64_t head = std::min<std::uint64_t>(size < 0 ? 0 : static_cast<std::uint64_t>(size), maxBytes);
    return ReadOpenFile(fd, static_cast<std::size_t>(head), out);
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
    const std::string name =
        dir + base.substr(0, kMaxTempBase) + std::string(kTempMarker) + std::string(kTempRandom, 'X');
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::vector<char> buf(name.begin(), name.end());
        buf.push_back('\0');
        const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        // A game starting meanwhile removes every unlocked temporary, also one made a moment
        // ago: the file is ours only when the lock is got and the file is still linked.
        struct stat st {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            tempPath = buf.data();
            InvalidateDirectoryCache(NativeParent(tempPath));
            return fd;
        }
        ::close(fd); // the cleaner that holds or removed it takes the name away
    }
    errno = EAGAIN;
    return -1;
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
    const int removed = RemoveStaleIn(fd, depth);
    ::close(fd);
    InvalidateAllDirectoryCaches(); // finished sets renamed files too
    return removed;
}

std::string FileSetJournalPath(const std::string& nativeTarget)
{
    const std::string base = BaseName(nativeTarget);
    const std::string dir = nativeTarget.substr(0, nativeTarget.size() - base.size());
    return dir + base.substr(0, kMaxTempBase) + std::string(kJournalSuffix);
}

bool IsFileSetJournalName(std::string_view name)
{
    return name.size() > kJournalSuffix.size() && name.substr(name.size() - kJournalSuffix.size()) == kJournalSuffix;
}

bool CommitFileSet(const std::string& journalPath, const std::vector<FileSetStep>& steps, std::string* error)
{
    const std::string parent = NativeParent(journalPath);
    const std::string nativeDir = parent.empty() ? std::string(".") : parent;
    std::vector<std::string> targets;
    for (const FileSetStep& step : steps) {
        const bool plain = IsPlainName(step.target) &&
                           (step.temporary.empty() || (IsPlainName(step.temporary) && IsTemporaryName(step.temporary)));
        if (!plain || std::find(targets.begin(), targets.end(), step.target) != targets.end()) {
            SetError(error, "Not a file set: " + step.target);
            return false;
        }
        targets.push_back(step.target);
    }
    const int dirFd = OpenRetrying(nativeDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd < 0) {
        SetError(error, std::string(std::strerror(errno)) + ": " + nativeDir);
        return false;
    }
    // A name the file system cannot hold would fail its rename every time the journal is
    // carried out, and the journal would stay for good: such a set is refused before anything
    // is decided (the caller then discards its temporaries, and nothing is left behind).
    const long nameMax = ::fpathconf(dirFd, _PC_NAME_MAX);
    for (const FileSetStep& step : steps)
        if (!step.temporary.empty() && nameMax > 0 && step.target.size() > static_cast<std::size_t>(nameMax)) {
            SetError(error, "File name too long: " + step.target);
            ::close(dirFd);
            return false;
        }
    // The journal is written whole and renamed into place: from then on the set is decided.
    std::string temp;
    const int fd = CreateTemporaryBeside(journalPath, temp);
    const std::string text = JournalText(steps);
    const bool journalled = fd >= 0 && WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0 &&
                            ::rename(temp.c_str(), journalPath.c_str()) == 0 && ::fsync(dirFd) == 0;
    if (!journalled) {
        SetError(error, std::string("Cannot write the journal: ") + std::strerror(errno) + ": " + journalPath);
        if (fd >= 0) {
            ::unlink(temp.c_str());
            ::close(fd);
        }
        ::close(dirFd);
        return false;
    }
    // The journal stays locked (fd) while its steps run, so that a game starting meanwhile
    // does not carry them out at the same time.
    const bool applied = ApplySteps(dirFd, steps);
    if (applied) {
        ::unlink(journalPath.c_str());
        ::fsync(dirFd);
    } else {
        SetError(error, "Replacing the files failed: " + journalPath);
    }
    ::close(fd);
    ::close(dirFd);
    InvalidateDirectoryCache(nativeDir);
    return applied;
}

bool FinishInterruptedSet(const std::string& journalPath)
{
    const std::string dir = NativeParent(journalPath);
    const int dirFd = OpenRetrying(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd < 0) return true;
    struct stat st {};
    bool done = true;
    const std::string name = BaseName(journalPath);
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        done = FinishSetAt(dirFd, name);
        InvalidateDirectoryCache(dir);
    }
    ::close(dirFd);
    return done;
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
