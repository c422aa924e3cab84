/*
 * Keeps the object lists of sectors and clusters in step with the objects linked to them. Linking
 * inserts by id and unlinking erases, while a side table follows: a sector's class bits, index for
 * index with its list, or a cluster's bridge parts, a subset of its scene objects. Queries merge
 * these lists into a caller's id-ordered result, so an object lying over several blocks appears
 * there once. A cluster's box takes its height from its objects, which is why linking and
 * unlinking call MarkChanged.
 */
#include "location/ObjectLists.h"

#include <algorithm>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "scene/Object.h"
#include "scene/SceneObject.h"

namespace {

// The debug boxes are given in world coordinates, so a world matrix or texture left by earlier
// drawing would misplace or tint them.
void SetIdentityNoTexture()
{
    if (!renderDevice) return;
    Matrix43 identity;
    renderDevice->SetWorld(identity);
    renderDevice->SetTexture(0, 0);
}

bool IsBridgePart(const SceneObject* o)
{
    return (o->familyBits & WorldObject::kFamilyScene) != 0 && o->HasClass(SceneObject::kClassBridgeModel);
}

} // namespace

void MergeById(std::vector<SceneObject*>& list, const std::vector<SceneObject*>& objects)
{
    for (SceneObject* o : objects) InsertById(list, o);
}

std::uint32_t ObjectSector::TypeBitsOf(const WorldObject* object)
{
    if (!object || !(object->familyBits & WorldObject::kFamilyObject)) return 0;
    return static_cast<const Object*>(object)->typeMask;
}

bool ObjectSector::LinkGameObject(WorldObject* object)
{
    if (!object || object->id < 0) return false;
    if (gameObjectTypes.size() != gameObjects.size()) {
        // The list was filled past this function: take the bits of every listed object again.
        gameObjectTypes.clear();
        typesListed = 0;
        for (const WorldObject* o : gameObjects) {
            gameObjectTypes.push_back(TypeBitsOf(o));
            typesListed |= gameObjectTypes.back();
        }
    }
    auto it = LowerBoundById(gameObjects, object->id);
    // The offset is taken before the insert, which may reallocate and invalidate the iterator; the
    // offset still names the same slot in gameObjectTypes.
    const auto at = it - gameObjects.begin();
    if (it != gameObjects.end() && (*it)->id == object->id) {
        // Linking the same object again refreshes its bits; another object under the same id is
        // refused and changes nothing. A bit the object has lost stays in typesListed until an
        // unlink, which costs a needless scan but misses no object.
        if (*it == object) {
            gameObjectTypes[static_cast<std::size_t>(at)] = TypeBitsOf(object);
            typesListed |= TypeBitsOf(object);
        }
        return false;
    }
    gameObjects.insert(it, object);
    gameObjectTypes.insert(gameObjectTypes.begin() + at, TypeBitsOf(object));
    typesListed |= TypeBitsOf(object);
    return true;
}

bool ObjectSector::UnlinkGameObject(WorldObject* object)
{
    if (!object) return false;
    // As EraseById: by bisection, else by search (the ids may have changed since the link).
    auto it = LowerBoundById(gameObjects, object->id);
    if (it == gameObjects.end() || *it != object) it = std::find(gameObjects.begin(), gameObjects.end(), object);
    if (it == gameObjects.end()) return false;
    const auto at = it - gameObjects.begin();
    if (gameObjectTypes.size() == gameObjects.size()) {
        gameObjectTypes.erase(gameObjectTypes.begin() + at);
        // One object's bits cannot be subtracted from the union, since others may share them: with
        // masks 3 and 6 the union is 7, and removing 3 must leave 6, not 4.
        typesListed = 0;
        for (std::uint32_t t : gameObjectTypes) typesListed |= t;
    }
    gameObjects.erase(it);
    return true;
}

void ObjectSector::FreeList()
{
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity.
    std::vector<WorldObject*>().swap(gameObjects);
    std::vector<std::uint32_t>().swap(gameObjectTypes);
    typesListed = 0;
}

void ObjectSector::Query(std::vector<WorldObject*>& result, const std::function<bool(WorldObject*)>& filter) const
{
    for (WorldObject* o : gameObjects)
        if (!filter || filter(o)) InsertById(result, o);
}

void ObjectSector::DrawDebug() const
{
    SetIdentityNoTexture();
    const std::uint32_t colour = gameObjects.empty() ? 0xFF33AA22u : 0xFFFF0000u;
    // The 0.3 inset keeps the edges of adjoining sectors apart on screen.
    DrawPrimBox(Vector3(minX + 0.3f, 0.0f, minZ + 0.3f), Vector3(maxX - 0.3f, 2.0f, maxZ - 0.3f), colour);
    DrawPrimBox(Vector3(minX + 0.3f, -2.0f, minZ + 0.3f), Vector3(maxX - 0.3f, 0.0f, maxZ - 0.3f), colour);
    if (!gameObjects.empty())
        DrawPrimSolidBox(Vector3(minX + 0.3f, -2.0f, minZ + 0.3f), Vector3(maxX - 0.3f, 2.0f, maxZ - 0.3f),
                         0x33FF0000u);
}

bool ObjectCluster::LinkSceneObject(SceneObject* object)
{
    if (!InsertById(sceneObjects, object)) return false;
    MarkChanged();
    if (IsBridgePart(object)) InsertById(bridgeParts, object);
    return true;
}

bool ObjectCluster::UnlinkSceneObject(SceneObject* object)
{
    if (!EraseById(sceneObjects, object)) return false;
    // For an object that is no bridge part this finds nothing and changes nothing.
    EraseById(bridgeParts, object);
    MarkChanged();
    return true;
}

void ObjectCluster::CollectObjects(std::vector<SceneObject*>& result) const { MergeById(result, bridgeParts); }

void ObjectCluster::FreeLists()
{
    std::vector<SceneObject*>().swap(sceneObjects);
    std::vector<SceneObject*>().swap(bridgeParts);
}

void ObjectCluster::RebuildBox()
{
    // The limits start crossed, so the first object sets both; spans of 2 to 5 and -1 to 3 give -1
    // to 5. If they are still crossed after the loop, no object counted.
    float lo = 1e9f, hi = -1e9f;
    for (const SceneObject* o : sceneObjects) {
        if (!(o->familyBits & WorldObject::kFamilyScene)) continue;
        lo = std::min(lo, o->boxMin.y);
        hi = std::max(hi, o->boxMax.y);
    }
    if (lo > hi) lo = hi = 0.0f;
    boxMin.Set(minX, lo, minZ);
    boxMax.Set(maxX, hi, maxZ);
    SetBoxCentre();
}

void ObjectCluster::CollectVisible(std::vector<SceneObject*>& list)
{
    if (visibility != 0) MergeById(list, sceneObjects);
}

void ObjectCluster::DrawDebug() const
{
    if (visibility == 0) return;
    SetIdentityNoTexture();
    const std::uint32_t colour = sceneObjects.empty() ? 0xFF3333FFu : (bridgeParts.empty() ? 0xFFAA33FFu : 0xFFFF00FFu);
    DrawPrimBox(boxMin, boxMax, colour);
    if (!sceneObjects.empty()) DrawPrimSolidBox(boxMin, boxMax, 0x33FF00FFu);
}
