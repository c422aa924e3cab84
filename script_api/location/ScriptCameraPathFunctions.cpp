// The game camera and camera-path script functions. CameraPos ... CameraLoadStandardFromFile act on
// the active location's game camera (pose, the player's control switch, the standard pose and its
// file) and TraceActor names the hero it follows; without an active location they return no
// result and change nothing. CamPathInit ... CamPathLoad act on the program's one camera path
// (location/CamPath.h), whatever location is active. A standard-camera file that is missing,
// damaged or outside the game and save directories is CameraLoadStandardFromFile's script error,
// and the camera stays as it was.
//
// Positions and directions are vector tables {x, y, z}; directions given by scripts have w = 0.
// Results follow the 4.0 conventions: the camera path's flags are 1 or nil (CameraEnable's is 1
// or no result); a query that has nothing to answer (no selection, the path not playing) returns
// no result. Refused file names and unreadable or damaged files are reported on the trace log and
// leave the path as it was.
#include <string>

#include "core/base/Log.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "location/CamPath.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"
#include "script_api/location/ScriptLocationArgs.h"
#include "script_api/location/ScriptSceneArgs.h"

namespace {

using namespace location_args;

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

// ------------------------------------------------------------------ the game camera

// Pushes the camera's position and direction (the two results of CameraPosDir).
int PushPosDir(lua_State* L, const GameCamera& camera)
{
    PushVec3(L, camera.GetPos());
    PushVec3(L, camera.GetDir());
    return 2;
}

int CameraPos(lua_State* L)
{
    const ScriptArgs args(L, "CameraPos");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    Vector3 p;
    if (VectorTable(args, 1, &p)) loc->camera.SetPos(p, true);
    PushVec3(L, loc->camera.GetPos());
    return 1;
}

int CameraDir(lua_State* L)
{
    const ScriptArgs args(L, "CameraDir");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    Vector3 d;
    if (VectorTable(args, 1, &d)) loc->camera.SetDir(d);
    PushVec3(L, loc->camera.GetDir());
    return 1;
}

int CameraVUp(lua_State* L)
{
    const ScriptArgs args(L, "CameraVUp");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    Vector3 up;
    if (VectorTable(args, 1, &up)) loc->camera.SetUp(up);
    PushVec3(L, loc->camera.GetUp());
    return 1;
}

int CameraRx(lua_State* L)
{
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    lua_pushnumber(L, loc->camera.rx);
    return 1;
}

int CameraRy(lua_State* L)
{
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    lua_pushnumber(L, loc->camera.ry);
    return 1;
}

int CameraPosDir(lua_State* L)
{
    const ScriptArgs args(L, "CameraPosDir");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    Vector3 p, d;
    if (VectorTable(args, 1, &p) && VectorTable(args, 2, &d)) loc->camera.SetPosDir(p, d);
    return PushPosDir(L, loc->camera);
}

int CameraEnable(lua_State* L)
{
    const ScriptArgs args(L, "CameraEnable");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1)) loc->camera.userControl = args.Number(1) != 0.0;
    return PushFlag(L, loc->camera.userControl);
}

int CameraStandard(lua_State* /*L*/)
{
    if (Location* loc = ActiveLocation()) loc->camera.ResetToStandard();
    return 0;
}

int CameraSaveNewStandardToFile(lua_State* L)
{
    const ScriptArgs args(L, "CameraSaveNewStandardToFile");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    loc->camera.SaveStandard(args.String(1));
    return 0;
}

int CameraLoadStandardFromFile(lua_State* L)
{
    const ScriptArgs args(L, "CameraLoadStandardFromFile");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    loc->camera.LoadStandard(args.String(1));
    return 0;
}

int TraceActor(lua_State* L)
{
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    WorldObject* hero = loc->camera.GetTargetActor();
    if (!hero) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushnumber(L, hero->id);
    return 1;
}

// ------------------------------------------------------------------ the camera path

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

int CamPathStart(lua_State* L) { return PushFlagResult(L, camPath.Start(ScriptArgs(L, "CamPathStart").Number(1))); }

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
const ScriptFunctionEntry kGameCameraFunctions[] = {
    {"CameraPos", CameraPos},               {"CameraDir", CameraDir},
    {"CameraVUp", CameraVUp},               {"CameraRx", CameraRx},
    {"CameraRy", CameraRy},                 {"CameraPosDir", CameraPosDir},
    {"CameraEnable", CameraEnable},         {"CameraStandard", CameraStandard},
    {"CameraSaveNewStandardToFile", CameraSaveNewStandardToFile},
    {"CameraLoadStandardFromFile", CameraLoadStandardFromFile, kReadsFiles},
    {"TraceActor", TraceActor},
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

void RegisterGameCameraScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kGameCameraFunctions); }
