// Where things are on the grid: the cell, sector, cluster and half-grid node under a point, the
// ranges a box covers, heights and probes, linking objects into the cells, sectors and clusters
// their boxes cover, and the game-object query over the sectors.
#include <algorithm>
#include <cmath>

#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "scene/ActorsPort.h"
#include "scene/Object.h"
#include "scene/SceneObject.h"

// ------------------------------------------------------------------ probes and heights

WalkCell* Location::WalkCellOf(const LocationCell* cell)
{
    // Gives the walk cell that shares the location cell's place in the grid. A null cell gives
    // null.
    if (!cell) return nullptr;
    // The walk cells lie row by row, as wide as the grid: in a grid 10 wide, column 3 of row 2 is
    // index 2 * 10 + 3 = 23.
    const std::size_t i = static_cast<std::size_t>(cell->row) * static_cast<std::size_t>(grid.w_) +
                          static_cast<std::size_t>(cell->column);
    auto& walk = walkGrid.Cells();
    // The bounds check gives null when the walk grid holds fewer cells than the index needs, for
    // example when it is empty.
    return i < walk.size() ? &walk[i] : nullptr;
}

int Location::ProbeGround(float x, float y, float z, Vector3* walkPoint, AreaTriangle** triangle)
{
    return walkGrid.ProbeGround(x, y, z, walkPoint, triangle);
}

bool Location::SnapToWalkArea(const Vector3& point, Vector3* walkPoint, AreaTriangle** triangle)
{
    return walkGrid.SnapToWalkArea(point, walkPoint, triangle);
}

// Prefers the surface found by a vertical ray through the cell's ground and falls back to the
// interpolated grid height when the ray hits nothing. A point that lies in no cell gives 0, which
// a caller can't tell from a real height of 0.
float Location::SurfaceHeightAt(float x, float z) const
{
    // The const is cast away to get a cell whose ray test can be called.
    auto* self = const_cast<Location*>(this);
    LocationCell* cell = self->grid.CellAt(x, z);
    if (!cell) return 0.0f;
    Vector3 hit;
    float nearest = 1.0e9f;
    AreaTriangle* tri = nullptr;
    if (cell->ground.RayTestSurface(Vector3(x, 100000.0f, z), Vector3(x, -100000.0f, z), &hit, &nearest, &tri, false))
        return hit.y;
    return grid.InterpolateHeight(cell, x, z);
}

bool Location::GroundBlocksSegment(const Vector3& from, const Vector3& to)
{
    // Without ground nothing blocks, and the terrain tree is not asked.
    if (!HasGround()) return false;
    TerrainHit hit;
    return grid.terrainTree.RayTest(from, to, hit, false);
}

bool Location::GroundShadowTest(const Vector3& point) const
{
    return const_cast<SpatialNode&>(grid.terrainTree).ShadowTestFrom(point, nullptr);
}

// ------------------------------------------------------------------ linking

void Location::UnlinkGameObjectFromCells(WorldObject* object, std::vector<LocationCell*>& cellsOf)
{
    // The caller's list is the record of where the object is linked, so it has to name the same
    // cells that were linked; it is emptied so that a second call does nothing.
    for (LocationCell* cell : cellsOf) cell->UnlinkGameObject(object);
    cellsOf.clear();
}

void Location::LinkGameObjectToCells(WorldObject* object, std::vector<LocationCell*>& cellsOut, float minX, float minZ,
                                     float maxX, float maxZ)
{
    // Old links go first, so the call also serves to move an object. A box for which no cell range
    // is found leaves it linked nowhere.
    UnlinkGameObjectFromCells(object, cellsOut);
    LocationGrid::GridRange r;
    if (!grid.CellRange(minX, minZ, maxX, maxZ, &r)) return;
    // Both ends of the range are inclusive: columns 2 to 3 and rows 5 to 5 link two cells.
    for (int t = r.firstRow; t <= r.lastRow; ++t) {
        for (int u = r.firstColumn; u <= r.lastColumn; ++u) {
            LocationCell* cell = grid.CellAtColumnRow(u, t);
            cell->LinkGameObject(object);
            cellsOut.push_back(cell);
        }
    }
}

void Location::UnlinkGameObjectFromSectors(WorldObject* object, ObjectSector* sectorsOf[9], std::uint8_t* count)
{
    // The count is bounded by 9 as well, the size of the array, before the entries are read.
    for (int i = 0; i < *count && i < 9; ++i) sectorsOf[i]->UnlinkGameObject(object);
    *count = 0;
}

void Location::LinkGameObjectToSectors(WorldObject* object, ObjectSector* sectorsOut[9], std::uint8_t* count,
                                       float minX, float minZ, float maxX, float maxZ)
{
    // This also sets the count to 0, which the filling below relies on to start at the first slot.
    UnlinkGameObjectFromSectors(object, sectorsOut, count);
    LocationGrid::GridRange r;
    if (!grid.SectorRange(minX, minZ, maxX, maxZ, &r)) return;
    // An object lists at most 9 sectors: a box over more keeps the 3 x 3 from its first corner.
    r.lastColumn = std::min(r.lastColumn, r.firstColumn + 2);
    // Rows 4 to 9 become 4 to 6. With both axes cut to three, the count cannot pass the 9 slots of
    // the array.
    r.lastRow = std::min(r.lastRow, r.firstRow + 2);
    for (int t = r.firstRow; t <= r.lastRow; ++t) {
        for (int u = r.firstColumn; u <= r.lastColumn; ++u) {
            ObjectSector& s = grid.sectors[static_cast<std::size_t>(t * grid.sectorColumns + u)];
            s.LinkGameObject(object);
            sectorsOut[(*count)++] = &s;
        }
    }
}

void Location::UnlinkSceneObjectFromCells(SceneObject* object)
{
    if (!object) return;
    // The object carries its own list of cells, so no box is needed to find its links again.
    for (LocationCell* cell : object->cells) cell->UnlinkSceneObject(object);
    object->cells.clear();
}

void Location::LinkSceneObjectToCells(SceneObject* object, float minX, float minZ, float maxX, float maxZ)
{
    UnlinkSceneObjectFromCells(object);
    LocationGrid::GridRange r;
    // The null test can follow the unlinking because that accepts null too.
    if (!object || !grid.CellRange(minX, minZ, maxX, maxZ, &r)) return;
    for (int t = r.firstRow; t <= r.lastRow; ++t) {
        for (int u = r.firstColumn; u <= r.lastColumn; ++u) {
            LocationCell* cell = grid.CellAtColumnRow(u, t);
            cell->LinkSceneObject(object);
            object->cells.push_back(cell);
            // The mask is updated after the link, so the cell already lists the object when it is
            // computed.
            cell->UpdateWalkMask();
        }
    }
}

void Location::UnlinkSceneObjectFromClusters(SceneObject* object)
{
    if (!object) return;
    for (ObjectCluster* c : object->clusters) c->UnlinkSceneObject(object);
    object->clusters.clear();
}

// Only x and z of the box choose the clusters; its height plays no part.
void Location::LinkSceneObjectToClusters(SceneObject* object, const Vector3& boxMin, const Vector3& boxMax)
{
    UnlinkSceneObjectFromClusters(object);
    LocationGrid::GridRange r;
    if (!object || !grid.ClusterRange(boxMin.x, boxMin.z, boxMax.x, boxMax.z, &r)) return;
    for (int t = r.firstRow; t <= r.lastRow; ++t) {
        for (int u = r.firstColumn; u <= r.lastColumn; ++u) {
            // Clusters are indexed with the sectors' column count, so both grids must keep the
            // same row width.
            ObjectCluster* c = grid.clusters[static_cast<std::size_t>(t * grid.sectorColumns + u)].get();
            c->LinkSceneObject(object);
            object->clusters.push_back(c);
        }
    }
}

void Location::UpdateCellWalkMask(LocationCell* cell)
{
    if (cell) cell->UpdateWalkMask();
}

// Gives a half-open span: corners in sectors (2, 1) and (3, 1) give columns 2 up to 4 and rows 1
// up to 2, the ends excluded. A corner outside the grid resets both its axes to the grid's limit,
// so the span can grow to the whole grid but does not miss sectors.
void Location::QuerySectorSpan(const Vector3& minCorner, const Vector3& maxCorner, int& c0, int& r0, int& c1, int& r1)
{
    // The sectors' own column and row are their place in the grid: the span is computed without
    // reading them (a missile asks every frame).
    int c = 0, r = 0;
    const bool first = grid.SectorIndexAt(minCorner.x, minCorner.z, c, r);
    c0 = first ? c : 0;
    r0 = first ? r : 0;
    const bool last = grid.SectorIndexAt(maxCorner.x, maxCorner.z, c, r);
    c1 = last ? c + 1 : grid.sectorColumns;
    r1 = last ? r + 1 : grid.sectorRows;
}

int Location::QueryObjects(const Vector3& minCorner, const Vector3& maxCorner, std::vector<WorldObject*>& out,
                           const std::function<bool(WorldObject*)>& filter)
{
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    QuerySectorSpan(minCorner, maxCorner, c0, r0, c1, r1);
    for (int t = r0; t < r1; ++t)
        for (int u = c0; u < c1; ++u)
            grid.sectors[static_cast<std::size_t>(t * grid.sectorColumns + u)].Query(out, filter);
    // This is the size of the whole vector, so a caller who wants the number of matches passes an
    // empty one.
    return static_cast<int>(out.size());
}

// ------------------------------------------------------------------ alerts

bool Location::IsActorOfType(const WorldObject* object, std::uint32_t typeMask)
{
    const std::uint32_t bits = ObjectSector::TypeBitsOf(object);
    // The mask needs just one bit in common with the object; a mask of 0 matches no actor.
    return (bits & kTypeActor) && (bits & typeMask);
}

void Location::AlertActorsNear(const Vector3& point, float halfSize, std::uint32_t typeMask, float hearing,
                               float damage)
{
    if (!objects) return;
    // The area is a square in x and z, edges included: around (50, 30) with a half size of 10 it
    // spans 40 to 60 and 20 to 40. Height is not tested.
    const Vector3 low(point.x - halfSize, point.y, point.z - halfSize);
    const Vector3 high(point.x + halfSize, point.y, point.z + halfSize);
    std::vector<WorldObject*> found;
    // The sectors answer whole: the square itself is tested on each actor's position.
    QueryObjects(low, high, found, [&](WorldObject* object) {
        if (!IsActorOfType(object, typeMask)) return false;
        const Vector3 at = objects->PositionOf(object);
        return at.x >= low.x && at.x <= high.x && at.z >= low.z && at.z <= high.z;
    });
    // Damage can kill, and a death (its script) can remove other actors of the list: each is
    // looked up again by its id before it is alerted.
    std::vector<std::int32_t> ids;
    ids.reserve(found.size());
    // The cast relies on the filter above, which lets through only objects with the actor bit.
    for (const WorldObject* object : found) ids.push_back(static_cast<const Object*>(object)->scriptId);
    ActorsPort& actors = ports::Actors();
    // An id that no longer finds an actor is skipped.
    for (std::int32_t id : ids)
        if (WorldObject* actor = objects->Find(id, kTypeActor)) actors.AlertActor(*actor, point, hearing, damage);
}
