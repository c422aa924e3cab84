// The per-location parts of the subsystems built above the location: its object registry
// (LocationObjects) and effect list (LocationEffects), and the saved state it is loaded with.
// Their operations do nothing (false, null or empty results), so a location loads, updates, draws
// and saves on its own. The objects and effects ports make them for every new location
// (ObjectsPort::NewLocationObjects, EffectsPort::NewLocationEffects); the program-wide calls go
// through the ports themselves (core/engine/*Port.h, scene/*Port.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Geometry.h"
#include "core/math/Matrix.h"

class Location;
class ParconNode;
class WorldObject;
class Stream;

// A 3D game object as the location's frame lists and cursor picks see it.
struct Object3DView {
    WorldObject* object = nullptr;
    Vector3 position;
    bool inView = false;
    bool pickable = true;
    Cylinder pick;               // the pick shape (radius 0: not pickable by cursor)
    std::uint32_t typeFlags = 0; // 1 object 3D, 2 item, 0x20 destroyable, 0x200 actor ...
};

// An effect as the frame lists see it.
struct EffectView {
    WorldObject* effect = nullptr;
    Vector3 position;
    bool inView = false;
};

// The saved state a location is loaded with or brought back to (the game's LocationState).
class LocationSavedState {
public:
    virtual ~LocationSavedState() = default;
    // The cells uncovered on the overhead map.
    virtual std::vector<std::int32_t> SeenCells() const { return {}; }
    // The saved camera, when the state has one.
    virtual bool Camera(Vector3* /*position*/, Vector3* /*direction*/) const { return false; }
    // The saved id of the game object the camera followed; 0 for none.
    virtual std::int32_t TracedObjectId() const { return 0; }
    // The id of the game object restored from the dynamic record of that saved id, or fallback.
    virtual std::int32_t MapDynamicId(std::int32_t /*savedId*/, std::int32_t fallback) const { return fallback; }
    // The end of a restore: every link the restore set from the state's records to live
    // objects is cleared.
    virtual void ClearLinks() const {}
};

// A location's game objects (the object registry).
class LocationObjects {
public:
    virtual ~LocationObjects() = default;
    virtual void RebuildSubLists() {}
    // The frame pass: objects marked for removal go, the others update (only their transforms
    // while paused).
    virtual void UpdateAll(bool /*paused*/) {}
    virtual void EnterLocation() {}
    virtual void LeaveLocation() {}
    virtual void DeleteActors() {}
    virtual void DeleteAll() {}
    virtual void ForgetAllLocationLinks() {}
    // The ".dyn" file: the entries of its tree, read and checked by the location
    // (ReadObjectListFile), are made into objects; the number made. It is written into a stream,
    // the file of the location's set being saved (false when nothing was written).
    virtual int ReadEntries(const ParconNode& /*root*/) { return 0; }
    virtual bool WriteAll(Stream& /*file*/) { return false; }
    // One object's entry as WriteAll writes it now; empty when it writes none.
    virtual std::string EntryOf(WorldObject* /*object*/) { return {}; }
    // Whether this registry keeps the ".dyn" file (a location without one leaves the file alone).
    virtual bool HandlesDynFile() const { return false; }
    virtual void CreateAllFromStates(const LocationSavedState& /*state*/) {}
    virtual void DrawMapMarkers() {}
    // The registry's 3D objects, in its list order.
    virtual void CollectObjects3D(std::vector<Object3DView>& /*out*/) {}
    // The first and last cell column and row the object is linked to (columns in [0], [2], rows
    // in [1], [3]); false when it is linked to none.
    virtual bool CellRangeOf(WorldObject* /*object*/, int /*range*/[4]) { return false; }
    // The visible object of that id (class mask 0: any), or null.
    virtual WorldObject* Find(std::int32_t /*id*/, std::uint32_t /*classMask*/) { return nullptr; }
    // The type flags (1 object 3D, 0x200 actor ...) and the position of one of its objects.
    virtual std::uint32_t TypeFlagsOf(WorldObject* /*object*/) { return 0; }
    virtual Vector3 PositionOf(WorldObject* /*object*/) { return Vector3(); }
};

// A location's effects (the effect list).
class LocationEffects {
public:
    virtual ~LocationEffects() = default;
    virtual void Update() {}
    virtual void Clear() {}
    virtual void Collect(std::vector<EffectView>& /*out*/) {}
};
