/*
 * Keeps scene objects tied together in a list sorted by id, with each member pointing back to its
 * group; whatever adds or drops a member updates the list and that pointer together. ComputeCentre
 * stores where each member stands relative to the group. FollowMember uses those offsets to carry
 * the others along, while RotateAround works from live positions and then refreshes the offsets.
 * Save writes the members as file entries through a location. Load reads such entries into
 * temporary holders first and fills the location's lists and the group only once every entry has
 * been read.
 */
#include "scene/ObjectGroup.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/io/AtomicFile.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "scene/Area.h"
#include "scene/BaseObject.h"
#include "scene/BridgeModel.h"
#include "scene/DefinitionFile.h"
#include "scene/DevModel.h"
#include "scene/SceneObject.h"

namespace {

// Compares a member with a bare id for std::lower_bound. The search is right only while members_
// stays sorted, so an object's id must not change while it is a member.
struct ById {
    bool operator()(const ObjectGroup::Member& m, std::int32_t id) const { return m.object->id < id; }
};

// A null on either side is no match, so two unnamed objects do not match each other; FindByFlags
// tests for unnamed members itself.
bool NameMatches(const char* name, const char* wanted) { return name && wanted && EqualNoCase(name, wanted); }

} // namespace

ObjectGroup::~ObjectGroup()
{
    // The watcher is cleared only if it still names this group, since its holder may have moved on
    // to another. Clear then resets the members' pointers, so they do not keep the address of a
    // deleted group.
    if (watcher_ && *watcher_ == this) *watcher_ = nullptr;
    Clear();
}

// Searches by address, not id, so an object that merely shares a member's id is not taken for it.
// Remove, FollowMember and RotateAround use this to turn away non-members.
int ObjectGroup::IndexOf(const SceneObject* object) const
{
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (members_[i].object == object) return static_cast<int>(i);
    return -1;
}

void ObjectGroup::Add(SceneObject* object)
{
    if (!object || Find(object->id)) return;
    // The object leaves its old group the way every member leaves: the last one out deletes it
    // (left standing, an emptied group belonged to no one).
    if (ObjectGroup* old = object->group; old && old != this) {
        // Remove comes before the count: it takes the object out and nulls its group pointer, so
        // the old group's destructor no longer touches it.
        old->Remove(object);
        if (old->Count() == 0) delete old;
    }
    // With ids 2, 5 and 9 present, id 7 goes in before 9, which keeps the order that Find searches
    // by.
    const auto at = std::lower_bound(members_.begin(), members_.end(), object->id, ById{});
    members_.insert(at, Member{object, Vector3()});
    object->group = this;
    // The offsets are what members keep while one of them moves: a member added alone gets its
    // offset at once, so the group follows it correctly.
    ComputeCentre();
}

void ObjectGroup::AddMany(const std::vector<SceneObject*>& objects)
{
    for (SceneObject* o : objects) Add(o);
    // Add returns early for an id already present, so this call refreshes the offsets even when
    // nothing new joined.
    ComputeCentre();
}

bool ObjectGroup::AddFromRecords(const std::vector<SceneObject*>& objects)
{
    // Several records can lead to one selection root; the repeats do no harm because Add ignores
    // an id it already holds. Of pieces belonging to bridges A, B and A, both pieces of A are
    // kept, and a piece without a bridge is dropped.
    std::vector<SceneObject*> roots;
    const Bridge* firstBridge = nullptr;
    bool bridgeMet = false;
    for (SceneObject* o : objects) {
        SceneObject* root = o ? o->GetSelectionRoot() : nullptr;
        if (!root) continue;
        if (const auto* piece = dynamic_cast<const BRIDGE_MODEL*>(root)) {
            if (!piece->bridge) continue;
            if (!bridgeMet) {
                firstBridge = piece->bridge;
                bridgeMet = true;
            }
            if (piece->bridge != firstBridge) continue;
        }
        roots.push_back(root);
    }
    AddMany(roots);
    return true;
}

SceneObject* ObjectGroup::Find(std::int32_t id) const
{
    const auto at = std::lower_bound(members_.begin(), members_.end(), id, ById{});
    return at != members_.end() && at->object->id == id ? at->object : nullptr;
}

void ObjectGroup::Remove(SceneObject* object)
{
    const int i = IndexOf(object);
    if (i < 0) return;
    object->group = nullptr;
    members_.erase(members_.begin() + i);
}

void ObjectGroup::Clear()
{
    for (Member& m : members_) m.object->group = nullptr;
    members_.clear();
}

void ObjectGroup::RemoveFromLocation(SceneLocation* location)
{
    // The list is emptied first and each back pointer nulled before its object goes, so code that
    // runs during the detaching or deletion finds this group empty and the object in no group.
    std::vector<Member> members;
    members.swap(members_);
    for (Member& m : members) {
        m.object->group = nullptr;
        if (location)
            location->DetachSceneObject(m.object, true);
        else
            delete m.object;
    }
}

// The centre is the middle of the members' bounding box, not their average: x positions 0, 2 and
// 10 give centre 5 and offsets -5, -3 and 5. The first loop parks each position in offset, because
// the centre is not known until all have been seen. An empty group keeps its old centre.
void ObjectGroup::ComputeCentre()
{
    if (members_.empty()) return;
    Vector3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (Member& m : members_) {
        const Vector3 p = m.object->GetPosition();
        m.offset = p;
        GrowBounds(p, lo, hi);
    }
    centre_ = lo + (hi - lo) * 0.5f;
    for (Member& m : members_) m.offset = m.offset - centre_;
}

void ObjectGroup::FollowMember(SceneObject* object)
{
    const int i = IndexOf(object);
    if (i < 0) return;
    const Vector3 p = object->GetPosition();
    object->UpdateBounds();
    object->UpdateCells();
    // The offsets must date from before the move. If the moved member has x offset -2 and now
    // stands at 10, a member with offset 3 goes to 10 + 3 - (-2) = 15. The offsets stay as they
    // are, so repeated moves do not pile up rounding errors.
    const Vector3 moved = members_[static_cast<std::size_t>(i)].offset;
    for (Member& m : members_) {
        if (m.object == object) continue;
        m.object->SetPosition(p + m.offset - moved);
        m.object->OnMoved();
        m.object->UpdateBounds();
        m.object->UpdateCells();
    }
}

void ObjectGroup::RotateAround(SceneObject* object, float angle)
{
    if (IndexOf(object) < 0) return;
    const Vector3 p = object->GetPosition();
    object->UpdateBounds();
    object->UpdateCells();
    for (Member& m : members_) {
        if (m.object == object) continue;
        // The member's place turns about the pivot and the member itself turns by the same angle,
        // which keeps its facing relative to the rest. The pivot object is not turned here; the
        // caller has done that.
        m.object->SetPosition(RotatePointY(m.object->GetPosition(), angle, p));
        m.object->Rotate(angle);
        m.object->UpdateBounds();
        m.object->UpdateCells();
    }
    // The turn changed the offsets; without this the next FollowMember would put the members back
    // in their unturned arrangement.
    ComputeCentre();
}

// ---------------------------------------------------------------- group files

bool ObjectGroup::Save(SceneObject* anchor, const char* fileName, SceneLocation* location) const
{
    if (!fileName) return false;
    AtomicFileStream file;
    if (file.Open(fileName) != kStreamOk) return false;
    // Without a location, a temporary one serves just for its entry-writing methods.
    SceneLocation fallback;
    SceneLocation& writer = location ? *location : fallback;
    const Bridge* bridge = nullptr;
    auto write = [&](SceneObject* o) {
        writer.WriteObjectEntry(file, *o, nullptr);
        std::vector<SceneObject*> linked;
        o->CollectLinkedObjects(linked);
        for (SceneObject* l : linked) writer.WriteObjectEntry(file, *l, nullptr);
    };
    if (anchor) write(anchor);
    for (const Member& m : members_) {
        if (!bridge)
            if (const auto* piece = dynamic_cast<const BRIDGE_MODEL*>(m.object)) bridge = piece->bridge;
        // An anchor that is also a member was written above and must not appear twice.
        if (m.object != anchor) write(m.object);
    }
    // The bridge entry follows the objects because Load resolves it against the objects read up to
    // then. It is the first bridge met among the members; an anchor outside the group does not
    // count.
    if (bridge) writer.WriteBridgeEntry(file, bridge, false);
    std::string error;
    if (!file.Commit(&error)) {
        traceLog->Printf("Group \"%s\" not saved: %s\n", fileName, error.c_str());
        return false;
    }
    return true;
}

namespace {

// Whether a parsed group file can be read whole: it was not cut short, and its object entries
// hold the values their common properties take. False with the reason.
bool CheckGroupText(const Parcon& parser, std::string* why)
{
    if (const char* damage = parser.Damage()) {
        *why = damage;
        return false;
    }
    // Load runs this check before it creates anything, so a refusal here leaves nothing to undo.
    const ParconNode& root = *parser.Root();
    for (std::size_t i = 1; i < root.Count(); ++i) {
        const ParconNode* item = root.At(i);
        if (item->IsList() && item->Name() && std::strcmp(item->Name(), "obj") == 0 &&
            !CheckSceneObjectEntry(*item, why))
            return false;
    }
    return true;
}

// What a read stopped by an error made: nothing of it may stay linked to the location.
void DiscardRead(SceneLocation& location, std::vector<std::unique_ptr<SceneObject>>& owned,
                 std::vector<Bridge*>& bridges)
{
    // Bridges go first, while the objects they were read against still exist. Each object is then
    // unlinked before owned.clear() deletes it, or the location would be left with links to
    // deleted objects.
    for (Bridge* bridge : bridges) location.DiscardBridge(bridge);
    bridges.clear();
    for (auto& object : owned) {
        location.UnlinkSceneObjectFromClusters(object.get());
        location.UnlinkSceneObjectFromCells(object.get());
        location.UnmarkBridgeOnGrid(object.get());
        object->Detach();
    }
    owned.clear();
}

} // namespace

SceneObject* ObjectGroup::Load(SceneLocation* location, const char* fileName, GroupFileFault* fault)
{
    auto refuse = [&](const std::string& why, bool missing) -> SceneObject* {
        if (fault) {
            fault->message = FormatText("Group file \"%s\" not loaded: %s", fileName ? fileName : "", why.c_str());
            fault->missing = missing;
        }
        return nullptr;
    };
    // Reset up front so that a fault from an earlier call is not taken for this one; a null
    // location or file name returns null with the fault still empty.
    if (fault) *fault = GroupFileFault();
    if (!location || !fileName) return nullptr;
    if (!CheckDataPath(fileName, "Group file")) return refuse("it lies outside the game and save directories", false);
    Parcon parser;
    std::string why;
    try {
        if (!parser.Parse(fileName, false) || !parser.Root()) return refuse("it cannot be found", true);
    } catch (const Exception& e) {
        if (!IsFileFault(e)) throw; // the quit unwind
        return refuse(e.Message(), false);
    }
    if (!CheckGroupText(parser, &why)) return refuse(why, false);
    const ParconNode& root = *parser.Root();
    // owned holds the returned objects until the location takes them over; objects is the list
    // that bridge entries, area points and the grouping work from.
    std::vector<std::unique_ptr<SceneObject>> owned;
    std::vector<SceneObject*> objects;
    std::vector<BASE_OBJECT*> devObjects;
    std::vector<Bridge*> bridges;
    try {
        for (std::size_t i = 1; i < root.Count(); ++i) {
            const ParconNode* item = root.At(i);
            if (!item->IsList() || !item->Name()) continue;
            if (std::strcmp(item->Name(), "obj") == 0) {
                if (auto object = location->ReadObjectEntry(*item, nullptr, objects, devObjects, nullptr))
                    owned.push_back(std::move(object));
            } else if (std::strcmp(item->Name(), "brid") == 0) {
                if (Bridge* bridge = location->ReadBridgeEntry(*item, objects)) bridges.push_back(bridge);
            }
        }
    } catch (const Exception& e) {
        // A value missing in an object's own properties: nothing of the file joins the location.
        if (!IsFileFault(e)) throw;
        why = e.Message();
        DiscardRead(*location, owned, bridges);
        return refuse(why, false);
    }
    // Waits for the end of the loop so that ResolvePoints gets the objects of the entire file,
    // including those after the area's own entry.
    for (BASE_OBJECT* d : devObjects) {
        if (auto* area = dynamic_cast<AREA*>(d)) area->ResolvePoints(objects);
        location->AddDevObject(d);
    }
    // Taken before the releases below, which leave the pointers in owned null.
    SceneObject* first = owned.empty() ? nullptr : owned.front().get();
    for (auto& object : owned) location->AddSceneObject(object.release());
    location->SortSceneObjectsByName();
    for (Bridge* bridge : bridges) location->AddBridge(bridge);
    // Members the group already had stay in it; the loaded ones are added to them.
    AddFromRecords(objects);
    // An activation may call a hook (a teleport's) that removes members still to come.
    for (SceneObject* o : objects)
        if (!location->IsRemoved(o)) o->Activate(0, 0, false);
    return first;
}

// ---------------------------------------------------------------- lookups

bool ObjectGroup::FindPointPosition(const char* name, Vector3& out) const
{
    if (!name) return false;
    for (const Member& m : members_) {
        if (!m.object->HasClass(SceneObject::kClassDevModel) || !NameMatches(m.object->Name(), name)) continue;
        const auto* model = dynamic_cast<const DEV_MODEL*>(m.object);
        // A matching name on something other than a POINT does not end the search, since a later
        // member may share the name.
        if (!model || !model->DevObject() || !model->DevObject()->HasType(BASE_OBJECT::kPoint)) continue;
        out = m.object->GetPosition();
        return true;
    }
    return false;
}

SceneObject* ObjectGroup::FindByFlags(std::uint32_t mask, const char* name) const
{
    // Members are visited by ascending id, so the lowest id wins among several matches. A mask of
    // 0 matches nothing.
    for (const Member& m : members_) {
        if (!(m.object->classBits & mask)) continue;
        const bool match = name ? NameMatches(m.object->Name(), name) : m.object->Name() == nullptr;
        if (match) return m.object;
    }
    return nullptr;
}

BASE_OBJECT* ObjectGroup::FindDevObject(std::uint32_t mask, const char* name) const
{
    for (const Member& m : members_) {
        const auto* model = dynamic_cast<const DEV_MODEL*>(m.object);
        BASE_OBJECT* d = model ? model->DevObject() : nullptr;
        if (!d || !(d->typeBits & mask)) continue;
        // Compares the developer object's own name, not the name of the member that shows it.
        if (!name || NameMatches(d->GetName(), name)) return d;
    }
    return nullptr;
}

SceneObject* FindObjectById(const std::vector<SceneObject*>& objects, std::int32_t id)
{
    // A linear search, because the list need not be sorted by id and may hold nulls.
    for (SceneObject* o : objects)
        if (o && o->id == id) return o;
    return nullptr;
}
