// Drawing the active location: the terrain and water passes of the terrain tree, the objects of
// the frame lists in three passes, shadows, ripples and the editor's debug views; the editor
// overlay in 2D; a path; and the overhead map's two entry points.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/base/Mouse.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/ScriptDraw.h"
#include "core/text/Local.h"
#include "graphics/Background.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/LightManager.h"
#include "graphics/TextureRegistry.h"
#include "location/Location.h"
#include "location/WalkingPath.h"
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
            } else if (renderHeldOnly) {
                continue;
            } else if (o == editorCursorObject) {
                o->Render(pass, highlight ? 0 : 0xFFFF0000u);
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
    if (!((locationRenderEnabled && background.viewValid) || snapshotRender) || w_ < 1 || h_ < 1) return;
    RDevice* device = renderDevice;
    if (!device) return;
    farDistance = viewDistance;
    const bool fog = fogStartFactor > 0.0f;
    if (renderHeldOnly) {
        std::uint32_t flags = 0;
        if (!background.bitmap) flags |= 1;
        if (!background.zBuf) flags |= 2;
        device->Clear(flags, 0xFF548472u, 1.0f, 0);
    } else if (fog) {
        SetState(D3DRENDERSTATE_RANGEFOGENABLE, 1);
        SetState(D3DRENDERSTATE_FOGENABLE, 1);
        SetState(D3DRENDERSTATE_FOGCOLOR, bkgColor);
        SetState(D3DRENDERSTATE_FOGVERTEXMODE, 3);
        SetState(D3DRENDERSTATE_FOGSTART, FloatBits(farDistance * fogStartFactor));
        SetState(D3DRENDERSTATE_FOGEND, FloatBits(farDistance * fogEndFactor));
    }
    NoTexture();
    IdentityWorld();
    if (renderHeldOnly) {
        ParseRenderState("cm1 zw1 zf1");
        RenderObjectList(frameObjects, 0, false);
        ParseBlending("sa 1-sa");
        ParseRenderState("zw0 cm0");
        RenderObjectList(frameObjects, 1, false);
        ParseRenderState("zw1 zf1");
        RenderObjectList(transparentByDistance, 2, true);
        ApplyLighting(nullptr);
        return;
    }
    ParseRenderState("cm1 zw1 zf1");
    terrainTree.Render(0);
    RenderObjectList(frameObjects, 0, false);
    if (editorEnabled) {
        ApplyLighting(nullptr);
        for (BASE_OBJECT* d : devObjects)
            if (!IsRemoved(d)) d->RenderShape();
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
        for (WorldObject* o : frameObjects)
            if (!IsRemoved(o)) o->RenderPlain(0);
        SetState(D3DRENDERSTATE_CULLMODE, 1);
        SetState(D3DRENDERSTATE_STENCILENABLE, 0);
        SetState(D3DRENDERSTATE_SHADEMODE, 2);
    }
    ParseBlending("sa 1-sa");
    if (waterFrame >= 0 && waterFrame < static_cast<int>(waterTextures.size())) {
        device->SetTexture(0, waterTextures[static_cast<std::size_t>(waterFrame)]->handle);
        terrainTree.Render(1);
    }
    ApplyLighting(nullptr);
    NoTexture();
    IdentityWorld();
    if (!stencilShadows) {
        ParseRenderState("cm1");
        for (WorldObject* o : frameObjects)
            if (!IsRemoved(o)) o->RenderPlain(GlobalVertexColor);
    }
    ParseRenderState("cm0");
    ripples.Draw();
    RenderObjectList(frameObjects, 1, false);
    if (editorEnabled) boxSelection.Draw(1);
    ParseRenderState("zw1 zf1");
    RenderObjectList(transparentByDistance, 2, true);
    if (editorEnabled) boxSelection.Draw(2);
    ApplyLighting(nullptr);
    IdentityWorld();
    NoTexture();
    if (debugBits & 1) {
        for (const LocationVertex& v : vertices) {
            const std::uint32_t colour = v.subStep >= 0 ? PackColor(0, 1, 1, 1) : PackColor(0, 0, 1, 1);
            DrawPrimLine(v.position, v.position + v.normal * 20.0f, colour);
            for (WaveGenerator* g : v.shoreWave)
                if (g) g->DrawDebug();
        }
    }
    ParseBlending("sa 1-sa");
    if ((debugBits & 2) && w_ > 0 && h_ > 0) {
        const std::uint32_t yellow = PackColor(1, 1, 0.5f, 1), white = 0xFFFFFFFFu;
        const Vector3 lift(0.0f, 0.5f, 0.0f);
        for (int r = 0; r <= h_; ++r) {
            const std::uint32_t colour = (r - h_ / 2) % 5 == 0 ? yellow : white;
            for (int c = 0; c < w_; ++c)
                DrawPrimLine(VertexAt(c, r)->position + lift, VertexAt(c + 1, r)->position + lift, colour);
        }
        for (int c = 0; c <= w_; ++c) {
            const std::uint32_t colour = (c - w_ / 2) % 5 == 0 ? yellow : white;
            for (int r = 0; r < h_; ++r)
                DrawPrimLine(VertexAt(c, r)->position + lift, VertexAt(c, r + 1)->position + lift, colour);
        }
    }
    DrawBrushMarkers();
    if (debugBits & 4)
        for (const ObjectSector& s : sectors) s.DrawDebug();
    if (debugBits & 8)
        for (const auto& c : clusters) c->DrawDebug();
    if (fog) SetState(D3DRENDERSTATE_FOGENABLE, 0);
    if (showWalkArea) DrawWalkArea();
    mapBackground.Draw(*this);
}

void Location::DrawBrushMarkers()
{
    const LocationVertex* selected = Vertex(selectedVertex);
    if (!selected) return;
    const int centreColumn = selected->column, centreRow = selected->row;
    const Vector3 centre = selected->position;
    for (const LocationVertex& v : vertices) {
        float weight = 0.0f;
        const int kind = BrushWeight(v.column, v.row, centreColumn, centreRow, &weight);
        if (kind == 1) DrawPrimMarker(centre, PackColor(1.0f, 1.0f, 0.0f, weight), 20.0f);
        if (kind == 2) DrawPrimMarker(v.position, PackColor(1.0f, 0.0f, 0.0f, weight), 20.0f);
    }
}

void Location::DrawEditorInfo()
{
    if (!background.viewValid || w_ < 1 || h_ < 1 || !renderDevice) return;
    if (stencilShadows) {
        ParseBlending("sa 1-sa");
        ParseRenderState("zw0");
        SetState(D3DRENDERSTATE_STENCILENABLE, 1);
        SetState(D3DRENDERSTATE_STENCILREF, 1);
        SetState(D3DRENDERSTATE_STENCILFUNC, 4);
        SetState(D3DRENDERSTATE_STENCILPASS, 1);
        NoTexture();
        DrawPrimRect(Vector3(0.0f, 0.0f, 0.0f), static_cast<float>(GetScreenWidth()),
                     static_cast<float>(GetScreenHeight()), 0x4F000000u);
        SetState(D3DRENDERSTATE_STENCILENABLE, 0);
    }
    for (WorldObject* o : frameObjects)
        if (!IsRemoved(o)) o->RenderOverlay();
    BitmapFont* font = engineMainFont;
    if (!editorEnabled || !font) return;
    const float sw = static_cast<float>(GetScreenWidth()), sh = static_cast<float>(GetScreenHeight());
    if (debugBits != 0 && engineSmallFont && Vertex(selectedVertex)) {
        const LocationVertex& v = *Vertex(selectedVertex);
        int line = 0;
        auto print = [&](const char* text) {
            ++line;
            DrawTextf(engineSmallFont, Vector3(sw - 200.0f, sh - 20.0f * static_cast<float>(line), 0.0f), 1.0f, 1.0f,
                      -3.0f, 0xFFFFFFFFu, "%s", text);
        };
        char text[256];
        std::snprintf(text, sizeof text, "VERTEX  %d", selectedVertex);
        print(text);
        std::snprintf(text, sizeof text, "x: %d,  y: %d", v.column, v.row);
        print(text);
        std::snprintf(text, sizeof text, "x: %.1f,  z: %.1f", static_cast<double>(v.position.x),
                      static_cast<double>(v.position.z));
        print(text);
        if (const LocationCell* cell = Cell(selectedCell)) {
            std::snprintf(text, sizeof text, "RECT  %d", selectedCell);
            print(text);
            std::snprintf(text, sizeof text, "bridge: %d", cell->bridgePartKind);
            print(text);
        }
        std::snprintf(text, sizeof text, "REND. OBJ:  %d", static_cast<int>(frameObjects.size()));
        print(text);
    }
    const float sx = sw / 800.0f, sy = sh / 600.0f;
    if (const SceneObject* o = editorPointedObject ? editorPointedObject : editorHeldObject) {
        DrawTextf(font, Vector3(20.0f * sx, sh - 40.0f * sy, 0.0f), 0.58f, 0.58f, 0.0f, 0xBBFFFFFFu, "Object id: %d",
                  o->id);
        DrawTextf(font, Vector3(20.0f * sx, sh - 60.0f * sy, 0.0f), 0.58f, 0.58f, 0.0f, 0xBBFFFFFFu, "Obj. load id: %d",
                  o->savedId);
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
    terrainTree.TestMapVisibility();
    for (SceneObject* o : sceneObjects) {
        const bool inView = o->visible;
        o->shownOnMap = !o->hidden && o->IsShown() && o->UpdateVisibility();
        o->visible = inView;
    }
}

void Location::RenderMapView()
{
    ParseRenderState("zf0 zw0 cm0");
    terrainTree.Draw();
    for (SceneObject* o : sceneObjects)
        if (o->shownOnMap) o->MapMarker::Draw();
    objects->DrawMapMarkers();
}
