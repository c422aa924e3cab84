#include "platform/PathResolver.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Ascii.h"

namespace platform {

namespace {

std::mutex g_lock;     // guards everything below
std::string g_gameDir; // empty: the working directory
std::string g_saveDir; // native; empty: none
bool g_saveDirSet = false;
// The save directory as scripts name it ("save"), by components; empty: no such name.
std::vector<std::string> g_scriptSaveParts;

struct Listing {
    struct timespec mtime {};
    dev_t dev = 0;
    ino_t ino = 0;
    // True when the listing was read well after the directory's last change: a later change
    // then shows as a newer modification time. Otherwise (file times are coarse) a change within
    // the same tick could go unnoticed, so a name not found in the listing re-reads it.
    bool settled = false;
    std::unordered_set<std::string> names;
    // The entries that are symbolic links, or whose type the listing did not say: the resolution
    // lists nothing beneath one that leads out of the roots.
    std::unordered_set<std::string> links;
    // Folded (ASCII lower case) name -> the first entry in byte order with that folded name.
    std::unordered_map<std::string, std::string> byFolded;
    // The lookup batch in which the change stamp was last checked (0: none).
    std::uint64_t checkedIn = 0;
};
// Keyed by the directory's native path as resolution builds it: relative to the working
// directory when the game directory is the working directory (so the working directory itself
// is never asked for), absolute otherwise.
std::unordered_map<std::string, Listing> g_listings;

// The lookup batch running on this thread (0: none) and its nesting depth.
thread_local std::uint64_t t_batch = 0;
thread_local int t_batchDepth = 0;
std::uint64_t g_lastBatch = 0; // guarded by g_lock

bool IsSep(char c) { return c == '\\' || c == '/'; }

std::string Folded(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
    return out;
}

std::string CurrentDir()
{
    std::vector<char> buf(PATH_MAX + 1);
    for (;;) {
        if (getcwd(buf.data(), buf.size())) return std::string(buf.data());
        if (errno != ERANGE || buf.size() > (1u << 20)) return std::string(".");
        buf.resize(buf.size() * 2);
    }
}

std::string DefaultSaveDir()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/kesh";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share/kesh";
    return std::string();
}

std::string StripTrailingSlashes(std::string s)
{
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::vector<std::string> SplitComponents(std::string_view path)
{
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && IsSep(path[i])) ++i;
        std::size_t j = i;
        while (j < path.size() && !IsSep(path[j])) ++j;
        if (j > i) parts.emplace_back(path.substr(i, j - i));
        i = j;
    }
    return parts;
}

std::string JoinPath(const std::string& base, const std::string& name)
{
    if (base.empty()) return name;
    if (base.back() == '/') return base + name;
    return base + "/" + name;
}

std::string AbsoluteOf(const std::string& native)
{
    if (!native.empty() && native[0] == '/') return native;
    if (native.empty() || native == ".") return CurrentDir();
    return JoinPath(CurrentDir(), native);
}

// Reads the listing of dir, whose stat is st. Caller holds g_lock.
Listing* ReadListing(const std::string& dir, const struct stat& st)
{
    DIR* d = opendir(dir.c_str());
    if (!d) {
        g_listings.erase(dir);
        return nullptr;
    }
    Listing l;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long ageNs =
        (static_cast<long long>(now.tv_sec) - st.st_mtim.tv_sec) * 1000000000LL + (now.tv_nsec - st.st_mtim.tv_nsec);
    l.settled = ageNs > 200000000LL; // 0.2 s
    l.mtime = st.st_mtim;
    l.dev = st.st_dev;
    l.ino = st.st_ino;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        names.emplace_back(n);
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) l.links.emplace(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    l.names.reserve(names.size());
    l.byFolded.reserve(names.size());
    for (std::string& n : names) {
        l.byFolded.emplace(Folded(n), n); // keeps the first
        l.names.insert(std::move(n));
    }
    return &(g_listings[dir] = std::move(l));
}

// The listing of dir: the cached one as it is, or (check) only after the directory's change
// stamp says it is still current. Null when dir is not a directory. Caller holds g_lock.
Listing* GetListing(const std::string& dir, bool check)
{
    auto it = g_listings.find(dir);
    if (it != g_listings.end() && (!check || (t_batch != 0 && it->second.checkedIn == t_batch))) return &it->second;
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        g_listings.erase(dir);
        return nullptr;
    }
    if (it != g_listings.end()) {
        const Listing& l = it->second;
        if (l.settled && l.dev == st.st_dev && l.ino == st.st_ino && l.mtime.tv_sec == st.st_mtim.tv_sec &&
            l.mtime.tv_nsec == st.st_mtim.tv_nsec) {
            it->second.checkedIn = t_batch;
            return &it->second;
        }
    }
    Listing* l = ReadListing(dir, st);
    if (l) l->checkedIn = t_batch;
    return l;
}

enum class Lookup { kFound, kMissing, kNoDirectory };

// Looks for the entry of dir named part: exactly, or else ignoring case (the first in byte
// order). Only an exact hit is taken from the cached listing as it is: a hit that differs in case
// or a miss may be stale (the exact spelling or the name itself may have appeared since), so the
// directory's change stamp is checked first, one stat, and a changed listing read again. check
// asks for that check in any case. Caller holds g_lock.
Lookup FindEntry(const std::string& dir, const std::string& part, bool check, const std::string*& found, bool& link)
{
    for (;;) {
        const Listing* l = GetListing(dir, check);
        if (!l) return Lookup::kNoDirectory;
        auto exact = l->names.find(part);
        if (exact != l->names.end()) {
            found = &*exact;
            link = l->links.count(*found) != 0;
            return Lookup::kFound;
        }
        if (check) {
            auto folded = l->byFolded.find(Folded(part));
            if (folded == l->byFolded.end()) return Lookup::kMissing;
            found = &folded->second;
            link = l->links.count(*found) != 0;
            return Lookup::kFound;
        }
        check = true;
    }
}

std::string GameDirLocked() { return g_gameDir.empty() ? CurrentDir() : g_gameDir; }

std::string SaveDirLocked()
{
    if (!g_saveDirSet) {
        g_saveDir = DefaultSaveDir();
        g_saveDirSet = true;
    }
    return g_saveDir;
}

// Whether a relative path's first components name the save directory as scripts name it (each
// compared without regard to ASCII case). Caller holds g_lock.
bool NamesScriptSaveDir(const std::vector<std::string>& parts)
{
    if (g_scriptSaveParts.empty() || parts.size() < g_scriptSaveParts.size() || SaveDirLocked().empty()) return false;
    for (std::size_t i = 0; i < g_scriptSaveParts.size(); ++i)
        if (Folded(parts[i]) != Folded(g_scriptSaveParts[i])) return false;
    return true;
}

// Where a resolution stands against the roots, lexically: the directories it lists must lie in
// the game or save directory (so that a path naming a file outside them, which every checked open
// refuses, lists nothing there either). A walk starts in a root and leaves it by climbing above
// it; an absolute path that spells no root starts outside.
class RootWalk {
public:
    explicit RootWalk(bool outside) : left_(outside) {}
    // Follows one component.
    void Step(const std::string& part)
    {
        if (part == ".") return;
        depth_ += part == ".." ? -1 : 1;
        if (depth_ < 0) left_ = true; // once above its root, never back in by lookups
    }
    // Whether the directory reached may be listed.
    bool Inside() const { return !left_; }
    // The walk went through a symbolic link that leads out of the roots.
    void Leave() { left_ = true; }

private:
    int depth_ = 0;
    bool left_;
};

// The number of leading components of an absolute path that spell the game or save directory
// (compared without regard to case: the engine folds the case of some names it keeps), with root
// set to that directory as it is spelled; 0 when the path names neither. Caller holds g_lock.
std::size_t RootPrefix(const std::vector<std::string>& parts, std::string& root)
{
    for (const std::string& candidate : {GameDirLocked(), SaveDirLocked()}) {
        if (candidate.empty() || candidate[0] != '/') continue;
        const std::vector<std::string> rootParts = SplitComponents(candidate);
        if (rootParts.empty() || rootParts.size() > parts.size()) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < rootParts.size(); ++i) same = Folded(parts[i]) == Folded(rootParts[i]);
        if (!same) continue;
        root = candidate;
        return rootParts.size();
    }
    return 0;
}

bool InsideRootsLocked(const std::string& native, WriteAccess access);

// Resolves dataPath; missing (when given) tells whether a component was not found. The
// directories on the way are taken from their cached listings; the one holding the last
// component is checked against its change stamp. A directory on the way that is gone means a
// listing was stale: then every directory is checked (checkAll) in a second pass.
// With trustCached, the last component is taken from its directory's cached listing as well when
// it is spelled exactly as there (for an open that itself proves the file is there).
// Components in directories outside the roots (RootWalk) are kept as written.
std::string ResolveLocked(std::string_view dataPath, bool* missingOut = nullptr, bool checkAll = false,
                          bool trustCached = false)
{
    // A leading "\" names the game directory (the root of the game's drive, where the data's own
    // paths pointed); only "/" starts a native absolute path.
    const bool absolute = !dataPath.empty() && dataPath[0] == '/';
    std::vector<std::string> parts = SplitComponents(dataPath);

    std::string result = absolute ? std::string("/") : g_gameDir;
    bool missing = false;
    std::size_t first = 0;
    if (!absolute && NamesScriptSaveDir(parts)) {
        // The save directory lies below the user's save root, spelled as the game made it.
        result = SaveDirLocked();
        for (const std::string& part : g_scriptSaveParts) result = JoinPath(result, part);
        first = g_scriptSaveParts.size();
    }
    // An absolute path in a root goes on from the root as it is spelled; one in no root lists
    // nothing on its way.
    if (absolute) first = RootPrefix(parts, result);
    RootWalk walk(absolute && first == 0);
    for (std::size_t i = first; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool listable = walk.Inside();
        walk.Step(part);
        if (!missing && listable && part != "." && part != "..") {
            const std::string* found = nullptr;
            bool link = false;
            const bool check = checkAll || (i + 1 == parts.size() && !trustCached);
            const Lookup r = FindEntry(result.empty() ? std::string(".") : result, part, check, found, link);
            if (r == Lookup::kNoDirectory && !checkAll) return ResolveLocked(dataPath, missingOut, true);
            if (r == Lookup::kFound) {
                result = JoinPath(result, *found);
                // Nothing is listed beyond a link that leads out (the path is refused anyway).
                if (link && i + 1 < parts.size() && !InsideRootsLocked(result, WriteAccess::Write)) walk.Leave();
                continue;
            }
            missing = true;
        }
        result = JoinPath(result, part);
    }
    if (result.empty()) result = ".";
    if (missingOut) *missingOut = missing;
    return result;
}

// Canonical absolute form of an absolute path: the deepest existing ancestor through realpath
// (following symlinks), the rest applied lexically. Fails on a dangling symlink on the way.
bool Canonicalise(const std::string& absPath, std::string& out)
{
    std::vector<std::string> parts = SplitComponents(absPath);
    // Find the longest prefix that exists.
    std::size_t n = parts.size();
    std::string head;
    for (;; --n) {
        std::string prefix = "/";
        for (std::size_t i = 0; i < n; ++i) prefix = JoinPath(prefix, parts[i]);
        char buf[PATH_MAX];
        if (realpath(prefix.c_str(), buf)) {
            head = buf;
            break;
        }
        struct stat st {};
        if (lstat(prefix.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false; // dangling link
        if (n == 0) return false;
    }
    std::vector<std::string> stack = SplitComponents(head);
    for (std::size_t i = n; i < parts.size(); ++i) {
        if (parts[i] == ".") continue;
        if (parts[i] == "..") {
            if (!stack.empty()) stack.pop_back();
            continue;
        }
        stack.push_back(parts[i]);
    }
    out = "/";
    for (const std::string& s : stack) out = JoinPath(out, s);
    return true;
}

bool IsUnder(const std::string& path, const std::string& root, bool allowRootItself)
{
    if (root.empty()) return false;
    if (path == root) return allowRootItself;
    if (root == "/") return true;
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// The game directory (when one is set) held open for the quick check, with its identity; checked
// against the directory the name gives now once per lookup batch, or on every call outside one.
int g_gameDirFd = -1;
dev_t g_gameDirDev = 0;
ino_t g_gameDirIno = 0;
std::uint64_t g_gameDirCheckedIn = 0;

void ForgetGameDirFd()
{
    if (g_gameDirFd >= 0) close(g_gameDirFd);
    g_gameDirFd = -1;
    g_gameDirCheckedIn = 0;
}

// The open game directory, or -1. Caller holds g_lock.
int GameDirFd()
{
    if (g_gameDirFd >= 0 && t_batch != 0 && g_gameDirCheckedIn == t_batch) return g_gameDirFd;
    struct stat st {};
    if (stat(g_gameDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        ForgetGameDirFd();
        return -1;
    }
    if (g_gameDirFd < 0 || st.st_dev != g_gameDirDev || st.st_ino != g_gameDirIno) {
        ForgetGameDirFd();
        const int fd = open(g_gameDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat opened {};
        if (fd < 0) return -1;
        // The name may have moved on between the stat and the open: only an identical one is kept.
        if (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
            close(fd);
            return -1;
        }
        g_gameDirFd = fd;
        g_gameDirDev = st.st_dev;
        g_gameDirIno = st.st_ino;
    }
    g_gameDirCheckedIn = t_batch;
    return g_gameDirFd;
}

// False once the kernel has said it has no openat2 (then only the full check runs).
bool g_haveOpenat2 = true;

// True when the kernel resolves rel from the directory dirfd without ever leaving it: no ".."
// above it, no absolute symlink, no symlink whose target lies outside it (openat2 with
// RESOLVE_BENEATH, one call). Then the object's canonical path lies under the directory's (a
// final symlink followed). False says nothing (missing file, a symlink
// leading anywhere, no openat2): the caller runs the full check.
bool ResolvesBeneath(int dirfd, const std::string& rel)
{
    if (!g_haveOpenat2) return false;
    struct open_how how {};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, dirfd, rel.c_str(), &how, sizeof how);
    if (fd < 0) {
        if (errno == ENOSYS) g_haveOpenat2 = false;
        return false;
    }
    close(static_cast<int>(fd));
    return true;
}

// The quick form of the check for the common case, an existing path inside the game directory:
// the kernel walks the path beneath the game directory instead of realpath asking for every
// component of the absolute path (a readlink each) and the roots being canonicalised again.
// Only ever says "inside"; false leaves the decision to the full check. Caller holds g_lock.
// The path of native relative to the game directory, for a path the resolver built under it.
bool RelativeToGameDir(const std::string& native, std::string& rel)
{
    if (g_gameDir.empty()) {
        if (native.empty() || native[0] == '/') return false;
        rel = native;
        return true;
    }
    if (g_gameDir == "/" || !IsUnder(native, g_gameDir, true)) return false;
    rel = native.size() == g_gameDir.size() ? std::string(".") : native.substr(g_gameDir.size() + 1);
    return true;
}

bool InsideGameDirQuick(const std::string& native, WriteAccess access)
{
    std::string rel;
    int dirfd = AT_FDCWD;
    if (!RelativeToGameDir(native, rel)) return false;
    if (access == WriteAccess::Delete) {
        // The final component is acted on itself: its parent must lie beneath the game directory,
        // and the component must name an entry of it (not the parent or the root itself).
        while (rel.size() > 1 && rel.back() == '/') rel.pop_back();
        const std::size_t slash = rel.rfind('/');
        const std::string last = slash == std::string::npos ? rel : rel.substr(slash + 1);
        if (last.empty() || last == "." || last == "..") return false;
        rel = slash == std::string::npos ? std::string(".") : rel.substr(0, slash);
        if (rel.empty()) return false;
    }
    if (!g_gameDir.empty()) {
        dirfd = GameDirFd();
        if (dirfd < 0) return false;
    }
    return ResolvesBeneath(dirfd, rel);
}

// ---------------------------------------------------------------- the checked open

// A resolved native path as the root it lies in and its components below that root.
struct RootedPath {
    std::string root;
    std::vector<std::string> parts;
};

// Splits a path the resolver built at the outermost root that holds it (so that ".." from the
// save directory into a game directory that holds it stays inside). False when the path lies in
// no root as it is spelled, or climbs above its root as written. Caller holds g_lock.
bool RootOf(const std::string& native, RootedPath& out)
{
    out = RootedPath{};
    if (native.empty() || native[0] != '/') {
        // Relative: built on the working directory, which is the game directory.
        if (!g_gameDir.empty()) return false;
        out.root = ".";
        out.parts = SplitComponents(native);
    } else {
        for (const std::string& root : {GameDirLocked(), SaveDirLocked()})
            if (!root.empty() && root[0] == '/' && IsUnder(native, root, true) &&
                (out.root.empty() || root.size() < out.root.size()))
                out.root = root;
        if (out.root.empty()) return false;
        out.parts = SplitComponents(std::string_view(native).substr(out.root == "/" ? 0 : out.root.size()));
    }
    int depth = 0;
    for (const std::string& part : out.parts) {
        if (part == ".") continue;
        depth += part == ".." ? -1 : 1;
        if (depth < 0) return false;
    }
    return true;
}

// The file flags of the checked open: reading, never waiting on a FIFO in the file's place (a
// positioned read ignores O_NONBLOCK), never becoming the controlling terminal.
constexpr int kDataOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

int OpenRetryingAt(int dirfd, const char* name, int flags)
{
    int fd;
    do {
        fd = openat(dirfd, name, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Takes a descriptor the open got: a regular file is the answer, anything else is closed and
// refused.
DataOpen TakeOpened(int fd, int& fdOut, std::int64_t& sizeOut)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return DataOpen::kNotAFile;
    }
    fdOut = fd;
    sizeOut = static_cast<std::int64_t>(st.st_size);
    return DataOpen::kOpened;
}

DataOpen FromOpenErrno(int error)
{
    if (error == ENOENT || error == ENOTDIR) return DataOpen::kMissing;
    if (error == ENXIO || error == EISDIR) return DataOpen::kNotAFile; // a socket, a directory
    return DataOpen::kFailed;
}

// The common case in one call: the kernel walks the path from the root's directory and refuses
// to leave it (openat2 with RESOLVE_BENEATH). kUndecided when the walk met what only the full
// walk below can judge: ".." above the root, an absolute link, a link leading anywhere out of
// the root (perhaps into the other root), or a kernel without openat2.
constexpr DataOpen kUndecided = static_cast<DataOpen>(-1);

DataOpen OpenBeneathInOneCall(int rootfd, const std::string& rel, int& fdOut, std::int64_t& sizeOut)
{
    if (!g_haveOpenat2) return kUndecided;
    struct open_how how {};
    how.flags = kDataOpenFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
        fd = syscall(SYS_openat2, rootfd, rel.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return TakeOpened(static_cast<int>(fd), fdOut, sizeOut);
    if (errno == ENOSYS) g_haveOpenat2 = false;
    if (errno == ENOSYS || errno == EXDEV || errno == ELOOP || errno == EAGAIN) return kUndecided;
    return FromOpenErrno(errno);
}

// The full walk, one component at a time from the root's open directory, never following a
// link by name: each link is read and its target walked in its place, ".." steps back to the
// directory the walk came from, and a step above the root or a link whose target lies in no root
// ends the walk as outside before anything there is opened. Directories on the way are held open,
// so a directory renamed or swapped for a link meanwhile cannot take the walk elsewhere.
class BeneathWalk {
public:
    ~BeneathWalk() { CloseAll(); }
    BeneathWalk() = default;
    BeneathWalk(const BeneathWalk&) = delete;
    BeneathWalk& operator=(const BeneathWalk&) = delete;

    // Caller holds g_lock.
    DataOpen Run(const RootedPath& path, int& fdOut, std::int64_t& sizeOut)
    {
        if (!Start(path.root)) return DataOpen::kFailed;
        std::vector<std::string> todo(path.parts.rbegin(), path.parts.rend()); // next at the back
        int links = 0;
        while (!todo.empty()) {
            const std::string part = std::move(todo.back());
            todo.pop_back();
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (dirs_.size() == 1) return DataOpen::kOutside;
                close(dirs_.back());
                dirs_.pop_back();
                continue;
            }
            const bool last = todo.empty();
            const int fd = OpenRetryingAt(dirs_.back(), part.c_str(),
                                          last ? kDataOpenFlags | O_NOFOLLOW : O_PATH | O_NOFOLLOW | O_CLOEXEC);
            std::string target;
            if (fd < 0) {
                // O_NOFOLLOW at the last component fails on a link (ELOOP): read it below.
                if (!(last && errno == ELOOP)) return FromOpenErrno(errno);
                if (!ReadLinkAt(dirs_.back(), part.c_str(), target)) return DataOpen::kFailed;
            } else {
                struct stat st {};
                if (fstat(fd, &st) != 0) {
                    close(fd);
                    return DataOpen::kFailed;
                }
                if (last) return TakeOpened(fd, fdOut, sizeOut);
                if (S_ISDIR(st.st_mode)) {
                    dirs_.push_back(fd);
                    continue;
                }
                const bool link = S_ISLNK(st.st_mode);
                const bool read = link && ReadLinkAt(fd, "", target);
                close(fd);
                if (!link) return DataOpen::kMissing; // a file where a directory should be
                if (!read) return DataOpen::kFailed;
            }
            if (++links > kMaxLinks) return DataOpen::kFailed;
            if (!FollowLink(target, todo)) return DataOpen::kOutside;
        }
        return DataOpen::kNotAFile; // the path names a root itself
    }

private:
    static constexpr int kMaxLinks = 40;

    bool Start(const std::string& root)
    {
        CloseAll();
        const int fd = OpenRetryingAt(AT_FDCWD, root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        dirs_.push_back(fd);
        return true;
    }
    void CloseAll()
    {
        for (int fd : dirs_) close(fd);
        dirs_.clear();
    }
    static bool ReadLinkAt(int dirfd, const char* name, std::string& target)
    {
        std::vector<char> buf(PATH_MAX);
        const ssize_t n = readlinkat(dirfd, name, buf.data(), buf.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return false;
        target.assign(buf.data(), static_cast<std::size_t>(n));
        return true;
    }
    // Puts the link's target in its place: a relative one goes on from the link's directory, an
    // absolute one from the root it names. False when it names no root.
    bool FollowLink(const std::string& target, std::vector<std::string>& todo)
    {
        std::vector<std::string> parts;
        if (target[0] == '/') {
            RootedPath rooted;
            if (!RootOfLinkTarget(target, rooted) || !Start(rooted.root)) return false;
            parts = std::move(rooted.parts);
        } else {
            parts = SplitComponents(target);
        }
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
        return true;
    }
    // An absolute link target in a root, as the root is spelled or as it is after its own links.
    static bool RootOfLinkTarget(const std::string& target, RootedPath& out)
    {
        for (const std::string& root : {GameDirLocked(), SaveDirLocked()}) {
            if (root.empty()) continue;
            std::string canonical;
            const std::string absolute = AbsoluteOf(root);
            for (const std::string& spelled :
                 {absolute, Canonicalise(absolute, canonical) ? canonical : std::string()}) {
                if (spelled.empty() || !IsUnder(target, spelled, true)) continue;
                out.root = spelled;
                out.parts = SplitComponents(std::string_view(target).substr(spelled == "/" ? 0 : spelled.size()));
                return true;
            }
        }
        return false;
    }

    std::vector<int> dirs_; // the walk's open directories, the root first
};

// Opens the file a resolved native path names, inside its root. Caller holds g_lock.
DataOpen OpenResolvedLocked(const std::string& native, bool missing, int& fdOut, std::int64_t& sizeOut)
{
    RootedPath rooted;
    if (!RootOf(native, rooted)) return DataOpen::kOutside;
    if (missing) return DataOpen::kMissing;
    if (rooted.parts.empty()) return DataOpen::kNotAFile;
    std::string rel;
    for (const std::string& part : rooted.parts) rel = JoinPath(rel, part);
    // The game directory is held open; another root (the save directory) is opened for the call.
    int rootfd = AT_FDCWD;
    bool own = false;
    if (rooted.root == g_gameDir) {
        rootfd = GameDirFd();
    } else if (rooted.root != ".") {
        rootfd = OpenRetryingAt(AT_FDCWD, rooted.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        own = true;
    }
    const DataOpen result = rootfd == -1 ? kUndecided : OpenBeneathInOneCall(rootfd, rel, fdOut, sizeOut);
    if (own && rootfd >= 0) close(rootfd);
    if (result != kUndecided) return result;
    return BeneathWalk().Run(rooted, fdOut, sizeOut);
}

bool InsideRootsLocked(const std::string& native, WriteAccess access)
{
    if (InsideGameDirQuick(native, access)) return true;
    std::string abs = AbsoluteOf(native);
    std::string target;
    if (access == WriteAccess::Delete) {
        // The final component is acted on itself: canonicalise its parent only.
        std::vector<std::string> parts = SplitComponents(abs);
        if (parts.empty()) return false;
        const std::string last = parts.back();
        if (last == "." || last == "..") return false;
        std::string parent = "/";
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent = JoinPath(parent, parts[i]);
        std::string canonParent;
        if (!Canonicalise(parent, canonParent)) return false;
        target = JoinPath(canonParent, last);
    } else {
        if (!Canonicalise(abs, target)) return false;
    }
    const bool allowRoot = access == WriteAccess::Write;
    std::string game;
    if (Canonicalise(AbsoluteOf(GameDirLocked()), game) && IsUnder(target, game, allowRoot)) return true;
    std::string save = SaveDirLocked();
    std::string saveCanon;
    if (!save.empty() && Canonicalise(AbsoluteOf(save), saveCanon) && IsUnder(target, saveCanon, allowRoot))
        return true;
    return false;
}

} // namespace

void SetGameDirectory(std::string_view nativeDir)
{
    std::lock_guard<std::mutex> g(g_lock);
    ForgetGameDirFd();
    g_gameDir = nativeDir.empty() ? std::string() : StripTrailingSlashes(AbsoluteOf(std::string(nativeDir)));
}

std::string GameDirectory()
{
    std::lock_guard<std::mutex> g(g_lock);
    return GameDirLocked();
}

void SetSaveDirectory(std::string_view nativeDir)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (nativeDir.empty()) {
        g_saveDir.clear();
        g_saveDirSet = false; // back to the default on the next use
        return;
    }
    g_saveDir = StripTrailingSlashes(AbsoluteOf(std::string(nativeDir)));
    g_saveDirSet = true;
}

std::string SaveDirectory()
{
    std::lock_guard<std::mutex> g(g_lock);
    return SaveDirLocked();
}

void SetScriptSaveDirectory(std::string_view scriptName)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_scriptSaveParts.clear();
    for (std::string& part : SplitComponents(scriptName)) {
        // Only plain names: "." and ".." would make the save directory another place.
        if (part == "." || part == "..") {
            g_scriptSaveParts.clear();
            return;
        }
        g_scriptSaveParts.push_back(std::move(part));
    }
}

std::string ResolvePath(std::string_view dataPath)
{
    std::lock_guard<std::mutex> g(g_lock);
    return ResolveLocked(dataPath);
}

bool ResolveExisting(std::string_view dataPath, std::string& nativeOut)
{
    std::lock_guard<std::mutex> g(g_lock);
    bool missing = false;
    nativeOut = ResolveLocked(dataPath, &missing);
    return !missing;
}

std::string ToNativeSeparators(std::string_view dataPath)
{
    std::string s(dataPath);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string NativeParent(std::string_view nativePath)
{
    const std::size_t slash = nativePath.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(nativePath.substr(0, slash));
}

void InvalidateDirectoryCache(std::string_view nativeDir)
{
    std::lock_guard<std::mutex> g(g_lock);
    // The cache may know the directory by a relative or an absolute name.
    const std::string target = StripTrailingSlashes(AbsoluteOf(std::string(nativeDir)));
    for (auto it = g_listings.begin(); it != g_listings.end();) {
        if (StripTrailingSlashes(AbsoluteOf(it->first)) == target)
            it = g_listings.erase(it);
        else
            ++it;
    }
}

namespace {

// Every cached listing and the game directory's checked descriptor dropped (the lock held).
void InvalidateAllLocked()
{
    g_listings.clear();
    g_gameDirCheckedIn = 0;
}

} // namespace

void InvalidateAllDirectoryCaches()
{
    std::lock_guard<std::mutex> g(g_lock);
    InvalidateAllLocked();
}

LookupBatch::LookupBatch()
{
    if (t_batchDepth++ > 0) return;
    std::lock_guard<std::mutex> g(g_lock);
    t_batch = ++g_lastBatch;
}

LookupBatch::~LookupBatch()
{
    if (--t_batchDepth == 0) t_batch = 0;
}

bool CheckWritePath(std::string_view dataPath, WriteAccess access, std::string& nativeOut, std::string* errorOut)
{
    std::lock_guard<std::mutex> g(g_lock);
    std::string native = ResolveLocked(dataPath);
    if (dataPath.empty() || !InsideRootsLocked(native, access)) {
        if (errorOut)
            *errorOut =
                std::string(access == WriteAccess::Delete ? "Refusing to delete outside the game and save directories: "
                                                          : "Path outside the game and save directories: ") +
                std::string(dataPath);
        return false;
    }
    nativeOut = std::move(native);
    return true;
}

DataOpen OpenDataFile(std::string_view dataPath, int& fdOut, std::int64_t& sizeOut)
{
    std::lock_guard<std::mutex> g(g_lock);
    fdOut = -1;
    sizeOut = 0;
    if (dataPath.empty()) return DataOpen::kMissing;
    // The common case first: a file named as the cached listings spell it; the open itself
    // proves it is there, so its directory's stamp is not asked for.
    bool missing = false;
    std::string native = ResolveLocked(dataPath, &missing, false, true);
    DataOpen result = OpenResolvedLocked(native, missing, fdOut, sizeOut);
    if (result != DataOpen::kMissing || missing) return result;
    // The listings held a name that is gone: resolved again once their stamps are checked, and
    // once more from fresh listings (a name now spelled in another case, say).
    native = ResolveLocked(dataPath, &missing);
    result = OpenResolvedLocked(native, missing, fdOut, sizeOut);
    if (result != DataOpen::kMissing || missing) return result;
    InvalidateAllLocked();
    native = ResolveLocked(dataPath, &missing, true);
    return OpenResolvedLocked(native, missing, fdOut, sizeOut);
}

const char* DataOpenReason(DataOpen result)
{
    switch (result) {
    case DataOpen::kOpened: return "opened";
    case DataOpen::kMissing: return "the file does not exist";
    case DataOpen::kOutside: return "the path lies outside the game and save directories";
    case DataOpen::kNotAFile: return "it is not a regular file";
    case DataOpen::kFailed: break;
    }
    return "the file cannot be opened";
}

bool IsInsideRoots(std::string_view nativePath, WriteAccess access)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (nativePath.empty()) return false;
    return InsideRootsLocked(std::string(nativePath), access);
}

} // namespace platform
