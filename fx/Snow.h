// `Snow`: a ring of 990 flakes that fall, drift sideways (a new drift every eighth logic tick,
// staggered by slot), settle on the ground level and fade there over 32 updates. Drawn as
// camera-facing textured quads. Made, started, advanced and drawn from scripts; see fx/Weather.h.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"

struct TextureEntry;

struct SnowFlake {
    bool alive = false;
    Vector3 position;
    // While the flake lies on the ground, y is 0 and z holds the fade counter.
    Vector3 velocity;
    float speed = 0.0f;
};

class Snow {
public:
    static constexpr int kMaxFlakes = 990;
    static constexpr const char* kTextureName = "data\\bitmap\\fx\\particle";

    Snow() = default;
    // Releases the texture.
    ~Snow();
    Snow(const Snow&) = delete;
    Snow& operator=(const Snow&) = delete;

    // Acquires the flake texture (once), clears the times, heights, speeds and counts, frequency 1,
    // flake size 0.5.
    void Init();
    // Releases the flake texture.
    void Release();
    // Starts at the engine's current time with these values; every flake in the ring is forgotten.
    void Start(float frequency, float spawnHeight, float groundLevel, float speedMin, float speedMax, float flakeSize);
    // Flakes per second; 0 or less: no more flakes until the next start after the one due.
    void SetFrequency(float frequency) { frequency_ = frequency; }

    // Moves, drifts, settles and fades the flakes, and emits the flakes due by the engine's time.
    void Update();
    // Camera-facing quads through the first shared vertex buffer, culling off while drawing.
    void Render();

    int LiveCount() const { return liveCount_; }
    int NextSlot() const { return nextSlot_; }
    const SnowFlake& Flake(int slot) const { return flakes_[slot]; }
    float Frequency() const { return frequency_; }
    float FlakeSize() const { return flakeSize_; }
    const TextureEntry* Texture() const { return texture_; }

private:
    // Calls f(flake, slot) for every live flake, newest first.
    template <typename F>
    void ForEachLive(F f);

    TextureEntry* texture_ = nullptr;
    double startTime_ = 0.0;
    double emitClock_ = 0.0;
    float frequency_ = 1.0f;
    float spawnHeight_ = 0.0f;
    float groundLevel_ = 0.0f;
    float speedMin_ = 0.0f, speedMax_ = 0.0f;
    float flakeSize_ = 0.0f;
    int liveCount_ = 0;
    int nextSlot_ = 0;
    SnowFlake flakes_[kMaxFlakes];
};
