// The cell as a tree leaf (boxes, visibility, ray and shadow tests, the map pass), its drawing,
// its object lists and the walk tests built on it; and its walk surface.
#include "location/LocationCell.h"

#include <algorithm>
#include <cmath>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Geometry.h"
#include "graphics/LightManager.h"
#include "graphics/TextureRegistry.h"
#include "location/Location.h"
#include "scene/SceneObject.h"

namespace {

// Grows the box to take in p. It works from an inverted box too: starting at 1e7 and -1e7, a first
// point with x = 5 makes both x bounds 5, so callers need no special case for the first point.
void GrowBox(Vector3& mn, Vector3& mx, const Vector3& p)
{
    mn.Set(std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z));
    mx.Set(std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z));
}

void BindTexture(const TextureEntry* texture)
{
    // A null texture binds handle 0, which is how the flat-coloured quads are drawn without a
    // leftover texture.
    if (renderDevice) renderDevice->SetTexture(0, texture ? texture->handle : 0);
}

// The cursor pick and the shadow rays count the triangles' edges: a ray straight through a
// vertex or along a cell's diagonal touches the ground only on edges, and the strict test let
// it fall through the terrain (a missile or a falling object whose segment ran exactly along a
// cell edge passed through the ground; the editor lost the vertex under the cursor as soon as it was
// raised to a peak, and the light's own diagonal direction made the terrain's shadow rays run
// along the cells' diagonals, so the terrain cast no shadow).
constexpr bool kEdgesCount = true;

} // namespace

LocationCell::~LocationCell() = default;

// ------------------------------------------------------------------ tree item

void LocationCell::SetOwner(Location* location)
{
    owner = location;
    // The walk surface finds its WalkCell through its own owner pointer, so it has to follow the
    // cell's; with a null owner CellGround::Walk returns null.
    ground.SetOwner(location);
}

// Builds the box from nothing out of the model, the ground corners and the water, then derives the
// centre and the shadow footprint from it. Refresh repeats the same choice of sources for the
// heights, so a new source has to be added to both.
void LocationCell::RebuildBox()
{
    boxMin.Set(1e7f, 1e7f, 1e7f);
    boxMax.Set(-1e7f, -1e7f, -1e7f);
    if (model) {
        GrowBox(boxMin, boxMax, model->boxMin);
        GrowBox(boxMin, boxMax, model->boxMax);
    }
    // With groundMode 1 Render still draws the ground quad beside the model, so the corners belong
    // to the box; without a model they are the ground itself.
    if (!model || (model->entry && model->entry->groundMode == 1))
        for (int k = 0; k < 4; ++k) GrowBox(boxMin, boxMax, CornerPosition(k));
    if (waterDepth != 0)
        for (const Vector3& w : water) GrowBox(boxMin, boxMax, w);
    SetBoxCentre();
    if (owner) {
        // The footprint depends on the finished box and on the light direction, so it must come
        // last, and it is stale after the light turns until RebuildBox or Refresh runs again.
        ShadowFootprint(boxMin, boxMax, shadow.minX, shadow.minZ, shadow.maxX, shadow.maxZ, 0.0f,
                        owner->environment.lightDirection);
    }
}

// The cheaper update for changed heights: it recomputes the y range, the centre's y and the shadow
// footprint, and leaves the x and z bounds as RebuildBox set them. A change that moves the cell or
// its model sideways needs RebuildBox.
void LocationCell::Refresh()
{
    float mn = 1e7f, mx = -1e7f;
    if (model) {
        mn = std::min(mn, model->boxMin.y);
        mx = std::max(mx, model->boxMax.y);
    }
    if (!model || (model->entry && model->entry->groundMode == 1)) {
        for (int k = 0; k < 4; ++k) {
            mn = std::min(mn, CornerPosition(k).y);
            mx = std::max(mx, CornerPosition(k).y);
        }
    }
    if (waterDepth != 0) {
        for (const Vector3& w : water) {
            mn = std::min(mn, w.y);
            mx = std::max(mx, w.y);
        }
    }
    boxMin.y = mn;
    boxMax.y = mx;
    centre.y = mn + (mx - mn) * 0.5f;
    if (owner) {
        ShadowFootprint(boxMin, boxMax, shadow.minX, shadow.minZ, shadow.maxX, shadow.maxZ, 0.0f,
                        owner->environment.lightDirection);
    }
}

void LocationCell::TestVisibility()
{
    visibility = DeviceBoxTest();
    // Being seen latches: the first time the cell comes into view its map parts are marked as
    // seen, and leaving the view does not take that back.
    if (visibility != 0 && !Seen()) SetPartsState(true);
}

// Takes a result the caller already has instead of testing the box, but must latch the seen state
// just as TestVisibility does.
void LocationCell::SetVisibility(int state)
{
    visibility = state;
    if (visibility != 0 && !Seen()) SetPartsState(true);
}

void LocationCell::TestMapVisibility()
{
    // A cell with no marker texture and no textured edge piece has nothing to put on the map, so
    // the box test is skipped and Draw returns at once.
    const bool something = modelMarker.markerTexture || (edgePiece && edgePiece->HasTexture());
    mapVisibility = something ? DeviceBoxTest() : 0;
}

void LocationCell::SetMapVisibility(int state)
{
    const bool something = modelMarker.markerTexture || (edgePiece && edgePiece->HasTexture());
    mapVisibility = something ? state : 0;
}

void LocationCell::Draw()
{
    if (mapVisibility == 0) return;
    if (edgePiece) edgePiece->Draw();
    modelMarker.Draw();
}

void LocationCell::SetPartsState(bool seen)
{
    // The marker's flag stands for both parts, since Seen reads it alone. The edge piece is
    // written only when that flag changes, so a piece attached later does not get the state from a
    // repeated call.
    if (modelMarker.shown == seen) return;
    modelMarker.shown = seen;
    if (edgePiece) edgePiece->shown = seen;
}

// On entry hit.distance is the limit to beat, so one TerrainHit can be carried from cell to cell
// and ends up with the nearest hit. When nothing nearer is found the hit is left as it was.
bool LocationCell::RayTest(const Vector3& from, const Vector3& to, TerrainHit& hit, bool visibleOnly)
{
    if (visibleOnly && visibility == 0) return false;
    bool found = false;
    if (model) {
        Vector3 p;
        float d = hit.distance;
        if (model->HitSegment(from, to, &p, &d)) {
            hit.point = p;
            hit.distance = d;
            found = true;
        }
    } else {
        const Vector3 c0 = CornerPosition(0), c1 = CornerPosition(1), c2 = CornerPosition(2), c3 = CornerPosition(3);
        Vector3 p;
        // The ground quad is split along the diagonal from corner 0 to corner 2. Both halves are
        // tried against the running distance: with a limit of 50, a hit at 30 in the first half is
        // taken and one at 40 in the second is then refused.
        if (SegmentHitsTriangle(&p, c0, c1, c2, from, to, kEdgesCount)) {
            const float d = Vector3::Distance(from, p);
            if (d < hit.distance) {
                hit.point = p;
                hit.distance = d;
                found = true;
            }
        }
        if (SegmentHitsTriangle(&p, c2, c3, c0, from, to, kEdgesCount)) {
            const float d = Vector3::Distance(from, p);
            if (d < hit.distance) {
                hit.point = p;
                hit.distance = d;
                found = true;
            }
        }
    }
    // The cell, vertex and node are worked out only once this cell has won, so they belong to the
    // same point as hit.point.
    if (!found) return false;
    hit.cell = Index();
    float best = 1e7f;
    for (int k = 0; k < 4; ++k) {
        const float d = Vector3::Distance(CornerPosition(k), hit.point);
        if (d < best) {
            best = d;
            hit.vertex = corner[k];
        }
    }
    best = 1e7f;
    // Half-grid nodes lie two to a cell plus a closing one, so a grid 10 cells wide has 21 a row,
    // and the node at row 3, column 4 has index 3 * 21 + 4 = 67.
    const int nodeColumns = 2 * owner->grid.Width() + 1;
    for (int dr = 0; dr <= 2; ++dr) {
        for (int dc = 0; dc <= 2; ++dc) {
            const HalfGridNode* node = NodeAround(dc, dr);
            if (!node) continue;
            const float d = Vector3::Distance(node->position, hit.point);
            if (d < best) {
                best = d;
                hit.node = node->row * nodeColumns + node->column;
            }
        }
    }
    return true;
}

bool LocationCell::ShadowTest(const Vector3& from, const Vector3& to, float groundX, float groundZ)
{
    // The footprint rejects most of the work cheaply before any triangle is tested. A shadow needs
    // just one hit, so no nearest distance is kept and the second triangle is skipped when the
    // first is struck.
    if (!shadow.Contains(groundX, groundZ)) return false;
    if (model) {
        float d = 1e7f;
        return model->HitSegment(from, to, nullptr, &d);
    }
    const Vector3 c0 = CornerPosition(0), c1 = CornerPosition(1), c2 = CornerPosition(2), c3 = CornerPosition(3);
    return SegmentHitsTriangle(nullptr, c0, c1, c2, from, to, kEdgesCount) ||
           SegmentHitsTriangle(nullptr, c2, c3, c0, from, to, kEdgesCount);
}

// ------------------------------------------------------------------ drawing

void LocationCell::Render(int pass)
{
    // Pass 0 draws the model and the ground, pass 1 the debug tint and the water; other passes
    // draw nothing.
    if (visibility == 0 || !owner) return;
    Location& loc = *owner;
    LightManager* lights = loc.lightManager;
    if (pass == 0) {
        ParseBlending("1 0");
        if (lights) {
            const Vector3 half = (boxMax - boxMin) * 0.5f;
            // Local lights are gathered for the sphere around the cell's box. This must come
            // before the model and the corner colours use them, and they are cleared at the end of
            // the pass so that they do not carry over to the next cell.
            lights->CollectLocalLights(boxMin + half, half.Length(), 3);
        }
        bool drawGround = true;
        // A model without an entry counts as groundMode 0: it replaces the ground and no layer is
        // drawn.
        const int groundMode = model && model->entry ? model->entry->groundMode : 0;
        if (model) {
            model->Render(0, nullptr, lights);
            drawGround = groundMode != 0;
        }
        GroundBatch* batch = GroundBatch::Current();
        bool blended = false;
        if (drawGround && layerTexture[0]) {
            // In groundMode 2 the model itself carries the ground texture, in a second render of
            // it, so no quad is drawn and the batch gets nothing from this cell.
            if (model && groundMode == 2) {
                model->Render(1, layerTexture[0], lights);
            } else {
                Vector3 q[4];
                std::uint32_t colours[4];
                for (int k = 0; k < 4; ++k) {
                    const LocationVertex& v = loc.grid.vertices[static_cast<std::size_t>(corner[k])];
                    // Under a model the quad lies on the flat floor corners instead of the terrain
                    // vertices, but it still takes the vertices' colours.
                    q[k] = model ? floor[k] : v.position;
                    colours[k] = v.colour;
                    if (lights && lights->LocalCount() > 0) colours[k] = lights->ShadeColour(q[k], colours[k]);
                }
                blended = layerTexture[1] != nullptr;
                if (batch) {
                    // Layers are filled from 0 upwards, so the first null one ends the list, here
                    // as in the immediate path.
                    for (int layer = 0; layer < 4 && layerTexture[layer]; ++layer)
                        batch->Add(layer, layerTexture[layer], q, colours, layerUV[layer]);
                } else {
                    BindTexture(layerTexture[0]);
                    DrawPrimQuad2(q, colours, layerUV[0]);
                    if (blended) {
                        ParseBlending("sa 1-sa");
                        for (int layer = 1; layer < 4 && layerTexture[layer]; ++layer) {
                            BindTexture(layerTexture[layer]);
                            DrawPrimQuad2(q, colours, layerUV[layer]);
                        }
                    }
                }
            }
        }
        // Told even when the cell added no quad: without a batch the cell would have left "1 0"
        // set, and the batch has to end with the blending of the last cell visited.
        if (batch) batch->NoteBlending(blended);
        if (lights) lights->ClearLocalLights();
        return;
    }
    if (pass != 1) return;
    if ((loc.debugBits & 2) && !gameObjects.empty()) {
        Vector3 q[4];
        // Raised by 0.1 so that the tint does not lie in the same plane as the ground.
        for (int k = 0; k < 4; ++k) q[k] = CornerPosition(k) + Vector3(0.0f, 0.1f, 0.0f);
        BindTexture(nullptr);
        DrawPrimQuadFlat2(q, 0x55FF5555u);
    }
    if (waterDepth == 0) return;
    std::uint32_t colours[4];
    for (int k = 0; k < 4; ++k) {
        const LocationVertex& v = loc.grid.vertices[static_cast<std::size_t>(corner[k])];
        // The colour is chosen per corner, so a cell with some corners below the water level and
        // others at or above it blends from deep to shallow across the quad.
        colours[k] = v.level < waterLevel ? loc.environment.deepWaterColour : loc.environment.shallowWaterColour;
    }
    // The texture coordinates come from world positions, so the pattern runs on across
    // neighbouring cells: x = 50 gives 0.5 and z = 50 gives 1.0. Corners 0 and 2 are opposite, so
    // their two coordinates supply all four corners.
    const float a = water[0].x * 0.01f, b = water[0].z * 0.02f, c = water[2].x * 0.01f, d = water[2].z * 0.02f;
    const float uv[8] = {a, b, c, b, c, d, a, d};
    BindTexture(nullptr);
    DrawPrimQuad2(water, colours, uv);
    if ((effectsDetailMask & 1) && loc.waterFrame >= 0 && loc.waterFrame < static_cast<int>(loc.waterTextures.size())) {
        // The alpha is fixed at 0x44, about 27 percent, whatever the environment's colour holds in
        // its top byte: 0xFF112233 becomes 0x44112233.
        const std::uint32_t tinted = (0x44u << 24) | (loc.environment.waterTextureColour & 0x00FFFFFFu);
        const std::uint32_t same[4] = {tinted, tinted, tinted, tinted};
        BindTexture(loc.waterTextures[static_cast<std::size_t>(loc.waterFrame)]);
        DrawPrimQuad2(water, same, uv);
    }
}

// ------------------------------------------------------------------ the ground batch

GroundBatch* GroundBatch::current_ = nullptr;

// Starts a frame's gathering and makes this the batch that Render finds through Current. Buckets
// are emptied but kept, so their memory is reused; those beyond the used count are already empty,
// because each was cleared by the Open after its last use.
void GroundBatch::Open()
{
    for (int layer = 0; layer < 4; ++layer) {
        for (std::size_t b = 0; b < used_[layer]; ++b) buckets_[layer][b].vertices.clear();
        used_[layer] = 0;
        lastBucket_[layer] = 0;
    }
    visited_ = false;
    lastBlended_ = false;
    open_ = true;
    current_ = this;
}

void GroundBatch::Add(int layer, const TextureEntry* texture, const Vector3 q[4], const std::uint32_t colours[4],
                      const float uv[8])
{
    if (layer < 0 || layer > 3) return;
    std::vector<Bucket>& buckets = buckets_[layer];
    std::size_t& used = used_[layer];
    std::size_t b = lastBucket_[layer];
    // Neighbouring cells often share a texture, so the last bucket is tried before the search. The
    // check against the used count keeps a bucket left from an earlier frame from matching by its
    // old texture. For textures A, B, A the third quad misses bucket 1 and the search finds bucket
    // 0.
    if (b >= used || buckets[b].texture != texture) {
        b = 0;
        while (b < used && buckets[b].texture != texture) ++b;
        if (b == used) {
            // Buckets beyond used_ are kept from earlier frames with their vectors' capacity.
            if (used == buckets.size()) buckets.emplace_back();
            buckets[used].texture = texture;
            ++used;
        }
        lastBucket_[layer] = b;
    }
    std::vector<PrimVertex>& v = buckets[b].vertices;
    for (int k = 0; k < 4; ++k)
        v.push_back(PrimVertex{q[k].x, q[k].y, q[k].z, 0.0f, 0.0f, 1.0f, colours[k], uv[2 * k], uv[2 * k + 1]});
}

void GroundBatch::Draw()
{
    // Deregistered before anything else, so cells rendered from here on draw their ground at once
    // instead of adding to a closed batch.
    if (current_ == this) current_ = nullptr;
    if (!open_) return;
    open_ = false;
    RDevice* device = renderDevice;
    // The two triangles of each quad as the immediate quads draw them; 16-bit indices reach
    // 16,384 vertices, so a texture's quads go in lists of at most 4,096.
    constexpr std::uint32_t kQuadsPerList = 4096;
    // Built once and shared by all lists. Quad 0 gives 2, 1, 0, 3, 2, 0 and quad 1 gives 6, 5, 4,
    // 7, 6, 4.
    static const std::vector<std::uint16_t> indices = [] {
        std::vector<std::uint16_t> list;
        list.reserve(kQuadsPerList * 6);
        for (std::uint32_t q = 0; q < kQuadsPerList; ++q)
            for (std::uint32_t i : {2u, 1u, 0u, 3u, 2u, 0u}) list.push_back(static_cast<std::uint16_t>(4 * q + i));
        return list;
    }();
    for (int layer = 0; layer < 4 && device; ++layer) {
        if (used_[layer] == 0) break; // a layer is only set above a set one
        ParseBlending(layer == 0 ? "1 0" : "sa 1-sa");
        for (std::size_t b = 0; b < used_[layer]; ++b) {
            const Bucket& bucket = buckets_[layer][b];
            BindTexture(bucket.texture);
            const std::uint32_t quads = static_cast<std::uint32_t>(bucket.vertices.size() / 4);
            // Each list starts at its own first vertex, so the indices begin again at 0: 10,000
            // quads go out as 4,096, 4,096 and 1,808.
            for (std::uint32_t first = 0; first < quads; first += kQuadsPerList) {
                const std::uint32_t n = std::min(kQuadsPerList, quads - first);
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kPrimVertexFormat, &bucket.vertices[4 * first], 4 * n,
                                             indices.data(), 6 * n);
            }
        }
    }
    if (visited_) ParseBlending(lastBlended_ ? "sa 1-sa" : "1 0");
}

// ------------------------------------------------------------------ object lists

bool LocationCell::LinkGameObject(WorldObject* object) { return InsertById(gameObjects, object); }
bool LocationCell::UnlinkGameObject(WorldObject* object) { return EraseById(gameObjects, object); }
// Swapping with an empty vector gives the memory back, which clear would not do. The objects
// themselves are not touched.
void LocationCell::FreeGameObjectList() { std::vector<WorldObject*>().swap(gameObjects); }
bool LocationCell::LinkSceneObject(SceneObject* object) { return InsertById(sceneObjects, object); }
bool LocationCell::UnlinkSceneObject(SceneObject* object) { return EraseById(sceneObjects, object); }

// ------------------------------------------------------------------ tests

bool LocationCell::HitSegment(const Vector3& from, const Vector3& to, const Vector3& segMin, const Vector3& segMax,
                              Vector3* hit, float* nearest)
{
    // The caller passes the segment's own box, so most cells are refused without triangle work.
    // The comparisons are strict: boxes that merely touch, as with a segment along a cell's
    // border, are still tested.
    if (segMin.x > boxMax.x || segMin.y > boxMax.y || segMin.z > boxMax.z || segMax.x < boxMin.x ||
        segMax.y < boxMin.y || segMax.z < boxMin.z)
        return false;
    if (model) return model->HitSegment(from, to, hit, nearest);
    const Vector3 c0 = CornerPosition(0), c1 = CornerPosition(1), c2 = CornerPosition(2), c3 = CornerPosition(3);
    bool found = false;
    Vector3 p;
    if (SegmentHitsTriangle(&p, c0, c1, c2, from, to, kEdgesCount)) {
        const float d = Vector3::Distance(from, p);
        // nearest must be valid and hold the limit on entry, while hit may be null when only the
        // distance is wanted.
        if (d < *nearest) {
            *nearest = d;
            if (hit) *hit = p;
            found = true;
        }
    }
    if (SegmentHitsTriangle(&p, c2, c3, c0, from, to, kEdgesCount)) {
        const float d = Vector3::Distance(from, p);
        if (d < *nearest) {
            *nearest = d;
            if (hit) *hit = p;
            found = true;
        }
    }
    return found;
}

bool LocationCell::IsBlocked() const
{
    // A model or a bridge settles it before the owner is needed; the slope and node tests read the
    // grid and cannot run without one.
    if (model || bridge) return true;
    if (!owner) return false;
    float lo = CornerPosition(0).y, hi = lo;
    for (int k = 1; k < 4; ++k) {
        lo = std::min(lo, CornerPosition(k).y);
        hi = std::max(hi, CornerPosition(k).y);
    }
    // Too steep to walk: the corners' height spread is held against the cell's width, so with
    // cells 10 wide a spread of 9.5 blocks and one of 8.9 does not.
    if (hi - lo > 0.9f * owner->grid.CellSizeX()) return true;
    // These nine nodes are the cell's corners, edge middles and centre. Those on the border are
    // shared, so one blocking node there blocks the neighbouring cells too.
    for (int dr = 0; dr <= 2; ++dr)
        for (int dc = 0; dc <= 2; ++dc)
            if (const HalfGridNode* node = NodeAround(dc, dr); node && node->BlocksGround()) return true;
    return false;
}

bool LocationCell::HasBridgeNode() const
{
    for (int dr = 0; dr <= 2; ++dr)
        for (int dc = 0; dc <= 2; ++dc)
            if (const HalfGridNode* node = NodeAround(dc, dr); node && node->BlocksDeck()) return true;
    return false;
}

// Combines the restrictions of the scene objects listed here. Linking or unlinking an object does
// not call this, so it has to be run after such a change.
void LocationCell::UpdateWalkMask()
{
    if (!owner) return;
    WalkCell* walk = owner->WalkCellOf(this);
    if (!walk || walk->triangle[0] < 0) return;
    // Starts with all bits set, which means no restriction, and each restricting object can only
    // remove bits: masks 7 and 5 leave 5.
    std::int32_t mask = -1;
    for (const SceneObject* o : sceneObjects)
        if (o->walkRestriction) mask &= o->walkMask;
    owner->walkGrid.SetCellWalkMask(*walk, mask);
}

int LocationCell::GetGroundType() const
{
    if (!owner) return 0;
    // A bridge with a ground type of its own overrides the terrain beneath it; a negative type
    // falls through to the corners.
    if (bridge && bridge->type && bridge->type->groundType >= 0) return bridge->type->groundType;
    std::int32_t codes[4];
    for (int k = 0; k < 4; ++k) codes[k] = owner->grid.vertices[static_cast<std::size_t>(corner[k])].CornerCode();
    std::int32_t best = 0;
    int bestCount = 0;
    for (int i = 0; i < 4; ++i) {
        int count = 0;
        for (int j = 0; j < 4; ++j)
            if (codes[j] == codes[i]) ++count;
        // The commonest corner code wins, and a tie goes to the lower one so that the corner order
        // does not matter: 5, 3, 5, 3 gives 3, and 7, 7, 7, 2 gives 7.
        if (count > bestCount || (count == bestCount && codes[i] < best)) {
            best = codes[i];
            bestCount = count;
        }
    }
    const GroundTypeEntry* entry = owner->FindGroundTypeEntry(best);
    return entry && entry->kind >= 0 ? entry->kind : 0;
}

// ------------------------------------------------------------------ walk surface

WalkCell* CellGround::Walk() const { return owner && cell ? owner->WalkCellOf(cell) : nullptr; }

void CellGround::RebuildBox()
{
    boxMin.Set(1e9f, 1e9f, 1e9f);
    boxMax.Set(-1e9f, -1e9f, -1e9f);
    // Without walk data the box stays inverted, its minimum above its maximum.
    if (const WalkCell* walk = Walk())
        for (const Vector3& c : owner->walkGrid.Ground(*walk).corner) GrowBox(boxMin, boxMax, c);
    SetBoxCentre();
}

bool CellGround::RayTestSurface(const Vector3& from, const Vector3& to, Vector3* hit, float* nearest,
                                AreaTriangle** triangle, bool visibleOnly)
{
    // This is the visibility of the walk surface's own leaf, kept apart from that of the terrain
    // cell.
    if (visibleOnly && visibility == 0) return false;
    WalkCell* walk = Walk();
    if (!walk) return false;
    return owner->walkGrid.RayTestSurface(*walk, from, to, hit, nearest, triangle);
}
