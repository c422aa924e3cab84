// Developer objects: the invisible markers a level designer places with the location editor
// (named points, sound, effect and light emitters, trigger areas with their corners, teleports,
// mouse-action boxes, path cleaners). Each is a small record of the family `BASE_OBJECT`; what
// the editor and the player see of it is its owner, a `DEV_MODEL` (a scene model showing a marker
// mesh at the object's place), which forwards most of its operations to it. The name, position
// and direction of a developer object are its owner's.
//
// Ownership: the owner model owns its developer object (a model is owned by its location's
// scene-object list); the location's developer-object list only refers to it. A developer object
// is deleted by deleting its owner model (DestroyDevObject); one without an owner is deleted
// directly. Its `ownerModel` and `location` pointers are not owned.
//
// Developer-object keys of a location or group file are the lines of the " (devObj <class>"
// block that the owner model writes after its own properties; the base keys are (id n) and
// (name text); the classes add their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Matrix.h"
#include "scene/SceneLocation.h"
#include "scene/SceneObjectState.h"

class DEV_MODEL;
class ParconCursor;
class ParconNode;
class SceneObject;
class Stream;

class BASE_OBJECT {
public:
    // Type bits of the concrete classes.
    enum : std::uint32_t {
        kPoint = 0x1,
        kSoundPoint = 0x2,
        kLightPoint = 0x4,
        kArea = 0x8,
        kAreaPoint = 0x10,
        kTeleport = 0x20,
        kMouseAction = 0x40,
        kFxPoint = 0x80,
        kPathCleaner = 0x100,
    };
    // Highest number an automatic name takes.
    static constexpr int kMaxNameNumber = 99998;
    // Longest automatic name, and longest prefix of one.
    static constexpr std::size_t kMaxAutoName = 35;
    static constexpr std::size_t kMaxPrefix = 31;

    BASE_OBJECT();
    virtual ~BASE_OBJECT();
    BASE_OBJECT(const BASE_OBJECT&) = delete;
    BASE_OBJECT& operator=(const BASE_OBJECT&) = delete;

    // Reads every key list of a "devObj" block (ReadProperty for each list).
    virtual void ReadProperties(const ParconNode& block);
    // Gives the object a new owner model showing the mesh file (the previous one is deleted);
    // with a location, the model joins its scene objects (which own it); without one the new
    // model belongs to the caller. An object without an owner must be owned by nobody when it
    // is attached (release it first): the new model takes it.
    virtual void AttachToLocation(const char* modelFile);
    virtual void Update() {}
    // Draws the object instead of its owner's mesh; false lets the owner draw its mesh.
    virtual bool Render(int /*pass*/, std::uint32_t /*tint*/) { return false; }
    virtual void BeforeRender(int /*pass*/, std::uint32_t /*tint*/) {}
    // The editor label: the name at the owner's screen position, while the owner is selected or
    // "alt" is held.
    virtual void RenderOverlay();
    virtual void UpdateFrame() {}
    virtual void RenderShape() {}
    // A new object of the same class, then CopyFrom.
    virtual std::unique_ptr<BASE_OBJECT> Clone() const;
    virtual void CopyFrom(const BASE_OBJECT& other) { typeBits = other.typeBits; }
    // Renames the owner model (nothing without one).
    virtual void SetName(const char* name);
    // The owner model's name, or null.
    const char* GetName() const;
    Vector3 GetPosition() const;
    void SetPosition(const Vector3& position);
    Vector3 GetDirection() const;
    bool IsVisible() const;
    // The first free name prefix + n for n = first .. 99998 (then from 1) in the location;
    // without a location the bare prefix. Names are kept within 35 characters.
    void MakeUniqueName(const char* prefix, int first);
    virtual void AutoName() { MakeUniqueName(NamePrefix(), 1); }
    // A unique name for an editor copy derived from the current one.
    void RenameCopy();
    // Calls the class's property callback with the developer id and the name.
    virtual void EditProperties();
    virtual void OnMoved() {}
    virtual void OnTurned() {}
    virtual void WriteProperties(Stream& file);
    // One key list (the cursor at its key); false for keys the class does not read.
    virtual bool ReadProperty(ParconCursor& record);
    virtual const char* GetClassName() const { return "BASE_OBJECT"; }
    virtual const char* NamePrefix() const { return "object_"; }
    // The script function the editor's property command calls; null for none.
    virtual const char* PropertyCallback() const { return "C_DevObjProperties"; }
    virtual void Detach() {}
    virtual SceneObject* GetSelectionRoot();
    virtual void CollectLinkedObjects(std::vector<SceneObject*>& /*list*/) {}
    virtual int GetSelectionState() const;
    virtual bool ClearsGroundPath() const { return false; }
    virtual bool ClearsBridgePath() const { return false; }
    virtual bool PlacesFreely() const { return true; }
    virtual bool AcceptGridNode(int /*x*/, int /*z*/, GridNodeList* /*list*/, bool /*a*/, bool /*b*/) { return true; }
    virtual std::unique_ptr<SceneObjectState> CreateStateRecord() { return nullptr; }
    virtual void SaveState(SceneObjectState& /*record*/) {}
    virtual void RestoreState(const SceneObjectState& /*record*/) {}
    virtual void ResetRuntime() {}
    virtual void Activate(int /*value*/, bool /*restoring*/) {}

    bool HasType(std::uint32_t bits) const { return (typeBits & bits) != 0; }

    std::int32_t devId = 0;
    DEV_MODEL* ownerModel = nullptr;
    std::uint32_t typeBits = 0;
    SceneLocation* location = nullptr;

protected:
    // A new object of this object's class (Clone's first step).
    virtual std::unique_ptr<BASE_OBJECT> NewSame() const { return std::make_unique<BASE_OBJECT>(); }
};

// A new developer object for a class name (exact compare: BASE_OBJECT, POINT, SOUND_POINT,
// LIGHT_POINT, AREA, AREA_POINT, TELEPORT, MOUSE_ACTION, FX_POINT, PATH_CLEANER); null for any
// other.
std::unique_ptr<BASE_OBJECT> CreateDevObject(const char* className);

// The automatic name number n gives with the prefix base: base (cut so that the whole stays
// within BASE_OBJECT::kMaxAutoName characters) followed by n.
std::string DevObjectName(const std::string& base, int n);

// Deletes a developer object: through its owner model (taken off its location, or deleted
// directly when no location holds it), or directly when it has no owner.
void DestroyDevObject(BASE_OBJECT* object);
