// Replacing a file the user cares about (save games, profiles, settings, location saves) without
// ever leaving it half written: the new contents go to a temporary file in the same directory,
// which is flushed and fsynced, then renamed over the old file (and the directory fsynced). Until
// Commit succeeds the old file stays exactly as it was.
//
// Paths are data paths and must lie inside the game or save directory (platform::CheckWritePath).
// A target that is a symlink is replaced where it points (the link stays); a directory, FIFO or
// device in its place is refused. The temporary is "<target>.kesh-tmp.XXXXXX"; one left behind
// by a killed process is removed by CleanAtomicTemporaries at the next start.
//
// Files that belong together (a location's text and its companions) are replaced as one set
// with AtomicFileSet: a reader finds all of the old files or all of the new ones, also after a
// crash in the middle (platform/SafeWrite.h says how).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/io/Stream.h"

// A write stream for field-by-field writers:
//   AtomicFileStream f;
//   if (f.Open("save\\slot1.sav") != kStreamOk) ...;
//   f.WriteText(...); ...
//   if (!f.Commit(&error)) ...;   // the old file is still whole on failure
// Closing (or destroying) without Commit discards the temporary file.
class AtomicFileStream : public FileStream {
public:
    AtomicFileStream() = default;
    ~AtomicFileStream() override;

    // Opens a new temporary file beside path for writing (mode is ignored: always a new file).
    // Returns the state: 0 open, 25 when the path is refused or the file cannot be made.
    int Open(const char* path, char mode = 'c') override;
    // Flushes, fsyncs and closes the temporary file and renames it over the target. True when
    // the target now holds everything written; false (temporary file removed, target untouched)
    // when any write, the flush, the fsync or the rename failed. The stream is closed afterwards.
    bool Commit(std::string* error = nullptr);
    // Without a Commit: discards the temporary file.
    void Close() override;
    // The first half of Commit: everything written is flushed, fsynced and closed, and the
    // temporary stays (still locked against cleaners) until Commit renames it or Close
    // discards it. False (temporary removed) when a write, the flush, the fsync or the close
    // failed.
    bool Prepare(std::string* error = nullptr);
    // Flushes and fsyncs what was written so far, for a Prepare that follows with nothing written
    // in between (which then does not sync again, and fails when this failed). It touches this
    // stream only: the streams of a set sync on threads of their own at once.
    void Sync();
    // After the temporary was renamed by someone else (a file set): forgets it.
    void ForgetCommitted();

    // The native paths of the target and of the temporary file (empty while closed).
    const std::string& TargetPath() const { return target_; }
    const std::string& TempPath() const { return temp_; }

private:
    void Discard();

    std::string target_;
    std::string temp_;
    int lock_ = -1; // holds the temporary's lock once it is prepared
    enum class Synced { No, Yes, Failed };
    Synced synced_ = Synced::No; // what Sync found
};

// Several files replaced as one set. Each staged file is written through its stream; paths to
// remove are named with Remove; Commit then replaces and removes them all at once. All files
// must lie in one directory (the first one's); a file whose target lies elsewhere (through a
// symlink) makes Commit replace the files one by one. Destroying the set without a Commit
// discards every staged file.
class AtomicFileSet {
public:
    AtomicFileSet() = default;
    AtomicFileSet(const AtomicFileSet&) = delete;
    AtomicFileSet& operator=(const AtomicFileSet&) = delete;

    // A stream for the new contents of path; null (*error says why) when the path is refused,
    // named twice, or its temporary cannot be made. The stream belongs to the set.
    AtomicFileStream* Stage(const char* path, std::string* error = nullptr);
    // Drops a staged file again (its temporary is removed; the target stays as it is).
    void Unstage(AtomicFileStream* file);
    // The file at path is removed by the Commit (nothing when there is none). False when the
    // path is refused or named twice.
    bool Remove(const char* path, std::string* error = nullptr);
    // Replaces and removes everything as one step. False with *error when a staged file could
    // not be completed (nothing changed) or the replacement failed. The staged files are synced
    // together, each on a thread of its own, before the journal is written.
    bool Commit(std::string* error = nullptr);

private:
    struct Entry {
        std::unique_ptr<AtomicFileStream> file; // null: remove native
        std::string native;
    };
    bool Named(const std::string& native) const;
    bool CommitOneByOne(std::string* error);

    std::vector<Entry> entries_;
};

// Finishes an interrupted set whose first file is path (the location text, say) before the set
// is read; nothing when no set was interrupted.
void FinishInterruptedFileSet(const char* path);

// The whole file in one call through AtomicFileStream. error gets the reason when given.
bool WriteFileAtomic(const char* path, const void* data, std::size_t size, std::string* error = nullptr);

// Finishes the file sets a killed process had decided on, then removes the temporaries of
// interrupted writes (a process killed between creating and renaming them) from the game directory, the save directory
// and the settings directory, below and including each to 16 levels; a temporary a running game still writes is left
// alone. Called once at start.
void CleanAtomicTemporaries();
