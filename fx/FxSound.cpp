/*
 * Reads an effect's three sound lists and plays them through soundSystem, holding one source id
 * for each sound. Start and PlayEnd begin sounds, and UpdatePosition then moves those that still
 * have an id. A loop does not end by itself, so replacing, ending or destroying goes through
 * StopLoop.
 */
#include "fx/FxSound.h"

#include <cstring>

#include "core/text/Parcon.h"
#include "sound/SoundSystem.h"

namespace {

std::int32_t PlaySound(const AnimSounds::Sound& sound, bool loop, const Vector3& position)
{
    if (sound.file.empty()) return 0;
    return soundSystem.Play(sound.file.c_str(), loop, &position, sound.distance, sound.volume, true, sound.priority);
}

} // namespace

FxSound::~FxSound() { StopLoop(); }

bool FxSound::ReadKeyword(const ParconCursor& list)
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
    // Read whole before anything changes: a list without its file raises the missing-data error
    // and leaves the sound as it was.
    ParconCursor c(node, 0);
    // Starting from the current values lets omitted ones survive: after (sound "a" 5 0.5), a later
    // (sound "b") still has priority 5 and volume 0.5.
    Sound read = *sound;
    const char* file = c.NextString();
    read.file = file ? file : "";
    if (c.HasNext()) read.priority = c.NextInt();
    if (c.HasNext()) read.volume = c.NextFloat();
    if (c.HasNext()) read.distance = c.NextFloat();
    *sound = read;
    return true;
}

void FxSound::CopyFrom(const AnimSounds& other)
{
    // A loop still playing would lose its id and play on for ever.
    StopLoop();
    AnimSounds::CopyFrom(other);
    startId_ = endId_ = loopId_ = 0;
}

void FxSound::Start(const Vector3& position)
{
    startId_ = PlaySound(start, false, position);
    StartLoop(position);
}

void FxSound::StartLoop(const Vector3& position)
{
    StopLoop();
    loopId_ = PlaySound(loop, true, position);
}

void FxSound::PlayEnd(const Vector3& position)
{
    StopLoop();
    endId_ = PlaySound(end, false, position);
}

void FxSound::StopLoop()
{
    if (loopId_ == 0) return;
    soundSystem.DeleteSource(loopId_);
    // With the id cleared, a second stop does nothing, as when the destructor follows PlayEnd.
    loopId_ = 0;
}

void FxSound::UpdatePosition(const Vector3& position)
{
    // Clearing an id the sound system refuses ends further attempts to move that sound.
    for (std::int32_t* id : {&startId_, &loopId_, &endId_})
        if (*id != 0 && !soundSystem.SetSourcePosition(*id, position)) *id = 0;
}
