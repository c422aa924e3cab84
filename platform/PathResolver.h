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
// script name (SetScriptSaveDirectory) lies in the save directory. Paths used to write, create or delete must
// stay inside one of the two roots: CheckWritePath refuses absolute paths outside them, ".."
// escapes and symlinks that lead out, with a clear error text.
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

// The checked open of a data file for reading. Resolves dataPath (as ResolvePath does) and, for
// an existing regular file inside the game directory, opens it in the same step as the check:
// the kernel walks the path beneath the game directory and refuses ".." above it and symlinks
// leading out (openat2 with RESOLVE_BENEATH), so what is checked is what is opened.
// Returns the descriptor (O_RDONLY, close-on-exec, non-blocking; sizeOut = the file's size).
// Otherwise -1 after the full inside-roots check (CheckWritePath's rules, a final symlink
// followed): outside = true when the path lies outside the game and save directories, false
// when it lies inside but was not opened here (missing, not a regular file, a symlink within the
// roots that leaves the game directory, the save directory, no openat2): the caller opens such a
// path its usual way.
int OpenDataInsideRoots(std::string_view dataPath, std::int64_t& sizeOut, bool& outside);

} // namespace platform
