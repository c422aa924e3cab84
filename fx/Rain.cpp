/*
 * Runs a fixed ring of falling drops and draws them as lines. Update first moves, splashes and
 * ends the live drops, then writes the newly due ones at nextSlot_; ForEachLive walks back from
 * that slot. liveCount_ must match the number of alive flags, since it ends that walk and sizes
 * the vertex lock in Render. Start resets the ring and the clock that weather::DueEmissions moves
 * on.
 */
#include "fx/Rain.h"

#include <cmath>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "fx/ParticleSystem.h"
#include "fx/Weather.h"

Rain::~Rain()
{
    // UpdateCurrent calls through this pointer, so it must not outlive the object; another rain
    // that has taken the place stays current.
    if (weather::CurrentRain() == this) weather::SetCurrentRain(nullptr);
}

void Rain::Init()
{
    startTime_ = 0.0;
    emitClock_ = 0.0;
    spawnHeight_ = groundLevel_ = 0.0f;
    speedMin_ = speedMax_ = 0.0f;
    liveCount_ = nextSlot_ = 0;
    frequency_ = 1.0f;
}

void Rain::Start(float frequency, float spawnHeight, float groundLevel, float speedMin, float speedMax, float lengthMin,
                 float lengthMax, const Vector3& direction)
{
    startTime_ = gameTime;
    emitClock_ = 0.0;
    frequency_ = frequency;
    spawnHeight_ = spawnHeight;
    groundLevel_ = groundLevel;
    speedMin_ = speedMin;
    speedMax_ = speedMax;
    lengthMin_ = lengthMin;
    lengthMax_ = lengthMax;
    direction_ = direction;
    if (!std::isfinite(direction_.LengthSquared()) || !direction_.NormalizeSafe()) direction_ = Vector3(0, -1, 0);
    liveCount_ = nextSlot_ = 0;
    // The flags go with the counts: Update does not count a drop written over a slot still marked
    // alive.
    for (RainDrop& d : drops_) d.alive = false;
}

template <typename F>
void Rain::ForEachLive(F f)
{
    int slot = nextSlot_;
    for (int seen = 0, visited = 0; seen < liveCount_ && visited < kMaxDrops; ++visited) {
        slot = slot == 0 ? kMaxDrops - 1 : slot - 1;
        if (!drops_[slot].alive) continue;
        ++seen;
        f(drops_[slot]);
    }
}

void Rain::Update()
{
    // Deaths are taken off after the walk, as ForEachLive tests liveCount_ at each step and a
    // smaller count would end it before the oldest drops.
    int died = 0;
    ForEachLive([&](RainDrop& d) {
        if (d.velocity.y == 0.0f) {
            d.velocity.z -= 1.0f;
            if (d.velocity.z <= 0.0f) {
                d.alive = false;
                ++died;
            }
            return;
        }
        d.position += d.velocity;
        if (d.position.y < groundLevel_) {
            d.position.y = groundLevel_;
            d.velocity.y = 0.0f;
            d.velocity.z = 2.0f;
        }
    });
    liveCount_ -= died;

    // At 4 drops a second with the clock at 0 and 0.6 s gone, drops are due at 0, 0.25 and 0.5:
    // three come out and the clock stops at 0.75.
    const int due = weather::DueEmissions(startTime_, emitClock_, frequency_, gameTime, kMaxDrops);
    if (due == 0) return;
    Vector3 centre;
    float r = 0.0f;
    weather::SpawnSquare(spawnHeight_, &centre, &r);
    for (int i = 0; i < due; ++i) {
        RainDrop& d = drops_[nextSlot_];
        // A full ring reuses the oldest slot, whose drop may still be live.
        const bool wasAlive = d.alive;
        d.alive = true;
        const float dz = RandomBetween(-r, r);
        const float dx = RandomBetween(-r, r);
        d.position = Vector3(centre.x + dx, centre.y, centre.z + dz);
        d.velocity = direction_ * RandomBetween(speedMin_, speedMax_);
        d.length = RandomBetween(lengthMin_, lengthMax_);
        nextSlot_ = (nextSlot_ + 1) % kMaxDrops;
        if (!wasAlive && liveCount_ < kMaxDrops) ++liveCount_;
    }
}

void Rain::Render()
{
    RDevice* device = renderDevice;
    if (liveCount_ == 0 || !device || !primVertexBuffer) return;
    device->SetTexture(0, 0);
    device->SetWorld(Matrix43());
    const auto count = static_cast<std::uint32_t>(2 * liveCount_);
    std::uint32_t first = 0;
    auto* v = static_cast<PrimVertex*>(device->LockVertexBuffer(primVertexBuffer, &first, count));
    if (!v) return;
    // Raises alpha to at least 0xEF and keeps the colour: 0x468CB4E6 becomes 0xEF8CB4E6.
    const std::uint32_t splashColour = colour_ | 0xEF000000u;
    ForEachLive([&](RainDrop& d) {
        const bool splashing = d.velocity.y == 0.0f;
        // A splash line runs back against the fall and is as long as its counter, 2 units and then
        // 1; the update after that ends it.
        const Vector3 end = splashing ? d.position - direction_ * d.velocity.z : d.position + direction_ * d.length;
        *v++ = PrimVertex{d.position.x, d.position.y, d.position.z, 0.0f, 0.0f, 1.0f, colour_, 0.0f, 0.0f};
        *v++ = PrimVertex{end.x, end.y, end.z, 0.0f, 0.0f, 1.0f, splashing ? splashColour : colour_, 0.0f, 0.0f};
    });
    device->UnlockVertexBuffer(primVertexBuffer);
    device->DrawPrimitiveVB(D3DPT_LINELIST, primVertexBuffer, first, count);
}
