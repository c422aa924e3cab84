// The active location's work per rendered frame (camera, cursor picks, visibility, fading, the
// objects' frame updates, the game's mouse control, the frame lists, the sound listener) and
// per logic tick (water animation, wave generators, the objects' tick updates).
//
// The whole frame is the engine's busy work (core/script/EngineBusy.h): the editor's steps and
// the objects' handlers call the scripts while the location goes on with its lists. Objects are
// walked through copies of the lists: an object removed by what another object's update does (a
// trigger, a callback, a script) is skipped and deleted when the frame is over, and a request
// that would free the location waits for the game's update.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/engine/Display.h"
#include "core/engine/Engine.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/GameHooks.h"
#include "core/engine/GuiPort.h"
#include "core/math/Geometry.h"
#include "core/script/EngineBusy.h"
#include "graphics/Background.h"
#include "location/Location.h"
#include "scene/ActorsPort.h"
#include "scene/BaseObject.h"
#include "scene/DevModel.h"
#include "scene/MouseAction.h"
#include "scene/Object.h"
#include "scene/SceneObject.h"

namespace {

constexpr int kKeyBar = 32;
constexpr int kKeyScrollLock = 34;
constexpr int kKeyShift = 131;
constexpr int kKeyCtrl = 132;
constexpr std::uint32_t kItemClassBit = 0x2;
// The low point of the camera's target that must stay in sight, above its feet.
constexpr float kSightLow = 15.0f;

// Farthest first; a distance that is not a number sorts last.
float SortKey(float d) { return std::isnan(d) ? -INFINITY : d; }

// The list must already be sorted farthest first. The object goes behind those at an equal
// distance, so earlier entries keep their place.
void InsertByDistance(std::vector<WorldObject*>& list, WorldObject* object)
{
    auto it = std::upper_bound(list.begin(), list.end(), object, [](const WorldObject* a, const WorldObject* b) {
        return SortKey(a->cameraDistance) > SortKey(b->cameraDistance);
    });
    list.insert(it, object);
}

} // namespace

void DeveloperDisplayKeys()
{
    if (!developerMode && !cheatMode) return;
    // The key codes are looked up once, on the first call made with either mode on.
    static const int kBounds = Keyboard::KeyCode("b");
    static const int kRings = Keyboard::KeyCode("o");
    if (!keyboard.IsDown(kKeyCtrl)) return;
    if (keyboard.WasPressed(kBounds)) debugBoundsOn = !debugBoundsOn;
    if (keyboard.WasPressed(kRings)) ringZoneDisplayFlag = !ringZoneDisplayFlag;
}

// Gathers what HidesCameraTarget needs once per frame, before the loop over the visible objects.
// Without a target, or when its cells cannot be found, the result is returned as constructed. Two
// points of the target are watched, a low one and one at eye height, so an object covering either
// is noticed.
Location::TargetSight Location::SightOfCameraTarget()
{
    TargetSight sight;
    WorldObject* target = camera.GetTargetObject();
    int range[4] = {0, 0, -1, -1};
    if (!target || !objects->CellRangeOf(target, range)) return sight;
    sight.hasTarget = true;
    sight.cells.firstColumn = range[0];
    sight.cells.firstRow = range[1];
    sight.cells.lastColumn = range[2];
    sight.cells.lastRow = range[3];
    sight.eye = camera.GetPos();
    const Vector3 feet = objects->PositionOf(target);
    sight.seen[0] = feet + Vector3(0.0f, kSightLow, 0.0f);
    sight.seen[1] = feet + Vector3(0.0f, GameCamera::kTargetEyeRaise, 0.0f);
    return sight;
}

// An object sharing cells with the target counts as hiding it straight away, whatever the camera's
// angle. Otherwise its box must cut the line from the eye to one of the watched points.
bool Location::HidesCameraTarget(const Vector3& boxMin, const Vector3& boxMax, const TargetSight& sight) const
{
    if (!sight.hasTarget) return false;
    LocationGrid::GridRange own;
    // Two ranges overlap when each starts no later than the other ends: columns 3 to 5 and 5 to 6
    // share column 5. Rows must overlap as well.
    if (grid.CellRange(boxMin.x, boxMin.z, boxMax.x, boxMax.z, &own) && own.firstColumn <= sight.cells.lastColumn &&
        own.lastColumn >= sight.cells.firstColumn && own.firstRow <= sight.cells.lastRow &&
        own.lastRow >= sight.cells.firstRow)
        return true;
    for (const Vector3& point : sight.seen)
        if (SegmentHitsAABox(sight.eye, point, boxMin, boxMax)) return true;
    return false;
}

// Runs one frame in a fixed order: camera, cursor picks, editor, visibility, object updates and
// fading, then visibility and the lists again, and the sound listener last. The picks come first
// because HandleCursor works from the points they leave in editorState.
void Location::Update()
{
    const EngineBusy frame;
    DeveloperDisplayKeys();
    camera.Update(*this);
    // With updates switched off the camera still moves and the object sub-lists are still rebuilt,
    // but cursor picks, visibility and the listener stay as they were.
    if (!locationUpdateEnabled) {
        objects->RebuildSubLists();
        return;
    }
    editorState.itemUnderCursor = nullptr;
    editorState.cursorTriangle = nullptr;
    int vx = 0, vy = 0;
    background.ScreenToView(mouse.X(), mouse.Y(), &vx, &vy);
    ScreenToPlane(&editorState.cursorPlanePoint, static_cast<float>(vx), static_cast<float>(vy), 0.0f);
    // The plane point is the starting value of the walk point, which in turn becomes that of the
    // terrain point.
    editorState.cursorWalkPoint = editorState.cursorPlanePoint;

    float distance = 1.0e9f;
    editorState.cursorOnWalkSurface =
        PickWalkSurface(static_cast<float>(vx), static_cast<float>(vy), &editorState.cursorWalkPoint,
                        &editorState.cursorTriangle, &distance);
    editorState.cursorTerrainPoint = editorState.cursorWalkPoint;
    TerrainHit hit;
    // The terrain pick starts with the distance left by the walk-surface pick, not from the far
    // default.
    hit.distance = distance;
    editorState.cursorOnTerrain = PickTerrain(static_cast<float>(vx), static_cast<float>(vy), hit);
    if (editorState.cursorOnTerrain) {
        editorState.cursorTerrainPoint = hit.point;
        AreaTriangle* triangle = nullptr;
        Vector3 walk;
        // The snap writes to locals, so when it fails the walk point and triangle from the earlier
        // pick remain.
        if (SnapToWalkCell(editorState.cursorTerrainPoint, &walk, &triangle)) {
            editorState.cursorWalkPoint = walk;
            editorState.cursorTriangle = triangle;
        }
    } else if (editorState.cursorTriangle) {
        AreaTriangle* triangle = nullptr;
        Vector3 walk;
        if (SnapToWalkArea(editorState.cursorWalkPoint, &walk, &triangle)) {
            editorState.cursorWalkPoint = walk;
            editorState.cursorTriangle = triangle;
        }
    }

    UpdateEditor();

    // Dropping the flag makes UpdateVisibility return early, so the visible lists stay frozen
    // while the camera moves on; the upkeep of the trees still runs.
    if (cheatMode && keyboard.IsDown(kKeyScrollLock)) viewChanged = false;
    UpdateVisibility();
    if (renderDevice) renderDevice->SetWorld(Matrix43());

    // While this key is held the objects, effects and ripples stand still, but visibility, fading,
    // the cursor and the lists carry on.
    const bool paused = keyboard.IsDown(kKeyBar);
    {
        const EngineBusy guard;
        if (!paused) {
            for (SceneObject* o : std::vector<SceneObject*>(lists.sceneObjects))
                if (!IsRemoved(o)) o->UpdateFrame();
            for (SceneObject* o : std::vector<SceneObject*>(lists.devModels))
                if (!IsRemoved(o)) o->UpdateFrame();
        }
        lists.transparentObjects.clear();
        const TargetSight sight = SightOfCameraTarget();
        for (SceneObject* o : std::vector<SceneObject*>(lists.visibleObjects)) {
            if (IsRemoved(o)) continue;
            // The fade step comes before the test of transparentNow, so an object that has just
            // begun to fade is listed in the same frame. The walk follows visibleObjects, so the
            // transparent list takes over its farthest-first order, on which InsertByDistance
            // later depends.
            o->StepFade(HidesCameraTarget(o->boxMin, o->boxMax, sight));
            if (o->transparentNow) lists.transparentObjects.push_back(o);
        }
        if (!paused) {
            objects->UpdateAll(false);
            effects->Update();
            ripples.Update(static_cast<float>(actFrameTime));
        }
        if (!editorEnabled) {
            // In the game the objects get exactly one UpdateAll per frame, told whether the frame
            // is paused; in the editor a paused frame gives them none.
            if (paused) objects->UpdateAll(true);
            HandleCursor();
        }
        UpdateBoxSelection();
    }
    // Asked a second time, since the updates above may have changed the view or the trees. If they
    // did not, it returns after a few flag tests.
    UpdateVisibility();
    // Has to follow the visibility pass, from whose visibleObjects it copies, and precede the
    // loops below, which walk its frameObjects.
    RebuildObjectLists();
    if (!paused) {
        const EngineBusy guard;
        for (WorldObject* o : std::vector<WorldObject*>(lists.frameObjects))
            if (!IsRemoved(o)) o->UpdateFrameVisible();
        for (BASE_OBJECT* d : std::vector<BASE_OBJECT*>(lists.devObjects))
            if (!IsRemoved(d)) d->UpdateFrame();
    }
    if (mapBackground.enabled) mapBackground.UpdatePosition(*this);

    // The listener stands 50 units from the hearing point towards the camera, level with it.
    const Vector3 hearing = camera.GetListenerPos();
    Vector3 toward = camera.GetPos() - hearing;
    toward.y = 0.0f;
    if (!toward.NormalizeSafe()) {
        // Straight above the hearing point: back along the view instead.
        toward = -camera.GetDir();
        toward.y = 0.0f;
        // Looking straight down leaves the view no level part either, so a fixed direction is
        // used; a zero vector would put the listener on the hearing point itself.
        if (!toward.NormalizeSafe()) toward.Set(0.0f, 0.0f, 1.0f);
    }
    // With the hearing point at the origin and the camera at (60, 90, 80), the level direction is
    // (0.6, 0, 0.8) and the listener stands at (30, 0, 40).
    soundSystem.SetListenerPosition(hearing + toward * 50.0f);
    soundSystem.SetListenerDirection(camera.GetDir());
    // RebuildObjectLists did this already, but the frame updates since then may have added or
    // removed objects.
    objects->RebuildSubLists();
}

// Brings the two spatial trees up to date whenever they are marked, then renews the visible lists
// only if the view has changed. Otherwise the lists of the earlier pass stay in use.
void Location::UpdateVisibility()
{
    bool prepared = false;
    // Updates the device's matrices at most once per call, and only when some step needs them.
    auto prepare = [&prepared]() {
        if (prepared || !renderDevice) return;
        renderDevice->SetWorld(Matrix43());
        renderDevice->UpdateMatrices();
        prepared = true;
    };
    if (grid.terrainTree.dirty || grid.terrainTree.changed) {
        prepare();
        UpkeepSpatialRoot(grid.terrainTree);
    }
    if (grid.clusterTree.dirty || grid.clusterTree.changed) {
        prepare();
        UpkeepSpatialRoot(grid.clusterTree);
    }
    if (!viewChanged) return;
    // Cleared before the work starts, so a change flagged while it runs is kept for the next call.
    viewChanged = false;
    prepare();
    if (renderDevice) renderDevice->SetWorld(Matrix43());
    if (grid.w_ >= 1 && grid.h_ >= 1) {
        grid.terrainTree.TestVisibility();
        grid.clusterTree.TestVisibility();
        grid.surfaceTree.TestVisibility();
    }
    mapBackground.needsPrepare = true;
    lists.visibleMouseActions.clear();
    lists.visibleObjects.clear();
    auto take = [this](SceneObject* o) {
        if (IsRemoved(o)) return;
        // The visibility test runs for hidden objects too, but only those that pass both tests get
        // a new camera distance and a place in the list.
        if (o->UpdateVisibility() && !o->hidden) {
            o->UpdateCameraDistance();
            lists.visibleObjects.push_back(o);
        }
    };
    // The editor tests each object in the lists; the game tests only those in clusters found
    // visible.
    if (editorEnabled) {
        for (SceneObject* o : lists.sceneObjects) take(o);
        for (SceneObject* o : lists.devModels) take(o);
    } else {
        // Objects in clusters out of sight never reach take, so without this reset they would keep
        // the visible flag of an earlier view.
        for (SceneObject* o : lists.sceneObjects) o->visible = false;
        std::vector<SceneObject*> collected;
        collected.reserve(64);
        grid.clusterTree.CollectVisible(collected);
        for (SceneObject* o : collected) take(o);
        for (BASE_OBJECT* m : lists.mouseActions) {
            // A mouse action is as visible as the model that owns it; one without a model is not
            // listed.
            SceneObject* model = m->ownerModel;
            if (model && model->UpdateVisibility() && !model->hidden) lists.visibleMouseActions.push_back(m);
        }
    }
    // Farthest first, by the distances themselves: a strict order, so equal distances are no
    // trouble for the sort.
    std::stable_sort(lists.visibleObjects.begin(), lists.visibleObjects.end(),
                     [](const SceneObject* a, const SceneObject* b) {
                         // SortKey is needed because a plain comparison with a distance that is
                         // not a number is false both ways, which breaks the consistent order a
                         // sort relies on.
                         return SortKey(a->cameraDistance) > SortKey(b->cameraDistance);
                     });
}

void Location::RebuildObjectLists()
{
    lists.pickObjects.clear();
    lists.frameObjects.assign(lists.visibleObjects.begin(), lists.visibleObjects.end());
    // Already farthest first, so the transparent objects and effects found below can be inserted
    // one by one without sorting the whole list again.
    lists.transparentByDistance.assign(lists.transparentObjects.begin(), lists.transparentObjects.end());
    objects->RebuildSubLists();
    const Vector3 eye = camera.GetPos();
    std::vector<Object3DView> objects3D;
    objects->CollectObjects3D(objects3D);
    for (const Object3DView& v : objects3D) {
        if (!v.inView) continue;
        lists.pickObjects.push_back(v);
        lists.frameObjects.push_back(v.object);
        if (v.object->IsTransparent()) {
            // Measured to height 0 under the object, so how high it stands does not affect the
            // drawing order.
            v.object->cameraDistance = Vector3::Distance(eye, Vector3(v.position.x, 0.0f, v.position.z));
            InsertByDistance(lists.transparentByDistance, v.object);
        }
    }
    std::vector<EffectView> fx;
    effects->Collect(fx);
    for (const EffectView& e : fx) {
        if (!e.inView) continue;
        lists.frameObjects.push_back(e.effect);
        if (e.effect->IsTransparent()) {
            // Effects are measured to a point 5 units lower than objects. With the eye above the
            // ground an effect therefore counts as slightly farther than an object at the same
            // spot and comes before it: from 100 units straight above, 105 against 100.
            e.effect->cameraDistance = Vector3::Distance(eye, Vector3(e.position.x, -5.0f, e.position.z));
            InsertByDistance(lists.transparentByDistance, e.effect);
        }
    }
    for (WorldObject* o : lists.frameObjects) o->shown = true;
}

// Does the work of one logic tick. It walks the frameObjects left by the last rendered frame, so
// objects removed since then have to be skipped.
void Location::UpdateEffects()
{
    if (!locationUpdateEnabled) return;
    if (!waterTextures.empty()) {
        ++waterFrame;
        // Wraps round: four textures give 0, 1, 2, 3, 0. The range test also catches an index left
        // over from a longer texture list.
        if (waterFrame >= static_cast<int>(waterTextures.size()) || waterFrame < 0) waterFrame = 0;
    }
    // Swings with the game time: the sine runs from -1 to 1, so the factor runs from 0.8 to 1.8
    // and the chance from 22 to 50 after cutting; a sine of 0 gives 36.
    const int chance = static_cast<int>((std::sin(gameTime) * 0.5 + 1.3) * 28.0);
    for (auto& g : waveGenerators) g->Emit(chance);
    const EngineBusy guard;
    for (SceneObject* o : std::vector<SceneObject*>(lists.sceneObjects))
        if (!IsRemoved(o)) o->UpdateTick();
    for (SceneObject* o : std::vector<SceneObject*>(lists.devModels))
        if (!IsRemoved(o)) o->UpdateTick();
    for (WorldObject* o : std::vector<WorldObject*>(lists.frameObjects))
        if (!IsRemoved(o)) o->UpdateTickVisible();
}

// Returns the item nearest to the camera among those whose label covers the point, or null. The
// row is counted from the opposite edge to mouse.Y(): HandleCursor passes the screen height less
// that value, so 100 on a screen 600 high becomes 500.
WorldObject* Location::ItemLabelAt(int x, int row)
{
    ActorsPort& actors = ports::Actors();
    const Vector3 eye = camera.GetPos();
    WorldObject* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (const Object3DView& v : lists.pickObjects) {
        int rect[4] = {0, 0, 0, 0};
        if (!(v.typeFlags & kItemClassBit) || !v.object || IsRemoved(v.object) ||
            !actors.ItemLabelRect(*v.object, rect))
            continue;
        // The rectangle's edges belong to the label.
        if (x < rect[0] || x > rect[2] || row < rect[1] || row > rect[3]) continue;
        const float distance = Vector3::Distance(eye, v.position);
        if (!nearest || distance < nearestDistance) {
            nearest = v.object;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// The hero takes the item when there is one; otherwise it goes to the hand of the user interface,
// which gets null if the item is not an Object.
void Location::TakeItem(WorldObject& item, WorldObject* hero, bool shift)
{
    if (hero)
        ports::Actors().HeroTakeItem(hero, item, shift);
    else
        ports::Gui().TakeIntoHand(dynamic_cast<Object*>(&item));
}

// Asks from where the hero stands now and with his own type flags as the mask, so the answer holds
// for this hero at this moment only.
bool Location::HeroReaches(WorldObject& hero, const Vector3& point)
{
    const Vector3 from = objects->PositionOf(&hero);
    const auto mask = static_cast<std::int32_t>(objects->TypeFlagsOf(&hero));
    return walkGrid.IsReachable(from, point, grid.Width() + grid.Height(), mask);
}

// Offers the mouse to one taker after another: the user interface, an item's label, a mouse
// action, an object, and last the ground to walk on. The first two end the method at once, so
// nothing behind them reacts.
void Location::HandleCursor()
{
    GuiPort& gui = ports::Gui();
    ActorsPort& actors = ports::Actors();
    WorldObject* hero = actors.Hero(*this);
    // The run key's state reaches the hero every frame: a new hero takes it up at once.
    const bool ctrl = keyboard.IsDown(kKeyCtrl);
    editorState.lastCtrlState = ctrl;
    if (hero) actors.SetAlternateGait(*hero, ctrl);
    // Cleared before the first return, so no pick of an earlier frame is left when the user
    // interface has the mouse.
    lists.pickedObject3D = nullptr;
    if (gui.GuiTookMouse()) return;
    const bool shift = keyboard.IsDown(kKeyShift);
    // cursorWalking marks a walk being steered with the left button held; releasing the button or
    // pressing shift ends it.
    if (shift || !mouse.IsDown(Mouse::kLeft)) editorState.cursorWalking = false;
    if (shift && hero && actors.HeroIsWalking(hero)) actors.HeroGoIdle(hero);

    int vx = 0, vy = 0;
    background.ScreenToView(mouse.X(), mouse.Y(), &vx, &vy);
    Vector3 eye, far;
    CursorRay(static_cast<float>(vx), static_cast<float>(vy), &eye, &far);

    // An item's name label under the cursor (the labels show while alt is held) names the item,
    // and a left press takes it; the world behind the label gets nothing.
    if (WorldObject* item = ItemLabelAt(mouse.X(), videoSettings.height - mouse.Y())) {
        editorState.itemUnderCursor = item;
        const std::string text = actors.ItemInfoText(*item);
        gui.ShowInfoText(text.empty() ? nullptr : text.c_str(), 0);
        if (mouse.WasPressed(Mouse::kLeft)) TakeItem(*item, hero, shift);
        return;
    }

    // Both picks below share this distance, starting from the walk surface under the cursor if
    // there is one and from a large value if not. The mouse action is picked first, so its result
    // carries over into the object pick.
    float pickDistance = editorState.cursorOnWalkSurface ? Vector3::Distance(eye, editorState.cursorWalkPoint) : 1.0e7f;
    const bool clicked = mouse.WentDown(Mouse::kLeft);
    auto cursor = [&gui](const char* image) {
        // While the user interface is in a cursor mode its own image stays.
        if (!gui.CursorModeActive()) gui.SetCursorImage(image);
    };

    BASE_OBJECT* action = nullptr;
    if (!shift) {
        action = PickVisibleObject(&far, &pickDistance);
        if (auto* mouseAction = dynamic_cast<MOUSE_ACTION*>(action)) {
            mouseAction->OnOver(dynamic_cast<Object*>(hero));
            if (hero && mouse.WasPressed(Mouse::kLeft)) mouseAction->OnClick(dynamic_cast<Object*>(hero));
        }
    }
    WorldObject* object = PickObject3D(hero, &far, &pickDistance);
    if (object) {
        if (const char* image = ports::GameFlow().ActOnObject(hero, object, clicked && !editorState.cursorWalking,
                                                              shift, action != nullptr))
            cursor(image);
    }
    // A right click uses the hero's selected hi-tech item at the ground point under the cursor,
    // on the object there.
    if (hero && mouse.WentDown(Mouse::kRight))
        actors.UseHeroHiTech(hero, editorState.cursorWalkPoint, editorState.cursorTriangle != nullptr, object);
    // During a held walk an object under the cursor does not stop the steering; otherwise the
    // object has already had its turn.
    if ((object && !editorState.cursorWalking) || !hero) return;
    if (action || (WalkAreaReady() && editorState.cursorTriangle)) {
        if (shift) {
            cursor("stop");
            if (clicked) actors.TurnHeroTo(hero, editorState.cursorWalkPoint);
            return;
        }
        // Ground the hero cannot walk on (a steep bank, the pond) shows so, though a click there
        // still takes him as near as the walk area lets him: the pick snaps to it from two cells
        // away. So does walk area he cannot get to from where he stands (ground an edit cut off).
        cursor(action || (editorState.cursorOnWalkSurface && HeroReaches(*hero, editorState.cursorWalkPoint)) ? "go"
                                                                                                              : "stop");
        // An action with its own click function has been served above, so the same click must not
        // also send the hero walking.
        if (auto* mouseAction = dynamic_cast<MOUSE_ACTION*>(action); mouseAction && mouseAction->onClick.HasFunction())
            return;
        // A walk starts only with a fresh press here and then goes on while the button stays down;
        // a button pressed elsewhere and dragged onto the ground starts nothing.
        if (!mouse.IsDown(Mouse::kLeft) || (!editorState.cursorWalking && !clicked) || actors.HeroIsDead(hero)) return;
        // A quarter of the hero's speed is close enough: at speed 8, a point up to 2 units away
        // does not count as away.
        const bool away =
            Vector3::Distance(editorState.cursorWalkPoint, actors.HeroPosition(hero)) > actors.HeroSpeed(hero) * 0.25f;
        // The first press always gives the order. While the button is held it is repeated as long
        // as the hero walks or the cursor has moved away, so one who has arrived is not sent to
        // the same spot again.
        if (!editorState.cursorWalking || actors.HeroIsWalking(hero) || away)
            actors.WalkHeroTo(hero, editorState.cursorWalkPoint);
        editorState.cursorWalking = true;
        return;
    }
    cursor("stop");
}
