/*
 * Gives the fallback behaviour of a location that stores nothing: removal deletes, unlinking
 * clears the object's own lists, and entry reading and writing go to the free functions in
 * SceneObject.cpp. A derived location overrides these to keep its own lists in step.
 */
#include "scene/SceneLocation.h"

#include "core/io/Stream.h"
#include "scene/BaseObject.h"
#include "scene/DevModel.h"
#include "scene/SceneObject.h"

Vector3 SceneLocation::LightDirection() const
{
    // The direction points downwards, so a corner 10 units up casts its shadow 9 units along both
    // +x and +z.
    Vector3 d(0.9f, -1.0f, 0.9f);
    d.Normalize();
    return d;
}

void SceneLocation::RemoveDevObject(BASE_OBJECT* object, bool destroy)
{
    if (destroy) DestroyDevObject(object);
}

std::string SceneLocation::FirstFreeDevName(const std::string& base, int first)
{
    for (int k = 0; k < BASE_OBJECT::kMaxNameNumber; ++k) {
        // Wraps round once from `first`, which must be at least 1: with a limit of 5 and first = 4
        // the order is 4, 5, 1, 2, 3.
        const int n = (first - 1 + k) % BASE_OBJECT::kMaxNameNumber + 1;
        std::string candidate = DevObjectName(base, n);
        if (!FindDevObjectByName(candidate.c_str())) return candidate;
    }
    return std::string();
}

void SceneLocation::RenameDevObject(BASE_OBJECT* object, const char* name)
{
    if (object) object->SetName(name);
}

void SceneLocation::DetachSceneObject(SceneObject* object, bool destroy)
{
    if (!object) return;
    // SceneObject::Detach clears the owner, so the destructor's cleanup no longer calls the
    // location. It also dissolves the object's group, even when the object itself is kept.
    object->Detach();
    if (destroy) delete object;
}

void SceneLocation::UnlinkSceneObjectFromCells(SceneObject* object)
{
    if (object) object->cells.clear();
}

void SceneLocation::UnlinkSceneObjectFromClusters(SceneObject* object)
{
    if (object) object->clusters.clear();
}

SceneObject* SceneLocation::PickObject(const std::vector<SceneObject*>& objects, const Vector3& start,
                                       const Vector3& end, Vector3* hit, float* distance, bool requirePickable,
                                       bool shadowMode, const SceneObject* owner)
{
    SceneObject* best = nullptr;
    for (SceneObject* o : objects) {
        if (!o || o->hidden || (requirePickable && !o->pickable)) continue;
        // In shadow mode the other objects answer from their boxes; the owner (whose box holds
        // the ray's start) from its triangles unless it asks for its box.
        const bool isOwner = o == owner;
        // Without `hit` the caller only asks whether something is struck, so the first object hit
        // ends the search.
        if (!hit) {
            if (o->IntersectRay(start, end, nullptr, shadowMode, isOwner, nullptr)) return o;
            continue;
        }
        Vector3 point;
        // IntersectRay lowers *distance with each accepted hit, so a later hit is a nearer one and
        // the last accepted object is the result.
        if (o->IntersectRay(start, end, &point, shadowMode, isOwner, distance)) {
            best = o;
            *hit = point;
        }
    }
    return best;
}

std::unique_ptr<SceneObject> SceneLocation::ReadObjectEntry(const ParconNode& entry, Stream* lighting,
                                                            std::vector<SceneObject*>& objectsRead,
                                                            std::vector<BASE_OBJECT*>& devObjects,
                                                            const SceneStateLookup* states)
{
    return ReadSceneObjectEntry(this, entry, lighting, objectsRead, devObjects, states);
}

void SceneLocation::WriteObjectEntry(Stream& file, SceneObject& object, Stream* lighting)
{
    WriteSceneObjectEntry(file, object, lighting);
}
