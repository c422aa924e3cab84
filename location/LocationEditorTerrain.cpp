// The location editor's terrain steps: brush codes chosen with the digits, vertex editing with
// shift (ramps, levels, terrain codes, heights) and cell editing with the mouse (levels, texture
// variants, the texture clipboard, water).
#include "core/base/Mouse.h"
#include "core/engine/Console.h"
#include "location/Location.h"
#include "location/LocationEditorSteps.h"

namespace editor {
namespace {

using In = Input;

// A level or ramp shows only where a cell model of the brush code's key fits: say so when the
// location has none of that key (levels would change invisibly).
void ReportBrushCode(const Location& l)
{
    const int code = l.editorState.brushCode;
    int models = 0;
    for (const auto& entry : l.cellModels)
        if (entry->modelKind == code) ++models;
    if (models > 0)
        console.Printf("Brush code %d: %d cell models", code, models);
    else
        console.Printf("Brush code %d: this location has no cell models of that key", code);
}

// The texture clipboard goes onto a cell only over the same kind of ground (the same first
// corner code) or a cell without a texture entry; nothing else of the cell is derived again.
void PasteTexture(Location& l, LocationCell& cell)
{
    const TerrainTexture* clip = l.textureClipboard;
    if (!clip) return;
    const TerrainTexture* current = cell.layerEntry[0];
    if (current && current->code[0] != clip->code[0]) return;
    cell.layerEntry[0] = l.textureClipboard;
    cell.layerTexture[0] = clip->texture;
}

void CellWithBrushCode(Location& l, Frame& f, const LocationVertex* v)
{
    if (!v) return;
    if (In::Clicked(Mouse::kLeft)) {
        l.editorState.brushLevel = v->level;
        l.SetBrushLevel(l.editorState.brushLevel, l.editorState.brushCode, f.in.caps);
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
        if (x)
            l.FloodWater(l.editorState.selectedCell, f.in.ctrl ? 2 : 1, !f.in.alt);
        else if (f.in.ctrl)
            PasteTexture(l, cell);
        else
            l.RefreshCellTextures(l.editorState.selectedCell, 1, true);
    } else if (In::Clicked(Mouse::kRight) || In::Pressed(k.backspace)) {
        if (x || d)
            l.DrainWater(l.editorState.selectedCell, !f.in.alt);
        else if (f.in.ctrl)
            l.textureClipboard = cell.layerEntry[0];
        else
            l.RefreshCellTextures(l.editorState.selectedCell, -1, true);
    } else if (f.in.ctrl && In::ButtonHeld(Mouse::kLeft)) {
        PasteTexture(l, cell);
    }
}

} // namespace

// While g, h, j or b is held, a digit pressed over the vertex selected last frame chooses the
// brush code of the page (the last such digit of the frame wins).
bool BrushCodeFromDigitsStep(Location& l, Frame& f)
{
    const Keys& k = KeyCodes();
    if (!In::Held(k.g) && !In::Held(k.h) && !In::Held(k.j) && !In::Held(k.b)) return true;
    if (l.editorState.selectedVertex != f.previousVertex) return true;
    const int before = l.editorState.brushCode;
    for (int i = 0; i < 10; ++i)
        if (In::Pressed(k.digit[i])) l.editorState.brushCode = l.editorState.brushPage + i + 1;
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

bool VertexEditingStep(Location& l, Frame& f)
{
    const int v = l.editorState.selectedVertex;
    if (!f.in.shift || !l.grid.Vertex(v)) return true;
    const Keys& k = KeyCodes();
    const bool caps = f.in.caps;
    const int code = l.editorState.brushCode;
    if (In::Pressed(k.b)) {
        if (code >= 0)
            l.MakeRamp(v, code, caps);
        else
            l.ClearRamp(v, caps);
    }
    if (code >= 0) {
        const int step = f.in.scroll ? l.highScarp : 1;
        if (In::Pressed(k.h))
            l.ChangeBrushLevel(step, code, caps);
        else if (In::Pressed(k.j) || In::Pressed(k.g))
            l.ChangeBrushLevel(-step, code, caps);
    } else {
        // A digit held while the cursor sweeps paints each newly reached vertex once.
        const bool moved = v != f.previousVertex;
        for (int i = 0; i < 10; ++i) {
            if (moved ? In::Held(k.digit[i]) : In::Pressed(k.digit[i])) {
                l.PaintBrushValue(l.activeCodeBase + i + 1, f.in.ctrl);
                break;
            }
        }
    }
    const float step = 40.0f * f.in.dt;
    if (In::Held(k.q)) l.RaiseBrush(-step, caps);
    if (In::Held(k.w)) l.RaiseBrush(step, caps);
    if (In::Held(k.e)) l.FlattenBrush(step, caps);
    if (In::Held(k.d)) {
        l.editorState.brushFlattenHeight = 0.0f;
        l.FlattenBrush(step, caps);
    }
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
