// Water in cells: flooding and draining connected cells, and the shore wave generators along the
// water's edge.
#include <algorithm>

#include "location/Location.h"

// The location owns the generator through waveGenerators; the returned pointer survives growth of
// that vector, since only the unique_ptr moves. No attachment is set here, and the attachment is
// what RebuildShoreWaves goes by when it picks generators to delete.
WaveGenerator* Location::AddWaveGenerator(const Vector3& position, const Vector3& direction)
{
    auto g = std::make_unique<WaveGenerator>();
    g->direction = direction;
    g->ownPosition = position;
    g->location = this;
    g->UpdateBox();
    waveGenerators.push_back(std::move(g));
    return waveGenerators.back().get();
}

// Destroys the generator, so the caller's pointer is dead afterwards. A pointer that is not in
// waveGenerators is only compared, not dereferenced, and nothing changes.
void Location::RemoveWaveGenerator(WaveGenerator* generator)
{
    auto it = std::find_if(waveGenerators.begin(), waveGenerators.end(),
                           [generator](const std::unique_ptr<WaveGenerator>& g) { return g.get() == generator; });
    if (it == waveGenerators.end()) return;
    // Nothing may keep pointing at the generator: shore slots and other generators' links.
    for (auto& g : waveGenerators)
        if (g->next == generator) g->next = nullptr;
    if (generator->attachment)
        for (WaveGenerator*& slot : generator->attachment->shoreWave)
            if (slot == generator) slot = nullptr;
    waveGenerators.erase(it);
}

// searchMark is shared with RemoveUnreachableCells, which leaves -1, 0 or 10000000 in it, so a
// flooding walk has to reset it to 0 first or it would take leftover marks for visited cells.
void Location::SetCellMarks(int mark)
{
    for (auto& cell : grid.cells) cell->searchMark = mark;
}

// Scans row by row within the grid's bounds and returns the first match, so without diagonals the
// order is up, left, right, down. Null means that no such neighbour carries the mark.
LocationCell* Location::FindMarkedNeighbourCell(LocationCell* cell, int mark, bool diagonals)
{
    if (!cell) return nullptr;
    for (int t = std::max(cell->row - 1, 0); t <= std::min(cell->row + 1, grid.h_ - 1); ++t) {
        for (int u = std::max(cell->column - 1, 0); u <= std::min(cell->column + 1, grid.w_ - 1); ++u) {
            if (u == cell->column && t == cell->row) continue;
            if (!diagonals && u != cell->column && t != cell->row) continue;
            LocationCell* c = grid.cells[static_cast<std::size_t>(t * grid.w_ + u)].get();
            if (c->searchMark == mark) return c;
        }
    }
    return nullptr;
}

namespace {

// The vertices of the edge (or, for a diagonal pair, the one vertex) that cells p and q share.
int SharedVertices(const Location& loc, const LocationCell& p, const LocationCell& q, int out[2])
{
    // Vertex rows are one longer than cell rows. With a width of 10 the stride is 11, and cells
    // (3,2) and (4,2), given as column and row, share vertices 2*11+4=26 and 3*11+4=37. The cells
    // must touch, as the larger row or column is taken as their common border.
    const int stride = loc.grid.Width() + 1;
    if (p.column == q.column) {
        const int row = std::max(p.row, q.row);
        out[0] = row * stride + p.column;
        out[1] = row * stride + p.column + 1;
        return 2;
    }
    if (p.row == q.row) {
        const int column = std::max(p.column, q.column);
        out[0] = p.row * stride + column;
        out[1] = (p.row + 1) * stride + column;
        return 2;
    }
    out[0] = std::max(p.row, q.row) * stride + std::max(p.column, q.column);
    return 1;
}

// Walks the chain of cells that water spreads over from `start`: each cell reached is offered to
// `take(cell, from)`; the cells it takes become the front from which the walk (with `flood`)
// goes on to unvisited neighbours, backing up the chain of takers when a front has none left.
template <typename Take>
void WalkWaterChain(Location& location, LocationCell* start, bool flood, Take take)
{
    start->fillLink = nullptr;
    LocationCell* current = nullptr; // the last cell taken
    LocationCell* p = start;
    LocationCell* from = nullptr;
    for (;;) {
        if (p) {
            // Marked before the offer, so a refused cell is not found again and the walk ends.
            p->searchMark = 1;
            if (take(*p, from)) {
                // The link leads back to the cell the water came from; the start's link is null,
                // which is what ends the backing up.
                p->fillLink = from;
                p->UpdateWaterSurface();
                p->MarkChanged();
                current = p;
            }
        }
        if (!current) break;
        // Only side neighbours count, so water does not slip through a corner. Without flood there
        // is no next cell, and the walk ends after the start.
        p = flood ? location.FindMarkedNeighbourCell(current, 0, false) : nullptr;
        if (p) {
            from = current;
            continue;
        }
        // Back up the fill chain until a cell with an unvisited neighbour is found.
        current = current->fillLink;
        from = current;
        if (!current) break;
        p = nullptr;
    }
}

} // namespace

// Fills up to delta levels above the start's lowest level. With lowestLevel 2 and delta 3 the
// target is 5: the start gets depth 3, a neighbour with lowestLevel 4 gets depth 1, and both get
// waterLevel 4. If delta is 0 or less, no cell is taken.
void Location::FloodWater(int cellIndex, int delta, bool flood)
{
    LocationCell* start = grid.Cell(cellIndex);
    if (!start) return;
    if (flood) SetCellMarks(0);
    const int target = static_cast<int>(start->lowestLevel) + static_cast<std::int8_t>(delta);
    WalkWaterChain(*this, start, flood, [&](LocationCell& cell, LocationCell* from) {
        int d = target - cell.lowestLevel;
        if (d > 0 && from) {
            int shared[2];
            const int n = SharedVertices(*this, cell, *from, shared);
            bool blocked = true;
            for (int k = 0; k < n; ++k)
                if (grid.vertices[static_cast<std::size_t>(shared[k])].level < target) blocked = false;
            // Both shared vertices at or above the target form a wall: for target 5, levels 5 and
            // 6 stop the water, while 4 and 6 let it through.
            if (blocked) d = 0;
        }
        if (d <= 0) return false;
        cell.waterDepth = static_cast<std::int8_t>(std::min(d, 127));
        cell.waterLevel = static_cast<std::int8_t>(std::clamp(target - 1, -128, 127));
        return true;
    });
    RebuildShoreWaves();
}

// Dries the start and, with flood, the connected cells whose water stands at the same level. Only
// waterDepth is zeroed; waterLevel keeps its old value, so depth is the test for water.
void Location::DrainWater(int cellIndex, bool flood)
{
    LocationCell* start = grid.Cell(cellIndex);
    if (!start || start->waterDepth == 0) return;
    if (flood) SetCellMarks(0);
    const int level = start->waterLevel;
    WalkWaterChain(*this, start, flood, [&](LocationCell& cell, LocationCell* from) {
        bool takes = cell.waterDepth != 0 && cell.waterLevel == level;
        if (takes && from) {
            int shared[2];
            const int n = SharedVertices(*this, cell, *from, shared);
            bool open = false;
            // The same opening test as in FloodWater, since waterLevel is the target less one.
            for (int k = 0; k < n; ++k)
                if (grid.vertices[static_cast<std::size_t>(shared[k])].level <= level) open = true;
            takes = open;
        }
        if (!takes) return false;
        cell.waterDepth = 0;
        return true;
    });
    RebuildShoreWaves();
}

// Fills the slot only where the vertex is at or below the water and its neighbour on that side is
// above it. With waterLevel 4 and the vertex at 3, a neighbour at 5 gives a wave and one at 4
// gives none. An old generator in the slot is not deleted here, only forgotten.
WaveGenerator* Location::CreateShoreWave(LocationVertex& v, int waterLevel, int side)
{
    if (side < 0 || side > 3) return nullptr;
    v.shoreWave[side] = nullptr;
    if (waterLevel < v.level || v.subStep >= 2) return nullptr;
    const int neighbours[4] = {v.left, v.up, v.right, v.down};
    const LocationVertex* n = grid.Vertex(neighbours[side]);
    if (!n || n->level <= waterLevel) return nullptr;
    auto g = std::make_unique<WaveGenerator>();
    g->attachment = &v;
    g->location = this;
    g->SetSide(side);
    g->UpdateBox();
    v.shoreWave[side] = g.get();
    waveGenerators.push_back(std::move(g));
    return waveGenerators.back().get();
}

// Chains the waves along the shore by reading the slots of nearby vertices, so all shore waves
// must exist before the first call.
void Location::LinkShoreWaves(LocationVertex& v)
{
    const int x = v.column, z = v.row;
    auto gen = [this](int cx, int cz, int k) -> WaveGenerator* {
        const LocationVertex* p = grid.VertexAt(cx, cz);
        return p ? p->shoreWave[k] : nullptr;
    };
    // Per side: the straight neighbour, the inner-corner diagonal and the diagonal that must stay
    // empty for an outer corner.
    struct Rule {
        int dx1, dz1, k1;
        int dx2, dz2, k2;
        int dx3, dz3, k3;
    };
    static const Rule kRules[4] = {
        {0, -1, 0, -1, -1, 3, -1, -1, 2},
        {1, 0, 1, 1, -1, 0, 1, -1, 3},
        {0, 1, 2, 1, 1, 1, 1, 1, 0},
        {-1, 0, 3, -1, 1, 2, -1, 1, 1},
    };
    for (int k = 0; k < 4; ++k) {
        WaveGenerator* g = v.shoreWave[k];
        if (!g) continue;
        g->next = nullptr;
        const Rule& r = kRules[k];
        // The next side in the order -x, -z, +x, +z. If it has a wave too, the shore turns at this
        // vertex and the link stays on it; otherwise it goes on to another vertex.
        WaveGenerator* around = v.shoreWave[(k + 1) % 4];
        if (!around) {
            g->next = gen(x + r.dx1, z + r.dz1, r.k1);
            if (!g->next) g->next = gen(x + r.dx2, z + r.dz2, r.k2);
        } else if (!gen(x + r.dx3, z + r.dz3, r.k3)) {
            g->next = around;
        }
    }
}

void Location::RebuildShoreWaves()
{
    // Free generators may point at shore ones: those links go before the shore generators do.
    for (auto& g : waveGenerators)
        if (g->next && g->next->attachment) g->next = nullptr;
    waveGenerators.erase(std::remove_if(waveGenerators.begin(), waveGenerators.end(),
                                        [](const std::unique_ptr<WaveGenerator>& g) { return g->attachment; }),
                         waveGenerators.end());
    // The slots are plain pointers and would dangle after the erase above.
    for (LocationVertex& v : grid.vertices)
        for (WaveGenerator*& slot : v.shoreWave) slot = nullptr;
    // Border vertices are left out, so each vertex visited has a neighbour on all four sides.
    for (int z = 1; z < grid.h_; ++z) {
        for (int x = 1; x < grid.w_; ++x) {
            LocationVertex& v = *grid.VertexAt(x, z);
            const LocationCell* cell = grid.CellAtColumnRow(x, z);
            if (!cell || cell->waterDepth == 0) continue;
            for (int side = 0; side < 4; ++side) CreateShoreWave(v, cell->waterLevel, side);
        }
    }
    // A second pass, because a link may lead to a vertex that the first loop reaches later.
    for (int z = 1; z < grid.h_; ++z)
        for (int x = 1; x < grid.w_; ++x) LinkShoreWaves(*grid.VertexAt(x, z));
}
