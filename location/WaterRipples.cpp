/*
 * Makes, ages and draws the drifting quads that stand for rings on the water. A generator's Emit
 * picks a place between itself and its next neighbour and hands a start and an end point to the
 * location's WaterRipples, whose Add places the ring. From then on the list alone drives it:
 * Update ages each ring and erases the dead ones, and Draw uses the corners computed last. The
 * corners are derived afresh from the base corners set in Place, so rounding errors do not build
 * up.
 */
#include "location/WaterRipples.h"

#include <cmath>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/Engine.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Geometry.h"
#include "core/math/Random.h"
#include "graphics/TextureRegistry.h"
#include "location/Location.h"

// ------------------------------------------------------------------ generators

Vector3 WaveGenerator::Position() const { return attachment ? attachment->position : ownPosition; }

void WaveGenerator::SetSide(int s)
{
    static const Vector3 kDirections[4] = {
        {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    direction = Vector3();
    if (s < 0 || s > 3) return;
    direction = kDirections[s];
    side = static_cast<std::int8_t>(s);
}

// An attached generator takes its position from the attachment, so for it the offset changes
// ownPosition but not the place or the box.
void WaveGenerator::Move(const Vector3& offset)
{
    ownPosition += offset;
    UpdateBox();
}

void WaveGenerator::UpdateBox()
{
    if (!location) return;
    const float c = 2.0f * location->grid.CellSizeX();
    const Vector3 p = Position();
    boxMin = p - Vector3(c, c, c);
    boxMax = p + Vector3(c, c, c);
}

bool WaveGenerator::IsVisible()
{
    const int n = visible ? 5 : 2;
    // On these ticks the cached answer is reused. While visible, ticks 11 to 14 test the box and
    // tick 15 does not; while hidden, odd ticks test it, so a generator coming into view is
    // noticed at most one tick late if asked on each tick.
    if (tickCount % n == 0) return visible;
    if (!renderDevice) {
        visible = true;
        return visible;
    }
    float mn[3] = {boxMin.x, boxMin.y, boxMin.z};
    float mx[3] = {boxMax.x, boxMax.y, boxMax.z};
    visible = renderDevice->TestBox(mn, mx, nullptr) != 0;
    return visible;
}

void WaveGenerator::Emit(int chance)
{
    // IsVisible stands last because it may cost a device test, which is pointless when no ring
    // could be made anyway.
    if (!(effectsDetailMask & 2) || !location || !next || !IsVisible()) return;
    if (RandomInt(0, chance) != 0) return;
    const float t = static_cast<float>(RandomInt(1, 9)) / 10.0f;
    const Vector3 a = Position(), b = next->Position();
    const Vector3 p = a + (b - a) * t;
    // Pulls the blend weight towards the middle, so both directions count at either end: t 0.1
    // gives 0.3 and t 0.9 gives 0.7.
    const float o = (t - 0.5f) * 0.5f + 0.5f;
    Vector3 d = direction * (1.0f - o) + next->direction * o;
    // Opposite directions cancel out at the middle: the ring then drifts along this generator's
    // own direction (and stays in place when that is zero too).
    if (!d.NormalizeSafe()) {
        d = direction;
        d.NormalizeSafe();
    }
    const float c = location->grid.CellSizeX();
    // The ring starts 0.3 cells behind p and heads for 0.9 cells ahead, a drift of 1.2 cells over
    // a full life. Only the start is raised, so with a level direction the ring sinks as it
    // drifts.
    const Vector3 e = p + d * (c * 0.9f);
    Vector3 q = p - d * (c * 0.3f);
    q.y += (RandomFloat(0.01f, 0.12f) + 0.3f) * location->grid.HeightStep();
    location->ripples.Add(q, e, RandomFloat(17.0f, 29.0f));
}

void WaveGenerator::DrawDebug() const
{
    if (!location) return;
    location->ApplyLighting(nullptr);
    if (renderDevice) renderDevice->SetTexture(0, 0);
    Vector3 s = Position();
    s.y += 0.3f * location->grid.HeightStep();
    Vector3 t = s + direction * 10.0f;
    t.y = s.y;
    if (!next) {
        DrawPrimLine(s, t, PackColor(1.0f, 0.0f, 0.5f, 1.0f));
        return;
    }
    DrawPrimLine(s, t, PackColor(1.0f, 0.0f, 1.0f, 1.0f));
    Vector3 n = next->Position();
    n.y = s.y;
    DrawPrimLine(s, n, PackColor(0.6f, 0.0f, 0.6f, 1.0f));
}

// ------------------------------------------------------------------ rings

void WaterRipple::Place(const Vector3& c, const Vector3& e, float growth, const Location& location)
{
    age = 0.0f;
    alpha = 0.0f;
    centre = c;
    endPoint = e;
    rate = growth;
    const float size = location.grid.CellSizeX();
    const float a = AngleToPoint(c, e);
    const float r = DegToRad(a);
    const Vector3 f(std::cos(r), 0.0f, std::sin(r));
    const Vector3 side(-std::sin(r), 0.0f, std::cos(r));
    // The corners run round the quad in the order that the texture coordinates in Draw expect.
    baseCorners[0] = c + f * (0.4f * size) - side * (0.5f * size);
    baseCorners[1] = c + f * (0.4f * size) + side * (0.5f * size);
    baseCorners[2] = c - f * (0.4f * size) + side * (0.5f * size);
    baseCorners[3] = c - f * (0.4f * size) - side * (0.5f * size);
    ComputeCorners();
}

bool WaterRipple::Update(float dt)
{
    // A faint ring ages faster than a strong one: the factor is 0.9 at alpha 0 and 0.3 at the peak
    // of 0.6.
    age += (0.9f - alpha) * rate * dt;
    // alpha is still the previous frame's value here. Rings normally end in the dark spot near age
    // 2/3; a step that jumps over it leads to a second, weaker swell, which ends at age 1 at the
    // latest.
    if ((age > 0.66f && alpha < 0.003f) || age > 1.0f) return false;
    float d = age * 1.5f;
    // Age 1/3 gives d 0.5 and the peak alpha of 0.6, age 2/3 gives d 1 and alpha 0. Just past
    // that, d drops to 0.25, for an alpha near 0.18 that fades to 0 at age 1.
    if (d > 1.0f) d = (1.5f - d) * 0.5f;
    alpha = 0.6f * (1.0f - std::fabs(std::cos(d * kPi)));
    ComputeCorners();
    return true;
}

void WaterRipple::ComputeCorners()
{
    const Vector3 shift = (endPoint - centre) * age;
    const float s = alpha * 0.1f + (age * 0.25f + 0.7f);
    for (int i = 0; i < 4; ++i) corners[i] = centre + (baseCorners[i] - centre) * s + shift;
}

void WaterRipple::Draw(std::uint32_t colour) const
{
    // The ring's alpha scales the colour's own top byte: 255 at the peak of 0.6 gives 91.
    const float a = static_cast<float>((colour >> 24) & 0xFFu) * (alpha * 0.6f);
    const std::uint32_t c = (static_cast<std::uint32_t>(a) << 24) | (colour & 0x00FFFFFFu);
    const std::uint32_t colours[4] = {c, c, c, c};
    static const float kUv[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    DrawPrimQuad(corners, colours, kUv);
}

// ------------------------------------------------------------------ the ring list

WaterRipples::~WaterRipples() { Release(); }

void WaterRipples::Init(Location* location, const char* textureName)
{
    // Goes first because it also clears owner. Without a texture, rings are still added and aged
    // but not drawn.
    Release();
    owner = location;
    texture = textureName ? textureRegistry.Acquire(0, textureName) : nullptr;
}

void WaterRipples::Release()
{
    Clear();
    if (texture) textureRegistry.Release(texture);
    texture = nullptr;
    owner = nullptr;
}

void WaterRipples::Add(const Vector3& centre, const Vector3& endPoint, float size)
{
    if (!owner) return;
    auto ring = std::make_unique<WaterRipple>();
    // Emit's sizes of 17 to 29 become ageing rates of about 0.24 to 0.41.
    ring->Place(centre, endPoint, size * 0.014f, *owner);
    rings.push_back(std::move(ring));
}

void WaterRipples::Update(float dt)
{
    // With the effect switched off, existing rings are frozen rather than removed, and go on from
    // the same age when it returns.
    if (!(effectsDetailMask & 2)) return;
    for (std::size_t i = 0; i < rings.size();) {
        // Erasing moves the next ring into slot i, so i advances only past a survivor.
        if (rings[i]->Update(dt))
            ++i;
        else
            rings.erase(rings.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void WaterRipples::Draw() const
{
    if (!(effectsDetailMask & 2) || !texture || !owner || !renderDevice) return;
    renderDevice->SetTexture(0, texture->handle);
    for (const auto& ring : rings) ring->Draw(owner->environment.waterTextureColour);
}
