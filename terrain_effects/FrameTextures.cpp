/*
 * Keeps the frame textures and their durations in two parallel lists that grow together in Add, so
 * one index serves both. Frames from a mask start with duration 0, a time record may then set one
 * by index, and FillDurations replaces what is still 0, so it belongs after the records.
 */
#include "terrain_effects/FrameTextures.h"

#include "core/base/Log.h"
#include "core/engine/Display.h"
#include "core/text/Parcon.h"
#include "graphics/TextureRegistry.h"
#include "terrain_effects/FrameNameMask.h"

FrameTextures::~FrameTextures()
{
    // Add acquires once per entry, so a texture listed twice is released twice.
    for (TextureEntry* t : textures_) textureRegistry.Release(t);
}

void FrameTextures::Add(const char* name, float seconds)
{
    textures_.push_back(textureRegistry.Acquire(0, name ? name : ""));
    durations_.push_back(seconds);
}

void FrameTextures::AddMaskRecord(ParconCursor& cursor, const char* file, const char* what)
{
    std::vector<std::string> names;
    std::string error;
    if (!ExpandFrameNameRecord(cursor, names, &error)) {
        traceLog->Printf("%s \"%s\": frame mask refused: %s\n", what, file ? file : "", error.c_str());
        return;
    }
    for (const std::string& name : names) Add(name.c_str(), 0.0f);
}

void FrameTextures::SetTimeRecord(ParconCursor& cursor)
{
    const int index = cursor.NextInt();
    if (index < 0 || index >= Count()) return;
    durations_[static_cast<std::size_t>(index)] = cursor.NextFloat();
}

void FrameTextures::FillDurations(float seconds)
{
    for (float& d : durations_)
        if (d == 0.0f) d = seconds;
}

TextureEntry* FrameTextures::At(int index) const
{
    // Null for an index outside the list, which Bind turns into texture handle 0.
    return index >= 0 && index < Count() ? textures_[static_cast<std::size_t>(index)] : nullptr;
}

void FrameTextures::Bind(int index) const
{
    if (!renderDevice) return;
    const TextureEntry* t = At(index);
    renderDevice->SetTexture(0, t ? t->handle : 0);
}
