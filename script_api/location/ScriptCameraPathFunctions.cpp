// The camera-path script functions: CamPathInit ... CamPathLoad act on the program's one camera
// path (location/CamPath.h), whatever location is active.
//
// Positions and directions are vector tables {x, y, z}; directions given by scripts have w = 0.
// Results follow the 4.0 conventions: flags are 1 or nil; a query that has nothing to answer
// (no selection, the path not playing) returns no result. Refused file names and unreadable or
// damaged files are reported on the trace log and leave the path as it was.
#include <string>

#include "core/base/Log.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "location/CamPath.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"

namespace {

Vector3 VectorArg(const ScriptArgs& args, int index)
{
    Vector3 v;
    v.FromVector3d(args.TableVector(index));
    return v;
}

CamVec4 DirectionArg(const ScriptArgs& args, int index)
{
    const Vector3 d = VectorArg(args, index);
    return CamVec4{d.x, d.y, d.z, 0.0f};
}

int PushFlag(lua_State* L, bool flag)
{
    if (flag)
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

int CamPathInit(lua_State* /*L*/)
{
    camPath.Init();
    return 0;
}

int CamPathAddPoint(lua_State* L)
{
    const ScriptArgs args(L, "CamPathAddPoint");
    const Vector3 position = VectorArg(args, 1);
    camPath.AddPoint(position, DirectionArg(args, 2));
    return 0;
}

int CamPathSelectPoint(lua_State* L)
{
    const ScriptArgs args(L, "CamPathSelectPoint");
    camPath.SelectPoint(VectorArg(args, 1));
    return 0;
}

int CamPathDelPoint(lua_State* /*L*/)
{
    camPath.DelPoint();
    return 0;
}

int CamPathChangePoint(lua_State* L)
{
    const ScriptArgs args(L, "CamPathChangePoint");
    const Vector3 position = VectorArg(args, 1);
    camPath.ChangePoint(position, DirectionArg(args, 2));
    return 0;
}

int CamPathDistToCurrentPoint(lua_State* L)
{
    const ScriptArgs args(L, "CamPathDistToCurrentPoint");
    const Vector3 from = VectorArg(args, 1);
    Vector3 selected;
    if (!camPath.GetSelectedPoint(&selected, nullptr)) return 0;
    lua_pushnumber(L, Vector3::Distance(from, selected));
    return 1;
}

int CamPathCompile(lua_State* /*L*/)
{
    camPath.Compile();
    return 0;
}

int CamPathDraw(lua_State* /*L*/)
{
    camPath.Draw();
    return 0;
}

int CamPathStart(lua_State* L) { return PushFlag(L, camPath.Start(ScriptArgs(L, "CamPathStart").Number(1))); }

int CamPathStop(lua_State* /*L*/)
{
    camPath.Stop();
    return 0;
}

int CamPathGetPos(lua_State* L)
{
    const ScriptArgs args(L, "CamPathGetPos");
    Vector3 p;
    if (!camPath.GetPos(args.Number(1), &p)) return 0;
    PushVec3(L, p);
    return 1;
}

int CamPathGetDir(lua_State* L)
{
    const ScriptArgs args(L, "CamPathGetDir");
    CamVec4 d{};
    if (!camPath.GetDir(args.Number(1), &d)) return 0;
    PushVec3(L, Vector3(d[0], d[1], d[2]));
    lua_pushnumber(L, d[3]);
    return 2;
}

int CamPathSave(lua_State* L)
{
    const ScriptArgs args(L, "CamPathSave");
    const char* file = args.String(1);
    std::string error;
    if (!camPath.Save(file, &error)) traceLog->Printf("%s\n", error.c_str());
    return 0;
}

int CamPathLoad(lua_State* L)
{
    const ScriptArgs args(L, "CamPathLoad");
    const char* file = args.String(1);
    std::string error;
    if (!camPath.Load(file, &error) && !error.empty()) traceLog->Printf("%s\n", error.c_str());
    return 0;
}

// clang-format off
const ScriptFunctionEntry kCamPathFunctions[] = {
    {"CamPathInit", CamPathInit},
    {"CamPathAddPoint", CamPathAddPoint},
    {"CamPathSelectPoint", CamPathSelectPoint},
    {"CamPathDelPoint", CamPathDelPoint},
    {"CamPathChangePoint", CamPathChangePoint},
    {"CamPathDistToCurrentPoint", CamPathDistToCurrentPoint},
    {"CamPathCompile", CamPathCompile},
    {"CamPathDraw", CamPathDraw},
    {"CamPathStart", CamPathStart},
    {"CamPathStop", CamPathStop},
    {"CamPathGetPos", CamPathGetPos},
    {"CamPathGetDir", CamPathGetDir},
    {"CamPathSave", CamPathSave},
    {"CamPathLoad", CamPathLoad},
};
// clang-format on

} // namespace

void RegisterCamPathScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kCamPathFunctions); }
