// `FxSound`: the sound companion of an effect or a frame animation: a start sound played once
// when it starts, a loop played while it runs and an end sound played once when it ends, all
// positional (the location's sound scene through soundSystem).
//
// Definition keywords, each a list (compared exactly; priority, volume and distance optional, but
// each needs the ones before it):
//   (sound "file" [priority [volume [distance]]])      the start sound
//   (soundLoop "file" [priority [volume [distance]]])  the loop
//   (soundEnd "file" [priority [volume [distance]]])   the end sound
// Defaults: priority 0, volume 1, distance 700; a value left out keeps the one read before.
//
// Life: a copy plays nothing yet. Start plays the start sound and starts the loop; PlayEnd stops
// the loop and plays the end sound; the destructor stops a loop still playing (the one-shots play
// to their end). At most one loop of an FxSound plays at any time.
//
// Failure: a sound list without its file is the Parcon missing-data error, and the sound keeps
// what it had. A sound that cannot be played gets id 0, which every later step treats as none.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"
#include "scene/AnimSounds.h"

class FxSound : public AnimSounds {
public:
    FxSound() = default;
    ~FxSound() override;
    FxSound(const FxSound&) = delete;
    FxSound& operator=(const FxSound&) = delete;

    // True after reading one of the three keywords; false, reading nothing, for any other list.
    bool ReadKeyword(const ParconCursor& list) override;
    // The files and settings of the other; this one's loop stops and it plays nothing.
    void CopyFrom(const AnimSounds& other) override;
    void Start(const Vector3& position) override;
    // Stops the loop, then starts it again (when there is a loop file).
    void StartLoop(const Vector3& position) override;
    void PlayEnd(const Vector3& position) override;
    void StopLoop() override;
    void Stop() { StopLoop(); }
    // Moves the playing sounds; a sound the sound system has dropped (an ended one-shot) is
    // forgotten.
    void UpdatePosition(const Vector3& position) override;

    std::int32_t StartId() const { return startId_; }
    std::int32_t LoopId() const { return loopId_; }
    std::int32_t EndId() const { return endId_; }

private:
    std::int32_t startId_ = 0;
    std::int32_t endId_ = 0;
    std::int32_t loopId_ = 0;
};
