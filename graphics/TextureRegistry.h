// The texture registry: every texture the game draws, shared by name.
//
// Code that needs a texture acquires its TextureEntry by name (file name without extension),
// keeps the pointer and releases it when done. The registry counts references, queues new
// entries and loads them in one batch (LoadPending), trying "name.rds", ".bmp", ".jpg" and ".tga"
// in that order, then creates their device textures. An entry whose count drops to 0 is removed
// at once, or, while a script task runs (script tasks run on their own stacks inside the frame),
// at the next per-frame Collect.
//
// Entries are owned by the registry; a TextureEntry pointer stays valid until its last reference
// is released (or the registry is cleared). Names are kept with ASCII letters folded to lower
// case; lookups compare stage hint, then name without regard to case. A name may end in one of
// the loaded extensions ("crate.tga"): the files are looked for without it ("crate.rds", ...,
// "crate.tga"), so it names the same picture as "crate".
//
// Failure: an image that is missing, unreadable or outside the game and save directories leaves
// the entry with handle 0 (drawn untextured) and a line in the trace log; nothing throws except
// running out of memory.
#pragma once

#include <cstdint>
#include <string>

#include "core/math/DynArray.h"

class PakFile;
class RDevice;

struct TextureEntry {
    std::int32_t stageHint = 0; // first sort key; the stage the texture binds to
    std::string name;           // ASCII lower case
    std::int32_t refCount = 0;
    std::uint32_t handle = 0; // device texture, 0 until loaded (or when the load failed)
    std::int32_t width = 0;   // size of the loaded image (not of the texture)
    std::int32_t height = 0;
};

class TextureRegistry {
public:
    // Flags of RDevice::CreateTexture: opaque hint, keep 24/32-bit images deep.
    static constexpr std::uint32_t kCreationFlags = 0x204;

    TextureRegistry();
    ~TextureRegistry();
    TextureRegistry(const TextureRegistry&) = delete;
    TextureRegistry& operator=(const TextureRegistry&) = delete;

    // The entry of (stageHint, name), created and queued when new; never null. A found entry's
    // count goes up by one (and is at least 1 afterwards).
    TextureEntry* Acquire(std::int32_t stageHint, const char* name);
    // Drops one reference; returns the count left (0 when the entry was removed, is not the
    // registry's, or is null). Inside a script task an entry at 0 stays until Collect.
    int Release(TextureEntry* entry);
    // Loads every pending entry that has no texture yet: directory (may be empty) is put before
    // the names, with a "\" between; stream is the pak-aware file used for every open. Empties the
    // pending list; entries that failed stay at handle 0 and are not retried unless queued again.
    void LoadPending(PakFile& stream, const char* directory);
    // Releases every device texture (handles 0), keeps the entries, empties the pending list.
    void ReleaseTextures();
    // ReleaseTextures, then frees every entry.
    void Clear();
    // Removes every entry whose count is 0 or less (called once per frame, outside tasks).
    void Collect();
    // After the device lost its textures: every entry is marked unloaded and queued again.
    void QueueAllForReload();

    // The name with a trailing ".rds", ".bmp", ".jpg" or ".tga" (any case) dropped, unless that
    // is the whole file name: what the loader puts its own extensions after.
    static std::string FileBase(const std::string& name);
    // The entry of (stageHint, name) without touching its count; null when none.
    TextureEntry* Find(std::int32_t stageHint, const char* name) const;
    int Count() const { return entries_.count; }
    TextureEntry* At(int index) const { return entries_[index]; }
    int PendingCount() const { return pending_.count; }

private:
    // Index of the entry in the sorted array; -1 when it is not the registry's.
    int IndexOf(const TextureEntry* entry) const;
    void RemoveFromPending(const TextureEntry* entry);
    void LoadEntry(TextureEntry& entry, PakFile& stream, const std::string& prefix);

    DynArray<TextureEntry*> entries_{256};
    DynArray<TextureEntry*> pending_;
};

// The one registry of the game.
extern TextureRegistry textureRegistry;

// Loads every pending texture of the global registry through the pak file system, with an empty
// directory (what the engine's LoadPendingTextures does).
void LoadPendingRegistryTextures();

// Whether a texture of that name has a file to load (one of the names LoadPending tries, through
// the pak file system): for pictures that are optional, asked for only where they are.
bool TextureFileExists(const std::string& name);
