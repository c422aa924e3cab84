// The walk area built from the terrain grid, and the ".area" file of a location.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/base/Log.h"
#include "location/Location.h"
#include "scene/BaseObject.h"
#include "scene/BridgeModel.h"

namespace {

void InitTriangle(AreaTriangle& t, int a, int b, int c, int groundType)
{
    t = AreaTriangle{};
    t.vertex[0] = a;
    t.vertex[1] = b;
    t.vertex[2] = c;
    t.groundType = groundType;
    t.walkFlags = 0;
    t.walkMask = -1;
}

// Whether a walker may stand on the cell: on the ground (nothing blocks it; a cell with a bridge
// never) or on a deck that walkers cross.
void TakeWalkability(LocationCell& cell)
{
    cell.walkableGround = !cell.IsBlocked();
    cell.walkableDeck = cell.bridge && cell.bridgePartKind != 4 && cell.bridgePartKind != 5 && !cell.HasBridgeNode();
}

} // namespace

void Location::CollectWalkSeeds(std::vector<LocationCell*>& out)
{
    std::vector<BASE_OBJECT*> arrivals;
    CollectDevObjects(BASE_OBJECT::kTeleport | BASE_OBJECT::kPoint, arrivals);
    for (BASE_OBJECT* o : arrivals) {
        const Vector3 p = o->GetPosition();
        if (LocationCell* cell = grid.CellAt(p.x, p.z)) out.push_back(cell);
    }
    Vector3 hero;
    if (CameraTargetPosition(&hero))
        if (LocationCell* cell = grid.CellAt(hero.x, hero.z)) out.push_back(cell);
}

bool Location::CameraTargetPosition(Vector3* out)
{
    // Looked up without GameCamera::GetTargetObject, which drops a target it does not find: the
    // walk area may be built before the location's objects are read.
    if (camera.targetId < 0 || !objects) return false;
    WorldObject* target = objects->Find(camera.targetId, 0);
    if (!target) return false;
    *out = objects->PositionOf(target);
    return std::isfinite(out->x) && std::isfinite(out->z);
}

int Location::RemoveUnreachableCells()
{
    constexpr int kUnreached = -1;
    constexpr int kClosed = 10000000;
    for (auto& cell : grid.cells) cell->searchMark = cell->walkableGround || cell->walkableDeck ? kUnreached : kClosed;
    // Every place a walker starts from is a seed: ground that one edit cuts off from the gates
    // stays walkable where someone stands on it.
    std::vector<LocationCell*> seeds;
    CollectWalkSeeds(seeds);
    // The waves grow with the grid: no location is too large for them.
    std::vector<LocationCell*> wave, next;
    for (LocationCell* seed : seeds) {
        if (seed->searchMark != kUnreached) continue;
        seed->searchMark = 0;
        wave.push_back(seed);
    }
    if (wave.empty()) return 0;
    while (!wave.empty()) {
        next.clear();
        for (LocationCell* c : wave) {
            const WalkCell& walk = *WalkCellOf(c);
            LocationCell* sides[4] = {c->left, c->right, c->up, c->down};
            const int flags[4] = {kWalkLeft, kWalkRight, kWalkUp, kWalkDown};
            for (int k = 0; k < 4; ++k) {
                LocationCell* n = sides[k];
                if (n && walk.passable[flags[k]] && n->searchMark < 0) {
                    n->searchMark = 0;
                    next.push_back(n);
                }
            }
        }
        wave.swap(next);
    }
    int dropped = 0;
    for (auto& cell : grid.cells) {
        if (cell->searchMark != 0 && (cell->walkableGround || cell->walkableDeck)) {
            cell->walkableGround = cell->walkableDeck = false;
            ++dropped;
        }
    }
    return dropped;
}

void Location::GiveWalkersTheirGround()
{
    Vector3 hero;
    if (!CameraTargetPosition(&hero)) return;
    LocationCell* cell = grid.CellAt(hero.x, hero.z);
    if (!cell || WalkCellOf(cell)->HasTriangleA()) return;
    TakeWalkability(*cell);
    if (!cell->walkableGround && !cell->walkableDeck) return;
    if (traceLog)
        traceLog->Printf("Walk area of %s built again: the hero stands at %.0f %.0f on ground it left out\n",
                         filePath ? filePath->c_str() : "a location", hero.x, hero.z);
    BuildWalkArea(WalkAreaReady()); // linked as it was
}

namespace {

// Where the walk surface of a deck passes over a grid vertex: the deck's mesh under a point
// just inside the cell (a vertical segment through it), or the deck's height without a hit.
float DeckHeightAt(const Bridge& bridge, float x, float z)
{
    BRIDGE_MODEL* deck = bridge.deck;
    if (!deck) return 0.0f;
    Vector3 hit;
    float distance = 1.0e9f;
    if (deck->MdlMeshInstance::IntersectRay(Vector3(x, -10000.0f, z), Vector3(x, 10000.0f, z), &hit, false, &distance))
        return hit.y;
    return deck->GetPosition().y;
}

} // namespace

void Location::FindDeckVertices(std::vector<int>& deckIndex, std::vector<Vector3>& deckPosition, int* next)
{
    const int vertexCount = static_cast<int>(grid.vertices.size());
    deckIndex.assign(static_cast<std::size_t>(vertexCount), -1);
    deckPosition.assign(static_cast<std::size_t>(vertexCount), Vector3());
    for (int t = 0; t <= grid.h_; ++t) {
        for (int u = 0; u <= grid.w_; ++u) {
            const int v = t * (grid.w_ + 1) + u;
            const Vector3& p = grid.vertices[static_cast<std::size_t>(v)].position;
            const int firstRow = std::max(t - 1, 0), lastRow = std::min(grid.h_, t + 1) - 1;
            const int firstColumn = std::max(u - 1, 0), lastColumn = std::min(grid.w_, u + 1) - 1;
            bool found = false;
            for (int r = firstRow; r <= lastRow && !found; ++r) {
                for (int c = firstColumn; c <= lastColumn && !found; ++c) {
                    const LocationCell* cell = grid.CellAtColumnRow(c, r);
                    if (!cell || !cell->walkableDeck) continue;
                    found = true;
                    const float x = p.x + (c == firstColumn ? -0.01f : 0.01f);
                    const float z = p.z + (r == firstRow ? -0.01f : 0.01f);
                    const Vector3 deck(p.x, DeckHeightAt(*cell->bridge, x, z), p.z);
                    deckPosition[static_cast<std::size_t>(v)] = deck;
                    // A deck close above the ground shares the ground vertex (the walker steps
                    // on without a gap); a higher one gets a vertex of its own.
                    deckIndex[static_cast<std::size_t>(v)] = deck.y - p.y > 0.15f * grid.heightStep_ ? (*next)++ : v;
                }
            }
        }
    }
}

void Location::BuildWalkArea(bool link)
{
    if (grid.w_ < 1 || grid.h_ < 1) return;
    editorState.walkAreaStale = false;
    editorState.walkAreaLinked = link;
    walkGrid.ClearCells();
    int count = 0;
    for (auto& cell : grid.cells) {
        TakeWalkability(*cell);
        if (cell->walkableGround || cell->walkableDeck) ++count;
    }
    // Heights are not rounded here: the location file keeps them as they are, so the walk area
    // built now is the one a reload builds.
    int next = static_cast<int>(grid.vertices.size()); // ground index = the vertex's own index
    std::vector<int> deckIndex;
    std::vector<Vector3> deckPosition;
    FindDeckVertices(deckIndex, deckPosition, &next);

    // The area vertex of each corner of a cell: the ground's or the deck's.
    auto cornerIndices = [&](const LocationCell& cell, int out[4]) {
        for (int k = 0; k < 4; ++k)
            out[k] = cell.walkableGround ? cell.corner[k] : deckIndex[static_cast<std::size_t>(cell.corner[k])];
    };
    // Shared corners across each side (own pair against the neighbour's), sides left, up, right, down.
    static constexpr int kShared[4][4] = {{0, 3, 1, 2}, {0, 1, 3, 2}, {1, 2, 0, 3}, {3, 2, 0, 1}};
    for (auto& cell : grid.cells) {
        WalkCell& walk = *WalkCellOf(cell.get());
        const bool self = cell->walkableGround || cell->walkableDeck;
        int own[4];
        cornerIndices(*cell, own);
        LocationCell* sides[4] = {cell->left, cell->up, cell->right, cell->down};
        for (int k = 0; k < 4; ++k) {
            const LocationCell* n = sides[k];
            bool open = self && n && (n->walkableGround || n->walkableDeck);
            if (open) {
                int theirs[4];
                cornerIndices(*n, theirs);
                open = own[kShared[k][0]] == theirs[kShared[k][2]] && own[kShared[k][1]] == theirs[kShared[k][3]];
            }
            walk.passable[k] = open ? 1 : 0;
        }
    }
    count -= RemoveUnreachableCells();

    area.Clear();
    area.committedCount = 2 * count;
    area.triangles.assign(static_cast<std::size_t>(2 * count), AreaTriangle{});
    int triangle = 0;
    for (const bool deckPass : {false, true}) {
        for (auto& cell : grid.cells) {
            if (deckPass ? !cell->walkableDeck : !cell->walkableGround) continue;
            WalkCell& walk = *WalkCellOf(cell.get());
            const int ground = cell->GetGroundType();
            int c[4];
            cornerIndices(*cell, c);
            InitTriangle(area.triangles[static_cast<std::size_t>(triangle)], c[2], c[1], c[0], ground);
            InitTriangle(area.triangles[static_cast<std::size_t>(triangle + 1)], c[3], c[2], c[0], ground);
            walk.triangle[0] = triangle;
            walk.triangle[1] = triangle + 1;
            triangle += 2;
        }
    }
    area.vertices.resize(static_cast<std::size_t>(next));
    const Vector3 raised(0.0f, 0.03f, 0.0f);
    for (std::size_t i = 0; i < grid.vertices.size(); ++i) {
        const int d = deckIndex[i];
        const bool shared = d == static_cast<int>(i) && grid.vertices[i].position.y < deckPosition[i].y;
        area.vertices[i] = shared ? deckPosition[i] + raised : grid.vertices[i].position;
    }
    for (std::size_t i = 0; i < grid.vertices.size(); ++i)
        if (deckIndex[i] >= 0 && deckIndex[i] != static_cast<int>(i))
            area.vertices[static_cast<std::size_t>(deckIndex[i])] = deckPosition[i] + raised;

    for (auto& cell : grid.cells) {
        WalkCell& walk = *WalkCellOf(cell.get());
        walkGrid.SetCellTriangles(walk, walk.triangle[0], walk.triangle[1]);
        cell->UpdateWalkMask();
        if (cell->waterDepth > 0 && walk.triangle[0] >= 0) {
            int c[4];
            cornerIndices(*cell, c);
            bool flooded = false;
            for (int k = 0; k < 4; ++k)
                if (cell->water[k].y > area.vertices[static_cast<std::size_t>(c[k])].y) flooded = true;
            if (flooded) {
                area.triangles[static_cast<std::size_t>(walk.triangle[0])].groundType = kWaterGroundType;
                area.triangles[static_cast<std::size_t>(walk.triangle[1])].groundType = kWaterGroundType;
            }
        }
    }
    grid.surfaceTree.RebuildBox();
    grid.surfaceTree.dirty = grid.surfaceTree.changed = false;
    area.edges.clear();
    if (link) {
        walkGrid.LinkWalkTriangles();
        area.ResnapPositions();
    }
    area.UpdateBounds();
    walkGrid.walkAreaReady = link;
}

bool Location::ReadAreaFile(const char* path, std::string* error)
{
    if (!walkGrid.ReadAreaFile(path, error)) return false;
    grid.surfaceTree.RebuildBox();
    grid.surfaceTree.dirty = grid.surfaceTree.changed = false;
    return true;
}

bool Location::WriteAreaFile(const char* path, std::string* error) { return walkGrid.WriteAreaFile(path, error); }
