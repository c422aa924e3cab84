// `FxCache`: the program's parsed effect definitions (prototypes), one entry per file name,
// shared by reference count, from which live effects are cloned.
//
// Definitions that name effects take a reference while they are loaded (Acquire) and give it
// back when freed (Release), so every spawn of a held file copies the parsed prototype without
// touching the file system. A file nobody holds is read again at every Spawn and leaves nothing
// behind. Entries are kept sorted by file name, ignoring ASCII case, and found by bisection.
//
// Ownership: the cache owns its entries and their prototypes (never started, never listed);
// Spawn hands out a new effect that belongs to the caller.
//
// Failure: a name of no effect kind gives null and caches nothing, so a later call tries again.
// So does a file that cannot be read (missing, damaged, outside the game directory), with a
// console line naming it (MakeFxOrNull): one broken effect file costs its effect, not the game,
// and the cache keeps what it had. A definition that names itself (directly or through other files) would load
// for ever: the inner request gives null instead.
//
// One program-wide instance, fxCache. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fx/Fx.h"

struct FxCacheEntry {
    std::string fileName;          // the name as first asked for
    std::unique_ptr<Fx> prototype; // loaded from the file; never started or listed
    int refCount = 0;
};

class FxCache {
public:
    FxCache() = default;
    ~FxCache();
    FxCache(const FxCache&) = delete;
    FxCache& operator=(const FxCache&) = delete;

    // One more reference on the file's entry, loading it on first use; the entry, or null when
    // the file makes no effect (nothing is cached then).
    const FxCacheEntry* Acquire(std::string_view fileName);
    // One reference less; at none the entry and its prototype are deleted. False when the file
    // has no entry (nothing changes).
    bool Release(std::string_view fileName);
    // A new, unstarted effect cloned from the file's prototype, in no list; null when the file
    // makes no effect. Without an entry the prototype is made for this call only.
    std::unique_ptr<Fx> Spawn(std::string_view fileName);

    // The entry of the file, or null.
    const FxCacheEntry* Find(std::string_view fileName) const;
    std::size_t Count() const { return entries_.size(); }
    // Deletes every entry, whatever its count (the end of the program).
    void Clear();

private:
    // The index of the file's entry, or where it would go; found tells which.
    std::size_t Locate(std::string_view fileName, bool* found) const;
    // A prototype of the file, or null; null too for a file already being loaded further up.
    std::unique_ptr<Fx> LoadPrototype(std::string_view fileName);

    std::vector<std::unique_ptr<FxCacheEntry>> entries_;
    std::vector<std::string> loading_; // files whose prototypes are being loaded
};

extern FxCache fxCache;
