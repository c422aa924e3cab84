/*
 * Tracks which objects are inside an area around an owner and turns changes into script calls.
 * Read or CopyFrom sets up the definition; each Update then gathers objects from a square, filters
 * them through Accepts and compares their ids with the list kept from the update before. The owner
 * and location of the last update are also remembered, so that the calls made during an update can
 * stop once the owner is removed. A counter shared by all triggers silences the leave calls on
 * destruction while a TriggerCallsSuspended lives.
 */
#include "location/LocationTrigger.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "core/engine/ObjectsPort.h"
#include "core/io/TextUtil.h"
#include "core/math/Geometry.h"
#include "core/script/EngineBusy.h"
#include "core/text/Parcon.h"
#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "scene/SceneObject.h"

namespace {

// A counter rather than a flag, so suspensions may nest: calls resume only when the last one is
// gone.
int suspendedCalls = 0;

bool SameNameFolded(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
    // At least one name has ended here, so they are equal only if both have: "RECT" against
    // "RECTS" compares the end mark with 'S' and fails.
    return *a == *b;
}

// The type flags of the names that follow the cursor in its list; lists among them add nothing.
std::uint32_t TypeBitsOf(ParconCursor& c)
{
    std::uint32_t bits = 0;
    while (c.HasNext()) bits |= GetTypeBit(c.NextString());
    return bits;
}

} // namespace

TriggerCallsSuspended::TriggerCallsSuspended() { ++suspendedCalls; }
TriggerCallsSuspended::~TriggerCallsSuspended() { --suspendedCalls; }

LocationTrigger::~LocationTrigger()
{
    // The hooks can still be called from here, since members are destroyed only after the
    // destructor's body.
    if (suspendedCalls > 0)
        ClearInside();
    else
        ReleaseInside();
}

void LocationTrigger::Read(const ParconCursor& cursor)
{
    const ParconNode* list = cursor.List();
    if (!list) return;
    // Starts one past the cursor, so the entry it stands on is not taken for a definition.
    for (std::size_t i = cursor.Index() + 1; i < list->Count(); ++i) {
        const ParconNode* entry = list->At(i);
        const char* key = entry && entry->IsList() ? entry->Name() : nullptr;
        if (!key) continue;
        ParconCursor c(entry, 0);
        if (std::strcmp(key, "objects") == 0) {
            objectsMask = TypeBitsOf(c);
        } else if (std::strcmp(key, "noObjects") == 0) {
            // Replaces the mask of an earlier entry but puts the default bit back in, so a
            // definition cannot drop it.
            noObjectsMask = kDefaultNoObjectsMask | TypeBitsOf(c);
        } else if (std::strcmp(key, "dist") == 0) {
            SetDist(c.NextFloat());
            if (c.HasNext()) {
                const char* shape = c.NextString();
                // Any other shape word leaves the shape as it was.
                if (shape && SameNameFolded(shape, "RECT")) rectShape = true;
                if (shape && SameNameFolded(shape, "CIRCLE")) rectShape = false;
            }
        } else {
            ScriptEventHandler* hook = std::strcmp(key, "funcIn") == 0        ? &funcIn
                                       : std::strcmp(key, "funcOut") == 0     ? &funcOut
                                       : std::strcmp(key, "funcInFirst") == 0 ? &funcInFirst
                                       : std::strcmp(key, "funcOutLast") == 0 ? &funcOutLast
                                       : std::strcmp(key, "evInside") == 0    ? &evInside
                                                                              : nullptr;
            if (hook) hook->SetFunction(c.NextString());
        }
    }
}

// Copies the definition only: the objects inside, the owner, the location and the polygon's points
// stay as they are. A trigger of another kind, or this trigger itself, is ignored.
void LocationTrigger::CopyFrom(const AreaTrigger& other)
{
    const auto* source = dynamic_cast<const LocationTrigger*>(&other);
    if (!source || source == this) return;
    objectsMask = source->objectsMask;
    noObjectsMask = source->noObjectsMask;
    SetDist(source->Dist());
    rectShape = source->rectShape;
    funcIn.SetFunction(source->funcIn.Function());
    funcOut.SetFunction(source->funcOut.Function());
    funcInFirst.SetFunction(source->funcInFirst.Function());
    funcOutLast.SetFunction(source->funcOutLast.Function());
    evInside.SetFunction(source->evInside.Function());
}

void LocationTrigger::ComputeBounds()
{
    // The base measures the points' bounding rectangle; the test square stays centred on the
    // owner, so only the half-extent is kept.
    const Vector3 ownerCentre = centre;
    AreaTrigger::ComputeBounds();
    centre = ownerCentre;
    // Setting the radius through SetDist brings distSquared into step; the circle test would
    // otherwise go on using the old distance.
    SetDist(radius);
}

bool LocationTrigger::Accepts(const WorldObject& object) const
{
    ObjectsPort& facts = ports::Objects();
    const std::uint32_t flags = facts.TypeFlags(object);
    // An excluded flag outweighs a counted one, and an empty objectsMask rejects everything.
    if ((flags & objectsMask) == 0 || (flags & noObjectsMask) != 0) return false;
    const Vector3 p = facts.Position(object);
    // The square itself is not tested here: Update's query box limits the objects to it, so
    // Accepts alone says nothing about the square. For a circle the edge is outside: at radius
    // 100, a distance of exactly 100 fails.
    if (!rectShape) {
        const Vector3 d = p - centre;
        if (d.LengthSquared() >= distSquared) return false;
    }
    // Without points the square or circle is the whole area; with points an object must also lie
    // inside the polygon, judged by x and z.
    if (points.empty()) return true;
    return PointInPolygonWith(p.x, p.z, static_cast<int>(points.size()), [this](int i) {
        const Point& q = points[static_cast<std::size_t>(i)];
        return PolygonPoint{q.x, q.z};
    });
}

bool LocationTrigger::OwnerGone() const { return owner_ && location_ && location_->IsRemoved(owner_); }

// The object's id goes with the call only while the object is a visible object of the location
// (the one being updated, else the active one: a trigger being destroyed may outlive the
// location it last saw).
void LocationTrigger::CallWithObject(ScriptEventHandler& hook, std::int32_t objectId, Location* registry)
{
    if (!hook.HasFunction()) return;
    std::optional<double> second;
    if (registry && registry->objects && registry->objects->Find(objectId, 0)) second = objectId;
    hook.Call(NumberArguments(ownerId, second));
}

bool LocationTrigger::CallFor(ScriptEventHandler& hook, std::int32_t objectId)
{
    if (OwnerGone()) return false;
    CallWithObject(hook, objectId, location_);
    // Asked again, because the call itself may have removed the owner; false makes Update stop
    // calling.
    return !OwnerGone();
}

bool LocationTrigger::CallOwnerOnly(ScriptEventHandler& hook)
{
    if (OwnerGone()) return false;
    if (hook.HasFunction()) hook.Call(NumberArgument(ownerId));
    return !OwnerGone();
}

void LocationTrigger::Update(SceneLocation* where, SceneObject* owner, bool callbacks)
{
    auto* location = dynamic_cast<Location*>(where);
    if (!location) return;
    // Stored before any call is made, as OwnerGone works from these two.
    location_ = location;
    owner_ = owner;
    if (owner) {
        centre = owner->GetPosition();
        ownerId = owner->id;
    } else {
        // Without an owner the centre stays where it was last set, and the scripts get 0 as the
        // owner's id.
        ownerId = 0;
    }

    std::vector<WorldObject*> found;
    location->QueryObjects(Vector3(centre.x - radius, centre.y, centre.z - radius),
                           Vector3(centre.x + radius, centre.y, centre.z + radius), found,
                           [this](WorldObject* o) { return o && Accepts(*o); });
    std::vector<std::int32_t> now;
    now.reserve(found.size());
    // Ids are kept instead of pointers, since an object may be deleted before the next update. The
    // binary search below needs them ascending, and nothing here sorts them, so the query's order
    // matters.
    for (const WorldObject* o : found) now.push_back(o->id);

    // A callback may remove the owner, and with it this trigger: the location keeps removed
    // objects until its outermost pass ends, which is after this update has returned.
    const EngineBusy pass;
    const std::size_t previousCount = inside.size();
    std::vector<std::int32_t> previous = inside;
    bool alive = true;
    if (callbacks) {
        if (funcIn.HasFunction() || funcOut.HasFunction()) {
            std::vector<std::int32_t> entering;
            std::vector<std::int32_t> leaving = previous;
            // Ids in both lists are struck from leaving and the rest of now is entering: {3, 5, 8}
            // followed by {5, 8, 9} leaves 3 to leave and 9 to enter.
            for (std::int32_t id : now) {
                auto it = std::lower_bound(leaving.begin(), leaving.end(), id);
                if (it != leaving.end() && *it == id)
                    leaving.erase(it);
                else
                    entering.push_back(id);
            }
            for (std::size_t i = 0; alive && i < leaving.size(); ++i) alive = CallFor(funcOut, leaving[i]);
            for (std::size_t i = 0; alive && i < entering.size(); ++i) alive = CallFor(funcIn, entering[i]);
        }
        // Only a change between empty and occupied counts: going from two objects to one, or
        // swapping {3} for {9}, calls neither hook.
        if (alive && funcInFirst.HasFunction() && !now.empty() && previousCount == 0)
            alive = CallOwnerOnly(funcInFirst);
        else if (alive && funcOutLast.HasFunction() && now.empty() && previousCount > 0)
            alive = CallOwnerOnly(funcOutLast);
    }
    // The new list is stored even when callbacks are off or the owner is gone, so a later
    // comparison starts from what is inside now.
    inside = std::move(now);
    if (!alive) return;
    // evInside may change the list (a script clearing the owner's state): walk a copy.
    const std::vector<std::int32_t> current = inside;
    for (std::size_t i = 0; alive && i < current.size(); ++i) alive = CallFor(evInside, current[i]);
}

void LocationTrigger::ReleaseInside()
{
    // The list is emptied before the first call, so a script that reaches this trigger again finds
    // nothing inside and no object is reported twice.
    const std::vector<std::int32_t> leaving = std::move(inside);
    inside.clear();
    for (std::int32_t id : leaving) CallWithObject(funcOut, id, ActiveLocation());
    ClearPoints();
}
