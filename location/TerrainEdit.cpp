// Terrain editing: vertex levels and the cell models they choose, ramps made of sub-step marks,
// and the brushes the editor paints with.
#include <algorithm>
#include <cmath>

#include "core/math/Random.h"
#include "location/Location.h"

namespace {

constexpr double kBrushPi = 3.14159265358979323846;

// Brush shape codes (BrushShape) and the cosine falloff code (BrushSmooth).
constexpr int kSquare = 1;
constexpr int kCircle = 2;
constexpr int kRow = 4;
constexpr int kColumn = 8;
constexpr int kCosineFalloff = 2;

// A sub-step template over a block of vertices: the marks a ramp writes, or kKeep.
constexpr int kKeep = -100;

bool IsSubStepMarked(const LocationVertex& v) { return v.subStep >= 0; }

} // namespace

// ------------------------------------------------------------------ coordinates and refreshes

void Location::RefreshCellTexturesAt(int column, int row, bool renewBase)
{
    if (column < 0 || column >= grid.w_ || row < 0 || row >= grid.h_) return;
    RefreshCellTextures(row * grid.w_ + column, 0, renewBase);
}

void Location::RefreshCellModel(int cellIndex, int key, bool bySubSteps)
{
    LocationCell* cell = grid.Cell(cellIndex);
    if (!cell) return;
    int values[4];
    for (int k = 0; k < 4; ++k) {
        const LocationVertex& v = grid.vertices[static_cast<std::size_t>(cell->corner[k])];
        values[k] = bySubSteps ? std::min<int>(v.subStep, 3) : v.level;
    }
    int orientation = 0;
    const CellModelEntry* entry = FindCellModelEntry(key, values, bySubSteps ? 1 : 0, &orientation);
    cell->SetModel(entry, orientation, true);
}

void Location::RefreshCellModelAt(int column, int row, int key, bool bySubSteps)
{
    if (column < 0 || column >= grid.w_ || row < 0 || row >= grid.h_) return;
    RefreshCellModel(row * grid.w_ + column, key, bySubSteps);
}

void Location::ChangeVertexLevel(int vertexIndex, int delta, int key, bool refresh)
{
    LocationVertex* v = grid.Vertex(vertexIndex);
    if (!v) return;
    v->level = static_cast<std::int8_t>(static_cast<std::uint8_t>(v->level) + static_cast<std::uint8_t>(delta));
    v->extra = static_cast<std::int8_t>(key);
    v->UpdatePosition();
    RefreshCellsAroundVertex(vertexIndex, refresh);
    for (int t = v->row - 1; t <= v->row; ++t) {
        for (int u = v->column - 1; u <= v->column; ++u) {
            LocationCell* cell = grid.CellAtColumnRow(u, t);
            if (!cell) continue;
            cell->UpdateFromCorners();
            bool allMarked = true;
            for (int k = 0; k < 4; ++k)
                allMarked = allMarked && IsSubStepMarked(grid.vertices[static_cast<std::size_t>(cell->corner[k])]);
            RefreshCellModelAt(u, t, key, allMarked);
        }
    }
    viewChanged = true;
}

// ------------------------------------------------------------------ vertex marks

void Location::SetVertexMarks(int mark)
{
    for (LocationVertex& v : grid.vertices) v.mark = mark;
}

LocationVertex* Location::FindMarkedNeighbourVertex(const LocationVertex& vertex, int mark, bool diagonals)
{
    for (int r = std::max(vertex.row - 1, 0); r <= std::min(vertex.row + 1, grid.h_); ++r) {
        for (int c = std::max(vertex.column - 1, 0); c <= std::min(vertex.column + 1, grid.w_); ++c) {
            if (c == vertex.column && r == vertex.row) continue;
            if (!diagonals && c != vertex.column && r != vertex.row) continue;
            LocationVertex* n = grid.VertexAt(c, r);
            if (n && n->mark == mark) return n;
        }
    }
    return nullptr;
}

// ------------------------------------------------------------------ ramps

namespace {

// Merges a ramp template into the marks already on the vertices: a 0 on a vertex at the high
// level marks the ramp's high edge (4); a vertex that already belongs to a ramp keeps its mark
// where the template has 0 and refuses the ramp where both differ. False: refused.
bool MergeTemplate(Location& loc, int firstColumn, int firstRow, int size, int* marks, int hi)
{
    for (int bz = 0; bz < size; ++bz) {
        for (int bx = 0; bx < size; ++bx) {
            int& m = marks[bz * size + bx];
            if (m == kKeep) continue;
            const LocationVertex* v = loc.grid.VertexAt(firstColumn + bx, firstRow + bz);
            if (!v) return false;
            if (m == 0 && v->level == hi) m = 4;
            if (v->subStep > 0) {
                if (m == 0)
                    m = v->subStep;
                else if (m != v->subStep)
                    return false;
            }
        }
    }
    return true;
}

void WriteTemplate(Location& loc, int firstColumn, int firstRow, int size, const int* marks)
{
    for (int bz = 0; bz < size; ++bz)
        for (int bx = 0; bx < size; ++bx)
            if (marks[bz * size + bx] != kKeep)
                loc.grid.VertexAt(firstColumn + bx, firstRow + bz)->subStep =
                    static_cast<std::int8_t>(marks[bz * size + bx]);
}

} // namespace

bool Location::MakeRamp(int vertexIndex, int key, bool refresh, const char** why)
{
    auto refuse = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    LocationVertex* v = grid.Vertex(vertexIndex);
    if (!v || v->left < 0 || v->up < 0 || v->right < 0 || v->down < 0) return refuse("the vertex lies on the edge");
    const int x = v->column, z = v->row;
    int lo = 127, hi = -128;
    for (int r = z - 1; r <= z + 1; ++r) {
        for (int c = x - 1; c <= x + 1; ++c) {
            lo = std::min<int>(lo, grid.VertexAt(c, r)->level);
            hi = std::max<int>(hi, grid.VertexAt(c, r)->level);
        }
    }
    if (hi == lo) return refuse("no level step beside the vertex");
    if (hi - lo != 1) return refuse("the levels around the vertex differ by more than one");

    // The high neighbours, in the order -x, -z, +x, +z: side 0 and 2 lie along x, 1 and 3 along z.
    const int sideColumn[4] = {-1, 0, 1, 0};
    const int sideRow[4] = {0, -1, 0, 1};
    int high[2] = {-1, -1};
    int count = 0;
    for (int side = 0; side < 4; ++side) {
        if (grid.VertexAt(x + sideColumn[side], z + sideRow[side])->level != hi) continue;
        if (count == 2) return refuse("more than two neighbours of the vertex are higher");
        high[count++] = side;
    }
    if (count == 0) return refuse("the vertex is not beside the step (no neighbour along x or z is higher)");
    if (count == 2 && (high[0] + 2) % 4 == high[1]) return refuse("the neighbours on both sides are higher");

    // The high line of each high side: the column of an x neighbour, the row of a z neighbour.
    auto onHighLine = [&](int c, int r) {
        for (int k = 0; k < count; ++k) {
            const int s = high[k];
            if (s % 2 == 0 ? c == x + sideColumn[s] : r == z + sideRow[s]) return true;
        }
        return false;
    };
    for (int r = z - 1; r <= z + 1; ++r) {
        for (int c = x - 1; c <= x + 1; ++c) {
            const int level = grid.VertexAt(c, r)->level;
            if (count == 1 ? (!onHighLine(c, r) && level != lo) : (level != (onHighLine(c, r) ? hi : lo)))
                return refuse("the step beside the vertex is not a straight edge or corner");
        }
    }

    if (count == 1) {
        // A straight ramp: the vertex half-way up, the opposite neighbour at its foot.
        int marks[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        const int opposite = (high[0] + 2) % 4;
        marks[4] = 2;
        marks[(1 + sideRow[opposite]) * 3 + 1 + sideColumn[opposite]] = 1;
        if (!MergeTemplate(*this, x - 1, z - 1, 3, marks, hi)) return refuse("a ramp already there is in the way");
        WriteTemplate(*this, x - 1, z - 1, 3, marks);
        ChangeVertexLevel(vertexIndex, 0, key, refresh);
    } else {
        // A corner ramp over 4 x 4 vertices, reaching one vertex further towards the low sides.
        const int xSide = high[0] % 2 == 0 ? high[0] : high[1];
        const int zSide = high[0] % 2 == 0 ? high[1] : high[0];
        const int ox = xSide == 2 ? 2 : 1;
        const int oz = zSide == 3 ? 2 : 1;
        const int c0 = x - ox, r0 = z - oz;
        if (c0 < 0 || c0 + 3 > grid.w_ || r0 < 0 || r0 + 3 > grid.h_)
            return refuse("the corner ramp would reach past the edge");
        int marks[16] = {};
        for (int bz = 0; bz < 4; ++bz) {
            for (int bx = 0; bx < 4; ++bx) {
                int& m = marks[bz * 4 + bx];
                if (bx == (ox == 1 ? 3 : 0) && bz == (oz == 1 ? 3 : 0))
                    m = kKeep;
                else if (bx >= 1 && bx <= 2 && bz >= 1 && bz <= 2)
                    m = bx == ox && bz == oz ? 3 : (bx == ox || bz == oz ? 2 : 1);
            }
        }
        if (!MergeTemplate(*this, c0, r0, 4, marks, hi)) return refuse("a ramp already there is in the way");
        WriteTemplate(*this, c0, r0, 4, marks);
        ChangeVertexLevel(vertexIndex, 0, key, refresh);
        ChangeVertexLevel(z * (grid.w_ + 1) + (ox == 1 ? x + 1 : x - 1), 0, key, refresh);
        ChangeVertexLevel((oz == 1 ? z + 1 : z - 1) * (grid.w_ + 1) + x, 0, key, refresh);
    }
    RebuildShoreWaves();
    viewChanged = true;
    return true;
}

void Location::ClearRamp(int vertexIndex, bool refresh)
{
    LocationVertex* start = grid.Vertex(vertexIndex);
    if (!start || !IsSubStepMarked(*start)) return;
    auto indexOf = [this](const LocationVertex* v) { return v->row * (grid.w_ + 1) + v->column; };

    // Every ramp vertex connected to the start loses its mark (mark 2); the vertices around the
    // ramp are only looked at (mark 1).
    SetVertexMarks(0);
    start->mark = 2;
    start->subStep = -1;
    start->parent = -1;
    LocationVertex* current = start;
    while (current) {
        LocationVertex* next = FindMarkedNeighbourVertex(*current, 0, false);
        if (!next) {
            current = current->parent >= 0 ? grid.Vertex(current->parent) : nullptr;
            continue;
        }
        next->mark = 1;
        if (IsSubStepMarked(*next)) {
            next->mark = 2;
            next->subStep = -1;
            next->parent = indexOf(current);
            current = next;
        }
    }

    // The cells of the former ramp choose their models by level again.
    std::vector<LocationVertex*> stack{start};
    start->mark = 3;
    while (!stack.empty()) {
        LocationVertex* v = stack.back();
        stack.pop_back();
        // A vertex whose key is 0 chose no cell model, but it may have been lifted by its mark:
        // its height and the cells around follow at once rather than at the next level edit.
        if (v->extra != 0) {
            ChangeVertexLevel(indexOf(v), 0, v->extra, refresh);
        } else {
            v->UpdatePosition();
            RefreshCellsAroundVertex(indexOf(v), refresh);
        }
        while (LocationVertex* n = FindMarkedNeighbourVertex(*v, 2, false)) {
            n->mark = 3;
            stack.push_back(n);
        }
    }
    RebuildShoreWaves();
    viewChanged = true;
}

// ------------------------------------------------------------------ brushes

int Location::BrushWeight(int column, int row, int centreColumn, int centreRow, float* weight) const
{
    const int r = editorState.brushSize;
    const bool cosine = editorState.brushSmooth == kCosineFalloff;
    // At the brush edge (t = r) the falloff gives cos(0.35 pi), about 0.454.
    auto falloff = [&](double t) {
        return cosine && r > 0 ? static_cast<float>(std::cos(t / r * 0.7 * kBrushPi * 0.5)) : 1.0f;
    };
    const int dx = std::abs(column - centreColumn);
    const int dz = std::abs(row - centreRow);
    float w = 1.0f;
    int result = 2;
    if (dx == 0 && dz == 0) {
        result = 1;
    } else if (editorState.brushShape == kSquare && dx <= r && dz <= r) {
        w = falloff(dx) * falloff(dz);
    } else if (editorState.brushShape == kCircle && std::sqrt(static_cast<double>(dx * dx + dz * dz)) < r + 0.2) {
        w = falloff(std::sqrt(static_cast<double>(dx * dx + dz * dz)));
    } else if (editorState.brushShape == kRow && dx <= r && dz == 0) {
        w = falloff(dx);
    } else if (editorState.brushShape == kColumn && dz <= r && dx == 0) {
        w = falloff(dz);
    } else {
        w = 0.0f;
        result = 0;
    }
    if (weight) *weight = w;
    return result;
}

namespace {

// Whether a vertex of weight w takes part in a chance-driven brush operation: always at the
// centre and under a flat brush, else with probability w.
bool BrushChance(float w) { return static_cast<float>(RandomInt(1, 1000)) > (1.0f - w) * 1000.0f; }

// Calls fn(vertexIndex, weight) for every vertex under the brush, row by row.
template <typename Fn>
void ForEachBrushVertex(const Location& loc, Fn fn)
{
    if (loc.editorState.selectedVertex < 0 || loc.editorState.selectedVertex >= loc.grid.VertexCount()) return;
    int cx = 0, cz = 0;
    loc.grid.VertexCoords(loc.editorState.selectedVertex, &cx, &cz);
    for (int r = 0; r <= loc.grid.Height(); ++r) {
        for (int c = 0; c <= loc.grid.Width(); ++c) {
            float w = 0.0f;
            if (loc.BrushWeight(c, r, cx, cz, &w) != 0) fn(r * (loc.grid.Width() + 1) + c, w);
        }
    }
}

// Recomputes the normals over a square one step larger than the brush (the slopes around it
// changed too); the brush settings are restored.
void RecomputeBrushNormals(Location& loc)
{
    const int shape = loc.editorState.brushShape, size = loc.editorState.brushSize;
    loc.editorState.brushShape = kSquare;
    loc.editorState.brushSize = size + 1;
    ForEachBrushVertex(loc, [&](int i, float) { loc.grid.vertices[static_cast<std::size_t>(i)].ComputeNormal(); });
    loc.editorState.brushShape = shape;
    loc.editorState.brushSize = size;
}

} // namespace

void Location::RaiseBrush(float height, bool refresh)
{
    if (editorState.selectedVertex < 0 || editorState.selectedVertex >= grid.VertexCount()) return;
    ForEachBrushVertex(*this, [&](int i, float w) {
        LocationVertex& v = grid.vertices[static_cast<std::size_t>(i)];
        v.basePosition.y += height * w;
        v.UpdatePosition();
        RefreshCellsAroundVertex(i, refresh);
    });
    RecomputeBrushNormals(*this);
}

void Location::FlattenBrush(float step, bool refresh)
{
    if (editorState.selectedVertex < 0 || editorState.selectedVertex >= grid.VertexCount()) return;
    ForEachBrushVertex(*this, [&](int i, float w) {
        LocationVertex& v = grid.vertices[static_cast<std::size_t>(i)];
        const float diff = v.basePosition.y - editorState.brushFlattenHeight;
        const float move = std::fabs(step) * w;
        if (move > std::fabs(diff))
            v.basePosition.y = editorState.brushFlattenHeight;
        else
            v.basePosition.y += diff >= 0.0f ? -move : move;
        v.UpdatePosition();
        RefreshCellsAroundVertex(i, refresh);
    });
    RecomputeBrushNormals(*this);
}

void Location::PaintBrushValue(int code, bool renewBase)
{
    ForEachBrushVertex(*this, [&](int i, float w) {
        if (BrushChance(w)) SetVertexValue(i, code, renewBase);
    });
}

void Location::ChangeBrushLevel(int delta, int key, bool refresh)
{
    if (editorState.selectedVertex < 0 || editorState.selectedVertex >= grid.VertexCount()) return;
    ForEachBrushVertex(*this, [&](int i, float w) {
        if (!BrushChance(w)) return;
        if (IsSubStepMarked(grid.vertices[static_cast<std::size_t>(i)])) ClearRamp(i, refresh);
        ChangeVertexLevel(i, delta, key, refresh);
    });
    RebuildShoreWaves();
}

void Location::SetBrushLevel(int level, int key, bool refresh)
{
    if (editorState.selectedVertex < 0 || editorState.selectedVertex >= grid.VertexCount()) return;
    ForEachBrushVertex(*this, [&](int i, float w) {
        if (!BrushChance(w)) return;
        if (IsSubStepMarked(grid.vertices[static_cast<std::size_t>(i)])) ClearRamp(i, refresh);
        const int d = static_cast<std::int8_t>(level) - grid.vertices[static_cast<std::size_t>(i)].level;
        if (d != 0) ChangeVertexLevel(i, d, key, refresh);
    });
    RebuildShoreWaves();
}
