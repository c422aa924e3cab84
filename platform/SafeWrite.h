// Opening files for writing so that planted symlinks, FIFOs and devices cannot redirect or stall
// the engine, and the temporary files of whole-file replacement (save games, settings,
// screenshots).
//
// The rule for every file the engine writes by a data path (a name from data or scripts, or one
// of the engine's own names in the game directory such as "script_error.log") is the rule of
// CheckWritePath: the path, with a final symlink followed, must lie inside the game or save
// directory. The file actually opened is the checked target itself (final symlink resolved by
// us, then opened without following links), and only a regular file is accepted.
//
// Replacing a file writes a temporary beside the real target, named "<name>.kesh-tmp.XXXXXX",
// holds an advisory lock on it from its creation until it has been renamed over the target (or
// removed), and renames it over the target. A file that is a symlink is replaced at the end of
// its link, so the link stays. Temporaries left behind by a process that was killed are removed
// by RemoveStaleTemporaries at start, whatever their age; one that another running game still
// holds locked is left alone.
//
// Several files that belong together (a location's text, colours, walk area and picture) are
// replaced as one set: every new file is written and fsynced as a temporary first, then a journal
// "<first target>.kesh-set" listing the renames and removals is made durable, and only then are
// they done; the journal goes last. A process killed before the journal is in place changed
// nothing (its temporaries are removed at the next start); one killed after it has its set
// finished by the next start (RemoveStaleTemporaries) or by the next reader of the set
// (FinishInterruptedSet). Either way the directory holds the whole old set or the whole new one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/PathResolver.h"

namespace platform {

// Opens a data path for writing inside the roots. flags are open(2) flags (O_WRONLY or O_RDWR
// with O_CREAT, O_TRUNC, O_APPEND as wanted); O_CLOEXEC is added. Returns the descriptor, or -1
// with *error (when given) saying why: a path outside the roots, a symlink leading out, a
// directory, FIFO or device in place of the file, or the system's reason. nativeOut (when given)
// gets the native path of the file opened.
int OpenForWriteInsideRoots(std::string_view dataPath, int flags, mode_t mode, std::string* error = nullptr,
                            std::string* nativeOut = nullptr);

// Appends bytes to a data path inside the roots (the rules of OpenForWriteInsideRoots; the file
// is created with mode 0644 when missing) in one write call where the system allows, so the
// records of two processes appending at once do not interleave. False with *error (when given)
// saying why: the refusal of the open, or the system's reason for a failed write.
bool AppendInsideRoots(std::string_view dataPath, std::string_view bytes, std::string* error = nullptr);

// Creates a new empty file (mode 0644) at a data path inside the roots (the rules of
// OpenForWriteInsideRoots), exclusively: of two processes making one name at once, one does.
// False when it was not made: *taken (when given) tells that something is there already, else
// *error says why.
bool CreateNewFileInsideRoots(std::string_view dataPath, bool* taken, std::string* error = nullptr);

// Opens a data path inside the roots as std::fopen would with mode ("r", "w" or "a", with an
// optional "+" and "b"), for the script io functions: reading alone takes the checked open of data
// files (OpenDataFile), every other mode
// the rules of OpenForWriteInsideRoots. Only a regular file opens: a FIFO or a device in its
// place is refused at once, never waited on. Null with *error (when given) saying why.
std::FILE* OpenStreamInsideRoots(std::string_view dataPath, const char* mode, std::string* error = nullptr);

// Reads a whole data file into out through the checked open (OpenDataFile: a regular file inside
// the game or save directory). False, with out empty, when it does not open (result, when given,
// says why) or cannot be read, or when its size is above maxBytes (checked before anything is
// allocated).
bool ReadDataFile(std::string_view dataPath, std::size_t maxBytes, std::vector<unsigned char>& out,
                  DataOpen* result = nullptr);
// The same for a data file whose head is all the reader needs: at most maxBytes from its start.
bool ReadDataFileHead(std::string_view dataPath, std::size_t maxBytes, std::vector<unsigned char>& out);

// Reads a whole regular file at a native path into out, never waiting in open (the rules of
// OpenRegularForRead). False, with out empty, when the file cannot be opened or read, or when its
// size is above maxBytes (checked before anything is allocated). A file that shrinks while it is
// read gives what was there.
bool ReadRegularFile(const std::string& nativePath, std::size_t maxBytes, std::vector<unsigned char>& out);
// The same for a file whose head is all the reader needs: at most maxBytes from its start, a
// larger file read no further.
bool ReadRegularFileHead(const std::string& nativePath, std::size_t maxBytes, std::vector<unsigned char>& out);

// Creates a new empty file (mode 0600) whose native path is pathTemplate with its last six
// characters, "XXXXXX", replaced so that the name is new; pathTemplate gets the name made. False
// with errno set when no file could be made.
bool CreateUniqueFile(std::string& pathTemplate);

// Opens a native path for reading without ever waiting in open: a FIFO or a device in place of
// a data file is refused (errno EINVAL), as is a directory (EISDIR). Returns the descriptor
// (blocking reads, O_CLOEXEC) or -1 with errno set.
int OpenRegularForRead(const std::string& nativePath);
// The same for a caller that reads with pread only, one system call less each way: sizeOut
// gets the file's size, and O_NONBLOCK stays set (it has no effect on regular files).
int OpenRegularForPositionedRead(const std::string& nativePath, std::int64_t& sizeOut);

// The file a native path names after following every symlink on its last component (relative
// links are taken from the link's directory); the path itself when it is no symlink. A link
// whose target is missing gives that target (it is where a new file would be written). Empty
// after 40 links (a loop).
std::string FollowFinalSymlinks(const std::string& nativePath);

// A new temporary file beside nativeTarget ("<target>.kesh-tmp.XXXXXX", mode 0600), locked for
// this process until its descriptor is closed. Returns the descriptor and its path, or -1.
int CreateTemporaryBeside(const std::string& nativeTarget, std::string& tempPath);

// Whether a file name is one CreateTemporaryBeside makes.
bool IsTemporaryName(std::string_view name);

// Removes the temporaries of killed writers in a native directory, and in its subdirectories
// to the given depth (0: the directory alone), after finishing the file sets whose journals it
// finds there. Symlinks are never followed; a temporary or journal still locked by a live writer
// stays. Returns the number of temporaries removed.
int RemoveStaleTemporaries(const std::string& nativeDir, int depth);

// One step of a file set: the temporary renamed over the target, or (temporary empty) the
// target removed. Both are file names in the set's directory, without a directory part.
struct FileSetStep {
    std::string temporary;
    std::string target;
};

// The journal path of a set whose first target is nativeTarget.
std::string FileSetJournalPath(const std::string& nativeTarget);

// Whether a file name is one FileSetJournalPath makes.
bool IsFileSetJournalName(std::string_view name);

// Carries out the steps in the journal's directory as one set (the header above). Every temporary
// must be a complete, fsynced file made by CreateTemporaryBeside and still held (its lock keeps
// other starting games off it). Each target may appear once. False with *error when the set
// could not be started (nothing changed) or a step failed after it (the journal stays, and the
// next start or reader finishes the set).
bool CommitFileSet(const std::string& journalPath, const std::vector<FileSetStep>& steps, std::string* error = nullptr);

// Finishes the set of the journal at a native path when one was interrupted (nothing when there
// is no journal, or when a live writer holds it). A journal that is not well formed is removed
// without any step. True when no unfinished journal is left.
bool FinishInterruptedSet(const std::string& journalPath);

// Renames tempPath over nativeTarget and makes the rename durable (the directory is fsynced).
// False with errno set when the rename fails; the temporary is left for the caller.
bool ReplaceWithTemporary(const std::string& tempPath, const std::string& nativeTarget);

} // namespace platform
