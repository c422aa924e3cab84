// Terrain codes: setting vertex codes and deriving each cell's texture layers from its corners.
#include <algorithm>

#include "location/Location.h"

// Builds the layers from the lowest corner code up: the lowest covers the whole cell, and each
// higher code adds a layer with 0 at the corners that lack it. Corners 11, 21, 11, 31 give a base
// of 11, then {0, 21, 0, 0}, then {0, 0, 0, 31}. A non-zero cycle only steps the base texture,
// backward when negative.
void Location::RefreshCellTextures(int cellIndex, int cycle, bool renewBase)
{
    LocationCell* cell = grid.Cell(cellIndex);
    if (!cell) return;
    int c[4];
    for (int k = 0; k < 4; ++k) c[k] = grid.vertices[static_cast<std::size_t>(cell->corner[k])].CornerCode();
    int s[4] = {c[0], c[1], c[2], c[3]};
    std::sort(s, s + 4);
    auto takeLayer = [cell](int layer, TerrainTexture* entry) {
        cell->layerEntry[layer] = entry;
        cell->layerTexture[layer] = entry ? entry->texture : nullptr;
    };
    const int base[4] = {s[0], s[0], s[0], s[0]};
    if (cycle != 0) {
        int orientation = 0;
        TerrainTexture* t = FindTexture(base, cell, 0, &orientation, cell->layerTexture[0], cycle < 0);
        if (t) cell->layerOrientation[0] = static_cast<std::uint8_t>(orientation);
        takeLayer(0, t);
        return;
    }
    // A base that still fits is kept; drawing anew each time could change its random variant
    // whenever a neighbouring vertex is edited.
    if (!cell->layerEntry[0] || renewBase || cell->layerEntry[0]->code[0] != s[0]) {
        int orientation = 0;
        TerrainTexture* t = FindTexture(base, cell, 0, &orientation, nullptr, false);
        if (t) cell->layerOrientation[0] = static_cast<std::uint8_t>(orientation);
        takeLayer(0, t);
    }
    int n = 1;
    int last = s[0];
    for (int k = 1; k < 4; ++k) {
        if (s[k] <= last) continue;
        last = s[k];
        int pattern[4];
        for (int i = 0; i < 4; ++i) pattern[i] = c[i] == s[k] ? s[k] : 0;
        int orientation = 0;
        TerrainTexture* t = FindTexture(pattern, cell, n, &orientation, nullptr, false);
        if (t) {
            cell->layerOrientation[n] = static_cast<std::uint8_t>(orientation);
            takeLayer(n, t);
            ++n;
        } else {
            // n does not advance, so the next higher code tries this same layer and no gap is
            // left.
            takeLayer(n, nullptr);
        }
    }
    for (int layer = n; layer < 4; ++layer) takeLayer(layer, nullptr);
}

void Location::SetVertexValue(int vertexIndex, int code, bool renewBase)
{
    LocationVertex* v = grid.Vertex(vertexIndex);
    if (!v) return;
    v->terrainCode = code;
    // A vertex is a corner of up to four cells, those at its row and column and one before; at the
    // grid's edge the ones that do not exist are skipped.
    for (int t = v->row - 1; t <= v->row; ++t)
        for (int u = v->column - 1; u <= v->column; ++u)
            if (LocationCell* cell = grid.CellAtColumnRow(u, t)) RefreshCellTextures(cell->Index(), 0, renewBase);
}

void Location::SetAllVertexValues(int code, bool renewBase)
{
    // A negative code leaves the vertices alone and only refreshes the cells. All codes are set
    // before the first refresh, because a cell reads all four of its corners.
    if (code >= 0)
        for (LocationVertex& v : grid.vertices) v.terrainCode = code;
    for (int i = 0; i < grid.CellCount(); ++i) RefreshCellTextures(i, 0, renewBase);
}
