// Drawing the active location: the terrain and water passes of the terrain tree, the objects of
// the frame lists in three passes, shadows, ripples and the editor's debug views; the editor
// overlay in 2D; a path; and the overhead map's two entry points.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/Mouse.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/ObjectsPort.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/TextUtil.h"
#include "core/text/Local.h"
#include "graphics/Background.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/LightManager.h"
#include "graphics/TextureRegistry.h"
#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "location/LocationEditor.h"
#include "location/LocationLinks.h"
#include "location/WalkingPath.h"
#include "scene/ActorsPort.h"
#include "scene/BaseObject.h"
#include "scene/SceneObject.h"

namespace {

void SetState(std::uint32_t state, std::uint32_t value)
{
    if (renderDevice) renderDevice->SetRenderState(state, value);
}

void NoTexture()
{
    if (renderDevice) renderDevice->SetTexture(0, 0);
}

void IdentityWorld()
{
    if (renderDevice) renderDevice->SetWorld(Matrix43());
}

std::uint32_t FloatBits(float f)
{
    std::uint32_t u;
    static_assert(sizeof u == sizeof f);
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The colour in which the stencil shadows darken the picture.
constexpr std::uint32_t kShadowColour = 0x4F000000u;
// The editor overlay's text colours.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kObjectInfoColour = 0xBBFFFFFFu;

// The blending and z-writes a pass of Location::Render draws its objects with (the frame has
// set "1 0" before the opaque pass; the translucent pass writes no depth).
void RestorePassStates(int pass)
{
    if (pass == 0) ParseBlending("1 0");
    if (pass == 1) ParseRenderState("zw0");
}

// Text in 2D pixels (y up from the bottom edge). The text is data, never a format: object,
// file and texture names may hold "%".
void DrawPlainText(BitmapFont* font, float x, float y, float scale, float spacing, std::uint32_t colour,
                   const std::string& text)
{
    DrawTextf(font, Vector3(x, y, 0.0f), scale, scale, spacing, colour, "%s", text.c_str());
}

std::string OneDecimal(float v)
{
    char text[64]; // the widest float, 3.4e38, takes 42 characters with one decimal
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(v));
    return text;
}

// Where the editor's cursor object stands: a scene object knows, a game object is asked.
Vector3 CursorObjectPosition(WorldObject& o)
{
    if (o.familyBits & WorldObject::kFamilyScene) return static_cast<SceneObject&>(o).GetPosition();
    return ports::Objects().GetPosition(o);
}

// "tri: 0" when the walk triangle under the cursor is the cell's first one, else "tri: 1".
std::string WalkTriangleLine(Location& l, const LocationCell& cell)
{
    const WalkCell* walk = l.WalkCellOf(&cell);
    // Asked through the const grid: the triangle is only compared, and a triangle handed out for
    // change would make the next path search take every cell's walk mask anew.
    const WalkGrid& grid = l.walkGrid;
    const AreaTriangle* first = walk ? grid.TriangleOf(*walk, 0) : nullptr;
    return l.editorState.cursorTriangle == first ? "tri: 0" : "tri: 1";
}

// The selected vertex and cell in the small font, one line each from the top right corner
// down; the cell's lines only with a selected cell.
void DrawVertexPanel(Location& l, float sw, float sh)
{
    const LocationVertex* v = l.grid.Vertex(l.editorState.selectedVertex);
    if (l.debugBits == 0 || !engineSmallFont || !v) return;
    std::vector<std::string> lines;
    lines.push_back("VERTEX  " + std::to_string(l.editorState.selectedVertex));
    lines.push_back("x: " + std::to_string(v->column) + ",  y: " + std::to_string(v->row));
    lines.push_back("x: " + OneDecimal(v->position.x) + ",  z: " + OneDecimal(v->position.z));
    lines.push_back("level: " + std::to_string(v->level) + ",  code: " + std::to_string(v->terrainCode));
    if (const LocationCell* cell = l.grid.Cell(l.editorState.selectedCell)) {
        lines.push_back("RECT  " + std::to_string(l.editorState.selectedCell));
        if (const TextureEntry* texture = cell->layerTexture[0])
            lines.push_back("TXR:  (" + PathFileName(texture->name, false) + ")");
        lines.push_back("bridge: " + std::to_string(cell->bridgePartKind));
        if (l.editorState.cursorTriangle) lines.push_back(WalkTriangleLine(l, *cell));
    }
    lines.push_back("REND. OBJ:  " + std::to_string(l.lists.frameObjects.size()));
    for (std::size_t n = 1; n <= lines.size(); ++n)
        DrawPlainText(engineSmallFont, sw - 200.0f, sh - 20.0f * static_cast<float>(n), 1.0f, -3.0f, kWhite,
                      lines[n - 1]);
}

// The scene object and the game object under the editor's cursor (or else held), in the main
// font at the bottom left, placed for an 800 x 600 screen and scaled with it.
void DrawPickedObjects(Location& l, float sw, float sh)
{
    BitmapFont* font = engineMainFont;
    const float sx = sw / 800.0f, sy = sh / 600.0f;
    const float x = 20.0f * sx, upper = sh - 40.0f * sy, lower = sh - 60.0f * sy;
    if (const SceneObject* o =
            l.editorState.cursor.pointedObject ? l.editorState.cursor.pointedObject : l.editorState.cursor.heldObject) {
        DrawPlainText(font, x, upper, 0.58f, 0.0f, kObjectInfoColour, "Object id: " + std::to_string(o->id));
        DrawPlainText(font, x, lower, 0.58f, 0.0f, kObjectInfoColour, "Obj. load id: " + std::to_string(o->savedId));
    }
    if (WorldObject* g = l.editorState.cursor.pointedGameObject ? l.editorState.cursor.pointedGameObject
                                                                : l.editorState.cursor.heldGameObject) {
        const char* file = ports::Objects().FileName(*g);
        DrawPlainText(font, x, upper, 0.58f, 0.0f, kObjectInfoColour,
                      std::string("Object file: ") + (file ? file : ""));
        DrawPlainText(font, x, lower, 0.58f, 0.0f, kObjectInfoColour, "Object id: " + std::to_string(g->id));
    }
}

} // namespace

void Location::ApplyLighting(const WorldObject* object)
{
    if (!object || !lightManager) {
        lastLightingFlags = 0;
        SetState(D3DRENDERSTATE_LIGHTING, 0);
        return;
    }
    if (object->familyBits != lastLightingFlags) {
        lastLightingFlags = object->familyBits;
        if (object->familyBits & WorldObject::kFamilyObject) {
            SetState(D3DRENDERSTATE_LIGHTING, 1);
        } else {
            SetState(D3DRENDERSTATE_LIGHTING, 0);
            return;
        }
    }
    const_cast<WorldObject*>(object)->SelectLights(lightManager);
}

void Location::RenderObjectList(const std::vector<WorldObject*>& list, int pass, bool backward)
{
    const std::size_t count = list.size();
    for (std::size_t k = 0; k < count; ++k) {
        WorldObject* o = list[backward ? count - 1 - k : k];
        if (IsRemoved(o)) continue;
        ApplyLighting(o);
        if (!editorEnabled) {
            o->Render(pass, 0);
        } else {
            const int s = o->GetSelectionState();
            if (s == 1) {
                o->Render(pass, snapshotRender ? 0 : 0xFF0000FFu);
            } else if (s == 2) {
                o->Render(pass, snapshotRender ? 0 : 0xFF0099BBu);
            } else if (editorState.renderHeldOnly) {
                continue;
            } else if (o == editorState.cursor.cursorObject) {
                // Opaque objects show the marker in the forward passes, transparent ones in the
                // backward pass. The marker is drawn unlit, with blending and z-writes on: the
                // object's lights are chosen again and the pass gets its own states back.
                if (o->IsTransparent() == backward) {
                    DrawCursorObjectMarker();
                    RestorePassStates(pass);
                    ApplyLighting(o);
                }
                o->Render(pass, editorState.highlight ? 0 : 0xFFFF0000u);
            } else {
                o->Render(pass, 0);
            }
        }
        if (!backward && debugBoundsOn && pass == 0) o->RenderBounds();
    }
    IdentityWorld();
}

void Location::Render()
{
    if (!((locationRenderEnabled && background.viewValid) || snapshotRender) || grid.w_ < 1 || grid.h_ < 1) return;
    RDevice* device = renderDevice;
    if (!device) return;
    farDistance = environment.viewDistance;
    const bool fog = environment.fogStartFactor > 0.0f;
    if (editorState.renderHeldOnly) {
        std::uint32_t flags = 0;
        if (!background.bitmap) flags |= 1;
        if (!background.zBuf) flags |= 2;
        device->Clear(flags, 0xFF548472u, 1.0f, 0);
    } else if (fog) {
        SetState(D3DRENDERSTATE_RANGEFOGENABLE, 1);
        SetState(D3DRENDERSTATE_FOGENABLE, 1);
        SetState(D3DRENDERSTATE_FOGCOLOR, environment.bkgColor);
        SetState(D3DRENDERSTATE_FOGVERTEXMODE, 3);
        SetState(D3DRENDERSTATE_FOGSTART, FloatBits(farDistance * environment.fogStartFactor));
        SetState(D3DRENDERSTATE_FOGEND, FloatBits(farDistance * environment.fogEndFactor));
    }
    NoTexture();
    IdentityWorld();
    if (editorState.renderHeldOnly) {
        ParseRenderState("cm1 zw1 zf1");
        RenderObjectList(lists.frameObjects, 0, false);
        ParseBlending("sa 1-sa");
        ParseRenderState("zw0 cm0");
        RenderObjectList(lists.frameObjects, 1, false);
        ParseRenderState("zw1 zf1");
        RenderObjectList(lists.transparentByDistance, 2, true);
        ApplyLighting(nullptr);
        return;
    }
    ParseRenderState("cm1 zw1 zf1");
    if (GroundBatch::Current()) {
        grid.terrainTree.Render(0);
    } else {
        // The ground layers by texture (LocationCell.h); kept between frames for its capacity.
        static GroundBatch groundBatch;
        groundBatch.Open();
        grid.terrainTree.Render(0);
        groundBatch.Draw();
    }
    RenderObjectList(lists.frameObjects, 0, false);
    if (editorEnabled) {
        ApplyLighting(nullptr);
        for (BASE_OBJECT* d : lists.devObjects)
            if (!IsRemoved(d)) d->RenderShape();
        DrawPointedObjectMarker();
        RestorePassStates(0);
    }
    if (const WalkingPath* path = EditedWalkingPath()) {
        ApplyLighting(nullptr);
        path->Draw(0);
    }
    IdentityWorld();
    ApplyLighting(nullptr);
    ParseRenderState("zw0 cm0");
    if (stencilShadows) {
        ParseBlending("0 1");
        SetState(D3DRENDERSTATE_STENCILENABLE, 1);
        SetState(D3DRENDERSTATE_SHADEMODE, 1);
        SetState(D3DRENDERSTATE_STENCILFUNC, 8);
        SetState(D3DRENDERSTATE_STENCILZFAIL, 1);
        SetState(D3DRENDERSTATE_STENCILFAIL, 1);
        SetState(D3DRENDERSTATE_STENCILREF, 1);
        SetState(D3DRENDERSTATE_STENCILMASK, 0xFFFFFFFFu);
        SetState(D3DRENDERSTATE_STENCILWRITEMASK, 0xFFFFFFFFu);
        SetState(D3DRENDERSTATE_STENCILPASS, 7);
        for (WorldObject* o : lists.frameObjects)
            if (!IsRemoved(o)) o->RenderPlain(0);
        SetState(D3DRENDERSTATE_CULLMODE, 1);
        SetState(D3DRENDERSTATE_STENCILENABLE, 0);
        SetState(D3DRENDERSTATE_SHADEMODE, 2);
    }
    ParseBlending("sa 1-sa");
    if (waterFrame >= 0 && waterFrame < static_cast<int>(waterTextures.size())) {
        device->SetTexture(0, waterTextures[static_cast<std::size_t>(waterFrame)]->handle);
        grid.terrainTree.Render(1);
    }
    ApplyLighting(nullptr);
    NoTexture();
    IdentityWorld();
    if (!stencilShadows) {
        ParseRenderState("cm1");
        for (WorldObject* o : lists.frameObjects)
            if (!IsRemoved(o)) o->RenderPlain(GlobalVertexColor);
    }
    ParseRenderState("cm0");
    ripples.Draw();
    RenderObjectList(lists.frameObjects, 1, false);
    if (editorEnabled) editorState.boxSelection.Draw(1);
    ParseRenderState("zw1 zf1");
    RenderObjectList(lists.transparentByDistance, 2, true);
    if (editorEnabled) editorState.boxSelection.Draw(2);
    ApplyLighting(nullptr);
    IdentityWorld();
    NoTexture();
    if (debugBits & 1) {
        for (const LocationVertex& v : grid.vertices) {
            const std::uint32_t colour = v.subStep >= 0 ? PackColor(0, 1, 1, 1) : PackColor(0, 0, 1, 1);
            DrawPrimLine(v.position, v.position + v.normal * 20.0f, colour);
            for (WaveGenerator* g : v.shoreWave)
                if (g) g->DrawDebug();
        }
    }
    ParseBlending("sa 1-sa");
    if ((debugBits & 2) && grid.w_ > 0 && grid.h_ > 0) {
        const std::uint32_t yellow = PackColor(1, 1, 0.5f, 1), white = 0xFFFFFFFFu;
        const Vector3 lift(0.0f, 0.5f, 0.0f);
        for (int r = 0; r <= grid.h_; ++r) {
            const std::uint32_t colour = (r - grid.h_ / 2) % 5 == 0 ? yellow : white;
            for (int c = 0; c < grid.w_; ++c)
                DrawPrimLine(grid.VertexAt(c, r)->position + lift, grid.VertexAt(c + 1, r)->position + lift, colour);
        }
        for (int c = 0; c <= grid.w_; ++c) {
            const std::uint32_t colour = (c - grid.w_ / 2) % 5 == 0 ? yellow : white;
            for (int r = 0; r < grid.h_; ++r)
                DrawPrimLine(grid.VertexAt(c, r)->position + lift, grid.VertexAt(c, r + 1)->position + lift, colour);
        }
    }
    DrawBrushMarkers();
    if (debugBits & 4)
        for (const ObjectSector& s : grid.sectors) s.DrawDebug();
    if (debugBits & 8)
        for (const auto& c : grid.clusters) c->DrawDebug();
    if (fog) SetState(D3DRENDERSTATE_FOGENABLE, 0);
    if (editorState.showWalkArea) {
        DrawWalkArea();
        // Over the walk area's tint, so that the paths read as they do while edited.
        if (editorEnabled) DrawActorsWalkingPaths();
    }
    mapBackground.Draw(*this);
}

void Location::DrawBrushMarkers()
{
    const LocationVertex* selected = grid.Vertex(editorState.selectedVertex);
    if (!selected) return;
    const int centreColumn = selected->column, centreRow = selected->row;
    const Vector3 centre = selected->position;
    for (const LocationVertex& v : grid.vertices) {
        float weight = 0.0f;
        const int kind = BrushWeight(v.column, v.row, centreColumn, centreRow, &weight);
        if (kind == 1) DrawPrimMarker(centre, PackColor(1.0f, 1.0f, 0.0f, weight), 20.0f);
        if (kind == 2) DrawPrimMarker(v.position, PackColor(1.0f, 0.0f, 0.0f, weight), 20.0f);
    }
}

void Location::DrawCursorObjectMarker()
{
    WorldObject* o = editorState.cursor.cursorObject;
    if (!o || IsRemoved(o)) return;
    DrawObjectMarker(*o);
}

void Location::DrawObjectMarker(WorldObject& o)
{
    const Vector3 p = CursorObjectPosition(o);
    // Unlit: with a game object's lights on, the lines would take the material's colour.
    ApplyLighting(nullptr);
    NoTexture();
    ParseBlending("sa 1-sa");
    ParseRenderState("zw1 zf1");
    IdentityWorld();
    DrawPrimLine(Vector3(p.x, -1000.0f, p.z), Vector3(p.x, 1000.0f, p.z), 0xFFFFFFFFu);
    DrawPrimMarker(p, PackColor(1.0f, 0.0f, 0.0f, 1.0f), 100.0f);
    DrawPrimMarker(Vector3(p.x, 0.0f, p.z), PackColor(1.0f, 1.0f, 0.0f, 1.0f), 100.0f);
}

void Location::DrawPointedObjectMarker()
{
    if (editorState.cursor.cursorObject) return;
    WorldObject* o = editorState.cursor.pointedGameObject;
    if (!o) o = editorState.cursor.pointedObject;
    if (!o || IsRemoved(o)) return;
    DrawObjectMarker(*o);
}

void Location::DarkenStencilShadows()
{
    SetState(D3DRENDERSTATE_STENCILENABLE, 1);
    SetState(D3DRENDERSTATE_STENCILREF, 1);
    SetState(D3DRENDERSTATE_STENCILFUNC, 4);
    SetState(D3DRENDERSTATE_STENCILPASS, 1);
    NoTexture();
    DrawPrimRect(Vector3(0.0f, 0.0f, 0.0f), static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()),
                 kShadowColour);
    SetState(D3DRENDERSTATE_STENCILENABLE, 0);
}

void Location::RenderOverlays(const std::vector<WorldObject*>& list)
{
    for (WorldObject* o : list)
        if (!IsRemoved(o)) o->RenderOverlay();
}

void Location::DrawActorsWalkingPaths()
{
    // The finished paths show with the walk area, where a designer looks for where actors go.
    std::vector<Object3DView> views;
    objects->CollectObjects3D(views);
    ApplyLighting(nullptr);
    if (renderDevice) renderDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    for (const Object3DView& view : views) {
        if (!view.object || !(view.typeFlags & kTypeActor)) continue;
        const WalkingPath* path = ports::Actors().WalkingPathOf(*view.object);
        if (path && path != EditedWalkingPath()) path->Draw(0);
    }
}

void Location::DrawEditorInfo()
{
    if (!background.viewValid || grid.w_ < 1 || grid.h_ < 1 || !renderDevice) return;
    if (stencilShadows) {
        ParseBlending("sa 1-sa");
        ParseRenderState("zw0");
        DarkenStencilShadows();
    }
    RenderOverlays(lists.frameObjects);
    BitmapFont* font = engineMainFont;
    if (!font) return;
    const float sw = static_cast<float>(GetScreenWidth()), sh = static_cast<float>(GetScreenHeight());
    if (editorEnabled) {
        DrawVertexPanel(*this, sw, sh);
        if (editorState.brushCode >= 0)
            DrawPlainText(font, static_cast<float>(mouse.X() + 8), sh - static_cast<float>(mouse.Y()) - 2.0f, 0.65f,
                          0.0f, kWhite, IntToPadded(editorState.brushCode, 10, 0));
        DrawPickedObjects(*this, sw, sh);
        editorState.modelList.Draw();
    }
    if (EditedWalkingPath()) {
        const char* hint = localStrings.Get("gme.pressEnterToEndEditPaths", true);
        // Whole, just above the log's band along the bottom (where the points set are told): at the
        // bottom edge it stood half under the window, at the top under the game's key bar.
        if (hint && *hint) DrawPlainText(font, 20.0f, sh * Console::kBandShare + 4.0f, 0.7f, 0.0f, 0xFF99AAFFu, hint);
    }
}

void Location::DrawPath(const PathBuffer& path)
{
    if (path.count < 1) return;
    ApplyLighting(nullptr);
    NoTexture();
    IdentityWorld();
    const float n = static_cast<float>(path.count);
    for (int i = 1; i < path.count; ++i) {
        const float t = static_cast<float>(i) / n;
        DrawPrimLine(path[i - 1].point, path[i].point, PackColor(t, t, 1.0f, 1.0f));
    }
}

void Location::PrepareMapView()
{
    grid.terrainTree.TestMapVisibility();
    for (SceneObject* o : lists.sceneObjects) {
        const bool inView = o->visible;
        o->shownOnMap = !o->hidden && o->IsShown() && o->UpdateVisibility();
        o->visible = inView;
    }
}

void Location::RenderMapView()
{
    ParseRenderState("zf0 zw0 cm0");
    grid.terrainTree.Draw();
    for (SceneObject* o : lists.sceneObjects)
        if (o->shownOnMap) o->MapMarker::Draw();
    objects->DrawMapMarkers();
}
