#include "objects/ObjectRegistry.h"

#include <algorithm>
#include <bit>

#include "core/base/Exception.h"
#include "core/text/Local.h"
#include "location/Location.h"
#include "location/LocationCell.h"
#include "objects/GameObject.h"
#include "objects/Object3D.h"
#include "platform/Ascii.h"

namespace {

[[noreturn]] void CantAdd(const char* listName)
{
    const char* format = localStrings.Get("err.olst.CantAdd", true);
    if (!format) FatalError("Cannot add an object to the %s list", listName);
    // The text is data: pass it through one %s so a stray conversion in it cannot misread.
    std::string text = format;
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, listName);
    FatalError("%s", text.c_str());
}

} // namespace

// ---------------------------------------------------------------- ObjectNameList

ObjectNameList::ObjectNameList()
{
    storage_.reserve(kCapacity);
    entries_.reserve(kCapacity);
    for (int i = 0; i < kCapacity; ++i) {
        storage_.push_back(std::make_unique<ObjectNameEntry>());
        entries_.push_back(storage_.back().get());
    }
}

void ObjectNameList::Add(GameObject& object)
{
    if (object.scriptId == 0) return;
    ObjectNameEntry* entry = nullptr;
    if (count_ < kCapacity) {
        entry = entries_[count_++];
    } else if (freed_ > 0) {
        for (ObjectNameEntry* e : entries_)
            if (e->id == 0) {
                entry = e;
                break;
            }
        if (!entry) return;
        --freed_;
    } else {
        return; // full: the object cannot be found by name
    }
    entry->id = object.scriptId;
    entry->name = object.Name();
    object.nameEntry = entry;
    sorted_ = false;
}

void ObjectNameList::Remove(GameObject& object)
{
    if (!object.nameEntry) return;
    object.nameEntry->name.reset();
    object.nameEntry->id = 0;
    object.nameEntry = nullptr;
    sorted_ = false;
    ++freed_;
}

void ObjectNameList::Sort()
{
    std::stable_sort(entries_.begin(), entries_.begin() + count_,
                     [](const ObjectNameEntry* a, const ObjectNameEntry* b) {
                         if (!a->name || !b->name) return a->name.has_value() && !b->name.has_value();
                         return platform::CompareNoCase(*a->name, *b->name) < 0;
                     });
    sorted_ = true;
    count_ -= freed_;
    freed_ = 0;
}

std::int32_t ObjectNameList::Find(const char* name, const std::function<bool(std::int32_t id)>& usable)
{
    if (!name) return 0;
    if (!sorted_) Sort();
    const auto compare = [this, name](int i) {
        const ObjectNameEntry* e = entries_[i];
        return e->name ? platform::CompareNoCase(name, *e->name) : -1;
    };
    const auto accepted = [this, &usable](int i) { return !usable || usable(entries_[i]->id); };
    int lo = 0, hi = count_ - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = compare(mid);
        if (c == 0) {
            // The entry found, else another of the same name: they lie side by side.
            for (int i = mid; i >= 0 && compare(i) == 0; --i)
                if (accepted(i)) return entries_[i]->id;
            for (int i = mid + 1; i < count_ && compare(i) == 0; ++i)
                if (accepted(i)) return entries_[i]->id;
            return 0;
        }
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return 0;
}

void ObjectNameList::Clear()
{
    for (ObjectNameEntry* e : entries_) {
        e->id = 0;
        e->name.reset();
    }
    sorted_ = true;
    count_ = 0;
    freed_ = 0;
}

// ---------------------------------------------------------------- ObjectRegistry

ObjectRegistry::ObjectRegistry(Location* location) : location_(location), slots_(kSlots)
{
    object3D_.reserve(kListCapacity);
    actors_.reserve(kListCapacity);
}

ObjectRegistry::~ObjectRegistry()
{
    DeleteAll();
    disposed_.clear();
}

GameObject* ObjectRegistry::Staying(GameObject* object) { return object && !object->remove ? object : nullptr; }

int ObjectRegistry::SlotOfId(std::int32_t id)
{
    const int low = id & 0xFFF;
    return (low == 0 ? 4096 : low) - 1;
}

template <typename F>
void ObjectRegistry::ForEachObject(F f) const
{
    for (const Slot& slot : slots_)
        if (slot.object) f(*slot.object);
}

std::int32_t ObjectRegistry::Add(std::unique_ptr<GameObject> object)
{
    if (!object) return 0;
    int s = 0;
    while (s < kSlots && slots_[s].object) ++s;
    if (s == kSlots) CantAdd("MAIN");
    Slot& slot = slots_[s];
    GameObject* o = object.get();
    const std::int32_t newId = s + slot.generation * 4096 + 1;
    o->scriptId = newId;
    o->id = newId;
    slot.object = std::move(object);
    slot.body = dynamic_cast<Object3D*>(o);
    MarkSlot(s, true);
    ++objectCount_;
    o->registry = this;
    o->registrySlot = s;
    visibleNames_.Add(*o);
    AddObject3D(o);
    AddActor(o);
    slot.generation = (slot.generation + 1) % kGenerationLimit;
    o->SetLocation(location_);
    if (location_) location_->GameObjectJoined(o);
    o->OnAddedToLocation();
    return newId;
}

std::unique_ptr<GameObject> ObjectRegistry::Remove(GameObject* object, bool destroy)
{
    if (!object || object->registry != this || object->registrySlot < 0) return nullptr;
    Slot& slot = slots_[object->registrySlot];
    if (slot.object.get() != object) return nullptr;
    std::unique_ptr<GameObject> owned = std::move(slot.object);
    slot.body = nullptr;
    MarkSlot(object->registrySlot, false);
    --objectCount_;
    object->registrySlot = -1;
    object->registry = nullptr;
    RemoveObject3D(object);
    RemoveActor(object);
    (object->IsHidden() ? hiddenNames_ : visibleNames_).Remove(*object);
    TellLocationRemoved(object);
    object->OnRemovedFromLocation();
    dirty_ = true;
    if (destroy) {
        Dispose(std::move(owned));
        return nullptr;
    }
    object->Unlink();
    return owned;
}

void ObjectRegistry::Dispose(std::unique_ptr<GameObject> object)
{
    if (!IsEngineBusy()) {
        object.reset();
        return;
    }
    disposed_.push_back(std::move(object));
    WaitUntilIdle();
}

void ObjectRegistry::SweepDisposed()
{
    // Destructors may remove further objects; those are deleted at once (the engine is idle).
    std::vector<std::unique_ptr<GameObject>> gone;
    gone.swap(disposed_);
    gone.clear();
}

void ObjectRegistry::Hide(GameObject* object, const char* tag)
{
    if (!object || object->registry != this || object->IsHidden()) return;
    RemoveObject3D(object);
    RemoveActor(object);
    visibleNames_.Remove(*object);
    hiddenNames_.Add(*object);
    object->SetHidden(true);
    object->SetHideTag(tag);
    object->OnVisibilityChanged();
    dirty_ = true;
}

void ObjectRegistry::Reveal(GameObject* object)
{
    if (!object || object->registry != this || !object->IsHidden()) return;
    object->SetHidden(false);
    object->SetHideTag(nullptr);
    hiddenNames_.Remove(*object);
    visibleNames_.Add(*object);
    AddObject3D(object);
    AddActor(object);
    object->OnVisibilityChanged();
}

// ---------------------------------------------------------------- sub-lists

void ObjectRegistry::AddToList(std::vector<GameObject*>& list, GameObject* object, std::int32_t& index,
                               const char* name)
{
    if (static_cast<int>(list.size()) < kListCapacity) {
        index = static_cast<std::int32_t>(list.size());
        list.push_back(object);
        return;
    }
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!list[i]) {
            list[i] = object;
            index = static_cast<std::int32_t>(i);
            return;
        }
    CantAdd(name);
}

void ObjectRegistry::AddObject3D(GameObject* object)
{
    if (object->typeMask & kTypeObject3D) AddToList(object3D_, object, object->object3DIndex, "OBJECT3D");
}

void ObjectRegistry::AddActor(GameObject* object)
{
    if (object->typeMask & kTypeActor) AddToList(actors_, object, object->actorIndex, "ACTOR");
}

void ObjectRegistry::ForgetInFrameLists(GameObject* object)
{
    // The location's per-frame lists are rebuilt every frame, but a removal between its update
    // and its drawing or a cursor pick would leave them holding the object.
    if (location_) location_->DropFromFrameLists(object);
}

void ObjectRegistry::TellLocationRemoved(GameObject* object)
{
    if (location_) location_->ForgetGameObject(object);
}

void ObjectRegistry::RemoveObject3D(GameObject* object)
{
    ForgetInFrameLists(object);
    if (!(object->typeMask & kTypeObject3D)) return;
    const int i = object->object3DIndex;
    if (i >= 0 && i < static_cast<int>(object3D_.size()) && object3D_[i] == object) object3D_[i] = nullptr;
}

void ObjectRegistry::RemoveActor(GameObject* object)
{
    const int i = object->actorIndex;
    if (i >= 0 && i < static_cast<int>(actors_.size()) && actors_[i] == object) actors_[i] = nullptr;
}

void ObjectRegistry::RebuildSubLists()
{
    if (!dirty_) return;
    object3D_.clear();
    actors_.clear();
    for (Slot& slot : slots_) {
        GameObject* o = slot.object.get();
        if (!o || o->IsHidden()) continue;
        AddObject3D(o);
        AddActor(o);
    }
    dirty_ = false;
}

// ---------------------------------------------------------------- lookups

GameObject* ObjectRegistry::Lookup(std::int32_t id, bool exact, std::uint32_t classMask, bool hidden) const
{
    if (id < 1) return nullptr;
    GameObject* o = SlotObject(SlotOfId(id));
    if (!o) return nullptr;
    if (exact && o->scriptId != id) return nullptr;
    if (o->IsHidden() != hidden) return nullptr;
    if (classMask != 0 && !(o->typeMask & classMask)) return nullptr;
    return o;
}

GameObject* ObjectRegistry::Find(std::int32_t id, bool exact, std::uint32_t classMask) const
{
    return Lookup(id, exact, classMask, false);
}

GameObject* ObjectRegistry::FindHidden(std::int32_t id, bool exact, std::uint32_t classMask) const
{
    return Lookup(id, exact, classMask, true);
}

std::int32_t ObjectRegistry::FindByName(const char* name)
{
    return visibleNames_.Find(name, [this](std::int32_t id) { return Find(id, true, 0) != nullptr; });
}

std::int32_t ObjectRegistry::FindHiddenByName(const char* name)
{
    return hiddenNames_.Find(name, [this](std::int32_t id) { return FindHidden(id, true, 0) != nullptr; });
}

GameObject* ObjectRegistry::FindObject3DByName(const char* name) const
{
    if (!name) return nullptr;
    for (GameObject* o : object3D_)
        if (Staying(o) && o->Name() == name) return o;
    return nullptr;
}

GameObject* ObjectRegistry::FindActorByName(const char* name) const
{
    if (!name) return nullptr;
    for (GameObject* o : actors_)
        if (Staying(o) && o->Name() == name) return o;
    return nullptr;
}

int ObjectRegistry::CountAlive(std::uint32_t classMask, int limit) const
{
    int count = 0;
    for (GameObject* o : object3D_) {
        if (count >= limit) break;
        if (Staying(o) && (o->typeMask & classMask) && (o->typeMask & kTypeToDestroy) && o->IsLiving()) ++count;
    }
    return count;
}

GameObject* ObjectRegistry::PickObject3D(const Vector3& from, const Vector3& to, Vector3& hit, float& nearest,
                                         bool enabled, bool inViewOnly) const
{
    if (!enabled) return nullptr;
    GameObject* best = nullptr;
    for (GameObject* o : object3D_) {
        if (!Staying(o) || (inViewOnly && !o->IsInView())) continue;
        if (o->IntersectSegment(from, to, hit, nearest)) best = o;
    }
    return best;
}

// ---------------------------------------------------------------- passes

int ObjectRegistry::NextOccupied(int slot) const
{
    int word = slot >> 6;
    std::uint64_t bits = (slot & 63) == 63 ? 0 : occupied_[word] & (~std::uint64_t{0} << ((slot & 63) + 1));
    while (bits == 0) {
        if (++word == kSlots / 64) return slot;
        bits = occupied_[word];
    }
    return word * 64 + std::countr_zero(bits);
}

namespace {

// Starts loading what an object's frame reads outside the object: its flight (the trajectory
// stepped every frame). (The quick test of its links reads no entry of its cell list.)
void PrefetchFlight(const Object3D& body)
{
    if (const Trajectory* flight = body.flight.get()) {
        const char* p = reinterpret_cast<const char*>(flight);
        __builtin_prefetch(p);
        __builtin_prefetch(p + sizeof(LinearTrajectory) - 1);
    }
}

} // namespace

void ObjectRegistry::UpdateAll(bool paused)
{
    const EngineBusy pass;
    // The occupied slot after the current one, as found a turn ago (only a hint for the loads
    // asked for ahead: the walk itself follows the occupied bits).
    int next = -1;
    for (int word = 0; word < kSlots / 64; ++word) {
        std::uint64_t bits = occupied_[word];
        while (bits != 0) {
            const int bit = std::countr_zero(bits);
            const int s = word * 64 + bit;
            // The object two ahead starts loading its own lines; the next one, whose lines were
            // asked for a turn ago, the flight they point to. The slot two ahead is
            // the next one of the coming turn: one search per object.
            if (next <= s) next = NextOccupied(s); // the first turn, or the slots changed
            if (next != s) {
                const int ahead = NextOccupied(next);
                if (ahead != next)
                    if (GameObject* o = slots_[ahead].object.get()) o->PrefetchFrame();
                if (const Object3D* body = slots_[next].body) PrefetchFlight(*body);
                next = ahead;
            }
            if (GameObject* o = slots_[s].object.get(); o && !o->IsHidden()) {
                if (o->remove) {
                    Remove(o, true);
                } else if (paused) {
                    o->UpdateTransforms();
                } else {
                    o->Update();
                }
            }
            // Read again: an update may have added objects to later slots (they are updated in
            // this pass too) or removed some.
            bits = bit == 63 ? 0 : occupied_[word] & (~std::uint64_t{0} << (bit + 1));
        }
    }
}

std::vector<GameObject*> ObjectRegistry::HiddenObjects3D() const
{
    std::vector<GameObject*> hidden;
    ForEachObject([&hidden](GameObject& o) {
        if (o.IsHidden() && (o.typeMask & kTypeObject3D) && Staying(&o)) hidden.push_back(&o);
    });
    return hidden;
}

void ObjectRegistry::DrawMapMarkers()
{
    for (GameObject* o : object3D_)
        if (o) o->Draw();
}

void ObjectRegistry::DeleteAll()
{
    for (Slot& slot : slots_) {
        if (!slot.object) continue;
        // Out of the location's per-frame lists and the editor's hands too: a frame drawn before
        // the next update (a save's picture, a location saved in the same script step) or the
        // editor's next step would read the freed object.
        TellLocationRemoved(slot.object.get());
        std::unique_ptr<GameObject> o = std::move(slot.object);
        slot.body = nullptr;
        MarkSlot(static_cast<int>(&slot - slots_.data()), false);
        --objectCount_;
        o->registry = nullptr;
        o->registrySlot = -1;
        o->nameEntry = nullptr;
        Dispose(std::move(o));
    }
    visibleNames_.Clear();
    hiddenNames_.Clear();
    object3D_.clear();
    actors_.clear();
    dirty_ = false;
}

void ObjectRegistry::DeleteActors()
{
    dirty_ = true;
    RebuildSubLists();
    const std::vector<GameObject*> actors = actors_;
    // Removing an actor can remove others with it (a source takes its holograms along): the
    // deletions wait until the walk is over, so every pointer of the copy stays valid and one
    // already taken out is passed over by Remove.
    const EngineBusy walk;
    for (GameObject* o : actors)
        if (o) Remove(o, true);
}

void ObjectRegistry::RemoveNonPersistent()
{
    for (Slot& slot : slots_)
        if (slot.object && !slot.object->persistent) Remove(slot.object.get(), true);
}

void ObjectRegistry::ForgetAllLocationLinks()
{
    ForEachObject([](GameObject& o) { o.ForgetLocationLinks(); });
    // Those waiting for their deletion too: the location goes before them.
    for (const std::unique_ptr<GameObject>& o : disposed_) o->ForgetLocationLinks();
}

void ObjectRegistry::LeaveLocation()
{
    ForEachObject([](GameObject& o) { o.OnLocationLeave(); });
}

void ObjectRegistry::EnterLocation()
{
    ForEachObject([](GameObject& o) { o.OnLocationEnter(); });
}

void ObjectRegistry::RefreshTalkTopics()
{
    ForEachObject([](GameObject& o) { o.RefreshTalkTopics(); });
}

// ---------------------------------------------------------------- the location's view

void ObjectRegistry::CollectObjects3D(std::vector<Object3DView>& out)
{
    for (GameObject* o : object3D_) {
        if (!o) continue;
        Object3DView view;
        o->FillView(view);
        out.push_back(view);
    }
}

namespace {
GameObject* AsGameObject(WorldObject* object) { return dynamic_cast<GameObject*>(object); }
} // namespace

bool ObjectRegistry::CellRangeOf(WorldObject* object, int range[4])
{
    GameObject* o = AsGameObject(object);
    if (!o || o->cells.empty()) return false;
    range[0] = range[1] = INT32_MAX;
    range[2] = range[3] = INT32_MIN;
    for (const LocationCell* c : o->cells) {
        range[0] = std::min(range[0], static_cast<int>(c->column));
        range[1] = std::min(range[1], static_cast<int>(c->row));
        range[2] = std::max(range[2], static_cast<int>(c->column));
        range[3] = std::max(range[3], static_cast<int>(c->row));
    }
    return true;
}

WorldObject* ObjectRegistry::Find(std::int32_t id, std::uint32_t classMask) { return Find(id, true, classMask); }

std::uint32_t ObjectRegistry::TypeFlagsOf(WorldObject* object)
{
    GameObject* o = AsGameObject(object);
    return o ? o->typeMask : 0;
}

Vector3 ObjectRegistry::PositionOf(WorldObject* object)
{
    GameObject* o = AsGameObject(object);
    return o ? o->Position() : Vector3();
}
