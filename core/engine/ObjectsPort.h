// The port of the game objects: what the engine, the scene objects (a teleport moving an actor)
// and the locations (their object registries, area triggers and editor) need of the game objects
// built above them.
//
// One abstract class with do-nothing defaults: no model cache, objects that live and stay where
// they are, no type flags (triggers count nothing), the origin as position, no clone, no type
// name. The program's entry installs the objects subsystem's object (SetObjectsPort); not owned,
// null restores the default.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"

class Location;
class LocationObjects;
class Object;
class WorldObject;

class ObjectsPort {
public:
    virtual ~ObjectsPort() = default;

    // ---------------------------------------------------------------- the engine
    // The game's Cal3D model cache: created empty by GameConfigure, cleared and deleted by
    // GameShutdown.
    virtual void InitModelCache() {}
    virtual void FreeModelCache() {}

    // ---------------------------------------------------------------- scene objects
    // ToDestroy::IsLiving; objects that cannot die live.
    virtual bool IsLiving(Object* /*object*/) { return true; }
    virtual void SetPosition(Object* /*object*/, const Vector3& /*position*/) {}
    virtual void SetDirection(Object* /*object*/, const Vector3& /*direction*/) {}
    virtual void SetAlpha(Object* /*object*/, float /*alpha*/) {}
    virtual void FadeAlpha(Object* /*object*/, float /*target*/, float /*seconds*/) {}

    // ---------------------------------------------------------------- locations
    // The object registry of a new location, owned by the caller. Null (the default): the
    // location keeps a registry of its own that holds nothing.
    virtual LocationObjects* NewLocationObjects(Location& /*location*/) { return nullptr; }
    // The type flags (kTypeObject3D ... in location/GameObjectFacts.h) and position of a game
    // object, as area triggers test them.
    virtual std::uint32_t TypeFlags(const WorldObject& /*object*/) { return 0; }
    virtual Vector3 Position(const WorldObject& /*object*/) { return Vector3(); }

    // ---------------------------------------------------------------- the location editor
    // A copy of the game object in the same location's registry, or null.
    virtual WorldObject* Clone(WorldObject& /*object*/) { return nullptr; }
    virtual Vector3 GetPosition(WorldObject& /*object*/) { return Vector3(); }
    virtual void SetObjectPosition(WorldObject& /*object*/, const Vector3& /*position*/) {}
    virtual float GetScale(WorldObject& /*object*/) { return 1.0f; }
    virtual void SetScale(WorldObject& /*object*/, float /*scale*/) {}
    // Turns about the vertical axis by degrees.
    virtual void TurnBy(WorldObject& /*object*/, float /*degrees*/) {}
    virtual void PlayStandardAnim(WorldObject& /*object*/, int /*kind*/, float /*time*/, float /*speed*/) {}
    // The object takes up the state it has in the named location.
    virtual void RefreshState(WorldObject& /*object*/, const char* /*locationName*/) {}
    // Sets the removal mark (the object goes in the registry's next frame pass).
    virtual void MarkForRemoval(WorldObject& /*object*/) {}
    // Takes the object out of its registry and deletes it (the editor cancels what it carries).
    virtual void Delete(WorldObject& /*object*/) {}
    // The type name the scripts see (the `type` method), or null.
    virtual const char* TypeName(WorldObject& /*object*/) { return nullptr; }
    // The file the game object was loaded from (the editor overlay shows it), or null.
    virtual const char* FileName(WorldObject& /*object*/) { return nullptr; }
};

namespace ports {
ObjectsPort& Objects();
void SetObjectsPort(ObjectsPort* port);
} // namespace ports
