#include "actors/ItemDropSpot.h"

#include <algorithm>
#include <cmath>

#include "location/Location.h"
#include "location/WalkGrid.h"
#include "objects/GameObject.h"

namespace {

int Sign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

bool IsFree(Location& location, LocationCell& cell, const GameObject* self)
{
    const WalkCell* walk = location.WalkCellOf(&cell);
    if (!walk || (walk->triangle[0] < 0 && walk->triangle[1] < 0)) return false;
    const WorldObject* own = self;
    return std::all_of(cell.gameObjects.begin(), cell.gameObjects.end(),
                       [own](const WorldObject* o) { return own && o == own; });
}

} // namespace

bool ListRingCells(int column, int row, int size, std::vector<std::pair<int, int>>& out, const Vector3& direction)
{
    out.clear();
    if ((direction.x == 0.0f && direction.z == 0.0f) || size < 2) return false;
    const int half = size / 2;
    const int c0 = column - half, r0 = row - half;
    const int c1 = column + half - (size % 2 == 0 ? 1 : 0), r1 = row + half - (size % 2 == 0 ? 1 : 0);

    const float length = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    const float nx = direction.x / length, nz = direction.z / length;
    const float s = std::sin((3.14159265358979f / 2.0f) / static_cast<float>(size));
    int sc = std::clamp(column + Sign(nx) * static_cast<int>(std::fabs(nx) / s), c0, c1);
    int sr = std::clamp(row + Sign(nz) * static_cast<int>(std::fabs(nz) / s), r0, r1);
    // On large rings a slanting direction can point inside the ring; the start then moves out to
    // the ring along the direction's larger component.
    if (sc != c0 && sc != c1 && sr != r0 && sr != r1) {
        if (std::fabs(nx) >= std::fabs(nz))
            sc = nx >= 0.0f ? c1 : c0;
        else
            sr = nz >= 0.0f ? r1 : r0;
    }

    // The ring in one sense: along the first row toward higher columns, down the last column,
    // back along the last row, up the first column.
    std::vector<std::pair<int, int>> ring;
    for (int c = c0; c < c1; ++c) ring.emplace_back(c, r0);
    for (int r = r0; r < r1; ++r) ring.emplace_back(c1, r);
    for (int c = c1; c > c0; --c) ring.emplace_back(c, r1);
    for (int r = r1; r > r0; --r) ring.emplace_back(c0, r);
    const int count = static_cast<int>(ring.size());
    const int start = static_cast<int>(std::find(ring.begin(), ring.end(), std::make_pair(sc, sr)) - ring.begin());

    // The first walker goes toward higher columns on the first or last row, else toward higher
    // rows; in the ring's sense that is forward on the first row and the last column.
    const bool forward = sr == r0 ? true : (sr == r1 ? false : sc == c1);
    const int first = forward ? 1 : -1;

    out.push_back(ring[static_cast<std::size_t>(start)]);
    for (int step = 1; static_cast<int>(out.size()) < count; ++step) {
        out.push_back(ring[static_cast<std::size_t>(((start + first * step) % count + count) % count)]);
        if (static_cast<int>(out.size()) < count)
            out.push_back(ring[static_cast<std::size_t>(((start - first * step) % count + count) % count)]);
    }
    return true;
}

bool FindFreeDropCell(Location& location, Vector3& position, int rings, const Vector3* from, const GameObject* self)
{
    LocationGrid& grid = location.grid;
    int column = 0, row = 0;
    if (grid.CellIndexAt(position.x, position.z, &column, &row) < 0) return false;
    LocationCell* chosen = grid.CellAtColumnRow(column, row);
    if (chosen && !IsFree(location, *chosen, self)) chosen = nullptr;
    Vector3 direction = from ? Vector3(from->x - position.x, 0.0f, from->z - position.z) : Vector3(0, 0, 1);
    // A point given on the spot itself (the pointer at the dropper's feet) prefers no side.
    if (direction.x == 0.0f && direction.z == 0.0f) direction = Vector3(0, 0, 1);
    std::vector<std::pair<int, int>> cells;
    for (int r = 1; !chosen && r <= rings; ++r) {
        ListRingCells(column, row, 2 * r + 1, cells, direction);
        for (const auto& [c, w] : cells) {
            LocationCell* cell = grid.CellAtColumnRow(c, w);
            if (cell && IsFree(location, *cell, self)) {
                chosen = cell;
                break;
            }
        }
    }
    if (!chosen) return false;
    const WalkCell* walk = location.WalkCellOf(chosen);
    const float x = chosen->boxMin.x + (chosen->boxMax.x - chosen->boxMin.x) * 0.5f + 0.001f;
    const float z = chosen->boxMin.z + (chosen->boxMax.z - chosen->boxMin.z) * 0.5f;
    Vector3 hit;
    float nearest = 1000000.0f;
    AreaTriangle* triangle = nullptr;
    if (walk && location.walkGrid.RayTestSurface(*walk, Vector3(x, 10000.0f, z), Vector3(x, -10000.0f, z), &hit,
                                                 &nearest, &triangle))
        position = hit;
    return true;
}
