/*
 * Implements the base of the objects a location registers: the script methods, the links to the
 * location's sectors and cells, copying, and the id line of the saved object list. The script
 * functions receive a plain Object, cast it to GameObject and work through its virtual methods or
 * its registry, so derived classes decide what a new position means. Their table is filled by
 * RegisterScriptMethods and shared by all instances. Unlinking goes through the location first and
 * then resets the object's own lists.
 */
#include "objects/GameObject.h"

#include <cstdio>
#include <cstring>

#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "location/Location.h"
#include "location/LocationLinks.h"
#include "objects/ObjectRegistry.h"
#include "scene/BaseObject.h"

namespace {

// Null until RegisterScriptMethods has run; until then FindScriptMethod goes straight to Object.
ScriptClassMethods* gameObjectMethods = nullptr;

// The cast is unchecked, so the methods below may be called only on objects that really are
// GameObjects.
GameObject& Self(Object* object) { return *static_cast<GameObject*>(object); }

// ---------------------------------------------------------------- script methods

int Hide(Object* o, ScriptValueList& params, ScriptValueList&)
{
    // A tag is taken only from a string parameter; with the parameter left out the registry gets a
    // null tag.
    GameObject& self = Self(o);
    const char* tag = ScriptMethodRegistry::GetType(params, 0) == kScriptString
                          ? ScriptMethodRegistry::GetString(params, 0)
                          : nullptr;
    if (self.registry) self.registry->Hide(&self, tag);
    return 1;
}

int Reveal(Object* o, ScriptValueList&, ScriptValueList&)
{
    GameObject& self = Self(o);
    if (self.registry) self.registry->Reveal(&self);
    return 1;
}

int Place(Object* o, ScriptValueList& params, ScriptValueList&)
{
    GameObject& self = Self(o);
    // The type is tested first because the vector is dereferenced at once; anything else is taken
    // as a point name.
    if (ScriptMethodRegistry::GetType(params, 0) == kScriptVector) {
        self.SetPosition(*ScriptMethodRegistry::GetVector(params, 0));
        return 1;
    }
    Vector3 at;
    if (!FindPointPosition(self, ScriptMethodRegistry::GetString(params, 0), at)) return 0;
    self.SetPosition(at);
    return 1;
}

int Move(Object* o, ScriptValueList& params, ScriptValueList&)
{
    if (const Vector3* by = ScriptMethodRegistry::GetVector(params, 0)) Self(o).MoveBy(*by);
    return 1;
}

int Pos(Object* o, ScriptValueList&, ScriptValueList& results)
{
    ScriptMethodRegistry::SetVector(results, 0, Self(o).Position());
    return 1;
}

int Capacity(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    GameObject& self = Self(o);
    // The new value is stored before the answer is written, so a call with 5 answers 5 and a call
    // without a parameter just reads the current capacity.
    if (ScriptMethodRegistry::GetType(params, 0) == kScriptInt) self.capacity = ScriptMethodRegistry::GetInt(params, 0);
    ScriptMethodRegistry::SetInt(results, 0, self.capacity);
    return 1;
}

int Active(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    GameObject& self = Self(o);
    if (ScriptMethodRegistry::GetType(params, 0) == kScriptInt)
        self.active = ScriptMethodRegistry::GetInt(params, 0) != 0;
    // The result is written only for an active object; for an inactive one the result list stays
    // untouched.
    if (self.active) ScriptMethodRegistry::SetInt(results, 0, 1);
    return 1;
}

int IsType(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    // One shared bit is enough, so an object answers 1 for each of its classes and not just for
    // the most derived one. Without a match no result is written.
    if (GetTypeBit(ScriptMethodRegistry::GetString(params, 0)) & Self(o).typeMask)
        ScriptMethodRegistry::SetInt(results, 0, 1);
    return 1;
}

// Declares a parameter that may be left out. The alternative must come right after the parameter
// it belongs to.
void AddOptional(ScriptMethodRegistry& r, std::uint16_t type)
{
    r.AddParam(type, nullptr);
    r.AddParamAlternative(kScriptNone, nullptr);
}

} // namespace

bool FindPointPosition(const GameObject& self, const char* name, Vector3& out)
{
    // The output is written only on success, so a caller's vector keeps its value after every
    // false answer.
    if (!name || IsSpecialTargetName(name)) return false;
    if (!self.owner) return false;
    const BASE_OBJECT* point = self.owner->FindDevObjectByName(name);
    if (!point || !point->HasType(BASE_OBJECT::kPoint)) return false;
    out = point->GetPosition();
    return true;
}

// ---------------------------------------------------------------- type names

const char* GetTypeName(std::uint32_t mask)
{
    // WEAPON comes before ARMOUR and HI_TECH although its bit is lower: a weapon that is also
    // armour is named a weapon.
    // clang-format off
    static const struct {
        const char* name;
        std::uint32_t bit;
    } kRows[] = {
        {"MISSILE", kTypeMissile}, {"HERO", kTypeHero}, {"NPC", kTypeNpc}, {"ENEMY", kTypeEnemy},
        {"ACTOR", kTypeActor}, {"MOVINGOBJECT", kTypeMovingObject}, {"MINE", kTypeMine},
        {"CHEST", kTypeChest}, {"TO_DESTROY", kTypeToDestroy}, {"WEAPON", kTypeWeapon},
        {"ARMOUR", kTypeArmour}, {"HI_TECH", kTypeHiTech}, {"ITEM", kTypeItem}, {"OBJECT3D", kTypeObject3D},
    };
    // clang-format on
    const std::uint32_t low = mask & 0xFFFFu;
    // The first matching row wins, so the order of the rows matters: a mask with both the ENEMY
    // and the ACTOR bit is named ENEMY because that row comes earlier.
    for (const auto& row : kRows)
        if (low & row.bit) return row.name;
    return nullptr;
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject() = default;

GameObject::~GameObject()
{
    // The qualified call runs this class's version; the derived parts are already destroyed here,
    // and the virtual Unlink inside it also resolves to GameObject's.
    GameObject::Free();
    cells.clear();
}

void GameObject::Free()
{
    // Comes before the loaded test, so an object that was never loaded still leaves the sectors
    // and cells that list it.
    Unlink();
    if (!loaded_) return;
    hideTag.reset();
    Object::Free();
}

std::unique_ptr<WorldObject> GameObject::Clone() const
{
    auto copy = std::make_unique<GameObject>();
    copy->CopyFrom(*this);
    return copy;
}

void GameObject::CopyFrom(const WorldObject& other)
{
    Object::CopyFrom(other);
    // A source that is no GameObject hands over just its Object part, and the fields of this class
    // keep their values.
    if (const auto* o = dynamic_cast<const GameObject*>(&other)) CopyPart(*o);
}

void GameObject::CopyPart(const GameObject& other)
{
    // The copy is in no registry yet. Taking over the slot, name entry or list places would make
    // it claim positions that belong to the original.
    registry = nullptr;
    registrySlot = -1;
    nameEntry = nullptr;
    object3DIndex = -1;
    actorIndex = -1;
    hidden = 0;
    hideTag.reset();
    renderLast = other.renderLast;
    transparentToZBuffer = other.transparentToZBuffer;
    capacity = other.capacity;
}

bool GameObject::ReadKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return false;
    if (std::strcmp(key, "renderLast") == 0) {
        renderLast = record.NextInt() != 0;
    } else if (std::strcmp(key, "transparentToZBuffer") == 0) {
        transparentToZBuffer = record.NextInt() != 0;
    } else {
        return Object::ReadKeyword(record);
    }
    return true;
}

ScriptMethod* GameObject::FindScriptMethod(const char* name)
{
    // The own table is searched first, so a method here hides one of the same name in Object.
    if (gameObjectMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(gameObjectMethods, name)) return m;
    return Object::FindScriptMethod(name);
}

void GameObject::FillView(Object3DView& view)
{
    view.object = this;
    view.position = Position();
    view.inView = IsInView();
    view.typeFlags = typeMask;
}

void GameObject::Unlink()
{
    // Only an object that is listed touches its location: after ForgetLocationLinks (the location
    // being freed) the location may already be gone.
    if (location_ && (sectorCount > 0 || !cells.empty())) {
        location_->UnlinkGameObjectFromSectors(this, sectors, &sectorCount);
        location_->UnlinkGameObjectFromCells(this, cells);
    }
    ForgetLocationLinks();
}

void GameObject::SetHidden(bool flag)
{
    // Stored before the notification, so an override of OnVisibilityChanged already reads the new
    // state. The hide tag is not touched.
    hidden = flag ? 1 : 0;
    OnVisibilityChanged();
}

void GameObject::MoveBy(const Vector3& offset)
{
    Vector3 p;
    GetPosition(p);
    SetPosition(Vector3(p.x + offset.x, p.y + offset.y, p.z + offset.z));
}

void GameObject::WriteState(std::string& out) const
{
    // The longest line, with the id -2147483648, takes 18 characters and the terminator, so it
    // fits.
    char line[32];
    std::snprintf(line, sizeof line, " (id %d)\n", static_cast<int>(scriptId));
    out += line;
}

bool GameObject::ReadStateKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key || std::strcmp(key, "id") != 0) return false;
    // Both ids are set to the same number; WriteState writes scriptId, so that is the value that
    // comes back.
    scriptId = record.NextInt();
    id = scriptId;
    return true;
}

void GameObject::ForgetLocationLinks()
{
    for (ObjectSector*& sector : sectors) sector = nullptr;
    sectorCount = 0;
    // Clearing alone keeps the vector's storage; the next call asks for it to be released too.
    cells.clear();
    cells.shrink_to_fit();
}

void GameObject::SetLocation(Location* location)
{
    // Both pointers must change together: Unlink works through location_, while FindPointPosition
    // looks up points through owner.
    location_ = location;
    owner = location;
}

void GameObject::SetHideTag(const char* tag)
{
    // An empty tag is still a tag: HideTag then answers an empty text, and null only after a
    // reset.
    if (tag)
        hideTag = std::string(tag);
    else
        hideTag.reset();
}

void GameObject::RegisterScriptMethods(ScriptMethodRegistry& r)
{
    // The order of calls is the declaration: parameters, alternatives and results name no method
    // and so belong to the one added last. Moving a line changes another method's signature.
    // Sorting comes at the end, when every method is in the table.
    gameObjectMethods = r.BeginClass();
    gameObjectMethods->className = "GameObject";
    r.AddMethod("hide", Hide);
    AddOptional(r, kScriptString);
    r.AddMethod("reveal", Reveal);
    r.AddMethod("place", Place);
    r.AddParam(kScriptVector, nullptr);
    r.AddParamAlternative(kScriptString, nullptr);
    r.AddParam(kScriptInt, ScriptMethodRegistry::NewIntValue(0));
    r.AddParam(kScriptInt, ScriptMethodRegistry::NewIntValue(1));
    r.AddMethod("move", Move);
    r.AddParam(kScriptVector, nullptr);
    r.AddMethod("pos", Pos);
    r.AddResult(kScriptVector);
    r.AddMethod("capacity", Capacity);
    AddOptional(r, kScriptInt);
    r.AddResult(kScriptInt);
    r.AddMethod("active", Active);
    AddOptional(r, kScriptInt);
    r.AddResult(kScriptInt);
    r.AddMethod("isType", IsType);
    r.AddParam(kScriptString, nullptr);
    r.AddResult(kScriptInt);
    ScriptMethodRegistry::SortClass(gameObjectMethods);
}

void GameObject::InstallScriptMethods()
{
    // Hands over the function alone; the table is filled when the registrar is called.
    ScriptMethodRegistry::SetRegistrar(ScriptClassId::GameObject, RegisterScriptMethods);
}

ScriptClassMethods* GameObject::ScriptMethods() { return gameObjectMethods; }
