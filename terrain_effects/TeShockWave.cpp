/*
 * Draws a flat ring whose triangles are computed afresh at each draw. Load fills the sizes,
 * colours, scroll speeds and texture frames; Animate chooses the current frame; Render turns the
 * radii and the game time into vertices in the shared vertex buffer. The scroll depends on game
 * time alone, so it runs on even when the frame animation is not stepped. Copies share the frame
 * list but keep their own place in it.
 */
#include "terrain_effects/TeShockWave.h"

#include <cmath>
#include <cstring>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "platform/PathResolver.h"
#include "scene/DefinitionFile.h"

namespace {

// The Direct3D primitive type in which every three vertices form a triangle of their own.
constexpr std::uint32_t kTriangleList = 4;

// Lists without a name match nothing; the null test has to come before strcmp.
bool Is(const ParconNode& list, const char* key)
{
    const char* name = list.Name();
    return name && std::strcmp(name, key) == 0;
}

} // namespace

TeShockWave::TeShockWave() : TerrainEffect(kClassShockWave, 0, false, false) {}

TeShockWave::~TeShockWave() = default;

// The file is read into locals, so when reading fails the effect keeps its earlier values.
bool TeShockWave::Load(const char* path)
{
    // Every path check and file open of this load looks up the same directories: one batch.
    platform::LookupBatch batch;
    auto frames = std::make_shared<FrameTextures>();
    // Without a "frameRate" a frame's time defaults to one logic tick, the same amount that
    // Animate adds per step.
    float frameTime = logicTickTime, moveDown = 0.0f, moveSide = 0.0f, outerRadius = 0.0f, thickness = 0.0f;
    bool transparent = false, randomAnim = false, telight = false, alwaysUpdate = false;
    // In Render, colours 0 and 1 go to the outer edge of each segment and 2 and 3 to the inner
    // edge. This index order differs from the one TePlant uses.
    std::uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    auto readColour = [](ParconCursor& c) {
        const float r = c.NextFloat(), g = c.NextFloat(), b = c.NextFloat(), a = c.NextFloat();
        return PackColour(r, g, b, a);
    };
    const bool read = ReadDefinitionLists(path, true, "Shock wave definition", [&](const ParconNode& list) {
        ParconCursor c(&list, 0);
        if (Is(list, "frameRate")) {
            const float rate = c.NextFloat();
            // A rate of 0 or less gives no frame time: it is ignored.
            if (rate > 0.0f) frameTime = 1.0f / rate;
        } else if (Is(list, "transparent"))
            transparent = c.NextInt() != 0;
        else if (Is(list, "randomanim"))
            randomAnim = c.NextInt() != 0;
        else if (Is(list, "telight"))
            telight = c.NextInt() != 0;
        else if (Is(list, "alwaysUpdate"))
            alwaysUpdate = c.NextInt() != 0;
        else if (Is(list, "moveDown"))
            moveDown = c.NextFloat();
        else if (Is(list, "moveSide"))
            moveSide = c.NextFloat();
        else if (Is(list, "size"))
            outerRadius = c.NextFloat();
        else if (Is(list, "thickness"))
            thickness = c.NextFloat();
        else if (Is(list, "colorLeftTop"))
            colours[0] = readColour(c);
        else if (Is(list, "colorRightTop"))
            colours[1] = readColour(c);
        else if (Is(list, "colorRightBottom"))
            colours[2] = readColour(c);
        else if (Is(list, "colorLeftBottom"))
            colours[3] = readColour(c);
        else if (Is(list, "fileNameMask"))
            frames->AddMaskRecord(c, path, "Shock wave definition");
        else if (Is(list, "frameTime"))
            frames->SetTimeRecord(c);
    });
    if (!read) return false;
    fileName_ = path;
    frames_ = std::move(frames);
    frameTime_ = frameTime;
    // This waits until all lists are read, so "frameRate" may stand anywhere in the file.
    frames_->FillDurations(frameTime_);
    if (frames_->Count() > 0) LoadPendingTextures();
    moveDown_ = moveDown, moveSide_ = moveSide, size_ = outerRadius, thickness_ = thickness;
    alwaysTransparent = transparent;
    transparentNow = transparent;
    randomAnim_ = randomAnim, telight_ = telight, alwaysUpdate_ = alwaysUpdate;
    std::memcpy(colours_, colours, sizeof colours_);
    // The new list may be shorter than the old one, so the old frame number cannot be kept.
    currentFrame_ = 0;
    elapsed_ = 0.0f;
    SetStartPlacement(Vector3(10.0f, 10.0f, 10.0f), Vector3(), Vector3(0.0f, 0.0f, 1.0f));
    // Needs colours_ and telight_ to be set already, as the lit colours come from them.
    OnTerrainLightChanged();
    // The ring itself lies at z = 0; the box reaches 0.2 below it so that it is not entirely flat.
    SetLocalBox(Vector3(-size_, -size_, -0.2f), Vector3(size_, size_, 0.0f));
    return true;
}

void TeShockWave::Animate()
{
    // FrameCount gives 0 when there is no list, so this test also guards the use of frames_ below.
    const int count = FrameCount();
    if (count < 2) return;
    elapsed_ += logicTickTime;
    // The clock restarts at 0 and any excess is lost, so a frame lasts a whole number of steps: a
    // duration of 2.5 ticks takes three.
    if (elapsed_ >= frames_->Duration(currentFrame_)) {
        elapsed_ = 0.0f;
        currentFrame_ = randomAnim_ ? RandomInt(0, count - 1) : (currentFrame_ + 1) % count;
    }
}

// alwaysUpdate_ decides whether this call or UpdateFrameVisible makes the step, so the two do not
// both advance the same ring.
void TeShockWave::Update()
{
    if (alwaysUpdate_) Animate();
}

void TeShockWave::UpdateFrameVisible()
{
    if (!alwaysUpdate_) Animate();
}

void TeShockWave::Render(int pass, std::uint32_t tint)
{
    RDevice* d = renderDevice;
    if (!d || !primVertexBuffer) return;
    std::uint32_t c[4];
    // Any tint but 0 overrides the four lit colours.
    for (int i = 0; i < 4; ++i) c[i] = tint ? tint : lit_[i];
    // Transparent rings are limited to passes 1 and 2; opaque ones have no pass test.
    if (IsTransparent() && pass != 1 && pass != 2) return;
    // The ring has to be seen from above and below. The shared bit shows that culling is already
    // off, which avoids a repeated state change.
    if ((renderStateWord & kStateTwoSided) == 0) {
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        renderStateWord |= kStateTwoSided;
    }
    d->SetWorld(GetWorldTransform());
    // Without frames the ring is drawn untextured.
    if (frames_)
        frames_->Bind(currentFrame_);
    else
        d->SetTexture(0, 0);
    // Two triangles per segment make 30 * 6 = 180 vertices, exactly the number the loop below
    // writes; changing one means changing the other.
    constexpr std::uint32_t kCount = kSegments * 6;
    std::uint32_t first = 0;
    auto* v = static_cast<PrimVertex*>(d->LockVertexBuffer(primVertexBuffer, &first, kCount));
    if (!v) return;
    // The thickness is measured inward from the outer radius: size 5 and thickness 2 give an inner
    // radius of 3, and equal values give a full disc.
    const float outer = size_, inner = size_ - thickness_;
    const float t = static_cast<float>(gameTime);
    // The shift is worked out from the total time instead of being added up: a moveSide_ of 0.5 at
    // time 4 moves u by 2 whole textures.
    const float su = moveSide_ * t, sv = moveDown_ * t;
    auto at = [](float ringRadius, float degrees) {
        const float r = DegToRad(degrees);
        return Vector3(ringRadius * std::cos(r), ringRadius * std::sin(r), 0.0f);
    };
    // Each call moves v on by one vertex, so the order of the calls is the order of the triangles'
    // corners.
    auto put = [&](const Vector3& p, std::uint32_t argb, float u, float vv) {
        *v++ = PrimVertex{p.x, p.y, p.z, 0.0f, 0.0f, 1.0f, argb, u, vv};
    };
    for (int s = 0; s < kSegments; ++s) {
        // Thirty steps of 12 degrees close the circle: the last segment runs from 348 to 360. Each
        // segment shows the whole texture once, so it repeats 30 times round the ring.
        const float a = 12.0f * static_cast<float>(s), b = a + 12.0f;
        // The two triangles share the edge from the outer corner at a to the inner corner at b.
        // The texture's v is 0 at the outer edge and 1 at the inner one, before scrolling.
        put(at(inner, a), c[2], su, 1.0f + sv);
        put(at(outer, a), c[0], su, sv);
        put(at(inner, b), c[3], 1.0f + su, 1.0f + sv);
        put(at(outer, a), c[0], su, sv);
        put(at(outer, b), c[1], 1.0f + su, sv);
        put(at(inner, b), c[3], 1.0f + su, 1.0f + sv);
    }
    d->UnlockVertexBuffer(primVertexBuffer);
    d->DrawPrimitiveVB(kTriangleList, primVertexBuffer, first, kCount);
}

// Refreshes the stored colours that Render uses when there is no tint.
void TeShockWave::OnTerrainLightChanged()
{
    for (int i = 0; i < 4; ++i) lit_[i] = LitColour(colours_[i], telight_);
}

std::unique_ptr<SceneObject> TeShockWave::Duplicate() const
{
    auto copy = std::make_unique<TeShockWave>();
    copy->Assign(*this);
    return copy;
}

void TeShockWave::Assign(const SceneObject& other)
{
    // The class test must precede the cast; another class, or the ring itself, leaves everything
    // unchanged.
    if (!other.HasClass(kClassShockWave) || &other == this) return;
    const auto& source = static_cast<const TeShockWave&>(other);
    CopyFrame(source);
    frames_ = source.frames_; // the list held before is released with its last holder
    alwaysTransparent = source.alwaysTransparent;
    telight_ = source.telight_, alwaysUpdate_ = source.alwaysUpdate_, randomAnim_ = source.randomAnim_;
    // The frame number and clock go along with the shared list, so the number stays valid for it
    // and the copy continues from the source's point in the animation.
    frameTime_ = source.frameTime_, currentFrame_ = source.currentFrame_, elapsed_ = source.elapsed_;
    moveDown_ = source.moveDown_, moveSide_ = source.moveSide_, size_ = source.size_, thickness_ = source.thickness_;
    std::memcpy(colours_, source.colours_, sizeof colours_);
    std::memcpy(lit_, source.lit_, sizeof lit_);
    CopyProperties(source);
}
