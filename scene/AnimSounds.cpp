/*
 * Reads a frame animation's three sound entries from keyword lists, and maps the detail level to
 * the effects mask.
 */
#include "scene/AnimSounds.h"

#include <cstring>

#include "core/text/Parcon.h"

bool AnimSounds::ReadKeyword(const ParconCursor& list)
{
    const ParconNode* node = list.List();
    const char* key = node ? node->Name() : nullptr;
    if (!key) return false;
    Sound* sound = nullptr;
    if (std::strcmp(key, "sound") == 0)
        sound = &start;
    else if (std::strcmp(key, "soundLoop") == 0)
        sound = &loop;
    else if (std::strcmp(key, "soundEnd") == 0)
        sound = &end;
    if (!sound) return false;
    // The entry goes back to its defaults first, so values left out are not inherited from an
    // earlier list: a file and 5 give priority 5, volume 1 and distance 700.
    ParconCursor c(node, 0);
    *sound = Sound{};
    const char* file = c.NextString();
    sound->file = file ? file : "";
    if (c.NextIsLeaf()) sound->priority = c.NextInt();
    if (c.NextIsLeaf()) sound->volume = c.NextFloat();
    if (c.NextIsLeaf()) sound->distance = c.NextFloat();
    return true;
}

void AnimSounds::CopyFrom(const AnimSounds& other)
{
    start = other.start;
    loop = other.loop;
    end = other.end;
}

std::uint32_t effectsDetailMask = 31;

void SetFxDetailLevel(int level)
{
    static const std::uint32_t kMasks[4] = {0, 1, 23, 31};
    // Level 3 picks kMasks[2], which is 23; levels outside 1 to 4 leave the mask alone.
    if (level >= 1 && level <= 4) effectsDetailMask = kMasks[level - 1];
}
