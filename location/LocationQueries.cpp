// Where things are on the grid: the cell, sector, cluster and half-grid node under a point, the
// ranges a box covers, heights and probes, linking objects into the cells, sectors and clusters
// their boxes cover, and the game-object query over the sectors.
#include <algorithm>
#include <cmath>

#include "location/Location.h"
#include "scene/SceneObject.h"

namespace {

// (value - origin) / size truncated toward zero, kept inside the int range (a coordinate that is
// not a number or lies far outside gives a column far outside the grid).
int TruncatedIndex(float value, float origin, float size)
{
    const double f = (static_cast<double>(value) - origin) / size;
    if (!(f > -1.0e9)) return -1000000000;
    if (f > 1.0e9) return 1000000000;
    return static_cast<int>(f);
}

} // namespace

int Location::CellIndexAt(float x, float z, int* column, int* row) const
{
    if (w_ < 1 || h_ < 1) {
        if (column) *column = -1;
        if (row) *row = -1;
        return -1;
    }
    const int c = TruncatedIndex(x, boundsMin.x, cellSizeX_);
    const int r = TruncatedIndex(z, boundsMin.z, cellSizeZ_);
    if (column) *column = c;
    if (row) *row = r;
    return c >= 0 && c < w_ && r >= 0 && r < h_ ? r * w_ + c : -1;
}

LocationCell* Location::CellAt(float x, float z) { return Cell(CellIndexAt(x, z, nullptr, nullptr)); }

LocationCell* Location::CellAtColumnRow(int column, int row)
{
    if (column < 0 || column >= w_ || row < 0 || row >= h_) return nullptr;
    return cells[static_cast<std::size_t>(row * w_ + column)].get();
}

ObjectSector* Location::SectorAt(float x, float z)
{
    if (sectorColumns < 1) return nullptr;
    const int c = TruncatedIndex(x, boundsMin.x, 3.0f * cellSizeX_);
    const int r = TruncatedIndex(z, boundsMin.z, 3.0f * cellSizeZ_);
    if (c < 0 || c >= sectorColumns || r < 0 || r >= sectorRows) return nullptr;
    return &sectors[static_cast<std::size_t>(r * sectorColumns + c)];
}

ObjectCluster* Location::ClusterAt(float x, float z)
{
    if (sectorColumns < 1) return nullptr;
    const int c = TruncatedIndex(x, boundsMin.x, 3.0f * cellSizeX_);
    const int r = TruncatedIndex(z, boundsMin.z, 3.0f * cellSizeZ_);
    if (c < 0 || c >= sectorColumns || r < 0 || r >= sectorRows) return nullptr;
    return clusters[static_cast<std::size_t>(r * sectorColumns + c)].get();
}

bool Location::GridNodeAt(float x, float z, int& column, int& row) const
{
    if (w_ < 1 || h_ < 1) return false;
    auto nearest = [](double f) -> long long {
        if (!std::isfinite(f) || std::fabs(f) > 1.0e9) return -1;
        const double lo = std::floor(f), hi = std::ceil(f);
        return static_cast<long long>(f - lo <= hi - f ? lo : hi);
    };
    const long long c = nearest((static_cast<double>(x) - boundsMin.x) / (cellSizeX_ * 0.5));
    const long long r = nearest((static_cast<double>(z) - boundsMin.z) / (cellSizeZ_ * 0.5));
    if (c < 0 || c > 2 * w_ || r < 0 || r > 2 * h_) return false;
    column = static_cast<int>(c);
    row = static_cast<int>(r);
    return true;
}

HalfGridNode* Location::NodeAt(float x, float z)
{
    int c = 0, r = 0;
    return GridNodeAt(x, z, c, r) ? NodeAtColumnRow(c, r) : nullptr;
}

Vector3 Location::GridNodePosition(int column, int row) const
{
    if (column < 0 || column > 2 * w_ || row < 0 || row > 2 * h_) return Vector3();
    return gridNodes[static_cast<std::size_t>(row * (2 * w_ + 1) + column)].position;
}

namespace {

bool RangeOf(const Location& loc, float minX, float minZ, float maxX, float maxZ, float sizeX, float sizeZ, int columns,
             int rows, Location::GridRange* out)
{
    if (columns < 1 || rows < 1) return false;
    if (!(minX <= loc.boundsMax.x) || !(minZ <= loc.boundsMax.z) || !(maxX >= loc.boundsMin.x) ||
        !(maxZ >= loc.boundsMin.z))
        return false;
    minX = std::max(minX, loc.boundsMin.x + 0.001f);
    minZ = std::max(minZ, loc.boundsMin.z + 0.001f);
    maxX = std::min(maxX, loc.boundsMax.x - 0.001f);
    maxZ = std::min(maxZ, loc.boundsMax.z - 0.001f);
    auto index = [](float v, float origin, float size, int count) {
        const int i = static_cast<int>((v - origin) / size);
        return std::clamp(i, 0, count - 1);
    };
    out->firstColumn = index(minX, loc.boundsMin.x, sizeX, columns);
    out->firstRow = index(minZ, loc.boundsMin.z, sizeZ, rows);
    out->lastColumn = index(maxX, loc.boundsMin.x, sizeX, columns);
    out->lastRow = index(maxZ, loc.boundsMin.z, sizeZ, rows);
    return out->firstColumn <= out->lastColumn && out->firstRow <= out->lastRow;
}

} // namespace

bool Location::CellRange(float minX, float minZ, float maxX, float maxZ, GridRange* out) const
{
    return RangeOf(*this, minX, minZ, maxX, maxZ, cellSizeX_, cellSizeZ_, w_, h_, out);
}

bool Location::SectorRange(float minX, float minZ, float maxX, float maxZ, GridRange* out) const
{
    return RangeOf(*this, minX, minZ, maxX, maxZ, 3.0f * cellSizeX_, 3.0f * cellSizeZ_, sectorColumns, sectorRows, out);
}

bool Location::ClusterRange(float minX, float minZ, float maxX, float maxZ, GridRange* out) const
{
    return SectorRange(minX, minZ, maxX, maxZ, out);
}

// ------------------------------------------------------------------ probes and heights

WalkCell* Location::WalkCellOf(const LocationCell* cell)
{
    if (!cell) return nullptr;
    const std::size_t i =
        static_cast<std::size_t>(cell->row) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(cell->column);
    auto& walk = walkGrid.Cells();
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

float Location::InterpolateHeight(const LocationCell* cell, float x, float z) const
{
    if (!cell) return 0.0f;
    Vector3 p[4];
    for (int k = 0; k < 4; ++k) p[k] = vertices[static_cast<std::size_t>(cell->corner[k])].position;
    const float fx = std::fabs(x - p[0].x) / std::fabs(p[1].x - p[0].x);
    const float fz = std::fabs(p[2].z - z) / std::fabs(p[2].z - p[1].z);
    const float lo = std::min(std::min(p[0].y, p[1].y), std::min(p[2].y, p[3].y));
    return lo + (p[0].y - lo) * (1.0f - fx) * fz + (p[1].y - lo) * fx * fz + (p[2].y - lo) * fx * (1.0f - fz) +
           (p[3].y - lo) * (1.0f - fx) * (1.0f - fz);
}

float Location::TerrainHeightAt(float x, float z) { return InterpolateHeight(CellAt(x, z), x, z); }

float Location::SurfaceHeightAt(float x, float z) const
{
    auto* self = const_cast<Location*>(this);
    LocationCell* cell = self->CellAt(x, z);
    if (!cell) return 0.0f;
    Vector3 hit;
    float nearest = 1.0e9f;
    AreaTriangle* tri = nullptr;
    if (cell->ground.RayTestSurface(Vector3(x, 100000.0f, z), Vector3(x, -100000.0f, z), &hit, &nearest, &tri, false))
        return hit.y;
    return InterpolateHeight(cell, x, z);
}

bool Location::GroundShadowTest(const Vector3& point) const
{
    return const_cast<SpatialNode&>(terrainTree).ShadowTestFrom(point, nullptr);
}

// ------------------------------------------------------------------ linking

void Location::UnlinkGameObjectFromCells(WorldObject* object, std::vector<LocationCell*>& cellsOf)
{
    for (LocationCell* cell : cellsOf) cell->UnlinkGameObject(object);
    cellsOf.clear();
}

void Location::LinkGameObjectToCells(WorldObject* object, std::vector<LocationCell*>& cellsOut, float minX, float minZ,
                                     float maxX, float maxZ)
{
    UnlinkGameObjectFromCells(object, cellsOut);
    GridRange r;
    if (!CellRange(minX, minZ, maxX, maxZ, &r)) return;
    for (int t = r.firstRow; t <= r.lastRow; ++t) {
        for (int u = r.firstColumn; u <= r.lastColumn; ++u) {
            LocationCell* cell = CellAtColumnRow(u, t);
            cell->LinkGameObject(object);
            cellsOut.push_back(cell);
        }
    }
}

void Location::UnlinkGameObjectFromSectors(WorldObject* object, ObjectSector* sectorsOf[9], std::uint8_t* count)
{
    for (int i = 0; i < *count && i < 9; ++i) sectorsOf[i]->UnlinkGameObject(object);
    *count = 0;
}

void Location::LinkGameObjectToSectors(WorldObject* object, ObjectSector* sectorsOut[9], std::uint8_t* count,
                                       float minX, float minZ, float maxX, float maxZ)
{
    UnlinkGameObjectFromSectors(object, sectorsOut, count);
    GridRange r;
    if (!SectorRange(minX, minZ, maxX, maxZ, &r)) return;
    // An object lists at most 9 sectors: a box over more keeps the 3 x 3 from its first corner.
    r.lastColumn = std::min(r.lastColumn, r.firstColumn + 2);
    r.lastRow = std::min(r.lastRow, r.firstRow + 2);
    for (int t = r.firstRow; t <= r.lastRow; ++t) {
        for (int u = r.firstColumn; u <= r.lastColumn; ++u) {
            ObjectSector& s = sectors[static_cast<std::size_t>(t * sectorColumns + u)];
            s.LinkGameObject(object);
            sectorsOut[(*count)++] = &s;
        }
    }
}

void Location::UnlinkSceneObjectFromCells(SceneObject* object)
{
    if (!object) return;
    for (LocationCell* cell : object->cells) cell->UnlinkSceneObject(object);
    object->cells.clear();
}

void Location::LinkSceneObjectToCells(SceneObject* object, float minX, float minZ, float maxX, float maxZ)
{
    UnlinkSceneObjectFromCells(object);
    GridRange r;
    if (!object || !CellRange(minX, minZ, maxX, maxZ, &r)) return;
    for (int t = r.firstRow; t <= r.lastRow; ++t) {
        for (int u = r.firstColumn; u <= r.lastColumn; ++u) {
            LocationCell* cell = CellAtColumnRow(u, t);
            cell->LinkSceneObject(object);
            object->cells.push_back(cell);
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

void Location::LinkSceneObjectToClusters(SceneObject* object, const Vector3& boxMin, const Vector3& boxMax)
{
    UnlinkSceneObjectFromClusters(object);
    GridRange r;
    if (!object || !ClusterRange(boxMin.x, boxMin.z, boxMax.x, boxMax.z, &r)) return;
    for (int t = r.firstRow; t <= r.lastRow; ++t) {
        for (int u = r.firstColumn; u <= r.lastColumn; ++u) {
            ObjectCluster* c = clusters[static_cast<std::size_t>(t * sectorColumns + u)].get();
            c->LinkSceneObject(object);
            object->clusters.push_back(c);
        }
    }
}

void Location::UpdateCellWalkMask(LocationCell* cell)
{
    if (cell) cell->UpdateWalkMask();
}

int Location::QueryObjects(const Vector3& minCorner, const Vector3& maxCorner, std::vector<WorldObject*>& out,
                           const std::function<bool(WorldObject*)>& filter)
{
    const ObjectSector* first = SectorAt(minCorner.x, minCorner.z);
    const ObjectSector* last = SectorAt(maxCorner.x, maxCorner.z);
    const int c0 = first ? first->column : 0, r0 = first ? first->row : 0;
    const int c1 = last ? last->column + 1 : sectorColumns, r1 = last ? last->row + 1 : sectorRows;
    for (int t = r0; t < r1; ++t)
        for (int u = c0; u < c1; ++u) sectors[static_cast<std::size_t>(t * sectorColumns + u)].Query(out, filter);
    return static_cast<int>(out.size());
}
