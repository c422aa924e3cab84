// Bringing a loaded location back to a saved state (Location::RestoreState) and the steps it
// shares with loading a location with a state: resetting the cells' map marks, emptying the
// game objects and the runtime of the scene objects, and activating the scene objects with the
// saved camera.
#include <string>
#include <vector>

#include "core/engine/GameHooks.h"
#include "core/io/TextUtil.h"
#include "core/script/EngineBusy.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "scene/SceneObject.h"
#include "scene/SceneObjectState.h"

void Location::RestoreState(const LocationSavedState& state, const SceneStateLookup* sceneStates)
{
    SoundScene* previousScene = soundSystem.SetLoadingScene(&soundScene);
    const std::string picture = filePath ? PathCutExt(*filePath) : std::string();
    ShowLoadingScreen(picture.empty() ? nullptr : picture.c_str(), 2, nullptr);
    ResetCellStates();
    ResetObjectState();
    {
        const EngineBusy guard;
        for (const std::vector<SceneObject*>* list : {&lists.sceneObjects, &lists.devModels}) {
            for (SceneObject* o : std::vector<SceneObject*>(*list)) {
                if (IsRemoved(o)) continue;
                o->ClearSavedState();
                if (o->savedId == 0 || !sceneStates) continue;
                if (const SceneObjectState* record = sceneStates->Find(o->savedId)) {
                    o->RestoreState(*record);
                    sceneStates->NoteApplied(o->savedId, o->id);
                }
            }
        }
    }
    for (std::int32_t index : state.SeenCells())
        if (LocationCell* cell = grid.Cell(index)) cell->SetPartsState(true);
    if (objects) objects->CreateAllFromStates(state);
    ApplyObjectStates(1, &state, true);
    state.ClearLinks();
    needsStateRestore = false;
    soundSystem.SetLoadingScene(previousScene);
}

void Location::ResetCellStates()
{
    for (auto& cell : grid.cells) cell->SetPartsState(false);
}

void Location::ResetObjectState()
{
    lists.frameObjects.clear();
    lists.transparentByDistance.clear();
    lists.pickObjects.clear();
    lists.pickedObject3D = nullptr;
    {
        const EngineBusy guard;
        for (const std::vector<SceneObject*>* list : {&lists.sceneObjects, &lists.devModels})
            for (SceneObject* o : std::vector<SceneObject*>(*list))
                if (!IsRemoved(o)) o->ResetRuntime();
    }
    for (auto& cell : grid.cells) cell->FreeGameObjectList();
    // The sectors list the same game objects: they go with them.
    for (ObjectSector& sector : grid.sectors) sector.FreeList();
    if (objects) {
        objects->DeleteActors();
        objects->DeleteAll();
    }
    // Everything that pointed at a game object of the registry points at nothing now: the
    // editor's cursor, held, pointed and selected objects and the item under the cursor.
    editorState.cursor.cursorObject = nullptr;
    editorState.cursor.heldGameObject = nullptr;
    editorState.cursor.pointedGameObject = nullptr;
    editorState.cursor.selectedGameObject = nullptr;
    editorState.itemUnderCursor = nullptr;
    if (effects) effects->Clear();
    GetLocationHost().RequestTimerReset();
}

void Location::ApplyObjectStates(int value, const LocationSavedState* state, bool restoring)
{
    {
        const EngineBusy guard;
        for (const std::vector<SceneObject*>* list : {&lists.sceneObjects, &lists.devModels})
            for (SceneObject* o : std::vector<SceneObject*>(*list))
                if (!IsRemoved(o)) o->Activate(value, state ? 1 : 0, restoring);
    }
    if (!state) return;
    Vector3 position, direction;
    if (state->Camera(&position, &direction)) camera.SetPosDir(position, direction);
    const std::int32_t traced = state->TracedObjectId();
    camera.targetId = traced != 0 ? state->MapDynamicId(traced, -1) : -1;
}

void Location::NoteAppliedStates(const SceneStateLookup& sceneStates)
{
    for (const std::vector<SceneObject*>* list : {&lists.sceneObjects, &lists.devModels})
        for (SceneObject* o : *list)
            if (!IsRemoved(o) && o->savedId != 0 && sceneStates.Find(o->savedId))
                sceneStates.NoteApplied(o->savedId, o->id);
}
