// `ObjectRegistry`: the game objects of one location. It gives every object an id, keeps a name
// list of the visible and one of the hidden objects, keeps the OBJECT3D list (class bit 0x1) and
// the ACTOR list (0x200) that the location walks every frame, updates every visible object once
// per frame, and carries out hide, reveal, removal and deletion. It is the location's
// LocationObjects; the object-list (".dyn") file is read and written here too (ObjectList.cpp).
//
// Ids: an object in slot s (0 to 4095) whose slot held g objects before gets s + g x 4096 + 1, so
// the id names its slot and an old id of a reused slot no longer matches. Generations wrap to 0
// before they reach 2^19 - 1, which keeps every id below 2^31 (an int32 never overflows).
//
// Ownership: the registry owns its objects and the name entries; the sub-lists and name lists
// hold plain references. Removal while the engine is busy (core/script/EngineBusy.h: its own
// UpdateAll pass, the location's frame, a location change, a callback ...) takes the object out
// of every list at once, tells the location (its editor and its walks let go of it), but
// deletes it only when the engine lets go of what was removed (core/script/EngineBusy.h), so no
// object is destroyed under code that still holds it.
//
// Objects marked to go (the `remove` flag: RemoveObject, a missile that hit, a timed removal)
// leave the location at once for everyone but the frame pass, which takes them out of the lists
// and deletes them: no lookup by id or name finds them (Find, FindHidden, FindByName,
// FindHiddenByName, FindObject3DByName, FindActorByName, and the location's Find, by which the
// camera follows its target), and every walk the registry offers passes over them (Object3DAt,
// ActorAt, SlotObject, HiddenObjects3D, CountAlive, PickObject3D, the object-list text). So no
// script reaches them, no saved game or object-list file holds them, and a camera on a removed
// hero follows nobody. Only the frame pass and the drawing of the frame under way see them.
//
// Failures: a full registry (4096 objects) or a full sub-list is the engine's fatal error with
// the text of "err.olst.CantAdd" naming the list ("MAIN", "OBJECT3D", "ACTOR"). Lookups of ids
// below 1, unlisted names or objects of the wrong visibility or class give none or 0.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/math/Matrix.h"
#include "core/script/EngineBusy.h"
#include "location/LocationLinks.h"

class GameObject;
class Object3D;
class Location;
class ParconCursor;
class ParconNode;
struct GameObjectState;

// A saved location state that holds game-object records (the game's location state): the
// registry re-makes its objects from them. The records are the state's; a restore sets and
// clears their object links.
class GameObjectStates {
public:
    virtual ~GameObjectStates() = default;
    virtual std::vector<std::unique_ptr<GameObjectState>>& DynamicRecords() const = 0;
};

// One name-list entry: the object's id (0 when free) and a copy of its name.
struct ObjectNameEntry {
    std::int32_t id = 0;
    std::optional<std::string> name;
};

// A list of up to 4096 names, sorted lazily (on the first lookup after a change) and searched by
// bisection ignoring case. Entries are allocated once and never move, so objects keep pointers
// to them; sorting reorders the pointers only.
class ObjectNameList {
public:
    static constexpr int kCapacity = 4096;

    ObjectNameList();
    // Gives the object an entry (nothing for id 0, none when the list is full of used entries).
    void Add(GameObject& object);
    // Frees the object's entry (nothing without one).
    void Remove(GameObject& object);
    // Sorts the used entries by name ignoring case, nameless (freed) ones last, and drops the
    // freed ones from the count.
    void Sort();
    // The id of an entry with that name (any one of several) that usable accepts (any, without
    // it), or 0.
    std::int32_t Find(const char* name, const std::function<bool(std::int32_t id)>& usable = {});
    void Clear();

    int Count() const { return count_; }
    int FreedCount() const { return freed_; }
    bool IsSorted() const { return sorted_; }

private:
    std::vector<std::unique_ptr<ObjectNameEntry>> storage_;
    std::vector<ObjectNameEntry*> entries_;
    bool sorted_ = true;
    int count_ = 0;
    int freed_ = 0;
};

class ObjectRegistry : public LocationObjects, private BusyEndListener {
public:
    static constexpr int kSlots = 4096;
    static constexpr int kListCapacity = 4096;
    // Generations stay below this, so the largest id is (kGenerationLimit - 1) x 4096 + 4096.
    static constexpr std::int32_t kGenerationLimit = (1 << 19) - 1;

    explicit ObjectRegistry(Location* location = nullptr);
    ~ObjectRegistry() override;
    ObjectRegistry(const ObjectRegistry&) = delete;
    ObjectRegistry& operator=(const ObjectRegistry&) = delete;

    Location* GetLocation() const { return location_; }

    // ---------------------------------------------------------------- registration
    // Takes the object into the first free slot and returns its new id; the object learns its
    // location and OnAddedToLocation runs. A full registry is fatal.
    std::int32_t Add(std::unique_ptr<GameObject> object);
    // Takes a registered object out of every list; OnRemovedFromLocation runs. With destroy the
    // object is deleted (after the pass when UpdateAll runs) and null is returned; without, it
    // is only unlinked from the location and handed back. An object of another registry: null.
    std::unique_ptr<GameObject> Remove(GameObject* object, bool destroy = true);
    void Hide(GameObject* object, const char* tag);
    void Reveal(GameObject* object);

    // ---------------------------------------------------------------- lookups
    GameObject* Find(std::int32_t id, bool exact, std::uint32_t classMask) const;
    GameObject* FindHidden(std::int32_t id, bool exact, std::uint32_t classMask) const;
    std::int32_t FindByName(const char* name);
    std::int32_t FindHiddenByName(const char* name);
    GameObject* FindObject3DByName(const char* name) const;
    GameObject* FindActorByName(const char* name) const;
    int CountAlive(std::uint32_t classMask, int limit) const;
    // The nearest OBJECT3D-list object the segment hits (in-view ones only when asked), with
    // hit and nearest updated; null when disabled or nothing is hit nearer than nearest.
    GameObject* PickObject3D(const Vector3& from, const Vector3& to, Vector3& hit, float& nearest, bool enabled,
                             bool inViewOnly) const;

    // ---------------------------------------------------------------- passes
    void UpdateAll(bool paused) override;
    void RebuildSubLists() override;
    void DrawMapMarkers() override;
    void DeleteAll() override;
    void DeleteActors() override;
    void RemoveNonPersistent();
    void ForgetAllLocationLinks() override;
    void LeaveLocation() override;
    void EnterLocation() override;
    void RefreshTalkTopics();

    // ---------------------------------------------------------------- object-list files
    // (ObjectList.cpp) Reads a ".dyn" file (checked as a location's is, ReadObjectListFile) and
    // registers its objects; true when any was made. A missing file reads as empty (false,
    // nothing added); a file that is refused is reported on the console and adds nothing.
    bool ReadFile(const char* path);
    // Reads the entries of a checked object-list tree; the number of objects made.
    int ReadEntries(const ParconNode& root) override;
    // One entry (the cursor at its "obj" keyword): the object registered, or null.
    GameObject* ReadObject(ParconCursor& cursor);
    // The object-list text of every visible object, in slot order.
    std::string WriteText() const;
    static void WriteObject(std::string& out, const GameObject& object);
    // Writes the text into the stream the location's save set gives; false when a write failed.
    bool WriteAll(Stream& file) override;
    std::string EntryOf(WorldObject* object) override;
    // Replaces the file whole (temporary file, fsync, rename); false with *error when the path
    // is refused or any step failed, the old file then unchanged.
    bool WriteAll(const char* path, std::string* error = nullptr);
    bool HandlesDynFile() const override { return true; }
    GameObject* CreateFromState(const GameObjectState& record);
    // Re-makes the objects of a saved state that holds game-object records (GameObjectStates);
    // another state makes none.
    void CreateAllFromStates(const LocationSavedState& state) override;
    // For each record in order: the object made anew from its file, registered, linked to the
    // record and handed it (RestoreState); a file that makes no object leaves the record
    // unlinked. Then each object made resolves its saved references (ResolveStateLinks).
    void CreateAllFromStates(std::vector<std::unique_ptr<GameObjectState>>& records);

    // ---------------------------------------------------------------- the location's view
    void CollectObjects3D(std::vector<Object3DView>& out) override;
    bool CellRangeOf(WorldObject* object, int range[4]) override;
    WorldObject* Find(std::int32_t id, std::uint32_t classMask) override;
    std::uint32_t TypeFlagsOf(WorldObject* object) override;
    Vector3 PositionOf(WorldObject* object) override;

    // ---------------------------------------------------------------- state
    // The sub-lists' lengths, emptied entries and objects marked to go included; their entries
    // and the slots give null for both.
    int Object3DCount() const { return static_cast<int>(object3D_.size()); }
    int ActorCount() const { return static_cast<int>(actors_.size()); }
    GameObject* Object3DAt(int i) const { return Staying(object3D_[i]); }
    GameObject* ActorAt(int i) const { return Staying(actors_[i]); }
    // The 3D objects a script has hidden (out of the 3D list while hidden), in slot order.
    std::vector<GameObject*> HiddenObjects3D() const;
    GameObject* SlotObject(int slot) const { return Staying(slots_[slot].object.get()); }
    std::int32_t SlotGeneration(int slot) const { return slots_[slot].generation; }
    bool IsDirty() const { return dirty_; }
    // The number of registered objects, hidden ones included.
    int ObjectCount() const { return objectCount_; }
    bool IsFull() const { return objectCount_ >= kSlots; }

private:
    struct Slot {
        std::unique_ptr<GameObject> object;
        // The object as an Object3D (null for other kinds): the frame pass starts loading its
        // flight and cell list before it comes to it.
        Object3D* body = nullptr;
        std::int32_t generation = 0;
    };

    // The object unless it is marked to go (null then, and for null).
    static GameObject* Staying(GameObject* object);
    static int SlotOfId(std::int32_t id);
    GameObject* Lookup(std::int32_t id, bool exact, std::uint32_t classMask, bool hidden) const;
    void AddToList(std::vector<GameObject*>& list, GameObject* object, std::int32_t& index, const char* name);
    void AddObject3D(GameObject* object);
    void AddActor(GameObject* object);
    // Takes the object out of the OBJECT3D list and out of the location's per-frame lists.
    void RemoveObject3D(GameObject* object);
    void ForgetInFrameLists(GameObject* object);
    void RemoveActor(GameObject* object);
    // Deletes now, or when the engine's work under way is over.
    void Dispose(std::unique_ptr<GameObject> object);
    void SweepDisposed();
    void OnBusyEnd() override { SweepDisposed(); }
    // The object left: the location lets go of it.
    void TellLocationRemoved(GameObject* object);
    template <typename F>
    void ForEachObject(F f) const;

    Location* location_ = nullptr;
    std::vector<Slot> slots_;
    // One bit per slot that holds an object: the frame pass visits those alone, in slot order,
    // instead of testing all 4096 slots (most locations fill a few hundred).
    std::uint64_t occupied_[kSlots / 64] = {};
    // The first slot after this one that holds an object; the slot itself when none does.
    int NextOccupied(int slot) const;
    void MarkSlot(int slot, bool held)
    {
        const std::uint64_t bit = std::uint64_t{1} << (slot & 63);
        if (held)
            occupied_[slot >> 6] |= bit;
        else
            occupied_[slot >> 6] &= ~bit;
    }
    ObjectNameList visibleNames_;
    ObjectNameList hiddenNames_;
    std::vector<GameObject*> object3D_;
    std::vector<GameObject*> actors_;
    bool dirty_ = false;
    int objectCount_ = 0;
    std::vector<std::unique_ptr<GameObject>> disposed_;
};
