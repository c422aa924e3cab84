// The area trigger of locations: watches the ground around its owner (a square or a circle, or
// an AREA's polygon) and calls script functions when game objects of chosen kinds enter it,
// leave it, or stay inside it. Installed as the scene's trigger kind (InstallLocationTriggers),
// so extended models and AREAs get this trigger from their definitions and action files.
//
// Definition (a Parcon list; keys compared case-sensitively, other entries ignored):
//   (objects NAME...)   counted kinds: the type flags of the names (none: nothing ever counts)
//   (noObjects NAME...) excluded kinds, always with the hologram flag
//   (dist N [RECT|CIRCLE]) half-size of the square or radius of the circle (default 100, RECT)
//   (funcIn F) (funcOut F) (funcInFirst F) (funcOutLast F) (evInside F)
// A key without its value raises the parser's error for missing data.
//
// Calls: every call gets the owner's id, then the object's id when the object is still a
// visible object of the location (an object that left because it was destroyed gets the owner's
// id alone); funcInFirst and funcOutLast get the owner's id alone. Per update: funcOut for each
// object that left, funcIn for each that entered (ascending ids), then funcInFirst or
// funcOutLast, then evInside for each object inside. With callbacks off (activation) objects are
// taken in silently and only evInside is called.
//
// Lifetime: owned by its model. A callback may remove the owner (or clear the location): the
// removal waits until the location's pass is over, and the trigger makes no further call for a
// removed owner. Destroying a trigger calls funcOut for the objects still inside, except while
// its location is being cleared or destroyed (the scripts must not see a half-cleared location).
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/AreaTrigger.h"
#include "scene/ScriptEventHandler.h"

class Location;
class WorldObject;

class LocationTrigger : public AreaTrigger {
public:
    static constexpr std::uint32_t kDefaultNoObjectsMask = 0x4000; // the hologram flag
    static constexpr float kDefaultDist = 100.0f;

    LocationTrigger() = default;
    ~LocationTrigger() override;

    void Read(const ParconCursor& cursor) override;
    void CopyFrom(const AreaTrigger& other) override;
    void Update(SceneLocation* location, SceneObject* owner, bool callbacks) override;
    // dist := the larger half-extent of the points' bounding rectangle (the centre stays the
    // owner's position).
    void ComputeBounds() override;

    // Calls funcOut for every object inside (ascending), empties the list and the points.
    void ReleaseInside();
    // Whether the object counts for this trigger now (kind, circle distance, polygon).
    bool Accepts(const WorldObject& object) const;
    void SetDist(float value)
    {
        radius = value;
        distSquared = value * value;
    }
    float Dist() const { return radius; }

    ScriptEventHandler funcIn;
    ScriptEventHandler funcOut;
    ScriptEventHandler funcInFirst;
    ScriptEventHandler funcOutLast;
    ScriptEventHandler evInside;
    std::uint32_t objectsMask = 0;
    std::uint32_t noObjectsMask = kDefaultNoObjectsMask;
    float distSquared = kDefaultDist * kDefaultDist;
    bool rectShape = true;
    std::int32_t ownerId = 0;

private:
    // Calls the hook with the owner id and, when it is still a visible object, the object's id.
    // False once the owner has been removed (nothing more may be called for it).
    bool CallFor(ScriptEventHandler& hook, std::int32_t objectId);
    void CallWithObject(ScriptEventHandler& hook, std::int32_t objectId, Location* registry);
    bool CallOwnerOnly(ScriptEventHandler& hook);
    bool OwnerGone() const;

    Location* location_ = nullptr; // the location of the last update (not owned)
    const SceneObject* owner_ = nullptr;
};

// While one lives, destroyed triggers call nothing (a location is being cleared).
class TriggerCallsSuspended {
public:
    TriggerCallsSuspended();
    ~TriggerCallsSuspended();
    TriggerCallsSuspended(const TriggerCallsSuspended&) = delete;
    TriggerCallsSuspended& operator=(const TriggerCallsSuspended&) = delete;
};
