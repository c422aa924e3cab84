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
    lightDirection.Set(0.9f, -1.0f, 0.9f);
    lightDirection.Normalize();
    SetSmokeColor(255, 255, 255);
    SetWaterColor(0, 34, 153);
    area.SetGroundTypes(kLocationGroundTypes, kLocationGroundTypeCount);
    camera.owner = this;
    boxSelection.owner = this;
    objects.reset(ports::Objects().NewLocationObjects(*this));
    if (!objects) objects = std::make_unique<LocationObjects>();
    effects.reset(ports::Effects().NewLocationEffects(*this));
    if (!effects) effects = std::make_unique<LocationEffects>();
    ripples.Init(this, "data\\bitmap\\fx\\wave1");
    autosaveInterval = static_cast<float>(editorAutosaveInterval);
}

Location::~Location()
{
    Clear();
    if (objects) objects->ForgetAllLocationLinks();
    objects.reset();
    effects.reset();
}

Location::PassGuard::~PassGuard()
{
    if (--location_.passDepth_ == 0) location_.DeleteRemoved();
}

void Location::ClearGrid()
{
    vertices.clear();
    vertices.shrink_to_fit();
    for (HalfGridNode& node : gridNodes) node.ClearSlots();
    gridNodes.clear();
    gridNodes.shrink_to_fit();
    terrainTree.Reset();
    surfaceTree.Reset();
    clusterTree.Reset();
    terrainNodes.clear();
    clusterNodes.clear();
    surfaceNodes.clear();
    cells.clear();
    cells.shrink_to_fit();
    w_ = h_ = 0;
    sectorColumns = sectorRows = 0;
}

void Location::Clear()
{
    // The scripts must not see a half-cleared location: triggers deleted with their models
    // release their objects without calls.
    TriggerCallsSuspended quietTriggers;
    SoundScene* previous = soundSystem.SetLoadingScene(&soundScene);
    name.reset();
    localisedName.reset();
    filePath.reset();
    fileName.reset();
    biomeName.reset();
    localisedBiomeName.reset();
    pickObjects.clear();
    pickedObject3D = nullptr;
    itemUnderCursor = nullptr;
    cursorTriangle = nullptr;

    // The scene objects refer to cells, clusters and grid nodes: they let go first.
    FreeSceneObjectCells();
    for (ObjectSector& s : sectors) s.FreeList();
    for (auto& c : clusters) c->FreeLists();
    for (auto& cell : cells) {
        cell->sceneObjects.clear();
        cell->FreeGameObjectList();
    }
    ClearGrid();

    cellModels.clear();
    textureClipboard = nullptr;
    for (auto& t : textures)
        if (t->texture) textureRegistry.Release(t->texture);
    textures.clear();
    groundTypes.clear();
    for (TextureEntry* t : waterTextures) textureRegistry.Release(t);
    waterTextures.clear();
    waterFrame = -1;
    waveGenerators.clear();
    sectors.clear();
    clusters.clear();
    textureGroups.clear();
    activeGroup = -1;
    activeCodeBase = 0;
    editorCursorObject = nullptr;
    editorHeldBridge = nullptr;
    boxSelection.Clear();
    modelList.Close();

    if (objects) objects->ForgetAllLocationLinks();
    DeleteBridges();
    DeleteSceneObjects();
    devObjects.clear();
    mouseActions.clear();
    visibleMouseActions.clear();
    devNamesSorted = false;
    lastSceneObjectId = 0;
    lastDevObjectId = 0;
    editorHeldObject = editorPointedObject = nullptr;
    editorHeldGameObject = editorPointedGameObject = editorSelectedGameObject = nullptr;

    for (TextureEntry** t : {&mapEdgeTexture, &mapCornerTexture, &mapWaterTexture}) {
        if (*t) textureRegistry.Release(*t);
        *t = nullptr;
    }
    forceAlphaLo = kForceAlphaLoDefault;
    forceAlphaHi = kForceAlphaHiDefault;
    forceAlphaVhi = kForceAlphaVhiDefault;
    highScarp = 1;
    editorDisplayBits = 1;
    walkGrid.walkAreaReady = false;
    boundsMin = boundsMax = Vector3();

    if (objects) {
        objects->DeleteActors();
        objects->DeleteAll();
    }
    if (effects) effects->Clear();
    area.Clear();
    walkGrid.ClearCells();
    ripples.Clear();

    soundSystem.DetachScene(&soundScene);
    soundScene.FreeSources();
    soundScene.FreeBuffers();
    ReleaseLightManager();
    musicName.reset();
    autosaveInterval = static_cast<float>(editorAutosaveInterval);
    mapBackground.Free();
    smokeFromFile = false;
    soundSystem.SetLoadingScene(previous);
}

std::uint8_t Location::ForceAlpha(ForceAlphaLevel level) const
{
    switch (level) {
    case kForceAlphaLo: return forceAlphaLo;
    case kForceAlphaHi: return forceAlphaHi;
    default: return forceAlphaVhi;
    }
}

const SceneObject* Location::SelectedObject() const
{
    return dynamic_cast<const SceneObject*>(editorSelectedGameObject);
}

bool Location::BoxSelectionContains(const SceneObject* object) const { return boxSelection.Contains(object); }

bool Location::CameraPosition(Vector3& out) const
{
    out = camera.GetPos();
    return true;
}

Object* Location::CameraTargetActor() { return dynamic_cast<Object*>(camera.GetTargetActor()); }

void Location::TurnCamera(const Vector3& facing, const Vector3& lookAt)
{
    if (facing.x == 0.0f && facing.z == 0.0f) return; // no heading to turn to
    camera.ry = camera.ryTarget = DirToYaw(facing);
    camera.UpdateDirection();
    camera.LookAt(&lookAt);
}

void Location::GetBounds(Vector3* boxMin, Vector3* boxMax) const
{
    *boxMin = boundsMin;
    *boxMax = boundsMax;
}
