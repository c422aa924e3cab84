// The ground of a location: a grid of W x H cells over (W + 1) x (H + 1) vertices, centred on the
// origin (columns along x, rows along z, y up), with a half-step grid of (2W + 1) x (2H + 1)
// nodes, object sectors and clusters of 3 x 3 cells, and three quadtrees (terrain, walk surface,
// object clusters) over them.
//
// A location owns one (Location::grid) and builds it (Location::CreateGrid, which also links
// the cells back to the location). The grid owns its vertices, cells, nodes, sectors, clusters
// and tree nodes. Lookups by index or position answer null (or -1, or false) outside the grid;
// nothing here throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Matrix.h"
#include "location/HalfGridNode.h"
#include "location/LocationCell.h"
#include "location/LocationVertex.h"
#include "location/ObjectLists.h"
#include "location/SpatialTree.h"

class LocationGrid {
public:
    // Grid limits: a side of at most kMaxGridSide cells and at most kMaxGridCells cells in all;
    // cell sizes must be positive finite numbers up to kMaxCellSize.
    static constexpr int kMaxGridSide = 1024;
    static constexpr int kMaxGridCells = 256 * 256;
    static constexpr float kMaxCellSize = 100000.0f;

    // Whether a grid of these sizes can be built (Location::CreateGrid builds no other): false
    // with the reason for a side below 1 or beyond the limits, a cell size that is no positive
    // finite number up to kMaxCellSize, or a height factor that is not finite or beyond 1000.
    static bool AcceptsSize(int w, int h, float cellSizeX, float cellSizeZ, float heightFactor, std::string* why);

    int Width() const { return w_; }
    int Height() const { return h_; }
    float CellSizeX() const { return cellSizeX_; }
    float CellSizeZ() const { return cellSizeZ_; }
    float HeightStep() const { return heightStep_; }
    LocationVertex* Vertex(int index);
    LocationVertex* VertexAt(int column, int row);
    LocationCell* Cell(int index);
    HalfGridNode* Node(int index);
    HalfGridNode* NodeAtColumnRow(int column, int row);
    int VertexCount() const { return static_cast<int>(vertices.size()); }
    int CellCount() const { return static_cast<int>(cells.size()); }
    // Column and row of a vertex index (no range check).
    bool VertexCoords(int vertexIndex, int* column, int* row) const;
    // Node (column, row) of a node index: no range check.
    bool GridNodeCoords(int nodeIndex, int* column, int* row) const;

    // ------------------------------------------------------------ positions
    int CellIndexAt(float x, float z, int* column, int* row) const;
    LocationCell* CellAt(float x, float z);
    LocationCell* CellAtColumnRow(int column, int row);
    ObjectSector* SectorAt(float x, float z);
    // The column and row of the sector SectorAt gives, without reading the sector; false where
    // it gives none.
    bool SectorIndexAt(float x, float z, int& column, int& row) const;
    ObjectCluster* ClusterAt(float x, float z);
    // The half-grid node nearest to (x, z); false outside the grid.
    bool GridNodeAt(float x, float z, int& column, int& row) const;
    HalfGridNode* NodeAt(float x, float z);
    // The node's position; zero outside the grid.
    Vector3 GridNodePosition(int column, int row) const;
    // The ranges of a box (first and last column and row), the box clamped 0.001 inside the
    // bounds; false when it lies wholly outside.
    struct GridRange {
        int firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    };
    bool CellRange(float minX, float minZ, float maxX, float maxZ, GridRange* out) const;
    bool SectorRange(float minX, float minZ, float maxX, float maxZ, GridRange* out) const;
    // Where the centre of a box reaching `reach` each way from it may lie while CellRange
    // (SectorRange) of the box still gives `range`: an inner rectangle, kept a margin away from
    // every cell (sector) edge and from the bounds, so that rounding can never make the range
    // differ inside it. A moving object whose centre stays inside keeps its links without
    // recomputing the range. Empty (Holds is false everywhere) for an empty range or reach.
    struct KeepArea {
        float minX = 1.0f, minZ = 1.0f, maxX = 0.0f, maxZ = 0.0f;
        bool Holds(float x, float z) const { return x >= minX && x <= maxX && z >= minZ && z <= maxZ; }
    };
    KeepArea CellKeepArea(const GridRange& range, float reach) const;
    KeepArea SectorKeepArea(const GridRange& range, float reach) const;
    bool ClusterRange(float minX, float minZ, float maxX, float maxZ, GridRange* out) const;
    // The terrain height in the cell at (x, z) from its four corners; 0 without a cell.
    float InterpolateHeight(const LocationCell* cell, float x, float z) const;
    float TerrainHeightAt(float x, float z);

    std::vector<LocationVertex> vertices;
    std::vector<std::unique_ptr<LocationCell>> cells;
    std::vector<HalfGridNode> gridNodes;
    std::vector<std::unique_ptr<SpatialNode>> terrainNodes;
    std::vector<std::unique_ptr<SpatialNode>> surfaceNodes;
    std::vector<std::unique_ptr<SpatialNode>> clusterNodes;
    SpatialNode terrainTree{SpatialItem::kNode};
    SpatialNode surfaceTree{SpatialItem::kSurfaceNode};
    SpatialNode clusterTree{SpatialItem::kNode};
    std::vector<ObjectSector> sectors;
    std::vector<std::unique_ptr<ObjectCluster>> clusters;
    std::int32_t sectorColumns = 0;
    std::int32_t sectorRows = 0;
    Vector3 boundsMin;
    Vector3 boundsMax;

private:
    friend class Location;
    friend struct LocationReader;
    friend struct LocationWriter;

    int w_ = 0;
    int h_ = 0;
    float cellSizeX_ = 1.0f;
    float cellSizeZ_ = 1.0f;
    float heightStep_ = 0.0f;
};
