// Vector, projection and picking script functions.
#include <cmath>

#include "core/engine/Display.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Ticker.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptHost.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptArgs.h"

namespace {

constexpr double kScriptPi = 3.141592653589793;

// A vector argument: a table {x, y, z} or three numbers from index on.
Vector3d CheckVector(lua_State* L, const char* fn, int index, int argCount)
{
    Vector3d v;
    if (!GetScriptVector(L, v, index, argCount))
        ScriptArgError(L, fn, index, nullptr);
    return v;
}

// A vector argument that must be given as a table.
Vector3d CheckTableVector(lua_State* L, const char* fn, int index, int argCount)
{
    if (!lua_istable(L, index))
        ScriptArgError(L, fn, index, nullptr);
    return CheckVector(L, fn, index, argCount);
}

int PushVector(lua_State* L, const Vector3d& v)
{
    lua_newtable(L);
    PushScriptVector(L, v);
    return 1;
}

int PushVector(lua_State* L, const Vector3& v) { return PushVector(L, Vector3d(v)); }

Vector3 ToFloat(const Vector3d& v) { return Vector3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)); }

void SetWorldIdentity()
{
    if (renderDevice) {
        Matrix43 identity;
        renderDevice->SetWorld(identity);
    }
}

int Vector(lua_State* L)
{
    const int n = lua_gettop(L);
    return PushVector(L, CheckVector(L, "Vector", 1, n));
}

int VectorAdd(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3d a = CheckTableVector(L, "VectorAdd", 1, n);
    const Vector3d b = CheckVector(L, "VectorAdd", 2, n);
    return PushVector(L, Vector3d(a.x + b.x, a.y + b.y, a.z + b.z));
}

int VectorSub(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3d a = CheckTableVector(L, "VectorSub", 1, n);
    const Vector3d b = CheckVector(L, "VectorSub", 2, n);
    return PushVector(L, Vector3d(a.x - b.x, a.y - b.y, a.z - b.z));
}

int VectorScale(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3d v = CheckTableVector(L, "VectorScale", 1, n);
    const double s = ScriptCheckNumber(L, "VectorScale", 2, n);
    return PushVector(L, Vector3d(v.x * s, v.y * s, v.z * s));
}

int VectorMid(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3 a = ToFloat(CheckTableVector(L, "VectorMid", 1, n));
    const Vector3 b = ToFloat(CheckTableVector(L, "VectorMid", 2, n));
    float t = 0.5f;
    if (n >= 3 && lua_type(L, 3) == LUA_TNUMBER)
        t = static_cast<float>(lua_tonumber(L, 3));
    return PushVector(L, a + (b - a) * t);
}

int DotProduct(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3d a = CheckTableVector(L, "DotProduct", 1, n);
    const Vector3d b = CheckVector(L, "DotProduct", 2, n);
    lua_pushnumber(L, a.x * b.x + a.y * b.y + a.z * b.z);
    return 1;
}

int CrossProduct(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3d a = CheckTableVector(L, "CrossProduct", 1, n);
    const Vector3d b = CheckVector(L, "CrossProduct", 2, n);
    return PushVector(L, Vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x));
}

double Length(const Vector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

int VectorLength(lua_State* L)
{
    const int n = lua_gettop(L);
    lua_pushnumber(L, Length(CheckVector(L, "VectorLength", 1, n)));
    return 1;
}

int VectorNormalize(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3d v = CheckVector(L, "VectorNormalize", 1, n);
    const double len = Length(v);
    if (len == 0.0)
        return 0;
    return PushVector(L, Vector3d(v.x / len, v.y / len, v.z / len));
}

int VectorUnify(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3d v = CheckTableVector(L, "VectorUnify", 1, n);
    const double len = Length(v);
    if (len == 0.0)
        return 0;
    lua_pushvalue(L, 1);
    lua_pushnumber(L, v.x / len);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, v.y / len);
    lua_setfield(L, -2, "y");
    lua_pushnumber(L, v.z / len);
    lua_setfield(L, -2, "z");
    return 1;
}

int VectorNegate(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3d v = CheckVector(L, "VectorNegate", 1, n);
    return PushVector(L, Vector3d(-v.x, -v.y, -v.z));
}

int VectorEquals(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3d a = CheckTableVector(L, "VectorEquals", 1, n);
    const bool bIsTable = lua_istable(L, 2);
    const Vector3d b = CheckVector(L, "VectorEquals", 2, n);
    const int epsIndex = bIsTable ? 3 : 5;
    double eps = 0.0;
    if (n >= epsIndex)
        eps = ScriptCheckNumber(L, "VectorEquals", epsIndex, n);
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
    const Vector3d v = CheckTableVector(L, fn, 1, n);
    const double deg = ScriptCheckNumber(L, fn, 2, n);
    Vector3d c;
    if (n > 2)
        c = CheckVector(L, fn, 3, n);
    const double a = deg * kScriptPi / 180.0;
    const double cs = std::cos(a), sn = std::sin(a);
    const double x = v.x - c.x, y = v.y - c.y, z = v.z - c.z;
    Vector3d r;
    if (Axis == 0)
        r = Vector3d(x, y * cs - z * sn, y * sn + z * cs);
    else if (Axis == 1)
        r = Vector3d(x * cs + z * sn, y, -x * sn + z * cs);
    else
        r = Vector3d(x * cs - y * sn, x * sn + y * cs, z);
    return PushVector(L, Vector3d(r.x + c.x, r.y + c.y, r.z + c.z));
}

int VectorRotX(lua_State* L) { return VectorRot<0>(L, "VectorRotX"); }
int VectorRotY(lua_State* L) { return VectorRot<1>(L, "VectorRotY"); }
int VectorRotZ(lua_State* L) { return VectorRot<2>(L, "VectorRotZ"); }

int Distance(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3d a = CheckTableVector(L, "Distance", 1, n);
    const Vector3d b = CheckVector(L, "Distance", 2, n);
    lua_pushnumber(L, Length(Vector3d(a.x - b.x, a.y - b.y, a.z - b.z)));
    return 1;
}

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
    lua_pushnumber(L, renderDevice ? renderDevice->displayFormat.bitsPerPixel : 0);
    return 1;
}

int ReloadAllTextures(lua_State* /*L*/)
{
    LoadPendingTextures();
    return 0;
}

int MapWorldToScreen(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3 p = ToFloat(CheckVector(L, "MapWorldToScreen", 1, n));
    SetWorldIdentity();
    Vector3 out;
    WorldToScreen(p, &out);
    return PushVector(L, out);
}

int MapScreenToWorld(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3 p = ToFloat(CheckVector(L, "MapScreenToWorld", 1, n));
    SetWorldIdentity();
    Vector3 out;
    ScreenToWorld(p, &out);
    return PushVector(L, out);
}

int MapBkgToWorld(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3 p = ToFloat(CheckVector(L, "MapBkgToWorld", 1, n));
    SetWorldIdentity();
    Vector3 out;
    BkgToWorld(&out, p);
    return PushVector(L, out);
}

int MapWorldToBkg(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3 p = ToFloat(CheckVector(L, "MapWorldToBkg", 1, n));
    SetWorldIdentity();
    Vector3 out;
    WorldToBkg(&out, p);
    return PushVector(L, out);
}

int Pick(lua_State* L)
{
    const int n = lua_gettop(L);
    const std::int32_t x = ScriptNumberToInt(ScriptCheckNumber(L, "Pick", 1, n));
    const std::int32_t y = ScriptNumberToInt(ScriptCheckNumber(L, "Pick", 2, n));
    const float h = static_cast<float>(ScriptCheckNumber(L, "Pick", 3, n));
    Vector3 out;
    ScreenToPlane(&out, static_cast<float>(x), static_cast<float>(y), h);
    return PushVector(L, out);
}

int GetCamPos(lua_State* L)
{
    Vector3 pos;
    if (renderDevice) {
        SetWorldIdentity();
        renderDevice->UpdateInverse();
        // The camera's position: the translation of the inverse of the view transform.
        const Matrix43& v = renderDevice->view;
        const Matrix33 rt = Matrix33::Transpose(v.R);
        Vector3 t;
        Matrix33::Transform(rt, t, v.t);
        pos = -t;
    }
    return PushVector(L, pos);
}

}  // namespace

void RegisterVectorScriptFunctions(lua_State* L)
{
    static const struct {
        const char* name;
        ScriptFunction fn;
    } kFunctions[] = {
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
    for (const auto& f : kFunctions)
        RegisterScriptFunction(L, f.name, f.fn);
}
