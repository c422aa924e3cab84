// Walk areas built from a picture of cells, shared by the walk-area tests and the navigation
// benchmark. '#' is a wall cell, anything else walkable; every walkable cell gets its two walk
// triangles over the flat grid, sides between two walkable cells are passable, and the triangles
// are linked, as the location does when it builds its walk area from its terrain.
#pragma once

#include <string>
#include <vector>

#include "location/WalkArea.h"
#include "location/WalkGrid.h"

namespace walkfixture {

struct WalkWorld {
    Area area{kLocationAreaPreviewColour, kLocationAreaTriangleColour, kLocationAreaHoverColour};
    WalkGrid grid{area};
    std::vector<std::string> picture;
    float cell = 10.0f;

    int Columns() const { return static_cast<int>(picture[0].size()); }
    int Rows() const { return static_cast<int>(picture.size()); }
    bool Wall(int column, int row) const
    {
        return picture[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == '#';
    }

    // A point of cell (column, row) at height 0 inside its triangle A, off the diagonal the two
    // triangles share (a point on it hits neither and is dropped beside it).
    Vector3 Spot(int column, int row) const
    {
        return Vector3(grid.OriginX() + (static_cast<float>(column) + 0.6f) * cell, 0.0f,
                       grid.OriginZ() + (static_cast<float>(row) + 0.4f) * cell);
    }

    Vector3 CellCentre(int column, int row) const
    {
        return Vector3(grid.OriginX() + (static_cast<float>(column) + 0.5f) * cell, 0.0f,
                       grid.OriginZ() + (static_cast<float>(row) + 0.5f) * cell);
    }

    void Build(const std::vector<std::string>& rows, float cellSize = 10.0f)
    {
        picture = rows;
        cell = cellSize;
        const int w = Columns();
        const int h = Rows();
        area.Clear();
        grid.Create(w, h, -0.5f * static_cast<float>(w) * cell, -0.5f * static_cast<float>(h) * cell, cell, cell);
        for (int t = 0; t <= h; ++t)
            for (int u = 0; u <= w; ++u)
                area.vertices.push_back(Vector3(grid.OriginX() + static_cast<float>(u) * cell, 0.0f,
                                                grid.OriginZ() + static_cast<float>(t) * cell));
        for (WalkCell& c : grid.Cells()) {
            if (Wall(c.column, c.row)) continue;
            const int c0 = c.row * (w + 1) + c.column;
            const int c1 = c0 + 1;
            const int c2 = c1 + w + 1;
            const int c3 = c0 + w + 1;
            AreaTriangle a;
            a.vertex[0] = c2, a.vertex[1] = c1, a.vertex[2] = c0;
            AreaTriangle b;
            b.vertex[0] = c3, b.vertex[1] = c2, b.vertex[2] = c0;
            area.triangles.push_back(a);
            area.triangles.push_back(b);
        }
        area.committedCount = area.TriangleCount();
        int next = 0;
        for (WalkCell& c : grid.Cells()) {
            if (Wall(c.column, c.row)) continue;
            grid.SetCellTriangles(c, next, next + 1);
            next += 2;
            const int dc[4] = {-1, 0, 1, 0};
            const int dr[4] = {0, -1, 0, 1};
            for (int side = 0; side < 4; ++side) {
                const int nc = c.column + dc[side];
                const int nr = c.row + dr[side];
                c.passable[side] = nc >= 0 && nc < w && nr >= 0 && nr < h && !Wall(nc, nr);
            }
        }
        grid.LinkWalkTriangles();
        area.UpdateBounds();
        grid.walkAreaReady = true;
    }

    // The position of a point on the area (dropped onto its triangle).
    PathPoint Drop(const Vector3& p) { return area.DropToArea(p, 0, false); }
};

} // namespace walkfixture
