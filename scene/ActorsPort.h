// The port of the actors: what the scene objects (a teleport walking an actor through) and the
// locations (the hero the camera follows and the mouse control walks, the editor's gait key) need
// of the actors built above them.
//
// One abstract class with do-nothing defaults: no object is an actor, there is no hero. The
// program's entry installs the actors subsystem's object (SetActorsPort); not owned, null restores
// the default.
#pragma once

#include "core/math/Matrix.h"

class Location;
class Object;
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
    // An actor's alternate gait (ctrl held while the location editor's camera follows it).
    virtual void SetAlternateGait(WorldObject& /*object*/, bool /*on*/) {}
};

namespace ports {
ActorsPort& Actors();
void SetActorsPort(ActorsPort* port);
} // namespace ports
