/*
 * Finds, describes, creates and deletes files through data paths, which may use either slash.
 * Searches split a pattern into directory and name, read the sorted directory listing and filter
 * it with the wildcard matcher; ListFiles builds on FindFiles and adds an attribute filter.
 * Creating and deleting first pass through ConfinedPath, which refuses paths outside the permitted
 * directories. Whatever changes a directory then drops the path resolver's cached listings, so
 * that later lookups see the change.
 */
#include "core/io/FileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/Log.h"
#include "core/io/TextUtil.h"
#include "platform/PathResolver.h"

namespace {

// Matches without recursion by remembering only the latest star. On a mismatch that star takes one
// more character and matching resumes behind it. With "*ab" and "aab", the star first takes
// nothing, 'b' fails against the second 'a', the star then takes one 'a' and the rest fits.
bool GlobMatch(std::string_view p, std::string_view n)
{
    std::size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        // A star in the pattern is kept out of the literal comparison, or a name containing '*'
        // would use it up as an ordinary character.
        if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && FoldAscii(p[pi]) == FoldAscii(n[ni])))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The name is used up here, so anything left in the pattern other than stars is a mismatch:
    // "ab?" does not match "ab".
    return pi == p.size();
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Splits a data pattern into its directory (as written, without the last separator) and name.
void SplitPattern(std::string_view pattern, std::string& dir, std::string& name)
{
    std::size_t s = std::string_view::npos;
    // Searches from the end for the last separator: "save\*.sav" gives "save" and "*.sav", and a
    // bare "*.sav" gives an empty directory.
    for (std::size_t i = pattern.size(); i-- > 0;)
        if (IsSep(pattern[i])) {
            s = i;
            break;
        }
    if (s == std::string_view::npos) {
        dir.clear();
        name = std::string(pattern);
    } else {
        dir = std::string(pattern.substr(0, s));
        name = std::string(pattern.substr(s + 1));
    }
}

// The native directory of a pattern's directory part: the game directory when there is none.
std::string NativeDir(const std::string& dir) { return platform::ResolvePath(dir.empty() ? std::string() : dir); }

// The sorted names of a native directory, without "." and "..".
bool ReadNames(const std::string& nativeDir, std::vector<std::string>& names)
{
    DIR* d = opendir(nativeDir.c_str());
    if (!d) return false;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    closedir(d);
    // readdir promises no order, so sorting makes search results repeatable.
    std::sort(names.begin(), names.end());
    return true;
}

// A "." directory is dropped rather than joined, so "." and "a" give "a", not "./a".
std::string JoinNative(const std::string& dir, const std::string& name)
{
    if (dir.empty() || dir == ".") return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// Something that is neither directory nor regular file, such as a FIFO or a dangling link, is
// marked as system. Read-only follows the owner's write bit alone: a regular ".cfg" with mode 0444
// gets archive, read-only and hidden.
std::uint32_t AttributesOf(const struct stat& st, const std::string& name)
{
    std::uint32_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= kFileAttrDirectory;
    else if (S_ISREG(st.st_mode))
        a |= kFileAttrArchive;
    else
        a |= kFileAttrSystem;
    if (!(st.st_mode & S_IWUSR)) a |= kFileAttrReadOnly;
    if (!name.empty() && name[0] == '.') a |= kFileAttrHidden;
    return a;
}

// stat, or lstat for a dangling link.
bool StatEntry(const std::string& native, struct stat& st)
{
    return stat(native.c_str(), &st) == 0 || lstat(native.c_str(), &st) == 0;
}

// The native path of a data path that creates or deletes: false (the reason on the trace log)
// for no path and for a path outside the game and save directories.
bool ConfinedPath(const char* path, platform::WriteAccess access, std::string& native)
{
    if (!path || !*path) return false;
    std::string error;
    if (platform::CheckWritePath(path, access, native, &error)) return true;
    traceLog->Printf("%s\n", error.c_str());
    return false;
}

// Deletes everything inside the open directory dirFd without following any symlink.
bool RemoveContents(int dirFd)
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // used and dirFd stays open for the calls below and for the caller.
    const int listFd = dup(dirFd);
    if (listFd < 0) return false;
    DIR* d = fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return false;
    }
    // The names are collected before anything is deleted, because removing entries while readdir
    // is running may change what it returns.
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    closedir(d);
    for (const std::string& n : names) {
        struct stat st {};
        // A link to a directory is seen as a link here, so it goes to the plain unlinkat below and
        // its target keeps its contents. The first failure ends the work, and entries deleted by
        // then stay deleted.
        if (fstatat(dirFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes the open fail if the entry was swapped for a symlink after the
            // check above.
            const int sub = openat(dirFd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) return false;
            const bool ok = RemoveContents(sub);
            ::close(sub);
            if (!ok || unlinkat(dirFd, n.c_str(), AT_REMOVEDIR) != 0) return false;
        } else if (unlinkat(dirFd, n.c_str(), 0) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

// "save.*" fails against "save" in the first attempt because the dot finds no partner; the second
// attempt compares with "save" alone and succeeds.
bool WildcardMatch(std::string_view pattern, std::string_view name)
{
    if (GlobMatch(pattern, name)) return true;
    // As in the file search: a trailing ".*" also matches names without an extension.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return GlobMatch(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

// Looks through the whole directory before descending. Directories whose names match do not count,
// but a dangling link does, as StatEntry falls back to the link itself.
bool FileExistsInDir(const char* pattern, bool recursive)
{
    if (!pattern) return false;
    std::string dir, name;
    SplitPattern(pattern, dir, name);
    const std::string nativeDir = NativeDir(dir);
    std::vector<std::string> names;
    if (!ReadNames(nativeDir, names)) return false;
    for (const std::string& n : names) {
        if (!WildcardMatch(name, n)) continue;
        struct stat st {};
        if (StatEntry(JoinNative(nativeDir, n), st) && !S_ISDIR(st.st_mode)) return true;
    }
    if (!recursive) return false;
    for (const std::string& n : names) {
        struct stat st {};
        // Real directories only: a symlinked directory could lead round in a loop.
        if (lstat(JoinNative(nativeDir, n).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        // Rebuilds a data pattern for the subdirectory: directory "maps", entry "a" and name
        // "*.txt" become "maps\a\*.txt". A subdirectory that cannot be read counts as having no
        // match and the search goes on.
        const std::string sub = (dir.empty() ? n : dir + "\\" + n) + "\\" + name;
        if (FileExistsInDir(sub.c_str(), true)) return true;
    }
    return false;
}

// Appends to out without clearing it. True means that the directory could be read, even when
// nothing matched.
bool FindFiles(const char* pattern, std::vector<FileFindRecord>& out)
{
    if (!pattern) return false;
    std::string dir, name;
    SplitPattern(pattern, dir, name);
    const std::string nativeDir = NativeDir(dir);
    std::vector<std::string> names;
    if (!ReadNames(nativeDir, names)) return false;
    for (std::string& n : names) {
        if (!WildcardMatch(name, n)) continue;
        struct stat st {};
        // An entry that vanished since the listing was read is skipped.
        if (!StatEntry(JoinNative(nativeDir, n), st)) continue;
        FileFindRecord r;
        r.attributes = AttributesOf(st, n);
        r.creationTime = st.st_ctime;
        r.accessTime = st.st_atime;
        r.writeTime = st.st_mtime;
        r.size = static_cast<std::uint64_t>(st.st_size);
        // The name is moved out last, since the stat and the attributes above still need it.
        r.name = std::move(n);
        out.push_back(std::move(r));
    }
    return true;
}

// Returns the number added, which is 0 both for no match and for an unreadable directory. Each
// result keeps the directory as the pattern wrote it.
int ListFiles(const char* pattern, std::uint32_t mask, std::vector<std::string>& out)
{
    std::vector<FileFindRecord> found;
    if (!FindFiles(pattern, found)) return 0;
    std::string dir, name;
    SplitPattern(pattern, dir, name);
    int added = 0;
    for (const FileFindRecord& r : found) {
        // One shared bit is enough, and a mask of 0 selects nothing.
        if (!(r.attributes & mask)) continue;
        out.push_back(dir.empty() ? r.name : dir + "\\" + r.name);
        ++added;
    }
    return added;
}

// Returns 0 when nothing is there, 1 when an attribute is in the mask and -1 when the entry exists
// without one. Callers must compare the value, as -1 is also true in a condition. The record is
// filled for 1 and -1 and left untouched for 0.
int FileAttributesMatch(const char* path, std::uint32_t mask, FileFindRecord* record)
{
    if (!path || !*path) return 0;
    const std::string native = platform::ResolvePath(path);
    struct stat st {};
    if (!StatEntry(native, st)) return 0;
    std::string dir, name;
    SplitPattern(native, dir, name);
    const std::uint32_t attrs = AttributesOf(st, name);
    if (record) {
        record->attributes = attrs;
        record->creationTime = st.st_ctime;
        record->accessTime = st.st_atime;
        record->writeTime = st.st_mtime;
        record->size = static_cast<std::uint64_t>(st.st_size);
        record->name = name;
    }
    return (attrs & mask) ? 1 : -1;
}

bool CreateDirectoryPath(const char* path)
{
    std::string native;
    if (!ConfinedPath(path, platform::WriteAccess::Write, native)) return false;
    struct stat st {};
    if (stat(native.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Create each missing directory from the top down.
    std::string prefix = native[0] == '/' ? "/" : "";
    std::size_t i = 0;
    while (i < native.size()) {
        while (i < native.size() && native[i] == '/') ++i;
        std::size_t j = i;
        while (j < native.size() && native[j] != '/') ++j;
        // Only trailing slashes were left, so there is no further component.
        if (j == i) break;
        // Taken before prefix grows, because it is the parent's cached listing that a new
        // directory makes stale. For "save/a" that is "save", and for the first part of a relative
        // path it is ".".
        const std::string parent = prefix.empty() ? std::string(".") : prefix;
        prefix = JoinNative(prefix, native.substr(i, j - i));
        i = j;
        if (stat(prefix.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        // EEXIST is accepted because another process may create the directory after the stat
        // above; the final stat confirms that a directory is really there.
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
        platform::InvalidateDirectoryCache(parent);
    }
    return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Without recursive only an empty directory goes, since rmdir refuses any other.
bool RemoveDirectoryTree(const char* directory, bool recursive)
{
    std::string native;
    if (!ConfinedPath(directory, platform::WriteAccess::Delete, native)) return false;
    struct stat st {};
    if (lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false; // a symlink is not a directory here
    bool ok = true;
    if (recursive) {
        const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        ok = RemoveContents(fd);
        ::close(fd);
    }
    if (ok) ok = rmdir(native.c_str()) == 0;
    // Runs after a failure too, as part of the tree may be gone by then, and covers all caches
    // because subdirectories may have disappeared as well.
    platform::InvalidateAllDirectoryCaches();
    return ok;
}

bool DeleteFilePath(const char* path)
{
    std::string native;
    if (!ConfinedPath(path, platform::WriteAccess::Delete, native)) return false;
    struct stat st {};
    // lstat looks at the entry itself, so a symlink can be deleted even when it dangles or points
    // to a directory, and its target stays.
    if (lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    if (unlink(native.c_str()) != 0) return false;
    platform::InvalidateDirectoryCache(platform::NativeParent(native));
    return true;
}
