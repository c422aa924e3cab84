/*
 * Builds and draws a textured tube from rings of points left at successive positions. Start and
 * Restore go through SetPosition, where PutRing adds a ring, turns the one before it and rebuilds
 * the triangle indices; UpdateEffect ages, fades and removes rings, and Render copies them into
 * the shared vertex buffer. The indices refer to points by their place in the rings deque, so a
 * change in the number of rings must be followed by BuildIndices.
 */
#include "fx/FxTube.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Geometry.h"
#include "core/text/Parcon.h"
#include "fx/FxAnimFrames.h"
#include "graphics/TextureSet.h"

namespace {

constexpr float kDefaultFrameTime = 0.05f;

// Works on one byte at a time, so the order of the channels does not matter. A channel going from
// 200 to 100 gives 175 at t = 0.25. The caller keeps t within 0..1.
std::uint32_t FadeColour(std::uint32_t a, std::uint32_t b, float t)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFFu);
        const float cb = static_cast<float>((b >> shift) & 0xFFu);
        out |= (std::min(static_cast<std::uint32_t>(ca + (cb - ca) * t), 255u) & 0xFFu) << shift;
    }
    return out;
}

std::uint32_t ReadColour(ParconCursor& cursor)
{
    const float r = cursor.NextFloat(), g = cursor.NextFloat(), b = cursor.NextFloat(), a = cursor.NextFloat();
    return PackColor(r, g, b, a);
}

} // namespace

// Builds two unit axes across the facing direction and walks the circle between them. Facing (0,
// 0, 1) gives right (1, 0, 0) and up (0, 1, 0), so point 0, at 360 degrees, lies at centre +
// (radius, 0, 0). The count must be at least 1, since it divides 360.
void TubeRing::Place(const Vector3& facing, int count, float radius)
{
    Vector3 d = facing;
    if (!d.NormalizeSafe() || !std::isfinite(d.x + d.y + d.z)) d = Vector3(0.0f, 0.0f, 1.0f);
    Vector3 right = Vector3::Cross(Vector3(0.0f, 1.0f, 0.0f), d);
    // Straight up or down the up reference gives no right: lean it toward z.
    if (right.Length() < 1e-4f) right = Vector3::Cross(Vector3(0.0f, 1.0f, 0.1f), d);
    right.NormalizeSafe();
    const Vector3 up = Vector3::Cross(d, right);
    points.resize(static_cast<std::size_t>(count));
    const int s = 360 / count;
    for (int j = 0; j < count; ++j) {
        const float a = static_cast<float>(360 - j * s) * kPi / 180.0f;
        points[static_cast<std::size_t>(j)].position =
            centre + right * (radius * std::cos(a)) + up * (radius * std::sin(a));
    }
}

FxTube::FxTube() = default;

FxTube::~FxTube()
{
    rings.clear();
    sound.Stop();
}

std::size_t FxTube::MaxRings() const
{
    return RingsUsable() ? kPrimVertexCount / static_cast<std::size_t>(ringPoints) : 0;
}

void FxTube::Load(const std::string& file)
{
    SetFileName(file);
    frames.Adopt(nullptr);
    frameTimer = 0.0f;
    defaultFrameTime = kDefaultFrameTime;
    FxFrameReader reader;
    Parcon parcon;
    parcon.ParseWhole(file.c_str(), true);
    const ParconNode* root = parcon.Root();
    for (std::size_t i = 1; root && i < root->Count(); ++i) {
        const ParconNode* list = root->At(i);
        const char* key = list ? list->Name() : nullptr;
        if (!key) continue;
        ParconCursor cursor(list);
        if (sound.ReadKeyword(cursor)) continue;
        if (std::strcmp(key, "frameRate") == 0)
            defaultFrameTime = 1.0f / cursor.NextFloat();
        else if (std::strcmp(key, "lifeTime") == 0)
            lifeTime = cursor.NextFloat();
        else if (std::strcmp(key, "size") == 0)
            size = cursor.NextFloat();
        else if (std::strcmp(key, "step") == 0)
            step = cursor.NextFloat();
        else if (std::strcmp(key, "fileNameMask") == 0)
            reader.ReadMask(cursor);
        else if (std::strcmp(key, "frameTime") == 0)
            reader.ReadFrameTime(cursor);
        else if (std::strcmp(key, "globalLifeTime") == 0) {
            globalLifeTime = cursor.NextFloat();
            hasGlobalLifeTime = true;
        } else if (std::strcmp(key, "ringPoints") == 0)
            ringPoints = cursor.NextInt();
        else if (std::strcmp(key, "transparent") == 0)
            transparent = cursor.NextInt() != 0;
        else if (std::strcmp(key, "sourceColor") == 0)
            sourceColor = ReadColour(cursor);
        else if (std::strcmp(key, "destColor") == 0)
            destColor = ReadColour(cursor);
        else if (std::strcmp(key, "moveWithModel") == 0)
            moveWithModel = cursor.NextInt() != 0;
    }
    // The frames are made after the loop so that frameRate applies wherever it stands in the file;
    // a rate of 20 gives 1 / 20 = 0.05 seconds a frame.
    frames.Adopt(reader.Make(defaultFrameTime, &frameTimes));
}

void FxTube::PutRing(const Vector3& centre)
{
    // With an unusable count MaxRings is 0, and the trimming loop below would go on popping an
    // empty deque.
    if (!RingsUsable()) return;
    const int n = ringPoints;
    TubeRing ring;
    ring.centre = centre;
    ring.life = lifeTime;
    ring.colour = ring.startColour = sourceColor;
    ring.endColour = destColor;
    // The new ring has no segment after it yet, so it faces the effect's direction; a later call
    // turns it once it has a neighbour on either side.
    ring.Place(direction, n, size);
    for (int j = 0; j < n; ++j) {
        TubePoint& p = ring.points[static_cast<std::size_t>(j)];
        p.u = n > 1 ? static_cast<float>(j) / static_cast<float>(n - 1) : 0.0f;
        p.v = textureV;
    }
    textureV += (centre - previousPosition).Length() * step;
    // Turning the last ring takes the centres on both sides of it, so two rings must already be
    // there. The first ring of a tube therefore keeps the direction it was put with.
    if (rings.size() >= 2) {
        TubeRing& last = rings.back();
        const Vector3 before = rings[rings.size() - 2].centre;
        std::vector<TubePoint> kept = last.points;
        last.Place(LerpDirection(last.centre - before, centre - last.centre, 0.5f), n, size);
        for (std::size_t j = 0; j < kept.size() && j < last.points.size(); ++j) {
            last.points[j].u = kept[j].u;
            last.points[j].v = kept[j].v;
        }
    }
    // The shared buffer draws no more: the oldest ring goes.
    while (rings.size() >= MaxRings()) rings.pop_front();
    rings.push_back(std::move(ring));
    BuildIndices();
}

// Joins each ring to the next with two triangles per point. With 4 points a ring, point 1 of the
// oldest ring gives (1, 2, 5) and (5, 2, 6); the last point wraps to the start of both rings, so
// point 3 gives (3, 0, 7) and (7, 0, 4). Positions play no part, so turning a ring needs no
// rebuild.
void FxTube::BuildIndices()
{
    indices.clear();
    if (rings.size() < 2 || !RingsUsable()) return;
    const int n = ringPoints;
    indices.reserve((rings.size() - 1) * static_cast<std::size_t>(n) * 6);
    // At most kPrimVertexCount vertices: every index fits 16 bits.
    auto add = [&](int a, int b, int c) {
        indices.push_back(static_cast<std::uint16_t>(a));
        indices.push_back(static_cast<std::uint16_t>(b));
        indices.push_back(static_cast<std::uint16_t>(c));
    };
    for (std::size_t k = 0; k + 1 < rings.size(); ++k)
        for (int j = 0; j < n; ++j) {
            const int b = static_cast<int>(k) * n + j;
            if (j < n - 1) {
                add(b, b + 1, b + n);
                add(b + n, b + 1, b + n + 1);
            } else {
                add(b, b - n + 1, b + n);
                add(b + n, b - n + 1, b + 1);
            }
        }
}

void FxTube::SetPosition(const Vector3& p)
{
    PutRing(p);
    previousPosition = position;
    position = p;
    sound.UpdatePosition(p);
}

void FxTube::Translate(const Vector3& offset)
{
    for (TubeRing& r : rings)
        for (TubePoint& p : r.points) p.position += offset;
}

// Ends the running state only: rings already put stay, and UpdateEffect keeps returning true until
// the last has gone.
void FxTube::End()
{
    running = false;
    sound.PlayEnd(position);
}

bool FxTube::UpdateEffect()
{
    const float dt = static_cast<float>(actFrameTime);
    if (hasGlobalLifeTime) globalLifeTime -= dt;
    // End clears running, so the end sound plays once, whether the life or the rings run out
    // first.
    if (running && (!hasGlobalLifeTime || globalLifeTime < 0.0f)) End();
    const std::size_t before = rings.size();
    for (TubeRing& r : rings)
        if (r.age < r.life) {
            r.age += dt;
            r.colour = FadeColour(r.startColour, r.endColour, std::clamp(r.age / r.life, 0.0f, 1.0f));
        }
    // A ring goes once its age has reached its life: a ring that reached it exactly would
    // otherwise stop ageing and stay for ever. Not below also takes a NaN life.
    std::erase_if(rings, [](const TubeRing& r) { return !(r.age < r.life); });
    if (rings.size() != before) BuildIndices();
    const int count = frames.Count();
    if (count > 0) {
        frameTimer += dt;
        // A frame without its own entry shows for the default time. At most one frame is passed
        // per update and the timer restarts from 0, so a long update does not skip frames.
        const float showFor = static_cast<std::size_t>(frame) < frameTimes.size()
                                  ? frameTimes[static_cast<std::size_t>(frame)]
                                  : defaultFrameTime;
        if (frameTimer >= showFor) {
            frameTimer = 0.0f;
            frame = frame + 1 < count ? frame + 1 : 0;
        }
    }
    if (rings.empty() && running) End();
    return !rings.empty();
}

void FxTube::Start(const Vector3& where, const Vector3& dir, Location* loc)
{
    Fx::Start(where, dir, loc);
    // Both positions are set before the first ring so that it adds no length to the texture
    // offset. The direction must be set by then too, since that ring faces it.
    previousPosition = position = where;
    direction = dir;
    sound.Start(position);
    running = true;
    SetPosition(position);
}

bool FxTube::Restore(const FxState& state, Location* loc)
{
    location = loc;
    position = state.position;
    direction = state.direction;
    sound.StartLoop(position);
    running = true;
    SetPosition(position);
    return true;
}

void FxTube::Render(int pass, std::uint32_t /*tint*/)
{
    RDevice* d = renderDevice;
    if (pass != 1 || !d) return;
    if ((renderStateWord & kStateTwoSided) == 0) {
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        renderStateWord |= kStateTwoSided;
    }
    if (rings.size() < 2 || !RingsUsable() || !primVertexBuffer) return;
    d->SetWorld(Matrix43());
    if (frames)
        frames->Bind(frame);
    else
        d->SetTexture(0, 0);
    const auto n = static_cast<std::size_t>(ringPoints);
    const auto vertexCount = static_cast<std::uint32_t>(rings.size() * n);
    std::uint32_t first = 0;
    // The lock tells where its vertices start in the shared buffer. The indices count from 0 at
    // the oldest ring, so the vertices are written in ring order and first is passed to the draw
    // as their base.
    auto* v = static_cast<PrimVertex*>(d->LockVertexBuffer(primVertexBuffer, &first, vertexCount));
    if (!v) return;
    for (const TubeRing& r : rings)
        for (const TubePoint& p : r.points)
            *v++ = PrimVertex{p.position.x, p.position.y, p.position.z, 0.0f, 0.0f, 1.0f, r.colour, p.u, p.v};
    d->UnlockVertexBuffer(primVertexBuffer);
    d->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, primVertexBuffer, first, vertexCount, indices.data(),
                              static_cast<std::uint32_t>(indices.size()));
}

// Copies the definition and the position but not the rings, indices or running, so a fresh clone
// has no tube until a ring is put.
void FxTube::CopyFrom(const WorldObject& other)
{
    Fx::CopyFrom(other);
    const auto* source = dynamic_cast<const FxTube*>(&other);
    if (!source) return;
    position = source->position;
    frames = source->frames;
    frameTimes = source->frameTimes;
    defaultFrameTime = source->defaultFrameTime;
    size = source->size;
    ringPoints = source->ringPoints;
    lifeTime = source->lifeTime;
    step = source->step;
    transparent = source->transparent;
    sound.CopyFrom(source->sound);
    globalLifeTime = source->globalLifeTime;
    hasGlobalLifeTime = source->hasGlobalLifeTime;
    sourceColor = source->sourceColor;
    destColor = source->destColor;
}

std::unique_ptr<Fx> MakeFxTube() { return std::make_unique<FxTube>(); }
