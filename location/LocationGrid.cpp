// The terrain grid: building it, the per-vertex and per-cell derivations, the half-step grid
// nodes, the map edge pieces, and the lookups of the grid by index and position.
#include "location/LocationGrid.h"

#include <algorithm>
#include <cmath>

#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/ScriptDraw.h"
#include "graphics/TextureRegistry.h"
#include "location/Location.h"
#include "scene/BridgeModel.h"
#include "scene/MdlMesh.h"
#include "scene/SceneObject.h"

namespace {

// The unit face normal of (p, a, b), turned upwards (terrain faces never overhang).
Vector3 UpFaceNormal(const Vector3& p, const Vector3& a, const Vector3& b)
{
    // The order of a and b does not matter to callers, because the result is flipped upwards
    // below. A triangle without area has no direction and yields the zero vector, which adds
    // nothing to the sum in LocationVertex::ComputeNormal.
    Vector3 n = Vector3::Cross(a - p, b - p);
    if (!n.NormalizeSafe()) return Vector3();
    if (n.y < 0.0f) n = -n;
    return n;
}

// Zero is refused because the lookups divide positions by the cell size. Infinity and NaN fail the
// isfinite test.
bool FiniteSize(float s) { return std::isfinite(s) && s > 0.0f && s <= LocationGrid::kMaxCellSize; }

} // namespace

// ------------------------------------------------------------------ building

bool LocationGrid::AcceptsSize(int w, int h, float cellSizeX, float cellSizeZ, float heightFactor, std::string* why)
{
    // why may be null: the answer is the same, just without a message. The location file check
    // calls this function too, so a file's size and CreateGrid are held to the same limits.
    auto fail = [why](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    if (w < 1 || h < 1) return fail(FormatText("a grid of %d x %d cells has no ground", w, h));
    // The sides are compared first and the product is taken in 64 bits, so two large sides cannot
    // overflow into a small cell count.
    if (w > kMaxGridSide || h > kMaxGridSide || static_cast<long long>(w) * h > kMaxGridCells)
        return fail(FormatText("a grid of %d x %d cells is larger than %d x %d (at most %d cells)", w, h, kMaxGridSide,
                               kMaxGridSide, kMaxGridCells));
    // Unlike the cell sizes, the height factor may be zero or negative, as long as its magnitude
    // is at most 1000.
    if (!FiniteSize(cellSizeX) || !FiniteSize(cellSizeZ) || !std::isfinite(heightFactor) ||
        std::fabs(heightFactor) > 1000.0f)
        return fail(FormatText("cell size %g x %g with height factor %g", static_cast<double>(cellSizeX),
                               static_cast<double>(cellSizeZ), static_cast<double>(heightFactor)));
    return true;
}

// Builds the grid in order of dependence: cells and their links, vertices, normals, half-step
// nodes, cell floors and edge pieces, then sectors, clusters, walk grid and trees. Each stage
// reads what an earlier one stored, so moving a stage needs a check of what it uses. The new
// ground is flat at y 0, with each vertex on its base position.
bool Location::CreateGrid(int w, int h, float cellSizeX, float cellSizeZ, float heightFactor)
{
    if (w < 1 || h < 1) return false;
    std::string why;
    if (!LocationGrid::AcceptsSize(w, h, cellSizeX, cellSizeZ, heightFactor, &why)) {
        console.Printf("Location: %s; refused", why.c_str());
        return false;
    }
    // A refused size has returned by now, so the present location is given up only for a grid that
    // can be built. The cells and clusters below are appended and indexed from 0, which needs
    // their lists to be empty here.
    Clear();
    grid.w_ = w;
    grid.h_ = h;
    grid.cellSizeX_ = cellSizeX;
    grid.cellSizeZ_ = cellSizeZ;

    // The grid is centred on the origin: 4 cells of size 2 give x0 = -4, and the vertices run from
    // -4 to 4.
    const float x0 = -static_cast<float>(w) * cellSizeX / 2.0f;
    const float z0 = -static_cast<float>(h) * cellSizeZ / 2.0f;

    grid.cells.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int t = 0; t < h; ++t) {
        for (int u = 0; u < w; ++u) {
            auto cell = std::make_unique<LocationCell>();
            cell->owner = this;
            cell->dirty = true;
            // Corners run round the square, so 0 and 2 are opposite; the floor centre, the texture
            // coordinates and the height interpolation rely on this order. A row has w + 1
            // vertices: with w = 4, the cell at column 1, row 0 gets vertices 1, 2, 7 and 6.
            cell->corner[0] = t * (w + 1) + u;
            cell->corner[1] = t * (w + 1) + u + 1;
            cell->corner[2] = (t + 1) * (w + 1) + u + 1;
            cell->corner[3] = (t + 1) * (w + 1) + u;
            cell->column = u;
            cell->row = t;
            // The ground part keeps a plain pointer to its cell. The cell is held by unique_ptr,
            // so its address stays the same when the list of cells moves.
            cell->ground.cell = cell.get();
            grid.cells.push_back(std::move(cell));
        }
    }
    // A second pass, because right and down point at cells that the first loop had not yet made.
    // On the border the link is not set here.
    for (auto& cell : grid.cells) {
        const int u = cell->column, t = cell->row;
        if (u > 0) cell->left = grid.cells[static_cast<std::size_t>(t * w + u - 1)].get();
        if (u < w - 1) cell->right = grid.cells[static_cast<std::size_t>(t * w + u + 1)].get();
        if (t > 0) cell->up = grid.cells[static_cast<std::size_t>((t - 1) * w + u)].get();
        if (t < h - 1) cell->down = grid.cells[static_cast<std::size_t>((t + 1) * w + u)].get();
    }

    grid.vertices.resize(static_cast<std::size_t>(w + 1) * static_cast<std::size_t>(h + 1));
    for (int t = 0; t <= h; ++t) {
        for (int u = 0; u <= w; ++u) {
            LocationVertex& v = grid.vertices[static_cast<std::size_t>(t * (w + 1) + u)];
            v.owner = this;
            v.column = u;
            v.row = t;
            v.basePosition.Set(static_cast<float>(u) * cellSizeX + x0, 0.0f, static_cast<float>(t) * cellSizeZ + z0);
            v.position = v.basePosition;
            v.terrainCode = 1;
            // Vertex neighbours are indices into grid.vertices, with -1 beyond the border;
            // ComputeNormal turns a negative index into "no neighbour".
            v.left = u >= 1 ? t * (w + 1) + u - 1 : -1;
            v.right = u < w ? t * (w + 1) + u + 1 : -1;
            v.up = t >= 1 ? (t - 1) * (w + 1) + u : -1;
            v.down = t < h ? (t + 1) * (w + 1) + u : -1;
        }
    }
    // The first vertex has the lowest x and z and the last the highest, so these two span the
    // grid. The position lookups measure from boundsMin.
    grid.boundsMin = grid.vertices.front().position;
    grid.boundsMax = grid.vertices.back().position;
    // The height of one level follows from the mean cell side: sides 2 and 4 with factor 0.5 give
    // 3 * 0.5 = 1.5.
    grid.heightStep_ = (cellSizeX + cellSizeZ) / 2.0f * heightFactor;
    // Runs after the loop above, since a normal reads the positions of up to eight vertices around
    // it.
    for (LocationVertex& v : grid.vertices) v.ComputeNormal();

    // Nodes lie half a cell apart, so 4 columns of cells have 9 columns of nodes. Even column and
    // row is a vertex, one odd number the middle of a cell side, both odd the centre of a cell.
    grid.gridNodes.resize(static_cast<std::size_t>(2 * w + 1) * static_cast<std::size_t>(2 * h + 1));
    for (int r = 0; r <= 2 * h; ++r) {
        for (int c = 0; c <= 2 * w; ++c) {
            HalfGridNode& node = grid.gridNodes[static_cast<std::size_t>(r * (2 * w + 1) + c)];
            node.owner = this;
            node.column = c;
            node.row = r;
            node.Update(false);
        }
    }

    for (auto& cell : grid.cells) {
        // Sets the floor corners that the centre below is taken from, so it has to come first.
        cell->UpdateFromCorners();
        const int u = cell->column, t = cell->row;
        // Only border cells get an edge piece. The two signs passed on tell which border the cell
        // touches on x and on z; both are nonzero at a corner of the map.
        if (u == 0 || u == w - 1 || t == 0 || t == h - 1) {
            const Vector3 centre = cell->floor[0] + (cell->floor[2] - cell->floor[0]) * 0.5f;
            cell->edgePiece = std::make_unique<MapEdgePiece>();
            cell->edgePiece->Build(centre, u == 0 ? -1 : (u == w - 1 ? 1 : 0), t == 0 ? -1 : (t == h - 1 ? 1 : 0),
                                   this);
        }
    }

    // A sector covers 3 x 3 cells, and the division rounds up so that left-over cells get one too:
    // 7 columns give (7 + 2) / 3 = 3 sectors, the last one reaching past the ground.
    grid.sectorColumns = (w + 2) / 3;
    grid.sectorRows = (h + 2) / 3;
    grid.sectors.resize(static_cast<std::size_t>(grid.sectorColumns) * static_cast<std::size_t>(grid.sectorRows));
    grid.clusters.reserve(grid.sectors.size());
    for (int t = 0; t < grid.sectorRows; ++t) {
        for (int u = 0; u < grid.sectorColumns; ++u) {
            ObjectSector& s = grid.sectors[static_cast<std::size_t>(t * grid.sectorColumns + u)];
            s.minX = x0 + 3.0f * static_cast<float>(u) * cellSizeX;
            s.maxX = s.minX + 3.0f * cellSizeX;
            s.minZ = z0 + 3.0f * static_cast<float>(t) * cellSizeZ;
            s.maxZ = s.minZ + 3.0f * cellSizeZ;
            s.column = u;
            s.row = t;
            // Clusters are made in the same order and with the same bounds as the sectors, so one
            // index serves both lists. ClusterAt, ClusterRange and BuildTrees depend on that.
            auto cluster = std::make_unique<ObjectCluster>();
            cluster->minX = s.minX;
            cluster->maxX = s.maxX;
            cluster->minZ = s.minZ;
            cluster->maxZ = s.maxZ;
            cluster->boxMin.Set(s.minX, 0.0f, s.minZ);
            cluster->boxMax.Set(s.maxX, 0.0f, s.maxZ);
            cluster->column = u;
            cluster->row = t;
            cluster->owner = this;
            grid.clusters.push_back(std::move(cluster));
        }
    }

    walkGrid.Create(w, h, x0, z0, cellSizeX, cellSizeZ);
    // Comes after the cells and clusters, whose addresses the trees are given.
    BuildTrees();
    viewChanged = true;
    return true;
}

void Location::BuildTrees()
{
    // Three trees over two layouts: clusters by sector column and row, then cells and the ground
    // parts inside those cells by cell column and row. The callbacks hand out plain pointers to
    // objects that the grid's lists own, so the trees have to be built anew when those objects are
    // replaced.
    BuildSpatialTree(
        grid.clusterTree, grid.sectorColumns, grid.sectorRows,
        [this](int u, int t) { return grid.clusters[static_cast<std::size_t>(t * grid.sectorColumns + u)].get(); },
        grid.clusterNodes, this);
    BuildSpatialTree(
        grid.terrainTree, grid.w_, grid.h_,
        [this](int u, int t) { return grid.cells[static_cast<std::size_t>(t * grid.w_ + u)].get(); }, grid.terrainNodes,
        this);
    BuildSpatialTree(
        grid.surfaceTree, grid.w_, grid.h_,
        [this](int u, int t) { return &grid.cells[static_cast<std::size_t>(t * grid.w_ + u)]->ground; },
        grid.surfaceNodes, this);
}

namespace {

// A cell whose corners moved: its floor, its tree box and its cell model's geometry.
void RefreshCell(LocationCell& cell, const std::vector<LocationVertex>& vertices)
{
    // Has to run before the model part, which builds on the floor corners set here.
    cell.UpdateFromCorners();
    cell.MarkChanged();
    if (cell.model) {
        Vector3 c[4], n[4];
        for (int k = 0; k < 4; ++k) {
            c[k] = cell.floor[k];
            // The vertex normals are taken as they stand, so a caller that moved vertices runs
            // ComputeNormal on them before refreshing the cells.
            n[k] = vertices[static_cast<std::size_t>(cell.corner[k])].normal;
        }
        cell.model->BuildGeometry(c, n);
    }
}

} // namespace

// Brings up to date what depends on one vertex's height: the node on it with the eight around it,
// and the up to four cells that share it. Vertex column 2, row 1 touches node columns 3 to 5 and
// rows 1 to 3, and cell columns 1 to 2 and rows 0 to 1. The lookups give null beyond the border,
// so border vertices need no case of their own. measureHeights is handed on to
// HalfGridNode::Update.
void Location::RefreshCellsAroundVertex(int vertexIndex, bool measureHeights)
{
    LocationVertex* v = grid.Vertex(vertexIndex);
    if (!v) return;
    for (int r = 2 * v->row - 1; r <= 2 * v->row + 1; ++r)
        for (int c = 2 * v->column - 1; c <= 2 * v->column + 1; ++c)
            if (HalfGridNode* node = grid.NodeAtColumnRow(c, r)) node->Update(measureHeights);
    for (int t = v->row - 1; t <= v->row; ++t)
        for (int u = v->column - 1; u <= v->column; ++u)
            if (LocationCell* cell = grid.CellAtColumnRow(u, t)) RefreshCell(*cell, grid.vertices);
}

// The same work for many vertices. Neighbouring vertices share nodes and cells, so these are first
// marked and then refreshed once each, instead of once for every vertex that touches them. Unknown
// indices are skipped and duplicates cost no second refresh.
void Location::RefreshCellsAroundVertices(const std::vector<int>& vertexIndices)
{
    std::vector<bool> nodeDue(grid.gridNodes.size()), cellDue(grid.cells.size());
    for (int index : vertexIndices) {
        const LocationVertex* v = grid.Vertex(index);
        if (!v) continue;
        for (int r = 2 * v->row - 1; r <= 2 * v->row + 1; ++r)
            for (int c = 2 * v->column - 1; c <= 2 * v->column + 1; ++c)
                if (const HalfGridNode* node = grid.NodeAtColumnRow(c, r))
                    nodeDue[static_cast<std::size_t>(node - grid.gridNodes.data())] = true;
        for (int t = v->row - 1; t <= v->row; ++t)
            for (int u = v->column - 1; u <= v->column; ++u)
                if (u >= 0 && u < grid.w_ && t >= 0 && t < grid.h_)
                    cellDue[static_cast<std::size_t>(t * grid.w_ + u)] = true;
    }
    // Here nodes always move their anchored objects with the ground; measuring heights is left to
    // the single-vertex variant.
    for (std::size_t i = 0; i < grid.gridNodes.size(); ++i)
        if (nodeDue[i]) grid.gridNodes[i].Update(false);
    for (std::size_t i = 0; i < grid.cells.size(); ++i)
        if (cellDue[i]) RefreshCell(*grid.cells[i], grid.vertices);
}

// ------------------------------------------------------------------ lookups

LocationVertex* LocationGrid::Vertex(int index)
{
    return index >= 0 && index < VertexCount() ? &vertices[static_cast<std::size_t>(index)] : nullptr;
}

LocationVertex* LocationGrid::VertexAt(int column, int row)
{
    // Column w_ and row h_ are valid, since a grid has one more vertex than cells along each side.
    // CellAtColumnRow stops one earlier.
    if (column < 0 || column > w_ || row < 0 || row > h_) return nullptr;
    return &vertices[static_cast<std::size_t>(row * (w_ + 1) + column)];
}

LocationCell* LocationGrid::Cell(int index)
{
    return index >= 0 && index < CellCount() ? cells[static_cast<std::size_t>(index)].get() : nullptr;
}

HalfGridNode* LocationGrid::Node(int index)
{
    return index >= 0 && index < static_cast<int>(gridNodes.size()) ? &gridNodes[static_cast<std::size_t>(index)]
                                                                    : nullptr;
}

HalfGridNode* LocationGrid::NodeAtColumnRow(int column, int row)
{
    // Ends included: node columns run from 0 to 2 * w_, the last one lying on the far border.
    if (column < 0 || column > 2 * w_ || row < 0 || row > 2 * h_) return nullptr;
    return &gridNodes[static_cast<std::size_t>(row * (2 * w_ + 1) + column)];
}

// ------------------------------------------------------------------ positions

namespace {

// (value - origin) / size truncated toward zero, kept inside the int range (a coordinate that is
// not a number or lies far outside gives a column far outside the grid).
int TruncatedIndex(float value, float origin, float size)
{
    // Computed in double and bounded before the cast, because converting a value outside the int
    // range, or NaN, is undefined. The negated comparison below is true for NaN, which so takes
    // the far negative index.
    const double f = (static_cast<double>(value) - origin) / size;
    if (!(f > -1.0e9)) return -1000000000;
    if (f > 1.0e9) return 1000000000;
    return static_cast<int>(f);
}

} // namespace

// Gives the cell index, or -1 outside the grid. column and row, where asked for, are filled in
// either case, so a caller can see on which side a position lies. A position exactly on the high
// border gives column w_ or row h_ and belongs to no cell.
int LocationGrid::CellIndexAt(float x, float z, int* column, int* row) const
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

LocationCell* LocationGrid::CellAt(float x, float z) { return Cell(CellIndexAt(x, z, nullptr, nullptr)); }

LocationCell* LocationGrid::CellAtColumnRow(int column, int row)
{
    if (column < 0 || column >= w_ || row < 0 || row >= h_) return nullptr;
    return cells[static_cast<std::size_t>(row * w_ + column)].get();
}

ObjectSector* LocationGrid::SectorAt(float x, float z)
{
    int c = 0, r = 0;
    return SectorIndexAt(x, z, c, r) ? &sectors[static_cast<std::size_t>(r * sectorColumns + c)] : nullptr;
}

// column and row are written only on success. A sector spans three cells, so with cells of size 2
// and a low border of -8, x = 0 gives 8 / 6, column 1.
bool LocationGrid::SectorIndexAt(float x, float z, int& column, int& row) const
{
    if (sectorColumns < 1) return false;
    const int c = TruncatedIndex(x, boundsMin.x, 3.0f * cellSizeX_);
    const int r = TruncatedIndex(z, boundsMin.z, 3.0f * cellSizeZ_);
    if (c < 0 || c >= sectorColumns || r < 0 || r >= sectorRows) return false;
    column = c;
    row = r;
    return true;
}

ObjectCluster* LocationGrid::ClusterAt(float x, float z)
{
    if (sectorColumns < 1) return nullptr;
    const int c = TruncatedIndex(x, boundsMin.x, 3.0f * cellSizeX_);
    const int r = TruncatedIndex(z, boundsMin.z, 3.0f * cellSizeZ_);
    if (c < 0 || c >= sectorColumns || r < 0 || r >= sectorRows) return nullptr;
    return clusters[static_cast<std::size_t>(r * sectorColumns + c)].get();
}

bool LocationGrid::GridNodeAt(float x, float z, int& column, int& row) const
{
    if (w_ < 1 || h_ < 1) return false;
    auto nearest = [](double f) -> long long {
        // Values that cannot be converted to an integer come out as -1, which the range test below
        // refuses.
        if (!std::isfinite(f) || std::fabs(f) > 1.0e9) return -1;
        const double lo = std::floor(f), hi = std::ceil(f);
        // A tie goes to the lower node: 2.5 becomes 2.
        return static_cast<long long>(f - lo <= hi - f ? lo : hi);
    };
    const long long c = nearest((static_cast<double>(x) - boundsMin.x) / (cellSizeX_ * 0.5));
    const long long r = nearest((static_cast<double>(z) - boundsMin.z) / (cellSizeZ_ * 0.5));
    if (c < 0 || c > 2 * w_ || r < 0 || r > 2 * h_) return false;
    column = static_cast<int>(c);
    row = static_cast<int>(r);
    return true;
}

HalfGridNode* LocationGrid::NodeAt(float x, float z)
{
    int c = 0, r = 0;
    return GridNodeAt(x, z, c, r) ? NodeAtColumnRow(c, r) : nullptr;
}

Vector3 LocationGrid::GridNodePosition(int column, int row) const
{
    if (column < 0 || column > 2 * w_ || row < 0 || row > 2 * h_) return Vector3();
    return gridNodes[static_cast<std::size_t>(row * (2 * w_ + 1) + column)].position;
}

namespace {

// Turns a box into the columns and rows it touches, for cells and sectors alike. With bounds -4 to
// 4 and size 2, a box from -1 to 1 gives 3 / 2 = 1 and 5 / 2 = 2, so columns 1 to 2.
bool RangeOf(const LocationGrid& loc, float minX, float minZ, float maxX, float maxZ, float sizeX, float sizeZ,
             int columns, int rows, LocationGrid::GridRange* out)
{
    if (columns < 1 || rows < 1) return false;
    // The comparisons are negated so that a NaN edge is refused as well. A box that just touches
    // the border passes.
    if (!(minX <= loc.boundsMax.x) || !(minZ <= loc.boundsMax.z) || !(maxX >= loc.boundsMin.x) ||
        !(maxZ >= loc.boundsMin.z))
        return false;
    // Pulls the edges slightly inside the bounds, so that an edge on the high border falls in the
    // last column and not one past it. KeepSpan allows for this 0.001 in its margin.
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
    // A box given with its low side columns beyond its high side counts as no range, although *out
    // is filled by then.
    return out->firstColumn <= out->lastColumn && out->firstRow <= out->lastRow;
}

// The interval of centres along one axis: the box's low edge (centre - reach) inside the first
// column's span, its high edge inside the last one's, every edge a margin inside the bounds.
void KeepSpan(float origin, float limit, float size, int first, int last, int count, float reach, float& lo, float& hi)
{
    // Low above high is the empty interval: no centre lies in it. It stays the answer for a range
    // outside the grid and for a negative or NaN reach.
    lo = 1.0f;
    hi = 0.0f;
    if (first < 0 || last < first || last >= count || !(reach >= 0.0f)) return;
    // Every value the range and this area are computed from is at most the largest magnitude
    // below; each of the few float steps of either rounds by at most 2^-24 of it. A margin of
    // 2^-14 of it is far above their sum, and at least 0.002 is above the 0.001 the range clamps
    // by inside the bounds. (A wider margin would only send an object near an edge back to the
    // full comparison for more frames.)
    const float magnitude = std::fabs(origin) + std::fabs(limit) + size + reach;
    const float margin = std::max(magnitude * (1.0f / 16384.0f), 0.002f);
    auto spanLo = [&](int i) { return std::max(origin + static_cast<float>(i) * size, origin) + margin; };
    // The limit matters for the last sector, which may reach past the ground; RangeOf cuts boxes
    // off at the bounds, so the span ends there too.
    auto spanHi = [&](int i) { return std::min(origin + static_cast<float>(i + 1) * size, limit) - margin; };
    // Both conditions on the centre must hold, hence the larger low end and the smaller high end.
    // With bounds -4 to 4, size 2, columns 1 to 2 and reach 1, the margin is 0.002 and the result
    // is -0.998 to 0.998: a centre at 0.9 spans -0.1 to 1.9, still columns 1 and 2.
    lo = std::max(spanLo(first) + reach, spanLo(last) - reach);
    hi = std::min(spanHi(first) + reach, spanHi(last) - reach);
    // An overflowed end would make the interval look endless, so it becomes the empty one.
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        lo = 1.0f;
        hi = 0.0f;
    }
}

// The axes are worked out apart from each other. A centre keeps its range while it is inside both
// intervals, so one empty axis empties the whole area.
LocationGrid::KeepArea KeepAreaOf(const LocationGrid& grid, const LocationGrid::GridRange& r, float sizeX, float sizeZ,
                                  int columns, int rows, float reach)
{
    LocationGrid::KeepArea area;
    KeepSpan(grid.boundsMin.x, grid.boundsMax.x, sizeX, r.firstColumn, r.lastColumn, columns, reach, area.minX,
             area.maxX);
    KeepSpan(grid.boundsMin.z, grid.boundsMax.z, sizeZ, r.firstRow, r.lastRow, rows, reach, area.minZ, area.maxZ);
    return area;
}

} // namespace

// range has to come from CellRange for a box reaching the same distance to both sides on x and z;
// a sector range goes to SectorKeepArea, since the column size differs.
LocationGrid::KeepArea LocationGrid::CellKeepArea(const GridRange& range, float reach) const
{
    return KeepAreaOf(*this, range, cellSizeX_, cellSizeZ_, w_, h_, reach);
}

LocationGrid::KeepArea LocationGrid::SectorKeepArea(const GridRange& range, float reach) const
{
    return KeepAreaOf(*this, range, 3.0f * cellSizeX_, 3.0f * cellSizeZ_, sectorColumns, sectorRows, reach);
}

bool LocationGrid::CellRange(float minX, float minZ, float maxX, float maxZ, LocationGrid::GridRange* out) const
{
    return RangeOf(*this, minX, minZ, maxX, maxZ, cellSizeX_, cellSizeZ_, w_, h_, out);
}

bool LocationGrid::SectorRange(float minX, float minZ, float maxX, float maxZ, LocationGrid::GridRange* out) const
{
    return RangeOf(*this, minX, minZ, maxX, maxZ, 3.0f * cellSizeX_, 3.0f * cellSizeZ_, sectorColumns, sectorRows, out);
}

bool LocationGrid::ClusterRange(float minX, float minZ, float maxX, float maxZ, LocationGrid::GridRange* out) const
{
    return SectorRange(minX, minZ, maxX, maxZ, out);
}

// Blends the four corner heights by the position's share of the cell. fx grows from corner 0 to
// corner 1, while fz is 1 on the side of corners 0 and 1 and 0 on the side of 2 and 3. With
// heights 0, 2, 2, 0 and fx = 0.25 the result is 0.5 for any fz. Without a cell the answer is 0.
float LocationGrid::InterpolateHeight(const LocationCell* cell, float x, float z) const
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

// Outside the grid CellAt finds no cell, so the height is 0, which cannot be told from ground at
// height 0.
float LocationGrid::TerrainHeightAt(float x, float z) { return InterpolateHeight(CellAt(x, z), x, z); }

// The reverse of row * (w_ + 1) + column: with w_ = 4, index 7 is column 2, row 1. The index is
// not checked here and the answer is true in each case, so the caller passes a valid one.
bool LocationGrid::VertexCoords(int vertexIndex, int* column, int* row) const
{
    const int stride = w_ + 1;
    if (column) *column = vertexIndex % stride;
    if (row) *row = vertexIndex / stride;
    return true;
}

bool LocationGrid::GridNodeCoords(int nodeIndex, int* column, int* row) const
{
    const int stride = 2 * w_ + 1;
    if (column) *column = nodeIndex % stride;
    if (row) *row = nodeIndex / stride;
    return true;
}

// ------------------------------------------------------------------ vertices

void LocationVertex::UpdatePosition()
{
    if (!owner) return;
    const float step = owner->grid.HeightStep();
    float y = static_cast<float>(level) * step + basePosition.y;
    // Sub-steps add part of a level: 2 adds half a step and 3 three quarters. Level 2 with step
    // 1.5 and sub-step 2 stands 3.75 above its base.
    if (subStep == 2) y += 0.5f * step;
    if (subStep == 3) y += 0.75f * step;
    position.Set(basePosition.x, y, basePosition.z);
    const Vector3& d = owner->environment.lightDirection;
    // Follows the light through the vertex to the plane y = 0; ComputeLight looks for objects at
    // that point. Level light never meets the plane, and a vertex at height 0 is already on it, so
    // both keep their own x and z. With y = 10 and light (0.6, -0.8, 0), s is 12.5 and the point
    // shifts by 7.5 along x.
    if (d.y == 0.0f || y == 0.0f) {
        shadowX = position.x;
        shadowZ = position.z;
    } else {
        const float s = -y / d.y;
        shadowX = position.x + s * d.x;
        shadowZ = position.z + s * d.z;
    }
}

// Averages the faces around the vertex and derives its light factor and colour. Diagonal
// neighbours count too, so moving one vertex changes the normals of up to eight others, and their
// positions have to be final before this runs.
void LocationVertex::ComputeNormal()
{
    if (!owner) return;
    const std::vector<LocationVertex>& v = owner->grid.vertices;
    auto at = [&](int i) -> const LocationVertex* { return i >= 0 ? &v[static_cast<std::size_t>(i)] : nullptr; };
    const LocationVertex* l = at(left);
    const LocationVertex* u = at(up);
    const LocationVertex* r = at(right);
    const LocationVertex* d = at(down);
    // Quadrants between consecutive direct neighbours with the diagonal vertex between them.
    struct Quadrant {
        const LocationVertex* a;
        const LocationVertex* b;
        const LocationVertex* diagonal;
    };
    const Quadrant quadrants[4] = {
        {l, u, u ? at(u->left) : nullptr},
        {u, r, u ? at(u->right) : nullptr},
        {r, d, d ? at(d->right) : nullptr},
        {d, l, d ? at(d->left) : nullptr},
    };
    Vector3 sum;
    int count = 0;
    for (const Quadrant& q : quadrants) {
        // On the border some quadrants lack a vertex and are left out: a corner of the grid uses
        // one quadrant, a side two, the inside four.
        if (!q.a || !q.b || !q.diagonal) continue;
        sum += UpFaceNormal(position, q.a->position, q.diagonal->position);
        sum += UpFaceNormal(position, q.diagonal->position, q.b->position);
        count += 2;
    }
    if (count > 0) sum *= 1.0f / static_cast<float>(count);
    // When the faces give no direction the normal points straight up, so that the light factor has
    // a unit vector to work with.
    if (!sum.NormalizeSafe()) sum.Set(0.0f, 1.0f, 0.0f);
    normal = sum;
    lightFactor = AngleBlendFactor(normal, owner->environment.lightDirection, 0.3f, 1.0f);
    UpdateColour();
}

void LocationVertex::ComputeLight(const Vector3& lightDirection, float shadowValue)
{
    if (!owner) return;
    // With shadowValue 0 no objects are gathered and the ray is tested without an object list.
    // Otherwise the list comes from a box shrunk to the point shadowX, shadowZ, which
    // UpdatePosition must have set for the vertex's present height.
    if (shadowValue == 0.0f) {
        shadowFactor = ShadowRayFactor(position, lightDirection, 0.0f, nullptr, nullptr, 0.1f);
    } else {
        std::vector<SceneObject*> objects;
        owner->CollectSceneObjectsInBox(objects, shadowX, shadowZ, shadowX, shadowZ);
        shadowFactor = ShadowRayFactor(position, lightDirection, shadowValue, nullptr, &objects, 0.1f);
    }
    UpdateColour();
}

void LocationVertex::UpdateColour()
{
    if (!owner) return;
    // The darker of the two factors counts, but never below the ambient floor: light 0.8 and
    // shadow 0.5 give 0.5 with a floor of 0.3, and 0.6 with a floor of 0.6.
    const float l = std::max(owner->environment.ambientFloor, std::min(lightFactor, shadowFactor));
    colour =
        PackColor(l * owner->environment.lightR, l * owner->environment.lightG, l * owner->environment.lightB, 1.0f);
}

void LocationVertex::UpdateForcedGroundType()
{
    forcedCode = 0;
    if (!owner) return;
    // Looks at the up to four cells sharing the vertex and takes the first nonzero code. The left
    // column comes before the right and the upper row before the lower, and this order decides
    // when several models force a code.
    for (int u = column - 1; u <= column; ++u) {
        for (int t = row - 1; t <= row; ++t) {
            const LocationCell* cell = owner->grid.CellAtColumnRow(u, t);
            if (cell && cell->model && cell->model->entry && cell->model->entry->forcedCode != 0) {
                forcedCode = cell->model->entry->forcedCode;
                return;
            }
        }
    }
}

// ------------------------------------------------------------------ cells

void LocationCell::UpdateFromCorners()
{
    if (!owner) return;
    const LocationVertex* v[4];
    for (int k = 0; k < 4; ++k) v[k] = owner->grid.Vertex(corner[k]);
    if (!v[0] || !v[1] || !v[2] || !v[3]) return;
    // The floor is flat at the lowest corner's level, not the sloped ground itself: levels 2, 3, 2
    // and 4 with step 1.5 put it 3 above the base. Sub-steps do not enter here.
    lowestLevel = highestLevel = v[0]->level;
    for (int k = 1; k < 4; ++k) {
        lowestLevel = std::min(lowestLevel, v[k]->level);
        highestLevel = std::max(highestLevel, v[k]->level);
    }
    const float step = owner->grid.HeightStep();
    for (int k = 0; k < 4; ++k)
        floor[k].Set(v[k]->basePosition.x, v[k]->basePosition.y + static_cast<float>(lowestLevel) * step,
                     v[k]->basePosition.z);
    // The water is placed relative to the floor and lowestLevel, so it follows once both are set.
    UpdateWaterSurface();
}

void LocationCell::UpdateWaterSurface()
{
    if (!owner) return;
    // Taking lowestLevel off again makes the surface independent of the ground: it ends up 0.3 of
    // a step above waterLevel. Water level 3 over lowest level 1 with step 2 gives a lift of 4.6.
    // Call this again after changing waterLevel.
    const float lift =
        (static_cast<float>(waterLevel) - static_cast<float>(lowestLevel) + 0.3f) * owner->grid.HeightStep();
    for (int k = 0; k < 4; ++k) water[k].Set(floor[k].x, floor[k].y + lift, floor[k].z);
}

void LocationCell::SetLayerUV(int layer, int orientation)
{
    if (layer < 0 || layer > 3) return;
    static const float kBase[4][2] = {{kUvLow, kUvLow}, {kUvHigh, kUvLow}, {kUvHigh, kUvHigh}, {kUvLow, kUvHigh}};
    // An orientation outside 1 to 3 counts as unturned. Each step shifts the texture corners by
    // one: with 1, cell corner 0 takes the second pair and corner 3 wraps round to the first.
    const int k = orientation >= 1 && orientation <= 3 ? orientation : 0;
    for (int i = 0; i < 4; ++i) {
        layerUV[layer][2 * i] = kBase[(i + k) % 4][0];
        layerUV[layer][2 * i + 1] = kBase[(i + k) % 4][1];
    }
}

void LocationCell::SetModel(const CellModelEntry* entry, int orientation, bool retextureNeighbours)
{
    // The old model goes first, so a null entry, or one without a model file, simply clears the
    // cell. The new model is set up on the current floor and vertex normals, which have to be up
    // to date.
    model.reset();
    if (!entry || entry->modelFile.empty()) {
        modelMarker.SetTexture(nullptr);
    } else if (owner) {
        model = std::make_unique<CellModel>();
        model->location = owner;
        Vector3 n[4];
        for (int k = 0; k < 4; ++k) n[k] = owner->grid.vertices[static_cast<std::size_t>(corner[k])].normal;
        model->Setup(entry, orientation, floor, n);
        if (entry->mapTexture && modelMarker.SetTexture(entry->mapTexture->c_str())) {
            const Vector3 middle = floor[0] + (floor[2] - floor[0]) * 0.5f;
            modelMarker.Build(middle, static_cast<float>(orientation) * -90.0f - 90.0f, 1.0f, owner);
        } else {
            modelMarker.SetTexture(nullptr);
        }
    }
    // A model may reach beyond the cell's square, and a height refresh keeps the box's x and z:
    // the whole box is rebuilt, or rays and the view test would miss what stands outside it.
    MarkDirty();
    if (!owner) return;
    // The corners read their forced code from the models of the cells around them, so this has to
    // follow the change of model, also when the model was removed.
    for (int k = 0; k < 4; ++k)
        if (LocationVertex* v = owner->grid.Vertex(corner[k])) v->UpdateForcedGroundType();
    if (retextureNeighbours) {
        // The corners just updated are shared with the eight cells around, so their textures are
        // refreshed along with this cell's own.
        for (int t = row - 1; t <= row + 1; ++t)
            for (int u = column - 1; u <= column + 1; ++u)
                if (LocationCell* c = owner->grid.CellAtColumnRow(u, t))
                    owner->RefreshCellTextures(c->Index(), 0, false);
    }
}

std::int32_t LocationCell::Index() const { return owner ? row * owner->grid.Width() + column : -1; }

Vector3 LocationCell::CornerPosition(int k) const
{
    return owner ? owner->grid.vertices[static_cast<std::size_t>(corner[k])].position : Vector3();
}

const HalfGridNode* LocationCell::NodeAround(int dc, int dr) const
{
    // Offsets count half cells from corner 0: (1, 1) is the cell's centre and (2, 2) its opposite
    // corner. For column 3, dc = 1 gives node column 7.
    return owner ? owner->grid.NodeAtColumnRow(2 * column + dc, 2 * row + dr) : nullptr;
}

// ------------------------------------------------------------------ half-step grid

void HalfGridNode::Update(bool measureHeights)
{
    if (!owner) return;
    Vector3 sum;
    int n = 0;
    // An even index lies on one vertex line, an odd one between two, so the loops visit one, two
    // or four vertices. Node column 3, row 2 averages vertices (1, 1) and (2, 1).
    for (int r = row / 2; r <= row / 2 + row % 2; ++r) {
        for (int c = column / 2; c <= column / 2 + column % 2; ++c) {
            if (const LocationVertex* v = owner->grid.VertexAt(c, r)) {
                sum += v->position;
                ++n;
            }
        }
    }
    if (n > 0) position = sum * (1.0f / static_cast<float>(n));
    for (SceneObject* o : anchor) {
        if (!o) continue;
        // Measuring leaves the object where it is and notes its height above the node; otherwise
        // that height is kept and the object moves with the ground. An object at 7 over a node at
        // 5 gets addY 2, and stands at 8 once the node rises to 6. position has to be new by now
        // for either.
        if (measureHeights)
            o->addY = o->GetPosition().y - position.y;
        else
            o->PlaceAt(Vector3(position.x, position.y + o->addY, position.z));
    }
    // The terrain under an anchored bridge changed: its pillars are stacked anew. Not while a
    // file is read: its pillars are read with it, and the reader still owns them.
    if (bridge && bridge->deck && !(owner && owner->ReadingFile())) bridge->Place(*this, bridge->deck->GetPosition().y);
}

void HalfGridNode::ClearSlots()
{
    // Just forgets the pointers; the objects themselves are neither moved nor deleted.
    for (SceneObject*& o : anchor) o = nullptr;
    for (SceneObject*& o : cover) o = nullptr;
    bridge = nullptr;
}

// Takes the first free slot and answers false when none is left. Duplicates are not looked for: an
// object added twice holds two slots, and RemoveAnchored frees one of them per call. The cover
// slots work the same way.
bool HalfGridNode::AddAnchored(SceneObject* object)
{
    for (SceneObject*& o : anchor)
        if (!o) {
            o = object;
            return true;
        }
    return false;
}

bool HalfGridNode::RemoveAnchored(SceneObject* object)
{
    for (SceneObject*& o : anchor)
        if (o == object) {
            o = nullptr;
            return true;
        }
    return false;
}

bool HalfGridNode::HasFreeAnchorSlot() const
{
    return std::any_of(std::begin(anchor), std::end(anchor), [](const SceneObject* o) { return !o; });
}

bool HalfGridNode::HasAnchored() const
{
    return std::any_of(std::begin(anchor), std::end(anchor), [](const SceneObject* o) { return o != nullptr; });
}

bool HalfGridNode::AddCover(SceneObject* object)
{
    for (SceneObject*& o : cover)
        if (!o) {
            o = object;
            return true;
        }
    return false;
}

bool HalfGridNode::RemoveCover(SceneObject* object)
{
    for (SceneObject*& o : cover)
        if (o == object) {
            o = nullptr;
            return true;
        }
    return false;
}

bool HalfGridNode::HasFreeCoverSlot() const
{
    return std::any_of(std::begin(cover), std::end(cover), [](const SceneObject* o) { return !o; });
}

bool HalfGridNode::IsCoveredBy(const SceneObject* object) const
{
    // With a null object the question becomes whether anything at all covers the node.
    for (const SceneObject* o : cover)
        if (o && (!object || o == object)) return true;
    return false;
}

bool HalfGridNode::BlocksGround() const
{
    // One covering object that clears the ground path is enough; BlocksDeck asks the same for the
    // path over a bridge, so a node may block one and leave the other open.
    for (const SceneObject* o : cover)
        if (o && o->ClearsGroundPath()) return true;
    return false;
}

bool HalfGridNode::BlocksDeck() const
{
    for (const SceneObject* o : cover)
        if (o && o->ClearsBridgePath()) return true;
    return false;
}

// ------------------------------------------------------------------ map edge pieces

void MapEdgePiece::Build(const Vector3& centre, int a, int b, Location* location)
{
    owner = location;
    if (a != 0 && b != 0) {
        // Keeps the address of the location's texture field, not the texture, so Draw uses
        // whatever the location holds at that time. The location has to outlive the piece.
        textureSlot = &location->mapCornerTexture;
        angle = a < 0 && b < 0 ? 180.0f : (b < 0 ? -90.0f : (a < 0 ? 90.0f : 0.0f));
    } else {
        textureSlot = &location->mapEdgeTexture;
        // The angle points out of the map: 180 is towards low x, -90 low z, 90 high z and 0 high
        // x. Corner pieces turn in the same quarter steps, each facing one of its two outer sides.
        angle = a < 0 ? 180.0f : (b < 0 ? -90.0f : (b > 0 ? 90.0f : 0.0f));
    }
    const float s = location->grid.CellSizeX();
    auto dir = [](float degrees) {
        const float r = DegToRad(degrees);
        return Vector3(std::cos(r), 0.0f, std::sin(r));
    };
    const Vector3 c(centre.x, 0.0f, centre.z);
    // q is the middle of the outward side, and the corners go round the square from there. With s
    // = 2, angle 0 and the centre at the origin they are (1, -1), (1, 1), (-1, 1) and (-1, -1) in
    // x and z, at y 0.
    const Vector3 q = c + dir(angle) * (s / 2.0f);
    corners[0] = q + dir(angle - 90.0f) * (s / 2.0f);
    corners[1] = corners[0] + dir(angle + 90.0f) * s;
    corners[2] = corners[1] + dir(angle + 180.0f) * s;
    corners[3] = corners[2] + dir(angle + 270.0f) * s;
}

void MapEdgePiece::Draw() const
{
    // HasTexture is asked first because the slot is dereferenced below.
    if (!HasTexture() || !shown || !renderDevice) return;
    renderDevice->SetTexture(0, (*textureSlot)->handle);
    DrawPrimQuadFlat(corners, kMapTint);
}
