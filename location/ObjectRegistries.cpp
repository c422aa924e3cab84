// The registries of scene objects and developer objects: ids, names, removal (deferred while the
// engine is busy), the game objects that leave the object registry, collecting, static lighting
// of all objects, and the cursor picks.
#include <algorithm>
#include <cmath>

#include "core/base/Mouse.h"
#include "core/engine/Display.h"
#include "core/engine/GameHooks.h"
#include "core/engine/ObjectsPort.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/TextUtil.h"
#include "graphics/Background.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "platform/Ascii.h"
#include "scene/BaseObject.h"
#include "scene/BridgeModel.h"
#include "scene/DevModel.h"
#include "scene/LightPoint.h"
#include "scene/Object.h"
#include "scene/ObjectGroup.h"
#include "scene/SceneObject.h"

namespace {

// Unnamed objects first; then names without regard to case.
bool NameLess(const char* a, const char* b)
{
    // Two unnamed objects must compare as not less either way, or the sort would lack a valid
    // order.
    if (!a) return b != nullptr;
    if (!b) return false;
    return CompareNoCase(a, b) < 0;
}

// The three-way form of NameLess. The two must agree, because FindSceneObjectByName bisects with
// this one a list sorted with the other.
int NameCompare(const char* a, const char* b)
{
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    return CompareNoCase(a, b);
}

// Needs a list in ascending id order, which AddSceneObject keeps by appending objects with ever
// higher ids.
template <class T>
T* FindByIdIn(const std::vector<T*>& list, std::int32_t id)
{
    auto it = std::lower_bound(list.begin(), list.end(), id, [](const T* o, std::int32_t key) { return o->id < key; });
    return it != list.end() && (*it)->id == id ? *it : nullptr;
}

// Compares addresses only and walks from the front, so it suits lists not ordered by id. A second
// entry of the same object stays listed, which RemoveDevObject takes into account.
template <class T>
bool EraseFirst(std::vector<T*>& list, const void* object)
{
    auto it = std::find(list.begin(), list.end(), object);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

BASE_OBJECT* DevObjectOf(const SceneObject* o)
{
    return o && o->HasClass(SceneObject::kClassDevModel) ? static_cast<const DEV_MODEL*>(o)->DevObject() : nullptr;
}

// ---------------------------------------------------------------- the developer-name index

// The index key of a name: "n" and the name with ASCII letters folded, or "u" for no name (an
// unnamed object is found by a null name, as the name order puts them together).
std::string NameKey(const char* name)
{
    // The leading letter keeps an empty name, filed as "n", apart from no name at all, filed as
    // "u".
    if (!name) return "u";
    std::string key = "n";
    for (const char* c = name; *c; ++c) key += static_cast<char>(platform::FoldAscii(static_cast<unsigned char>(*c)));
    return key;
}

// The part of an automatic-name prefix every name made from it begins with (numbers have at
// most five digits).
std::string FloorPrefix(const std::string& foldedBase)
{
    // A shorter base is returned whole. A prefix that is too short only makes Unindex drop more
    // floors than it had to, which costs a longer scan later but never a wrong name.
    const std::size_t keep = BASE_OBJECT::kMaxAutoName - 5;
    return foldedBase.substr(0, std::min(foldedBase.size(), keep));
}

// Takes the object out under the key it was filed with, not its present name, so it works after a
// rename too. An object that was never filed is ignored.
void Unindex(Location& loc, const BASE_OBJECT* object)
{
    auto filed = loc.lists.devNameKeys_.find(object);
    if (filed == loc.lists.devNameKeys_.end()) return;
    // A name leaving may free a number below a prefix's floor.
    const std::string& key = filed->second;
    // Position 1 skips the leading letter of the key: when "ndoor12" leaves, the floor kept for
    // "door" is dropped, because 12 may now be the lowest free number. A key of one character
    // holds no name and frees nothing.
    std::erase_if(loc.lists.devNameFloor_, [&key](const auto& floor) {
        const std::string prefix = FloorPrefix(floor.first);
        return key.size() > 1 && key.compare(1, prefix.size(), prefix) == 0;
    });
    auto bucket = loc.lists.devNameIndex_.find(filed->second);
    if (bucket != loc.lists.devNameIndex_.end()) {
        std::erase(bucket->second, object);
        if (bucket->second.empty()) loc.lists.devNameIndex_.erase(bucket);
    }
    // Erased last, because key refers to the string held in this entry.
    loc.lists.devNameKeys_.erase(filed);
}

// An object already filed must go through Unindex first, or its old key would keep an entry that
// nothing can find again. A bucket keeps the order of filing, and LookUp answers with its first
// object.
void Index(Location& loc, BASE_OBJECT* object)
{
    std::string key = NameKey(object->GetName());
    loc.lists.devNameIndex_[key].push_back(object);
    loc.lists.devNameKeys_[object] = std::move(key);
}

// Files the objects in list order, so of several with one name the earliest listed is the one
// found. The floors go too, since they were worked out from names that may have changed.
void RebuildNameIndex(Location& loc)
{
    loc.lists.devNameIndex_.clear();
    loc.lists.devNameKeys_.clear();
    loc.lists.devNameFloor_.clear();
    for (BASE_OBJECT* o : loc.lists.devObjects) Index(loc, o);
    loc.lists.devNamesSorted = true;
    loc.lists.devNameStamp_ = SceneObject::NameChanges();
}

// Whether the index holds every object under its present name.
bool IndexCurrent(const Location& loc)
{
    // The flag covers changes made through the location, such as RenameSceneObject; the stamp
    // covers names changed on an object directly, which move the count in
    // SceneObject::NameChanges.
    return loc.lists.devNamesSorted && loc.lists.devNameStamp_ == SceneObject::NameChanges();
}

// The first object under the key whose name still is the one wanted; false when a filed
// object's name changed behind the index (then it must be rebuilt).
bool LookUp(Location& loc, const char* wanted, const std::string& key, BASE_OBJECT** found)
{
    *found = nullptr;
    auto bucket = loc.lists.devNameIndex_.find(key);
    // No bucket is a firm answer, not a sign of a stale index: the name is not there and found
    // stays null.
    if (bucket == loc.lists.devNameIndex_.end()) return true;
    for (BASE_OBJECT* o : bucket->second) {
        // The whole bucket is checked even after a match, since one object with another name is
        // enough to show that the index is out of date.
        if (NameCompare(o->GetName(), wanted) != 0) return false;
        if (!*found) *found = o;
    }
    return true;
}

} // namespace

// ------------------------------------------------------------------ scene objects

void Location::AddSceneObject(SceneObject* object)
{
    if (!object) return;
    // Ids only grow, so appending keeps sceneObjects and devModels each in ascending id order, as
    // the bisections by id need. Both lists draw on this one counter, so an id stands in at most
    // one of them.
    object->id = ++lists.lastSceneObjectId;
    object->owner = this;
    // The mark is kept by address; left in place, it would make the picks go on skipping an object
    // that is back in the location.
    removed_.erase(object);
    if (object->HasClass(SceneObject::kClassDevModel)) {
        lists.devModels.push_back(object);
        if (BASE_OBJECT* dev = DevObjectOf(object); dev && dev->HasType(BASE_OBJECT::kMouseAction))
            lists.mouseActions.push_back(dev);
    } else {
        lists.sceneObjects.push_back(object);
    }
    lists.sceneNames.push_back(object);
    lists.sceneNamesSorted = false;
    // The visible lists are made again only when the view changed: without this an object added
    // while the camera stands still (a developer object a script made) stayed unseen.
    viewChanged = true;
}

SceneObject* Location::FindSceneObject(std::int32_t id) const
{
    // The unsigned comparison also refuses negative ids: -1 becomes 4294967295, far above the last
    // id given out.
    if (id == 0 || static_cast<std::uint32_t>(id) > static_cast<std::uint32_t>(lists.lastSceneObjectId)) return nullptr;
    if (SceneObject* o = FindByIdIn(lists.sceneObjects, id)) return o;
    return FindByIdIn(lists.devModels, id);
}

void Location::SortSceneObjectsByName()
{
    // The sort is stable, so objects of equal name keep their order and the bisection lands on the
    // foremost of them.
    std::stable_sort(lists.sceneNames.begin(), lists.sceneNames.end(),
                     [](const SceneObject* a, const SceneObject* b) { return NameLess(a->Name(), b->Name()); });
    lists.sceneNamesSorted = true;
}

SceneObject* Location::FindSceneObjectByName(const char* wanted)
{
    // Sorting waits for the first lookup after a change, so adding many objects in a row costs one
    // sort.
    if (!lists.sceneNamesSorted) SortSceneObjectsByName();
    auto it = std::lower_bound(lists.sceneNames.begin(), lists.sceneNames.end(), wanted,
                               [](const SceneObject* o, const char* key) { return NameCompare(o->Name(), key) < 0; });
    return it != lists.sceneNames.end() && NameCompare((*it)->Name(), wanted) == 0 ? *it : nullptr;
}

void Location::RenameSceneObject(SceneObject* object, const char* text)
{
    if (object) object->SetName(text);
    // Both name orders are given up, because the object may be a developer model whose developer
    // object is filed in the name index.
    lists.sceneNamesSorted = false;
    lists.devNamesSorted = false;
}

// Clears what the frame and the cursor hold of an object about to leave. The pointer is only
// compared, never followed, so it may be of any kind. The three visible lists are emptied whole
// rather than searched; viewChanged has them made again.
void Location::ForgetPerFrameReferences(const void* object)
{
    lists.visibleObjects.clear();
    lists.transparentObjects.clear();
    lists.visibleMouseActions.clear();
    EraseFirst(lists.frameObjects, object);
    EraseFirst(lists.transparentByDistance, object);
    if (editorState.cursor.heldObject == object) editorState.cursor.heldObject = nullptr;
    if (editorState.cursor.pointedObject == object) editorState.cursor.pointedObject = nullptr;
    if (editorState.cursor.cursorObject == object) editorState.cursor.cursorObject = nullptr;
    if (editorState.cursor.movedObject == object) editorState.cursor.movedObject = nullptr;
    if (editorState.cursor.selectedGameObject == object) editorState.cursor.selectedGameObject = nullptr;
    editorState.boxSelection.Forget(object);
    viewChanged = true;
}

// Takes the object off its lists, then off the cursor, frame, bridge and node references, and
// deletes it last, since those steps still use it. With destroy false the object lives on without
// owner or id, and the caller must look after it. False means that no object has this id.
bool Location::RemoveSceneObject(std::int32_t id, bool destroy)
{
    if (id == 0 || static_cast<std::uint32_t>(id) > static_cast<std::uint32_t>(lists.lastSceneObjectId)) return false;
    SceneObject* object = nullptr;
    auto inScene = LowerBoundById(lists.sceneObjects, id);
    if (inScene != lists.sceneObjects.end() && (*inScene)->id == id) {
        object = *inScene;
        lists.sceneObjects.erase(inScene);
    } else {
        auto inDev = LowerBoundById(lists.devModels, id);
        // The id is in range but in neither list, as after an earlier removal; nothing has been
        // changed at this point.
        if (inDev == lists.devModels.end() || (*inDev)->id != id) return false;
        object = *inDev;
        lists.devModels.erase(inDev);
        if (BASE_OBJECT* dev = DevObjectOf(object)) {
            // A model that goes takes its object off every list with it: the object's own
            // Detach forgets its location (an area's does), after which its deletion could no
            // longer find the list it stood in.
            if (destroy) {
                // False takes the developer object off its lists without calling DestroyDevObject,
                // as the model itself is about to go.
                RemoveDevObject(dev, false);
            } else {
                // Here the developer object stays in devObjects and can still be found by name; it
                // only stops answering the mouse.
                EraseFirst(lists.mouseActions, dev);
                EraseFirst(lists.visibleMouseActions, dev);
            }
        }
    }
    ForgetPerFrameReferences(object);
    // Erasing one entry leaves the others in order, so sceneNamesSorted can stay as it is.
    EraseFirst(lists.sceneNames, object);
    // A part removed from outside its bridge (a script's RemoveModel): the bridge forgets it
    // rather than keep a pointer to a deleted object.
    if (auto* part = dynamic_cast<BRIDGE_MODEL*>(object); destroy && part && part->bridge) {
        // Done only on destruction: a part merely taken off the lists keeps its bridge.
        part->bridge->ForgetPart(part);
        part->bridge = nullptr;
    }
    // A node must not keep an object that left the location: it would move it on the next
    // terrain edit.
    UnmarkBridgeOnGrid(object);
    if (destroy) {
        DeferOrDelete(object);
    } else {
        object->owner = nullptr;
        // Zero is the id of an object not listed; FindSceneObject and RemoveSceneObject both
        // refuse it.
        object->id = 0;
    }
    return true;
}

// Expects the object to be off the registry lists already. The cells and clusters let go of it
// whether or not the deletion waits, so they do not hand out an object lying in the graveyard.
void Location::DeferOrDelete(SceneObject* object)
{
    UnlinkSceneObjectFromCells(object);
    UnlinkSceneObjectFromClusters(object);
    if (IsEngineBusy()) {
        // The engine may hold the object (a walk over a copy of the lists, the editor's step
        // that called the script): it is skipped from now on and deleted when the engine lets go.
        MarkRemoved(object);
        // PickVisibleObject tests the developer object's own address, so marking the model alone
        // would leave it pickable.
        if (BASE_OBJECT* dev = DevObjectOf(object)) MarkRemoved(dev);
        graveyard_.push_back(object);
        return;
    }
    // Detach runs while the object is still whole, before its destructor.
    object->Detach();
    delete object;
}

// Stores the bare address, which IsRemoved is asked about during walks. The marks last until
// DeleteRemoved empties the set.
void Location::MarkRemoved(const void* object)
{
    removed_.insert(object);
    WaitUntilIdle();
}

// Drops the references to a game object that leaves the object registry; the object itself is not
// deleted here. It is marked removed only while the engine is busy, when a walk may still come
// upon it.
void Location::ForgetGameObject(const WorldObject* object)
{
    if (!object) return;
    EditorCursor& cursor = editorState.cursor;
    if (cursor.heldGameObject == object) cursor.heldGameObject = nullptr;
    if (cursor.pointedGameObject == object) cursor.pointedGameObject = nullptr;
    if (cursor.cursorObject == object) cursor.cursorObject = nullptr;
    if (cursor.selectedGameObject == object) cursor.selectedGameObject = nullptr;
    if (editorState.itemUnderCursor == object) editorState.itemUnderCursor = nullptr;
    DropFromFrameLists(object);
    if (IsEngineBusy()) MarkRemoved(object);
}

void Location::DropFromFrameLists(const WorldObject* object)
{
    // Every view of the object goes, as well as every entry in the two lists below, where
    // EraseFirst would stop at one.
    std::erase_if(lists.pickObjects, [object](const Object3DView& v) { return v.object == object; });
    std::erase(lists.frameObjects, object);
    std::erase(lists.transparentByDistance, object);
    if (lists.pickedObject3D == object) lists.pickedObject3D = nullptr;
}

Object* Location::FindGameObject(std::int32_t id)
{
    // The cast gives null both for an id not found and for an object that is not an Object.
    return objects ? dynamic_cast<Object*>(objects->Find(id, 0)) : nullptr;
}

void Location::DeleteRemoved()
{
    std::vector<SceneObject*> dead;
    // The list is swapped out first, so an object deferred during these deletions lands in the
    // emptied graveyard instead of changing the vector being walked.
    dead.swap(graveyard_);
    for (SceneObject* o : dead) {
        o->Detach();
        delete o;
    }
    // Cleared only after the deletions, so objects still waiting their turn stay marked while the
    // others are destroyed.
    removed_.clear();
}

// Empties the location of scene and developer objects at once, without the deferral of
// DeferOrDelete. The id counters are left alone, so objects added afterwards do not repeat earlier
// ids.
void Location::DeleteSceneObjects()
{
    SetPortalGroup(nullptr); // the portal's objects go with the others
    lists.sceneNames.clear();
    lists.sceneNamesSorted = false;
    // Deleting a developer model takes its developer object off devObjects through
    // RemoveDevObject; the lists are emptied first so that nothing walks them meanwhile.
    std::vector<SceneObject*> scene, dev;
    scene.swap(lists.sceneObjects);
    dev.swap(lists.devModels);
    lists.visibleObjects.clear();
    lists.transparentObjects.clear();
    lists.frameObjects.clear();
    lists.transparentByDistance.clear();
    lists.visibleMouseActions.clear();
    lists.mouseActions.clear();
    for (SceneObject* o : scene) {
        o->Detach();
        delete o;
    }
    for (SceneObject* o : dev) {
        o->Detach();
        delete o;
    }
    // Entries the model deletions did not take off are dropped here without being deleted.
    lists.devObjects.clear();
    // The index still holds addresses of deleted objects; clearing the flag makes the next lookup
    // rebuild it before using it.
    lists.devNamesSorted = false;
}

// Clears the links the objects keep to their cells and clusters. The registries themselves keep
// every object and its id.
void Location::FreeSceneObjectCells()
{
    for (SceneObject* o : lists.sceneObjects) {
        o->FreeCells();
        o->cells.clear();
    }
    for (SceneObject* o : lists.devModels) {
        o->clusters.clear();
        o->cells.clear();
    }
}

// ------------------------------------------------------------------ developer objects

void Location::AddDevObject(BASE_OBJECT* object)
{
    if (!object) return;
    // Developer ids have a counter of their own, so a devId and a scene object's id may be equal
    // without meaning the same object.
    object->devId = ++lists.lastDevObjectId;
    object->location = this;
    lists.devObjects.push_back(object);
    // A stale index is left alone, since the next lookup rebuilds it from devObjects, which
    // already holds the object.
    if (IndexCurrent(*this)) {
        Unindex(*this, object); // an object added twice is filed once
        // The floors stay valid when a name comes in: with the floor at 3 and number 3 now taken,
        // the next scan starts at 3, finds it used and moves on to 4.
        Index(*this, object);
    }
}

// With destroy false the object only leaves the lists. It goes off all of them before
// DestroyDevObject, so none is left with a pointer to it.
void Location::RemoveDevObject(BASE_OBJECT* object, bool destroy)
{
    if (EraseFirst(lists.devObjects, object) && IndexCurrent(*this)) {
        Unindex(*this, object);
        // Only the first entry was erased. An object listed twice is still in the list and must
        // stay findable, so it is filed again.
        if (std::find(lists.devObjects.begin(), lists.devObjects.end(), object) != lists.devObjects.end())
            Index(*this, object);
    }
    EraseFirst(lists.mouseActions, object);
    EraseFirst(lists.visibleMouseActions, object);
    if (destroy && object) DestroyDevObject(object);
}

void Location::SortDevObjectsByName()
{
    // This reorders devObjects itself, and later additions go to its end again; name lookups do
    // not depend on that order, as they go through the index.
    std::stable_sort(lists.devObjects.begin(), lists.devObjects.end(),
                     [](const BASE_OBJECT* a, const BASE_OBJECT* b) { return NameLess(a->GetName(), b->GetName()); });
    RebuildNameIndex(*this);
}

// Finds without regard to case; a null name finds the first unnamed object. The index is trusted
// only as far as LookUp confirms it.
BASE_OBJECT* Location::FindDevObjectByName(const char* wanted)
{
    if (!IndexCurrent(*this)) RebuildNameIndex(*this);
    const std::string key = NameKey(wanted);
    BASE_OBJECT* found = nullptr;
    if (LookUp(*this, wanted, key, &found)) return found;
    // A name changed without the location knowing (a script renamed the model itself).
    RebuildNameIndex(*this);
    // The result needs no test, since every object has just been filed under its present name.
    LookUp(*this, wanted, key, &found);
    return found;
}

// Tries base with the numbers from first upwards, wraps to 1 after the highest, and gives an empty
// string once all are taken. With 1, 2 and 4 taken and first at 1 it returns 3 and keeps 3 as the
// floor. When that name has been added, the next call starts at 3, passes 4 and returns 5.
std::string Location::FirstFreeDevName(const std::string& base, int first)
{
    if (!IndexCurrent(*this)) RebuildNameIndex(*this);
    // Folded, so bases that differ only in case share one floor, as their names collide too;
    // substr drops the leading "n" of the key.
    const std::string folded = NameKey(base.c_str()).substr(1);
    auto floor = lists.devNameFloor_.find(folded);
    // Every number in [1, n) is known taken once the scan has passed 1 with nothing free.
    bool fromOne = first <= 1;
    // A first outside 1 to kMaxNameNumber starts the scan at 1.
    int n = first >= 1 && first <= BASE_OBJECT::kMaxNameNumber ? first : 1;
    for (int tried = 0; tried < BASE_OBJECT::kMaxNameNumber;) {
        // The numbers skipped count as tried, so the loop still ends after one full round: from 1
        // with the floor at 40, tried grows by 39 and n becomes 40.
        if (fromOne && floor != lists.devNameFloor_.end() && n < floor->second) {
            tried += floor->second - n; // known taken: passed over at once
            n = floor->second;
            continue;
        }
        std::string candidate = DevObjectName(base, n);
        if (!FindDevObjectByName(candidate.c_str())) {
            // A scan begun at a higher number has shown nothing about the lower ones, so it leaves
            // no floor behind.
            if (fromOne) lists.devNameFloor_[folded] = n;
            return candidate;
        }
        ++tried;
        // Past the highest number the scan goes on from 1, and from there it can use and set the
        // floor like one begun at 1.
        if (++n > BASE_OBJECT::kMaxNameNumber) {
            n = 1;
            fromOne = true;
        }
        floor = lists.devNameFloor_.find(folded); // a lookup may have rebuilt the index
    }
    return std::string();
}

// A plain walk, because SortDevObjectsByName puts the list in name order and it cannot be bisected
// by devId.
BASE_OBJECT* Location::FindDevObject(std::int32_t id) const
{
    for (BASE_OBJECT* o : lists.devObjects)
        if (o->devId == id) return o;
    return nullptr;
}

// Appends to out without emptying it and returns how many were added by this call. One shared bit
// with typeMask is enough.
int Location::CollectDevObjects(std::uint32_t typeMask, std::vector<BASE_OBJECT*>& out) const
{
    int n = 0;
    for (BASE_OBJECT* o : lists.devObjects) {
        if (o->typeBits & typeMask) {
            out.push_back(o);
            ++n;
        }
    }
    return n;
}

void Location::RenameDevObject(BASE_OBJECT* object, const char* text)
{
    // Asked before SetName, which may move the count of name changes and so make an index that was
    // good until now look stale.
    const bool current = IndexCurrent(*this);
    if (object) object->SetName(text);
    // The object is filed again under its new name (an object not in the list stays out), and
    // the index, told of this change, stays current.
    if (current) {
        if (object && lists.devNameKeys_.count(object)) {
            Unindex(*this, object);
            Index(*this, object);
        }
        // Takes over the new count, so this rename does not force a rebuild at the next lookup. If
        // the index was stale before, it stays so and is rebuilt then.
        lists.devNameStamp_ = SceneObject::NameChanges();
    }
    lists.sceneNamesSorted = false;
}

Vector3 Location::GetDevObjectPos(const char* wanted)
{
    BASE_OBJECT* o = FindDevObjectByName(wanted);
    // An unknown name and an object that is not a point both give a default Vector3 rather than an
    // error.
    return o && o->HasType(BASE_OBJECT::kPoint) ? o->GetPosition() : Vector3();
}

// ------------------------------------------------------------------ detaching

void Location::UnlinkSceneObjectFromGridNodes(SceneObject* object)
{
    // Every node is asked, so the cost grows with the size of the grid and not with that of the
    // object.
    for (HalfGridNode& node : grid.gridNodes) {
        node.RemoveAnchored(object);
        node.RemoveCover(object);
    }
}

// Clears the cursor and the grid nodes while the object surely exists, then leaves the rest to
// RemoveSceneObject, after which it may be deleted. Without destroy, an object that is not listed
// only loses these references.
void Location::DetachSceneObject(SceneObject* object, bool destroy)
{
    if (!object) return;
    // When the held object goes, the game object held along with it is let go too, which
    // ForgetPerFrameReferences would not do.
    if (object == editorState.cursor.heldObject) {
        editorState.cursor.heldObject = nullptr;
        editorState.cursor.cursorObject = nullptr;
        editorState.cursor.heldGameObject = nullptr;
    }
    if (object == editorState.cursor.pointedObject) {
        editorState.cursor.pointedObject = nullptr;
        editorState.cursor.selectedGameObject = nullptr;
        editorState.cursor.pointedGameObject = nullptr;
    }
    UnlinkSceneObjectFromGridNodes(object);
    if (!RemoveSceneObject(object->id, destroy) && destroy) {
        // Not listed (a placement never added): still ours to delete.
        object->Detach();
        delete object;
    }
}

// Gives up whatever the cursor holds. A bridge is tried first, so that it goes as a whole and not
// as the single part in heldObject; then a group, then a lone object. A held game object is
// handled separately, as it may be there with or without the others.
void Location::CancelPlacement()
{
    if (editorState.cursor.heldBridge) {
        // The held bridge goes whole: its parts and its place in the list.
        editorState.cursor.heldObject = nullptr;
        RemoveBridge(editorState.cursor.heldBridge);
    } else if (editorState.cursor.heldObject) {
        SceneObject* held = editorState.cursor.heldObject;
        if (ObjectGroup* group = held->group) {
            // The members let go of the group before they go, so it is no one's to delete but ours.
            group->RemoveFromLocation(this);
            delete group;
        } else {
            DetachSceneObject(held, true);
        }
        editorState.cursor.heldObject = nullptr;
    }
    if (WorldObject* held = editorState.cursor.heldGameObject) {
        // Cleared before the deletion, so nothing that runs during Delete can reach the object
        // through the cursor.
        editorState.cursor.heldGameObject = nullptr;
        ports::Objects().Delete(*held); // editorState.cursor.cursorObject is cleared below
    }
    if (editorState.cursor.cursorObject) {
        editorState.cursor.cursorObject = nullptr;
        GetLocationHost().RequestTimerReset();
    }
}

// Judges by the shadow extents, which ComputeObjectLights relies on to find the casters. Touching
// edges count: an object from 2 to 4 is taken for a box from 4 to 6. The held object is left out,
// and out is added to, not emptied.
void Location::CollectSceneObjectsInBox(std::vector<SceneObject*>& out, float minX, float minZ, float maxX,
                                        float maxZ) const
{
    for (SceneObject* o : lists.sceneObjects) {
        if (o == editorState.cursor.heldObject) continue;
        if (o->shadowMaxX < minX || o->shadowMinX > maxX || o->shadowMaxZ < minZ || o->shadowMinZ > maxZ) continue;
        out.push_back(o);
    }
}

// The full run gathers shadow casters for each object and shows its progress; the quick one passes
// no casters. Point lights follow in a second pass, after the base lighting has been computed.
void Location::ComputeObjectLights(bool full)
{
    const int cx = GetScreenWidth() / 2, cy = GetScreenHeight() / 2 - 20;
    if (full) DrawProgressBar(0.0, cx, cy, 160, 20, nullptr);
    int last = 0;
    // The walk goes over a copy, so its index and the percentage keep their meaning even if the
    // registry changes meanwhile.
    const std::vector<SceneObject*> lit(lists.sceneObjects);
    for (std::size_t i = 0; i < lit.size(); ++i) {
        SceneObject* o = lit[i];
        if (o == editorState.cursor.heldObject) continue;
        if (full) {
            std::vector<SceneObject*> casters;
            // The object is among its own casters, since its extents overlap themselves.
            CollectSceneObjectsInBox(casters, o->shadowMinX, o->shadowMinZ, o->shadowMaxX, o->shadowMaxZ);
            o->ComputeLighting(&casters);
            // The bar is redrawn only when the whole percentage changes: of 200 objects, number 50
            // gives 25 and the last, 199, gives 99.5, cut to 99.
            const int percent = static_cast<int>(static_cast<double>(i) / static_cast<double>(lit.size()) * 100.0);
            if (percent != last) {
                last = percent;
                DrawProgressBar(percent, cx, cy, 160, 20, nullptr);
            }
        } else {
            o->ComputeLighting(nullptr);
        }
    }
    std::vector<BASE_OBJECT*> lights;
    CollectDevObjects(BASE_OBJECT::kLightPoint, lights);
    for (BASE_OBJECT* l : lights)
        for (SceneObject* o : lit) o->AddPointLight(*static_cast<const LIGHT_POINT*>(l));
}

// ------------------------------------------------------------------ picking

void Location::CursorRay(float viewX, float viewY, Vector3* eye, Vector3* far) const
{
    GetEyePosition(eye);
    ScreenToPlane(far, viewX, viewY, -10000.0f);
}

bool Location::PickTerrain(float viewX, float viewY, TerrainHit& hit)
{
    Vector3 eye, far;
    CursorRay(viewX, viewY, &eye, &far);
    // Set to -1 beforehand, so a miss does not leave the indices of an earlier hit.
    hit.cell = hit.vertex = hit.node = -1;
    return grid.terrainTree.RayTest(eye, far, hit, true);
}

bool Location::PickWalkSurface(float viewX, float viewY, Vector3* hit, AreaTriangle** triangle, float* distance)
{
    Vector3 eye, far;
    CursorRay(viewX, viewY, &eye, &far);
    *triangle = nullptr;
    // A surface hit that brings no triangle counts as a miss; hit and distance may have been
    // written all the same.
    return grid.surfaceTree.RayTestSurface(eye, far, hit, distance, triangle, true) && *triangle;
}

// Finds a point near the given one that lies on a walkable cell: it takes the nearest usable cell
// within two cells' reach, moves the point inside it and probes the ground there.
bool Location::SnapToWalkCell(const Vector3& point, Vector3* walkPoint, AreaTriangle** triangle)
{
    int column = 0, row = 0;
    grid.CellIndexAt(point.x, point.z, &column, &row);
    LocationCell* best = nullptr;
    float bestDistance = 0.0f;
    // Rings of 1, 8 and 16 cells around the start. The search ends with the first ring that holds
    // a usable cell, and distance decides only within that ring.
    for (int ring = 0; ring <= 2 && !best; ++ring) {
        for (int t = row - ring; t <= row + ring; ++t) {
            const bool edgeRow = t == row - ring || t == row + ring;
            for (int u = column - ring; u <= column + ring; ++u) {
                // The inside of the square belonged to the smaller rings, so the rows between the
                // edge rows visit only their two end cells: for ring 2 that is 5 + 5 + 3 * 2 = 16.
                if (!edgeRow && u != column - ring && u != column + ring) continue;
                LocationCell* cell = grid.CellAtColumnRow(u, t);
                const WalkCell* walk = WalkCellOf(cell);
                // Both triangles must be there, since the moved point may fall in either half of
                // the cell.
                if (!walk || walk->triangle[0] < 0 || walk->triangle[1] < 0) continue;
                // Corners 0 and 2 lie opposite each other, so halfway between them is the centre.
                const Vector3 centre = cell->floor[0] + (cell->floor[2] - cell->floor[0]) * 0.5f;
                cell->pickDistance = Vector3::Distance(centre, point);
                if (!best || cell->pickDistance < bestDistance) {
                    best = cell;
                    bestDistance = cell->pickDistance;
                }
            }
        }
    }
    if (!best) return false;
    const float minX = best->floor[0].x, maxX = best->floor[2].x;
    const float minZ = best->floor[0].z, maxZ = best->floor[2].z;
    // Kept 0.1 inside the cell, so the probe does not fall on a border shared with a neighbour: x
    // of 9.2 for a cell starting at 10 becomes 10.1.
    float x = std::max(minX + 0.1f, std::min(point.x, maxX - 0.1f));
    const float z = std::max(minZ + 0.1f, std::min(point.z, maxZ - 0.1f));
    // A point on the diagonal from corner 0 to corner 2 is moved off it: offsets of 0.1 and 0.1
    // become 0.15 and 0.1. The shift is smaller than the margin above, so the point stays inside.
    if (std::fabs((x - minX) - (z - minZ)) < 0.01f) x += 0.05f;
    return ProbeGround(x, point.y, z, walkPoint, triangle) == 2;
}

// With both hit and distance it finds the nearest object, otherwise the first one hit in list
// order. In the nearest case distance is also an input: it must hold the limit on entry, and only
// closer hits count. With 50 on entry, a hit at 60 is passed over and one at 30 is taken.
SceneObject* Location::PickObjectList(const std::vector<SceneObject*>& list, const Vector3& from, const Vector3& to,
                                      Vector3* hit, float* distance, bool inViewOnly, bool shownOnly,
                                      const SceneObject* fullTestObject)
{
    SceneObject* answer = nullptr;
    for (SceneObject* o : list) {
        // Removed objects are skipped before anything else is asked of them.
        if (IsRemoved(o)) continue;
        if (shownOnly && o->HasClass(SceneObject::kClassDevModel)) continue;
        if (o->hidden || (inViewOnly && !o->visible)) continue;
        // The coarse test serves only when picking shown objects; fullTestObject is the one
        // exception and gets the full test.
        const bool coarse = shownOnly && o != fullTestObject;
        Vector3 point;
        if (!o->IntersectRay(from, to, hit ? &point : nullptr, coarse, shownOnly, nullptr)) continue;
        if (!hit || !distance) {
            if (hit) *hit = point;
            return o;
        }
        const float d = Vector3::Distance(from, point);
        // On equal distances the earlier object stays. Without a closer hit, distance and hit keep
        // what the caller put in.
        if (d < *distance) {
            *distance = d;
            *hit = point;
            answer = o;
        }
    }
    return answer;
}

// Tries the scene objects, then the developer models. When distance is given, both walks share it,
// so a developer model is found only if it lies closer than the scene object already hit.
SceneObject* Location::PickEditorObject(const Vector3& from, const Vector3& to, Vector3* hit, float* distance,
                                        bool inViewOnly, bool shownOnly, const SceneObject* fullTestObject)
{
    Vector3 sceneHit;
    SceneObject* scene = PickObjectList(lists.sceneObjects, from, to, hit ? &sceneHit : nullptr, distance, inViewOnly,
                                        shownOnly, fullTestObject);
    // With no hit point wanted any object will do, so the developer models need not be asked.
    if (scene && !hit) return scene;
    // PickObjectList passes over developer models under shownOnly, so a second walk could find
    // nothing.
    if (shownOnly) {
        if (scene && hit) *hit = sceneHit;
        return scene;
    }
    Vector3 devHit;
    SceneObject* dev = PickObjectList(lists.devModels, from, to, hit ? &devHit : nullptr, distance, inViewOnly,
                                      shownOnly, fullTestObject);
    // Without distance each walk stopped at its first hit, so the two points are compared here.
    // Both are filled in, since a scene object without hit has returned above; a tie goes to the
    // developer model.
    if (scene && dev) {
        const bool sceneNearer = Vector3::Distance(from, sceneHit) < Vector3::Distance(from, devHit);
        if (hit) *hit = sceneNearer ? sceneHit : devHit;
        return sceneNearer ? scene : dev;
    }
    // This writes to hit even when nothing was found, so the returned pointer alone tells whether
    // there was a hit.
    if (hit) *hit = dev ? devHit : sceneHit;
    return dev ? dev : scene;
}

// Tests the pick cylinders of the game objects under the mouse. The answer is also left in
// pickedObject3D, which DropFromFrameLists clears when that object goes.
WorldObject* Location::PickObject3D(const WorldObject* exclude, const Vector3* farPoint, float* distance)
{
    lists.pickedObject3D = nullptr;
    Vector3 eye, far;
    int vx = 0, vy = 0;
    background.ScreenToView(mouse.X(), mouse.Y(), &vx, &vy);
    CursorRay(static_cast<float>(vx), static_cast<float>(vy), &eye, &far);
    // A given far point ends the segment there, so objects behind it are not picked.
    if (farPoint) far = *farPoint;
    for (const Object3DView& v : lists.pickObjects) {
        if (v.object == exclude || !v.pickable || v.pick.radius <= 0.0f) continue;
        Vector3 hit;
        // Nothing is compared here: the last view for which SegmentHitsCylinder reports a hit
        // wins, and distance is handed on to each call.
        if (SegmentHitsCylinder(eye, far, v.pick, &hit, distance) > 0) lists.pickedObject3D = v.object;
    }
    return lists.pickedObject3D;
}

// The counterpart of PickObject3D for developer objects that answer the mouse: the ray is tested
// against the model that owns the object, and objects without a model are passed over.
BASE_OBJECT* Location::PickVisibleObject(const Vector3* farPoint, float* distance)
{
    Vector3 eye, far;
    int vx = 0, vy = 0;
    background.ScreenToView(mouse.X(), mouse.Y(), &vx, &vy);
    CursorRay(static_cast<float>(vx), static_cast<float>(vy), &eye, &far);
    if (farPoint) far = *farPoint;
    BASE_OBJECT* answer = nullptr;
    for (BASE_OBJECT* o : lists.visibleMouseActions) {
        if (!o->ownerModel || IsRemoved(o)) continue;
        Vector3 hit;
        // As with the cylinders, a later hit replaces an earlier one, with distance passed through
        // every call.
        if (o->ownerModel->IntersectRay(eye, far, &hit, true, false, distance)) answer = o;
    }
    return answer;
}
