/*
 * Runs a fixed ring of snowflakes through falling, drifting and fading on the ground, and draws
 * them as one triangle strip. A velocity.y of 0 marks a flake as settled, and velocity.z then
 * counts its fade, which Render turns into alpha. Update moves the existing flakes before it
 * writes new ones at nextSlot_, so a new flake first moves at the next update. liveCount_ has to
 * match the alive flags, as it bounds ForEachLive and sizes the vertex lock.
 */
#include "fx/Snow.h"

#include <cmath>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "fx/ParticleSystem.h"
#include "fx/Weather.h"
#include "graphics/TextureRegistry.h"

Snow::~Snow()
{
    Release();
    if (weather::CurrentSnow() == this) weather::SetCurrentSnow(nullptr);
}

void Snow::Init()
{
    // The null test keeps a repeated Init from taking a second reference, as Release gives back
    // just one.
    if (!texture_) texture_ = textureRegistry.Acquire(0, kTextureName);
    startTime_ = 0.0;
    emitClock_ = 0.0;
    frequency_ = 1.0f;
    flakeSize_ = 0.5f;
    spawnHeight_ = groundLevel_ = 0.0f;
    speedMin_ = speedMax_ = 0.0f;
    liveCount_ = nextSlot_ = 0;
}

void Snow::Release()
{
    if (texture_) textureRegistry.Release(texture_);
    texture_ = nullptr;
}

void Snow::Start(float frequency, float spawnHeight, float groundLevel, float speedMin, float speedMax, float flakeSize)
{
    startTime_ = gameTime;
    emitClock_ = 0.0;
    frequency_ = frequency;
    spawnHeight_ = spawnHeight;
    groundLevel_ = groundLevel;
    speedMin_ = speedMin;
    speedMax_ = speedMax;
    flakeSize_ = flakeSize;
    liveCount_ = nextSlot_ = 0;
    // Clearing only the counts would leave flags set, and Update would then not count new flakes
    // written into those slots.
    for (SnowFlake& f : flakes_) f.alive = false;
}

template <typename F>
void Snow::ForEachLive(F f)
{
    int slot = nextSlot_;
    for (int seen = 0, visited = 0; seen < liveCount_ && visited < kMaxFlakes; ++visited) {
        slot = slot == 0 ? kMaxFlakes - 1 : slot - 1;
        if (!flakes_[slot].alive) continue;
        ++seen;
        f(flakes_[slot], slot);
    }
}

void Snow::Update()
{
    // Held back until the walk is over, because lowering liveCount_ inside it would cut the walk
    // short.
    int died = 0;
    ForEachLive([&](SnowFlake& f, int slot) {
        if (f.velocity.y == 0.0f) {
            f.velocity.z -= 8.0f;
            // From 255, 31 updates bring the counter to 7 and the 32nd to -1, which ends the
            // flake.
            if (f.velocity.z <= 0.0f) {
                f.alive = false;
                ++died;
            }
            return;
        }
        f.position += f.velocity;
        // Slot 3 turns at ticks 5, 13 and 21, slot 4 at 4, 12 and 20, so about an eighth of the
        // slots change at a time.
        if (((static_cast<std::uint32_t>(tickCount) + static_cast<std::uint32_t>(slot)) & 7u) == 0) {
            // A new drift: sideways at random, the same speed.
            f.velocity.x = RandomBetween(-0.3f, 0.3f);
            f.velocity.z = RandomBetween(-0.3f, 0.3f);
            // The downward part stays in the vector, so scaling the whole back to the flake's
            // speed trades some fall for drift.
            if (f.velocity.NormalizeSafe()) f.velocity *= f.speed;
        }
        // Has to follow the drift, which would otherwise write over the fade counter set here.
        if (f.position.y < groundLevel_) {
            f.position.y = groundLevel_;
            f.velocity.y = 0.0f;
            f.velocity.z = 255.0f;
        }
    });
    liveCount_ -= died;

    const int due = weather::DueEmissions(startTime_, emitClock_, frequency_, gameTime, kMaxFlakes);
    if (due == 0) return;
    Vector3 centre;
    float r = 0.0f;
    weather::SpawnSquare(spawnHeight_, &centre, &r);
    for (int i = 0; i < due; ++i) {
        SnowFlake& f = flakes_[nextSlot_];
        const bool wasAlive = f.alive;
        f.alive = true;
        const float dz = RandomBetween(-r, r);
        const float dx = RandomBetween(-r, r);
        f.position = Vector3(centre.x + dx, centre.y, centre.z + dz);
        f.speed = RandomBetween(speedMin_, speedMax_);
        f.velocity = Vector3(0.0f, -f.speed, 0.0f);
        nextSlot_ = (nextSlot_ + 1) % kMaxFlakes;
        if (!wasAlive && liveCount_ < kMaxFlakes) ++liveCount_;
    }
}

void Snow::Render()
{
    RDevice* device = renderDevice;
    if (liveCount_ == 0 || !device || !primVertexBuffer) return;
    device->SetTexture(0, texture_ ? texture_->handle : 0);
    device->SetWorld(Matrix43());
    // The view's inverse rotation turns the quad's corners to face the camera.
    const Vector3 right = device->view.R.Row(0);
    const Vector3 up = device->view.R.Row(1);
    const float s = flakeSize_;
    // Six vertices a flake, up to 5940 for a full ring.
    const auto count = static_cast<std::uint32_t>(6 * liveCount_);
    std::uint32_t first = 0;
    auto* v = static_cast<PrimVertex*>(device->LockVertexBuffer(primVertexBuffer, &first, count));
    if (!v) return;
    ForEachLive([&](SnowFlake& f, int) {
        // A settled flake stays white and takes its counter as alpha: 255 gives 0xFFFFFFFF, 247
        // gives 0xF7FFFFFF.
        const bool settled = f.velocity.y == 0.0f;
        const std::uint32_t colour =
            settled ? ((static_cast<std::uint32_t>(static_cast<std::int32_t>(f.velocity.z)) & 0xFFu) << 24) | 0xFFFFFFu
                    : 0xFFFFFFFFu;
        const Vector3 c0 = f.position + right * -s + up * s;
        const Vector3 c1 = f.position + right * -s + up * -s;
        const Vector3 c2 = f.position + right * s + up * s;
        const Vector3 c3 = f.position + right * s + up * -s;
        const auto put = [&](const Vector3& p, float tu, float tv) {
            *v++ = PrimVertex{p.x, p.y, p.z, 0.0f, 0.0f, 1.0f, colour, tu, tv};
        };
        // Repeating the first and last corner joins the flakes into one strip with degenerate
        // triangles between them.
        put(c0, 0, 0);
        put(c0, 0, 0);
        put(c1, 0, 1);
        put(c2, 1, 0);
        put(c3, 1, 1);
        put(c3, 1, 1);
    });
    device->UnlockVertexBuffer(primVertexBuffer);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, primVertexBuffer, first, count);
    // Culling ends at clockwise whatever it was before the call, and the kStateTwoSided bit is
    // cleared to go with it.
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
    renderStateWord &= ~kStateTwoSided;
}
