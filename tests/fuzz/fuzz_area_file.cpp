// Fuzz target for the ".area" reader: the input is the file's bytes for a grid of 3 x 2 cells.
// Whatever the bytes, the reader either refuses them (the area and the cells as they were) or
// takes them, and then every index in the area and the cells is in range, so that the path
// search, probes and drawing data stay inside their arrays; a search over the result runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "location/WalkArea.h"
#include "location/WalkGrid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Area area(0, 0, 0);
    WalkGrid grid(area);
    if (!grid.Create(3, 2, 0.0f, 0.0f, 10.0f, 10.0f)) std::abort();
    area.vertices.push_back(Vector3(1, 2, 3)); // the area before: must survive a refusal
    if (!grid.ReadAreaBytes(data, size)) {
        if (area.vertices.size() != 1 || area.TriangleCount() != 0) std::abort();
        return 0;
    }
    const int n = area.TriangleCount();
    const int v = static_cast<int>(area.vertices.size());
    if (area.committedCount < 0 || area.committedCount > n) std::abort();
    for (const AreaTriangle& t : area.triangles) {
        for (int k = 0; k < 3; ++k) {
            if (t.vertex[k] < 0 || t.vertex[k] >= v) std::abort();
            if (t.neighbour[k] < -1 || t.neighbour[k] >= n) std::abort();
        }
    }
    if (area.edges.size() % 2 != 0) std::abort();
    for (const WalkCell& c : grid.Cells())
        for (int k = 0; k < 2; ++k)
            if (c.triangle[k] < -1 || c.triangle[k] >= n) std::abort();

    // Use what was read: link it and search across it.
    grid.LinkWalkTriangles();
    area.BuildAdjacency();
    if (n > 0) {
        AreaPosition* pos = area.NewPosition();
        const PathPoint start = area.DropToArea(Vector3(5, 0, 5), 0, false);
        pos->position = start.point;
        pos->triangle = start.triangle;
        const PathPoint goal = area.DropToArea(Vector3(25, 0, 15), 0, false);
        PathBuffer path(64);
        grid.PlanPath(*pos, goal.point, goal.triangle, path, 5);
        for (int i = 0; i < 4; ++i) grid.StepAlongPath(*pos, 3.0f, 5);
        area.DeletePosition(pos);
    }
    return 0;
}
