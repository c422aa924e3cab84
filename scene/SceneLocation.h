// What scene objects need of the location they stand in.
//
// Locations are built above this floor (location/). Scene objects reach theirs only through
// this abstract class: the location derives from it and overrides what it offers. Every
// operation has a do-nothing default (false, null or 0 results, the values a new location
// starts with), so scene objects, meshes and groups run and are tested without one. The
// defaults that carry behaviour say so.
//
// Ownership: a SceneLocation never belongs to the objects that point at it; a location clears
// its objects' pointers (through WorldObject::Detach and BASE_OBJECT::Detach) before it dies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Matrix.h"

class Stream;
class ParconCursor;
class ParconNode;
class WorldObject;
class Object;
class SceneObject;
class BASE_OBJECT;
class LightManager;
class Bridge;
class LocationCell;
class ObjectCluster;
class SceneStateLookup;

// One half-step grid node occupied by an object: column and row.
struct GridNode {
    std::int16_t x = 0;
    std::int16_t z = 0;
};
using GridNodeList = std::vector<GridNode>;

class SceneLocation {
public:
    // Indexes of the three forced-alpha levels a location file gives.
    enum ForceAlphaLevel : int { kForceAlphaLo = 0, kForceAlphaHi = 1, kForceAlphaVhi = 2 };

    virtual ~SceneLocation() = default;

    // ---------------------------------------------------------------- fields
    // Edge length of one grid cell in world units (1.0 until a location file sets it).
    virtual float CellSize() const { return 1.0f; }
    // Grid size in cells; the half-step grid has (2 W + 1) x (2 H + 1) nodes.
    virtual int GridWidth() const { return 0; }
    virtual int GridHeight() const { return 0; }
    // The colour given to map markers whose colour is unset.
    virtual std::uint32_t DefaultMapColour() const { return 0x88FFEEBBu; }
    // The static light: direction from the light into the scene, the light factor of a
    // shadowed vertex, and the light colour (0..1 per channel).
    virtual Vector3 LightDirection() const;
    virtual float ShadowValue() const { return 0.5f; }
    virtual Vector3 LightColour() const { return Vector3(1.0f, 1.0f, 1.0f); }
    // FORCE_ALPHA_LO, FORCE_ALPHA_HI and FORCE_ALPHA_VHI of the location file.
    virtual std::uint8_t ForceAlpha(ForceAlphaLevel /*level*/) const { return 255; }
    // The light manager the location's lights register with; null when none.
    virtual LightManager* Lights() { return nullptr; }
    // Marks the view changed (the next frame redoes the visibility pass).
    virtual void MarkViewChanged() {}
    // Marks the location changed (the editor offers to save it).
    virtual void MarkChanged() {}

    // ---------------------------------------------------------------- editor state
    virtual bool EditorOn() const { return false; }
    // The world object the editor holds, or null.
    virtual const WorldObject* EditorObject() const { return nullptr; }
    // The scene object the editor has selected, or null.
    virtual const SceneObject* SelectedObject() const { return nullptr; }
    virtual bool BoxSelectionContains(const SceneObject* /*object*/) const { return false; }
    virtual void SelectObject(SceneObject* /*object*/) {}

    // ---------------------------------------------------------------- camera
    // The game camera's position; false when the location has no camera yet.
    virtual bool CameraPosition(Vector3& /*out*/) const { return false; }
    // The actor the camera follows (the hero), or null.
    virtual Object* CameraTargetActor() { return nullptr; }
    // Turns the camera (both heading angles) to the heading of `facing`, updates its direction
    // and makes it look at the point from its standard offset and height.
    virtual void TurnCamera(const Vector3& /*facing*/, const Vector3& /*lookAt*/) {}

    // ---------------------------------------------------------------- objects
    // Gives the developer object the next developer id (the first is 1), this location, and
    // appends it to the developer-object list.
    virtual void AddDevObject(BASE_OBJECT* /*object*/) {}
    // Removes the developer object from the list (first match), deleting it when asked; a
    // default location holds none and deletes it when asked.
    virtual void RemoveDevObject(BASE_OBJECT* object, bool destroy);
    // The developer object of that name (case-insensitive), or null.
    virtual BASE_OBJECT* FindDevObjectByName(const char* /*name*/) { return nullptr; }
    // The first name DevObjectName(base, n) that no developer object has, for n = first up to
    // BASE_OBJECT::kMaxNameNumber and then from 1; empty when every one is taken. Default: each
    // name is looked up in turn.
    virtual std::string FirstFreeDevName(const std::string& base, int first);
    // Gives the developer object a new name (through its owner model). Default: the owner's
    // name is set directly.
    virtual void RenameDevObject(BASE_OBJECT* object, const char* name);
    // Gives the scene object the next scene-object id and this location as owner; the location
    // owns it from then on (a default location keeps nothing).
    virtual void AddSceneObject(SceneObject* /*object*/) {}
    // Removes the scene object of that id, deleting it when asked; false when none has it.
    virtual bool RemoveSceneObject(std::int32_t /*id*/, bool /*destroy*/) { return false; }
    // Whether the object was removed while the engine is busy and waits to be deleted: it is in
    // no list any more, and nothing may place or activate it again.
    virtual bool IsRemoved(const void* /*object*/) const { return false; }
    // Takes a scene object off the location (editor holds, bridge marks, lists), deleting it
    // when asked. Default: the object is detached and, when asked, deleted.
    virtual void DetachSceneObject(SceneObject* object, bool destroy);
    virtual void SortSceneObjectsByName() {}
    // The game object of that registry id, or null.
    virtual Object* FindGameObject(std::int32_t /*id*/) { return nullptr; }

    // ---------------------------------------------------------------- cells and clusters
    virtual void LinkSceneObjectToCells(SceneObject* /*object*/, float /*minX*/, float /*minZ*/, float /*maxX*/,
                                        float /*maxZ*/)
    {}
    virtual void UnlinkSceneObjectFromCells(SceneObject* object);
    virtual void LinkSceneObjectToClusters(SceneObject* /*object*/, const Vector3& /*boxMin*/,
                                           const Vector3& /*boxMax*/)
    {}
    virtual void UnlinkSceneObjectFromClusters(SceneObject* object);
    // The cell's walk mask becomes the AND of the masks of the walk-restricting objects on it.
    virtual void UpdateCellWalkMask(LocationCell* /*cell*/) {}

    // ---------------------------------------------------------------- half-step grid
    // The node nearest to (x, z); false when outside the grid.
    virtual bool GridNodeAt(float /*x*/, float /*z*/, int& /*column*/, int& /*row*/) const { return false; }
    // The world position of a node.
    virtual Vector3 GridNodePosition(int /*column*/, int /*row*/) const { return Vector3(); }
    virtual void MarkBridgeOnGrid(SceneObject* /*object*/, int /*nodeIndex*/, bool /*flag*/, GridNodeList* /*list*/) {}
    virtual void UnmarkBridgeOnGrid(SceneObject* /*object*/) {}
    // The terrain height under (x, z).
    virtual float SurfaceHeightAt(float /*x*/, float /*z*/) const { return 0.0f; }

    // ---------------------------------------------------------------- picking and shadows
    // The object of the list whose ray test the segment hits (see SceneObject::IntersectRay);
    // with hit given the nearest one closer than *distance (lowered to its distance).
    // Default: exactly that, without the visibility test.
    virtual SceneObject* PickObject(const std::vector<SceneObject*>& objects, const Vector3& start, const Vector3& end,
                                    Vector3* hit, float* distance, bool requirePickable, bool shadowMode,
                                    const SceneObject* owner);
    // Whether the segment from the point 100000 units towards the light hits the ground.
    virtual bool GroundShadowTest(const Vector3& /*point*/) const { return false; }

    // ---------------------------------------------------------------- actors
    // The actors of the type mask whose x and z lie within halfSize of the point take the damage
    // (when not 0) and hear the point with the hearing factor. Default: no actors.
    virtual void AlertActorsNear(const Vector3& /*point*/, float /*halfSize*/, std::uint32_t /*typeMask*/,
                                 float /*hearing*/, float /*damage*/)
    {}

    // ---------------------------------------------------------------- bridges
    virtual int BridgeSelectionState(const Bridge* /*bridge*/) const { return 0; }
    virtual void RotateBridge(Bridge* /*bridge*/, int /*quarterTurns*/, int /*sign*/) {}
    virtual SceneObject* BridgeHead(const Bridge* /*bridge*/) const { return nullptr; }
    virtual SceneObject* BridgeRoof(const Bridge* /*bridge*/) const { return nullptr; }
    virtual void AddBridge(Bridge* /*bridge*/) {}

    // ---------------------------------------------------------------- entries of location and group files
    // Reads one "obj" entry. Default: ReadSceneObjectEntry with this location.
    virtual std::unique_ptr<SceneObject> ReadObjectEntry(const ParconNode& entry, Stream* lighting,
                                                         std::vector<SceneObject*>& objectsRead,
                                                         std::vector<BASE_OBJECT*>& devObjects,
                                                         const SceneStateLookup* states);
    // Reads one "brid" entry against the objects read so far; null when it cannot be built.
    virtual Bridge* ReadBridgeEntry(const ParconNode& /*entry*/, const std::vector<SceneObject*>& /*objects*/)
    {
        return nullptr;
    }
    // Deletes a bridge ReadBridgeEntry gave that is not to be added after all; its parts stay
    // (the reader of the file owns and discards them).
    virtual void DiscardBridge(Bridge* /*bridge*/) {}
    // Writes one "obj" entry. Default: WriteSceneObjectEntry.
    virtual void WriteObjectEntry(Stream& file, SceneObject& object, Stream* lighting);
    virtual void WriteBridgeEntry(Stream& /*file*/, const Bridge* /*bridge*/, bool /*withPillars*/) {}
};
