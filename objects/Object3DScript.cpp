// The script methods of Object3D, reached through `go` (object, method, arguments...). The
// dispatcher converts the arguments to the declared slot types and rejects wrong or missing ones
// with a script error before a method runs; a method that finds its request impossible (an
// animation the model does not have) raises a script error itself.
//
// Point names: a method that takes a position also takes the name of a point of the object's
// location (a POINT developer object); a name that no point has leaves the object as it was.
#include <cmath>
#include <string>

#include "core/math/Geometry.h"
#include "core/script/MethodRegistry.h"
#include "core/script/ScriptHost.h"
#include "models/Cal3DModel.h"
#include "objects/Object3D.h"

namespace {

// The method table of the class, null until RegisterScriptMethods has run; FindScriptMethod tests
// for that.
ScriptClassMethods* object3DMethods = nullptr;

using R = ScriptMethodRegistry;

// The cast has no run-time check, so the functions below must be reached with an Object3D or a
// class derived from it.
Object3D& Self(Object* object) { return *static_cast<Object3D*>(object); }

// Tells whether an optional argument was passed: AddOptional lets a slot hold either its type or
// kScriptNone, so a method compares the type before it reads the value.
bool Given(const ScriptValueList& params, int i, std::uint16_t type) { return R::GetType(params, i) == type; }

// The position of argument i: a vector, or the point of the name; false for a name no point has.
bool PointArgument(const Object3D& self, const ScriptValueList& params, int i, Vector3& out)
{
    // AddPoint declares the slot as a vector or a string, so whatever is not a vector here is read
    // as a point name.
    if (Given(params, i, kScriptVector)) {
        out = *R::GetVector(params, i);
        return true;
    }
    return FindPointPosition(self, R::GetString(params, i), out);
}

// Leaves by throwing, so nothing after a call to it runs. The message starts with the method's
// script name, as in "go -> anim: ...".
[[noreturn]] void MethodError(const char* method, const std::string& text)
{
    throw ScriptRaise((std::string("go -> ") + method + ": " + text).c_str());
}

// ---------------------------------------------------------------- placement and orientation

int PlacePos(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Object3D& self = Self(o);
    Vector3 at;
    // An unknown point name returns 0 before Place is called, so the object keeps its position.
    // RotateToPoint leaves in the same way before it turns.
    if (!PointArgument(self, params, 0, at)) return 0;
    self.Place(at, false);
    return 1;
}

int Rotate(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Self(o).TurnBy(R::GetFloat(params, 0));
    return 1;
}

int SetPosY(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Object3D& self = Self(o);
    // The offset is a plain field and writing it moves nothing by itself; UpdateTransform has to
    // follow so that the new height takes effect.
    self.heightOffset = R::GetFloat(params, 0);
    self.UpdateTransform();
    return 1;
}

int Angle(Object* o, ScriptValueList&, ScriptValueList& results)
{
    // Worked out from the heading at each call, so there is no separate angle here to keep in step
    // with it.
    R::SetFloat(results, 0, DirectionToAngle(Self(o).heading));
    return 1;
}

int Scale(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    Object3D& self = Self(o);
    // The value is set first and read back afterwards, so the script receives what the object
    // holds after the setter, which need not be the number it passed. The other combined getters
    // and setters keep this order too.
    if (Given(params, 0, kScriptFloat)) self.SetScale(R::GetFloat(params, 0));
    R::SetFloat(results, 0, self.GetScale());
    return 1;
}

int RotateToPoint(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Object3D& self = Self(o);
    Vector3 at;
    if (!PointArgument(self, params, 0, at)) return 0;
    self.TurnToward(at);
    return 1;
}

int VUp(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    Object3D& self = Self(o);
    if (Given(params, 0, kScriptVector)) self.SetUpVector(*R::GetVector(params, 0));
    R::SetVector(results, 0, self.up);
    return 1;
}

int VDir(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    Object3D& self = Self(o);
    if (Given(params, 0, kScriptVector)) self.SetDirectionAndAngle(*R::GetVector(params, 0));
    // Gives back the heading field alone; the up angle is read separately through angUp.
    R::SetVector(results, 0, self.heading);
    return 1;
}

int AngUp(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    Object3D& self = Self(o);
    if (Given(params, 0, kScriptFloat)) self.SetAngleUp(R::GetFloat(params, 0));
    R::SetFloat(results, 0, self.angleUp);
    return 1;
}

int Speed(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    const char* axis = R::GetString(params, 0);
    // Only the first byte of the axis text counts, so "xyz" means x. The cast to unsigned char
    // keeps bytes above 127 from turning negative, and a null or empty text gives 0.
    const int first = axis ? static_cast<unsigned char>(axis[0]) : 0;
    // x, y, z and 0 go through unchanged and any other letter becomes -1. The comparison is case
    // sensitive, so "X" also gives -1.
    R::SetFloat(results, 0, Self(o).GetSpeed(first == 'x' || first == 'y' || first == 'z' || first == 0 ? first : -1));
    return 1;
}

int PointInside(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    // The result slot is written only when the point is inside and is otherwise left untouched.
    // IsAnimating, ToTake and Shadow report their results in the same way.
    if (Self(o).IsPointInside(*R::GetVector(params, 0))) R::SetInt(results, 0, 1);
    return 1;
}

int BoxMiddle(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    R::SetVector(results, 0, Self(o).GetBoxPoint(R::GetFloat(params, 0)));
    return 1;
}

int BonePos(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    Object3D& self = Self(o);
    Cal3DModel* model = self.Model();
    // An object without a model and a model without the bone both end as a null bone. The method
    // then returns 1 with the result slot unwritten, and no script error is raised.
    CalBone* bone = model ? model->FindBone(R::GetString(params, 0)) : nullptr;
    if (!bone) return 1;
    Vector3 at, towards;
    // GetBoneWorld fills two vectors; only the position goes back to the script.
    model->GetBoneWorld(bone, at, towards);
    R::SetVector(results, 0, at);
    return 1;
}

int Area(Object* o, ScriptValueList&, ScriptValueList& results)
{
    R::SetInt(results, 0, Self(o).GetWalkAreaIndex());
    return 1;
}

int AreaAng(Object* o, ScriptValueList&, ScriptValueList& results)
{
    R::SetFloat(results, 0, Self(o).GetAreaSlope());
    return 1;
}

// ---------------------------------------------------------------- animation

int Anim(Object* o, ScriptValueList& params, ScriptValueList&)
{
    const char* name = R::GetString(params, 0);
    // PlayNamedAnim reports failure by its return value, which becomes a script error here. The
    // name is checked for null because joining a null pointer to a std::string is undefined.
    if (!Self(o).PlayNamedAnim(name, R::GetFloat(params, 1), R::GetFloat(params, 2), R::GetFloat(params, 3)))
        MethodError("anim", std::string("Object3D:Cal3D: Cannot find animation- ") + (name ? name : ""));
    return 1;
}

int AnimQuiet(Object* o, ScriptValueList& params, ScriptValueList&)
{
    // Takes the same arguments as Anim but drops the return value, so a missing animation passes
    // without an error and the script goes on.
    Self(o).PlayNamedAnim(R::GetString(params, 0), R::GetFloat(params, 1), R::GetFloat(params, 2),
                          R::GetFloat(params, 3));
    return 1;
}

int StopAnim(Object* o, ScriptValueList&, ScriptValueList&)
{
    // Uses the same index 0 that IsAnimating asks about, so the two speak of the same animation.
    // Without a model there is nothing to stop and the call still returns 1.
    if (Cal3DModel* model = Self(o).Model()) model->StopAnimation(0);
    return 1;
}

int IsAnimating(Object* o, ScriptValueList&, ScriptValueList& results)
{
    Cal3DModel* model = Self(o).Model();
    if (model && model->IsAnimating(0)) R::SetInt(results, 0, 1);
    return 1;
}

int AddAnimEvent(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Self(o).AddScriptAnimEvent(R::GetFloat(params, 0), R::GetString(params, 1));
    return 1;
}

// ---------------------------------------------------------------- alpha, floating, removal

int Alpha(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    Object3D& self = Self(o);
    if (Given(params, 0, kScriptFloat)) self.SetAlpha(R::GetFloat(params, 0));
    R::SetFloat(results, 0, self.alpha);
    return 1;
}

int ChangeAlpha(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Self(o).FadeAlpha(R::GetFloat(params, 0), R::GetFloat(params, 1));
    return 1;
}

int FloatingOn(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Self(o).StartFloating(R::GetFloat(params, 0), R::GetFloat(params, 1), R::GetFloat(params, 2),
                          R::GetFloat(params, 3));
    return 1;
}

int FloatingOff(Object* o, ScriptValueList&, ScriptValueList&)
{
    Self(o).StopFloating();
    return 1;
}

int TimeRemove(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Self(o).SetRemoveTime(R::GetFloat(params, 0));
    return 1;
}

// ---------------------------------------------------------------- handlers

template <ScriptEventHandler Object3D::*handler>
int FireHandler(Object* o, ScriptValueList&, ScriptValueList&)
{
    Object3D& self = Self(o);
    // The member pointer is a template argument, so one body serves onMouseOver, onMouseClick and
    // onTake, and each instance is still a plain function that AddMethod can take.
    self.CallScriptEvent(self.*handler);
    return 1;
}

// Stores a script function in the handler field named by the template argument; the six evOn...
// methods are instances of it.
template <ScriptEventHandler Object3D::*handler>
int SetHandler(Object* o, ScriptValueList& params, ScriptValueList&)
{
    ScriptEventHandler& h = Self(o).*handler;
    // With no string given, SetFunction receives nullptr instead of a name.
    h.SetFunction(Given(params, 0, kScriptString) ? R::GetString(params, 0) : nullptr);
    // Written on each call, not only when the script passes it: the slot defaults to 0, so setting
    // a handler with 1 and later setting it again without a second argument turns oneShot off.
    h.oneShot = R::GetInt(params, 1) != 0;
    return 1;
}

// ---------------------------------------------------------------- flags and kept values

int ToTake(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    Object3D& self = Self(o);
    // Any integer other than 0 sets the flag. Without an argument the flag stays as it is and the
    // call only reads it.
    if (Given(params, 0, kScriptInt)) self.toTake = R::GetInt(params, 0) != 0;
    if (self.toTake) R::SetInt(results, 0, 1);
    return 1;
}

int Shadow(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    Object3D& self = Self(o);
    // Keeps the integer itself and not just on or off, so a script reads back the same kind it
    // set; kind 0 leaves the result slot unwritten.
    if (Given(params, 0, kScriptInt)) self.shadowKind = R::GetInt(params, 0);
    if (self.shadowKind != 0) R::SetInt(results, 0, self.shadowKind);
    return 1;
}

// throwAccelerate, throwAccelerateX, throwAccelerateY and updateShadow: kept so that scripts
// written for them run; they change nothing and give nothing.
int Nothing(Object*, ScriptValueList&, ScriptValueList&) { return 1; }

// ---------------------------------------------------------------- registration

ScriptDataPtr Float(float v) { return R::NewFloatValue(v); }
ScriptDataPtr Int(std::int32_t v) { return R::NewIntValue(v); }

void AddOptional(ScriptMethodRegistry& r, std::uint16_t type)
{
    // The alternative names no slot and extends the parameter added just before it, so these two
    // calls must stay together and in this order.
    r.AddParam(type, nullptr);
    r.AddParamAlternative(kScriptNone, nullptr);
}

// A position or a point name.
void AddPoint(ScriptMethodRegistry& r)
{
    r.AddParam(kScriptVector, nullptr);
    r.AddParamAlternative(kScriptString, nullptr);
}

void AddAnimParams(ScriptMethodRegistry& r)
{
    // The slot order has to match the indexes that Anim and AnimQuiet read: the name at 0, then
    // three floats at 1 to 3, which fall back to 0.2, 1 and 1.
    r.AddParam(kScriptString, nullptr);
    r.AddParam(kScriptFloat, Float(0.2f));
    r.AddParam(kScriptFloat, Float(1.0f));
    r.AddParam(kScriptFloat, Float(1.0f));
}

void AddHandlerSetter(ScriptMethodRegistry& r, const char* name, ScriptMethodFunction function)
{
    // AddParam names no method and works on the one added last, so AddMethod has to come first.
    r.AddMethod(name, function);
    AddOptional(r, kScriptString);
    r.AddParam(kScriptInt, Int(0));
}

// Declares one optional parameter and one result of the same type, so a method can be called
// without an argument to read a value or with one to change it.
void AddGetterSetter(ScriptMethodRegistry& r, const char* name, ScriptMethodFunction function, std::uint16_t type)
{
    r.AddMethod(name, function);
    AddOptional(r, type);
    r.AddResult(type);
}

} // namespace

// Builds the method table: the class is begun, each method is added with its parameters and
// results straight after it, and the table is sorted at the end. The order of the parameters is a
// contract with the slot numbers the functions above read, so a change to one needs the same
// change in the other.
void Object3D::RegisterScriptMethods(ScriptMethodRegistry& r)
{
    object3DMethods = r.BeginClass();
    object3DMethods->className = "Object3D";
    // Read once, at registration: whatever GameObject::ScriptMethods() returns at this moment is
    // the base that the table keeps.
    object3DMethods->base = GameObject::ScriptMethods();

    r.AddMethod("placePos", PlacePos);
    AddPoint(r);
    r.AddParam(kScriptInt, Int(0));
    r.AddParam(kScriptInt, Int(1));
    r.AddMethod("rotate", Rotate);
    r.AddParam(kScriptFloat, nullptr);
    r.AddMethod("anim", Anim);
    AddAnimParams(r);
    r.AddMethod("_anim", AnimQuiet);
    AddAnimParams(r);
    AddGetterSetter(r, "alpha", Alpha, kScriptFloat);
    r.AddMethod("setPosY", SetPosY);
    r.AddParam(kScriptFloat, nullptr);
    r.AddMethod("floatingOn", FloatingOn);
    // Four floats without defaults, which FloatingOn reads as slots 0 to 3.
    for (int i = 0; i < 4; ++i) r.AddParam(kScriptFloat, nullptr);
    r.AddMethod("floatingOff", FloatingOff);
    r.AddMethod("stopAnim", StopAnim);
    r.AddMethod("isAnimating", IsAnimating);
    r.AddResult(kScriptInt);
    r.AddMethod("angle", Angle);
    r.AddResult(kScriptFloat);
    AddGetterSetter(r, "scale", Scale, kScriptFloat);
    r.AddMethod("pointInside", PointInside);
    r.AddParam(kScriptVector, nullptr);
    r.AddResult(kScriptInt);
    // The names come in pairs: onTake runs the stored handler, while evOnTake replaces it. The
    // end-throw, update-throw and end-animation handlers have setters only, so a script cannot
    // fire them through this table.
    r.AddMethod("onMouseOver", FireHandler<&Object3D::onMouseOver>);
    r.AddMethod("onMouseClick", FireHandler<&Object3D::onMouseClick>);
    r.AddMethod("onTake", FireHandler<&Object3D::onTake>);
    AddHandlerSetter(r, "evOnMouseOver", SetHandler<&Object3D::onMouseOver>);
    AddHandlerSetter(r, "evOnMouseClick", SetHandler<&Object3D::onMouseClick>);
    AddHandlerSetter(r, "evOnTake", SetHandler<&Object3D::onTake>);
    AddHandlerSetter(r, "evOnEndThrow", SetHandler<&Object3D::onEndThrow>);
    AddHandlerSetter(r, "evOnUpdateThrow", SetHandler<&Object3D::onUpdateThrow>);
    AddHandlerSetter(r, "evOnEndAnim", SetHandler<&Object3D::onEndAnim>);
    r.AddMethod("area", Area);
    r.AddResult(kScriptInt);
    r.AddMethod("timeRemove", TimeRemove);
    r.AddParam(kScriptFloat, nullptr);
    r.AddMethod("boxMiddle", BoxMiddle);
    // Half the height is used when the script gives no fraction.
    r.AddParam(kScriptFloat, Float(0.5f));
    r.AddResult(kScriptVector);
    r.AddMethod("bonePos", BonePos);
    r.AddParam(kScriptString, nullptr);
    r.AddResult(kScriptVector);
    r.AddMethod("addAnimEvent", AddAnimEvent);
    r.AddParam(kScriptFloat, nullptr);
    r.AddParam(kScriptString, nullptr);
    r.AddMethod("rotateToPoint", RotateToPoint);
    AddPoint(r);
    r.AddParam(kScriptInt, Int(0));
    AddGetterSetter(r, "vUp", VUp, kScriptVector);
    AddGetterSetter(r, "vDir", VDir, kScriptVector);
    r.AddMethod("speed", Speed);
    r.AddParam(kScriptString, R::NewStringValue(""));
    r.AddResult(kScriptFloat);
    AddGetterSetter(r, "angUp", AngUp, kScriptFloat);
    // Declared as a getter and setter although Nothing reads no argument, so that a script passing
    // a float still fits the declared slots.
    AddGetterSetter(r, "throwAccelerate", Nothing, kScriptFloat);
    AddGetterSetter(r, "throwAccelerateX", Nothing, kScriptFloat);
    AddGetterSetter(r, "throwAccelerateY", Nothing, kScriptFloat);
    AddGetterSetter(r, "toTake", ToTake, kScriptInt);
    AddGetterSetter(r, "shadow", Shadow, kScriptInt);
    r.AddMethod("updateShadow", Nothing);
    r.AddMethod("areaAng", AreaAng);
    r.AddResult(kScriptFloat);
    r.AddMethod("changeAlpha", ChangeAlpha);
    r.AddParam(kScriptFloat, nullptr);
    r.AddParam(kScriptFloat, nullptr);
    // Has to stay last: a method added after the sort would sit outside the sorted order.
    ScriptMethodRegistry::SortClass(object3DMethods);
}

void Object3D::InstallScriptMethods()
{
    // Hands the function over without calling it here; object3DMethods is set when
    // RegisterScriptMethods itself runs.
    ScriptMethodRegistry::SetRegistrar(ScriptClassId::Object3D, RegisterScriptMethods);
}

ScriptClassMethods* Object3D::ScriptMethods() { return object3DMethods; }

ScriptMethod* Object3D::FindScriptMethod(const char* name)
{
    // The table of this class is searched first, so a method here hides one of the same name in
    // GameObject. A null table or an unknown name goes on to the base lookup.
    if (object3DMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(object3DMethods, name)) return m;
    return GameObject::FindScriptMethod(name);
}
