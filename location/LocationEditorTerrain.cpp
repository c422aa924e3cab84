// The location editor's terrain steps: brush codes chosen with the digits, vertex editing with
// shift (ramps, levels, terrain codes, heights) and cell editing with the mouse (levels, texture
// variants, the texture clipboard, water).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/engine/Console.h"
#include "location/Location.h"
#include "location/LocationEditorSteps.h"
#include "location/LocationTables.h"

namespace editor {
namespace {

using In = Input;

// A level or ramp shows through the cell models of the brush code's key where one fits the
// cell's corners; a cell without one is drawn as plain ground over its corners' heights.
void ReportBrushCode(const Location& l)
{
    const int code = l.editorState.brushCode;
    int models = 0;
    for (const auto& entry : l.cellModels)
        if (entry->modelKind == code) ++models;
    if (models > 0)
        console.Printf("Brush code %d: %d cell models", code, models);
    else
        console.Printf("Brush code %d: this location has no cell models of that key (levels show as plain ground)",
                       code);
}

// The levels and sub-step marks of every vertex before a level or ramp edit, to tell afterwards
// what the edit changed.
using VertexSteps = std::vector<std::pair<std::int8_t, std::int8_t>>;
VertexSteps StepsOf(const Location& l)
{
    VertexSteps steps;
    steps.reserve(l.grid.vertices.size());
    for (const LocationVertex& v : l.grid.vertices) steps.emplace_back(v.level, v.subStep);
    return steps;
}

// What the edit since `before` changed, in words: the vertices whose level or mark changed and,
// of the cells around them, those that show a cell model and those drawn as plain ground.
std::string WhatChanged(Location& l, const VertexSteps& before)
{
    std::set<int> cells;
    int vertices = 0;
    for (std::size_t i = 0; i < before.size() && i < l.grid.vertices.size(); ++i) {
        const LocationVertex& v = l.grid.vertices[i];
        if (before[i] == std::make_pair(v.level, v.subStep)) continue;
        ++vertices;
        for (int t = v.row - 1; t <= v.row; ++t)
            for (int u = v.column - 1; u <= v.column; ++u)
                if (const LocationCell* cell = l.grid.CellAtColumnRow(u, t)) cells.insert(cell->Index());
    }
    if (vertices == 0) return "no vertex changed";
    int modelled = 0;
    for (int c : cells)
        if (l.grid.Cell(c)->model) ++modelled;
    char text[128];
    std::snprintf(text, sizeof text, "%d %s changed; %d %s around show cell models, %d %s plain ground", vertices,
                  vertices == 1 ? "vertex" : "vertices", modelled, modelled == 1 ? "cell" : "cells",
                  static_cast<int>(cells.size()) - modelled,
                  static_cast<int>(cells.size()) - modelled == 1 ? "is" : "are");
    return text;
}

// Whether ground of that one terrain code has a picture: a texture entry with it on all corners.
bool HasTextureForCode(const Location& l, int code)
{
    for (const auto& entry : l.textures)
        if (entry->code[0] == code && entry->code[1] == code && entry->code[2] == code && entry->code[3] == code)
            return true;
    return false;
}

// The name a texture entry is known by on the console: its file's own name ("rock").
std::string TextureName(const TerrainTexture& t)
{
    const std::size_t slash = t.name.find_last_of("\\/");
    return slash == std::string::npos ? t.name : t.name.substr(slash + 1);
}

// The texture clipboard goes onto a cell only over the same kind of ground (the same first
// corner code) or a cell without a texture entry; nothing else of the cell is derived again.
void PasteTexture(Location& l, LocationCell& cell, bool tell)
{
    const TerrainTexture* clip = l.textureClipboard;
    if (!clip) {
        if (tell) console.Printf("Nothing to paste: shift + ctrl + right button copies a cell's texture first");
        return;
    }
    const TerrainTexture* current = cell.layerEntry[0];
    if (current && current->code[0] != clip->code[0]) {
        if (tell)
            console.Printf("Texture not pasted: cell %d is ground of code %d (%s), the copy is of code %d (%s); "
                           "shift + digit paints another code",
                           cell.Index(), current->code[0], TextureName(*current).c_str(), clip->code[0],
                           TextureName(*clip).c_str());
        return;
    }
    if (cell.layerEntry[0] == l.textureClipboard) {
        if (tell) console.Printf("Cell %d has that texture already", cell.Index());
        return;
    }
    cell.layerEntry[0] = l.textureClipboard;
    cell.layerTexture[0] = clip->texture;
    ReportEdit(l, "Texture pasted on cell %d", cell.Index());
}

// The cell's ground takes the next (or the previous) texture of its code, when its code has more
// than one.
void NextVariant(Location& l, LocationCell& cell, int cycle)
{
    const TerrainTexture* before = cell.layerEntry[0];
    l.RefreshCellTextures(cell.Index(), cycle, true);
    const TerrainTexture* after = cell.layerEntry[0];
    if (after && after != before)
        ReportEdit(l, "Cell %d: the %s texture of code %d (%s)", cell.Index(), cycle > 0 ? "next" : "previous",
                   after->code[0], TextureName(*after).c_str());
    else if (after)
        console.Printf("Cell %d: code %d has one texture (%s), nothing to change to", cell.Index(), after->code[0],
                       TextureName(*after).c_str());
    else
        console.Printf("Cell %d: its code has no texture (shift + digit paints a code that has one)", cell.Index());
}

void CellWithBrushCode(Location& l, Frame& f, const LocationVertex* v)
{
    if (!v) return;
    if (In::Clicked(Mouse::kLeft)) {
        l.editorState.brushLevel = v->level;
        l.SetBrushLevel(l.editorState.brushLevel, l.editorState.brushCode, f.in.caps);
        ReportEdit(l, "Level %d spread from vertex %d (brush code %d; drag to go on)", l.editorState.brushLevel,
                   l.editorState.selectedVertex, l.editorState.brushCode);
    } else if (In::ButtonHeld(Mouse::kLeft) && l.editorState.lockedVertex != f.previousLocked[0]) {
        // Dragging spreads the level to every newly reached vertex.
        l.SetBrushLevel(l.editorState.brushLevel, l.editorState.brushCode, f.in.caps);
    }
}

void CellWithoutBrushCode(Location& l, Frame& f, LocationCell& cell, const LocationVertex* v)
{
    const Keys& k = KeyCodes();
    const bool x = In::Held(k.x), d = In::Held(k.d);
    if (v && f.in.alt && !x && !d && In::Clicked(Mouse::kRight)) {
        l.editorState.brushCode = v->extra; // the cell-model key taken from the terrain
        ReportBrushCode(l);
    } else if (In::Clicked(Mouse::kLeft) || In::Pressed(k.enter)) {
        const int c = l.editorState.selectedCell;
        if (x) {
            l.FloodWater(c, f.in.ctrl ? 2 : 1, !f.in.alt);
            ReportEdit(l, "Water of cell %d %s", c, f.in.alt ? "lowered" : "raised");
        } else if (f.in.ctrl) {
            PasteTexture(l, cell, true);
        } else {
            NextVariant(l, cell, 1);
        }
    } else if (In::Clicked(Mouse::kRight) || In::Pressed(k.backspace)) {
        const int c = l.editorState.selectedCell;
        if (x || d) {
            l.DrainWater(c, !f.in.alt);
            ReportEdit(l, "Water of cell %d drained", c);
        } else if (f.in.ctrl) {
            l.textureClipboard = cell.layerEntry[0];
            if (l.textureClipboard)
                console.Printf("Texture of cell %d copied (%s, code %d): shift + ctrl + left button pastes it on "
                               "ground of that code",
                               c, TextureName(*l.textureClipboard).c_str(), l.textureClipboard->code[0]);
            else
                console.Printf("Cell %d has no texture entry to copy", c);
        } else {
            NextVariant(l, cell, -1);
        }
    } else if (f.in.ctrl && In::ButtonHeld(Mouse::kLeft)) {
        PasteTexture(l, cell, false);
    }
}

} // namespace

void ChooseTextureGroup(Location& l, int index)
{
    if (!l.FindGroupTexture(index)) {
        console.Printf("No texture group %d in this location: the texture group stays %d", index + 1,
                       l.activeCodeBase / 10 + 1);
        return;
    }
    l.SetActiveGroupTexture(index);
    // What each digit paints now: the codes of the group that have a texture of their own.
    std::string painted;
    for (int digit = 1; digit <= 10; ++digit) {
        const int code = index * 10 + digit;
        for (const auto& t : l.textures) {
            if (t->code[0] != code || t->code[1] != code || t->code[2] != code || t->code[3] != code) continue;
            painted += (painted.empty() ? "" : ", ") + std::to_string(digit % 10) + " " + TextureName(*t);
            break;
        }
    }
    console.Printf("Texture group %d: shift + digit paints codes %d to %d (%s)", index + 1, index * 10 + 1,
                   index * 10 + 10, painted.empty() ? "none has a texture" : ("with a texture: " + painted).c_str());
}

// While g, h, j or b is held, a digit pressed over the vertex selected last frame chooses the
// brush code of the page (the last such digit of the frame wins).
bool BrushCodeFromDigitsStep(Location& l, Frame& f)
{
    const Keys& k = KeyCodes();
    if (!In::Held(k.g) && !In::Held(k.h) && !In::Held(k.j) && !In::Held(k.b)) return true;
    if (l.editorState.selectedVertex != f.previousVertex) return true;
    const int before = l.editorState.brushCode;
    for (int i = 0; i < 10; ++i) {
        if (In::Pressed(k.digit[i])) {
            l.editorState.brushCode = l.editorState.brushPage + i + 1;
            f.brushCodeChosen = true;
        }
    }
    if (l.editorState.brushCode != before) ReportBrushCode(l);
    return true;
}

bool CameraAndBrushCodeStep(Location& l, Frame& f)
{
    if (!f.in.ctrl || f.in.alt) return true;
    if (In::Pressed(KeyCodes().nmiddle)) {
        const Vector3 origin;
        l.camera.LookAt(&origin);
    }
    l.editorState.brushCode = -1;
    return true;
}

namespace {

// The levels of a vertex and its eight neighbours, for a refusal that hangs on them: ground that
// looks flat may be a terrace of several levels.
std::string LevelsAround(Location& l, int v)
{
    const LocationVertex* vertex = l.grid.Vertex(v);
    if (!vertex) return {};
    int lo = vertex->level, hi = vertex->level;
    for (int r = vertex->row - 1; r <= vertex->row + 1; ++r)
        for (int c = vertex->column - 1; c <= vertex->column + 1; ++c)
            if (const LocationVertex* n = l.grid.VertexAt(c, r)) {
                lo = std::min<int>(lo, n->level);
                hi = std::max<int>(hi, n->level);
            }
    char text[96];
    std::snprintf(text, sizeof text, " (the vertex at level %d, levels %d to %d around it)", vertex->level, lo, hi);
    return text;
}

// Shift + b: a ramp made with the brush code, or cleared without one; each press tells what it
// did or why it did nothing.
void RampKey(Location& l, int v, int code, bool caps)
{
    const VertexSteps before = StepsOf(l);
    if (code >= 0) {
        const char* why = nullptr;
        if (l.MakeRamp(v, code, caps, &why))
            ReportEdit(l, "Ramp made at vertex %d (brush code %d): %s", v, code, WhatChanged(l, before).c_str());
        else
            console.Printf("No ramp at vertex %d: %s%s", v, why ? why : "refused", LevelsAround(l, v).c_str());
    } else if (l.grid.Vertex(v)->subStep >= 0) {
        l.ClearRamp(v, caps);
        ReportEdit(l, "Ramp cleared at vertex %d: %s", v, WhatChanged(l, before).c_str());
    } else {
        console.Printf("No ramp at vertex %d to clear (a brush code makes one: hold g, press a digit)", v);
    }
}

// Shift + h, j or g: the level under the brush one step up or down, with the brush code.
void LevelKeys(Location& l, const Frame& f, int v, int code)
{
    const Keys& k = KeyCodes();
    const int up = In::Pressed(k.h) ? 1 : (In::Pressed(k.j) || In::Pressed(k.g)) ? -1 : 0;
    if (up == 0) return;
    if (code < 0) {
        // g and j are held to choose a code as well; h is the key a designer tries first.
        if (In::Pressed(k.h) && In::FirstDigitPressed() < 0)
            console.Printf("Shift + h changed no level: no brush code (shift over a vertex, hold g, press a digit)");
        return;
    }
    const int step = f.in.scroll ? l.highScarp : 1;
    const VertexSteps before = StepsOf(l);
    l.ChangeBrushLevel(up * step, code, f.in.caps);
    ReportEdit(l, "Level %s by %d around vertex %d (brush code %d): %s", up > 0 ? "raised" : "lowered", step, v, code,
               WhatChanged(l, before).c_str());
}

// Shift + a digit paints the terrain code on the brush's vertices (told once per press).
void PaintKeys(Location& l, const Frame& f, int v)
{
    const Keys& k = KeyCodes();
    // A digit held while the cursor sweeps paints each newly reached vertex once.
    const bool moved = v != f.previousVertex;
    for (int i = 0; i < 10; ++i) {
        if (moved ? In::Held(k.digit[i]) : In::Pressed(k.digit[i])) {
            const int paint = l.activeCodeBase + i + 1;
            l.PaintBrushValue(paint, f.in.ctrl);
            if (In::Pressed(k.digit[i])) {
                const bool textured = HasTextureForCode(l, paint);
                ReportEdit(l, "Terrain code %d painted around vertex %d%s", paint, v,
                           textured ? "" : " (no texture of that code: the ground loses its picture)");
            }
            break;
        }
    }
}

// Shift + q, w, e or d held: the ground under the brush lowered, raised, flattened to the
// selected vertex's height or to 0. The stroke is told once its key is let go.
void HeightKeys(Location& l, const Frame& f, int v)
{
    const Keys& k = KeyCodes();
    const float step = 40.0f * f.in.dt;
    int key = -1;
    if (In::Held(k.q)) {
        l.RaiseBrush(-step, f.in.caps);
        key = k.q;
    }
    if (In::Held(k.w)) {
        l.RaiseBrush(step, f.in.caps);
        key = k.w;
    }
    if (In::Held(k.e)) {
        l.FlattenBrush(step, f.in.caps);
        key = k.e;
    }
    if (In::Held(k.d)) {
        l.editorState.brushFlattenHeight = 0.0f;
        l.FlattenBrush(step, f.in.caps);
        key = k.d;
    }
    if (key >= 0 && l.editorState.strokeKey < 0) {
        l.editorState.strokeKey = key;
        l.editorState.strokeVertex = v;
        l.editorState.strokeStart = l.grid.Vertex(v)->basePosition.y;
    }
}

// The stroke of a height key ends when the key (or shift) is let go: one line says what it did.
void EndStroke(Location& l)
{
    LocationEditorState& e = l.editorState;
    if (e.strokeKey < 0 || (Input::Held(e.strokeKey) && Input::Held(Keyboard::kShift))) return;
    const Keys& k = KeyCodes();
    const LocationVertex* v = l.grid.Vertex(e.strokeVertex);
    const float now = v ? v->basePosition.y : e.strokeStart;
    const char* what = e.strokeKey == k.q ? "lowered" : e.strokeKey == k.w ? "raised" : "flattened";
    ReportEdit(l, "Ground %s under the brush at vertex %d: %.1f to %.1f", what, e.strokeVertex,
               static_cast<double>(e.strokeStart), static_cast<double>(now));
    e.strokeKey = -1;
    e.strokeVertex = -1;
}

} // namespace

bool VertexEditingStep(Location& l, Frame& f)
{
    EndStroke(l);
    const int v = l.editorState.selectedVertex;
    if (!f.in.shift || !l.grid.Vertex(v)) return true;
    const int code = l.editorState.brushCode;
    if (!f.brushCodeChosen) {
        if (In::Pressed(KeyCodes().b)) RampKey(l, v, code, f.in.caps);
        LevelKeys(l, f, v, code);
    }
    if (code < 0) PaintKeys(l, f, v);
    HeightKeys(l, f, v);
    return true;
}

bool CellEditingStep(Location& l, Frame& f)
{
    LocationCell* cell = l.grid.Cell(l.editorState.selectedCell);
    if (f.sceneObjectTookInput || l.editorState.cursor.heldObject || l.editorState.cursor.pointedObject || !cell)
        return true;
    const LocationVertex* v = l.grid.Vertex(l.editorState.selectedVertex);
    if (l.editorState.brushCode >= 0)
        CellWithBrushCode(l, f, v);
    else
        CellWithoutBrushCode(l, f, *cell, v);
    return true;
}

} // namespace editor
