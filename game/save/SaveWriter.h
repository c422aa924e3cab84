// The files of a saved game, and the writer that puts them in place on a thread of its own.
//
// A save is one set of three files (SaveGameFiles.cpp): the picture, the info file and the game
// state. SaveSetBytes holds what they will contain, made in the frame that saves (the game's
// state and picture at that moment); WriteSaveSetFiles writes, syncs and replaces them as one
// set (AtomicFileSet: a reader finds the whole old set or the whole new one, also after a kill).
//
// SaveWriter does that on a thread of its own, for a save nobody waits to hear about (the
// automatic save after a travel): its writes, syncs and renames waited for the disk 10-15 ms in
// a traced run, and much longer on a busy disk, in the frame that saved. One set at a time:
// Start waits for the set under way first, Wait until none is under way (whoever reads or writes
// the save directory's sets calls it first). TakeResult gives the outcome of a finished set
// once; the destructor waits. The thread touches only the files (no engine state): the path
// checks and the resolver it uses are thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

struct SaveSetBytes {
    std::string name;                   // the save's path as the script or the game named it (messages)
    std::string native;                 // the game state's native path; the others lie beside it
    std::optional<std::string> picture; // none: no picture (an old one goes with the old save)
    std::string info;                   // the info file's bytes
    std::string state;                  // the game state's text
    std::uint64_t ticket = 0;           // nonzero: someone may take the answer (SaveGames::Answer)
    std::int64_t madeAt = 0;            // when the save was made (ns since 1970; 0: not told)
};

// Writes the set and replaces the old one as one step; the game state's file then carries the
// moment the save was made as its write time (the order of saves, GameInfo.h). False with
// *error (the old set as it was) when a file could not be written or the replacement failed:
// *error names the file of the set in words ("its picture could not be written"), never the
// machine's path, which goes with the file layer's own reason to the trace log.
bool WriteSaveSetFiles(const SaveSetBytes& set, std::string* error);

class SaveWriter {
public:
    struct Result {
        std::string name;  // as SaveSetBytes::name
        std::string error; // empty: committed
        std::uint64_t ticket = 0;
    };

    SaveWriter() = default;
    ~SaveWriter() { Wait(); }
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    // Writes the set on the writer's thread (after the one under way, if any: take its result
    // first, a result not taken is dropped).
    void Start(SaveSetBytes set);
    // Returns once no set is under way; its outcome stays for TakeResult.
    void Wait();
    // The outcome of the set last written, once it is done (none while it runs, or when it was
    // taken already).
    std::optional<Result> TakeResult();
    // Whether a set is being written or its outcome waits to be taken.
    bool Pending() const { return thread_.joinable() || result_.has_value(); }

private:
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::optional<Result> result_; // written by the thread, read after joining it
};
