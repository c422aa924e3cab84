// The location's three quadtrees: the terrain tree (leaves: the cells; drawing, visibility,
// picking, terrain shadows), the walk-surface tree (leaves: the cells' walk surfaces) and the
// object-cluster tree (leaves: the 3 x 3-cell object clusters).
//
// SpatialItem is the common base of leaves and inner nodes. Boxes are kept lazily: an item
// marked dirty has its box rebuilt by the next upkeep pass, one marked changed has its heights
// refreshed; both marks travel up to the root. Visibility runs top-down through the render
// device's box test: a node wholly inside the view gives its subtree state 1 without testing it.
//
// Ownership: the roots are members of the Location, the inner nodes are owned by the location's
// per-tree node lists (BuildTree), the leaves by their own owners (cells, clusters).
// Without a render device every box counts as wholly inside the view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/math/Matrix.h"
#include "scene/WorldObject.h"

class Location;
class SceneObject;
struct AreaTriangle;
class SpatialNode;

// The ground rectangle a box covers together with its shadow: x minimum, z minimum, x maximum,
// z maximum.
struct ShadowRect {
    float minX = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxZ = 0.0f;

    bool Contains(float x, float z) const { return x >= minX && x <= maxX && z >= minZ && z <= maxZ; }
    void Merge(const ShadowRect& o);
};

// What a terrain ray test found: the nearest distance so far (in/out), the hit point and the cell,
// vertex and half-grid node nearest to it (-1 none).
struct TerrainHit {
    Vector3 point;
    float distance = 1.0e7f;
    std::int32_t cell = -1;
    std::int32_t vertex = -1;
    std::int32_t node = -1;
};

class SpatialItem : public MapMarkerBase {
public:
    enum Kind : std::uint8_t { kCluster = 0, kNode = 1, kCell = 2, kSurfaceNode = 4, kSurface = 8 };

    SpatialItem() = default;
    ~SpatialItem() override = default;
    SpatialItem(const SpatialItem&) = delete;
    SpatialItem& operator=(const SpatialItem&) = delete;

    virtual void SetOwner(Location* location) { owner = location; }
    virtual void Render(int /*pass*/) {}
    virtual void RebuildBox() {}
    virtual void Refresh() { RebuildBox(); }
    virtual void TestVisibility() { visibility = DeviceBoxTest(); }
    virtual void SetVisibility(int state) { visibility = state; }
    virtual void TestMapVisibility() { mapVisibility = DeviceBoxTest(); }
    virtual void SetMapVisibility(int state) { mapVisibility = state; }
    // The segment against the walk surface: a hit nearer than *nearest replaces hit, *nearest and
    // *triangle. True when something replaced them.
    virtual bool RayTestSurface(const Vector3& /*from*/, const Vector3& /*to*/, Vector3* /*hit*/, float* /*nearest*/,
                                AreaTriangle** /*triangle*/, bool /*visibleOnly*/)
    {
        return false;
    }
    // The segment against the terrain; true when hit.cell is a cell afterwards.
    virtual bool RayTest(const Vector3& /*from*/, const Vector3& /*to*/, TerrainHit& /*hit*/, bool /*visibleOnly*/)
    {
        return false;
    }
    // Adds the scene objects of visible clusters to list (kept in id order, each once).
    virtual void CollectVisible(std::vector<SceneObject*>& /*list*/) {}
    // Whether the segment from..to hits the terrain, for a ground point (x, z) of its shadow.
    virtual bool ShadowTest(const Vector3& /*from*/, const Vector3& /*to*/, float /*groundX*/, float /*groundZ*/)
    {
        return false;
    }
    virtual bool ShadowTestFrom(const Vector3& /*point*/, const float* /*ground*/) { return false; }

    // The mark on this item and every ancestor.
    void MarkDirty();
    void MarkChanged();
    void SetBoxCentre() { centre = boxMin + (boxMax - boxMin) * 0.5f; }

    // The render device's test of the box: 0 outside, 1 wholly inside, 2 partly inside; 1 without
    // a device.
    int DeviceBoxTest() const;

    Vector3 boxMin;
    Vector3 boxMax;
    Vector3 centre;
    SpatialNode* parent = nullptr;
    std::int32_t visibility = 0;
    std::int32_t mapVisibility = 0;
    bool dirty = true;
    bool changed = false;
    std::uint8_t kind = kCluster;
    Location* owner = nullptr;
    ShadowRect shadow;
};

// An inner node with four children; the child of grid position (column, row) of the level below
// sits in slot (column mod 2) + 2 x (row mod 2). A terrain node (kind 1) rebuilds only the
// children marked dirty or changed and merges their shadow rectangles; a walk-surface node
// (kind 4) rebuilds every child and merges boxes only.
class SpatialNode : public SpatialItem {
public:
    explicit SpatialNode(std::uint8_t nodeKind) { kind = nodeKind; }

    void Draw() override; // the map pass
    void SetOwner(Location* location) override;
    void Render(int pass) override;
    void RebuildBox() override;
    void Refresh() override;
    void TestVisibility() override;
    void SetVisibility(int state) override;
    void TestMapVisibility() override;
    void SetMapVisibility(int state) override;
    bool RayTestSurface(const Vector3& from, const Vector3& to, Vector3* hit, float* nearest, AreaTriangle** triangle,
                        bool visibleOnly) override;
    bool RayTest(const Vector3& from, const Vector3& to, TerrainHit& hit, bool visibleOnly) override;
    void CollectVisible(std::vector<SceneObject*>& list) override;
    bool ShadowTest(const Vector3& from, const Vector3& to, float groundX, float groundZ) override;
    // end = point - 100000 x light direction; without a ground point, where that segment's line
    // meets height 0 (a horizontal light direction takes the point's own x and z).
    bool ShadowTestFrom(const Vector3& point, const float* ground) override;

    // Clears the children and the parent (the root before a new grid).
    void Reset();

    SpatialItem* child[4] = {nullptr, nullptr, nullptr, nullptr};
};

// Builds a quadtree over a grid of leaves (columns x rows, leaf(column, row) gives each) under
// root: depth G = the smallest g with 2 x 2^g >= max(columns, rows) (at most 30); new inner nodes
// of the root's kind go to nodes (top level first). Then the root gets the owner, visibility 1
// and its first box rebuild. Nothing for an empty grid.
void BuildSpatialTree(SpatialNode& root, int columns, int rows, const std::function<SpatialItem*(int, int)>& leaf,
                      std::vector<std::unique_ptr<SpatialNode>>& nodes, Location* owner);
// The depth BuildSpatialTree uses for a grid of that size.
int SpatialTreeDepth(int columns, int rows);

// Root upkeep of one pass: a dirty root is rebuilt (both marks cleared), else a changed one is
// refreshed. Returns whether anything was done.
bool UpkeepSpatialRoot(SpatialNode& root);
