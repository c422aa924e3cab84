// The port of the actors: what the scene objects (a teleport walking an actor through), the
// locations (the hero the camera follows and the mouse control walks, the editor's gait key) and
// the game objects (the items a destroyed object drops, its holograms) need of the actors, items
// and holograms built above them.
//
// One abstract class with do-nothing defaults: no object is an actor, there is no hero, no item
// is made or dropped and no hologram is made. The
// program's entry installs the actors subsystem's object (SetActorsPort); not owned, null restores
// the default.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/math/Matrix.h"

struct DropItemRecord;
class GameObject;
class HologramBase;
class Location;
class Object;
class WalkingPath;
class WorldObject;

class ActorsPort {
public:
    virtual ~ActorsPort() = default;

    // ---------------------------------------------------------------- scene objects
    // Whether the object is an Actor.
    virtual bool IsActor(Object* /*object*/) { return false; }
    virtual void WalkTo(Object* /*actor*/, const Vector3& /*position*/, float /*value*/, bool /*run*/) {}

    // ---------------------------------------------------------------- locations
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
    // An actor's alternate gait (the ctrl key's state, copied every frame into the hero the mouse
    // controls and set while the location editor's camera follows an actor).
    virtual void SetAlternateGait(WorldObject& /*object*/, bool /*on*/) {}
    // The walking path of an actor's AI (the location editor shows it), or null.
    virtual WalkingPath* WalkingPathOf(WorldObject& /*object*/) { return nullptr; }
    // The screen rectangle of an item's name label (left, top, right, bottom, the rows counted
    // from the screen's bottom, top <= bottom, inclusive); false when the object is no item or
    // shows no label.
    virtual bool ItemLabelRect(WorldObject& /*object*/, int /*rect*/[4]) { return false; }
    // The info text of an item under the cursor: its visible name, with the quantity of a stack;
    // empty when the item has no name (or the object is no item).
    virtual std::string ItemInfoText(WorldObject& /*object*/) { return std::string(); }
    // The hero walks to the item and picks it up (shift: the order is queued).
    virtual void HeroTakeItem(WorldObject* /*hero*/, WorldObject& /*item*/, bool /*shift*/) {}
    // A right click in the world with the hero's selected hi-tech item: the hero must be the
    // player's character with an item selected. An idle ability, or one that does not stop on
    // reuse, starts at the point (groundPicked: the point lies on the walk area) on the target;
    // a running one stops with its stop effects. False when the hero has no hi-tech to use.
    virtual bool UseHeroHiTech(WorldObject* /*hero*/, const Vector3& /*point*/, bool /*groundPicked*/,
                               WorldObject* /*target*/)
    {
        return false;
    }

    // ---------------------------------------------------------------- game objects
    // Applies the rolled parameters of the random item definition matching the item.
    virtual bool ApplyRandomItemParams(GameObject& /*item*/, float /*level*/, float /*levelFactor*/, float /*spreadA*/,
                                       float /*spreadB*/)
    {
        return false;
    }
    // A random item around the level, made in the location without registering, into `item`;
    // false (and `item` untouched) when none is made. The objects' types are only declared on
    // this floor, so what is made comes back through a reference rather than a return value.
    virtual bool GenerateItem(float /*level*/, Location* /*location*/, float /*levelFactor*/, float /*spreadA*/,
                              float /*spreadB*/, std::unique_ptr<GameObject>& /*item*/)
    {
        return false;
    }
    // Releases the item at the position (a drop or a throw toward the point); false when it fails.
    // A drop that registers the item moves it out of `item` into the location's registry.
    virtual bool DropItem(std::unique_ptr<GameObject>& /*item*/, const Vector3& /*from*/, float /*throwValue*/,
                          int /*mode*/, const Vector3* /*toward*/)
    {
        return false;
    }
    // Tells the actor's AI that its shot at the target (an object id) fell short.
    virtual void AiAttacked(GameObject& /*actor*/, int /*targetId*/) {}
    // A disturbance at the point reaches the actor: the damage (when not 0) is taken with no
    // attacker, then its AI (when it has one) hears the point with the hearing factor.
    virtual void AlertActor(WorldObject& /*actor*/, const Vector3& /*point*/, float /*hearing*/, float /*damage*/) {}
    // An empty hologram object into `hologram`; false when none is made.
    virtual bool NewHologram(std::unique_ptr<HologramBase>& /*hologram*/) { return false; }
    // An empty record of an item a destroyable drops, for items of the type bits, into `record`;
    // false when none is made (without items no such record is kept).
    virtual bool NewDropItemRecord(std::uint32_t /*typeBits*/, std::unique_ptr<DropItemRecord>& /*record*/)
    {
        return false;
    }

    // ---------------------------------------------------------------- game flow
    // Sets a mine's damage range for the level value of its location (the game's level scaling
    // calls it for every mine when a location becomes active); false, nothing changed, when the
    // object is no mine or keeps a range restored from a saved state.
    virtual bool ScaleMineDamage(GameObject& /*mine*/, float /*level*/) { return false; }
};

namespace ports {
ActorsPort& Actors();
void SetActorsPort(ActorsPort* port);
} // namespace ports
