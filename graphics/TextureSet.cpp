/*
 * Splits a text of names into registry entries, holding one reference per name from Load until
 * Clear. Bind reads the handle at each call, so a texture loaded after Load is picked up.
 */
#include "graphics/TextureSet.h"

#include <string>

#include "core/engine/Display.h"
#include "graphics/TextureRegistry.h"

void TextureSet::Load(const char* text)
{
    Clear();
    const std::string names = text ? text : "";
    std::size_t start = 0;
    while (start < names.size()) {
        const std::size_t end = names.find_first_of(",;", start);
        const std::size_t stop = end == std::string::npos ? names.size() : end;
        // "a,;b" gives a and b: at position 2 stop equals start, so nothing is acquired.
        if (stop > start) textures_.push_back(textureRegistry.Acquire(0, names.substr(start, stop - start).c_str()));
        start = stop + 1;
    }
}

TextureEntry* TextureSet::At(int index) const
{
    return index >= 0 && index < Count() ? textures_[static_cast<std::size_t>(index)] : nullptr;
}

void TextureSet::Bind(int index) const
{
    if (!renderDevice) return;
    const TextureEntry* t = At(index);
    renderDevice->SetTexture(0, t ? t->handle : 0);
}

int TextureSet::Release()
{
    const int left = --refCount_;
    // The count is returned from left because the member is gone after the delete.
    if (left <= 0) delete this;
    return left;
}

void TextureSet::Clear()
{
    for (TextureEntry* t : textures_) textureRegistry.Release(t);
    textures_.clear();
}
