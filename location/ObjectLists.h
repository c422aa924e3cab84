// The location's object grids: every object sector (3 x 3 cells) lists the game objects over it;
// every object cluster (the same blocks, the leaves of the object-cluster tree) lists the scene
// objects over it and, apart, the bridge parts among them.
//
// All lists hold object pointers in ascending id order without duplicates; an object with a
// negative id is never listed. The lists never own their objects. InsertById and EraseById are
// the one implementation of that rule, used by the cell lists too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "location/SpatialTree.h"

class SceneObject;

// The position of id in a list sorted by id (lower bound).
template <class T>
typename std::vector<T*>::iterator LowerBoundById(std::vector<T*>& list, std::int32_t id)
{
    return std::lower_bound(list.begin(), list.end(), id, [](const T* o, std::int32_t key) { return o->id < key; });
}

// Inserts the object in id order; false for a negative id or an id already listed.
template <class T>
bool InsertById(std::vector<T*>& list, T* object)
{
    if (!object || object->id < 0) return false;
    auto it = LowerBoundById(list, object->id);
    if (it != list.end() && (*it)->id == object->id) return false;
    list.insert(it, object);
    return true;
}

// Removes the object; false for an object not listed. The bisection by id finds it unless the
// ids changed after it was listed (objects read from a file get new ids when they join the
// location, and a file may list them in any order): then the list is searched, so that no list
// keeps an object that is gone (found by fuzzing: a bridge part deleted while a cluster still
// listed it).
template <class T>
bool EraseById(std::vector<T*>& list, const T* object)
{
    if (!object) return false;
    auto it = LowerBoundById(list, object->id);
    if (it == list.end() || *it != object) it = std::find(list.begin(), list.end(), object);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

class ObjectSector {
public:
    bool LinkGameObject(WorldObject* object);
    bool UnlinkGameObject(WorldObject* object);
    // Adds every listed object that passes the filter to result (kept in id order, each once).
    void Query(std::vector<WorldObject*>& result, const std::function<bool(WorldObject*)>& filter) const;
    // The same for the objects whose class bits meet typeMask, tested on the bits kept beside the
    // list before the filter sees the object: a query for a few classes passes over the rest of a
    // full sector without touching them.
    template <class Filter>
    void QueryOfType(std::vector<WorldObject*>& result, std::uint32_t typeMask, Filter&& filter) const
    {
        if (gameObjectTypes.size() == gameObjects.size()) {
            if (!(typesListed & typeMask)) return;
            const std::uint32_t* types = gameObjectTypes.data();
            for (std::size_t i = 0; i < gameObjectTypes.size(); ++i)
                if ((types[i] & typeMask) && filter(gameObjects[i])) InsertById(result, gameObjects[i]);
            return;
        }
        // A list filled past LinkGameObject has no bits kept beside it: its objects are asked.
        for (WorldObject* o : gameObjects)
            if ((TypeBitsOf(o) & typeMask) && filter(o)) InsertById(result, o);
    }
    void FreeList();
    void DrawDebug() const;
    // The class bits a sector keeps for an object: a game object's type mask, 0 for other kinds.
    static std::uint32_t TypeBitsOf(const WorldObject* object);

    float minX = 0.0f;
    float maxX = 0.0f;
    float minZ = 0.0f;
    float maxZ = 0.0f;
    std::vector<WorldObject*> gameObjects;
    // The class bits of each listed object, taken when it was linked (a game object's classes
    // are fixed before it joins a location).
    std::vector<std::uint32_t> gameObjectTypes;
    // Every class bit of the list (the union of gameObjectTypes): a query for classes the
    // sector does not hold passes it over whole.
    std::uint32_t typesListed = 0;
    std::int32_t column = 0;
    std::int32_t row = 0;
};

class ObjectCluster : public SpatialItem {
public:
    ObjectCluster() { kind = kCluster; }

    bool LinkSceneObject(SceneObject* object);
    bool UnlinkSceneObject(SceneObject* object);
    // Adds the bridge parts to result (id order, each once).
    void CollectObjects(std::vector<SceneObject*>& result) const;
    void FreeLists();
    void DrawDebug() const;

    // x and z keep the rectangle; y spans the listed scene objects (0 to 0 when none).
    void RebuildBox() override;
    void CollectVisible(std::vector<SceneObject*>& list) override;

    float minX = 0.0f;
    float maxX = 0.0f;
    float minZ = 0.0f;
    float maxZ = 0.0f;
    std::vector<SceneObject*> sceneObjects;
    std::vector<SceneObject*> bridgeParts;
    std::int32_t column = 0;
    std::int32_t row = 0;
};

// Merges the objects into an id-ordered list, skipping ids already present.
void MergeById(std::vector<SceneObject*>& list, const std::vector<SceneObject*>& objects);
