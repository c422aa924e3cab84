// `SceneObject`: the base of everything a location file places besides terrain (models and their
// variants, the developer models, terrain effects). It adds to WorldObject what the location
// needs to manage placed things: a name, placement offsets and an upward tilt, a world box with
// centre, radius and ground shadow footprint, registration in the location's clusters and cells,
// walking restrictions, fading while the object hides the followed actor, editor selection and
// groups, the property lines of location files, and the saved state of static objects.
// SceneObject keeps no position, direction or scale itself: derived classes hold them.
//
// Also here: the scene-object factory (CreateSceneObject by type string), the reader and writer
// of one "obj" entry of a location or group file, and the shadow footprint.
//
// Ownership: the location owns its scene objects; an object points to its group (see
// ObjectGroup) and to its owner location without owning either, except that an object that
// leaves a group as its last member deletes the group.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/SceneLocation.h"
#include "scene/SceneObjectState.h"
#include "scene/WorldObject.h"

class ObjectGroup;
class ParconCursor;
class ParconNode;
class Stream;
class BASE_OBJECT;
class LIGHT_POINT;

// What a property reader is given besides its record: the objects read so far from the same
// file, and the developer objects created while reading (their owners' "devObj" blocks).
struct EntryReadContext {
    std::vector<SceneObject*>* objects = nullptr;
    std::vector<BASE_OBJECT*>* devObjects = nullptr;
};

class SceneObject : public WorldObject {
public:
    // Class bits.
    enum : std::uint32_t {
        kClassModel = 0x1,
        kClassExtendedModel = 0x2,
        kClassBridgeModel = 0x4,
        kClassCameraModel = 0x8,
        kClassDevModel = 0x10,
        kClassSwitchable = 0x10000,
    };
    static constexpr float kMaxAngUp = 89.99f;
    static constexpr std::uint8_t kFadeStep = 20;

    SceneObject();
    ~SceneObject() override;

    // ---------------------------------------------------------------- WorldObject
    // Calls the script function C_ObjProperties with the id and the name (nil without one).
    void EditProperties() override;
    bool IsTransparent() const override { return transparentNow; }
    // Frees the cluster and cell lists without the location, forgets the owner and deletes the
    // group (whose members are released).
    void Detach() override;
    // 1 when the owner's editor has this object selected or box-selected; 2 when the selected
    // object is in the same group; else 0.
    int GetSelectionState() const override;

    // ---------------------------------------------------------------- scene-object operations
    // Leaves the group, unlinks from the location (or frees the lists), releases the marker
    // texture and frees the name.
    virtual void Cleanup();
    virtual std::unique_ptr<SceneObject> Duplicate() const;
    virtual void Assign(const SceneObject& other) { CopyProperties(other); }
    virtual void CopyProperties(const SceneObject& other);
    virtual void AfterCopy() {}
    virtual bool IsInView() { return false; }
    // visible := IsInView.
    virtual bool UpdateVisibility();
    virtual void SetPosition(const Vector3& /*position*/) {}
    virtual void OnMoved() {}
    // SetPosition at the point plus the move offsets; a group follows.
    virtual void PlaceAt(const Vector3& point);
    // The segment against the object; boxFlag asks for a box-only test (honour: only for objects
    // whose shadow-from-box flag is set); distance (may be null) is the nearest hit so far.
    virtual bool IntersectRay(const Vector3& /*start*/, const Vector3& /*end*/, Vector3* /*hit*/, bool /*boxFlag*/,
                              bool /*honour*/, float* /*distance*/)
    {
        return false;
    }
    // The editor's rotation keys (see MODEL); returns the angle turned.
    virtual float RotateStep(int /*keys*/) { return 0.0f; }
    virtual void Rotate(float /*angle*/) {}
    virtual void SetScale(const Vector3& /*scale*/) {}
    virtual void SetDirection(const Vector3& /*direction*/) {}
    // The horizontal heading of the direction tilted up by _angUp.
    virtual void UpdateDirection();
    // Clamps to -89.99..89.99, stores it and updates the direction.
    virtual void SetAngUp(float angle);
    virtual Vector3 GetPosition() const { return Vector3(); }
    virtual Vector3 GetDirection() const { return Vector3(1.0f, 0.0f, 0.0f); }
    virtual Vector3 GetScale() const { return Vector3(1.0f, 1.0f, 1.0f); }
    // The distance from the owner's camera to the object's ground point.
    virtual void UpdateCameraDistance();
    virtual void SetHidden(bool hide);
    virtual bool AcceptGridNode(int /*x*/, int /*z*/, GridNodeList* /*list*/, bool /*freeFlag*/, bool /*fillFlag*/)
    {
        return true;
    }
    virtual void ScaleStep(int /*keys*/) {}
    // Bakes the static light, with shadows of the listed objects (may be null).
    virtual void ComputeLighting(const std::vector<SceneObject*>* /*objects*/) {}
    virtual void AddPointLight(const LIGHT_POINT& /*light*/) {}
    virtual bool LoadLighting(Stream* /*file*/) { return true; }
    virtual void SaveLighting(Stream* /*file*/) {}
    virtual void OnTerrainLightChanged() {}
    virtual void MoveX(float distance);
    virtual void MoveY(float distance);
    virtual void MoveZ(float distance);
    virtual void ResetMove();
    // The property lines of the object's entry (see WriteSceneObjectEntry).
    virtual void WriteProperties(Stream& file);
    // One property record (the cursor at its name); false for keys the class does not read.
    virtual bool ReadProperty(ParconCursor& record, EntryReadContext& context);
    virtual const char* GetClassName() const { return "-"; }
    virtual std::string GetCreateArgument() const { return std::string(); }
    virtual bool ReadCreateArgument(ParconCursor& /*init*/) { return false; }
    virtual bool ClearsGroundPath() const { return false; }
    virtual bool ClearsBridgePath() const { return false; }
    virtual void OnFadeAlphaChanged() {}
    virtual void UpdateTransform() {}
    virtual bool GetBounds(Vector3& /*boxMin*/, Vector3& /*boxMax*/, Matrix43& /*transform*/) { return false; }
    virtual bool UpdateBounds();
    virtual void UpdateCells();
    virtual void FreeCells() { clusters.clear(); }
    virtual void AddWalkMaskBits(std::int32_t bits);
    virtual void ToggleWalkMaskBits(std::int32_t bits);
    // Stores a copy (nothing when equal; null or "" leave no name).
    virtual void SetName(const char* text);
    // Counts every change of any scene object's name, so that an index of names (the location's
    // developer objects) knows when a name changed without it being told.
    static std::uint64_t NameChanges();
    virtual void SetEditorMode(bool /*on*/) {}
    virtual void UpdateGroupCells();
    virtual bool IsGroupConsistent() const;
    virtual SceneObject* GetSelectionRoot() { return this; }
    virtual void CollectLinkedObjects(std::vector<SceneObject*>& /*list*/) {}
    // Unless restoring: the direction, bounds and cells again with updates suspended (value).
    virtual void Activate(int value, int second, bool restoring);
    virtual void UpdateMapMarker() {}
    virtual bool HasSavedState() const { return walkRestriction || IsShown(); }
    virtual std::unique_ptr<SceneObjectState> CreateStateRecord();
    virtual void SaveState(SceneObjectState& record);
    virtual void RestoreState(const SceneObjectState& record);
    virtual void ClearSavedState();
    virtual void RefreshLight() {}
    virtual void ResetRuntime() {}
    virtual bool ShouldRemoveOutOfTerrain() const { return true; }

    // One fade step of the location's fade pass: the target is the force-alpha level while the
    // object hides the followed actor (and the level is not 255), else 255; the current alpha
    // moves by at most 20; the transparent-this-frame flag follows.
    void StepFade(bool hidesFollowedActor);

    const char* Name() const { return name_ ? name_->c_str() : nullptr; }
    bool HasClass(std::uint32_t bits) const { return (classBits & bits) != 0; }

    std::uint32_t classBits = 0;
    bool pickable = true;
    bool collides = false;
    bool hidden = false;
    float addY = 0.0f;
    float moveX = 0.0f;
    float moveY = 0.0f;
    float moveZ = 0.0f;
    bool alwaysTransparent = false;
    bool transparentNow = false;
    std::uint8_t fadeAlpha = 255;
    std::uint8_t fadeTarget = 255;
    bool visible = false;
    bool shownOnMap = false;
    float angUp = 0.0f;
    std::uint8_t forceAlpha = 34;
    bool shadowFromBox = false;
    float size = 12.0f;
    bool walkRestriction = false;
    std::int32_t walkMask = -1;
    bool placesFreely = false;
    bool editorScalable = true;
    Vector3 boxMin;
    Vector3 boxMax;
    Vector3 centre;
    float radius = 0.0f;
    bool updateSuspended = false;
    float shadowMinX = 0.0f, shadowMinZ = 0.0f, shadowMaxX = 0.0f, shadowMaxZ = 0.0f;
    std::vector<ObjectCluster*> clusters; // filled by the location
    std::vector<LocationCell*> cells;     // filled by the location
    ObjectGroup* group = nullptr;

    // The update-suspended flag held while the scope lives (a loader applying many changes).
    class SuspendUpdates {
    public:
        SuspendUpdates(SceneObject& o, bool on = true) : object_(o), old_(o.updateSuspended) { o.updateSuspended = on; }
        ~SuspendUpdates() { object_.updateSuspended = old_; }
        SuspendUpdates(const SuspendUpdates&) = delete;
        SuspendUpdates& operator=(const SuspendUpdates&) = delete;

    private:
        SceneObject& object_;
        bool old_;
    };

protected:
    void LeaveGroup();

private:
    std::optional<std::string> name_;
};

// A new scene object for a type string (exact compare): MODEL, EXTENDED_MODEL, BRIDGE_MODEL,
// DEV_MODEL, or a terrain effect through the terrain-effects port; null for anything else.
std::unique_ptr<SceneObject> CreateSceneObject(const char* type);

// Reads one "obj" entry of a location or group file: creates the object for its type string
// (owner: the location), applies its "init" list and its properties, sets the saved id, restores
// a saved state of that id when states are given and, with a lighting file, loads the object's
// lighting (developer models have none). Null when the type is unknown or the "init" list is
// refused. The object is appended to objectsRead; developer objects created go to devObjects.
std::unique_ptr<SceneObject> ReadSceneObjectEntry(SceneLocation* location, const ParconNode& entry, Stream* lighting,
                                                  std::vector<SceneObject*>& objectsRead,
                                                  std::vector<BASE_OBJECT*>& devObjects,
                                                  const SceneStateLookup* states);
// Whether an "obj" entry can be read without running out of values: it names a class, and each
// property line that every scene object takes ("_name", "_id", "pos", "dir", "scale" ...) holds
// all its values. False with the reason otherwise. The "init" list and the properties of
// particular classes are their own readers' to check.
bool CheckSceneObjectEntry(const ParconNode& entry, std::string* why);
// Writes one "obj" entry: the head line, the property lines, ")"; with a lighting file the
// object's lighting record goes there (not for developer models).
void WriteSceneObjectEntry(Stream& file, SceneObject& object, Stream* lighting);

// The ground rectangle covered by the box projected along the light direction down to height h.
void ShadowFootprint(const Vector3& boxMin, const Vector3& boxMax, float& minX, float& minZ, float& maxX, float& maxZ,
                     float height, const Vector3& light);
// The point where the line from a through b reaches height h; false when a and b are level.
bool SegmentAtHeight(Vector3& out, float height, const Vector3& a, const Vector3& b);

// printf into a std::string (the property lines of location files).
std::string FormatText(const char* format, ...) ENGINE_PRINTF(1, 2);
