// Files and directories on the plain file system (not the pak archives): searching with
// wildcards, listing, attributes, creating and removing directories, and writing a file so that
// a crash never leaves it half written.
//
// Paths are data paths ("\" or "/" separated, any case; see platform::ResolvePath). Everything
// that creates or deletes requires the path to lie inside the game or save directory
// (platform::CheckWritePath) and refuses, with a line in the trace log, otherwise. Removing a
// tree never follows a symlink: a link inside the tree is removed itself, its target is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// File attribute bits, as the game's data and scripts use them.
enum : std::uint32_t {
    kFileAttrReadOnly = 0x01, // no write permission for the owner
    kFileAttrHidden = 0x02,   // name begins with "."
    kFileAttrSystem = 0x04,   // neither a regular file nor a directory (device, fifo, socket)
    kFileAttrDirectory = 0x10,
    kFileAttrArchive = 0x20, // every regular file
    kFileAttrAll = 0xFFFFFFFFu,
};

// What FileAttributesMatch reports of an entry.
struct FileFindRecord {
    std::uint32_t attributes = 0;
    std::time_t creationTime = 0; // the status change time (Linux keeps no creation time)
    std::time_t accessTime = 0;
    std::time_t writeTime = 0;
    std::uint64_t size = 0;
    std::string name; // the entry's name without its directory
};

// Wildcard match as the file search does it: "*" any run, "?" one character, ASCII case ignored;
// "*.*" matches every name.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// True when an entry that is not a directory matches the pattern (its last component may hold
// wildcards). With recursive, the same file name is also looked for in every subdirectory below
// the pattern's directory, depth first (symlinked directories are not entered). A pattern
// without a directory searches the game directory.
bool FileExistsInDir(const char* pattern, bool recursive);

// Appends a record of every entry of the pattern's directory whose name matches the pattern's
// last component (wildcards allowed), "." and ".." excepted, in byte order of the names. False
// (nothing appended) when the directory cannot be read.
bool FindFiles(const char* pattern, std::vector<FileFindRecord>& out);

// Appends "<pattern's directory>\<entry name>" (the entry name alone when the pattern has no
// directory) for every match whose attributes share a bit with mask, skipping "." and "..";
// returns the number appended. Names are appended in byte order.
int ListFiles(const char* pattern, std::uint32_t mask, std::vector<std::string>& names);

// 0 when the path does not exist; 1 when its attributes share a bit with mask; -1 otherwise.
// Fills record when given and the path exists.
int FileAttributesMatch(const char* path, std::uint32_t mask, FileFindRecord* record = nullptr);

// Creates every missing directory of the path; true when it is, or has become, a directory.
bool CreateDirectoryPath(const char* path);

// With recursive, deletes every file, symlink and (recursively) subdirectory inside first; then
// removes the directory. False at the first failure, for a path outside the roots, for a path
// that is not a directory (a symlink to a directory included) and for the roots themselves.
bool RemoveDirectoryTree(const char* directory, bool recursive);

// Deletes one file (or symlink, not its target) inside the roots; true when it was deleted
// (false for a missing path and for a directory).
bool DeleteFilePath(const char* path);

// Writing a whole file safely: see core/io/AtomicFile.h (WriteFileAtomic, AtomicFileStream).
