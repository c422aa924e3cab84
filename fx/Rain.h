// `Rain`: a ring of 1600 drops falling along one direction, drawn as coloured lines, that splash
// for two updates when they reach the ground level. Made, started, advanced and drawn from
// scripts; see fx/Weather.h for what rain and snow share.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"

struct RainDrop {
    bool alive = false;
    Vector3 position;
    // While the drop splashes, y is 0 and z holds the splash counter.
    Vector3 velocity;
    float length = 0.0f;
};

class Rain {
public:
    static constexpr int kMaxDrops = 1600;
    static constexpr std::uint32_t kDefaultColour = 0x468CB4E6u;

    Rain() = default;
    ~Rain();
    Rain(const Rain&) = delete;
    Rain& operator=(const Rain&) = delete;

    // Times, heights, speeds and counts to 0, frequency 1; lengths, direction and colour stay.
    void Init();
    // Starts at the engine's current time with these values; a zero or non-finite direction falls
    // back to straight down. Every drop already in the ring is forgotten.
    void Start(float frequency, float spawnHeight, float groundLevel, float speedMin, float speedMax, float lengthMin,
               float lengthMax, const Vector3& direction);
    // Drops per second; 0 or less: no more drops until the next start after the one due.
    void SetFrequency(float frequency) { frequency_ = frequency; }
    void SetColour(std::uint32_t argb) { colour_ = argb; }

    // Moves the drops, splashes and ends them, and emits the drops due by the engine's time.
    void Update();
    // One line per live drop through the first shared vertex buffer, in the blend states in force.
    void Render();

    int LiveCount() const { return liveCount_; }
    int NextSlot() const { return nextSlot_; }
    const RainDrop& Drop(int slot) const { return drops_[slot]; }
    float Frequency() const { return frequency_; }
    std::uint32_t Colour() const { return colour_; }
    const Vector3& Direction() const { return direction_; }

private:
    // Calls f(drop) for every live drop, newest first.
    template <typename F>
    void ForEachLive(F f);

    double startTime_ = 0.0;
    double emitClock_ = 0.0;
    float frequency_ = 1.0f;
    float spawnHeight_ = 0.0f;
    float groundLevel_ = 0.0f;
    float speedMin_ = 0.0f, speedMax_ = 0.0f;
    float lengthMin_ = 0.0f, lengthMax_ = 0.0f;
    Vector3 direction_{0.0f, -1.0f, 0.0f};
    std::uint32_t colour_ = kDefaultColour;
    int liveCount_ = 0;
    int nextSlot_ = 0;
    RainDrop drops_[kMaxDrops];
};
