/*
 * Installs the script methods and object makers of the game's classes, then forwards the engine's
 * calls to game objects. Each forwarded call first narrows the engine's pointer with AsGameObject
 * or AsObject3D; when that gives null, a setter does nothing and a getter returns a default. The
 * model cache is the one piece of state handled here, made by InitModelCache and dropped by
 * FreeModelCache.
 */
#include "objects/ObjectsSubsystem.h"

#include "models/Cal3DModelCache.h"
#include "objects/GameObject.h"
#include "objects/GameObjectFactory.h"
#include "objects/Missile.h"
#include "objects/MovingObject.h"
#include "objects/Object3D.h"
#include "objects/ObjectRegistry.h"
#include "objects/ToDestroy.h"

namespace {

std::unique_ptr<GameObject> MakeObject3D() { return std::make_unique<Object3D>(); }
std::unique_ptr<GameObject> MakeMissile() { return std::make_unique<Missile>(); }

} // namespace

ObjectsSubsystem::ObjectsSubsystem()
{
    GameObject::InstallScriptMethods();
    Object3D::InstallScriptMethods();
    ToDestroy::InstallScriptMethods();
    MovingObject::InstallScriptMethods();
    Missile::InstallScriptMethods();
    SetGameObjectMaker("object3d", MakeObject3D);
    SetGameObjectMaker("missile", MakeMissile);
}

// The cache is made on the first call and kept on later ones, while Init runs on each call.
void ObjectsSubsystem::InitModelCache()
{
    if (!modelCache) modelCache = new Cal3DModelCache;
    modelCache->Init();
}

// Clear runs before the delete, and the pointer is nulled so that a second call does nothing and a
// later InitModelCache makes a new cache.
void ObjectsSubsystem::FreeModelCache()
{
    if (!modelCache) return;
    modelCache->Clear();
    delete modelCache;
    modelCache = nullptr;
}

// The class bit stands in for a second dynamic_cast, so the static_cast holds only as long as no
// class outside Object3D's family carries that bit in typeMask.
Object3D* ObjectsSubsystem::AsObject3D(WorldObject* object)
{
    GameObject* o = AsGameObject(object);
    return o && (o->typeMask & Object3D::kClassBit) ? static_cast<Object3D*>(o) : nullptr;
}

GameObject* ObjectsSubsystem::AsGameObject(WorldObject* object) { return dynamic_cast<GameObject*>(object); }

const GameObject* ObjectsSubsystem::AsGameObject(const WorldObject* object)
{
    return dynamic_cast<const GameObject*>(object);
}

// Anything that is not a game object, null included, counts as living.
bool ObjectsSubsystem::IsLiving(Object* object)
{
    const GameObject* o = AsGameObject(object);
    return o ? o->IsLiving() : true;
}

void ObjectsSubsystem::SetPosition(Object* object, const Vector3& position)
{
    if (GameObject* o = AsGameObject(object)) o->SetPosition(position);
}

void ObjectsSubsystem::SetDirection(Object* object, const Vector3& direction)
{
    if (Object3D* o = AsObject3D(object)) o->SetDirectionAndAngle(direction);
}

void ObjectsSubsystem::SetAlpha(Object* object, float alpha)
{
    if (Object3D* o = AsObject3D(object)) o->SetAlpha(alpha);
}

void ObjectsSubsystem::FadeAlpha(Object* object, float target, float seconds)
{
    if (Object3D* o = AsObject3D(object)) o->FadeAlpha(target, seconds);
}

// Returns a bare new object, so the caller has to take ownership of it.
LocationObjects* ObjectsSubsystem::NewLocationObjects(Location& location) { return new ObjectRegistry(&location); }

std::uint32_t ObjectsSubsystem::TypeFlags(const WorldObject& object)
{
    const GameObject* o = AsGameObject(&object);
    return o ? o->typeMask : 0;
}

Vector3 ObjectsSubsystem::Position(const WorldObject& object)
{
    const GameObject* o = AsGameObject(&object);
    return o ? o->Position() : Vector3();
}

// The copy joins the registry of its source, which owns it from then on; the returned pointer is a
// plain reference. A source without a registry gives null.
WorldObject* ObjectsSubsystem::Clone(WorldObject& object)
{
    GameObject* o = AsGameObject(&object);
    if (!o || !o->registry) return nullptr;
    std::unique_ptr<WorldObject> copy = o->Clone();
    auto* game = dynamic_cast<GameObject*>(copy.get());
    if (!game) return nullptr;
    // Ownership is released only after the cast has succeeded; before that, an early return still
    // deletes the copy.
    copy.release();
    o->registry->Add(std::unique_ptr<GameObject>(game));
    return game;
}

Vector3 ObjectsSubsystem::GetPosition(WorldObject& object) { return Position(object); }

void ObjectsSubsystem::SetObjectPosition(WorldObject& object, const Vector3& position)
{
    if (GameObject* o = AsGameObject(&object)) o->SetPosition(position);
}

float ObjectsSubsystem::GetScale(WorldObject& object)
{
    const Object3D* o = AsObject3D(&object);
    return o ? o->GetScale() : 1.0f;
}

void ObjectsSubsystem::SetScale(WorldObject& object, float scale)
{
    if (Object3D* o = AsObject3D(&object)) o->SetScale(scale);
}

void ObjectsSubsystem::TurnBy(WorldObject& object, float degrees)
{
    if (Object3D* o = AsObject3D(&object)) o->TurnBy(degrees);
}

void ObjectsSubsystem::PlayStandardAnim(WorldObject& object, int kind, float time, float speed)
{
    if (Object3D* o = AsObject3D(&object)) o->PlayStandardAnim(static_cast<float>(kind), time, speed);
}

void ObjectsSubsystem::RefreshState(WorldObject& object, const char* locationName)
{
    if (GameObject* o = AsGameObject(&object)) o->RefreshState(locationName);
}

// Only sets the flag, leaving the unlinking and deletion to the registry's frame pass, whereas
// Delete takes the object out of its registry at once.
void ObjectsSubsystem::MarkForRemoval(WorldObject& object)
{
    if (GameObject* o = AsGameObject(&object)) o->remove = true;
}

void ObjectsSubsystem::Delete(WorldObject& object)
{
    GameObject* o = AsGameObject(&object);
    if (o && o->registry) o->registry->Remove(o, true);
}

const char* ObjectsSubsystem::TypeName(WorldObject& object)
{
    GameObject* o = AsGameObject(&object);
    return o ? o->GetClassName() : nullptr;
}

const char* ObjectsSubsystem::FileName(WorldObject& object)
{
    GameObject* o = AsGameObject(&object);
    return o ? o->FilePath() : nullptr;
}
