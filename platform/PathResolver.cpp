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
Lookup FindEntry(const std::string& dir, const std::string& part, bool check, const std::string*& found)
{
    for (;;) {
        const Listing* l = GetListing(dir, check);
        if (!l) return Lookup::kNoDirectory;
        auto exact = l->names.find(part);
        if (exact != l->names.end()) {
            found = &*exact;
            return Lookup::kFound;
        }
        if (check) {
            auto folded = l->byFolded.find(Folded(part));
            if (folded == l->byFolded.end()) return Lookup::kMissing;
            found = &folded->second;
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
            const bool check = checkAll || (i + 1 == parts.size() && !trustCached);
            const Lookup r = FindEntry(result.empty() ? std::string(".") : result, part, check, found);
            if (r == Lookup::kNoDirectory && !checkAll) return ResolveLocked(dataPath, missingOut, true);
            if (r == Lookup::kFound) {
                result = JoinPath(result, *found);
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

// Opens an existing regular file for reading beneath the game directory in one step: the
// kernel walks rel from the open game directory and refuses to leave it (openat2 with
// RESOLVE_BENEATH), so the descriptor is of a file inside it, the check and the open being the
// same call. -1 says nothing (missing, a symlink leading anywhere, not a regular file, no
// openat2): the caller runs the full check. Caller holds g_lock.
int OpenBeneathGameDir(const std::string& native, std::int64_t& sizeOut)
{
    if (!g_haveOpenat2) return -1;
    std::string rel;
    if (!RelativeToGameDir(native, rel)) return -1;
    const int dirfd = g_gameDir.empty() ? AT_FDCWD : GameDirFd();
    if (dirfd < 0 && !g_gameDir.empty()) return -1;
    struct open_how how {};
    // Not waiting on a FIFO in place of a file; positioned reads ignore the flag.
    how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
        fd = syscall(SYS_openat2, dirfd, rel.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOSYS) g_haveOpenat2 = false;
        return -1;
    }
    struct stat st {};
    if (fstat(static_cast<int>(fd), &st) != 0 || !S_ISREG(st.st_mode)) {
        close(static_cast<int>(fd));
        return -1;
    }
    sizeOut = static_cast<std::int64_t>(st.st_size);
    return static_cast<int>(fd);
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

void InvalidateAllDirectoryCaches()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_listings.clear();
    g_gameDirCheckedIn = 0;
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

int OpenDataInsideRoots(std::string_view dataPath, std::int64_t& sizeOut, bool& outside)
{
    std::lock_guard<std::mutex> g(g_lock);
    outside = false;
    if (dataPath.empty()) {
        outside = true;
        errno = EACCES;
        return -1;
    }
    // The common case first: a file inside the game directory named as the cached listings
    // spell it. The open itself proves it is there, so its directory's stamp is not asked for.
    bool missing = false;
    const std::string cached = ResolveLocked(dataPath, &missing, false, true);
    if (!missing) {
        const int fd = OpenBeneathGameDir(cached, sizeOut);
        if (fd >= 0) return fd;
    }
    // A listing that was out of date: the fresh resolution may name another file (a name now
    // spelled in another case, say).
    const std::string native = ResolveLocked(dataPath, &missing);
    if (!missing && native != cached) {
        const int fd = OpenBeneathGameDir(native, sizeOut);
        if (fd >= 0) return fd;
    }
    // Everything else takes the full check; an inside path is left to the caller's own open (the
    // file may be missing, in an archive or in the save directory).
    outside = !InsideRootsLocked(native, WriteAccess::Write);
    errno = outside ? EACCES : ENOENT;
    return -1;
}

bool IsInsideRoots(std::string_view nativePath, WriteAccess access)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (nativePath.empty()) return false;
    return InsideRootsLocked(std::string(nativePath), access);
}

} // namespace platform
