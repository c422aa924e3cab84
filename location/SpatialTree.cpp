/*
 * Implements the inner nodes of the location's quadtrees: linking them over a grid, keeping their
 * boxes current and passing drawing, visibility and ray queries down to the leaves. An edit marks
 * an item and its ancestors; UpkeepSpatialRoot later follows the marks down from the root and
 * recomputes boxes on the way back up. The visibility passes then test those boxes and store a
 * state per node, which rendering and visible-only picks read, so they work with current boxes
 * only after the upkeep. Ray and shadow queries prune whole subtrees by box or ground rectangle.
 */
#include "location/SpatialTree.h"

#include <algorithm>
#include <cmath>

#include "core/engine/Display.h"
#include "location/Location.h"

namespace {

// Whether the segment from..to can meet anything inside the item's box at a distance from `from`
// below `nearest`. The ray tests ask only the children that pass, so a cursor ray visits the
// cells along its way instead of every visible cell (at 4,000 visible cells the two cursor rays
// were a quarter of the frame). The answer must never drop a hit the full walk would find:
// - an item still marked dirty or changed has a box from before its last edit (the picks run
//   before the frame's upkeep), so it is always asked;
// - the box is widened by a margin far above the rounding of the slab arithmetic and the edge
//   slack of the triangle test, and the entry distance is taken at the widened box;
// - a segment that is not finite (no ray to speak of) is left to the full walk.
bool SegmentMayReachBox(const SpatialItem& item, const Vector3& from, const Vector3& to, float nearest)
{
    if (item.dirty || item.changed) return true;
    const float start[3] = {from.x, from.y, from.z};
    const float end[3] = {to.x, to.y, to.z};
    const float lo[3] = {item.boxMin.x, item.boxMin.y, item.boxMin.z};
    const float hi[3] = {item.boxMax.x, item.boxMax.y, item.boxMax.z};
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(start[a]) || !std::isfinite(end[a])) return true;
    // Fractions along the segment, 0 at from and 1 at to: the part that lies inside the slabs
    // handled so far.
    float enter = 0.0f, leave = 1.0f;
    for (int a = 0; a < 3; ++a) {
        if (lo[a] > hi[a]) return false; // an empty box (a cell without a walk surface)
        // Grows with the coordinates, as float rounding does: a box from 100 to 200 is widened by
        // 0.001 + 0.0001 x 300 = 0.031 on either side.
        const float margin = 1.0e-3f + 1.0e-4f * (std::fabs(lo[a]) + std::fabs(hi[a]));
        const float boxLo = lo[a] - margin, boxHi = hi[a] + margin;
        const float delta = end[a] - start[a];
        // Parallel to this pair of planes: the division below would be by zero, and the segment is
        // either between them all along or not at all.
        if (delta == 0.0f) {
            if (start[a] < boxLo || start[a] > boxHi) return false;
            continue;
        }
        float t0 = (boxLo - start[a]) / delta, t1 = (boxHi - start[a]) / delta;
        // A segment running towards lower coordinates meets the high plane first.
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    // The entry fraction times the length is the distance to the box. A segment of length 200 that
    // enters at 0.25 is 50 away, so with a hit at 40 already known the item is skipped.
    return enter * Vector3::Distance(from, to) < nearest;
}

} // namespace

// A default rectangle is the point (0, 0) and not an empty one, so merging into it would pull in
// the origin; the nodes therefore copy their first child's rectangle and merge the others.
void ShadowRect::Merge(const ShadowRect& o)
{
    minX = std::min(minX, o.minX);
    minZ = std::min(minZ, o.minZ);
    maxX = std::max(maxX, o.maxX);
    maxZ = std::max(maxZ, o.maxZ);
}

// ------------------------------------------------------------------ item

void SpatialItem::MarkDirty()
{
    // Has to reach the root, because the upkeep looks at the root's marks first and descends only
    // from there.
    for (SpatialItem* p = this; p; p = p->parent) p->dirty = true;
}

void SpatialItem::MarkChanged()
{
    for (SpatialItem* p = this; p; p = p->parent) p->changed = true;
}

int SpatialItem::DeviceBoxTest() const
{
    RDevice* device = renderDevice;
    if (!device) return 1;
    float mn[3] = {boxMin.x, boxMin.y, boxMin.z};
    float mx[3] = {boxMax.x, boxMax.y, boxMax.z};
    const std::int32_t r = device->TestBox(mn, mx, nullptr);
    // Swaps the device's 1 and 2 and keeps 0: a 1 from the device (partly inside) becomes 2, and a
    // 2 (wholly inside) becomes 1.
    return r == 0 ? 0 : 3 - r;
}

// ------------------------------------------------------------------ node

void SpatialNode::Reset()
{
    // Only unlinks the children, it frees nothing. kind and owner keep their values;
    // BuildSpatialTree still reads the root's kind afterwards.
    for (SpatialItem*& c : child) c = nullptr;
    parent = nullptr;
    boxMin = boxMax = centre = Vector3();
    shadow = ShadowRect();
    visibility = mapVisibility = 0;
    dirty = true;
    changed = false;
}

void SpatialNode::Draw()
{
    if (mapVisibility == 0) return;
    for (SpatialItem* c : child)
        if (c) c->Draw();
}

void SpatialNode::SetOwner(Location* location)
{
    owner = location;
    for (SpatialItem* c : child)
        if (c) c->SetOwner(location);
}

void SpatialNode::Render(int pass)
{
    if (visibility == 0) return;
    for (SpatialItem* c : child)
        if (c) c->Render(pass);
}

// Works bottom-up: marked children first, then the union of all children. The marks are cleared on
// the children here, the node's own by its caller. Without children the node keeps its former box.
void SpatialNode::RebuildBox()
{
    const bool all = kind == kSurfaceNode;
    bool first = true;
    for (SpatialItem* c : child) {
        if (!c) continue;
        if (all || c->dirty || c->changed) {
            c->RebuildBox();
            c->dirty = c->changed = false;
        }
        // The first child replaces the old values instead of being merged into them; otherwise a
        // box could grow but not shrink.
        if (first) {
            boxMin = c->boxMin;
            boxMax = c->boxMax;
            if (!all) shadow = c->shadow;
            first = false;
            continue;
        }
        boxMin.Set(std::min(boxMin.x, c->boxMin.x), std::min(boxMin.y, c->boxMin.y), std::min(boxMin.z, c->boxMin.z));
        boxMax.Set(std::max(boxMax.x, c->boxMax.x), std::max(boxMax.y, c->boxMax.y), std::max(boxMax.z, c->boxMax.z));
        if (!all) shadow.Merge(c->shadow);
    }
    SetBoxCentre();
}

// The cheaper upkeep for a change of heights: x and z of the box are left alone, and only y and
// the shadow rectangle are gathered again. Dirty children need no test here, since their mark also
// reaches the root and leads to RebuildBox instead.
void SpatialNode::Refresh()
{
    if (kind == kSurfaceNode) {
        RebuildBox();
        return;
    }
    bool first = true;
    for (SpatialItem* c : child) {
        if (!c) continue;
        if (c->changed) {
            c->Refresh();
            c->changed = false;
        }
        if (first) {
            boxMin.y = c->boxMin.y;
            boxMax.y = c->boxMax.y;
            shadow = c->shadow;
            first = false;
            continue;
        }
        boxMin.y = std::min(boxMin.y, c->boxMin.y);
        boxMax.y = std::max(boxMax.y, c->boxMax.y);
        shadow.Merge(c->shadow);
    }
    centre.y = boxMin.y + (boxMax.y - boxMin.y) * 0.5f;
}

void SpatialNode::TestVisibility()
{
    visibility = DeviceBoxTest();
    // Only a partly visible node needs its children tested one by one. When the node is outside,
    // the children keep their previous states, so a walk has to check the node before it relies on
    // them.
    if (visibility == 2) {
        for (SpatialItem* c : child)
            if (c) c->TestVisibility();
    } else if (visibility == 1) {
        for (SpatialItem* c : child)
            if (c) c->SetVisibility(1);
    }
}

void SpatialNode::SetVisibility(int state)
{
    visibility = state;
    for (SpatialItem* c : child)
        if (c) c->SetVisibility(state);
}

void SpatialNode::TestMapVisibility()
{
    mapVisibility = DeviceBoxTest();
    if (mapVisibility == 0) return;
    bool any = false;
    for (SpatialItem* c : child) {
        if (!c) continue;
        if (mapVisibility == 2)
            c->TestMapVisibility();
        else
            c->SetMapVisibility(1);
        // Read back after the call, because a child may have set itself to 0 when nothing below it
        // is shown.
        any = any || c->mapVisibility != 0;
    }
    if (!any) mapVisibility = 0;
}

void SpatialNode::SetMapVisibility(int state)
{
    mapVisibility = state;
    bool any = false;
    for (SpatialItem* c : child) {
        if (!c) continue;
        c->SetMapVisibility(state);
        any = any || c->mapVisibility != 0;
    }
    // A node with nothing to show below it is switched off, so Draw skips the whole branch.
    if (state != 0 && !any) mapVisibility = 0;
}

bool SpatialNode::RayTestSurface(const Vector3& from, const Vector3& to, Vector3* hit, float* nearest,
                                 AreaTriangle** triangle, bool visibleOnly)
{
    if (kind != kSurfaceNode) return false;
    if (visibleOnly && visibility == 0) return false;
    bool found = false;
    // All children are tried even after a hit, since a later one may hold a nearer hit. *nearest
    // shrinks with each hit, which lets the box test drop more of the remaining ones.
    for (SpatialItem* c : child)
        if (c && SegmentMayReachBox(*c, from, to, *nearest) &&
            c->RayTestSurface(from, to, hit, nearest, triangle, visibleOnly))
            found = true;
    return found;
}

bool SpatialNode::RayTest(const Vector3& from, const Vector3& to, TerrainHit& hit, bool visibleOnly)
{
    if (visibleOnly && visibility == 0) return false;
    for (SpatialItem* c : child)
        if (c && SegmentMayReachBox(*c, from, to, hit.distance)) c->RayTest(from, to, hit, visibleOnly);
    // Tells whether hit holds a cell by now, so it is also true when the caller passed in an
    // earlier hit and nothing nearer was found here.
    return hit.cell >= 0;
}

void SpatialNode::CollectVisible(std::vector<SceneObject*>& list)
{
    if (visibility == 0) return;
    for (SpatialItem* c : child)
        if (c) c->CollectVisible(list);
}

bool SpatialNode::ShadowTest(const Vector3& from, const Vector3& to, float groundX, float groundZ)
{
    if (!shadow.Contains(groundX, groundZ)) return false;
    // Any hit is enough for a shadow, so the search ends at the first one, without looking for the
    // nearest.
    for (SpatialItem* c : child)
        if (c && c->ShadowTest(from, to, groundX, groundZ)) return true;
    return false;
}

bool SpatialNode::ShadowTestFrom(const Vector3& point, const float* ground)
{
    const Vector3 light = owner ? owner->environment.lightDirection : Vector3(0.0f, -1.0f, 0.0f);
    // Against the light direction, so the segment runs from the point towards the light.
    const Vector3 end = point - light * 100000.0f;
    float gx = point.x, gz = point.z;
    if (ground) {
        gx = ground[0];
        gz = ground[1];
    } else {
        const float dy = end.y - point.y;
        // A horizontal light never reaches height 0: the point's own x and z stand in.
        if (dy != 0.0f && point.y != 0.0f) {
            // The factor at which the line has height 0. With light (0.6, -0.8, 0) and a point at
            // x = 0, y = 8, dy is 80000 and t is -0.0001; end.x is -60000, so gx becomes 6, where
            // the point's shadow falls.
            const float t = -point.y / dy;
            gx = point.x + t * (end.x - point.x);
            gz = point.z + t * (end.z - point.z);
        }
    }
    return ShadowTest(point, end, gx, gz);
}

// ------------------------------------------------------------------ building

int SpatialTreeDepth(int columns, int rows)
{
    // A grid 5 wide needs depth 2, because 2 x 2 is below 5 and 2 x 4 is not; up to 2 it is 0 and
    // the leaves hang directly on the root. The wide type keeps the doubling from overflowing.
    const long long m = std::max(columns, rows);
    int g = 0;
    while (g < 30 && 2LL * (1LL << g) < m) ++g;
    return g;
}

// Goes from the top level down, so that parents exist before their children are linked. leaf must
// return an item for each grid position, as the result is written to at once. New nodes are
// appended to nodes, which has to outlive the use of root.
void BuildSpatialTree(SpatialNode& root, int columns, int rows, const std::function<SpatialItem*(int, int)>& leaf,
                      std::vector<std::unique_ptr<SpatialNode>>& nodes, Location* owner)
{
    root.Reset();
    if (columns < 1 || rows < 1) return;
    const int depth = SpatialTreeDepth(columns, rows);
    // The items of the level above, row by row, to find each item's parent.
    std::vector<SpatialItem*> upper;
    int upperColumns = 0;
    for (int level = depth; level >= 0; --level) {
        const int s = 1 << level;
        // Rounds up so that a partly filled block still gets a node: 5 columns give 2 at level 2
        // and 3 at level 1.
        const int levelColumns = (columns + s - 1) / s;
        const int levelRows = (rows + s - 1) / s;
        std::vector<SpatialItem*> current;
        current.reserve(static_cast<std::size_t>(levelColumns) * static_cast<std::size_t>(levelRows));
        for (int t = 0; t < levelRows; ++t) {
            for (int u = 0; u < levelColumns; ++u) {
                SpatialItem* item;
                if (level == 0) {
                    item = leaf(u, t);
                } else {
                    auto node = std::make_unique<SpatialNode>(root.kind);
                    node->owner = owner;
                    node->dirty = true;
                    item = node.get();
                    nodes.push_back(std::move(node));
                }
                SpatialNode* parent;
                int slot;
                if (level == depth) {
                    parent = &root;
                    // The chosen depth leaves at most 2 x 2 items on the top level, so the slot
                    // stays within 0 to 3.
                    slot = u + 2 * t;
                } else {
                    // Items above level 0 are nodes made in this function, which is what makes the
                    // cast valid. In a grid 5 wide, the leaf at column 4, row 1 finds its parent
                    // at 0 x 3 + 2 = 2 and takes slot 0 + 2 x 1 = 2.
                    parent = static_cast<SpatialNode*>(upper[static_cast<std::size_t>(t / 2 * upperColumns + u / 2)]);
                    slot = u % 2 + 2 * (t % 2);
                }
                parent->child[slot] = item;
                item->parent = parent;
                current.push_back(item);
            }
        }
        upper = std::move(current);
        upperColumns = levelColumns;
    }
    root.SetOwner(owner);
    root.visibility = 1;
    // Needs the finished links. The new nodes are dirty and so get their boxes here; a leaf that
    // arrives without a mark contributes the box it already has.
    root.RebuildBox();
    root.dirty = root.changed = false;
}

// A full rebuild covers changed items too, so the second test is needed only when nothing is
// dirty. The root's marks are cleared here because it has no parent node to do it.
bool UpkeepSpatialRoot(SpatialNode& root)
{
    if (root.dirty) {
        root.RebuildBox();
        root.dirty = root.changed = false;
        return true;
    }
    if (root.changed) {
        root.Refresh();
        root.changed = false;
        return true;
    }
    return false;
}
