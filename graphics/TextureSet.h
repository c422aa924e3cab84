// A texture set: a reference-counted list of registry textures given as one text of names
// separated by "," or ";" (the frames of a sprite, the textures of an effect), one of which is
// bound by index.
//
// The set holds one registry reference per texture. Whoever shares a set calls AddRef; each
// holder calls Release once, and the last Release deletes it. A set is created with count 1.
#pragma once

#include <cstdint>
#include <vector>

struct TextureEntry;

class TextureSet {
public:
    TextureSet() = default;
    TextureSet(const TextureSet&) = delete;
    TextureSet& operator=(const TextureSet&) = delete;

    // Replaces the textures by those named in text (runs of separators count as one, empty pieces
    // are skipped; a text without names gives an empty set). New textures are queued in the
    // registry, not loaded.
    void Load(const char* text);
    // Binds the texture at index on stage 0; an index outside the set binds no texture.
    void Bind(int index) const;
    // The texture at index; null outside the set.
    TextureEntry* At(int index) const;
    int Count() const { return static_cast<int>(textures_.size()); }

    int AddRef() { return ++refCount_; }
    // Drops one reference; at 0 the set clears itself and is deleted. Returns the count left.
    int Release();
    int RefCount() const { return refCount_; }
    // Releases every texture reference.
    void Clear();

private:
    ~TextureSet() { Clear(); }

    std::vector<TextureEntry*> textures_;
    int refCount_ = 1;
};
