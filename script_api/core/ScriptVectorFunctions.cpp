// Vector, projection and picking script functions.
#include <cmath>

#include "core/engine/Display.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Ticker.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"

namespace {

constexpr double kScriptPi = 3.141592653589793;

// The PushResult overloads choose the Lua form from the C++ type of the result and return 1, the
// number of Lua results, so a script function can return the call directly.
int PushResult(lua_State* L, double v)
{
    lua_pushnumber(L, v);
    return 1;
}

int PushResult(lua_State* L, const Vector3d& v)
{
    // The new table has to be on top of the stack before PushScriptVector stores the coordinates
    // in it.
    lua_newtable(L);
    PushScriptVector(L, v);
    return 1;
}

int PushResult(lua_State* L, const Vector3& v)
{
    PushVec3(L, v);
    return 1;
}

// Narrows to the float vector that the engine's mapping functions and VectorMid work with; digits
// beyond float precision are lost here.
Vector3 ToFloat(const Vector3d& v) { return Vector3().FromVector3d(v); }

double Length(const Vector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The functions of a table vector and a second vector (table or three numbers).
template <typename Op>
int VectorPair(const ScriptArgs& args, Op op)
{
    // The first vector must be a table so that it takes exactly one argument; the second then
    // starts at index 2, whether it is a table or the numbers 2 to 4.
    const Vector3d a = args.TableVector(1);
    const Vector3d b = args.Vector(2);
    // The return type of op picks the overload: a double goes back as a number, a Vector3d as a
    // new table.
    return PushResult(args.State(), op(a, b));
}

// Accepts a table or three numbers and gives back a new table, so it also serves to copy a vector.
int Vector(lua_State* L) { return PushResult(L, ScriptArgs(L, "Vector").Vector(1)); }

int VectorAdd(lua_State* L)
{
    return VectorPair(ScriptArgs(L, "VectorAdd"),
                      [](const Vector3d& a, const Vector3d& b) { return Vector3d(a.x + b.x, a.y + b.y, a.z + b.z); });
}

int VectorSub(lua_State* L)
{
    return VectorPair(ScriptArgs(L, "VectorSub"),
                      [](const Vector3d& a, const Vector3d& b) { return Vector3d(a.x - b.x, a.y - b.y, a.z - b.z); });
}

int VectorScale(lua_State* L)
{
    const ScriptArgs args(L, "VectorScale");
    const Vector3d v = args.TableVector(1);
    const double s = args.Number(2);
    return PushResult(L, Vector3d(v.x * s, v.y * s, v.z * s));
}

int VectorMid(lua_State* L)
{
    const ScriptArgs args(L, "VectorMid");
    const Vector3 a = ToFloat(args.TableVector(1));
    const Vector3 b = ToFloat(args.TableVector(2));
    // Only a number proper moves the point; anything else keeps the middle.
    const float t = args.Type(3) == LUA_TNUMBER ? args.Float(3) : 0.5f;
    // t is not clamped: between (0,0,0) and (10,0,0), 0.25 gives x = 2.5 and 1.5 gives x = 15,
    // beyond the second point.
    return PushResult(L, a + (b - a) * t);
}

int DotProduct(lua_State* L)
{
    return VectorPair(ScriptArgs(L, "DotProduct"),
                      [](const Vector3d& a, const Vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; });
}

int CrossProduct(lua_State* L)
{
    return VectorPair(ScriptArgs(L, "CrossProduct"), [](const Vector3d& a, const Vector3d& b) {
        // The order of the operands sets the sign: (1,0,0) with (0,1,0) gives (0,0,1), swapped it
        // gives (0,0,-1).
        return Vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    });
}

int Distance(lua_State* L)
{
    return VectorPair(ScriptArgs(L, "Distance"), [](const Vector3d& a, const Vector3d& b) {
        return Length(Vector3d(a.x - b.x, a.y - b.y, a.z - b.z));
    });
}

int VectorLength(lua_State* L) { return PushResult(L, Length(ScriptArgs(L, "VectorLength").Vector(1))); }

// v / |v|; false for the zero vector.
bool Unit(const Vector3d& v, Vector3d* out)
{
    const double len = Length(v);
    // Guards the division below; *out stays untouched on false, so callers must test the result
    // before using it.
    if (len == 0.0) return false;
    *out = Vector3d(v.x / len, v.y / len, v.z / len);
    return true;
}

int VectorNormalize(lua_State* L)
{
    Vector3d unit;
    // The zero vector has no direction, so the script gets no value, which it sees as nil.
    if (!Unit(ScriptArgs(L, "VectorNormalize").Vector(1), &unit)) return 0;
    return PushResult(L, unit);
}

int VectorUnify(lua_State* L)
{
    // Normalises the table itself and returns it.
    Vector3d unit;
    // Only a table will do here, because the result is written back into the argument; for a zero
    // vector the table keeps its values and nothing is returned.
    if (!Unit(ScriptArgs(L, "VectorUnify").TableVector(1), &unit)) return 0;
    // Pushes a second reference to the caller's table, not a copy, so PushScriptVector changes the
    // original and that same table is the result.
    lua_pushvalue(L, 1);
    PushScriptVector(L, unit);
    return 1;
}

int VectorNegate(lua_State* L)
{
    const Vector3d v = ScriptArgs(L, "VectorNegate").Vector(1);
    return PushResult(L, Vector3d(-v.x, -v.y, -v.z));
}

int VectorEquals(lua_State* L)
{
    const ScriptArgs args(L, "VectorEquals");
    const Vector3d a = args.TableVector(1);
    // The tolerance follows the second vector: a table fills argument 2 and leaves it at 3, three
    // numbers fill 2 to 4 and leave it at 5.
    const int epsIndex = args.IsTable(2) ? 3 : 5;
    const Vector3d b = args.Vector(2);
    const double eps = args.Count() >= epsIndex ? args.Number(epsIndex) : 0.0;
    // Each axis is tested by itself and the limit is inclusive: with eps 1, a difference of
    // (1,1,1) still counts as equal although the distance is about 1.73. Unequal vectors return
    // nothing rather than 0, since 0 is true in Lua.
    if (std::fabs(a.x - b.x) > eps || std::fabs(a.y - b.y) > eps || std::fabs(a.z - b.z) > eps) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

// Rotation about one axis: (p, q) are the two coordinates that turn.
template <int Axis>
int VectorRot(const ScriptArgs& args)
{
    const Vector3d v = args.TableVector(1);
    const double deg = args.Number(2);
    Vector3d c;
    // The optional centre may be a table or three numbers, being the last argument.
    if (args.Count() > 2) c = args.Vector(3);
    const double a = deg * kScriptPi / 180.0;
    const double cs = std::cos(a), sn = std::sin(a);
    // Moves the centre to the origin, turns there and moves back at the end. About Z by 90
    // degrees, (2,0,0) with centre (1,0,0) becomes (1,0,0), turns to (0,1,0) and ends at (1,1,0),
    // apart from rounding.
    const double x = v.x - c.x, y = v.y - c.y, z = v.z - c.z;
    Vector3d r;
    // A positive angle turns y towards z about X, z towards x about Y and x towards y about Z; the
    // minus sign in the Y case sits in the other row for that reason.
    if (Axis == 0)
        r = Vector3d(x, y * cs - z * sn, y * sn + z * cs);
    else if (Axis == 1)
        r = Vector3d(x * cs + z * sn, y, -x * sn + z * cs);
    else
        r = Vector3d(x * cs - y * sn, x * sn + y * cs, z);
    return PushResult(args.State(), Vector3d(r.x + c.x, r.y + c.y, r.z + c.z));
}

int VectorRotX(lua_State* L) { return VectorRot<0>(ScriptArgs(L, "VectorRotX")); }
int VectorRotY(lua_State* L) { return VectorRot<1>(ScriptArgs(L, "VectorRotY")); }
int VectorRotZ(lua_State* L) { return VectorRot<2>(ScriptArgs(L, "VectorRotZ")); }

int GetFPS(lua_State* L)
{
    lua_pushnumber(L, fpsCounter.Fps());
    return 1;
}

int ScreenWidth(lua_State* L)
{
    lua_pushnumber(L, GetScreenWidth());
    return 1;
}

int ScreenHeight(lua_State* L)
{
    lua_pushnumber(L, GetScreenHeight());
    return 1;
}

int BitDepth(lua_State* L)
{
    // Without a render device the depth is reported as 0.
    lua_pushnumber(L, renderDevice ? renderDevice->displayFormat.bitsPerPixel : 0);
    return 1;
}

int ReloadAllTextures(lua_State* /*L*/)
{
    LoadPendingTextures();
    return 0;
}

// A point mapped between world, screen and background-picture coordinates under the identity
// world transform.
int MapPoint(const ScriptArgs& args, void (*map)(const Vector3& in, Vector3* out))
{
    const Vector3 p = ToFloat(args.Vector(1));
    // Must come before map, or a world transform left by earlier drawing could shift the point.
    // The identity is not undone here, so it stays set after the call.
    SetWorldIdentity();
    Vector3 out;
    map(p, &out);
    return PushResult(args.State(), out);
}

int MapWorldToScreen(lua_State* L) { return MapPoint(ScriptArgs(L, "MapWorldToScreen"), WorldToScreen); }
int MapScreenToWorld(lua_State* L) { return MapPoint(ScriptArgs(L, "MapScreenToWorld"), ScreenToWorld); }

int MapBkgToWorld(lua_State* L)
{
    // BkgToWorld takes its output first, so the lambda swaps the arguments; it must capture
    // nothing to convert to the plain function pointer MapPoint expects.
    return MapPoint(ScriptArgs(L, "MapBkgToWorld"), [](const Vector3& p, Vector3* out) { BkgToWorld(out, p); });
}

int MapWorldToBkg(lua_State* L)
{
    return MapPoint(ScriptArgs(L, "MapWorldToBkg"), [](const Vector3& p, Vector3* out) { WorldToBkg(out, p); });
}

int Pick(lua_State* L)
{
    const ScriptArgs args(L, "Pick");
    // The screen position is read as whole numbers and only then widened to float for
    // ScreenToPlane, while h keeps its fraction.
    const std::int32_t x = args.Int(1);
    const std::int32_t y = args.Int(2);
    const float h = args.Float(3);
    Vector3 out;
    ScreenToPlane(&out, static_cast<float>(x), static_cast<float>(y), h);
    return PushResult(L, out);
}

int GetCamPos(lua_State* L)
{
    Vector3 pos;
    if (renderDevice) {
        // The inverse covers the world transform too, so the identity has to be set before
        // UpdateInverse, and the translation read only after it.
        SetWorldIdentity();
        renderDevice->UpdateInverse();
        // The eye: the point the view and projection take to the clip-space origin, the
        // translation of their inverse. (The view alone would give the camera record's position,
        // which a perspective camera puts on its near plane.)
        pos = renderDevice->inverseWorldViewProjection.t;
    }
    return PushResult(L, pos);
}

} // namespace

void RegisterVectorScriptFunctions(lua_State* L)
{
    // Where a function passes a name to ScriptArgs, it is the same as its key here; a rename has
    // to change both.
    static const ScriptFunctionEntry kFunctions[] = {
        {"Vector", Vector},
        {"VectorAdd", VectorAdd},
        {"VectorSub", VectorSub},
        {"VectorScale", VectorScale},
        {"VectorMid", VectorMid},
        {"DotProduct", DotProduct},
        {"CrossProduct", CrossProduct},
        {"VectorLength", VectorLength},
        {"VectorNormalize", VectorNormalize},
        {"VectorUnify", VectorUnify},
        {"VectorNegate", VectorNegate},
        {"VectorEquals", VectorEquals},
        {"VectorRotX", VectorRotX},
        {"VectorRotY", VectorRotY},
        {"VectorRotZ", VectorRotZ},
        {"Distance", Distance},
        {"GetFPS", GetFPS},
        {"ScreenWidth", ScreenWidth},
        {"ScreenHeight", ScreenHeight},
        {"BitDepth", BitDepth},
        {"ReloadAllTextures", ReloadAllTextures},
        {"MapWorldToScreen", MapWorldToScreen},
        {"MapScreenToWorld", MapScreenToWorld},
        {"MapBkgToWorld", MapBkgToWorld},
        {"MapWorldToBkg", MapWorldToBkg},
        {"Pick", Pick},
        {"GetCamPos", GetCamPos},
    };
    RegisterScriptFunctions(L, kFunctions);
}
