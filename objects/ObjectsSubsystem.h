// The game objects plugged into the engine: every location gets an ObjectRegistry as its
// object registry, and the engine, scene objects, area triggers and the location editor reach
// game objects through this port (their type flags, position, copies, removal, type name and
// file). Constructing it installs the game-object script methods' registrar and the factory's
// makers of the classes built so far.
//
// The program's entry installs one ObjectsSubsystem as the objects port before the engine starts.
// Objects that are not game objects (or null) get the port's defaults.
#pragma once

#include "core/engine/ObjectsPort.h"

class GameObject;
class Object3D;

class ObjectsSubsystem : public ObjectsPort {
public:
    ObjectsSubsystem();

    // The engine: the game's skeletal model cache.
    void InitModelCache() override;
    void FreeModelCache() override;

    // Scene objects.
    bool IsLiving(Object* object) override;
    void SetPosition(Object* object, const Vector3& position) override;
    void SetDirection(Object* object, const Vector3& direction) override;
    void SetAlpha(Object* object, float alpha) override;
    void FadeAlpha(Object* object, float target, float seconds) override;

    // Locations.
    LocationObjects* NewLocationObjects(Location& location) override;
    std::uint32_t TypeFlags(const WorldObject& object) override;
    Vector3 Position(const WorldObject& object) override;

    // The location editor.
    WorldObject* Clone(WorldObject& object) override;
    Vector3 GetPosition(WorldObject& object) override;
    void SetObjectPosition(WorldObject& object, const Vector3& position) override;
    float GetScale(WorldObject& object) override;
    void SetScale(WorldObject& object, float scale) override;
    void TurnBy(WorldObject& object, float degrees) override;
    void PlayStandardAnim(WorldObject& object, int kind, float time, float speed) override;
    void RefreshState(WorldObject& object, const char* locationName) override;
    void MarkForRemoval(WorldObject& object) override;
    void Delete(WorldObject& object) override;
    const char* TypeName(WorldObject& object) override;
    const char* FileName(WorldObject& object) override;

protected:
    static GameObject* AsGameObject(WorldObject* object);
    static const GameObject* AsGameObject(const WorldObject* object);
    static Object3D* AsObject3D(WorldObject* object);
};
