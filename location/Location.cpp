// The location as a whole: construction with its defaults, clearing, and the program-wide
// effects detail level.
#include "location/Location.h"
#include "core/engine/EffectsPort.h"
#include "core/engine/ObjectsPort.h"
#include "location/LocationTrigger.h"

#include <algorithm>

#include "core/engine/Display.h"
#include "core/engine/Engine.h"
#include "graphics/LightManager.h"
#include "graphics/TextureRegistry.h"
#include "scene/BaseObject.h"
#include "scene/Object.h"
#include "scene/ObjectGroup.h"
#include "scene/SceneObject.h"

bool locationUpdateEnabled = true;
bool locationRenderEnabled = true;
bool editorEnabled = true;
bool developerMode = false;
std::int32_t maxFogDistance = 2000;
float farDistance = 2000.0f;
std::uint32_t ambientColour = 0xFF8C8C8Cu;
bool debugBoundsOn = false;
bool ringZoneDisplayFlag = false;

// Maps the detail mask to a level from 1 to 4. The call can also write: a mask outside the four
// known ones is replaced by 31, so a mask of 7 returns 4 and later readers of the global see 31.
int GetFxDetailLevel()
{
    switch (effectsDetailMask) {
    case 0: return 1;
    case 1: return 2;
    case 23: return 3;
    case 31: return 4;
    default: effectsDetailMask = 31; return 4;
    }
}

// ------------------------------------------------------------------ life

Location::Location()
    : area(kLocationAreaPreviewColour, kLocationAreaTriangleColour, kLocationAreaHoverColour), walkGrid(area)
{
    environment.lightDirection.Set(0.9f, -1.0f, 0.9f);
    // The length is sqrt(0.81 + 1 + 0.81), about 1.619, so the stored direction is about (0.556,
    // -0.618, 0.556).
    environment.lightDirection.Normalize();
    environment.SetSmokeColor(255, 255, 255);
    environment.SetWaterColor(0, 34, 153);
    area.SetGroundTypes(kLocationGroundTypes, kLocationGroundTypeCount);
    // The camera and the box selection keep a plain pointer back to this location, so it must stay
    // at one address for as long as they are used.
    camera.owner = this;
    editorState.boxSelection.owner = this;
    // The port is handed a location still under construction: objects and effects are not set yet,
    // and the ripples are not initialised. When it returns null the base class stands in, so later
    // code finds an object here either way.
    objects.reset(ports::Objects().NewLocationObjects(*this));
    if (!objects) objects = std::make_unique<LocationObjects>();
    effects.reset(ports::Effects().NewLocationEffects(*this));
    if (!effects) effects = std::make_unique<LocationEffects>();
    ripples.Init(this, "data\\bitmap\\fx\\wave1");
    editorState.autosaveInterval = static_cast<float>(editorAutosaveInterval);
}

// Clear needs objects and effects alive, so they are released only after it, objects first, rather
// than being left to the members' own destruction order.
Location::~Location()
{
    // Objects removed while the engine is still busy go with the location.
    DeleteRemoved();
    Clear();
    if (objects) objects->ForgetAllLocationLinks();
    objects.reset();
    effects.reset();
}

// Clear calls this once the scene objects have let go of their cells and the lists of sectors,
// clusters and cells are emptied. Sectors and clusters themselves are dropped later, by Clear.
void Location::ClearGrid()
{
    grid.vertices.clear();
    grid.vertices.shrink_to_fit();
    for (HalfGridNode& node : grid.gridNodes) node.ClearSlots();
    grid.gridNodes.clear();
    grid.gridNodes.shrink_to_fit();
    grid.terrainTree.Reset();
    grid.surfaceTree.Reset();
    grid.clusterTree.Reset();
    grid.terrainNodes.clear();
    grid.clusterNodes.clear();
    grid.surfaceNodes.clear();
    grid.cells.clear();
    grid.cells.shrink_to_fit();
    // Zero sizes alone do not say that the grid is empty: 2 * 0 + 1 still counts one column and
    // one row, which is why UnmarkBridgeOnGrid tests gridNodes instead.
    grid.w_ = grid.h_ = 0;
    grid.sectorColumns = grid.sectorRows = 0;
}

// Returns the location to an empty state that can be filled again. The order matters: references
// into the grid go before the grid, and links before the objects they concern.
void Location::Clear()
{
    // The scripts must not see a half-cleared location: triggers deleted with their models
    // release their objects without calls.
    TriggerCallsSuspended quietTriggers;
    // This location's sound scene is the loading scene until the last line puts the previous one
    // back; a return added in between would leave it selected.
    SoundScene* previous = soundSystem.SetLoadingScene(&soundScene);
    name.reset();
    localisedName.reset();
    filePath.reset();
    fileCamera.reset();
    fileName.reset();
    biomeName.reset();
    localisedBiomeName.reset();
    lists.pickObjects.clear();
    lists.pickedObject3D = nullptr;
    editorState.itemUnderCursor = nullptr;
    editorState.cursorTriangle = nullptr;

    // The scene objects refer to cells, clusters and grid nodes: they let go first.
    FreeSceneObjectCells();
    for (ObjectSector& s : grid.sectors) s.FreeList();
    for (auto& c : grid.clusters) c->FreeLists();
    for (auto& cell : grid.cells) {
        cell->sceneObjects.clear();
        cell->FreeGameObjectList();
    }
    ClearGrid();

    cellModels.clear();
    textureClipboard = nullptr;
    // An entry may hold no texture. Those that do give it back to the registry before the list
    // that names them is emptied.
    for (auto& t : textures)
        if (t->texture) textureRegistry.Release(t->texture);
    textures.clear();
    groundTypes.clear();
    for (TextureEntry* t : waterTextures) textureRegistry.Release(t);
    waterTextures.clear();
    waterFrame = -1;
    waveGenerators.clear();
    grid.sectors.clear();
    grid.clusters.clear();
    textureGroups.clear();
    activeGroup = -1;
    activeCodeBase = 0;
    editorState.cursor.cursorObject = nullptr;
    editorState.cursor.heldBridge = nullptr;
    editorState.boxSelection.Clear();
    editorState.modelList.Close();

    // Runs while bridges, scene objects and actors still exist; the deletions follow.
    if (objects) objects->ForgetAllLocationLinks();
    DeleteBridges();
    DeleteSceneObjects();
    lists.devObjects.clear();
    lists.mouseActions.clear();
    lists.visibleMouseActions.clear();
    lists.devNamesSorted = false;
    // Numbering can restart from 0 because the objects that carried the old ids have just been
    // removed.
    lists.lastSceneObjectId = 0;
    lists.lastDevObjectId = 0;
    editorState.cursor.heldObject = editorState.cursor.pointedObject = nullptr;
    editorState.cursor.heldGameObject = editorState.cursor.pointedGameObject = editorState.cursor.selectedGameObject =
        nullptr;

    // Walks the addresses of the three members, so each is nulled as it is released and a second
    // Clear, such as the destructor's, does not release it twice.
    for (TextureEntry** t : {&mapEdgeTexture, &mapCornerTexture, &mapWaterTexture}) {
        if (*t) textureRegistry.Release(*t);
        *t = nullptr;
    }
    forceAlphaLo = kForceAlphaLoDefault;
    forceAlphaHi = kForceAlphaHiDefault;
    forceAlphaVhi = kForceAlphaVhiDefault;
    highScarp = 1;
    editorState.editorDisplayBits = 1;
    walkGrid.walkAreaReady = false;
    grid.boundsMin = grid.boundsMax = Vector3();

    if (objects) {
        objects->DeleteActors();
        objects->DeleteAll();
    }
    if (effects) effects->Clear();
    area.Clear();
    walkGrid.ClearCells();
    ripples.Clear();

    // The scene is detached from the sound system before its contents go, and the sources are
    // freed ahead of the buffers.
    soundSystem.DetachScene(&soundScene);
    soundScene.FreeSources();
    soundScene.FreeBuffers();
    ReleaseLightManager();
    musicName.reset();
    editorState.autosaveInterval = static_cast<float>(editorAutosaveInterval);
    mapBackground.Free();
    environment.smokeFromFile = false;
    soundSystem.SetLoadingScene(previous);
}

std::uint8_t Location::ForceAlpha(ForceAlphaLevel level) const
{
    // A value other than the first two levels falls to the very high alpha.
    switch (level) {
    case kForceAlphaLo: return forceAlphaLo;
    case kForceAlphaHi: return forceAlphaHi;
    default: return forceAlphaVhi;
    }
}

const SceneObject* Location::SelectedObject() const
{
    // Null when nothing is selected and also when the selected game object is not a scene object.
    return dynamic_cast<const SceneObject*>(editorState.cursor.selectedGameObject);
}

bool Location::BoxSelectionContains(const SceneObject* object) const
{
    return editorState.boxSelection.Contains(object);
}

bool Location::CameraPosition(Vector3& out) const
{
    out = camera.GetPos();
    return true;
}

// Not const, because asking the camera for its target drops a target that no longer resolves to an
// actor.
Object* Location::CameraTargetActor() { return dynamic_cast<Object*>(camera.GetTargetActor()); }

void Location::TurnCamera(const Vector3& facing, const Vector3& lookAt)
{
    if (facing.x == 0.0f && facing.z == 0.0f) return; // no heading to turn to
    // Setting the target along with the angle keeps the easing in Update from turning the view
    // back. Only the heading changes, the pitch stays: facing (1, 0, 0) gives a yaw of about
    // -1.571.
    camera.ry = camera.ryTarget = DirToYaw(facing);
    // Must come before LookAt, which moves the eye along the view line and so needs the direction
    // rebuilt from the new yaw.
    camera.UpdateDirection();
    camera.LookAt(&lookAt);
}

void Location::GetBounds(Vector3* boxMin, Vector3* boxMax) const
{
    *boxMin = grid.boundsMin;
    *boxMax = grid.boundsMax;
}
