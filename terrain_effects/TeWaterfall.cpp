/*
 * Draws the first submesh of a mesh three times over, each layer with the same texture scrolled at
 * its own speed, and gives the whole the bounds, view test and picking of a scene object. Load
 * acquires the mesh and texture from shared caches, and Release gives those references back.
 * Scroll turns the game time into three offsets, which Render takes off the texture coordinates as
 * it writes each layer's vertices. LayerTransform keeps one matrix for each layer, so a change of
 * place, direction, scale or mesh has to be followed by Invalidate. DrawnSubMesh decides for
 * drawing, view test and picking alike whether there is anything usable.
 */
#include "terrain_effects/TeWaterfall.h"

#include <cmath>
#include <cstring>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Geometry.h"
#include "core/text/Parcon.h"
#include "graphics/TextureRegistry.h"
#include "location/Location.h"
#include "models/SubmeshVertexCache.h"
#include "platform/PathResolver.h"
#include "scene/DefinitionFile.h"
#include "scene/MdlMesh.h"
#include "scene/MdlMeshCache.h"

namespace {

constexpr std::uint32_t kTriangleList = 4;
// Used twice: as the shift of the front layer in LayerTransform and as the margin of the box in
// Load. The two belong together.
constexpr float kLayerGap = 0.08f;

bool Is(const ParconNode& list, const char* key)
{
    const char* name = list.Name();
    return name && std::strcmp(name, key) == 0;
}

} // namespace

TeWaterfall::TeWaterfall() : TerrainEffect(kClassWaterfall, 0, false, true) {}

TeWaterfall::~TeWaterfall() { Release(); }

// The pointers are cleared so that a second call, such as the destructor's after a Release, does
// not give the same reference back twice.
void TeWaterfall::Release()
{
    if (mesh_) MdlMeshCache::Release(mesh_);
    mesh_ = nullptr;
    if (texture_) textureRegistry.Release(texture_);
    texture_ = nullptr;
}

bool TeWaterfall::Load(const char* path)
{
    // Every path check and file open of this load looks up the same directories: one batch.
    platform::LookupBatch batch;
    // The default colour is the owner's light, or white without an owner, at 0.4 alpha; a "color"
    // list replaces it whole.
    const Vector3 light = owner ? owner->LightColour() : Vector3(1.0f, 1.0f, 1.0f);
    std::uint32_t baseColour = PackColour(light.x, light.y, light.z, 0.4f);
    std::string model, img;
    float speed = 0.0f;
    bool telight = false, alwaysUpdate = false;
    const bool read = ReadDefinitionLists(path, true, "Waterfall definition", [&](const ParconNode& list) {
        ParconCursor c(&list, 0);
        if (Is(list, "model")) {
            const char* name = c.NextString();
            model = name ? name : "";
        } else if (Is(list, "img")) {
            const char* name = c.NextString();
            img = name ? name : "";
        } else if (Is(list, "speed"))
            speed = static_cast<float>(c.NextInt());
        else if (Is(list, "telight"))
            telight = c.NextInt() != 0;
        else if (Is(list, "alwaysUpdate"))
            alwaysUpdate = c.NextInt() != 0;
        else if (Is(list, "color")) {
            const float r = c.NextFloat(), g = c.NextFloat(), b = c.NextFloat(), a = c.NextFloat();
            baseColour = PackColour(r, g, b, a);
        }
    });
    if (!read) return false;
    // Reached only when the file has been read, so a refused definition keeps the old mesh and
    // texture. The old references must go before the pointers are overwritten below, or they would
    // be lost.
    Release();
    fileName_ = path;
    if (!model.empty() && CheckDataPath(model.c_str(), "Waterfall model")) mesh_ = MdlMeshCache::Acquire(model.c_str());
    if (!img.empty()) texture_ = textureRegistry.Acquire(0, img.c_str());
    speed_ = speed, telight_ = telight, alwaysUpdate_ = alwaysUpdate, colour_ = baseColour;
    // Works from colour_ and telight_, so it follows their assignment.
    OnTerrainLightChanged();
    if (texture_) LoadPendingTextures();
    SetStartPlacement(Vector3(30.0f, 70.0f, 30.0f), Vector3(), Vector3(0.0f, 0.0f, 1.0f));
    // Without a mesh both corners are the origin and only the margin is left. The margin is in y
    // because LayerTransform turns the mesh's y axis onto the direction, along which the front
    // layer is shifted.
    const Vector3 lo = mesh_ ? mesh_->boxMin : Vector3(), hi = mesh_ ? mesh_->boxMax : Vector3();
    SetLocalBox(Vector3(lo.x, lo.y - kLayerGap, lo.z), Vector3(hi.x, hi.y + kLayerGap, hi.z));
    Invalidate();
    return true;
}

// Checks the limits Render relies on: the vertices must fit into one lock of the shared buffer,
// and there must be two texture floats for each vertex, so 100 vertices need at least 200. On
// null, Render draws nothing, and IsInView and IntersectRay answer false.
const MdlSubMesh* TeWaterfall::DrawnSubMesh() const
{
    if (!mesh_ || mesh_->subMeshes.empty()) return nullptr;
    const MdlSubMesh* s = mesh_->subMeshes.front().get();
    if (!s || s->vertexCount <= 0 || s->vertexCount > kSharedVertexBufferSize || s->uvs[0].size() < 2u * s->vertexCount)
        return nullptr;
    return s;
}

// The layer must be 0, 1 or 2. The matrix is built on first use after an Invalidate and then
// returned by reference from the cache.
const Matrix43& TeWaterfall::LayerTransform(int layer)
{
    if (valid_[layer]) return layers_[layer];
    Vector3 d = direction_;
    // A direction of zero length cannot be normalised, so the z axis stands in for it.
    if (!d.NormalizeSafe()) d = Vector3(0.0f, 0.0f, 1.0f);
    // Only layer 0 is moved forward, by 0.08 times the z scale: 2.4 at a scale of 30. Layers 1 and
    // 2 lie in the same place and differ in scroll, and in colour unless the two match.
    const Vector3 at = layer == 0 ? position_ + d * (kLayerGap * scale_.z) : position_;
    const float meshScale = mesh_ ? mesh_->scale : 1.0f;
    const Vector3 meshOffset = mesh_ ? mesh_->offset : Vector3();
    Matrix43 base;
    // Turns the mesh from z up to y up: a mesh point (0, 0, 1) becomes (0, 1, 0), and (0, 1, 0)
    // becomes (0, 0, -1).
    base.R.m[0][0] = 1.0f, base.R.m[0][1] = 0.0f, base.R.m[0][2] = 0.0f;
    base.R.m[1][0] = 0.0f, base.R.m[1][1] = 0.0f, base.R.m[1][2] = 1.0f;
    base.R.m[2][0] = 0.0f, base.R.m[2][1] = -1.0f, base.R.m[2][2] = 0.0f;
    const float sc[3] = {scale_.x, scale_.y, scale_.z};
    const float off[3] = {meshOffset.x, meshOffset.y, meshOffset.z};
    float t[3];
    // Each row is an output axis, so the object's scale acts after the turn. The offset takes the
    // object's scale but not the mesh's: an offset of 2 at a scale of 3 gives 6.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) base.R.m[i][j] *= meshScale * sc[i];
        t[i] = off[i] * sc[i];
    }
    base.t = Vector3(t[0], t[1], t[2]);
    Vector3 side = Vector3::Cross(up_, d);
    // The cross product vanishes when up_ is parallel to the direction; the x axis is used then.
    // The up vector is worked out again below so that the three axes are at right angles.
    if (!side.NormalizeSafe()) side = Vector3(1.0f, 0.0f, 0.0f);
    const Vector3 u = Vector3::Cross(d, side);
    Matrix43 frame;
    frame.R.SetColumn(0, side);
    frame.R.SetColumn(1, u);
    frame.R.SetColumn(2, d);
    frame.t = at;
    // The mesh is turned and scaled by base first, and then placed by frame.
    Matrix43::Multiply(layers_[layer], frame, base);
    valid_[layer] = true;
    return layers_[layer];
}

// The divisors are 0.5, 1.5 and 2.5, so at speed 3 and time 1 the offsets are 6, 2 and 1.2, the
// front layer being the fastest. They come from the game time and not from a running sum, so a
// waterfall that was not stepped for a while is at once where it would have been.
void TeWaterfall::Scroll()
{
    const float t = static_cast<float>(gameTime);
    for (int i = 0; i < 3; ++i) scroll_[i] = speed_ * t / (static_cast<float>(i) + 0.5f);
}

// Only one of this and UpdateTickVisible scrolls, depending on "alwaysUpdate".
void TeWaterfall::Update()
{
    if (alwaysUpdate_) Scroll();
}

void TeWaterfall::UpdateTickVisible()
{
    if (!alwaysUpdate_) Scroll();
}

void TeWaterfall::Render(int pass, std::uint32_t tint)
{
    RDevice* d = renderDevice;
    if ((pass != 1 && pass != 2) || !d || !primVertexBuffer) return;
    const MdlSubMesh* s = DrawnSubMesh();
    if (!s) return;
    if ((renderStateWord & kStateTwoSided) == 0) {
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        renderStateWord |= kStateTwoSided;
    }
    // The tint, or else the waterfall's own lit colour, goes to the middle layer alone. The outer
    // two take the location's shallow water colour, or white at alpha 0x60 if the owner is not a
    // Location.
    const std::uint32_t own = tint ? tint : litColour_;
    const auto* location = dynamic_cast<const Location*>(owner);
    const std::uint32_t water = location ? location->environment.shallowWaterColour : 0x60FFFFFFu;
    d->SetTexture(0, texture_ ? texture_->handle : 0);
    const auto count = static_cast<std::uint32_t>(s->vertexCount);
    for (int layer = 0; layer < 3; ++layer) {
        d->SetWorld(LayerTransform(layer));
        std::uint32_t first = 0;
        // Each layer needs its own copy of the vertices, as the colour and the scroll are written
        // into them. If a lock fails, the remaining layers are left out too.
        auto* v = static_cast<PrimVertex*>(d->LockVertexBuffer(primVertexBuffer, &first, count));
        if (!v) return;
        const std::uint32_t c = layer == 1 ? own : water;
        for (int i = 0; i < s->vertexCount; ++i) {
            const Vector3& p = s->Position(i);
            const Vector3& n = s->Normal(i);
            const float u = s->uvs[0][2 * static_cast<std::size_t>(i)];
            // The v axis is flipped, then scrolled: a stored 0.25 with an offset of 2 gives 1 -
            // 0.25 - 2 = -1.25. Values outside 0 to 1 are normal here and count on the texture
            // repeating.
            const float vv = 1.0f - s->uvs[0][2 * static_cast<std::size_t>(i) + 1] - scroll_[layer];
            *v++ = PrimVertex{p.x, p.y, p.z, n.x, n.y, n.z, c, u, vv};
        }
        d->UnlockVertexBuffer(primVertexBuffer);
        d->DrawIndexedPrimitiveVB(kTriangleList, primVertexBuffer, first, count, s->indices.data(),
                                  static_cast<std::uint32_t>(s->indices.size()));
    }
}

void TeWaterfall::RenderBounds()
{
    if (!renderDevice) return;
    // Layer 1 is not shifted, and the box has the margin for layer 0, so its matrix serves for the
    // whole object here, in IsInView and in GetBounds.
    renderDevice->SetWorld(LayerTransform(1));
    renderDevice->SetTexture(0, 0);
    DrawPrimBox(localMin_, localMax_, 0xFFFFFFFFu);
}

bool TeWaterfall::IsInView()
{
    RDevice* d = renderDevice;
    if (!d || !DrawnSubMesh()) return false;
    // The box is in local coordinates, so the world matrix has to be set before the device tests
    // it. The screen rectangle is refreshed only when the test passes.
    d->SetWorld(LayerTransform(1));
    const float lo[3] = {localMin_.x, localMin_.y, localMin_.z};
    const float hi[3] = {localMax_.x, localMax_.y, localMax_.z};
    std::uint32_t clip = 0;
    if (d->TestBox(lo, hi, &clip) == 0) return false;
    GetBoxScreenRect(localMin_, localMax_, &screenRect);
    return true;
}

bool TeWaterfall::GetBounds(Vector3& outMin, Vector3& outMax, Matrix43& transform)
{
    outMin = localMin_;
    outMax = localMax_;
    transform = LayerTransform(1);
    return true;
}

bool TeWaterfall::IntersectRay(const Vector3& start, const Vector3& end, Vector3* hit, bool /*boxFlag*/,
                               bool /*honour*/, float* /*distance*/)
{
    if (!DrawnSubMesh()) return false;
    // The box is brought into world space for a cheap first test, so the triangles are looked at
    // only for a segment that comes near.
    Vector3 lo = localMin_, hi = localMax_;
    TransformBounds(lo, hi, LayerTransform(1));
    if (!SegmentHitsAABox(start, end, lo, hi)) return false;
    // The first layer struck, counted from the front one, ends the search; the layers are not
    // compared for the nearest hit.
    for (int layer = 0; layer < 3; ++layer) {
        float nearest = 10000000.0f;
        if (mesh_->IntersectRay(LayerTransform(layer), start, end, hit, &nearest, nullptr)) return true;
    }
    return false;
}

// The base class stores the value first and the cached matrices are dropped after; without that
// the water would be drawn and picked at its old place. The five methods that follow keep the same
// order for the same reason.
void TeWaterfall::SetPosition(const Vector3& position)
{
    TerrainEffect::SetPosition(position);
    Invalidate();
}

void TeWaterfall::SetDirection(const Vector3& direction)
{
    TerrainEffect::SetDirection(direction);
    Invalidate();
}

void TeWaterfall::SetScale(const Vector3& scale)
{
    TerrainEffect::SetScale(scale);
    Invalidate();
}

void TeWaterfall::Rotate(float angle)
{
    TerrainEffect::Rotate(angle);
    Invalidate();
}

float TeWaterfall::RotateStep(int keys)
{
    const float angle = TerrainEffect::RotateStep(keys);
    Invalidate();
    return angle;
}

void TeWaterfall::ScaleStep(int keys)
{
    TerrainEffect::ScaleStep(keys);
    Invalidate();
}

// Render reads the cached result, so this must run again when the colour, "telight" or the light
// changes.
void TeWaterfall::OnTerrainLightChanged() { litColour_ = LitColour(colour_, telight_); }

std::unique_ptr<SceneObject> TeWaterfall::Duplicate() const
{
    auto copy = std::make_unique<TeWaterfall>();
    copy->Assign(*this);
    return copy;
}

void TeWaterfall::Assign(const SceneObject& other)
{
    // The class bit makes the cast below valid, and an object is not copied onto itself.
    if (!other.HasClass(kClassWaterfall) || &other == this) return;
    const auto& source = static_cast<const TeWaterfall&>(other);
    // One more reference on what is shared, then the old references go.
    MdlMesh* mesh = source.mesh_ ? MdlMeshCache::Acquire(source.mesh_->fileName.c_str()) : nullptr;
    TextureEntry* texture =
        source.texture_ ? textureRegistry.Acquire(source.texture_->stageHint, source.texture_->name.c_str()) : nullptr;
    // Comes after both acquires: if the two objects already share a mesh or texture, its count
    // cannot fall to zero in between.
    Release();
    mesh_ = mesh;
    texture_ = texture;
    CopyFrame(source);
    speed_ = source.speed_, alwaysUpdate_ = source.alwaysUpdate_, telight_ = source.telight_;
    colour_ = source.colour_, litColour_ = source.litColour_;
    // Both the mesh and the placement have changed by now, and the matrices depend on both.
    Invalidate();
    CopyProperties(source);
}
