/*
 * Takes a snapshot of a live location, writes it as text, reads it back and answers the lookups a
 * restore makes on it. Capture and ReadRecords both file records through AddObjectState, which
 * keeps the two lists sorted by id with no id twice; the binary searches behind the lookups rest
 * on that order. References between game objects are serial keys: during a restore MapDynamicId
 * follows a key through its record to the object linked there, while NoteApplied and
 * MapStaticObjectId do the same job for scene objects. ClearLinks then drops both kinds of link.
 */
#include "game/save/LocationState.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/text/Parcon.h"
#include "game/save/ObjectStateTags.h"
#include "location/Location.h"
#include "objects/GameObject.h"
#include "objects/ObjectRegistry.h"
#include "objects/StateKeys.h"
#include "objects/ToDestroy.h"
#include "scene/ObjectGroup.h"
#include "scene/SceneObject.h"

namespace {

// The place of id in a list sorted by id (the first record whose id is not below it).
template <typename Record>
typename std::vector<std::unique_ptr<Record>>::const_iterator
LowerBound(const std::vector<std::unique_ptr<Record>>& list, std::int64_t id)
{
    // The binary search needs a list sorted by id and without null records; AddObjectState drops
    // nulls and inserts in order to keep both true.
    return std::lower_bound(list.begin(), list.end(), id,
                            [](const std::unique_ptr<Record>& record, std::int64_t key) { return record->id < key; });
}

template <typename Record>
Record* FindById(const std::vector<std::unique_ptr<Record>>& list, std::int64_t id)
{
    auto it = LowerBound(list, id);
    return it != list.end() && (*it)->id == id ? it->get() : nullptr;
}

template <typename Record>
void InsertById(std::vector<std::unique_ptr<Record>>& list, std::unique_ptr<Record> record)
{
    const auto at = LowerBound(list, record->id);
    // The search gives a const iterator, through which no element can be assigned, so the place is
    // carried on as an index.
    const auto index = at - list.begin();
    // With ids 1, 3 and 5 in the list, a record with id 3 takes over index 1 and the old one is
    // freed, while id 4 is inserted at index 2.
    if (at != list.end() && (*at)->id == record->id)
        list[static_cast<std::size_t>(index)] = std::move(record);
    else
        list.insert(list.begin() + index, std::move(record));
}

template <typename Record>
void WriteBlock(std::string& out, int indent, const char* key, const std::vector<std::unique_ptr<Record>>& records)
{
    const std::string head = statefile::Indent(indent);
    const std::string entry = statefile::Indent(indent + 1);
    out += head + "(" + key + "\n";
    for (const auto& record : records) {
        // The tag is derived from the record's flags, and ReadRecords chooses the class to create
        // from that tag alone.
        out += entry + "(obj " + ObjectStateTag(record->flags) + "\n";
        record->Write(out, indent + 2);
        out += entry + ")\n";
    }
    out += head + ")\n";
}

bool IsPortalMember(const Location& location, const SceneObject& object)
{
    // Without the null test, a location with no portal group would match every object that has no
    // group, and none of those would be saved.
    return location.portalGroup != nullptr && object.group == location.portalGroup;
}

} // namespace

LocationState::LocationState() = default;
LocationState::~LocationState() = default;

void LocationState::Clear()
{
    name.clear();
    traceObj = 0;
    cameraPosition = Vector3();
    cameraDirection = Vector3(0.0f, 0.0f, 1.0f);
    static_.clear();
    dynamic_.clear();
    rectsOnMapVis.clear();
    corpsesRemoved = false;
    repeatedIds.clear();
    staticLinks_.clear();
}

// ---------------------------------------------------------------- capture

void LocationState::Capture(Location& location)
{
    // Cells and records are added to what is there, so leftovers of an earlier state would mix
    // with the new one.
    Clear();
    name = location.filePath.value_or(std::string());
    CaptureSceneObjects(location);
    // This runs before the camera is stored because the traced object's key can only be looked up
    // in the map it returns.
    const std::map<std::int32_t, std::int64_t> keys = CaptureGameObjects(location);
    // The camera: its place, and the object it follows by that object's key.
    cameraPosition = location.camera.GetPos();
    cameraDirection = location.camera.GetDir();
    if (const auto* traced = dynamic_cast<const GameObject*>(location.camera.GetTargetObject())) {
        // The map leads from registry id to serial key: if the object with id 57 got key 3,
        // traceObj becomes 3. A target that is no game object, or has no key, leaves 0.
        auto it = keys.find(traced->id);
        traceObj = it != keys.end() ? it->second : 0;
    }
    for (int i = 0; i < location.grid.CellCount(); ++i)
        if (const LocationCell* cell = location.grid.Cell(i); cell && cell->modelMarker.IsShown())
            rectsOnMapVis.push_back(i);
    corpsesRemoved = false;
}

void LocationState::CaptureSceneObjects(Location& location)
{
    for (const std::vector<SceneObject*>* list : {&location.lists.sceneObjects, &location.lists.devModels}) {
        for (SceneObject* object : *list) {
            // Null entries, objects already removed from the location and members of its portal
            // group get no record.
            if (!object || location.IsRemoved(object) || IsPortalMember(location, *object)) continue;
            std::unique_ptr<SceneObjectState> record = object->CreateStateRecord();
            // An object that gives no record has no state to keep and is passed over.
            if (!record) continue;
            object->SaveState(*record);
            AddObjectState(std::move(record));
        }
    }
}

std::map<std::int32_t, std::int64_t> LocationState::CaptureGameObjects(Location& location)
{
    // Every object of the registry's 3D list gets the next serial key, in list order, before any
    // record is taken: a record names the objects it refers to by those keys (StateKeyOf).
    std::map<std::int32_t, std::int64_t> keys;
    auto* registry = dynamic_cast<ObjectRegistry*>(location.objects.get());
    // Without an ObjectRegistry there are no dynamic records, and the empty map makes Capture
    // leave traceObj at 0.
    if (!registry) return keys;
    // The objects a script has hidden follow the visible ones: they are the location's too, and
    // come back hidden (GameObjectState::hidden).
    std::vector<const GameObject*> objects;
    for (int i = 0; i < registry->Object3DCount(); ++i)
        if (const GameObject* object = registry->Object3DAt(i)) objects.push_back(object);
    for (const GameObject* object : registry->HiddenObjects3D()) objects.push_back(object);
    // Opened before the first StateKeyOf call and alive until the return, so both loops below run
    // within the same scope.
    StateKeyScope scope;
    // A pass of its own, so that the numbering follows list order and does not depend on which
    // object's record refers to which other object.
    for (const GameObject* object : objects) keys.emplace(object->id, StateKeyOf(object));
    for (const GameObject* object : objects) {
        std::unique_ptr<GameObjectState> record = object->CreateStateRecord();
        if (!record) continue;
        object->SaveState(*record);
        record->object = nullptr;
        // Set after SaveState so that the key is the id that stays, and before AddObjectState,
        // which files the record by it.
        record->id = StateKeyOf(object);
        if (object->IsHidden()) record->hidden = object->HideTag() ? object->HideTag() : "";
        AddObjectState(std::move(record));
    }
    return keys;
}

// The static bit is tested first, so a record with both bits goes to the static list. ReadRecords
// repeats this choice and must stay in step with it.
void LocationState::AddObjectState(std::unique_ptr<ObjectState> record)
{
    if (!record) return;
    if (record->flags & ObjectState::kStaticFlag) {
        // Ownership is let go only once the cast has succeeded; after a failed cast the record is
        // still owned here and is freed on return.
        if (auto* scene = dynamic_cast<SceneObjectState*>(record.get())) {
            record.release();
            InsertById(static_, std::unique_ptr<SceneObjectState>(scene));
        }
    } else if (record->flags & ObjectState::kDynamicFlag) {
        if (auto* game = dynamic_cast<GameObjectState*>(record.get())) {
            record.release();
            InsertById(dynamic_, std::unique_ptr<GameObjectState>(game));
        }
    }
}

// ---------------------------------------------------------------- the file

void LocationState::Write(std::string& out, int indent) const
{
    const std::string s = statefile::Indent(indent);
    // Left out when 0, which is what Clear sets before a read. The key is written in base 36, so
    // 40 becomes 14.
    if (traceObj > 0) statefile::AppendKey(out, indent, "traceObj", statefile::Base36(traceObj));
    if (corpsesRemoved) statefile::AppendKey(out, indent, "corpsesRemoved", "1");
    // Position first, then direction: Read takes the six numbers back by their order alone.
    statefile::AppendKey(out, indent, "cam",
                         statefile::Float(cameraPosition.x) + " " + statefile::Float(cameraPosition.y) + " " +
                             statefile::Float(cameraPosition.z) + " " + statefile::Float(cameraDirection.x, 5) + " " +
                             statefile::Float(cameraDirection.y, 5) + " " + statefile::Float(cameraDirection.z, 5));
    // Both blocks are written even when their lists are empty.
    WriteBlock(out, indent, "static", static_);
    WriteBlock(out, indent, "dynamic", dynamic_);
    if (!rectsOnMapVis.empty()) {
        out += s + "(rectsOnMapVis\n";
        for (std::int32_t index : rectsOnMapVis) out += statefile::Int(index) + "\n";
        out += s + ")\n";
    }
}

void LocationState::Read(const ParconCursor& entry)
{
    Clear();
    // A cursor of its own, so that the caller's stays where it is.
    ParconCursor cursor(entry.List(), entry.Index());
    const char* key = cursor.NextString();
    name = key ? key : "";
    const ParconNode* list = entry.List();
    // Starts behind the name just read: with the head as element 0 and the name as element 1, the
    // first key list is element 2.
    for (std::size_t i = cursor.Index() + 1; list && i < list->Count(); ++i) {
        const ParconNode* element = list->At(i);
        // Plain values and lists without a name are passed over, and a key that matches no branch
        // below is ignored.
        if (!element || !element->IsList() || !element->Name()) continue;
        const std::string_view what = element->Name();
        ParconCursor values(element);
        if (what == "traceObj") {
            traceObj = statefile::NextId(values);
        } else if (what == "corpsesRemoved") {
            corpsesRemoved = values.NextInt() != 0;
        } else if (what == "cam") {
            // Taken as written (a number too large for a float is refused as it is read); a
            // camera that is no number is the load's checks' to refuse.
            float v[6];
            // All six numbers are read before the camera is touched, so an error raised halfway
            // leaves it as it was.
            for (float& value : v) value = statefile::NextNumber(values);
            cameraPosition = Vector3(v[0], v[1], v[2]);
            cameraDirection = Vector3(v[3], v[4], v[5]);
        } else if (what == "static" || what == "dynamic") {
            // The block's name does not decide the list: each record is filed by its own flags.
            ReadRecords(*element);
        } else if (what == "rectsOnMapVis") {
            ReadSeenCells(*element);
        }
    }
}

void LocationState::ReadRecords(const ParconNode& block)
{
    for (std::size_t i = 1; i < block.Count(); ++i) {
        const ParconNode* entry = block.At(i);
        if (!entry || !entry->IsList() || !entry->Name() || std::string_view(entry->Name()) != "obj") continue;
        ParconCursor tag(entry);
        const char* tagText = tag.NextString();
        // A tag with neither prefix gives flags 0 and so no record; that entry is skipped and the
        // reading goes on.
        std::unique_ptr<ObjectState> record = CreateObjectState(ObjectStateFlags(tagText ? tagText : ""));
        if (!record) continue;
        // The same cursor goes on from behind the tag it has just taken.
        record->Read(tag);
        // The later of two records of one id takes the place of the earlier; the id is noted,
        // since the writer never gives two records one id (the game's load refuses such a save).
        const bool isStatic = (record->flags & ObjectState::kStaticFlag) != 0;
        const bool isDynamic = !isStatic && (record->flags & ObjectState::kDynamicFlag) != 0;
        // Must come before AddObjectState, after which the record would find itself and every id
        // would count as repeated.
        if ((isStatic && FindStaticState(record->id)) || (isDynamic && FindDynamicState(record->id)))
            repeatedIds.push_back(record->id);
        AddObjectState(std::move(record));
    }
}

void LocationState::ReadSeenCells(const ParconNode& block)
{
    // A cell index is never negative; one past the grid is skipped when the state is applied.
    for (std::size_t i = 1; i < block.Count(); ++i) {
        const ParconNode* element = block.At(i);
        if (!element) continue;
        // NextInt takes the element after the cursor's place, so the cursor is set one before
        // element i.
        ParconCursor value(&block, i - 1);
        const std::int32_t index = element->IsList() ? 0 : value.NextInt();
        if (index >= 0) rectsOnMapVis.push_back(index);
    }
}

// The flag makes later calls return at once, also on a state read with corpsesRemoved set. Erasing
// keeps the order of the remaining records, so the list stays sorted; a key of a dropped record
// then maps to the caller's fallback.
void LocationState::RemoveCorpses()
{
    if (corpsesRemoved) return;
    std::erase_if(dynamic_, [](const std::unique_ptr<GameObjectState>& record) {
        const auto* destroyable = dynamic_cast<const ToDestroyState*>(record.get());
        // Bit 0x80 is the D_TO_D bit, which the flags of actor tags carry too, such as 0x4C86 for
        // D_HER. The cast is needed as well, to reach the state word.
        return (record->flags & 0x80) != 0 && destroyable &&
               (static_cast<std::uint32_t>(destroyable->state) & ToDestroy::kDeadState) != 0;
    });
    corpsesRemoved = true;
}

// ---------------------------------------------------------------- lookups

SceneObjectState* LocationState::FindStaticState(std::int64_t id) const { return FindById(static_, id); }

GameObjectState* LocationState::FindDynamicState(std::int64_t id) const { return FindById(dynamic_, id); }

// Key 0 means no object, since serial keys start at 1. If key 3 has a record linked to the object
// with id 57, the result is 57; a record whose link is still null gives the fallback.
std::int32_t LocationState::MapDynamicId(std::int64_t key, std::int32_t fallback) const
{
    if (key == 0) return fallback;
    const GameObjectState* record = FindDynamicState(key);
    return record && record->object ? record->object->id : fallback;
}

std::int32_t LocationState::MapStaticObjectId(std::int64_t id, std::int32_t fallback) const
{
    auto it = staticLinks_.find(id);
    return it != staticLinks_.end() ? it->second : fallback;
}

// Works on a const state because both members are mutable. The links do not own their objects, so
// one left set could outlive its object.
void LocationState::ClearLinks() const
{
    for (const auto& record : dynamic_) record->object = nullptr;
    staticLinks_.clear();
}

std::vector<std::int32_t> LocationState::SeenCells() const { return rectsOnMapVis; }

bool LocationState::Camera(Vector3* position, Vector3* direction) const
{
    if (position) *position = cameraPosition;
    if (direction) *direction = cameraDirection;
    // There is a camera to give in every case: a state read without a "cam" entry has the one
    // Clear set.
    return true;
}

std::int32_t LocationState::TracedObjectId() const
{
    // Keys are serial numbers; one that does not fit the restore's id type follows nothing.
    return traceObj > 0 && traceObj <= INT32_MAX ? static_cast<std::int32_t>(traceObj) : 0;
}

std::int32_t LocationState::MapDynamicId(std::int32_t savedId, std::int32_t fallback) const
{
    // The cast selects the 64-bit overload; without it this method would call itself without end.
    return MapDynamicId(static_cast<std::int64_t>(savedId), fallback);
}

const SceneObjectState* LocationState::Find(std::int32_t savedId) const { return FindStaticState(savedId); }

void LocationState::NoteApplied(std::int32_t savedId, std::int32_t objectId) const
{
    // An id without a static record is ignored, and a second note for the same id replaces the
    // first.
    if (FindStaticState(savedId)) staticLinks_[savedId] = objectId;
}
