/*
 * Keeps a rectangular grid of cells, each with up to two triangles of an area's mesh, and works
 * out where ground lies, which cells connect and how a walker gets from point to point. Create
 * sizes the grid, then cells are set singly or read from bytes; triangles are linked once cells
 * and passable flags are in place. Planning floods cells breadth first, turns the cell chain into
 * a triangle chain and straightens the line through its edge midpoints; stepping follows that path
 * and plans side steps round obstacles. Searches share the stamp, wave lists and scratch buffers,
 * so one must end before the next begins.
 */
#include "location/WalkGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/base/Keyboard.h"
#include "core/base/Log.h"
#include "core/io/AtomicFile.h"
#include "core/io/Stream.h"
#include "core/math/Geometry.h"
#include "core/math/Random.h"
#include "location/WalkObstacles.h"

namespace {

// x / size truncated toward zero, kept within a range where column arithmetic cannot overflow
// (NaN lands far outside any grid).
int TruncatedIndex(float x, float size)
{
    // The fraction is dropped toward zero: 3.7 gives 3 and -0.5 gives 0, so a point less than one
    // cell before the origin still reports column 0.
    const float f = x / size;
    // Written as a negated test because NaN fails any ordered comparison and so leaves here. A
    // quarter of the int range leaves callers room to add or subtract a few columns.
    if (!(f > -1.0e9f)) return INT_MIN / 4;
    if (f >= 1.0e9f) return INT_MAX / 4;
    return static_cast<int>(f);
}

// The walk surface counts its edges and diagonals: a point exactly on the line two triangles
// share (a developer point on a cell corner, a path point on a diagonal) stands on ground. Ties
// go to the first triangle tested.
constexpr bool kEdgesCount = true;
// How far past a cell border, in cells, a point still counts as on it.
constexpr float kBorderSlack = 1.0e-4f;

// A distance in cells, at least 1, truncated, and never more than limit.
int CellsFor(float distance, float size, int limit)
{
    const float f = distance / size;
    // Takes NaN as well as short distances. With size 2, a distance of 7 gives 3 cells and a
    // distance of 1 gives 1.
    if (!(f >= 1.0f)) return 1;
    // Compared as floats before the cast, since casting a float that does not fit an int is
    // undefined.
    if (f >= static_cast<float>(limit)) return limit;
    return static_cast<int>(f);
}

} // namespace

// Planning a side step needs two buffers at once: PlanPath builds its raw path in scratch_ while
// the straightened result goes to detour_.
WalkGrid::WalkGrid(Area& area)
    : area_(area), scratch_(std::make_unique<PathBuffer>(kScratchPoints)),
      detour_(std::make_unique<PathBuffer>(kScratchPoints))
{}

WalkGrid::~WalkGrid() = default;

// Nothing changes until the arguments pass, so a refused call leaves the earlier grid as it was.
// On success the cells are replaced, and WalkCell pointers obtained before must not be used again.
bool WalkGrid::Create(int columns, int rows, float x0, float z0, float cellWidth, float cellDepth)
{
    // One factor is widened to 64 bits before multiplying: 70000 x 70000 is 4.9 billion and would
    // overflow an int.
    if (columns < 1 || rows < 1 || static_cast<std::int64_t>(columns) * rows > kMaxCells) return false;
    // The negated comparisons also turn away NaN. Cell sizes are divisors in every lookup, so zero
    // must not get through.
    if (!(cellWidth > 0.0f) || !(cellDepth > 0.0f) || !std::isfinite(cellWidth) || !std::isfinite(cellDepth) ||
        !std::isfinite(x0) || !std::isfinite(z0))
        return false;
    columns_ = columns;
    rows_ = rows;
    x0_ = x0;
    z0_ = z0;
    cellWidth_ = cellWidth;
    cellDepth_ = cellDepth;
    cells_.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), WalkCell{});
    // ground_ runs parallel to cells_ under the same index, so the two must keep the same length.
    ground_.assign(cells_.size(), WalkGround{});
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            WalkCell& cell = cells_[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + c];
            cell.column = c;
            cell.row = r;
        }
    }
    walkAreaReady = false;
    return true;
}

// ---------------------------------------------------------------- lookups

int WalkGrid::CellIndexAt(float x, float z, int* column, int* row) const
{
    const int c = TruncatedIndex(x - x0_, cellWidth_);
    const int r = TruncatedIndex(z - z0_, cellDepth_);
    // Written even for a point outside the grid, because ProbeGround and NearestWalkCell go on to
    // look at the cells beside it.
    if (column) *column = c;
    if (row) *row = r;
    // Cells are stored row by row: in a grid 10 columns wide, column 3 of row 2 has index 23.
    return Inside(c, r) ? r * columns_ + c : -1;
}

WalkCell* WalkGrid::CellAt(float x, float z)
{
    const int index = CellIndexAt(x, z, nullptr, nullptr);
    return index >= 0 ? &cells_[static_cast<std::size_t>(index)] : nullptr;
}

WalkCell* WalkGrid::CellAtColumnRow(int column, int row)
{
    return Inside(column, row) ? &cells_[static_cast<std::size_t>(row) * columns_ + column] : nullptr;
}

// Up means one row less and down one row more. A step off the grid gives null, which callers must
// check.
WalkCell* WalkGrid::Neighbour(const WalkCell& cell, WalkSide side)
{
    switch (side) {
    case kWalkLeft: return CellAtColumnRow(cell.column - 1, cell.row);
    case kWalkUp: return CellAtColumnRow(cell.column, cell.row - 1);
    case kWalkRight: return CellAtColumnRow(cell.column + 1, cell.row);
    case kWalkDown: return CellAtColumnRow(cell.column, cell.row + 1);
    }
    return nullptr;
}

// ---------------------------------------------------------------- filling the grid

void WalkGrid::SetCorners(WalkCell& cell)
{
    const AreaTriangle* a = TriangleAt(cell, 0);
    const AreaTriangle* b = TriangleAt(cell, 1);
    // Corners and bounds are taken only from a full pair; with a triangle missing, the earlier
    // values stay.
    if (!a || !b) return;
    WalkGround& ground = ground_[IndexOf(cell)];
    for (int k = 0; k < 3; ++k) ground.corner[k] = area_.Corner(*a, k);
    // The pair shares the diagonal between corners 2 and 0, so B adds only its first corner.
    // RayTestSurface rebuilds B from corners 3, 2 and 0, which holds only while B is stored in
    // that corner order.
    ground.corner[3] = area_.Corner(*b, 0);
    // Starts as an inside-out box, so the first corner sets both limits and the others widen them.
    ground.min = Vector3(1e9f, 1e9f, 1e9f);
    ground.max = Vector3(-1e9f, -1e9f, -1e9f);
    for (const Vector3& p : ground.corner) GrowBounds(p, ground.min, ground.max);
}

// An index the area does not know becomes -1. The indices must be stored first, because the mask
// and the corners are both taken through them. Passable flags are not touched here.
void WalkGrid::SetCellTriangles(WalkCell& cell, int a, int b)
{
    cell.triangle[0] = area_.Triangle(a) ? a : -1;
    cell.triangle[1] = area_.Triangle(b) ? b : -1;
    TakeWalkMask(cell);
    SetCorners(cell);
}

// Empties the cells alone: the area's triangles stay, and the corners in ground_ keep their old
// values while the bounds collapse to a single point.
void WalkGrid::ClearCells()
{
    for (WalkCell& cell : cells_) {
        cell.triangle[0] = cell.triangle[1] = -1;
        for (auto& p : cell.passable) p = 0;
        cell.walkMaskA = -1;
    }
    for (WalkGround& ground : ground_) ground.min = ground.max = Vector3();
}

// The mask lives in the triangles. What the cell keeps of it is refreshed last, so that a search
// sees the new value.
void WalkGrid::SetCellWalkMask(WalkCell& cell, std::int32_t mask)
{
    for (int k = 0; k < 2; ++k)
        if (AreaTriangle* tri = TriangleAt(cell, k)) tri->walkMask = mask;
    TakeWalkMask(cell);
}

// Joins two triangles along a common edge by storing each as the other's neighbour there. An edge
// of p that already has a neighbour is skipped, so an existing link on p is kept; a missing
// triangle makes the call do nothing.
void WalkGrid::LinkTrianglePair(int p, int q)
{
    AreaTriangle* tp = area_.Triangle(p);
    AreaTriangle* tq = area_.Triangle(q);
    if (!tp || !tq) return;
    for (int j = 0; j < 3; ++j) {
        if (tp->neighbour[j] >= 0) continue;
        const Vector3& pj = area_.Corner(*tp, j);
        const Vector3& pj1 = area_.Corner(*tp, (j + 1) % 3);
        for (int k = 0; k < 3; ++k) {
            // Triangles wound the same way run along a shared edge in opposite directions, so the
            // start of p's edge is compared with the end of q's. An edge from (0,0,0) to (1,0,0)
            // matches one from (1,0,0) to (0,0,0).
            if (pj == area_.Corner(*tq, (k + 1) % 3) && pj1 == area_.Corner(*tq, k)) {
                tp->neighbour[j] = q;
                tq->neighbour[k] = p;
                const Vector3 m = (pj + pj1) * 0.5f;
                // Crossing costs the way from one centre to the edge's midpoint and on to the
                // other centre. With both centres 1 unit from the midpoint it is 2, the same in
                // either direction.
                const float cost = Vector3::Distance(tp->centre, m) + Vector3::Distance(m, tq->centre);
                tp->crossCost[j] = cost;
                tq->crossCost[k] = cost;
                break;
            }
        }
    }
}

// The centres come first because the crossing costs are measured from them. Links follow the
// passable flags as they stand now, so the flags must be set before this runs.
void WalkGrid::LinkWalkTriangles()
{
    for (AreaTriangle& t : area_.triangles)
        t.centre = (area_.Corner(t, 0) + area_.Corner(t, 1) + area_.Corner(t, 2)) * 0.33333334f;
    for (WalkCell& cell : cells_) {
        if (cell.triangle[0] < 0) continue;
        // Within a cell, A and B meet at the diagonal and are linked whatever the passable flags
        // say.
        LinkTrianglePair(cell.triangle[0], cell.triangle[1]);
        WalkCell* right = Neighbour(cell, kWalkRight);
        // A meets the B of the cell to the right, and B meets the A of the cell below. Each border
        // is thus handled once, from its left or upper cell, and that cell's flag decides.
        if (cell.passable[kWalkRight] && right && right->triangle[1] >= 0)
            LinkTrianglePair(cell.triangle[0], right->triangle[1]);
        WalkCell* down = Neighbour(cell, kWalkDown);
        if (cell.passable[kWalkDown] && down && down->triangle[0] >= 0)
            LinkTrianglePair(cell.triangle[1], down->triangle[0]);
    }
}

// ---------------------------------------------------------------- the ".area" file

bool WalkGrid::WriteAreaFile(const char* path, std::string* error)
{
    AtomicFileStream f;
    if (f.Open(path) != kStreamOk) {
        if (error) *error = std::string("cannot create ") + path;
        return false;
    }
    WriteArea(f);
    return f.Commit(error);
}

// Layout after the area's own data: 9 bytes a cell (two 32-bit triangle indices and a byte of
// flags), then one byte for walkAreaReady. ReadAreaBytes works out what is present from these
// sizes, so both must change together.
bool WalkGrid::WriteArea(Stream& f) const
{
    area_.Write(f);
    for (const WalkCell& cell : cells_) {
        f.WriteI32(cell.triangle[0]);
        f.WriteI32(cell.triangle[1]);
        std::uint8_t bits = 0;
        // Bit k holds passable[k]: flags 0 and 2 set give 1 + 4 = 5.
        for (int k = 0; k < 4; ++k)
            if (cell.passable[k]) bits = static_cast<std::uint8_t>(bits | (1u << k));
        f.WriteU8(bits);
    }
    f.WriteU8(walkAreaReady ? 1 : 0);
    return f.IsOk();
}

bool WalkGrid::ReadAreaFile(const char* path, std::string* error)
{
    FileStream f;
    if (f.Open(path, 'r') != kStreamOk) {
        if (error) *error = std::string("cannot open ") + path;
        return false;
    }
    // The whole file is in memory before parsing starts, so a read failure is reported without
    // touching the grid.
    const std::string bytes = f.ReadAll();
    if (!f.IsOk()) {
        if (error) *error = std::string("cannot read ") + path;
        return false;
    }
    std::string why;
    if (!ReadAreaBytes(bytes.data(), bytes.size(), &why)) {
        if (traceLog) traceLog->Printf("Walk area file %s is damaged: %s\n", path, why.c_str());
        if (error) *error = why;
        return false;
    }
    return true;
}

// Parses into a separate Area and a list of cell data, and changes the grid only once both are
// accepted, so a false return leaves grid and area as they were. After success the old triangles
// are gone, and AreaTriangle pointers kept from before must be dropped.
bool WalkGrid::ReadAreaBytes(const void* data, std::size_t size, std::string* error)
{
    FileStream s;
    s.OpenMemory(data ? data : "", data ? size : 0);
    Area parsed(area_.previewColour, area_.triangleColour, area_.hoverColour);
    if (!parsed.Read(s, error)) return false;

    // The cell block is optional, but when present it must match this grid exactly.
    const std::int64_t cellBytes = static_cast<std::int64_t>(cells_.size()) * 9;
    const std::int64_t left = s.Remaining();
    const bool hasCells = left > 0;
    // For 100 cells the block is 900 bytes, or 901 with the ready byte at the end. Any other
    // non-zero remainder belongs to a grid of another size.
    if (hasCells && left != cellBytes && left != cellBytes + 1) {
        if (error)
            *error = "the cell block (" + std::to_string(left) + " bytes) does not match a grid of " +
                     std::to_string(columns_) + " x " + std::to_string(rows_) + " cells";
        return false;
    }
    struct CellData {
        std::int32_t a, b;
        std::uint8_t bits;
    };
    std::vector<CellData> cellData;
    if (hasCells) {
        cellData.resize(cells_.size());
        const std::int32_t n = parsed.TriangleCount();
        // The block is there (its size was checked): one read, not three virtual reads a cell.
        std::vector<unsigned char> block(static_cast<std::size_t>(cellBytes));
        s.Read(block.data(), block.size());
        const unsigned char* b = block.data();
        // Puts the number together from its lowest byte up, so the result does not depend on the
        // machine's byte order: 1, 2, 0, 0 gives 1 + 2 * 256 = 513.
        auto i32 = [](const unsigned char* p) {
            return static_cast<std::int32_t>(
                static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
        };
        for (CellData& c : cellData) {
            c.a = i32(b);
            c.b = i32(b + 4);
            c.bits = b[8];
            b += 9;
            // Any negative index becomes -1, the mark for no triangle. An index past the last
            // triangle rejects the whole input rather than losing one cell.
            for (std::int32_t* index : {&c.a, &c.b}) {
                if (*index < 0)
                    *index = -1;
                else if (*index >= n) {
                    if (error) *error = "cell triangle index " + std::to_string(*index) + " outside the area";
                    return false;
                }
            }
        }
    }
    // A block without the extra byte counts as not ready.
    const bool ready = left == cellBytes + 1 && s.ReadU8() != 0;

    // Everything checked: take it over.
    area_.Clear();
    area_.triangles.swap(parsed.triangles);
    area_.vertices.swap(parsed.vertices);
    area_.edges.swap(parsed.edges);
    area_.committedCount = parsed.committedCount;
    area_.UpdateBounds();
    // Without a cell block the cells' old triangle indices would name triangles of the old mesh.
    ClearCells();
    for (std::size_t i = 0; i < cellData.size(); ++i) {
        WalkCell& cell = cells_[i];
        // This copies corners out of the area, so it has to come after the new triangles and
        // vertices were swapped in.
        SetCellTriangles(cell, cellData[i].a, cellData[i].b);
        for (int k = 0; k < 4; ++k) cell.passable[k] = (cellData[i].bits >> k) & 1u;
    }
    walkAreaReady = hasCells && ready;
    return true;
}

// ---------------------------------------------------------------- walk surface and probes

bool WalkGrid::RayTestSurface(const WalkCell& cell, const Vector3& from, const Vector3& to, Vector3* hit,
                              float* nearest, AreaTriangle** tri)
{
    AreaTriangle* a = TriangleAt(cell, 0);
    AreaTriangle* b = TriangleAt(cell, 1);
    // The test uses the stored corners, which SetCorners fills only for a full pair.
    if (!a || !b) return false;
    const Vector3* c = Ground(cell).corner;
    bool found = false;
    Vector3 x;
    if (SegmentHitsTriangle(&x, c[0], c[1], c[2], from, to)) {
        const float d = Vector3::Distance(x, from);
        // nearest works both ways: the caller sets the largest distance it accepts, and each
        // closer hit lowers it. hit and tri are written only together with it, so they keep their
        // values when nothing closer is found.
        if (d < *nearest) {
            *nearest = d;
            *hit = x;
            *tri = a;
            found = true;
        }
    }
    if (SegmentHitsTriangle(&x, c[3], c[2], c[0], from, to)) {
        const float d = Vector3::Distance(x, from);
        if (d < *nearest) {
            *nearest = d;
            *hit = x;
            *tri = b;
            found = true;
        }
    }
    return found;
}

// Returns 2 when ground is found and 0 when not; the outputs are written only on success. With x
// exactly three cell widths from the origin, column is 3 and the fraction 0, so column 2 is tried
// after column 3.
int WalkGrid::ProbeGround(float x, float /*y*/, float z, Vector3* walkPoint, AreaTriangle** tri)
{
    int column = 0, row = 0;
    CellIndexAt(x, z, &column, &row);
    // A point on a cell border belongs to the cells on both sides (and one on the grid's far
    // border to the last cell), so the cell left of or above the border is probed as well: a
    // walker sent to a point on an edge finds ground even when the cell the point truncates into
    // has none. The same slack in cells the triangle test allows for its edges.
    const float fx = (x - x0_) / cellWidth_ - static_cast<float>(column);
    const float fz = (z - z0_) / cellDepth_ - static_cast<float>(row);
    const bool alsoLeft = fx <= kBorderSlack;
    const bool alsoUp = fz <= kBorderSlack;
    const int candidates[4][2] = {{column, row}, {column - 1, row}, {column, row - 1}, {column - 1, row - 1}};
    const bool wanted[4] = {true, alsoLeft, alsoUp, alsoLeft && alsoUp};
    // A vertical segment stands in for the point, so its height plays no part and ground at any
    // height between the two ends is found.
    const Vector3 top(x, 100000.0f, z);
    const Vector3 bottom(x, -100000.0f, z);
    for (int k = 0; k < 4; ++k) {
        if (!wanted[k]) continue;
        WalkCell* cell = CellAtColumnRow(candidates[k][0], candidates[k][1]);
        if (!cell) continue;
        // Triangle A first, then B: the first triangle that holds the point (its edges and the
        // diagonal included) wins.
        for (int which = 0; which < 2; ++which) {
            AreaTriangle* t = TriangleAt(*cell, which);
            if (!t) continue;
            Vector3 hit;
            if (SegmentHitsTriangle(&hit, area_.Corner(*t, 0), area_.Corner(*t, 1), area_.Corner(*t, 2), top, bottom,
                                    kEdgesCount)) {
                if (walkPoint) *walkPoint = hit;
                if (tri) *tri = t;
                return 2;
            }
        }
    }
    return 0;
}

// The point's own cell wins if it has triangle A. Otherwise the cells around it, up to 3 x 3,
// compete by the distance of their bounds' centre, height included. A point farther out than one
// cell beyond the grid leaves no cells to try and gives null.
WalkCell* WalkGrid::NearestWalkCell(const Vector3& point)
{
    int column = 0, row = 0;
    const int index = CellIndexAt(point.x, point.z, &column, &row);
    if (index >= 0 && cells_[static_cast<std::size_t>(index)].HasTriangleA())
        return &cells_[static_cast<std::size_t>(index)];
    WalkCell* best = nullptr;
    // Distances are compared squared, so this limit stands for 10000 units.
    float bestDistance = 1.0e8f;
    // One column to either side, cut to the grid: column 0 gives 0 to 1, and the column just left
    // of the grid, -1, gives 0 to 0.
    const int c0 = std::max(column - 1, 0), c1 = std::min(columns_, column + 2) - 1;
    const int r0 = std::max(row - 1, 0), r1 = std::min(rows_, row + 2) - 1;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            WalkCell* cell = CellAtColumnRow(c, r);
            if (!cell || !cell->HasTriangleA()) continue;
            const WalkGround& ground = Ground(*cell);
            const Vector3 centre = ground.min + (ground.max - ground.min) * 0.5f;
            const float d = (centre - point).LengthSquared();
            if (d < bestDistance) {
                bestDistance = d;
                best = cell;
            }
        }
    }
    return best;
}

bool WalkGrid::SnapToWalkArea(const Vector3& point, Vector3* walkPoint, AreaTriangle** tri)
{
    const WalkCell* cell = NearestWalkCell(point);
    if (!cell) return false;
    const WalkGround& ground = Ground(*cell);
    // Kept 0.1 inside the bounds, away from the cell's borders, where a neighbouring cell could
    // claim the point.
    float x = std::max(ground.min.x + 0.1f, std::min(point.x, ground.max.x - 0.1f));
    const float z = std::max(ground.min.z + 0.1f, std::min(point.z, ground.max.z - 0.1f));
    // Off the diagonal the two triangles share, so the snapped point lies inside one of them.
    if (std::fabs((x - ground.min.x) - (z - ground.min.z)) < 0.01f) x += 0.05f;
    return ProbeGround(x, point.y, z, walkPoint, tri) == 2;
}

// ---------------------------------------------------------------- path search

void WalkGrid::BeginSearch()
{
    // Refreshing every cell's mask is a pass over the whole grid, so it is done only after a mask
    // or the area's triangles have changed.
    if (walkMasksChanged_ || areaRevision_ != area_.TriangleRevision()) {
        for (WalkCell& cell : cells_) TakeWalkMask(cell);
        walkMasksChanged_ = false;
        areaRevision_ = area_.TriangleRevision();
    }
    // A new stamp makes the marks of earlier searches stale without clearing the cells. When the
    // counter wraps to 0, old stamps could match again, so all are cleared and counting restarts
    // at 1.
    if (++searchStamp_ == 0) {
        for (WalkCell& cell : cells_) cell.searchStamp = 0;
        searchStamp_ = 1;
    }
}

namespace {

// The search window: columns and rows within radius of a cell, clamped to a rectangle.
struct Window {
    int c0, r0, c1, r1;
    bool Contains(const WalkCell& cell) const
    {
        return cell.column >= c0 && cell.column <= c1 && cell.row >= r0 && cell.row <= r1;
    }
};

// Both ends are included: a cell in column 2 with radius 5 and c0 = 0 gets columns 0 to 7, if c1
// allows.
Window WindowAround(const WalkCell& cell, int radius, int c0, int r0, int c1, int r1)
{
    // Widened so that a very large radius cannot overflow when added to a column or row.
    const std::int64_t rad = radius;
    return Window{static_cast<int>(std::max<std::int64_t>(cell.column - rad, c0)),
                  static_cast<int>(std::max<std::int64_t>(cell.row - rad, r0)),
                  static_cast<int>(std::min<std::int64_t>(cell.column + rad, c1)),
                  static_cast<int>(std::min<std::int64_t>(cell.row + rad, r1))};
}

// The search visits neighbours in this order; each side's passable flag.
constexpr WalkSide kSearchOrder[4] = {kWalkLeft, kWalkRight, kWalkUp, kWalkDown};

} // namespace

// A wave spreads from the start one step at a time and ends at the goal or when no new cell turns
// up. Radius limits the area searched around the start, not the path length, so a way that leaves
// this window is not found. If start and goal are the same cell, the chain holds that one cell.
bool WalkGrid::CellReachable(WalkCell* start, WalkCell* goal, std::vector<WalkCell*>* chain, int radius,
                             std::int32_t mask)
{
    if (!start || !goal || radius < 0) return false;
    if (std::abs(static_cast<std::int64_t>(start->column) - goal->column) > radius ||
        std::abs(static_cast<std::int64_t>(start->row) - goal->row) > radius)
        return false;
    const Window w = WindowAround(*start, radius, 0, 0, columns_ - 1, rows_ - 1);
    BeginSearch();
    start->searchStamp = searchStamp_;
    // The start is entered by hand with mark 0, the value at which the walk back from the goal
    // ends.
    start->searchMark = 0;
    bool found = start == goal;
    wave_.assign(1, start);
    for (int level = 1; !found; ++level) {
        nextWave_.clear();
        for (std::size_t i = 0; i < wave_.size() && !found; ++i) {
            WalkCell* s = wave_[i];
            for (WalkSide side : kSearchOrder) {
                WalkCell* n = Neighbour(*s, side);
                if (!n || !w.Contains(*n) || !s->passable[side] || Mark(*n, mask) != kOpenMark) continue;
                // The mark is the number of steps from the start. Setting it also closes the cell,
                // so no cell enters the wave twice.
                n->searchMark = level;
                nextWave_.push_back(n);
                if (n == goal) {
                    found = true;
                    break;
                }
            }
        }
        if (!found && nextWave_.empty()) return false;
        wave_.swap(nextWave_);
    }
    if (chain) {
        // Gathered from the goal back, then turned to run from the start.
        chain->clear();
        for (WalkCell* cell = goal; cell;) {
            chain->push_back(cell);
            WalkCell* best = nullptr;
            for (WalkSide side : kSearchOrder) {
                WalkCell* n = Neighbour(*cell, side);
                if (!n || !w.Contains(*n) || !cell->passable[side]) continue;
                const std::int32_t mark = Mark(*n, mask);
                // Going to ever lower marks leads back to the start: a goal marked 3 is followed
                // by cells marked 2, 1 and 0. The flag tested here is the one on the goal's side
                // of the border, while the wave tested the start's side, so both cells of a border
                // must carry the same flag.
                if (mark >= 0 && mark < cell->searchMark && (!best || mark < best->searchMark)) best = n;
            }
            cell = best;
        }
        std::reverse(chain->begin(), chain->end());
    }
    return true;
}

// Compares whole cells and does no snapping: a point outside the grid is simply unreachable.
bool WalkGrid::IsReachable(const Vector3& from, const Vector3& to, int radius, std::int32_t mask)
{
    WalkCell* a = CellAt(from.x, from.z);
    WalkCell* b = CellAt(to.x, to.z);
    if (!a || !b) return false;
    return CellReachable(a, b, nullptr, radius, mask);
}

// Floods the rectangle from the start and picks at random among the cells of the last wave, those
// the most steps away. The start must lie inside the rectangle, and it is itself the answer when
// no neighbour can be entered.
WalkCell* WalkGrid::RandomCellInRect(WalkCell* start, int firstColumn, int firstRow, int lastColumn, int lastRow,
                                     int radius, std::int32_t mask)
{
    if (!start || radius < 0) return nullptr;
    const int c0 = std::max(firstColumn, 0), r0 = std::max(firstRow, 0);
    const int c1 = std::min(lastColumn, columns_ - 1), r1 = std::min(lastRow, rows_ - 1);
    if (start->column < c0 || start->column > c1 || start->row < r0 || start->row > r1) return nullptr;
    const Window w = WindowAround(*start, radius, c0, r0, c1, r1);
    BeginSearch();
    start->searchStamp = searchStamp_;
    start->searchMark = 0;
    wave_.assign(1, start);
    for (int level = 1;; ++level) {
        nextWave_.clear();
        for (WalkCell* s : wave_) {
            for (WalkSide side : kSearchOrder) {
                WalkCell* n = Neighbour(*s, side);
                if (!n || !w.Contains(*n) || !s->passable[side] || Mark(*n, mask) != kOpenMark) continue;
                n->searchMark = level;
                nextWave_.push_back(n);
            }
        }
        // Leaves before the swap, so wave_ still holds the last wave that had cells and is never
        // empty below.
        if (nextWave_.empty()) break;
        wave_.swap(nextWave_);
    }
    return wave_[static_cast<std::size_t>(RandomInt(0, static_cast<int>(wave_.size()) - 1))];
}

// Searches a square of cells around centre, starting at the cell of from, which must lie within
// that square. The result is false if no cell is found or the random spot in the chosen cell has
// no ground; out is then left alone.
bool WalkGrid::RandomGroundPoint(Vector3* out, const Vector3& centre, const Vector3& from, float distance, float radius,
                                 std::int32_t mask, const Vector3* away)
{
    WalkCell* c = CellAt(centre.x, centre.z);
    WalkCell* f = CellAt(from.x, from.z);
    if (!c || !f) return false;
    // No window needs more cells than columns and rows together, so larger distances are cut to
    // that.
    const int limit = columns_ + rows_;
    const int e = CellsFor(distance, cellWidth_, limit);
    int c0 = c->column - e, c1 = c->column + e, r0 = c->row - e, r1 = c->row + e;
    if (away) {
        // Keeps the half of the square on the side where from lies as seen from away. With centre
        // column 10 and 3 cells of reach, columns 7 to 13 shrink to 10 to 13 if from has the
        // larger x.
        if (from.x > away->x)
            c0 = c->column;
        else
            c1 = c->column;
        if (from.z > away->z)
            r0 = c->row;
        else
            r1 = c->row;
    }
    const int k = CellsFor(radius, cellWidth_, limit);
    WalkCell* cell = RandomCellInRect(f, c0, r0, c1, r1, k, mask);
    if (!cell) return false;
    const WalkGround& ground = Ground(*cell);
    const float x = RandomFloat(ground.min.x, ground.max.x);
    const float z = RandomFloat(ground.min.z, ground.max.z);
    // Larger than the 20000 units the test segment spans, so any hit is accepted.
    float nearest = 1000000.0f;
    AreaTriangle* tri = nullptr;
    return RayTestSurface(*cell, Vector3(x, 10000.0f, z), Vector3(x, -10000.0f, z), out, &nearest, &tri);
}

// The cell is found by the triangle's centre, which lies inside the triangle and so off the
// borders its corners touch.
WalkCell* WalkGrid::CellOfTriangle(const AreaTriangle* tri)
{
    if (!tri) return nullptr;
    const Vector3 c = (area_.Corner(*tri, 0) + area_.Corner(*tri, 1) + area_.Corner(*tri, 2)) * (1.0f / 3.0f);
    return CellAt(c.x, c.z);
}

// Turns the cell chain into a list of triangles joined by pathNext, from start to goal, where -1
// ends it. The links are stored in the area's own triangles, so the next call may overwrite them
// and the list must be used before that.
AreaTriangle* WalkGrid::CellPathToTriangles(AreaTriangle* start, AreaTriangle* goal, int radius, std::int32_t mask)
{
    WalkCell* startCell = CellOfTriangle(start);
    WalkCell* goalCell = CellOfTriangle(goal);
    if (!startCell || !goalCell) return nullptr;
    std::vector<WalkCell*>& chain = chain_;
    if (!CellReachable(startCell, goalCell, &chain, radius, mask)) return nullptr;
    start->pathNext = -1;
    goal->pathNext = -1;
    int current = area_.IndexOf(goal);
    // Runs from the goal back, joining cell s to the cell r before it. The chain holds at least
    // one cell, so size() - 1 cannot wrap.
    for (std::size_t k = chain.size() - 1; k >= 1; --k) {
        const WalkCell* r = chain[k - 1];
        const WalkCell* s = chain[k];
        // A cell's A borders the cells above and to the right, its B those below and to the left.
        // Moving from r down into s therefore leaves through r's B and enters through s's A.
        const bool rAboveOrRight = r->row < s->row || r->column > s->column;
        const int a = s->triangle[rAboveOrRight ? 0 : 1];
        const int b = r->triangle[rAboveOrRight ? 1 : 0];
        // A cell with triangle A but no B (a damaged or hand-made area) cannot be crossed.
        if (a < 0 || b < 0) return nullptr;
        // The cell is entered by one triangle but the way on starts at the other, so the entry
        // triangle is linked across the diagonal first.
        if (a != current) {
            area_.triangles[static_cast<std::size_t>(a)].pathNext = current;
            current = a;
        }
        area_.triangles[static_cast<std::size_t>(b)].pathNext = current;
        current = b;
    }
    // The last cell may have been left through the triangle the walker is not standing on; then
    // the start leads across the diagonal to it.
    if (area_.IndexOf(start) != current) start->pathNext = current;
    return start;
}

// Gives the walker's position, the midpoint of each edge crossed, and the target: three triangles
// make four points. The target must lie on goal, since the last point is stored with that
// triangle.
bool WalkGrid::BuildRawPath(const AreaPosition& position, const Vector3& target, AreaTriangle* goal, PathBuffer& path,
                            int radius, std::int32_t mask)
{
    path.count = 0;
    AreaTriangle* t = CellPathToTriangles(position.triangle, goal, radius, mask);
    if (!t) return false;
    path.Append(position.position, position.triangle);
    // Every triangle is on the chain at most once; the bound guards against a chain that a
    // cell-to-triangle mismatch could close into a loop.
    for (int steps = 0; t && steps <= area_.TriangleCount(); ++steps) {
        AreaTriangle* next = area_.Triangle(t->pathNext);
        Vector3 point = target;
        if (next) {
            const int nextIndex = t->pathNext;
            // Relies on the neighbour links made beforehand: if neither edge 0 nor edge 1 leads to
            // the next triangle, edge 2 is taken.
            const int edge = t->neighbour[0] == nextIndex ? 0 : (t->neighbour[1] == nextIndex ? 1 : 2);
            point = (area_.Corner(*t, edge) + area_.Corner(*t, (edge + 1) % 3)) * 0.5f;
        }
        path.Append(point, t);
        t = next;
    }
    return true;
}

// From point a, b moves ahead as long as the straight way can be walked, then the stretch is
// recorded and b becomes the new a. If 0 to 2 and 0 to 3 pass and 0 to 4 fails, 0 to 3 is kept and
// the search goes on from 3. raw needs at least two points and must not be out's own storage,
// which is overwritten here.
void WalkGrid::StraightenPass(std::vector<PathPoint>& raw, PathBuffer& out, std::int32_t mask)
{
    const int count = static_cast<int>(raw.size());
    int outCount = 1;
    int a = 0;
    int b = 1;
    for (;;) {
        for (;;) {
            ++b;
            if (b >= count) break;
            // WalkTest adds points to out, so each trial starts again from the accepted count and
            // leaves nothing behind from the one before.
            out.count = outCount;
            if (!area_.WalkTest(raw[static_cast<std::size_t>(a)], raw[static_cast<std::size_t>(b)], out, mask)) break;
        }
        --b;
        if (b == a) {
            // Not even the next raw point can be reached straight: keep the raw points.
            out.count = 0;
            for (const PathPoint& p : raw) out.Append(p);
            outCount = out.count;
            break;
        }
        // The last trial may have been the failed one, so the accepted stretch is walked again to
        // put its points into out.
        out.count = outCount;
        area_.WalkTest(raw[static_cast<std::size_t>(a)], raw[static_cast<std::size_t>(b)], out, mask);
        outCount = out.count;
        a = b;
        if (b + 1 >= count) break;
    }
    // Slot 0 was left free by starting outCount at 1; it receives the starting point.
    if (out.Capacity() > 0) out[0] = raw[0];
    out.count = std::max(outCount, 1);
}

// Leaves position following path on success and without a path on failure. The contents of path
// are replaced, so anything needed from it must be copied before the call.
bool WalkGrid::PlanPath(AreaPosition& position, const Vector3& target, AreaTriangle* goal, PathBuffer& path, int radius)
{
    if (!position.triangle) {
        position.ResetPath();
        return false;
    }
    // Only bits set both in the walker's filter and in the mask of the triangle it stands on
    // count. A filter of 0 gives mask 0.
    const std::int32_t mask = position.walkFilter & position.triangle->walkMask;
    if (keyboard.IsDown(Keyboard::kShift)) {
        // Shift shows the raw path through the edge midpoints (a developer's look at the search).
        if (!BuildRawPath(position, target, goal, path, radius, mask)) {
            position.ResetPath();
            return false;
        }
        position.SetPath(position, &path);
        return true;
    }
    if (!BuildRawPath(position, target, goal, *scratch_, radius, mask)) {
        position.ResetPath();
        return false;
    }
    raw_.assign(scratch_->Points(), scratch_->Points() + scratch_->count);
    StraightenPass(raw_, path, mask);

    // Sample the first straightening every 2 units (at most 50 samples), then the rest of its
    // points from the segment reached, and straighten that again. The samples go into a
    // growable array: 50 samples plus a full path do not fit a path buffer.
    AreaPosition walker;
    walker.walkFilter = position.walkFilter;
    walker.SetPath(path[0], &path);
    raw_.clear();
    // The samples lie at 0, 2, 4 and so on up to 98 units along the path; whatever is beyond is
    // carried over by its own points.
    for (int i = 0; i < 50; ++i) {
        raw_.push_back(PathPoint{walker.position, walker.triangle});
        if (!walker.Advance(2.0f)) break;
    }
    for (int i = walker.segment; i < path.count; ++i) raw_.push_back(path[i]);
    // walker reads its points from this same buffer, so it is emptied only after samples and
    // remaining points are in raw_.
    path.count = 0;
    StraightenPass(raw_, path, mask);

    position.SetPath(position, &path);
    return true;
}

bool WalkGrid::PlanPathToTarget(AreaPosition& position, const PathPoint& target, PathBuffer& path, int radius)
{
    return PlanPath(position, target.point, target.triangle, path, radius);
}

// ---------------------------------------------------------------- path following

AreaPosition* WalkGrid::FindBlocker(AreaPosition& mover, const Vector3* point, std::vector<AreaPosition*>* overlaps,
                                    float* score)
{
    if (!obstacles_) return nullptr;
    const Vector3& at = point ? *point : mover.position;
    const float own = point ? 0.0f : mover.size;
    int sc = 0, sr = 0;
    if (!obstacles_->SectorAt(at.x, at.z, &sc, &sr)) return nullptr;
    std::vector<ObstacleEntry> found;
    // Looks at the sector found and those around it, cut to the sector grid, so an obstacle
    // reaching over a sector border is seen too.
    const int c0 = std::max(sc - 1, 0), c1 = std::min(obstacles_->SectorColumns(), sc + 2) - 1;
    const int r0 = std::max(sr - 1, 0), r1 = std::min(obstacles_->SectorRows(), sr + 2) - 1;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) obstacles_->CollectObstacles(c, r, found);
    // The same obstacle may be collected from several sectors. Sorting by id brings its entries
    // together for unique, and makes ties fall to the lowest id whatever the order of collection.
    std::stable_sort(found.begin(), found.end(),
                     [](const ObstacleEntry& x, const ObstacleEntry& y) { return x.id < y.id; });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const ObstacleEntry& x, const ObstacleEntry& y) { return x.id == y.id; }),
                found.end());

    AreaPosition* blocker = nullptr;
    float best = 0.0f;
    for (const ObstacleEntry& e : found) {
        AreaPosition* p = e.position;
        // Leaves out the mover itself, entries without a position and those whose size is not
        // above zero.
        if (!p || p == &mover || !(p->size > 0.0f)) continue;
        // Sizes count as diameters: a mover of size 2 and an obstacle of size 4 whose positions
        // are 2.5 apart have a gap of 2.5 - 3 = -0.5, an overlap.
        const float gap = Vector3::Distance(p->position, mover.position) - (own + p->size) * 0.5f;
        if (gap < 0.0f && overlaps) overlaps->push_back(p);
        // best starts at 0, so only overlapping obstacles qualify and the deepest overlap wins.
        if (gap < best) {
            best = gap;
            blocker = p;
        }
    }
    // Written only when there is a blocker. A gap of -0.5 with an obstacle of size 4 scores -0.5 +
    // 8 = 7.5.
    if (blocker && score) *score = best + 2.0f * blocker->size;
    return blocker;
}

// Finds an obstacle whose circle covers the point: the first in the list if firstOnly is set,
// otherwise the one covering it deepest. Null means the point is free of them all.
AreaPosition* WalkGrid::NearestPathObstacle(const std::vector<AreaPosition*>& list, const Vector3& point,
                                            bool firstOnly)
{
    AreaPosition* result = nullptr;
    float best = 0.0f;
    for (AreaPosition* p : list) {
        const float d = Vector3::Distance(p->position, point) - p->size * 0.5f;
        if (d < best) {
            result = p;
            if (firstOnly) break;
            best = d;
        }
    }
    return result;
}

bool WalkGrid::StepAlongPath(AreaPosition& position, float distance, int radius)
{
    // Needed twice later: to undo the step when the destination is taken, and as the pivot for the
    // side steps.
    const AreaPosition before = position;
    if (!position.Advance(distance)) return false;
    std::vector<AreaPosition*> overlaps;
    float s1 = 0.0f;
    AreaPosition* blocker = FindBlocker(position, nullptr, &overlaps, &s1);
    if (!blocker) return true;
    PathBuffer& path = *position.path;
    // A copy, not a reference: planning anew writes into the same buffer and would overwrite the
    // destination.
    const PathPoint last = path[path.count - 1];
    if (NearestPathObstacle(overlaps, last.point, true)) {
        // The destination is taken: undo the step and stop short of it.
        position = before;
        return false;
    }
    const int side = SideOfLine(position.position, position.position + position.direction, blocker->position);
    // Turns the step just made by 45 degrees about the point it began at, first one way and then
    // the other; the side of the blocker decides which comes first.
    for (const float angle : {45.0f * static_cast<float>(side), -45.0f * static_cast<float>(side)}) {
        const Vector3 probe = RotatePointY(position.position, angle, before.position);
        Vector3 h;
        AreaTriangle* t = nullptr;
        if (ProbeGround(probe.x, probe.y, probe.z, &h, &t) != 2) continue;
        const float d = Vector3::Distance(position.position, h);
        // The search radius in cells grows with the side step: d = 2 and cells 1 wide give 2 * 1.5
        // + 1 = 4. The cap also keeps the cast within int range.
        const int r = static_cast<int>(std::min(d * 1.5f / cellWidth_ + 1.0f, static_cast<float>(columns_ + rows_)));
        detour_->count = 0;
        AreaPosition* spare = area_.GetSparePosition();
        spare->walkFilter = 0; // the side step ignores walk masks
        spare->SetPath(position, detour_.get());
        detour_->count = 0;
        // A side step is taken only if its walked length stays under 1.8 times the straight
        // distance; a longer way round means the other angle is tried.
        if (!PlanPath(*spare, h, t, *detour_, r) || !(detour_->Length() < d * 1.8f)) continue;
        float s2 = 0.0f;
        AreaPosition* b2 = FindBlocker(position, &h, nullptr, &s2);
        if (!b2 || s2 > s1) {
            // Point and triangle change together, before planning, because the new path starts
            // from them. If planning then fails, false is returned with the walker already at the
            // new place.
            position.position = h;
            position.triangle = t;
            AreaPosition target;
            target.SetPath(last, nullptr);
            path.count = 0;
            return PlanPathToTarget(position, PathPoint{target.position, target.triangle}, path, radius);
        }
        return true;
    }
    // Neither angle gave a usable side step, so the plain advance along the path stands.
    return true;
}
