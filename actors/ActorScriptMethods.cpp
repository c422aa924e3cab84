// The Actor's script methods (reached through `go`): walking and moving, stopping, queued orders,
// items, med kits, resurrection, the walking-path methods of the AI and the life and energy values.
#include "actors/Actor.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "actors/ItemLink.h"
#include "core/engine/Console.h"
#include "core/engine/FrameTiming.h"
#include "core/script/MethodRegistry.h"
#include "location/Location.h"
#include "scene/BaseObject.h"
#include "scene/Teleport.h"

namespace {

// Null until RegisterScriptMethods has run; FindScriptMethod allows for that.
ScriptClassMethods* actorMethods = nullptr;

// The cast is unchecked, so the functions below must be called with an object that really is an
// Actor.
Actor& Self(Object* o) { return *static_cast<Actor*>(o); }

using R = ScriptMethodRegistry;

// The developer-object flag of teleports.
constexpr std::uint32_t kTeleportDevFlag = 0x20;

// A target given as a vector, or as the name of a developer object of the actor's location.
// A name needs a location; `unknownIsOrigin` makes a name that matches no developer object the
// origin (the walk order's rule), otherwise such a name resolves to nothing.
bool ResolveTarget(Actor& self, ScriptValueList& params, int index, bool unknownIsOrigin, Vector3& out)
{
    // A vector is used as it is and needs no location; the name is tried when there is no vector.
    if (const Vector3* v = R::GetVector(params, index)) {
        out = *v;
        return true;
    }
    const char* name = R::GetString(params, index);
    Location* location = self.GetLocation();
    if (!name || !location) return false;
    if (!unknownIsOrigin && !location->FindDevObjectByName(name)) return false;
    out = location->GetDevObjectPos(name);
    return true;
}

// Frames of a delay: seconds x 30 cut toward zero, kept in 0..int32 (NaN: 0).
std::int32_t DelayFrames(float seconds)
{
    // The product is computed in double, where the int32 limit below is exact; a float cannot hold
    // it. 0.5 seconds give 15 frames, and 0.05 seconds give 1.5, cut to 1.
    const double frames = std::trunc(static_cast<double>(seconds) * 30.0);
    if (std::isnan(frames) || frames <= 0.0) return 0;
    // Converting a double beyond the int32 range is undefined in C++, so large values are capped
    // before the cast.
    if (frames >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(frames);
}

// Drops the queued orders and walks at once; parameter 1 chooses running. A name that matches no
// developer object sends the actor to the origin, unlike in Move and the queued orders.
int Walk(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Actor& self = Self(o);
    Vector3 target;
    // Returning before the queue is cleared leaves the actor's present orders intact when the
    // target cannot be resolved.
    if (!ResolveTarget(self, params, 0, true, target)) return 1;
    self.ClearCommandQueue();
    self.runMode = R::GetInt(params, 1) != 0;
    self.WalkTo(target, 0.2f, R::GetInt(params, 2) != 0);
    return 1;
}

// Like Walk but without a run choice, and an unknown name is ignored rather than taken as the
// origin.
int Move(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Actor& self = Self(o);
    Vector3 target;
    if (!ResolveTarget(self, params, 0, false, target)) return 1;
    self.ClearCommandQueue();
    self.StartMoveOrder(target, 0.2f, R::GetInt(params, 1) != 0);
    return 1;
}

int Pos(Object* o, ScriptValueList&, ScriptValueList& results)
{
    R::SetVector(results, 0, Self(o).Position());
    return 1;
}

// Hands its four parameters straight to GoIdle. RegisterScriptMethods supplies 0.2, 1, 0 and 0 for
// those the script leaves out. The command queue is not cleared here.
int Stop(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Self(o).GoIdle(R::GetFloat(params, 0), R::GetInt(params, 1) != 0, R::GetInt(params, 2) != 0,
                   R::GetInt(params, 3) != 0);
    return 1;
}

// Sets the speed if a number is given and answers the value now in effect, so a call without a
// parameter is a plain query.
int WalkSpeed(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    Actor& self = Self(o);
    if (R::GetType(params, 0) == kScriptFloat) self.walkSpeed = R::GetFloat(params, 0);
    R::SetFloat(results, 0, self.walkSpeed);
    return 1;
}

int ResetQueue(Object* o, ScriptValueList&, ScriptValueList&)
{
    Self(o).ClearCommandQueue();
    return 1;
}

// Starts a new chain of orders: the queue is emptied first, so a second qWalk or qMove discards
// what was queued before it, while the other queue methods append. A target that cannot be
// resolved leaves the queue as it was.
int QueueWalkOrMove(Object* o, ScriptValueList& params, bool move)
{
    Actor& self = Self(o);
    Vector3 target;
    if (!ResolveTarget(self, params, 0, false, target)) return 1;
    self.ClearCommandQueue();
    if (move)
        self.commandQueue.Push(MoveCommand{target});
    else
        self.commandQueue.Push(WalkCommand{target});
    // The wait goes in behind the movement so that orders queued later follow once the actor has
    // stopped, not while it is still on its way.
    self.commandQueue.Push(WaitStoppedCommand{});
    return 1;
}

int QWalk(Object* o, ScriptValueList& params, ScriptValueList&) { return QueueWalkOrMove(o, params, false); }
int QMove(Object* o, ScriptValueList& params, ScriptValueList&) { return QueueWalkOrMove(o, params, true); }

int QAnim(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Actor& self = Self(o);
    const char* name = R::GetString(params, 0);
    AnimationCommand command;
    // A std::string must not be built from a null pointer, so a missing name becomes an empty one.
    command.name = name ? name : "";
    command.blend = R::GetFloat(params, 1);
    command.value2 = R::GetFloat(params, 2);
    command.value3 = R::GetFloat(params, 3);
    // No wait is queued when value2 is 0 or less, whatever the flag says. The test is made here
    // because the command is moved into the queue on the next line.
    const bool wait = command.value2 > 0.0f && R::GetInt(params, 4) != 0;
    self.commandQueue.Push(std::move(command));
    if (wait) self.commandQueue.Push(WaitAnimationCommand{});
    return 1;
}

int QWaitAnim(Object* o, ScriptValueList&, ScriptValueList&)
{
    Self(o).commandQueue.Push(WaitAnimationCommand{});
    return 1;
}

// Queues the script text rather than running it now, so it takes its turn after the orders already
// in the queue. Missing text becomes an empty script.
int QScript(Object* o, ScriptValueList& params, ScriptValueList&)
{
    const char* text = R::GetString(params, 0);
    Self(o).commandQueue.Push(ScriptCommand{text ? text : ""});
    return 1;
}

// The delay is queued as a number of frames: 1.5 seconds become 45.
int QDelay(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Self(o).commandQueue.Push(DelayCommand{DelayFrames(R::GetFloat(params, 0))});
    return 1;
}

// A location change for the game's scripts, after the orders queued before it (walk to the exit,
// then leave): the request, the exit and the enter path, each a text or nothing.
int QChangeLocation(Object* o, ScriptValueList& params, ScriptValueList&)
{
    // Keeps an omitted text (nullopt) apart from an empty one, so the command can tell "not given"
    // from "given as empty".
    auto text = [&params](int i) -> std::optional<std::string> {
        if (R::GetType(params, i) != kScriptString) return std::nullopt;
        const char* value = R::GetString(params, i);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    Self(o).commandQueue.Push(LocationChangeCommand{text(0), text(1), text(2)});
    return 1;
}

// Answers 1 for every actor; the object is not looked at.
int CanBreak(Object*, ScriptValueList&, ScriptValueList& results)
{
    R::SetInt(results, 0, 1);
    return 1;
}

// Plays the animation at once, past the command queue; qAnim is the queued counterpart.
int Anim(Object* o, ScriptValueList& params, ScriptValueList&)
{
    const char* name = R::GetString(params, 0);
    Self(o).PlayAnim(name, R::GetFloat(params, 1), R::GetFloat(params, 2), R::GetFloat(params, 3));
    return 1;
}

// A result is written just on success. With no med kit used the result list is left as it came,
// the same convention as in IsItem, RemoveItem and IsAi.
int UseMedKitMethod(Object* o, ScriptValueList&, ScriptValueList& results)
{
    if (Self(o).UseMedKit()) R::SetInt(results, 0, 1);
    return 1;
}

int ResurrectMethod(Object* o, ScriptValueList&, ScriptValueList&)
{
    Self(o).Resurrect();
    return 1;
}

int Vil(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Self(o).SetVilSet(R::GetInt(params, 0) != 0, 0.15f);
    return 1;
}

// Searches equipped as well as carried items. A missing name matches nothing and gives no result.
int IsItem(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    if (Self(o).FindItemByName(R::GetString(params, 0))) R::SetInt(results, 0, 1);
    return 1;
}

// Removes and deletes one item of that name. It can be the weapon in hand, in which case
// RemoveItemByName draws the standard weapon if there still is one.
int RemoveItem(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    if (Self(o).RemoveItemByName(R::GetString(params, 0))) R::SetInt(results, 0, 1);
    return 1;
}

int Teleport(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Actor& self = Self(o);
    Location* location = self.GetLocation();
    BASE_OBJECT* object = location ? location->FindDevObject(R::GetInt(params, 0)) : nullptr;
    // An id that names no object, or an object without the teleport flag, is ignored, so a script
    // cannot send the actor to some other developer object.
    if (!object || !(object->HasType(kTeleportDevFlag))) return 1;
    self.UseTeleport(object->devId, object->GetPosition());
    return 1;
}

// The walking-path methods work on the AI's walking path: without an AI or a path they answer
// nothing ("walkPointRandom" answers 1). An index that names no point answers nothing either.
WalkingPath* PathOf(Object* o)
{
    Actor& self = Self(o);
    return self.ai ? self.ai->GetWalkingPath() : nullptr;
}

// The point's index is parameter 0 in every method that uses this, which leaves parameter 1 for
// the value to set.
WalkingPoint* PointOf(Object* o, const ScriptValueList& params)
{
    WalkingPath* path = PathOf(o);
    return path ? path->GetPoint(R::GetInt(params, 0)) : nullptr;
}

// A wait time of the point (its waitMin or waitMax): set with a number, answered in any case.
template <float WalkingPoint::*Wait>
int WalkPointWait(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    WalkingPoint* point = PointOf(o, params);
    if (!point) return 1;
    // The member pointer is a template argument, so one body serves both wait times;
    // RegisterScriptMethods picks the field for each method name.
    if (R::GetType(params, 1) == kScriptFloat) point->*Wait = R::GetFloat(params, 1);
    R::SetFloat(results, 0, point->*Wait);
    return 1;
}

// Sets the flag when an integer is given, then answers 1 if it is on and nothing if it is off.
int WalkPointSetDir(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    WalkingPoint* point = PointOf(o, params);
    if (!point) return 1;
    if (R::GetType(params, 1) == kScriptInt) point->setDir = R::GetInt(params, 1) != 0;
    if (point->setDir) R::SetInt(results, 0, 1);
    return 1;
}

// Setting the order is a designer's step in the location editor: the console says what it did.
int WalkPointRandom(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    WalkingPath* path = PathOf(o);
    // Tells a setting call from a query; a query prints nothing to the console.
    const bool set = R::GetType(params, 0) == kScriptInt;
    if (!path) {
        if (set)
            console.Printf("walkPointRandom: actor %d has no walking path (editWalkingPath makes one)",
                           static_cast<int>(Self(o).scriptId));
        R::SetInt(results, 0, 1);
        return 1;
    }
    if (set) {
        path->randomPoints = R::GetInt(params, 0) != 0;
        console.Printf("Walking path of actor %d: points %s", static_cast<int>(Self(o).scriptId),
                       path->randomPoints ? "visited at random" : "walked in order");
    }
    if (path->randomPoints) R::SetInt(results, 0, 1);
    return 1;
}

// Sets the point's animation when a string is given, then answers the current one. A point without
// an animation gives no result.
int WalkPointAnimName(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    WalkingPoint* point = PointOf(o, params);
    if (!point) return 1;
    if (R::GetType(params, 1) == kScriptString) point->SetAnim(R::GetString(params, 1));
    if (point->anim) R::SetString(results, 0, point->anim->c_str());
    return 1;
}

int IsAi(Object* o, ScriptValueList&, ScriptValueList& results)
{
    if (Self(o).ai) R::SetInt(results, 0, 1);
    return 1;
}

int EditWalkingPath(Object* o, ScriptValueList&, ScriptValueList&)
{
    Actor& self = Self(o);
    // The path returned by the AI becomes the one being edited; an actor without an AI leaves the
    // edited path unchanged.
    if (self.ai) SetEditedWalkingPath(self.ai->EditWalkingPath());
    return 1;
}

int ClearWalkingPath(Object* o, ScriptValueList&, ScriptValueList&)
{
    Actor& self = Self(o);
    if (self.ai) self.ai->ClearWalkingPath();
    return 1;
}

// Adds a share of energyMax scaled by the frame time, so the gain over a period does not depend on
// the frame rate if a script calls it each frame. With energyMax 200, rate 0.1 and a frame time of
// 0.5 it adds 10.
int ChargeEnergy(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Actor& self = Self(o);
    // Energy already above the maximum is left as it is, and a charge has no effect on it.
    if (self.energy > self.energyMax) return 1;
    self.SetEnergy(self.energy + R::GetFloat(params, 0) * static_cast<float>(actFrameTime) * self.energyMax);
    return 1;
}

// The life counterpart of ChargeEnergy, with the same rule for values above the maximum. The share
// is taken of lifeMax, the value HpMax answers, and not of maxHp, which GetExpValue uses.
int ChargeLife(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Actor& self = Self(o);
    if (self.hp > self.lifeMax) return 1;
    self.SetHp(self.hp + self.lifeMax * R::GetFloat(params, 0) * static_cast<float>(actFrameTime));
    return 1;
}

int Hp(Object* o, ScriptValueList&, ScriptValueList& results)
{
    R::SetFloat(results, 0, Self(o).hp);
    return 1;
}

int HpMax(Object* o, ScriptValueList&, ScriptValueList& results)
{
    R::SetFloat(results, 0, Self(o).lifeMax);
    return 1;
}

int Energy(Object* o, ScriptValueList&, ScriptValueList& results)
{
    R::SetFloat(results, 0, Self(o).energy);
    return 1;
}

int EnergyMax(Object* o, ScriptValueList&, ScriptValueList& results)
{
    R::SetFloat(results, 0, Self(o).energyMax);
    return 1;
}

// Declares a parameter that may be left out. The setters rely on this: they test the parameter's
// type and change nothing when no value came.
void Optional(ScriptMethodRegistry& r, std::uint16_t type)
{
    r.AddParam(type, nullptr);
    r.AddParamAlternative(kScriptNone, nullptr);
}

} // namespace

// Builds the method table in order: the parameters and results added after AddMethod belong to
// that method, so these lines must stay together. The order of the parameters must match the
// indexes the functions above read, and a default given here is what such a function sees when the
// script omits the value.
void Actor::RegisterScriptMethods(ScriptMethodRegistry& r)
{
    actorMethods = r.BeginClass();
    actorMethods->className = "Actor";
    r.AddMethod("walk", Walk);
    r.AddParam(kScriptVector, nullptr);
    // The alternative type lets the target be a name as well as a vector, the two forms
    // ResolveTarget accepts.
    r.AddParamAlternative(kScriptString, nullptr);
    r.AddParam(kScriptInt, R::NewIntValue(0));
    r.AddParam(kScriptInt, R::NewIntValue(0));
    r.AddMethod("move", Move);
    r.AddParam(kScriptVector, nullptr);
    r.AddParamAlternative(kScriptString, nullptr);
    r.AddParam(kScriptInt, R::NewIntValue(0));
    r.AddMethod("pos", Pos);
    r.AddResult(kScriptVector);
    r.AddMethod("stop", Stop);
    r.AddParam(kScriptFloat, R::NewFloatValue(0.2f));
    r.AddParam(kScriptInt, R::NewIntValue(1));
    r.AddParam(kScriptInt, R::NewIntValue(0));
    r.AddParam(kScriptInt, R::NewIntValue(0));
    r.AddMethod("walkSpeed", WalkSpeed);
    Optional(r, kScriptFloat);
    r.AddResult(kScriptFloat);
    r.AddMethod("resetQueue", ResetQueue);
    // Both queued orders take the same single target, so the loop registers them with identical
    // parameters.
    for (const auto& q : {std::pair<const char*, ScriptMethodFunction>{"qWalk", QWalk}, {"qMove", QMove}}) {
        r.AddMethod(q.first, q.second);
        r.AddParam(kScriptVector, nullptr);
        r.AddParamAlternative(kScriptString, nullptr);
    }
    r.AddMethod("qAnim", QAnim);
    r.AddParam(kScriptString, nullptr);
    r.AddParam(kScriptFloat, R::NewFloatValue(0.2f));
    r.AddParam(kScriptFloat, R::NewFloatValue(1.0f));
    r.AddParam(kScriptFloat, R::NewFloatValue(1.0f));
    // The wait flag is on by default, so qAnim holds back later orders unless the script passes 0.
    r.AddParam(kScriptInt, R::NewIntValue(1));
    r.AddMethod("qWaitAnim", QWaitAnim);
    r.AddMethod("qScript", QScript);
    r.AddParam(kScriptString, nullptr);
    r.AddMethod("qDelay", QDelay);
    r.AddParam(kScriptFloat, nullptr);
    r.AddMethod("qChangeLocation", QChangeLocation);
    // All three texts are optional; QChangeLocation turns those left out into nullopt.
    for (int i = 0; i < 3; ++i) Optional(r, kScriptString);
    r.AddMethod("canBreak", CanBreak);
    r.AddResult(kScriptInt);
    r.AddMethod("anim", Anim);
    r.AddParam(kScriptString, nullptr);
    r.AddParam(kScriptFloat, R::NewFloatValue(0.2f));
    r.AddParam(kScriptFloat, R::NewFloatValue(1.0f));
    r.AddParam(kScriptFloat, R::NewFloatValue(1.0f));
    r.AddMethod("useMedKit", UseMedKitMethod);
    r.AddResult(kScriptInt);
    r.AddMethod("resurrect", ResurrectMethod);
    r.AddMethod("vil", Vil);
    r.AddParam(kScriptInt, nullptr);
    r.AddMethod("isItem", IsItem);
    r.AddParam(kScriptString, nullptr);
    r.AddResult(kScriptInt);
    r.AddMethod("removeItem", RemoveItem);
    r.AddParam(kScriptString, nullptr);
    r.AddResult(kScriptInt);
    r.AddMethod("teleport", Teleport);
    r.AddParam(kScriptInt, nullptr);
    r.AddMethod("walkPointWaitMin", WalkPointWait<&WalkingPoint::waitMin>);
    r.AddParam(kScriptInt, nullptr);
    Optional(r, kScriptFloat);
    r.AddResult(kScriptFloat);
    r.AddMethod("walkPointWaitMax", WalkPointWait<&WalkingPoint::waitMax>);
    r.AddParam(kScriptInt, nullptr);
    Optional(r, kScriptFloat);
    r.AddResult(kScriptFloat);
    r.AddMethod("walkPointSetDir", WalkPointSetDir);
    r.AddParam(kScriptInt, nullptr);
    Optional(r, kScriptInt);
    r.AddResult(kScriptInt);
    r.AddMethod("walkPointRandom", WalkPointRandom);
    Optional(r, kScriptInt);
    r.AddResult(kScriptInt);
    r.AddMethod("walkPointAnimName", WalkPointAnimName);
    r.AddParam(kScriptInt, nullptr);
    Optional(r, kScriptString);
    r.AddResult(kScriptString);
    r.AddMethod("isAi", IsAi);
    r.AddResult(kScriptInt);
    r.AddMethod("editWalkingPath", EditWalkingPath);
    r.AddMethod("clearWalkingPath", ClearWalkingPath);
    r.AddMethod("chargeEnergy", ChargeEnergy);
    r.AddParam(kScriptFloat, nullptr);
    r.AddMethod("chargeLife", ChargeLife);
    r.AddParam(kScriptFloat, nullptr);
    r.AddMethod("hp", Hp);
    r.AddResult(kScriptFloat);
    r.AddMethod("actHpMax", HpMax);
    r.AddResult(kScriptFloat);
    r.AddMethod("energy", Energy);
    r.AddResult(kScriptFloat);
    r.AddMethod("actEnergyMax", EnergyMax);
    r.AddResult(kScriptFloat);
    // Sorting comes last, when the list is complete; a method added after it would not be in
    // order.
    ScriptMethodRegistry::SortClass(actorMethods);
}

// Hands over the registrar; the method list itself is filled when RegisterScriptMethods runs.
void Actor::InstallScriptMethods() { ScriptMethodRegistry::SetRegistrar(ScriptClassId::Actor, RegisterScriptMethods); }

ScriptClassMethods* Actor::ScriptMethods() { return actorMethods; }

// The actor's own methods are searched first, so one of them hides a MovingObject method of the
// same name. Without a match, or before registration, the base class is asked.
ScriptMethod* Actor::FindScriptMethod(const char* name)
{
    if (actorMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(actorMethods, name)) return m;
    return MovingObject::FindScriptMethod(name);
}

// Passes the actor's location on to its items and sets their holder again. The base class goes
// first, so that the actor's own arrival is dealt with before that of its items.
void Actor::OnAddedToLocation()
{
    MovingObject::OnAddedToLocation();
    TraceIfAsked();
    for (auto& carried : carriedItems) carried->SetLocation(GetLocation());
    for (auto& entry : equipment) entry->item->SetLocation(GetLocation());
    for (auto& carried : carriedItems) itemlink::SetHolder(*carried, this);
    // The standard weapon gets the location when equipped but no holder, the state
    // DrawStandardWeapon leaves it in.
    for (auto& entry : equipment)
        if (entry->item != standardWeapon.get()) itemlink::SetHolder(*entry->item, this);
    SetVilSet(false, 0.0f);
}

// The reverse order of OnAddedToLocation: the items lose their location first, then the base class
// handles the actor itself. Holders are kept, since the actor still has its items.
void Actor::OnRemovedFromLocation()
{
    for (auto& carried : carriedItems) carried->SetLocation(nullptr);
    for (auto& entry : equipment) entry->item->SetLocation(nullptr);
    MovingObject::OnRemovedFromLocation();
}
