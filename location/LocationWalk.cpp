// The walk area built from the terrain grid, and the ".area" file of a location.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "location/Location.h"
#include "scene/BaseObject.h"

namespace {

// A value rounded to three decimals the way it is written to a location file and read back.
float RoundToFileDecimals(float v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(v));
    return std::strtof(text, nullptr);
}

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

} // namespace

int Location::RemoveUnreachableCells()
{
    std::vector<BASE_OBJECT*> teleports;
    CollectDevObjects(BASE_OBJECT::kTeleport, teleports);
    LocationCell* seed = nullptr;
    for (BASE_OBJECT* t : teleports) {
        const Vector3 p = t->GetPosition();
        LocationCell* cell = CellAt(p.x, p.z);
        if (cell && (cell->walkableGround || cell->walkableDeck)) {
            seed = cell;
            break;
        }
    }
    if (!seed) return 0;
    constexpr int kUnreached = -1;
    constexpr int kClosed = 10000000;
    for (auto& cell : cells) cell->searchMark = cell->walkableGround || cell->walkableDeck ? kUnreached : kClosed;
    seed->searchMark = 0;
    // The waves grow with the grid: no location is too large for them.
    std::vector<LocationCell*> wave{seed}, next;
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
    for (auto& cell : cells) {
        if (cell->searchMark != 0 && (cell->walkableGround || cell->walkableDeck)) {
            cell->walkableGround = cell->walkableDeck = false;
            ++dropped;
        }
    }
    return dropped;
}

void Location::BuildWalkArea(bool link)
{
    if (w_ < 1 || h_ < 1) return;
    walkGrid.ClearCells();
    int count = 0;
    for (auto& cell : cells) {
        cell->walkableGround = !cell->IsBlocked();
        // Bridge decks are walkable where their parts leave room; no bridges stand here.
        cell->walkableDeck = false;
        if (cell->walkableGround || cell->walkableDeck) ++count;
    }
    for (LocationVertex& v : vertices) {
        v.basePosition.y = RoundToFileDecimals(v.basePosition.y);
        v.position.y = RoundToFileDecimals(v.position.y);
    }
    // Passable sides: both cells walkable and sharing their two corners (every ground cell uses
    // the grid vertices themselves, so two walkable ground neighbours always share them).
    for (auto& cell : cells) {
        WalkCell& walk = *WalkCellOf(cell.get());
        const bool self = cell->walkableGround || cell->walkableDeck;
        LocationCell* sides[4] = {cell->left, cell->up, cell->right, cell->down};
        for (int k = 0; k < 4; ++k) {
            const LocationCell* n = sides[k];
            const bool other = n && (n->walkableGround || n->walkableDeck);
            const bool sameSurface = n && n->walkableGround == cell->walkableGround;
            walk.passable[k] = self && other && sameSurface ? 1 : 0;
        }
    }
    count -= RemoveUnreachableCells();

    area.Clear();
    area.committedCount = 2 * count;
    area.triangles.assign(static_cast<std::size_t>(2 * count), AreaTriangle{});
    area.vertices.resize(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) area.vertices[i] = vertices[i].position;
    int next = 0;
    for (auto& cell : cells) {
        WalkCell& walk = *WalkCellOf(cell.get());
        if (!cell->walkableGround) continue;
        const int ground = cell->GetGroundType();
        const int* c = cell->corner;
        InitTriangle(area.triangles[static_cast<std::size_t>(next)], c[2], c[1], c[0], ground);
        InitTriangle(area.triangles[static_cast<std::size_t>(next + 1)], c[3], c[2], c[0], ground);
        walk.triangle[0] = next;
        walk.triangle[1] = next + 1;
        next += 2;
    }
    for (auto& cell : cells) {
        WalkCell& walk = *WalkCellOf(cell.get());
        walkGrid.SetCellTriangles(walk, walk.triangle[0], walk.triangle[1]);
        cell->UpdateWalkMask();
        if (cell->waterDepth > 0 && walk.triangle[0] >= 0) {
            bool flooded = false;
            for (int k = 0; k < 4; ++k)
                if (cell->water[k].y > area.vertices[static_cast<std::size_t>(cell->corner[k])].y) flooded = true;
            if (flooded) {
                area.triangles[static_cast<std::size_t>(walk.triangle[0])].groundType = kWaterGroundType;
                area.triangles[static_cast<std::size_t>(walk.triangle[1])].groundType = kWaterGroundType;
            }
        }
    }
    surfaceTree.RebuildBox();
    surfaceTree.dirty = surfaceTree.changed = false;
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
    surfaceTree.RebuildBox();
    surfaceTree.dirty = surfaceTree.changed = false;
    return true;
}

bool Location::WriteAreaFile(const char* path, std::string* error) { return walkGrid.WriteAreaFile(path, error); }
