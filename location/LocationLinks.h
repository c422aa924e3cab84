// What a location needs of the subsystems built above it: game objects, effects, actors, the GUI
// and the game flow. Each is reached through one abstract class here whose operations do nothing
// (false, null or empty results), so a location loads, updates, draws and saves on its own.
//
// - LocationObjects and LocationEffects are per location (the object registry and the effect
//   list it owns): the installed LocationExtensions makes one of each for every new location.
// - LocationPlayer (the hero and the GUI bits of the game's mouse control) and LocationHost (the
//   game object: the active location, the frame-timer reset, the game's light manager) are
//   program-wide; LocationHost.h has the host.
//
// Installed objects are not owned; null restores the default.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Geometry.h"
#include "core/math/Matrix.h"

class Location;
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
    // The ".dyn" file: false when nothing was read or written. It is written into a stream, the
    // file of the location's set being saved.
    virtual bool ReadFile(const char* /*path*/) { return false; }
    virtual bool WriteAll(Stream& /*file*/) { return false; }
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

// Makes the per-location parts of the subsystems above.
class LocationExtensions {
public:
    virtual ~LocationExtensions() = default;
    virtual std::unique_ptr<LocationObjects> NewObjects(Location& /*location*/)
    {
        return std::make_unique<LocationObjects>();
    }
    virtual std::unique_ptr<LocationEffects> NewEffects(Location& /*location*/)
    {
        return std::make_unique<LocationEffects>();
    }
};
void SetLocationExtensions(LocationExtensions* extensions);
LocationExtensions& GetLocationExtensions();

// The hero and the GUI as the game's mouse control over a location needs them.
class LocationPlayer {
public:
    virtual ~LocationPlayer() = default;
    // A GUI window took the mouse this frame.
    virtual bool GuiTookMouse() { return false; }
    // A modal GUI window is open: the camera ignores the keys and the wheel.
    virtual bool ModalWindowOpen() { return false; }
    // A GUI cursor mode (repair, charge, identify) is active: the location keeps its cursor image.
    virtual bool CursorModeActive() { return false; }
    virtual void SetCursorImage(const char* /*name*/) {}
    virtual void SetInfoText(const char* /*text*/, std::uint32_t /*colour*/) {}
    // The hero the camera follows; null when none.
    virtual WorldObject* Hero(Location& /*location*/) { return nullptr; }
    // Walks the hero to a point (true when a walk was ordered).
    virtual bool WalkHeroTo(WorldObject* /*hero*/, const Vector3& /*point*/) { return false; }
    virtual void TurnHeroTo(WorldObject* /*hero*/, const Vector3& /*point*/) {}
    virtual void HeroGoIdle(WorldObject* /*hero*/) {}
    virtual bool HeroIsWalking(WorldObject* /*hero*/) { return false; }
    virtual bool HeroIsDead(WorldObject* /*hero*/) { return false; }
    virtual float HeroSpeed(WorldObject* /*hero*/) { return 0.0f; }
    virtual Vector3 HeroPosition(WorldObject* /*hero*/) { return Vector3(); }
    // A click on a game object under the cursor (walk to, talk, attack, take); the cursor image
    // it shows comes back.
    virtual const char* ActOnObject(WorldObject* /*hero*/, WorldObject* /*object*/, bool /*clicked*/, bool /*shift*/)
    {
        return nullptr;
    }
};
void SetLocationPlayer(LocationPlayer* player);
LocationPlayer& GetLocationPlayer();
