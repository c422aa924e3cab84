// The one path resolver of the engine.
//
// Data paths are written the Windows way ("data\textures\Wall.TGA") and were case-insensitive
// there. Every open of a plain file goes through ResolvePath, which turns "\" into "/" and finds
// each path component case-insensitively (an exact match wins). Directory listings are cached:
// the working directory is never asked for (paths stay relative to it), and a listing is taken
// as it is for a name spelled exactly as on disk. The directory holding the last component, and
// any directory where a name is missing or matches only ignoring case, is first checked against
// its change stamp (one stat) and read again when it changed; a directory on the way found gone
// makes the resolution check every directory once more. A file removed behind the engine's back
// between the check and the open can still fail the open: the open then forgets the listings and
// resolves again (FileStream does). Code that changes the working directory calls
// InvalidateAllDirectoryCaches. Strings that scripts and data see keep their backslashes:
// only the native path handed to the operating system is rewritten.
//
// Roots: everything is relative to the game directory (the working directory, unless start-up
// sets another one) and the user's save directory; a path that begins with the save directory's
// script name (SetScriptSaveDirectory) lies in the save directory. Files are read only through
// the checked open below (OpenDataFile), which states the rule for reading. Paths used to write,
// create or delete must stay inside one of the two roots: CheckWritePath refuses absolute paths
// outside them, ".." escapes and symlinks that lead out, with a clear error text.
//
// Thread-safe: the listing cache is guarded by a mutex.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// ---------------------------------------------------------------- roots
// The game directory: empty (the default) means the current working directory at the time of
// each call. Setting it makes relative data paths resolve against that directory instead.
void SetGameDirectory(std::string_view nativeDir);
std::string GameDirectory(); // absolute, without a trailing "/"

// The user's save directory (native form). Default (and after setting it to ""):
// "$XDG_DATA_HOME/kesh", or "$HOME/.local/share/kesh" when XDG_DATA_HOME is unset or not
// absolute; none when neither variable gives a directory. It need not exist yet.
void SetSaveDirectory(std::string_view nativeDir);
std::string SaveDirectory();

// The save directory's name as scripts write it ("save", the rules' save directory, as GetSaveDir
// gives it; components separated by "\" or "/"): a relative data path whose first components are
// that name (compared without regard to case) resolves below the user's save directory, where the
// game keeps its saves ("save\user_0\x.trn" -> <save directory>/save/user_0/x.trn), never in the
// game directory. Every open, write, listing and check goes through ResolvePath, so a script's
// "save\..." is one place for all of them. Empty (the default): no such name. A name with "." or
// ".." components is refused (no mapping).
void SetScriptSaveDirectory(std::string_view scriptName);

// ---------------------------------------------------------------- resolution
// Maps a data path to the native path to hand to the operating system:
// - "\" and "/" both separate components; repeated separators act as one;
// - a relative path is taken relative to the game directory (the result stays relative when the
//   game directory is the working directory, so the working directory may change freely); so is
//   a path with a leading "\" ("\data\x.lua", as the pak file system reads it): only "/" starts
//   a native absolute path;
// - each existing component is found case-insensitively (exact spelling first); from the first
//   component that does not exist on, the rest is kept as written (with "/"), so a path to a file
//   about to be created resolves to where it will be created;
// - only directories inside the game or save directory are listed: a path that climbs above its
//   root, or an absolute path that does not lie in one, keeps the components it names out there
//   as written (no file a script or data names is read from there, and refusing one opens
//   nothing outside); an absolute path that spells a root in another case goes on from the root
//   as it is spelled;
// - "." and ".." components are kept as they are (the operating system interprets them).
// An empty path resolves to ".".
std::string ResolvePath(std::string_view dataPath);

// ResolvePath for reading: false when a component of the path does not exist (the native path
// is still filled in), so that nothing has to try opening it.
bool ResolveExisting(std::string_view dataPath, std::string& nativeOut);

// Turns every "\" into "/" without touching the disk (for messages and logs only).
std::string ToNativeSeparators(std::string_view dataPath);

// The directory part of a native path, without touching the disk: "." for a bare name, "/" for
// an entry of the root directory.
std::string NativeParent(std::string_view nativePath);

// Forget the cached listing of one native directory (after creating or removing an entry in it),
// or of every directory. ResolvePath also re-reads a listing whose directory changed on disk.
void InvalidateDirectoryCache(std::string_view nativeDir);
void InvalidateAllDirectoryCaches();

// A batch of lookups on this thread that belong together, such as checking a data file and then
// opening it: while a LookupBatch lives, a directory whose change stamp was checked once in the
// batch is taken as current for the rest of it (no second stat), and so is the game directory
// the inside-roots check works from. Entries the engine itself creates or removes still show at
// once (their directory's listing is forgotten); a change made behind the engine's back during
// the batch shows from the next batch or lookup outside one. Batches nest; the outermost counts.
class LookupBatch {
public:
    LookupBatch();
    ~LookupBatch();
    LookupBatch(const LookupBatch&) = delete;
    LookupBatch& operator=(const LookupBatch&) = delete;
};

// ---------------------------------------------------------------- the inside-roots check
enum class WriteAccess {
    Write,  // open for writing or create: a final symlink must also lead inside the roots
    Delete, // remove: the final component itself is acted on, a symlink there is never followed
};

// Resolves dataPath (as ResolvePath does) and checks that it lies inside the game directory or
// the save directory: the deepest existing ancestor is canonicalised (following symlinks, so a
// link leading out is caught), the rest is appended with "." and ".." applied lexically.
// The roots themselves are not valid targets for Delete.
// On success: true, nativeOut = the resolved native path (as ResolvePath gives it).
// On refusal: false, and errorOut (when given) = a message such as
// "Path outside the game and save directories: ..\x.sav".
bool CheckWritePath(std::string_view dataPath, WriteAccess access, std::string& nativeOut,
                    std::string* errorOut = nullptr);

// True when the native path, canonicalised as above, lies inside one of the roots.
bool IsInsideRoots(std::string_view nativePath, WriteAccess access = WriteAccess::Write);

// ---------------------------------------------------------------- the checked open
// The one open of a data file for reading: every file a script, a data file or the player's
// profile names is opened here (FileStream::Open for reading, and everything built on it), and
// tools/check_layers.py refuses any other open of a file outside core/io and platform.
//
// The rule: a file is read only when it lies inside the game directory or the save directory,
// and only when it is a regular file. The path is resolved once (case-insensitively, as
// ResolvePath) and what was resolved is opened from the root's own directory: the kernel walks it
// beneath the root (openat2 with RESOLVE_BENEATH), or, where that cannot decide (a ".." above
// the root, an absolute link, a link into the other root, no openat2), a walk of our own takes one
// component at a time from the root's open directory, following no link by name. A path that
// climbs above its root, an absolute path in no root, and a link whose target lies in no root are
// refused before anything outside is opened, read or listed; a FIFO, device, socket or directory
// in the file's place is refused at once, never waited on. There is no unchecked way round:
// a path this open does not open is not read. Archive (.pak) entries are inside when their
// archive is (PakFile opens the archive here).
enum class DataOpen {
    kOpened,   // fdOut is the regular file, O_RDONLY, close-on-exec, O_NONBLOCK (no effect on it)
    kMissing,  // nothing by that name inside the roots (an archive may still hold it)
    kOutside,  // the path leads out of the game and save directories: refused unopened
    kNotAFile, // a directory, FIFO, device or socket in the file's place: refused at once
    kFailed,   // the system refused (permissions, a loop of links, ...)
};
DataOpen OpenDataFile(std::string_view dataPath, int& fdOut, std::int64_t& sizeOut);

// Why an open ended as it did, for messages ("the path lies outside the game and save
// directories", "it is not a regular file", ...).
const char* DataOpenReason(DataOpen result);

} // namespace platform
