#include "objects/ObjectsSubsystem.h"

#include "objects/GameObject.h"
#include "objects/ObjectRegistry.h"

ObjectsSubsystem::ObjectsSubsystem() { GameObject::InstallScriptMethods(); }

GameObject* ObjectsSubsystem::AsGameObject(WorldObject* object) { return dynamic_cast<GameObject*>(object); }

const GameObject* ObjectsSubsystem::AsGameObject(const WorldObject* object)
{
    return dynamic_cast<const GameObject*>(object);
}

bool ObjectsSubsystem::IsLiving(Object* object)
{
    const GameObject* o = AsGameObject(object);
    return o ? o->IsLiving() : true;
}

void ObjectsSubsystem::SetPosition(Object* object, const Vector3& position)
{
    if (GameObject* o = AsGameObject(object)) o->SetPosition(position);
}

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

WorldObject* ObjectsSubsystem::Clone(WorldObject& object)
{
    GameObject* o = AsGameObject(&object);
    if (!o || !o->registry) return nullptr;
    std::unique_ptr<WorldObject> copy = o->Clone();
    auto* game = dynamic_cast<GameObject*>(copy.get());
    if (!game) return nullptr;
    copy.release();
    o->registry->Add(std::unique_ptr<GameObject>(game));
    return game;
}

Vector3 ObjectsSubsystem::GetPosition(WorldObject& object) { return Position(object); }

void ObjectsSubsystem::SetObjectPosition(WorldObject& object, const Vector3& position)
{
    if (GameObject* o = AsGameObject(&object)) o->SetPosition(position);
}

void ObjectsSubsystem::RefreshState(WorldObject& object, const char* locationName)
{
    if (GameObject* o = AsGameObject(&object)) o->RefreshState(locationName);
}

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
