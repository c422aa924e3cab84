/*
 * Reads a plant's definition into blades, corner colours and a list of texture frames, then
 * animates and draws the result. Load builds one upright quad per blade; Animate advances the
 * frame clock and the sway and writes the texture shift into the stored vertices; Render picks the
 * shape and, for the fan, colours those vertices and copies them into the shared vertex buffer.
 * Until Load or Assign has supplied a frame list, animating and drawing do nothing. Copies share
 * the frame list but hold their own geometry, clock and sway.
 */
#include "terrain_effects/TePlant.h"

#include <cmath>
#include <cstring>

#include "core/engine/Display.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "platform/PathResolver.h"
#include "scene/DefinitionFile.h"

namespace {

constexpr float kPhaseWrap = 10000000.0f;
// Direct3D's number for a list of separate triangles: three vertices, or three indices, make one
// triangle.
constexpr std::uint32_t kTriangleList = 4;

// A list may have no name, and strcmp must not be given null, so such a list matches no key. The
// match is case-sensitive: "randomAnim" would not be taken for "randomanim".
bool Is(const ParconNode& list, const char* key)
{
    const char* name = list.Name();
    return name && std::strcmp(name, key) == 0;
}

} // namespace

TePlant::TePlant() : TerrainEffect(kClassPlant, kGateScenery, true, false) { visible = false; }

TePlant::~TePlant() = default;

// Reads everything into locals first and sets members only once the file has been read and the
// divisions checked, so a refused definition leaves the plant as it was.
bool TePlant::Load(const char* path)
{
    // Every path check and file open of this load looks up the same directories: one batch.
    platform::LookupBatch batch;
    // A new list is made for each load instead of refilling the old one, because copies made by
    // Assign may still hold the old one.
    auto frames = std::make_shared<FrameTextures>();
    // These values stand for keys the file leaves out. Without "width" or "height" the plant has
    // no extent that way; 0.05 seconds a frame is 20 frames a second.
    float width = 0.0f, height = 0.0f, frameTime = 0.05f, moveTop = 0.0f, moveBottom = 0.0f, moveSpeed = 0.0f;
    float angle = 1.0f;
    int divisions = 1;
    bool transparent = false, randomAnim = false, telight = false, alwaysUpdate = false, triangles = false;
    bool billboard = false, moveAllTogether = false, verticalBillboard = false;
    // The order is right bottom, left bottom, left top, right top, the same as a blade's corners,
    // so that DrawBlades can give colour i to vertex i.
    std::uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    auto readColour = [](ParconCursor& c) {
        const float r = c.NextFloat(), g = c.NextFloat(), b = c.NextFloat(), a = c.NextFloat();
        return PackColour(r, g, b, a);
    };
    // Lists may come in any order and an unknown one is skipped. A repeated single value
    // overwrites the earlier one, while each "frame" adds another frame.
    const bool read = ReadDefinitionLists(path, true, "Plant definition", [&](const ParconNode& list) {
        ParconCursor c(&list, 0);
        if (Is(list, "frame")) {
            const char* name = c.NextString();
            const float seconds = c.NextIsLeaf() ? c.NextFloat() : 0.0f;
            frames->Add(name, seconds);
        } else if (Is(list, "width"))
            width = static_cast<float>(c.NextInt());
        else if (Is(list, "height"))
            height = static_cast<float>(c.NextInt());
        else if (Is(list, "frameRate")) {
            const float rate = c.NextFloat();
            // A rate of 0 or less would make frames last forever or go backwards: it is ignored.
            if (rate > 0.0f) frameTime = 1.0f / rate;
        } else if (Is(list, "moveTop"))
            moveTop = c.NextFloat();
        else if (Is(list, "moveBottom"))
            moveBottom = c.NextFloat();
        else if (Is(list, "transparent"))
            transparent = c.NextInt() != 0;
        else if (Is(list, "randomanim"))
            randomAnim = c.NextInt() != 0;
        else if (Is(list, "telight"))
            telight = c.NextInt() != 0;
        else if (Is(list, "alwaysUpdate"))
            alwaysUpdate = c.NextInt() != 0;
        else if (Is(list, "divisions"))
            divisions = c.NextInt();
        else if (Is(list, "triangles"))
            triangles = c.NextInt() != 0;
        else if (Is(list, "billboard"))
            billboard = c.NextInt() != 0;
        else if (Is(list, "moveSpeed"))
            moveSpeed = c.NextFloat();
        else if (Is(list, "moveallTogether"))
            moveAllTogether = c.NextInt() != 0;
        else if (Is(list, "verticalBillboard"))
            verticalBillboard = c.NextInt() != 0;
        else if (Is(list, "colorLeftTop"))
            colours[2] = readColour(c);
        else if (Is(list, "colorRightTop"))
            colours[3] = readColour(c);
        else if (Is(list, "colorRightBottom"))
            colours[0] = readColour(c);
        else if (Is(list, "colorLeftBottom"))
            colours[1] = readColour(c);
        else if (Is(list, "fileNameMask"))
            frames->AddMaskRecord(c, path, "Plant definition");
        else if (Is(list, "frameTime"))
            frames->SetTimeRecord(c);
        else if (Is(list, "angle"))
            angle = c.NextFloat();
    });
    if (!read) return false;
    // Four vertices a blade must fit the shared vertex buffer and 16-bit indices.
    if (divisions < 0 || divisions > kMaxDivisions) {
        Refuse(path, "its divisions must be 0 to 8192");
        return false;
    }

    swayPhase_ = moveAllTogether_ ? static_cast<float>(RandomInt(0, 10)) : 0.0f;
    fileName_ = path;
    frames_ = std::move(frames);
    currentFrame_ = 0;
    frameClock_ = 0.0f;
    width_ = width, height_ = height, frameTime_ = frameTime;
    moveTop_ = moveTop, moveBottom_ = moveBottom, moveSpeed_ = moveSpeed, angle_ = angle;
    divisions_ = divisions;
    alwaysTransparent = transparent;
    transparentNow = transparent;
    randomAnim_ = randomAnim, telight_ = telight, alwaysUpdate_ = alwaysUpdate;
    triangles_ = triangles, billboard_ = billboard, verticalBillboard_ = verticalBillboard;
    moveAllTogether_ = moveAllTogether;
    std::memcpy(colours_, colours, sizeof colours_);
    // The lit colours are derived from colours_ and telight_, so this has to follow both
    // assignments.
    OnTerrainLightChanged();
    // Durations are filled in after the whole file is read, so a "frameRate" placed after the
    // frames still counts.
    frames_->FillDurations(frameTime_);
    if (frames_->Count() > 0) LoadPendingTextures();

    // The box follows the shape. A blade reaches the full width to each side of the axis, so width
    // 50 spans -50 to 50, whereas the standing quad is 50 wide in all and spans -25 to 25. A
    // single blade lies in the plane y = 0, so its box has no depth.
    const float w = width_, h = height_;
    if (billboard_ || triangles_)
        SetLocalBox(Vector3(-w, -w, 0.0f), Vector3(w, w, h));
    else if (verticalBillboard_)
        SetLocalBox(Vector3(-w / 2, -w / 2, 0.0f), Vector3(w / 2, w / 2, h));
    else if (divisions_ < 2)
        SetLocalBox(Vector3(-w, 0.0f, 0.0f), Vector3(w, 0.0f, h));
    else
        SetLocalBox(Vector3(-w, -w, 0.0f), Vector3(w, w, h));
    SetStartPlacement(Vector3(1.0f, 1.0f, 1.0f), Vector3(), Vector3(0.0f, 0.0f, 1.0f));

    // Each blade takes four vertices and six indices. With divisions 0 all three arrays are empty
    // and the fan and triangle shapes draw nothing.
    blades_.assign(static_cast<std::size_t>(divisions_), Blade{});
    vertices_.assign(static_cast<std::size_t>(divisions_) * 4, PrimVertex{});
    indices_.assign(static_cast<std::size_t>(divisions_) * 6, 0);
    // Corners run bottom-plus, bottom-minus, top-plus, top-minus; v is 0.99 at the bottom and 0.01
    // at the top. The coordinates stop just short of the texture's edges.
    const float uv[4][2] = {{0.99f, 0.99f}, {0.01f, 0.99f}, {0.99f, 0.01f}, {0.01f, 0.01f}};
    for (int k = 0; k < divisions_; ++k) {
        // Blades are spread over half a turn, not a full one, since each extends to both sides of
        // the axis. Three divisions give 0, 60 and 120 degrees; 180 would repeat the first blade.
        const float a = DegToRad(static_cast<float>(k) * 180.0f / static_cast<float>(divisions_));
        const float c = w * std::cos(a), s = w * std::sin(a);
        Blade& b = blades_[static_cast<std::size_t>(k)];
        b.corner[0] = Vector3(c, s, 0.0f), b.corner[1] = Vector3(-c, -s, 0.0f);
        b.corner[2] = Vector3(c, s, h), b.corner[3] = Vector3(-c, -s, h);
        for (int i = 0; i < 4; ++i)
            vertices_[static_cast<std::size_t>(4 * k + i)] = PrimVertex{
                b.corner[i].x, b.corner[i].y, b.corner[i].z, 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, uv[i][0], uv[i][1]};
        // Two triangles share the diagonal from corner 1 to corner 2. Blade 1 gets 4, 5, 6 and 6,
        // 5, 7. At 8192 blades the highest index is 32767, which fits 16 bits.
        const auto v = static_cast<std::uint16_t>(4 * k);
        const std::uint16_t idx[6] = {v,
                                      static_cast<std::uint16_t>(v + 1),
                                      static_cast<std::uint16_t>(v + 2),
                                      static_cast<std::uint16_t>(v + 2),
                                      static_cast<std::uint16_t>(v + 1),
                                      static_cast<std::uint16_t>(v + 3)};
        std::memcpy(&indices_[static_cast<std::size_t>(k) * 6], idx, sizeof idx);
    }
    return true;
}

void TePlant::Animate()
{
    // A closed gate freezes the clock and the sway, which go on from the same values when it
    // opens.
    if (!GateOpen() || !frames_) return;
    const float dt = static_cast<float>(actFrameTime);
    const int count = frames_->Count();
    // With one frame or none there is nothing to advance, and the modulo below cannot divide by
    // zero.
    if (count > 1) {
        frameClock_ += dt;
        // At most one frame is advanced per call and the time left over is dropped: with a
        // duration of 0.05, a clock of 0.04 plus a dt of 0.03 resets to 0, not 0.02. The random
        // choice may pick the same frame again.
        if (frameClock_ >= frames_->Duration(currentFrame_)) {
            frameClock_ = 0.0f;
            currentFrame_ = randomAnim_ ? RandomInt(0, count - 1) : (currentFrame_ + 1) % count;
        }
    }
    // moveTop_ and moveBottom_ act as switches here: their size does not matter, just whether they
    // are non-zero. The reach of the sway comes from angle_: at the default of 1 the texture
    // shifts by up to 0.05 either way.
    if (moveTop_ != 0.0f || moveBottom_ != 0.0f) {
        swayPhase_ += moveSpeed_ * dt;
        if (swayPhase_ > kPhaseWrap) swayPhase_ -= kPhaseWrap;
        swayOffset_ = std::sin(swayPhase_) * angle_ * 0.05f;
    }
    // Each u is set from its base value rather than added to, so the shift cannot build up over
    // frames. The triangle shape is left out because DrawTriangles works out its own coordinates.
    if (!triangles_) {
        const float top = EdgeOffset(moveTop_), bottom = EdgeOffset(moveBottom_);
        for (std::size_t k = 0; k < blades_.size(); ++k) {
            vertices_[4 * k + 0].u = 0.99f + bottom;
            vertices_[4 * k + 1].u = 0.01f + bottom;
            vertices_[4 * k + 2].u = 0.99f + top;
            vertices_[4 * k + 3].u = 0.01f + top;
        }
    }
}

// Update and UpdateFrameVisible test alwaysUpdate_ in opposite ways, so a plant that receives both
// calls in one frame still makes a single step.
void TePlant::Update()
{
    if (alwaysUpdate_) Animate();
}

void TePlant::UpdateFrameVisible()
{
    if (!alwaysUpdate_) Animate();
}

void TePlant::Render(int pass, std::uint32_t tint)
{
    RDevice* d = renderDevice;
    if (!GateOpen() || !d || !frames_) return;
    std::uint32_t colours[4];
    // A tint other than 0 replaces all four lit colours; 0 means no tint.
    for (int i = 0; i < 4; ++i) colours[i] = tint ? tint : lit_[i];
    frames_->Bind(currentFrame_);
    // A transparent plant is drawn in passes 1 and 2 alone; an opaque one is drawn in whichever
    // pass calls it.
    if (IsTransparent() && pass != 1 && pass != 2) return;
    // Blades must show from both sides, so culling is turned off. The bit in renderStateWord
    // records this and saves setting it again for the next object; code that turns culling back on
    // has to clear the bit.
    if ((renderStateWord & kStateTwoSided) == 0) {
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        renderStateWord |= kStateTwoSided;
    }
    const Vector3 s = GetScale();
    // When a definition sets several shapes, the first match wins: billboard, then triangles, then
    // the standing quad. The box chosen in Load relies on this order.
    if (billboard_) {
        d->SetWorld(GetWorldTransform());
        DrawPrimBillboard(GetPosition(), s.x * width_, s.y * height_, 0.0f, colours[0]);
    } else if (triangles_) {
        d->SetWorld(GetWorldTransform());
        DrawTriangles(colours);
    } else if (verticalBillboard_) {
        // Position and scaled size are passed as arguments, so the object's own transform is set
        // aside for this draw and put back afterwards.
        d->SetWorld(Matrix43());
        DrawPrimStandingQuadColors(GetPosition(), s.x * width_, s.y * height_, colours);
        d->SetWorld(GetWorldTransform());
    } else {
        d->SetWorld(GetWorldTransform());
        DrawBlades(colours);
    }
}

// Colours are written anew at each draw because the tint or the light may have changed; positions
// and texture coordinates are already in vertices_.
void TePlant::DrawBlades(std::uint32_t colours[4])
{
    RDevice* d = renderDevice;
    if (vertices_.empty() || !primVertexBuffer) return;
    for (std::size_t k = 0; k < blades_.size(); ++k)
        for (int i = 0; i < 4; ++i) vertices_[4 * k + static_cast<std::size_t>(i)].colour = colours[i];
    const auto count = static_cast<std::uint32_t>(vertices_.size());
    std::uint32_t first = 0;
    auto* out = static_cast<PrimVertex*>(d->LockVertexBuffer(primVertexBuffer, &first, count));
    // If the lock fails, the plant is skipped for this draw and there is nothing to unlock.
    if (!out) return;
    std::memcpy(out, vertices_.data(), vertices_.size() * sizeof(PrimVertex));
    d->UnlockVertexBuffer(primVertexBuffer);
    // The indices count from this plant's own vertex 0; first tells the draw where those vertices
    // were placed in the shared buffer.
    d->DrawIndexedPrimitiveVB(kTriangleList, primVertexBuffer, first, count, indices_.data(),
                              static_cast<std::uint32_t>(indices_.size()));
}

// Each triangle stands on its tip at the origin and opens to the blade's two top corners, so the
// bottom corners are not used. Vertices are written straight into the locked buffer, three a
// blade: at most 24576, fewer than the fan's 32768.
void TePlant::DrawTriangles(std::uint32_t colours[4])
{
    RDevice* d = renderDevice;
    if (blades_.empty() || !primVertexBuffer) return;
    const float top = EdgeOffset(moveTop_), bottom = EdgeOffset(moveBottom_);
    const auto count = static_cast<std::uint32_t>(blades_.size() * 3);
    std::uint32_t first = 0;
    auto* out = static_cast<PrimVertex*>(d->LockVertexBuffer(primVertexBuffer, &first, count));
    if (!out) return;
    for (const Blade& b : blades_) {
        *out++ = PrimVertex{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, colours[3], 0.49f + bottom, 0.99f};
        *out++ =
            PrimVertex{b.corner[2].x, b.corner[2].y, b.corner[2].z, 0.0f, 0.0f, 1.0f, colours[1], 0.99f + top, 0.01f};
        *out++ =
            PrimVertex{b.corner[3].x, b.corner[3].y, b.corner[3].z, 0.0f, 0.0f, 1.0f, colours[0], 0.01f + top, 0.01f};
    }
    d->UnlockVertexBuffer(primVertexBuffer);
    d->DrawPrimitiveVB(kTriangleList, primVertexBuffer, first, count);
}

// Render reads these stored results instead of lighting the colours at each draw, so a change to
// colours_ or telight_ must be followed by this call.
void TePlant::OnTerrainLightChanged()
{
    for (int i = 0; i < 4; ++i) lit_[i] = LitColour(colours_[i], telight_);
}

std::unique_ptr<SceneObject> TePlant::Duplicate() const
{
    auto copy = std::make_unique<TePlant>();
    copy->Assign(*this);
    return copy;
}

void TePlant::Assign(const SceneObject& other)
{
    // An object of another class is ignored, which is what makes the cast below valid; assigning a
    // plant to itself also changes nothing.
    if (!other.HasClass(kClassPlant) || &other == this) return;
    const auto& source = static_cast<const TePlant&>(other);
    CopyFrame(source);
    // The shared frame list replaces (and so releases) the one held; the frame shown starts
    // again, as the list may be shorter than the old one.
    frames_ = source.frames_;
    currentFrame_ = 0;
    billboard_ = source.billboard_, verticalBillboard_ = source.verticalBillboard_, triangles_ = source.triangles_;
    moveTop_ = source.moveTop_, moveBottom_ = source.moveBottom_, moveSpeed_ = source.moveSpeed_;
    alwaysUpdate_ = source.alwaysUpdate_, randomAnim_ = source.randomAnim_, telight_ = source.telight_;
    divisions_ = source.divisions_, frameTime_ = source.frameTime_, frameClock_ = source.frameClock_;
    width_ = source.width_, height_ = source.height_, angle_ = source.angle_;
    std::memcpy(colours_, source.colours_, sizeof colours_);
    std::memcpy(lit_, source.lit_, sizeof lit_);
    // The built geometry is copied too, so a copy needs no second reading of the definition.
    blades_ = source.blades_;
    indices_ = source.indices_;
    vertices_ = source.vertices_;
    moveAllTogether_ = source.moveAllTogether_;
    // Plants that move together take over the source's phase and stay in step with it; the others
    // start at a random phase, so that a field of copies does not sway as one.
    if (moveAllTogether_) {
        swayPhase_ = source.swayPhase_;
        swayOffset_ = source.swayOffset_;
    } else {
        swayPhase_ = static_cast<float>(RandomInt(0, 10));
        swayOffset_ = static_cast<float>(RandomInt(0, 10));
    }
    CopyProperties(source);
}
