// Replacing a file the user cares about (save games, profiles, settings, location saves) without
// ever leaving it half written: the new contents go to a temporary file in the same directory,
// which is flushed and fsynced, then renamed over the old file (and the directory fsynced). Until
// Commit succeeds the old file stays exactly as it was.
//
// Paths are data paths and must lie inside the game or save directory (platform::CheckWritePath).
// A target that is a symlink is replaced where it points (the link stays); a directory, FIFO or
// device in its place is refused. The temporary is "<target>.kesh-tmp.XXXXXX"; one left behind
// by a killed process is removed by CleanAtomicTemporaries at the next start.
#pragma once

#include <cstddef>
#include <string>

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

    // The native paths of the target and of the temporary file (empty while closed).
    const std::string& TargetPath() const { return target_; }
    const std::string& TempPath() const { return temp_; }

private:
    void Discard();

    std::string target_;
    std::string temp_;
};

// The whole file in one call through AtomicFileStream. error gets the reason when given.
bool WriteFileAtomic(const char* path, const void* data, std::size_t size, std::string* error = nullptr);

// Removes the temporaries of interrupted writes (a process killed between creating and renaming
// them) from the game directory, the save directory and the settings directory, below and
// including each to 16 levels; a temporary a running game still writes is left alone. Called
// once at start.
void CleanAtomicTemporaries();
