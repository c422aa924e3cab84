// Vector, projection and picking script functions.
#include <cmath>

#include "core/engine/Display.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Ticker.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptHost.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"

namespace {

constexpr double kScriptPi = 3.141592653589793;

// The overloads of PushResult let VectorPair finish any operation: the type that the operation
// returns decides whether the script gets a number or a vector.
int PushResult(lua_State* L, double v)
{
    lua_pushnumber(L, v);
    return 1;
}

int PushResult(lua_State* L, const Vector3d& v)
{
    // The components go into a fresh table, so changing a result in the script does not change the
    // vector it was computed from.
    lua_newtable(L);
    PushScriptVector(L, v);
    return 1;
}

int PushResult(lua_State* L, const Vector3& v)
{
    PushVec3(L, v);
    return 1;
}

// Narrows to single precision, which the engine's mapping functions and VectorMid work in.
Vector3 ToFloat(const Vector3d& v) { return Vector3().FromVector3d(v); }

double Length(const Vector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The functions of a table vector and a second vector (table or three numbers).
template <typename Op>
int VectorPair(lua_State* L, const char* fn, Op op)
{
    const int n = lua_gettop(L);
    // The first vector has to be a table so that the second one starts at argument 2 in either
    // form; given as three numbers it takes arguments 2 to 4.
    const Vector3d a = CheckTableVectorArg(L, fn, 1, n);
    const Vector3d b = CheckVectorArg(L, fn, 2, n);
    return PushResult(L, op(a, b));
}

int Vector(lua_State* L) { return PushResult(L, CheckVectorArg(L, "Vector", 1, lua_gettop(L))); }

int VectorAdd(lua_State* L)
{
    return VectorPair(L, "VectorAdd",
                      [](const Vector3d& a, const Vector3d& b) { return Vector3d(a.x + b.x, a.y + b.y, a.z + b.z); });
}

int VectorSub(lua_State* L)
{
    return VectorPair(L, "VectorSub",
                      [](const Vector3d& a, const Vector3d& b) { return Vector3d(a.x - b.x, a.y - b.y, a.z - b.z); });
}

int VectorScale(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3d v = CheckTableVectorArg(L, "VectorScale", 1, n);
    const double s = ScriptCheckNumber(L, "VectorScale", 2, n);
    return PushResult(L, Vector3d(v.x * s, v.y * s, v.z * s));
}

int VectorMid(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3 a = ToFloat(CheckTableVectorArg(L, "VectorMid", 1, n));
    const Vector3 b = ToFloat(CheckTableVectorArg(L, "VectorMid", 2, n));
    float t = 0.5f;
    // A third argument that is not a number is ignored and the midpoint is used; no error is
    // raised.
    if (n >= 3 && lua_type(L, 3) == LUA_TNUMBER)
        t = static_cast<float>(lua_tonumber(L, 3));
    // The weight t runs from a at 0 to b at 1 and is not clamped, so other values lie on the line
    // beyond the two points. With x of 2 and 10 and t of 0.25 the result is 2 + 8 * 0.25 = 4.
    return PushResult(L, a + (b - a) * t);
}

int DotProduct(lua_State* L)
{
    return VectorPair(L, "DotProduct",
                      [](const Vector3d& a, const Vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; });
}

int CrossProduct(lua_State* L)
{
    return VectorPair(L, "CrossProduct", [](const Vector3d& a, const Vector3d& b) {
        // The order of the operands sets the sign: (1, 0, 0) and (0, 1, 0) give (0, 0, 1), and
        // swapping them gives (0, 0, -1).
        return Vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    });
}

int Distance(lua_State* L)
{
    return VectorPair(L, "Distance", [](const Vector3d& a, const Vector3d& b) {
        return Length(Vector3d(a.x - b.x, a.y - b.y, a.z - b.z));
    });
}

int VectorLength(lua_State* L) { return PushResult(L, Length(CheckVectorArg(L, "VectorLength", 1, lua_gettop(L)))); }

// v / |v|; false for the zero vector.
bool Unit(const Vector3d& v, Vector3d* out)
{
    // Only a length of exactly 0 is refused, since it would be the divisor; out is then left
    // unwritten and callers must not use it.
    const double len = Length(v);
    if (len == 0.0)
        return false;
    *out = Vector3d(v.x / len, v.y / len, v.z / len);
    return true;
}

int VectorNormalize(lua_State* L)
{
    Vector3d unit;
    // The zero vector has no direction, so the script gets no value for it.
    if (!Unit(CheckVectorArg(L, "VectorNormalize", 1, lua_gettop(L)), &unit))
        return 0;
    return PushResult(L, unit);
}

int VectorUnify(lua_State* L)
{
    // Normalises the table itself and returns it.
    Vector3d unit;
    // For a zero vector the table keeps its contents and the script gets no value.
    if (!Unit(CheckTableVectorArg(L, "VectorUnify", 1, lua_gettop(L)), &unit))
        return 0;
    // PushScriptVector writes into the table on top of the stack. Pushing argument 1 again makes
    // the caller's own table both the target and the result, where PushResult would make a new
    // one.
    lua_pushvalue(L, 1);
    PushScriptVector(L, unit);
    return 1;
}

int VectorNegate(lua_State* L)
{
    const Vector3d v = CheckVectorArg(L, "VectorNegate", 1, lua_gettop(L));
    return PushResult(L, Vector3d(-v.x, -v.y, -v.z));
}

int VectorEquals(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3d a = CheckTableVectorArg(L, "VectorEquals", 1, n);
    const bool bIsTable = lua_istable(L, 2);
    const Vector3d b = CheckVectorArg(L, "VectorEquals", 2, n);
    // The tolerance follows the second vector: that is argument 3 after a table, but argument 5
    // after three numbers at 2 to 4.
    const int epsIndex = bIsTable ? 3 : 5;
    // Without a tolerance the components must match exactly.
    double eps = 0.0;
    if (n >= epsIndex)
        eps = ScriptCheckNumber(L, "VectorEquals", epsIndex, n);
    // Each axis is compared by itself, not the distance between the points, and a difference equal
    // to eps still passes. With eps 1, (0, 0, 0) and (1, 1, 1) are equal although they lie about
    // 1.73 apart.
    if (std::fabs(a.x - b.x) > eps || std::fabs(a.y - b.y) > eps || std::fabs(a.z - b.z) > eps)
        return 0;
    lua_pushnumber(L, 1);
    return 1;
}

// Rotation about one axis: (p, q) are the two coordinates that turn.
template <int Axis>
int VectorRot(lua_State* L, const char* fn)
{
    const int n = lua_gettop(L);
    const Vector3d v = CheckTableVectorArg(L, fn, 1, n);
    const double deg = ScriptCheckNumber(L, fn, 2, n);
    Vector3d c;
    // The optional third argument is the centre of the turn, as a table or as three numbers.
    if (n > 2)
        c = CheckVectorArg(L, fn, 3, n);
    const double a = deg * kScriptPi / 180.0;
    const double cs = std::cos(a), sn = std::sin(a);
    // The turn is done relative to the centre, which is added back at the end. Turning (3, 0, 0)
    // by 90 degrees about Z around (2, 0, 0) goes through (1, 0, 0) and (0, 1, 0) to (2, 1, 0),
    // apart from rounding.
    const double x = v.x - c.x, y = v.y - c.y, z = v.z - c.z;
    Vector3d r;
    // A positive angle turns y towards z about X, z towards x about Y, and x towards y about Z.
    // That cyclic order is why the minus sign stands in the other row for Y.
    if (Axis == 0)
        r = Vector3d(x, y * cs - z * sn, y * sn + z * cs);
    else if (Axis == 1)
        r = Vector3d(x * cs + z * sn, y, -x * sn + z * cs);
    else
        r = Vector3d(x * cs - y * sn, x * sn + y * cs, z);
    return PushResult(L, Vector3d(r.x + c.x, r.y + c.y, r.z + c.z));
}

int VectorRotX(lua_State* L) { return VectorRot<0>(L, "VectorRotX"); }
int VectorRotY(lua_State* L) { return VectorRot<1>(L, "VectorRotY"); }
int VectorRotZ(lua_State* L) { return VectorRot<2>(L, "VectorRotZ"); }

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
int MapPoint(lua_State* L, const char* fn, void (*map)(const Vector3& in, Vector3* out))
{
    const Vector3 p = ToFloat(CheckVectorArg(L, fn, 1, lua_gettop(L)));
    // Has to come before the mapping, and it stays in force afterwards: the previous world
    // transform is not restored.
    SetWorldIdentity();
    Vector3 out;
    map(p, &out);
    return PushResult(L, out);
}

int MapWorldToScreen(lua_State* L) { return MapPoint(L, "MapWorldToScreen", WorldToScreen); }
int MapScreenToWorld(lua_State* L) { return MapPoint(L, "MapScreenToWorld", ScreenToWorld); }

int MapBkgToWorld(lua_State* L)
{
    // BkgToWorld takes its output first, so the lambda swaps the arguments into the order MapPoint
    // expects. It must capture nothing, or it would not convert to the plain function pointer.
    return MapPoint(L, "MapBkgToWorld", [](const Vector3& p, Vector3* out) { BkgToWorld(out, p); });
}

int MapWorldToBkg(lua_State* L)
{
    return MapPoint(L, "MapWorldToBkg", [](const Vector3& p, Vector3* out) { WorldToBkg(out, p); });
}

int Pick(lua_State* L)
{
    const int n = lua_gettop(L);
    // The screen position is reduced to whole numbers before it is passed on as float; h keeps its
    // fraction.
    const std::int32_t x = ScriptNumberToInt(ScriptCheckNumber(L, "Pick", 1, n));
    const std::int32_t y = ScriptNumberToInt(ScriptCheckNumber(L, "Pick", 2, n));
    const float h = static_cast<float>(ScriptCheckNumber(L, "Pick", 3, n));
    Vector3 out;
    ScreenToPlane(&out, static_cast<float>(x), static_cast<float>(y), h);
    return PushResult(L, out);
}

int GetCamPos(lua_State* L)
{
    Vector3 pos;
    if (renderDevice) {
        // The inverse covers world, view and projection together, so the world part must be the
        // identity before UpdateInverse runs; otherwise the last object's transform would shift
        // the result.
        SetWorldIdentity();
        renderDevice->UpdateInverse();
        // The eye: the point the view and projection take to the clip-space origin, the
        // translation of their inverse. (The view alone would give the camera record's position,
        // which a perspective camera puts on its near plane.)
        pos = renderDevice->inverseWorldViewProjection.t;
    }
    return PushResult(L, pos);
}

}  // namespace

// Unlike the sprite and font registration, this sets no collection handler, because no function
// here creates an object for a script value to own.
void RegisterVectorScriptFunctions(lua_State* L)
{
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
