// The walk data of a location's terrain grid and everything that searches it: which walk
// triangles lie on each cell, which sides of a cell a walker may cross, the ".area" file that
// stores them with the walk area, and the path search, probes and path following over them.
//
// The grid is W x H square cells, row-major with the column fastest (index = row x W + column),
// cell (column, row) covering x from x0 + column x cellWidth and z from z0 + row x cellDepth.
// A walkable cell holds two walk triangles of the Area: A = (corner 2, corner 1, corner 0) and
// B = (corner 3, corner 2, corner 0), corners 0 = (u, t), 1 = (u + 1, t), 2 = (u + 1, t + 1),
// 3 = (u, t + 1); so A lies along the cell's upper and right sides, B along its lower and left
// sides. Passable flags are kept in the order left, up, right, down.
//
// The location owns one WalkGrid beside its Area and fills it when it builds the walk area from
// its terrain (setting each cell's triangles and passable flags, then LinkWalkTriangles) or when
// it reads the ".area" file (ReadAreaFile). It installs its object sectors as WalkObstacles for
// the path follower.
//
// Everything runs on the main thread. The searches keep their frontier waves and scratch paths in
// the grid; the waves are sized from the grid, so no location is too large for them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Matrix.h"
#include "location/AreaPosition.h"
#include "location/WalkArea.h"

class WalkObstacles;

enum WalkSide : int { kWalkLeft = 0, kWalkUp = 1, kWalkRight = 2, kWalkDown = 3 };

// What the path search reads of a cell, kept together: a search over a few hundred cells reads
// one small record each (two to a cache line) instead of the cell's walk surface and its first
// triangle. The walk surface lives apart (WalkGrid::Ground).
struct alignas(32) WalkCell {
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::int32_t triangle[2] = {-1, -1};     // walk triangles A and B (indices into the Area)
    std::uint8_t passable[4] = {0, 0, 0, 0}; // left, up, right, down
    std::int32_t searchMark = 0;             // -1 open, 10000000 blocked, else the wave reached
    std::uint16_t searchStamp = 0;           // the search that set searchMark (see WalkGrid::Mark)
    // The walk mask of triangle A as the search uses it. The grid keeps it equal to the
    // triangle's (see WalkGrid::SetCellWalkMask and WalkGrid::TriangleOf).
    std::int32_t walkMaskA = -1;

    bool HasTriangleA() const { return triangle[0] >= 0; }
};

// A walkable cell's surface: A's three corners and B's first, and their box (set by
// SetCellTriangles when both triangles exist).
struct WalkGround {
    Vector3 corner[4];
    Vector3 min;
    Vector3 max;
};

class WalkGrid {
public:
    static constexpr std::int32_t kOpenMark = -1;
    static constexpr std::int32_t kBlockedMark = 10000000;
    static constexpr int kScratchPoints = 1024;
    // A grid larger than this many cells is refused (no location comes near it).
    static constexpr std::int64_t kMaxCells = std::int64_t{1} << 24;

    explicit WalkGrid(Area& area);
    ~WalkGrid();
    WalkGrid(const WalkGrid&) = delete;
    WalkGrid& operator=(const WalkGrid&) = delete;

    // A grid of columns x rows cells with no walk triangles and nothing passable. False (and the
    // grid left as it was) for a size below 1, above kMaxCells or cell sizes that are not
    // positive finite numbers.
    bool Create(int columns, int rows, float x0, float z0, float cellWidth, float cellDepth);

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    float OriginX() const { return x0_; }
    float OriginZ() const { return z0_; }
    float CellWidth() const { return cellWidth_; }
    float CellDepth() const { return cellDepth_; }
    Area& GetArea() { return area_; }
    std::vector<WalkCell>& Cells() { return cells_; }

    // The triangles are linked and the path search may be used.
    bool walkAreaReady = false;

    // ------------------------------------------------------------ lookups
    // column = (x - x0) / width and row likewise, truncated toward zero and handed back in any
    // case (a non-finite or huge coordinate gives a column far outside); the cell index when
    // inside the grid, else -1.
    int CellIndexAt(float x, float z, int* column, int* row) const;
    WalkCell* CellAt(float x, float z);
    WalkCell* CellAtColumnRow(int column, int row);
    // The neighbour on a side (null at the border).
    WalkCell* Neighbour(const WalkCell& cell, WalkSide side);
    // A triangle of the cell (0: A, 1: B), null when it has none. The caller may change the
    // triangle, so the search takes every cell's walk mask anew before it runs next.
    AreaTriangle* TriangleOf(const WalkCell& cell, int which)
    {
        walkMasksChanged_ = true;
        return TriangleAt(cell, which);
    }
    const AreaTriangle* TriangleOf(const WalkCell& cell, int which) const { return TriangleAt(cell, which); }
    // The walk surface of a cell of this grid.
    const WalkGround& Ground(const WalkCell& cell) const { return ground_[IndexOf(cell)]; }

    // ------------------------------------------------------------ filling the grid
    // Sets the cell's two triangles (-1 none) and, when both exist, its walk surface.
    void SetCellTriangles(WalkCell& cell, int a, int b);
    // Links the triangles of every cell with each other and with those of the neighbours it may
    // cross to (right and down), computing the centres first.
    void LinkWalkTriangles();
    // Links triangles p and q across the edge they share (equal corner positions, opposite
    // direction): for each edge of p without a neighbour, the first matching edge of q.
    void LinkTrianglePair(int p, int q);
    // Forgets every cell's triangles and passable flags.
    void ClearCells();
    // Gives both triangles of the cell the walk mask (the objects standing on it allow).
    void SetCellWalkMask(WalkCell& cell, std::int32_t mask);

    // ------------------------------------------------------------ the ".area" file
    // Writes the area block, the cells' walk data and the ready flag; the file is replaced
    // atomically (a failed write leaves the old file). False with the reason in error on failure.
    bool WriteAreaFile(const char* path, std::string* error = nullptr);
    // The same bytes into a stream (a file of a set being saved); false when a write failed.
    bool WriteArea(Stream& out) const;
    // Reads a ".area" file (a plain file, not from the archives). False when it cannot be opened
    // or is damaged (then the area and the cells are untouched and error says why): the caller
    // then builds the walk area from the grid.
    bool ReadAreaFile(const char* path, std::string* error = nullptr);
    // The same from bytes in memory (what ReadAreaFile does after reading the file).
    bool ReadAreaBytes(const void* data, std::size_t size, std::string* error = nullptr);

    // ------------------------------------------------------------ walk surface and probes
    // The segment from..to against the cell's walk surface (A, then B): a hit nearer to `from`
    // than *nearest replaces hit, *nearest and *tri. False when either triangle is missing.
    bool RayTestSurface(const WalkCell& cell, const Vector3& from, const Vector3& to, Vector3* hit, float* nearest,
                        AreaTriangle** tri);
    // A vertical probe at (x, z) against the walk triangles of the cell there (and of the cells
    // beside it when the point lies on their shared border): 2 with the walk point and triangle
    // on a hit, else 0. Edges, corners and diagonals count; the first triangle holding the point
    // (the point's own cell, A before B) wins.
    int ProbeGround(float x, float y, float z, Vector3* walkPoint, AreaTriangle** tri);
    // The cell under the point when it has triangle A, else the cell with triangle A in the 3 x 3
    // block around it whose walk-surface centre lies nearest; null when none.
    WalkCell* NearestWalkCell(const Vector3& point);
    // The point moved 0.1 inside the nearest walk cell (and off its diagonal) and dropped onto it.
    bool SnapToWalkArea(const Vector3& point, Vector3* walkPoint, AreaTriangle** tri);

    // ------------------------------------------------------------ path search
    // Breadth-first over the cells within radius of start (columns and rows), entering cells
    // whose triangle A admits the mask (0: any) across passable sides. With a chain, the cells
    // from start to goal.
    bool CellReachable(WalkCell* start, WalkCell* goal, std::vector<WalkCell*>* chain, int radius, std::int32_t mask);
    bool IsReachable(const Vector3& from, const Vector3& to, int radius, std::int32_t mask);
    // A random cell of the farthest wave of a flood from start within the rectangle (clamped to
    // the grid) and radius; null when start lies outside the rectangle.
    WalkCell* RandomCellInRect(WalkCell* start, int firstColumn, int firstRow, int lastColumn, int lastRow, int radius,
                               std::int32_t mask);
    // A random walk-surface point reachable from `from` within distance of centre (on the side
    // away from `away` when given).
    bool RandomGroundPoint(Vector3* out, const Vector3& centre, const Vector3& from, float distance, float radius,
                           std::int32_t mask, const Vector3* away);
    WalkCell* CellOfTriangle(const AreaTriangle* tri);
    // Chains the triangles from start to goal through pathNext; returns start, or null.
    AreaTriangle* CellPathToTriangles(AreaTriangle* start, AreaTriangle* goal, int radius, std::int32_t mask);
    // The position's point, the midpoints of the shared edges of the triangle chain, and the
    // target (points beyond the path's capacity are dropped).
    bool BuildRawPath(const AreaPosition& position, const Vector3& target, AreaTriangle* goal, PathBuffer& path,
                      int radius, std::int32_t mask);
    // Plans a straightened path for the position and starts it on it; on failure the position
    // has no path. path must not be one of the grid's own scratch buffers.
    bool PlanPath(AreaPosition& position, const Vector3& target, AreaTriangle* goal, PathBuffer& path, int radius);
    bool PlanPathToTarget(AreaPosition& position, const PathPoint& target, PathBuffer& path, int radius);

    // ------------------------------------------------------------ path following
    // The obstacles the follower avoids (not owned); null: none.
    void SetObstacles(WalkObstacles* obstacles) { obstacles_ = obstacles; }
    // One step of a mover along its path, side-stepping an object in its way. True while the
    // mover keeps going.
    bool StepAlongPath(AreaPosition& position, float distance, int radius);
    // The obstacle that overlaps the mover most (measured from the mover's point; with a point,
    // the sectors around that point are searched and the mover's own size does not count).
    AreaPosition* FindBlocker(AreaPosition& mover, const Vector3* point, std::vector<AreaPosition*>* overlaps,
                              float* score);
    static AreaPosition* NearestPathObstacle(const std::vector<AreaPosition*>& list, const Vector3& point,
                                             bool firstOnly);

private:
    // A triangle of the cell as the grid's own steps use it: they change no walk mask through it.
    AreaTriangle* TriangleAt(const WalkCell& cell, int which) const { return area_.Triangle(cell.triangle[which]); }
    bool Inside(int column, int row) const { return column >= 0 && column < columns_ && row >= 0 && row < rows_; }
    std::size_t IndexOf(const WalkCell& cell) const
    {
        return static_cast<std::size_t>(cell.row) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(cell.column);
    }
    bool OpenFor(const WalkCell& cell, std::int32_t mask) const
    {
        return cell.triangle[0] >= 0 && cell.triangle[0] < area_.TriangleCount() &&
               (mask == 0 || (cell.walkMaskA & mask) != 0);
    }
    // Takes the walk mask of the cell's triangle A into the cell.
    void TakeWalkMask(WalkCell& cell) const
    {
        const AreaTriangle* a = TriangleAt(cell, 0);
        cell.walkMaskA = a ? a->walkMask : -1;
    }
    // A search marks only the cells it reaches or looks at, not its whole window: each search
    // takes a new stamp, and a cell whose stamp is older has the mark the window would have
    // given it (open or blocked for the search's mask), set when the search first reads it.
    // Searches read marks of window cells only, so the result is that of marking the window.
    // A short path's search so costs the cells near it rather than the whole window (at radius
    // 128 the marking alone was 16,641 cells, most of a short query's time).
    void BeginSearch();
    std::int32_t& Mark(WalkCell& cell, std::int32_t mask)
    {
        if (cell.searchStamp != searchStamp_) {
            cell.searchStamp = searchStamp_;
            cell.searchMark = OpenFor(cell, mask) ? kOpenMark : kBlockedMark;
        }
        return cell.searchMark;
    }
    void SetCorners(WalkCell& cell);
    void StraightenPass(std::vector<PathPoint>& raw, PathBuffer& out, std::int32_t mask);

    Area& area_;
    int columns_ = 0;
    int rows_ = 0;
    float x0_ = 0.0f;
    float z0_ = 0.0f;
    float cellWidth_ = 1.0f;
    float cellDepth_ = 1.0f;
    std::vector<WalkCell> cells_;
    std::vector<WalkGround> ground_; // beside cells_, the same order
    // The cells' walk masks may differ from their triangles' (a triangle was handed out for
    // change, or the area's triangle list changed since areaRevision_): BeginSearch takes them
    // all anew.
    bool walkMasksChanged_ = true;
    std::uint32_t areaRevision_ = 0;
    std::vector<WalkCell*> wave_;
    std::vector<WalkCell*> nextWave_;
    std::vector<WalkCell*> chain_; // the cell chain of a plan
    // The current search's stamp; never 0, which no search has (new cells carry it). Sixteen
    // bits keep the cell small; when they wrap, every cell's stamp is cleared once.
    std::uint16_t searchStamp_ = 0;
    std::unique_ptr<PathBuffer> scratch_; // the raw path of a plan
    std::unique_ptr<PathBuffer> detour_;  // the side-step plan of the path follower
    std::vector<PathPoint> raw_;          // the points a straightening pass reads
    WalkObstacles* obstacles_ = nullptr;
};
