/*
 * Implements what scene objects share: placement, world bounds, links to the location's cells and
 * clusters, group membership, fading, saved state and the text entries of location files. An entry
 * is read by creating the class it names, feeding it the property lines and then applying saved
 * state and lighting; writing produces the same layout. Placement data flows one way: direction,
 * then bounds, then cells, so a change of position or tilt reaches the location only when the
 * later steps run. Most calls into the location are skipped while `owner` is null.
 */
#include "scene/SceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/io/Stream.h"
#include "core/math/Geometry.h"
#include "core/text/Parcon.h"
#include "core/text/TextNumber.h"
#include "scene/BridgeModel.h"
#include "scene/DevModel.h"
#include "scene/ExtendedModel.h"
#include "scene/Model.h"
#include "scene/ObjectGroup.h"
#include "scene/ScriptEventHandler.h"
#include "scene/TerrainEffectsPort.h"

// Returns the formatted text at its full length, or an empty string when formatting fails. The
// first pass both fills the stack buffer and measures the text; n leaves out the terminator, so
// 2047 characters still fit and 2048 take the second pass.
std::string FormatText(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(n));
    // Long texts (a long mesh path) are formatted whole, never cut into a fixed buffer.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started again.
    va_start(args, format);
    std::vsnprintf(out.data(), out.size(), format, args);
    va_end(args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// ---------------------------------------------------------------- construction

SceneObject::SceneObject() { familyBits |= kFamilyScene; }

// Derived parts are already destroyed at this point, so only this class's cleanup can run.
SceneObject::~SceneObject() { SceneObject::Cleanup(); }

void SceneObject::LeaveGroup()
{
    // The pointer is copied first so the count can still be checked after Remove, whatever that
    // does to `group`. The member that leaves last deletes the group.
    ObjectGroup* g = group;
    if (!g) return;
    g->Remove(this);
    if (g->Count() == 0) delete g;
}

void SceneObject::Cleanup()
{
    // The group is left and the location unlinked while `owner` and the link lists are still
    // intact; clearing the lists first would leave the location nothing to go by. After Detach the
    // owner is null and the location is not called.
    LeaveGroup();
    if (owner) {
        owner->UnlinkSceneObjectFromCells(this);
        owner->UnlinkSceneObjectFromClusters(this);
    }
    cells.clear();
    clusters.clear();
    MapMarker::ReleaseTexture();
    name_.reset();
}

// ---------------------------------------------------------------- WorldObject

void SceneObject::EditProperties() { CallScriptFunctionNamed("C_ObjProperties", NumberTextArguments(id, Name())); }

void SceneObject::Detach()
{
    // Unlike Cleanup, this drops the links without telling the location, which must forget the
    // object on its own side. The whole group is dissolved, so the other members become ungrouped
    // too.
    cells.clear();
    clusters.clear();
    owner = nullptr;
    if (ObjectGroup* g = group) delete g; // releases every member, this one included
}

int SceneObject::GetSelectionState() const
{
    // 1 means selected directly or by the box, 2 means only another member of the same group is
    // selected, 0 means neither. The direct test comes first, so a selected member reports 1 and
    // not 2.
    if (!owner) return 0;
    const SceneObject* selected = owner->SelectedObject();
    if (selected == this || owner->BoxSelectionContains(this)) return 1;
    if (group && selected && selected->group == group) return 2;
    return 0;
}

// ---------------------------------------------------------------- copies

std::unique_ptr<SceneObject> SceneObject::Duplicate() const
{
    auto copy = std::make_unique<SceneObject>();
    copy->CopyProperties(*this);
    return copy;
}

// The copy takes over the id and owner as they are, but no call here registers it with the
// location. Position, direction, scale and group are not assigned in this body. AfterCopy comes
// last so that it finds the copied values in place.
void SceneObject::CopyProperties(const SceneObject& other)
{
    classBits = other.classBits;
    id = other.id;
    pickable = other.pickable;
    hidden = other.hidden;
    addY = other.addY;
    alwaysTransparent = other.alwaysTransparent;
    cameraDistance = other.cameraDistance;
    moveX = other.moveX;
    moveY = other.moveY;
    moveZ = other.moveZ;
    angUp = other.angUp;
    walkRestriction = other.walkRestriction;
    walkMask = other.walkMask;
    SetName(other.Name());
    editorScalable = other.editorScalable;
    owner = other.owner;
    AfterCopy();
}

// ---------------------------------------------------------------- placement

bool SceneObject::UpdateVisibility()
{
    visible = IsInView();
    return visible;
}

void SceneObject::PlaceAt(const Vector3& point)
{
    // The editor offsets are added on top of the point, so ResetMove leads back to it: placed at x
    // = 10 with moveX = 0.5 the object stands at 10.5, and a reset returns it to 10.
    SetPosition(point + Vector3(moveX, moveY, moveZ));
    if (group) group->FollowMember(this);
}

// Rebuilds the direction from its horizontal heading and `angUp`. The old y is dropped first, so
// repeated calls do not add up the tilt.
void SceneObject::UpdateDirection()
{
    Vector3 d = GetDirection();
    d.y = 0.0f;
    d.NormalizeSafe();
    // ReadProperty stores a file's angle unclamped, so the limit is applied here as well.
    const float a = std::clamp(angUp, -kMaxAngUp, kMaxAngUp);
    if (std::fabs(a) > 0.002f) {
        const float c = std::cos(DegToRad(a));
        // This is the tangent of the angle, the height to add to a heading of length 1. For 30
        // degrees it gives 0.577, and after normalising y is 0.5, the sine of 30.
        const float t = std::sqrt(1.0f / (c * c) - 1.0f);
        d.y = a < 0.0f ? -t : t;
    }
    d.NormalizeSafe();
    SetDirection(d);
}

void SceneObject::SetAngUp(float angle)
{
    angUp = std::clamp(angle, -kMaxAngUp, kMaxAngUp);
    UpdateDirection();
}

void SceneObject::UpdateCameraDistance()
{
    Vector3 camera;
    if (!owner || !owner->CameraPosition(camera)) return;
    const Vector3 p = GetPosition();
    // The object's height is taken as 0 while the camera keeps its own, so raising an object does
    // not change its distance. Without a camera the previous value stays.
    cameraDistance = Vector3::Distance(camera, Vector3(p.x, 0.0f, p.z));
}

void SceneObject::SetHidden(bool hide)
{
    hidden = hide;
    if (!owner) return;
    owner->MarkViewChanged();
    // Hiding removes only the cluster links; the cell links stay. Showing recomputes the box
    // first, because UpdateCells links by it.
    if (hide) {
        owner->UnlinkSceneObjectFromClusters(this);
    } else {
        UpdateBounds();
        UpdateCells();
    }
}

void SceneObject::MoveX(float distance)
{
    moveX += distance;
    SetPosition(GetPosition() + Vector3(distance, 0.0f, 0.0f));
}

void SceneObject::MoveY(float distance)
{
    moveY += distance;
    SetPosition(GetPosition() + Vector3(0.0f, distance, 0.0f));
}

void SceneObject::MoveZ(float distance)
{
    moveZ += distance;
    SetPosition(GetPosition() + Vector3(0.0f, 0.0f, distance));
}

void SceneObject::ResetMove()
{
    // Takes back the sum of the MoveX, MoveY and MoveZ steps: moves of 2 and -0.5 along x leave
    // moveX = 1.5, which is subtracted once.
    SetPosition(GetPosition() - Vector3(moveX, moveY, moveZ));
    moveX = moveY = moveZ = 0.0f;
}

// ---------------------------------------------------------------- bounds and cells

bool SceneObject::UpdateBounds()
{
    Vector3 lo, hi;
    Matrix43 m;
    // Without bounds the object shrinks to a point at its position with radius 0, so the box and
    // centre remain usable for linking.
    if (!GetBounds(lo, hi, m)) {
        boxMin = boxMax = centre = GetPosition();
        radius = 0.0f;
        return false;
    }
    TransformBounds(lo, hi, m);
    boxMin = lo;
    boxMax = hi;
    centre = lo + (hi - lo) * 0.5f;
    // The radius is half the box diagonal: a box of 2 x 4 x 4 gives 3.
    radius = Vector3::Distance(centre, lo);
    // An object without a location uses the default light of a temporary SceneLocation, so its
    // footprint can still be computed.
    const Vector3 light = owner ? owner->LightDirection() : SceneLocation().LightDirection();
    ShadowFootprint(boxMin, boxMax, shadowMinX, shadowMinZ, shadowMaxX, shadowMaxZ, 0.0f, light);
    return true;
}

void SceneObject::UpdateCells()
{
    if (!owner) return;
    owner->LinkSceneObjectToClusters(this, boxMin, boxMax);
    // A mask of -1 has all bits set and would change nothing when the cell masks are ANDed, so
    // such an object needs no cell links. The box must be current before this call.
    if (walkRestriction && walkMask != -1) owner->LinkSceneObjectToCells(this, boxMin.x, boxMin.z, boxMax.x, boxMax.z);
}

void SceneObject::AddWalkMaskBits(std::int32_t bits)
{
    if (!walkRestriction) return;
    // Cell masks are the AND of the objects on them, so a cell gains a bit only if its other
    // restricting objects have it too: 0001 becomes 0101 here, but beside an object with 0001 the
    // cell stays 0001.
    walkMask |= bits;
    if (owner)
        for (LocationCell* cell : cells) owner->UpdateCellWalkMask(cell);
}

void SceneObject::ToggleWalkMaskBits(std::int32_t bits)
{
    if (!walkRestriction) return;
    // Toggling the same bits twice restores the mask. Only cells already linked are refreshed; no
    // links are made here.
    walkMask ^= bits;
    if (owner)
        for (LocationCell* cell : cells) owner->UpdateCellWalkMask(cell);
}

namespace {
// One count shared by all scene objects. Comparing it with an earlier value tells whether SetName
// has changed some name since.
std::uint64_t nameChanges = 0;
} // namespace

std::uint64_t SceneObject::NameChanges() { return nameChanges; }

void SceneObject::SetName(const char* text)
{
    // Null and empty text both mean unnamed. Setting the name an object already has returns early,
    // so the counter moves only on real changes.
    if (text && *text ? (name_ && *name_ == text) : !name_) return;
    ++nameChanges;
    // The new string is built before the old one is replaced, so `text` may point into the current
    // name.
    if (!text || !*text)
        name_.reset();
    else
        name_ = std::string(text);
}

void SceneObject::UpdateGroupCells()
{
    if (!group || !owner) return;
    // Nodes are numbered row by row over 2 W + 1 columns: on a grid 10 cells wide, column 3 of row
    // 2 is 2 * 21 + 3 = 45. Each other member is unmarked before it is marked at its present node;
    // one standing off the grid stays unmarked.
    const int columns = 2 * owner->GridWidth() + 1;
    for (int i = 0; i < group->Count(); ++i) {
        SceneObject* member = group->At(i).object;
        if (member == this) continue;
        owner->UnmarkBridgeOnGrid(member);
        const Vector3 p = member->GetPosition();
        int column = 0, row = 0;
        if (owner->GridNodeAt(p.x, p.z, column, row))
            owner->MarkBridgeOnGrid(member, row * columns + column, true, nullptr);
    }
}

// Bridge pieces in the group must all belong to this object's bridge. Other members are ignored,
// but an object that is no bridge piece is inconsistent with a group holding one.
bool SceneObject::IsGroupConsistent() const
{
    if (!group) return true;
    const auto* self = dynamic_cast<const BRIDGE_MODEL*>(this);
    for (int i = 0; i < group->Count(); ++i) {
        const auto* piece = dynamic_cast<const BRIDGE_MODEL*>(group->At(i).object);
        if (!piece) continue;
        if (!self || piece->bridge != self->bridge) return false;
    }
    return true;
}

void SceneObject::Activate(int value, int /*second*/, bool restoring)
{
    if (restoring) return;
    {
        // The inner block ends the hold before updateSuspended is cleared, so the object leaves
        // with updates enabled whatever `value` was. Bounds depend on the direction and cells on
        // the bounds, which fixes the order.
        SuspendUpdates hold(*this, value != 0);
        UpdateDirection();
        UpdateBounds();
        UpdateCells();
    }
    updateSuspended = false;
}

// ---------------------------------------------------------------- saved state

std::unique_ptr<SceneObjectState> SceneObject::CreateStateRecord()
{
    // Null tells the caller that this object has nothing to save.
    if (!HasSavedState()) return nullptr;
    return std::make_unique<SceneObjectState>(SceneObjectState::kStatic);
}

void SceneObject::SaveState(SceneObjectState& record)
{
    record.id = GetSavedId();
    record.acceptOnPath = walkMask;
    record.mapVis = IsShown();
}

void SceneObject::RestoreState(const SceneObjectState& record)
{
    // Only the fields are set; cell masks are not recomputed here.
    walkMask = record.acceptOnPath;
    shown = record.mapVis;
}

void SceneObject::ClearSavedState()
{
    // All bits set means no walking restriction, the value UpdateCells skips.
    walkMask = -1;
    shown = false;
}

// Moves the alpha one step towards its target, which is below 255 only while the object hides the
// followed actor and has a forced alpha. With a step of 20 and a target of 100 it runs 255, 235
// and so on to 115, then stops at 100. The steps are computed as int, since 250 + 20 would wrap
// round in 8 bits.
void SceneObject::StepFade(bool hidesFollowedActor)
{
    fadeTarget = forceAlpha != 255 && hidesFollowedActor ? forceAlpha : 255;
    const std::uint8_t old = fadeAlpha;
    if (fadeAlpha < fadeTarget)
        fadeAlpha = static_cast<std::uint8_t>(std::min<int>(fadeAlpha + kFadeStep, fadeTarget));
    else if (fadeAlpha > fadeTarget)
        fadeAlpha = static_cast<std::uint8_t>(std::max<int>(fadeAlpha - kFadeStep, fadeTarget));
    if (fadeAlpha != old) OnFadeAlphaChanged();
    // The object counts as transparent until the alpha is back at exactly 255, so it stays so
    // throughout fading in.
    transparentNow = alwaysTransparent || fadeAlpha < 255;
}

// ---------------------------------------------------------------- property lines

void SceneObject::WriteProperties(Stream& file)
{
    if (const char* n = Name()) file.WriteText(FormatText(" (_name %s)\n", ParconQuote(n).c_str()).c_str());
    file.WriteText(FormatText(" (_id %d)\n", id).c_str());
    file.WriteText(FormatText(" (_hide %d)\n", hidden ? 1 : 0).c_str());
    // Numbers read back as they are written (a scale of 0.0004 printed with three places read
    // back as 0).
    auto line = [&file](const char* key, std::initializer_list<float> values) {
        std::string text = std::string(" (") + key;
        for (float v : values) text += " " + FormatExactFloat(v, 3);
        file.WriteText((text + ")\n").c_str());
    };
    line("_addY", {addY});
    line("_moveX", {moveX});
    line("_moveY", {moveY});
    line("_moveZ", {moveZ});
    line("_angUp", {angUp});
    // The position already contains the move offsets written above; the reader therefore stores
    // both without adding them.
    const Vector3 p = GetPosition();
    line("pos", {p.x, p.y, p.z});
    Vector3 d = GetDirection();
    // Only the heading is written, because the tilt is kept in `_angUp` and UpdateDirection
    // rebuilds y from it.
    d.y = 0.0f;
    d.NormalizeSafe();
    line("dir", {d.x, d.y, d.z});
    const Vector3 s = GetScale();
    line("scale", {s.x, s.y, s.z});
}

namespace {

// The property lines every scene object reads (ReadProperty below) and the values each takes.
struct CommonProperty {
    const char* key;
    std::size_t values;
};
// Keys and counts must match what ReadProperty consumes, or CheckSceneObjectEntry would pass lines
// that are too short for it.
constexpr CommonProperty kCommonProperties[] = {
    {"_name", 1},  {"_id", 1},    {"_hide", 1}, {"_addY", 1}, {"_moveX", 1}, {"_moveY", 1},
    {"_moveZ", 1}, {"_angUp", 1}, {"pos", 3},   {"dir", 3},   {"scale", 3},
};

} // namespace

// Checks an entry without building the object. Only a missing class name or too few values for a
// common property fail; unknown keys and surplus values pass, and `why` may be null.
bool CheckSceneObjectEntry(const ParconNode& entry, std::string* why)
{
    auto fail = [why](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    const ParconNode* type = entry.At(1);
    if (!type || !type->IsLeaf() || !type->Text()) return fail("an object entry names no class");
    for (std::size_t i = 2; i < entry.Count(); ++i) {
        const ParconNode* item = entry.At(i);
        const char* key = item->IsList() ? item->Name() : nullptr;
        if (!key) continue;
        for (const CommonProperty& p : kCommonProperties) {
            if (std::strcmp(key, p.key) != 0) continue;
            // The count includes the key: `(pos 1 2)` has 3 items and so gives 2 of its 3 values,
            // which fails.
            const std::size_t given = item->Count() - 1;
            if (given < p.values)
                return fail(FormatText("the %s object's \"%s\" holds %d of its %d values", type->Text(), key,
                                       static_cast<int>(given), static_cast<int>(p.values)));
        }
    }
    return true;
}

// Reads one property line into the object. False means the key is missing or not one of the common
// ones.
bool SceneObject::ReadProperty(ParconCursor& record, EntryReadContext& /*context*/)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return false;
    auto vector = [&record] {
        // Separate initialisers fix the reading order; as arguments of one Vector3 call the three
        // reads could happen in any order.
        const float x = record.NextFloat(), y = record.NextFloat(), z = record.NextFloat();
        return Vector3(x, y, z);
    };
    if (std::strcmp(key, "_name") == 0) {
        SetName(record.NextString());
    } else if (std::strcmp(key, "_id") == 0) {
        id = record.NextInt();
    } else if (std::strcmp(key, "_hide") == 0) {
        hidden = record.NextInt() != 0;
    } else if (std::strcmp(key, "_addY") == 0) {
        addY = record.NextFloat();
    } else if (std::strcmp(key, "_moveX") == 0) {
        moveX = record.NextFloat();
    } else if (std::strcmp(key, "_moveY") == 0) {
        moveY = record.NextFloat();
    } else if (std::strcmp(key, "_moveZ") == 0) {
        moveZ = record.NextFloat();
    } else if (std::strcmp(key, "_angUp") == 0) {
        angUp = record.NextFloat();
    } else if (std::strcmp(key, "pos") == 0) {
        SetPosition(vector());
    } else if (std::strcmp(key, "dir") == 0) {
        Vector3 d = vector();
        // A direction without a horizontal part has no heading once UpdateDirection clears y. The
        // small x turns (0, 1, 0) into a heading along +x.
        if (d.x == 0.0f && d.z == 0.0f) d.x = 0.01f;
        SetDirection(d);
    } else if (std::strcmp(key, "scale") == 0) {
        SetScale(vector());
    } else {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- factory and entries

std::unique_ptr<SceneObject> CreateSceneObject(const char* type)
{
    // Class names are matched with exact case; a name not listed here goes to the terrain-effects
    // port, whose result may be null.
    if (!type) return nullptr;
    if (std::strcmp(type, "MODEL") == 0) return std::make_unique<MODEL>();
    if (std::strcmp(type, "EXTENDED_MODEL") == 0) return std::make_unique<EXTENDED_MODEL>();
    if (std::strcmp(type, "BRIDGE_MODEL") == 0) return std::make_unique<BRIDGE_MODEL>();
    if (std::strcmp(type, "DEV_MODEL") == 0) return std::make_unique<DEV_MODEL>();
    return ports::TerrainEffects().NewTerrainEffect(type);
}

std::unique_ptr<SceneObject> ReadSceneObjectEntry(SceneLocation* location, const ParconNode& entry, Stream* lighting,
                                                  std::vector<SceneObject*>& objectsRead,
                                                  std::vector<BASE_OBJECT*>& devObjects, const SceneStateLookup* states)
{
    ParconCursor head(&entry, 0);
    std::unique_ptr<SceneObject> object = CreateSceneObject(head.NextString());
    if (!object) return nullptr;
    // The owner is set before anything is read, so the create argument and the properties can
    // already use the location.
    object->owner = location;
    std::size_t next = 2;
    const ParconNode* init = entry.At(next);
    if (init && init->IsList() && init->Name() && std::strcmp(init->Name(), "init") == 0) {
        ParconCursor c(init, 0);
        // A failed create argument discards the object before it is added to objectsRead, so no
        // dangling pointer remains there.
        if (!object->ReadCreateArgument(c)) return nullptr;
        ++next;
    }
    const bool lit = lighting && !object->HasClass(SceneObject::kClassDevModel);
    EntryReadContext context{&objectsRead, &devObjects};
    {
        SceneObject::SuspendUpdates hold(*object, lit);
        for (std::size_t i = next; i < entry.Count(); ++i) {
            const ParconNode* item = entry.At(i);
            if (!item->IsList()) continue;
            ParconCursor record(item, 0);
            // The result is ignored, so a line with an unknown key is skipped and does not fail
            // the entry.
            object->ReadProperty(record, context);
        }
    }
    // Keeps the id from the file as the key for saved state, because the location gives the object
    // a new id when it is added.
    object->savedId = object->id;
    if (states)
        if (const SceneObjectState* record = states->Find(object->savedId)) object->RestoreState(*record);
    // Lighting records follow one another in a separate stream, so this condition must match the
    // one in WriteSceneObjectEntry; otherwise later objects would read the wrong record.
    if (lit) object->LoadLighting(lighting);
    // The list only observes; ownership goes to the caller with the returned pointer.
    objectsRead.push_back(object.get());
    return object;
}

void WriteSceneObjectEntry(Stream& file, SceneObject& object, Stream* lighting)
{
    // The class name and init list come first because the reader needs both before it can take
    // properties. The entry stays open until the last line closes it.
    file.WriteText(
        FormatText("(obj %s (init %s)\n", object.GetClassName(), object.GetCreateArgument().c_str()).c_str());
    object.WriteProperties(file);
    // Developer models keep no lighting record: the reader does not read one for them.
    if (lighting && !object.HasClass(SceneObject::kClassDevModel)) object.SaveLighting(lighting);
    file.WriteText(")\n");
}

// ---------------------------------------------------------------- shadow footprint

bool SegmentAtHeight(Vector3& out, float height, const Vector3& a, const Vector3& b)
{
    // Finds where the line through a and b reaches the height, also beyond the two points: from y
    // = 10 to y = 9 with height 0, t is 10. A level line gives false, which also avoids dividing
    // by zero.
    if (a.y == b.y) return false;
    if (a.y == height) {
        out = a;
        return true;
    }
    const float t = (height - a.y) / (b.y - a.y);
    out = a + (b - a) * t;
    // Set exactly, so rounding in the interpolation does not leave the point slightly off the
    // height.
    out.y = height;
    return true;
}

// Projects the eight box corners along the light onto the height and returns the rectangle around
// them. With the default light, a box spanning 0..2 in x and z and 0..3 in y moves its top corners
// by 2.7, so the footprint is 0..4.7 both ways.
void ShadowFootprint(const Vector3& boxMin, const Vector3& boxMax, float& minX, float& minZ, float& maxX, float& maxZ,
                     float height, const Vector3& light)
{
    Vector3 corners[8];
    BoxCornersFromMinMax(boxMin, boxMax, corners, false);
    bool first = true;
    for (const Vector3& c : corners) {
        Vector3 p = c;
        // A corner that cannot be projected (a horizontal light) stays where it is.
        if (!SegmentAtHeight(p, height, c, c + light)) p = c;
        // The first corner seeds all four outputs, so their values on entry do not matter.
        if (first) {
            minX = maxX = p.x;
            minZ = maxZ = p.z;
            first = false;
        }
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
}
