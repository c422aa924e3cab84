// Object3D every frame: the update, the transform pass that places the box and the screen
// anchor, the animation step with its events, the bounding cylinder, the sector and cell links,
// and drawing with the pass filter, lights, alpha and the ground shadow.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/engine/Display.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Geometry.h"
#include "core/script/EngineBusy.h"
#include "fx/RingZone.h"
#include "graphics/Background.h"
#include "graphics/LightManager.h"
#include "location/AreaPosition.h"
#include "location/Location.h"
#include "models/AnimEvent.h"
#include "models/Cal3DModel.h"
#include "objects/Object3D.h"
#include "rendev/RDevice.h"
#include "scene/ModelLayer.h"

using namespace object3d;

namespace {

float FrameTime() { return static_cast<float>(actFrameTime); }

// Gives the device the object's world matrix for the view test. Objects without a model all
// test in world space: the device keeps the matrix it has when it is that one already, and with
// it the product it made for the last test, instead of multiplying it again for each of them.
void SetDeviceWorld(const Matrix43& m)
{
    if (!renderDevice) return;
    if (std::memcmp(&renderDevice->world, &m, sizeof m) == 0) return;
    renderDevice->SetWorld(m);
}

// A constant of the file rather than a function's static: the frame reads it for every object
// without a model, and a function's static would be asked whether it is made yet each time.
const Matrix43 kIdentity = [] {
    Matrix43 m;
    m.SetIdentity();
    return m;
}();

const Matrix43& Identity() { return kIdentity; }

} // namespace

void Object3D::Update()
{
    // Every step runs when it has something to do; most objects in flight have no model, effect,
    // sound, layer or fade, and the tests below spare them the calls (the fields they read sit
    // together at the front of the object).
    const float dt = FrameTime();
    if (spinSpeed != 0.0f) TurnBy(spinSpeed * dt);
    if (alphaFade.Running()) UpdateAlphaFade(dt);
    if (layerAlphaFade.Running()) UpdateLayerAlphaFade(dt);
    if (animMotionTarget >= 0.0f || animMotionHold != 0.0f) UpdateAnimMotion(dt);

    if (removeTime > 0.0f) {
        removeElapsed += actFrameTime;
        if (removeElapsed >= removeTime) {
            remove = true;
            return;
        }
    }

    if (flying) UpdateFlight();
    UpdateTransformsBody();
    if (areaPosition) FollowAreaPosition();
    if (boneParticleSlotsUsed > 0) UpdateBoneParticles(dt);
    if (inView && floating) UpdateFloating();
    previousPosition = currentPosition;
    currentPosition = position;
    if (transformDirty) {
        LinkToSectors();
        LinkToCells();
        transformDirty = false;
    }
    if (!attachedFx.empty()) UpdateAttachedFx();
    if (!staticFx.empty()) UpdateStaticFx();
    if (!inView) {
        hiddenTime += dt;
        shadowThisFrame = false;
    }
    if (!sounds.empty()) UpdateSounds();
    if (!layers.empty())
        SelectActiveLayer();
    else
        activeLayer = nullptr;
    if (!inView && IsFlying()) {
        Animate();
        if (model) model->UpdateVertexCache();
    }
    if (animateAlways) {
        AnimateModels();
        if (!model || !model->IsAnimating(0)) animateAlways = false;
    }
}

bool Object3D::GetModelMatrix(Matrix43& out) const
{
    if (!model) return false;
    out = model->GetModelMatrix();
    return true;
}

void Object3D::GetBoundingBox(Vector3& boxMin, Vector3& boxMax) const
{
    if (!model) {
        boxMin = boxMax = position;
        return;
    }
    boxMin = model->Box().min;
    boxMax = model->Box().max;
}

void Object3D::UpdateTransformsBody()
{
    Vector3 a, b;
    GetBoundingBox(a, b);
    Matrix43 m;
    const bool hasMatrix = GetModelMatrix(m);
    if (hasMatrix) {
        SetDeviceWorld(m);
        SyncAnimation();
    } else {
        // Without a model the box is the position itself, tested in world space. The identity
        // is compared from a constant: one built here would be read back before its stores
        // settle, which cost more than the test itself.
        SetDeviceWorld(Identity());
    }
    UpdateVisibility(a, b);
    if (!inView) return;
    BoxCorners(a, b, hasMatrix ? m : Identity(), boxCorners_);
    ++boxVersion;
    // The cursor pick and the lights read the cylinder: it follows the box every frame the
    // object is in view, not only for the objects that update it themselves.
    UpdateBounds();
    if (hasMatrix) UpdateScreenAnchor();
    hiddenTime = 0.0f;
}

void Object3D::UpdateScreenAnchor()
{
    WorldToScreenAbs(&screenPoint, GetBoxPoint(0.85f));
    int px = 0;
    int py = 0;
    background.ViewToScreen(static_cast<int>(screenPoint.x), static_cast<int>(screenPoint.y), &px, &py);
    screenExtra[0] = px;
    screenExtra[1] = videoSettings.height - py;
    screenPoint.x = static_cast<float>(screenExtra[0]);
    screenPoint.y = static_cast<float>(screenExtra[1]);
}

void Object3D::Animate()
{
    const float target = activeLayer && activeLayer->definition ? activeLayer->definition->modelAlpha : 1.0f;
    if (!model) {
        // Nothing to animate, no events to hand out and no shadow to cast: only the layer's
        // alpha follows. Most objects in flight come here every frame they are out of view.
        if (std::fabs(target - layerAlpha) > 0.001f) FadeLayerAlpha(target, 0.3f);
        shadowThisFrame = false;
        return;
    }
    // The end-of-animation handler may free this object or the game: the step goes on with the
    // object, so those wait until it is done (and, inside the location's frame, until the frame
    // is).
    const EngineBusy step;
    if (!animateAlways) AnimateModels();
    if (std::fabs(target - layerAlpha) > 0.001f) FadeLayerAlpha(target, 0.3f);
    shadowThisFrame = CastsShadow();
    Matrix43 m;
    if (shadowThisFrame && GetModelMatrix(m)) UpdateGroundShadow(m, kShadowColour);
}

void Object3D::AnimateModels()
{
    bool ended = false;
    if (model) {
        const float seconds = GetAnimSpeed() * FrameTime();
        // An animation ends when slot 0 stops in the model's own time step: its time limit has
        // passed (a non-looping animation is started with its length as the limit). A stop asked
        // for (a new animation, stopAnim) is no end.
        const bool wasPlaying = model->IsAnimating(0);
        model->Update(seconds);
        ended = wasPlaying && !model->IsAnimating(0);
        for (auto& record : attachedModels)
            if (!record->hidden && record->model) record->model->Update(seconds);
    }
    OnAnimated();
    // After the last frame's events; the handler may start the next animation.
    if (ended && onEndAnim.HasFunction()) CallScriptEvent(onEndAnim);
}

void Object3D::ProcessAnimEvents()
{
    if (!model) return;
    // Each due event is handed out once; the model's counters guarantee that even a
    // zero-length animation gives each event once per pass, so this loop ends.
    int eventPosition = 0;
    int slotPosition = 0;
    while (const AnimEvent* event = model->NextAnimEvent(eventPosition, slotPosition, GetAnimEventKey()))
        OnAnimEvent(event->kind, *event);
}

void Object3D::UpdateBounds()
{
    if (cylinderBoxVersion != boxVersion) {
        const BoxCylinder c = CylinderOfBox(boxCorners_);
        cylinder.centre = c.centre;
        cylinder.axis = c.axis;
        cylinder.height = c.height;
        boxRadius = c.radius;
        cylinderBoxVersion = boxVersion;
    }
    // An object on the walk area without a walk radius of its own (an item, a chest) would get a
    // cylinder of radius 0 from it, which nothing can pick or hit: its box gives the radius.
    if (areaPosition && areaPosition->size > 0.0f && cylinderFromPathPos > 0.0f) {
        cylinder.radius = areaPosition->size * cylinderFromPathPos;
        cylinder.collisionRadius = areaPosition->size * cylinderFromPathPosCol;
    } else {
        cylinder.radius = boxRadius;
        cylinder.collisionRadius = boxRadius * cylinderFromPathPosCol;
    }
    cylinder.sectorRadius = cylinder.radius;
}

void Object3D::SetBoxCorners(const Vector3 box[8])
{
    std::copy(box, box + 8, boxCorners_);
    ++boxVersion;
}

void Object3D::FillView(Object3DView& view)
{
    GameObject::FillView(view);
    view.pickable = !IsHidden();
    view.pick.centre = cylinder.centre;
    view.pick.axis = cylinder.axis;
    view.pick.height = cylinder.height;
    view.pick.radius = cylinder.radius;
}

float Object3D::GetSpeed(int axis) const
{
    const Vector3 d = currentPosition - previousPosition;
    switch (axis) {
    case 0: return d.Length();
    case 'x': return d.x;
    case 'y': return d.y;
    case 'z': return d.z;
    default: return 0.0f;
    }
}

// A moving object mostly stays over the same sectors and cells from one frame to the next:
// re-linking then would take it out of every list and put it back at the same place. The lists
// are kept only while they are exactly what a fresh link would make, for the id they were made
// with (the lists are sorted by id). The keep areas answer that for most steps without
// computing the ranges: only a step that leaves its area (or changes the reach) compares the
// lists with the ranges, links afresh when they differ, and takes the new area.
namespace {

// The steps that leave their keep area: apart from the frame's quick test, so that the test
// itself needs no stack frame of its own.
[[gnu::noinline]] void RelinkSectors(Object3D& o, Location& location, float r)
{
    const Vector3& p = o.position;
    const float minX = p.x - r, minZ = p.z - r, maxX = p.x + r, maxZ = p.z + r;
    // The range is taken once: the comparison, the link and the new area all use it.
    LocationGrid::GridRange range;
    const bool onGrid = location.grid.SectorRange(minX, minZ, maxX, maxZ, &range);
    if (onGrid) {
        // The link keeps the 3 x 3 from the first sector; the area of that range holds only where
        // the box spans no more, so it holds for the kept list too.
        range.lastColumn = std::min(range.lastColumn, range.firstColumn + 2);
        range.lastRow = std::min(range.lastRow, range.firstRow + 2);
    }
    if (!o.SectorsLinked(location, onGrid ? &range : nullptr)) {
        location.LinkGameObjectToSectors(&o, o.sectors, &o.sectorCount, minX, minZ, maxX, maxZ);
        o.sectorsLinkedId = o.id;
    }
    auto& keep = o.sectorKeep;
    keep = {};
    if (o.sectorCount == 0 || !onGrid) return;
    keep.area = location.grid.SectorKeepArea(range, r);
    keep.reach = r;
    keep.list = o.sectors;
    keep.count = o.sectorCount;
}

[[gnu::noinline]] void RelinkCells(Object3D& o, Location& location, float r)
{
    const Vector3& p = o.position;
    const float minX = p.x - r, minZ = p.z - r, maxX = p.x + r, maxZ = p.z + r;
    LocationGrid::GridRange range;
    const bool onGrid = location.grid.CellRange(minX, minZ, maxX, maxZ, &range);
    if (!o.CellsLinked(location, onGrid ? &range : nullptr)) {
        location.LinkGameObjectToCells(&o, o.cells, minX, minZ, maxX, maxZ);
        o.cellsLinkedId = o.id;
    }
    auto& keep = o.cellKeep;
    keep = {};
    if (o.cells.empty() || !onGrid) return;
    keep.area = location.grid.CellKeepArea(range, r);
    keep.reach = r;
    keep.list = o.cells.data();
    keep.count = static_cast<std::uint32_t>(o.cells.size());
}

} // namespace

void Object3D::LinkToSectors()
{
    Location* location = GetLocation();
    if (!location) return;
    const float r = cylinder.sectorRadius;
    if (id == sectorsLinkedId && sectorKeep.Holds(sectors, sectorCount, position.x, position.z, r)) return;
    RelinkSectors(*this, *location, r);
}

void Object3D::LinkToCells()
{
    Location* location = GetLocation();
    if (!location) return;
    const float r = 0.25f * cylinder.collisionRadius;
    if (id == cellsLinkedId && cellKeep.Holds(cells.data(), cells.size(), position.x, position.z, r)) return;
    RelinkCells(*this, *location, r);
}

bool Object3D::SectorsLinked(Location& location, const LocationGrid::GridRange* range) const
{
    if (sectorCount == 0 || id != sectorsLinkedId || !range) return false;
    const LocationGrid::GridRange& r = *range;
    LocationGrid& grid = location.grid;
    if ((r.lastColumn - r.firstColumn + 1) * (r.lastRow - r.firstRow + 1) != sectorCount) return false;
    int i = 0;
    for (int t = r.firstRow; t <= r.lastRow; ++t)
        for (int u = r.firstColumn; u <= r.lastColumn; ++u)
            if (sectors[i++] != &grid.sectors[static_cast<std::size_t>(t * grid.sectorColumns + u)]) return false;
    return true;
}

bool Object3D::CellsLinked(Location& location, const LocationGrid::GridRange* range) const
{
    if (cells.empty() || id != cellsLinkedId || !range) return false;
    const LocationGrid::GridRange& r = *range;
    LocationGrid& grid = location.grid;
    const auto count = static_cast<std::size_t>((r.lastColumn - r.firstColumn + 1) * (r.lastRow - r.firstRow + 1));
    if (count != cells.size()) return false;
    std::size_t i = 0;
    for (int t = r.firstRow; t <= r.lastRow; ++t)
        for (int u = r.firstColumn; u <= r.lastColumn; ++u)
            if (cells[i++] != grid.CellAtColumnRow(u, t)) return false;
    return true;
}

void Object3D::SetHidden(bool flag)
{
    Location* location = GetLocation();
    if (!location) return;
    GameObject::SetHidden(flag);
    if (flag) {
        location->UnlinkGameObjectFromSectors(this, sectors, &sectorCount);
        location->UnlinkGameObjectFromCells(this, cells);
    } else {
        transformDirty = true;
    }
}

void Object3D::Unlink()
{
    if (GetLocation()) ReleaseAreaPosition();
    GameObject::Unlink();
}

// ---------------------------------------------------------------- drawing

void Object3D::DrawModel(int pass, std::uint32_t tint)
{
    Matrix43 m;
    if (GetModelMatrix(m)) DrawModelBody(pass, tint, m);
}

void Object3D::DrawModelBody(int pass, std::uint32_t tint, const Matrix43& matrix)
{
    Location* location = GetLocation();
    if (!location) return;
    GlobalVertexColor = 0xFFFFFFFFu;
    if (pass == 1) {
        // The sprays on the bones are blended: they belong to the first blended pass whatever
        // the object's own alpha.
        DrawBoneParticles();
        DrawActiveLayer(matrix);
        GlobalVertexColor = 0xFFFFFFFFu;
    }
    if (pass > 0 && ringZoneDisplayFlag) DrawRingZones(*location);
    if (!DrawsInPass(alphaByte, pass)) return;
    if (tint != 0) {
        location->ApplyLighting(nullptr);
    } else {
        location->ApplyLighting(this);
        if (LightManager* lights = location->Lights()) lights->LightAt(position, &shadowLightDir);
    }
    GlobalVertexColor = DrawColour(tint, alphaByte);
    if (model) {
        model->Draw(matrix, pass);
        DrawAttachedModels(matrix, pass);
    }
    GlobalVertexColor = 0xFFFFFFFFu;
}

void Object3D::DrawRingZones(Location& location)
{
    location.ApplyLighting(nullptr);
    if (renderDevice) renderDevice->SetWorld(Identity());
    const Vector3 base(position.x, cylinder.centre.y - cylinder.height * 0.5f, position.z);
    struct Ring {
        Vector3 centre;
        float radius, height;
        int points;
        std::uint32_t colour;
    };
    const Ring rings[] = {
        {base, cylinder.collisionRadius, cylinder.height, 16, 0x55FF0000u},
        {position, GetBoundingRadius(), 5.0f, 12, 0x4400FF00u},
        {base, cylinder.radius, cylinder.height, 12, 0x33FFFFFFu},
    };
    for (const Ring& ring : rings) {
        RingZoneParams params;
        params.centre = ring.centre;
        params.bottomRadius = params.topRadius = ring.radius;
        params.height = ring.height;
        params.pointCount = ring.points;
        params.bottomColour = params.topColour = ring.colour;
        CreateRingZone(params)->Render(true);
    }
}

bool Object3D::CastsShadow() const
{
    return drawShadow && model && ShadowFilter(shadowType).Accepts(typeMask, ShadowStates());
}

void Object3D::UpdateGroundShadow(const Matrix43& matrix, std::uint32_t shadowColour)
{
    Location* location = GetLocation();
    if (!location || !model) return;
    const float h = location->SurfaceHeightAt(position.x, position.z) + 0.5f;
    const std::uint32_t shadowArgb = ShadowColour(shadowColour, effectiveAlpha);
    model->ProjectGroundShadow(matrix, shadowLightDir, h, shadowArgb);
    for (auto& record : attachedModels)
        if (!record->hidden && record->model)
            record->model->ProjectGroundShadow(AttachedMatrix(*record, matrix), shadowLightDir, h, shadowArgb);
}

void Object3D::RenderPlain(std::uint32_t /*value*/)
{
    if (!shadowThisFrame || !model) return;
    model->DrawVertexCopies();
    for (auto& record : attachedModels)
        if (!record->hidden && record->model) record->model->DrawVertexCopies();
}
