/*
 * Moves an object through its location and turns it, either straight to a point or along a planned
 * path, and exposes this to scripts. MoveTo and WalkTo set up the movement and its state; Update
 * then advances the walk-area place by one step a frame, fires the script handlers and turns
 * currentHeading toward targetHeading. The end of a movement passes through OnStopMoving, whose
 * answer decides whether the state returns to idle. The functions at the top are the script side:
 * they work on the same fields and are entered into the method table by RegisterScriptMethods.
 */
#include "objects/MovingObject.h"

#include <cmath>
#include <cstring>

#include "core/engine/FrameTiming.h"
#include "core/math/Geometry.h"
#include "core/script/MethodRegistry.h"
#include "core/text/Parcon.h"
#include "location/AreaPosition.h"
#include "location/Location.h"
#include "models/Cal3DModel.h"

namespace {

// Null until RegisterScriptMethods has run; until then FindScriptMethod goes straight to the base
// class.
ScriptClassMethods* movingObjectMethods = nullptr;

// Closer than this a straight move has no direction: the object is already there.
constexpr float kArrived = 1e-4f;

// The cast is unchecked, so the script functions below may be called only with an object that
// really is a MovingObject.
MovingObject& Self(Object* o) { return *static_cast<MovingObject*>(o); }

float Dt() { return static_cast<float>(actFrameTime); }

float Distance(const Vector3& a, const Vector3& b)
{
    const float x = b.x - a.x, y = b.y - a.y, z = b.z - a.z;
    return std::sqrt(x * x + y * y + z * z);
}

int Rotate(Object* o, ScriptValueList& params, ScriptValueList&)
{
    MovingObject& self = Self(o);
    // Turns the target, not the current heading, so repeated calls add up even while a turn is
    // still running. fmod keeps the sign: 350 plus 20 gives 10, and -350 minus 20 gives -10.
    self.targetHeading = std::fmod(self.targetHeading + ScriptMethodRegistry::GetFloat(params, 0), 360.0f);
    if (ScriptMethodRegistry::GetInt(params, 1) != 0) self.TurnNow();
    return 1;
}

int PlaceMethod(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    MovingObject& self = Self(o);
    if (const Vector3* point = ScriptMethodRegistry::GetVector(params, 0)) {
        self.PlaceExact(*point, ScriptMethodRegistry::GetInt(params, 1) != 0);
        return 1;
    }
    // A point name: the base class's lookup, which moves the object only to a point of its
    // location.
    ScriptMethod* base = self.ToDestroy::FindScriptMethod("place");
    // The arguments are passed on untouched, and 0 is returned when the base class has no such
    // method.
    return base && base->function ? base->function(o, params, results) : 0;
}

// A position or the name of a point of the location, found as `place` finds it; a name that no
// point has turns nothing.
int RotateToPoint(Object* o, ScriptValueList& params, ScriptValueList&)
{
    MovingObject& self = Self(o);
    Vector3 point;
    if (const Vector3* given = ScriptMethodRegistry::GetVector(params, 0))
        point = *given;
    else if (!FindPointPosition(self, ScriptMethodRegistry::GetString(params, 0), point))
        return 0;
    self.TurnToPoint(point);
    if (ScriptMethodRegistry::GetInt(params, 1) != 0) self.TurnNow();
    return 1;
}

int Angle(Object* o, ScriptValueList&, ScriptValueList& results)
{
    ScriptMethodRegistry::SetFloat(results, 0, Self(o).currentHeading);
    return 1;
}

int IsMoving(Object* o, ScriptValueList&, ScriptValueList& results)
{
    // A result is set only while the object is in motion; at rest the result list is left as it
    // came.
    if (Self(o).IsInMotion()) ScriptMethodRegistry::SetInt(results, 0, 1);
    return 1;
}

int MovingStateName(Object* o, ScriptValueList&, ScriptValueList& results)
{
    switch (Self(o).GetMovingState()) {
    case MovingObject::kIdle: ScriptMethodRegistry::SetString(results, 0, "idle"); break;
    case MovingObject::kMove: ScriptMethodRegistry::SetString(results, 0, "move"); break;
    case MovingObject::kWalk: ScriptMethodRegistry::SetString(results, 0, "walk"); break;
    default: ScriptMethodRegistry::SetString(results, 0, "unknow"); break;
    }
    return 1;
}

int IsRotating(Object* o, ScriptValueList&, ScriptValueList& results)
{
    // An exact comparison works here because UpdateTurning assigns the target value itself on the
    // last step of a turn.
    if (Self(o).currentHeading != Self(o).targetHeading) ScriptMethodRegistry::SetInt(results, 0, 1);
    return 1;
}

int StopMoving(Object* o, ScriptValueList&, ScriptValueList&)
{
    MovingObject& self = Self(o);
    // The stop handler can refuse: if it is called and stopMovingOnEnd is false afterwards, the
    // movement goes on.
    if (self.OnStopMoving()) self.movingState = MovingObject::kIdle;
    return 1;
}

void SetHandler(ScriptEventHandler& handler, ScriptValueList& params)
{
    // An argument that is not a string passes null as the function, which is how a script takes a
    // handler away.
    handler.SetFunction(ScriptMethodRegistry::GetType(params, 0) == kScriptString
                            ? ScriptMethodRegistry::GetString(params, 0)
                            : nullptr);
    handler.oneShot = ScriptMethodRegistry::GetInt(params, 1) != 0;
}

int EvOnStartMoving(Object* o, ScriptValueList& params, ScriptValueList&)
{
    SetHandler(Self(o).onStartMoving, params);
    return 1;
}

int EvOnStopMoving(Object* o, ScriptValueList& params, ScriptValueList&)
{
    SetHandler(Self(o).onStopMoving, params);
    return 1;
}

int EvOnUpdateMoving(Object* o, ScriptValueList& params, ScriptValueList&)
{
    SetHandler(Self(o).onUpdateMoving, params);
    return 1;
}

int MovingSpeed(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    MovingObject& self = Self(o);
    // Without a float argument the method only reads; the result is the speed after any change.
    if (ScriptMethodRegistry::GetType(params, 0) == kScriptFloat)
        self.movingSpeed = ScriptMethodRegistry::GetFloat(params, 0);
    ScriptMethodRegistry::SetFloat(results, 0, self.movingSpeed);
    return 1;
}

int StopMovingOnEnd(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    MovingObject& self = Self(o);
    if (ScriptMethodRegistry::GetType(params, 0) == kScriptInt)
        self.stopMovingOnEnd = ScriptMethodRegistry::GetInt(params, 0) != 0;
    ScriptMethodRegistry::SetInt(results, 0, self.stopMovingOnEnd ? 1 : 0);
    return 1;
}

// Accepting the none type as an alternative is what lets a script leave the argument out, and the
// functions tell the two cases apart by its type.
void AddOptionalParam(ScriptMethodRegistry& r, std::uint16_t type)
{
    r.AddParam(type, nullptr);
    r.AddParamAlternative(kScriptNone, nullptr);
}

} // namespace

// ---------------------------------------------------------------- life cycle

MovingObject::MovingObject() { typeMask |= kClassBit; }

MovingObject::~MovingObject()
{
    // The walk-area place is a part of this object: the area lists it no longer once it goes.
    ReleaseAreaPosition();
}

std::unique_ptr<WorldObject> MovingObject::Clone() const
{
    auto copy = std::make_unique<MovingObject>();
    copy->CopyFrom(*this);
    return copy;
}

// Copies the settings and headings but not a movement in progress: the copy starts idle, with no
// destination. A source that is not a MovingObject gives only its base part. The transform is
// rebuilt last because it has to follow the copied heading.
void MovingObject::CopyFrom(const WorldObject& other)
{
    ToDestroy::CopyFrom(other);
    const auto* o = dynamic_cast<const MovingObject*>(&other);
    if (!o) return;
    movingSpeed = o->movingSpeed;
    noMoveAnim = o->noMoveAnim;
    rotateSpeed = o->rotateSpeed;
    currentHeading = o->currentHeading;
    targetHeading = o->targetHeading;
    pathSearchRadius = o->pathSearchRadius;
    movingState = kIdle;
    destination = Vector3();
    moveDirection = Vector3();
    UpdateTransform();
}

bool MovingObject::ReadKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (key && std::strcmp(key, "rotateSpeed") == 0) {
        rotateSpeed = record.NextFloat();
        return true;
    }
    return ToDestroy::ReadKeyword(record);
}

// The class's own table is searched first, so its "place" hides the inherited one. PlaceMethod
// reaches the inherited one by a qualified call to the base lookup; a plain call would find
// PlaceMethod again and recurse without end.
ScriptMethod* MovingObject::FindScriptMethod(const char* name)
{
    if (movingObjectMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(movingObjectMethods, name)) return m;
    return ToDestroy::FindScriptMethod(name);
}

void MovingObject::Unlink()
{
    Object3D::Unlink();
    // Drops the planned path by its count alone; the movement state is not touched here.
    pathBuffer.count = 0;
}

// ---------------------------------------------------------------- movement

const char* MovingObject::StateName(int state)
{
    switch (state) {
    case kIdle: return "IDLE";
    case kMove: return "MOVE";
    case kWalk: return "WALK";
    default: return "UNKNOW";
    }
}

// stopMovingOnEnd is read after the call, so a handler can change the answer from inside through
// the script method of that name. With no function set, or a call that fails, the answer is true
// whatever the flag holds, so the flag alone cannot keep a movement going.
bool MovingObject::FireMovingEvent(ScriptEventHandler& handler)
{
    if (!handler.HasFunction()) return true;
    if (!handler.Call(NumberTextArguments(scriptId, StateName(movingState)))) return true;
    return stopMovingOnEnd;
}

bool MovingObject::OnStopMoving() { return FireMovingEvent(onStopMoving); }

// The answer is dropped: a start handler cannot refuse the movement.
void MovingObject::OnStartMoving() { FireMovingEvent(onStartMoving); }

void MovingObject::SetTargetDirection(const Vector3& vector)
{
    // The angle is worked out again only when the direction differs from the last one seen. The
    // valid flag covers the first call, when there is no earlier direction to compare with.
    if (!targetDirectionValid || !SameVector(vector, targetDirectionSeen)) {
        targetDirectionSeen = vector;
        targetDirectionAngle = DirectionToAngle(vector);
        targetDirectionValid = true;
    }
    // Set on a cache hit too, since TurnToPoint or a script may have changed the target in
    // between.
    targetHeading = targetDirectionAngle;
}

void MovingObject::TurnToPoint(const Vector3& point)
{
    const Vector3 from = areaPosition ? areaPosition->position : position;
    // Heights are left out, so a point straight above or below the object counts as no direction
    // and the target heading stays.
    if (Distance(Vector3(from.x, 0, from.z), Vector3(point.x, 0, point.z)) <= kArrived) return; // no direction
    targetHeading = AngleToPoint(from, point);
}

void MovingObject::TurnNow()
{
    currentHeading = targetHeading;
    SetAngle(currentHeading);
}

// One frame of turning, eased near the target. The full step s is scaled by the remaining angle
// over 90 degrees and held between 0.3 s and s. With s = 18, a gap of 120 turns by 18, a gap of 45
// by 9, and a gap of 10 by the minimum of 5.4; a gap of 4 is then smaller than the step, so the
// heading lands exactly on the target.
void MovingObject::UpdateTurning()
{
    if (currentHeading == targetHeading) return;
    const float s = rotateSpeed * Dt() * animMotion;
    // fmod by 360 leaves any value below 360 in size as it is: the call is made only when it
    // changes something (a walker that cannot turn comes here every frame).
    auto wrap = [](float v) { return std::fabs(v) < 360.0f ? v : std::fmod(v, 360.0f); };
    if (s == 0.0f) {
        // No step to turn by: whichever way the target lies, the heading only wraps.
        currentHeading = wrap(currentHeading);
        SetAngle(currentHeading);
        return;
    }
    const float d = AngleDiff(currentHeading, targetHeading);
    const float t = std::max(0.3f * s, std::min(s, s * std::fabs(d) / 90.0f));
    // The sign of the difference picks the way to turn. Taking targetHeading itself, not a sum,
    // makes the equality test at the top succeed on the next frame, which ends the turn.
    if (d > 0.0f)
        currentHeading = d < t ? targetHeading : wrap(currentHeading + t);
    else
        currentHeading = -t < d ? targetHeading : wrap(currentHeading - t);
    SetAngle(currentHeading);
}

void MovingObject::StopIfAllowed()
{
    // The handler runs before the state changes, so it is still told MOVE or WALK.
    if (OnStopMoving()) movingState = kIdle;
}

bool MovingObject::MoveTo(const Vector3& point, float speed, float blend, bool noAnim)
{
    EnsureAreaPosition();
    if (!areaPosition) return false;
    destination = point;
    const Vector3 from = areaPosition->position;
    const float length = Distance(from, point);
    noMoveAnim = noAnim;
    movingSpeed = speed;
    // Set before the start handler runs, so that a handler can switch it off for this movement.
    stopMovingOnEnd = true;
    // Written as a negation so that a NaN length also counts as arrived and is never used as a
    // divisor.
    if (!(length > kArrived)) {
        // Already there: no direction to head for. The move starts and ends at once.
        movingState = kMove;
        OnStartMoving();
        StopIfAllowed();
        return true;
    }
    // A unit vector, which StepMove multiplies by the step length: from the origin to (3, 0, 4)
    // the length is 5 and the direction (0.6, 0, 0.8).
    moveDirection = Vector3((point.x - from.x) / length, (point.y - from.y) / length, (point.z - from.z) / length);
    // A purely vertical move has no heading, so the object keeps the one it has.
    if (moveDirection.x != 0.0f || moveDirection.z != 0.0f) SetTargetDirection(moveDirection);
    // Has to come before the state is set, as the test asks whether the object was idle; one that
    // is already moving keeps its animation.
    if (!noAnim && movingState == kIdle) PlayNamedAnim("walk", blend, -1.0f, 1.0f);
    movingState = kMove;
    OnStartMoving();
    return true;
}

bool MovingObject::WalkPath(const Vector3& groundPoint, AreaTriangle* triangle, float speed, float /*blend*/,
                            bool noAnim)
{
    Location* location = GetLocation();
    if (!location || !location->WalkAreaReady()) return false;
    // The old path is emptied before planning, so a refusal after this point leaves no path points
    // counted, while destination, speed and state are written only once a plan exists.
    pathBuffer.count = 0;
    EnsureAreaPosition();
    if (!areaPosition || !areaPosition->triangle) return false;
    if (!location->PlanPath(*areaPosition, groundPoint, triangle, pathBuffer, pathSearchRadius)) return false;
    destination = groundPoint;
    movingSpeed = speed;
    if (!noAnim && movingState == kIdle) PlayMoveAnim();
    noMoveAnim = noAnim;
    movingState = kWalk;
    stopMovingOnEnd = true;
    // The hook runs with the state already set to walking and before the start handler is called.
    BeginWalk();
    OnStartMoving();
    return true;
}

bool MovingObject::WalkTo(const Vector3& point, float speed, float blend, bool noAnim)
{
    Location* location = GetLocation();
    if (!location) return false;
    Vector3 ground;
    AreaTriangle* triangle = nullptr;
    // The probe gives both the ground point under the request and the triangle it lies on, and the
    // planner needs the two together.
    if (!location->ProbeGround(point.x, point.y, point.z, &ground, &triangle)) return false;
    return WalkPath(ground, triangle, speed, blend, noAnim);
}

// Needs a walk-area place, which Update has checked. When the distance left is no more than the
// step, the object is put exactly on the destination: with 0.3 left and a step of 0.5 it does not
// overshoot.
void MovingObject::StepMove(float step)
{
    const Vector3 from = areaPosition->position;
    const float left = Distance(from, destination);
    // Copied before the stop handler can run, so a handler that sets a new destination does not
    // change where this step ends.
    Vector3 to = destination;
    if (left > step) {
        to = Vector3(from.x + moveDirection.x * step, from.y + moveDirection.y * step, from.z + moveDirection.z * step);
    } else {
        // If the stop is refused the state stays MOVE, the distance is then zero, and the handler
        // is asked again on the next frame.
        StopIfAllowed();
    }
    areaPosition->SetPath(to, nullptr, nullptr);
}

void MovingObject::Update()
{
    if (areaPosition && movingState != kIdle && GetLocation()) {
        transformDirty = true;
        const float step = movingSpeed * Dt() * animMotion;
        if (movingState == kWalk) {
            // Fired before the step is taken, so the handler sees the position of the previous
            // frame.
            FireMovingEvent(onUpdateMoving);
            if (GetLocation()->StepAlongPath(*areaPosition, step, pathSearchRadius))
                SetTargetDirection(areaPosition->direction);
            else
                StopIfAllowed();
        } else if (movingState == kMove) {
            FireMovingEvent(onUpdateMoving);
            StepMove(step);
        }
        // Starts the animation again only when the model is not already playing one, so that a
        // running one is not restarted each frame.
        if (!noMoveAnim && !(model && model->IsAnimating(0))) PlayMoveAnim();
    }
    // Runs for an idle object too, so turning on the spot works. Coming after the step, it already
    // uses the heading which that step asked for.
    UpdateTurning();
    ToDestroy::Update();
}

// ---------------------------------------------------------------- saved state

std::unique_ptr<GameObjectState> MovingObject::CreateStateRecord() const
{
    auto record = std::make_unique<MovingObjectState>();
    record->flags |= kSaveFlag;
    return record;
}

void MovingObject::SaveState(GameObjectState& record) const
{
    ToDestroy::SaveState(record);
    auto* r = dynamic_cast<MovingObjectState*>(&record);
    // A record of another type, or one without the flag, receives only the base part; RestoreState
    // makes the same test.
    if (!r || (r->flags & kSaveFlag) == 0) return;
    r->movingState = movingState;
    r->currentHeading = currentHeading;
    r->targetHeading = targetHeading;
    r->stopMovingOnEnd = stopMovingOnEnd;
    r->movingSpeed = movingSpeed;
    r->destination = destination;
    r->moveDirection = moveDirection;
}

void MovingObject::RestoreState(const GameObjectState& record)
{
    ToDestroy::RestoreState(record);
    const auto* r = dynamic_cast<const MovingObjectState*>(&record);
    if (!r || (r->flags & kSaveFlag) == 0) return;
    movingState = r->movingState;
    currentHeading = r->currentHeading;
    targetHeading = r->targetHeading;
    stopMovingOnEnd = r->stopMovingOnEnd;
    movingSpeed = r->movingSpeed;
    destination = r->destination;
    moveDirection = r->moveDirection;
    if (movingState == kWalk) {
        // Path points are not saved, so the walk is planned afresh. The state goes to idle first:
        // if WalkTo fails, the object stands still and does not count as walking without a path. A
        // straight move needs no such step, since its destination and direction are enough to
        // carry on.
        movingState = kIdle;
        WalkTo(destination, movingSpeed, 0.0f, true);
    }
}

// ---------------------------------------------------------------- script methods

void MovingObject::RegisterScriptMethods(ScriptMethodRegistry& r)
{
    movingObjectMethods = r.BeginClass();
    movingObjectMethods->className = "MovingObject";
    r.AddMethod("place", PlaceMethod);
    r.AddParam(kScriptVector, nullptr);
    r.AddParamAlternative(kScriptString, nullptr);
    // PlaceMethod itself reads only the first of these three numbers, and only for a vector; for a
    // point name the whole list goes on to the base class.
    r.AddParam(kScriptInt, ScriptMethodRegistry::NewIntValue(0));
    r.AddParam(kScriptInt, ScriptMethodRegistry::NewIntValue(0));
    r.AddParam(kScriptInt, ScriptMethodRegistry::NewIntValue(1));
    r.AddMethod("rotate", Rotate);
    r.AddParam(kScriptFloat, nullptr);
    r.AddParam(kScriptInt, ScriptMethodRegistry::NewIntValue(0));
    r.AddMethod("rotateToPoint", RotateToPoint);
    r.AddParam(kScriptVector, nullptr);
    r.AddParamAlternative(kScriptString, nullptr);
    r.AddParam(kScriptInt, ScriptMethodRegistry::NewIntValue(0));
    r.AddMethod("angle", Angle);
    r.AddResult(kScriptFloat);
    r.AddMethod("isMoving", IsMoving);
    r.AddResult(kScriptInt);
    r.AddMethod("movingState", MovingStateName);
    r.AddResult(kScriptString);
    r.AddMethod("isRotating", IsRotating);
    r.AddResult(kScriptInt);
    r.AddMethod("stopMoving", StopMoving);
    // The three handler setters take the same arguments, an optional function name and a one-shot
    // flag that defaults to 0, so they are registered in one loop.
    const struct {
        const char* name;
        ScriptMethodFunction function;
    } handlers[] = {{"evOnStartMoving", EvOnStartMoving},
                    {"evOnStopMoving", EvOnStopMoving},
                    {"evOnUpdateMoving", EvOnUpdateMoving}};
    for (const auto& h : handlers) {
        r.AddMethod(h.name, h.function);
        AddOptionalParam(r, kScriptString);
        r.AddParam(kScriptInt, ScriptMethodRegistry::NewIntValue(0));
    }
    r.AddMethod("movingSpeed", MovingSpeed);
    AddOptionalParam(r, kScriptFloat);
    r.AddResult(kScriptFloat);
    r.AddMethod("stopMovingOnEnd", StopMovingOnEnd);
    AddOptionalParam(r, kScriptInt);
    r.AddResult(kScriptInt);
    // Sorting comes last, when the table holds all its methods; one added later would be out of
    // order.
    ScriptMethodRegistry::SortClass(movingObjectMethods);
}

void MovingObject::InstallScriptMethods()
{
    // Only hands over the function; the table itself is made when the registry runs it.
    ScriptMethodRegistry::SetRegistrar(ScriptClassId::MovingObject, RegisterScriptMethods);
}
