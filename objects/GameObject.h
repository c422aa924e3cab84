// `GameObject`: every script-visible object that lives in a location's object registry (type
// string "GameObject", class bit 0). It extends the scene's `Object` with the links the object
// needs inside its location: the registry that holds it (slot, name entry, places in the OBJECT3D
// and ACTOR lists), the location sectors and cells it is listed in, its hidden state and tag, and
// the base script methods (hide, reveal, place, move, pos, capacity, active, isType).
//
// The chain is Object -> GameObject -> Object3D -> ToDestroy -> MovingObject. Each constructor ORs
// its own class bit into `typeMask` (the class bits the area triggers and type lookups test)
// after its base ran, so an object carries the bits of all its
// classes; GetClassBit answers only the bit of the most derived class.
//
// Ownership: the object owns its hide tag and its cell list. The registry (ObjectRegistry) holds
// it and deletes it on removal; the location holds plain references in its sectors and cells,
// which Unlink (or the registry's ForgetLocationLinks while the location is being freed) clears.
//
// Failures: `place` with a point name that is not a point of the owning location fails (0) and
// moves nothing; hide and reveal of an object in no registry do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/math/Matrix.h"
#include "location/GameObjectFacts.h"
#include "scene/Object.h"
#include "scene/ObjectState.h"

class Location;
class LocationCell;
class ObjectRegistry;
struct ObjectNameEntry;
struct Object3DView;
class ObjectSector;
class ParconCursor;
class GameObject;

// The type name of the first row of the type-name table whose bit is in the low 16 bits of mask
// (MISSILE, HERO, NPC, ENEMY, ACTOR, MOVINGOBJECT, MINE, CHEST, TO_DESTROY, WEAPON, ARMOUR,
// HI_TECH, ITEM, OBJECT3D in that order), or null when none matches (the hologram bit has no
// name). GetTypeBit (location/GameObjectFacts.h) is its inverse over the same rows.
const char* GetTypeName(std::uint32_t mask);

// The position a point name stands for: the POINT developer object of that name in the object's
// location. Names the movement code treats as special, and names no point has, give none (false).
bool FindPointPosition(const GameObject& self, const char* name, Vector3& out);

// The saved state of one game object, as the save code keeps it (the plain dynamic record). The
// base record knows the definition file the object is made from; the classes that save more
// derive from it. Written after the id line: (file "<definitionFile>"), always, quoted; a record
// without a file writes an empty name and cannot make its object again.
struct GameObjectState : ObjectState {
    GameObjectState() : ObjectState(kDynamicFlag) {}

    // Null leaves no file; any other name is copied.
    void SetFile(const char* name) { definitionFile = name ? name : ""; }

    void Write(std::string& out, int indent) const override;
    bool ReadKey(ParconCursor& key) override;

    std::string definitionFile; // "file"
    // Set when a script had hid the object (its hide tag, empty without one): it comes back
    // hidden. Written as "(hidden "tag")" only then; readers that do not know the key skip it.
    std::optional<std::string> hidden;
    // The object made from this record by ObjectRegistry::CreateAllFromStates (not owned).
    class GameObject* object = nullptr;
};

using DynamicObjectState = GameObjectState;

// Every game object starts on a cache line: the frame pass reads a fixed few lines of each (see
// PrefetchFrame), and an object placed anywhere else would spread the same fields over more.
class alignas(64) GameObject : public Object {
public:
    static constexpr int kMaxSectors = 9;

    GameObject();
    ~GameObject() override;

    // ---------------------------------------------------------------- WorldObject / Object
    void Free() override;
    std::unique_ptr<WorldObject> Clone() const override;
    void CopyFrom(const WorldObject& other) override;
    const char* GetClassName() const override { return "GameObject"; }
    // renderLast and transparentToZBuffer (each with a required integer); others go to Object.
    bool ReadKeyword(ParconCursor& record) override;
    // GameObject's own method table, then Object's.
    ScriptMethod* FindScriptMethod(const char* name) override;

    // ---------------------------------------------------------------- GameObject
    // Takes the object out of its location's sectors and cells (the owning location stays set).
    virtual void Unlink();
    virtual std::uint32_t GetClassBit() const { return 0; }
    // Stores the flag, then OnVisibilityChanged.
    virtual void SetHidden(bool flag);
    virtual void GetPosition(Vector3& out) const { out = Vector3(); }
    virtual void SetPosition(const Vector3& /*position*/) {}
    // SetPosition(GetPosition + offset).
    virtual void MoveBy(const Vector3& offset);
    virtual void OnVisibilityChanged() {}
    virtual void ReservedA() {}
    // Appends the object-list lines of the object's classes (" (id N)\n" for GameObject).
    virtual void WriteState(std::string& out) const;
    // One object-list keyword list (the cursor at its name); true when a class took the key.
    virtual bool ReadStateKeyword(ParconCursor& record);
    virtual void LinkToSectors() {}
    virtual bool IsFlying() const { return false; }
    // Clears the sector and cell links without touching the location (it is being freed).
    virtual void ForgetLocationLinks();
    virtual void RefreshState(const char* /*locationName*/) { RefreshTalkTopics(); }
    virtual void ClearAttachedFx() {}
    virtual void OnLocationLeave() {}
    virtual void OnLocationEnter() {}
    virtual bool RefreshTalkTopics() { return false; }
    virtual void OnAddedToLocation() {}
    virtual void OnRemovedFromLocation() {}
    // Stores the owning location (null: none).
    virtual void SetLocation(Location* location);
    virtual std::unique_ptr<GameObjectState> CreateStateRecord() const { return nullptr; }
    virtual void SaveState(GameObjectState& /*record*/) const {}
    virtual void RestoreState(const GameObjectState& /*record*/) {}
    virtual void ResolveStateLinks(GameObjectState& /*record*/,
                                   const std::vector<std::unique_ptr<GameObjectState>>& /*records*/)
    {}

    // What the registry's picking, counting and frame lists ask of every object; Object3D and the
    // classes above it answer for real. A segment test updates hit and nearest only for a hit
    // nearer than nearest holds, and then answers true.
    virtual bool IsInView() const { return false; }
    virtual bool IntersectSegment(const Vector3& /*from*/, const Vector3& /*to*/, Vector3& /*hit*/, float& /*nearest*/)
    {
        return false;
    }
    virtual bool IsLiving() const { return true; }
    // Fills the location's view of the object: the object, its position and type flags here.
    virtual void FillView(Object3DView& view);

    // A convenience for callers that want the position as a value.
    Vector3 Position() const
    {
        Vector3 p;
        GetPosition(p);
        return p;
    }
    Location* GetLocation() const { return location_; }
    // Starts loading what a frame pass reads of the object first: its first two lines (the
    // virtual table pointer, the id, the remove flag, the screen rectangle) and the location
    // links onward, where the derived classes keep their per-frame fields (nine lines from the
    // hidden flag's). A pass over many objects calls it for the next one while it updates this
    // one, and so waits less for memory.
    void PrefetchFrame() const
    {
        const char* p = reinterpret_cast<const char*>(this);
        for (int line = 0; line < 2; ++line) __builtin_prefetch(p + 64 * line);
        const char* links = reinterpret_cast<const char*>(&hidden);
        for (int line = 0; line < 9; ++line) __builtin_prefetch(links + 64 * line);
    }
    bool IsHidden() const { return hidden != 0; }
    const char* HideTag() const { return hideTag ? hideTag->c_str() : nullptr; }
    void SetHideTag(const char* tag);
    // Copies GameObject's own part: the registry links, hidden state and tag start fresh;
    // renderLast, transparentToZBuffer and capacity are copied.
    void CopyPart(const GameObject& other);

    // Fills the method registry's table of GameObject (registrar of ScriptClassId::GameObject).
    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    static void InstallScriptMethods();
    // The table filled by RegisterScriptMethods (null before), for derived classes' lookups.
    static ScriptClassMethods* ScriptMethods();

    // ---------------------------------------------------------------- registry links
    ObjectRegistry* registry = nullptr;   // the registry holding the object (set by Add)
    std::int32_t registrySlot = -1;       // its slot in that registry
    ObjectNameEntry* nameEntry = nullptr; // its entry in the visible or hidden name list
    std::int32_t object3DIndex = -1;
    std::int32_t actorIndex = -1;

    std::optional<std::string> hideTag;
    std::int32_t capacity = 0;

    // ---------------------------------------------------------------- location links
    // The sector list is read only when the links change; what follows it is read by every
    // object's frame pass, kept last, on the line of the location and next to the fields of the
    // derived classes' own per-frame blocks.
    ObjectSector* sectors[kMaxSectors] = {};
    std::vector<LocationCell*> cells;
    bool visibleForMissiles = true;
    bool renderLast = false;
    bool transparentToZBuffer = true;
    bool active = false;
    std::int16_t hidden = 0;
    std::uint8_t sectorCount = 0;

private:
    Location* location_ = nullptr;
};
