// The sounds of a frame animation, and the program-wide effects detail level.
#pragma once

#include <cstdint>
#include <string>

#include "core/math/Matrix.h"

class ParconCursor;

// The start, loop and end sounds of a frame animation (three keyword lists "sound",
// "soundLoop" and "soundEnd", each: file [priority [volume [distance]]]). The default keeps
// what it read and plays nothing; the effects port makes the effects subsystem's own
// (EffectsPort::NewAnimSounds).
class AnimSounds {
public:
    struct Sound {
        std::string file;
        int priority = 0;
        float volume = 1.0f;
        float distance = 700.0f;
    };

    virtual ~AnimSounds() = default;
    // True when the list the cursor is on is one of the three keywords and was read.
    virtual bool ReadKeyword(const ParconCursor& list);
    virtual void CopyFrom(const AnimSounds& other);
    // Plays the start sound, then starts the loop sound.
    virtual void Start(const Vector3& /*position*/) {}
    virtual void StartLoop(const Vector3& /*position*/) {}
    // Stops the loop sound and plays the end sound.
    virtual void PlayEnd(const Vector3& /*position*/) {}
    virtual void StopLoop() {}
    virtual void UpdatePosition(const Vector3& /*position*/) {}

    Sound start, loop, end;
};

// The program-wide effects mask of the detail level: levels 1 to 4 give 0, 1, 23 and 31 (bit 2
// lets endless frame animations play). 31 until a level is set.
extern std::uint32_t effectsDetailMask;
void SetFxDetailLevel(int level);
