// Location script functions: loading, saving and freeing locations; the active location's names,
// music, flags, fog, colours, lighting, brush and switches; placing and naming its models, camera
// models and developer objects; texture groups; the overhead map background; the 3D view's
// margins; the effects detail level and the step sounds; the game camera (pose, control switch,
// standard pair and its file) and the hero it follows.
//
// Functions that need the active location return no result and change nothing without one
// (before testing their arguments). Paths given to TerrainSave and LoadGroup are data paths: the
// location's writer keeps them inside the game and save directories.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/engine/Display.h"
#include "core/engine/Engine.h"
#include "core/engine/GameHooks.h"
#include "core/io/TextUtil.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptHost.h"
#include "graphics/Background.h"
#include "graphics/TextureRegistry.h"
#include "location/GroundType.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "scene/Area.h"
#include "scene/BaseObject.h"
#include "scene/BridgeModel.h"
#include "scene/DevModel.h"
#include "scene/ExtModelDef.h"
#include "scene/ExtendedModel.h"
#include "scene/FxPoint.h"
#include "scene/LightPoint.h"
#include "scene/Model.h"
#include "scene/MouseAction.h"
#include "scene/PathCleaner.h"
#include "scene/Point.h"
#include "scene/SoundPoint.h"
#include "scene/Teleport.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"

namespace {

// ------------------------------------------------------------------ arguments

// These functions tell numbers from numeric strings: an optional number given as a string is not
// given at all.
bool IsNumber(const ScriptArgs& args, int i) { return args.Type(i) == LUA_TNUMBER; }
bool IsString(const ScriptArgs& args, int i) { return args.Type(i) == LUA_TSTRING; }
int IntOr(const ScriptArgs& args, int i, int fallback) { return IsNumber(args, i) ? args.Int(i) : fallback; }

int PushFlag(lua_State* L, bool flag)
{
    if (!flag) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

void PushStringOrNil(lua_State* L, const std::optional<std::string>& s)
{
    if (s)
        lua_pushstring(L, s->c_str());
    else
        lua_pushnil(L);
}

// A vector table {x, y, z} at i; false (nothing read) for anything else.
bool VectorTable(const ScriptArgs& args, int i, Vector3* out)
{
    if (!args.IsTable(i)) return false;
    lua_State* L = args.State();
    double v[3];
    const char* keys[3] = {"x", "y", "z"};
    for (int k = 0; k < 3; ++k) {
        lua_getfield(L, i, keys[k]);
        const bool ok = lua_type(L, -1) == LUA_TNUMBER;
        v[k] = lua_tonumber(L, -1);
        lua_pop(L, 1);
        if (!ok || !std::isfinite(v[k])) return false;
    }
    out->Set(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
    return true;
}

int Channel(const ScriptArgs& args, int i, int current)
{
    if (!IsNumber(args, i)) return current;
    const double v = args.Number(i);
    if (!(v >= 0.0)) return 0; // also not a number
    return v > 255.0 ? 255 : static_cast<int>(v);
}

// ------------------------------------------------------------------ loading, saving, freeing

int TerrainLoad(lua_State* L)
{
    const ScriptArgs args(L, "TerrainLoad");
    LocationHost& host = GetLocationHost();
    if (IsString(args, 1)) host.CreateNewLocation(args.String(1), IntOr(args, 2, 0), IntOr(args, 3, 0));
    return 0;
}

int CreateNewLocation(lua_State* L)
{
    const ScriptArgs args(L, "CreateNewLocation");
    const char* file = args.String(1);
    GetLocationHost().CreateNewLocation(file, IntOr(args, 2, 0), IntOr(args, 3, 0));
    return 0;
}

int TerrainReLoad(lua_State* L)
{
    const ScriptArgs args(L, "TerrainReLoad");
    const char* file = args.String(1);
    GetLocationHost().ReloadLocation(file, IntOr(args, 2, 0), IntOr(args, 3, 0));
    return 0;
}

int TrnMngrFree(lua_State* /*L*/)
{
    GetLocationHost().FreeAll();
    return 0;
}

int TerrainSave(lua_State* L)
{
    const ScriptArgs args(L, "TerrainSave");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const char* file = args.String(1);
    const bool all = IsNumber(args, 2) && args.Number(2) != 0.0;
    loc->Save(file, !all, 267, 200);
    return 0;
}

int TerrainLoaded(lua_State* L) { return PushFlag(L, ActiveLocation() != nullptr); }

// ------------------------------------------------------------------ names, music, flags

int TrnName(lua_State* L)
{
    const ScriptArgs args(L, "TrnName");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsString(args, 1)) loc->SetName(args.String(1));
    if (const char* name = loc->GetName())
        lua_pushstring(L, name);
    else
        lua_pushnil(L);
    PushStringOrNil(L, loc->localisedName);
    return 2;
}

int TrnBioName(lua_State* L)
{
    const ScriptArgs args(L, "TrnBioName");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsString(args, 1)) loc->SetBiomeName(args.String(1));
    PushStringOrNil(L, loc->biomeName);
    PushStringOrNil(L, loc->localisedBiomeName);
    return 2;
}

int TrnMusic(lua_State* L)
{
    const ScriptArgs args(L, "TrnMusic");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsString(args, 1)) loc->SetMusic(args.String(1));
    PushStringOrNil(L, loc->musicName);
    return 1;
}

int TrnPersistent(lua_State* L)
{
    const ScriptArgs args(L, "TrnPersistent");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1)) loc->persistent = args.Number(1) != 0.0;
    return PushFlag(L, loc->persistent);
}

int TrnAvailable(lua_State* L)
{
    const ScriptArgs args(L, "TrnAvailable");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1)) loc->available = args.Number(1) != 0.0;
    return PushFlag(L, loc->available);
}

int GetTrnId(lua_State* L)
{
    const LocationHost& host = GetLocationHost();
    const auto& loaded = host.Loaded();
    int index = 0;
    for (std::size_t i = 0; i < loaded.size(); ++i)
        if (loaded[i].get() == host.ActiveLocation()) index = static_cast<int>(i) + 1;
    lua_pushnumber(L, index);
    lua_pushnumber(L, static_cast<double>(loaded.size()));
    return 2;
}

int CountGameObjects(lua_State* L)
{
    const ScriptArgs args(L, "CountGameObjects");
    args.String(1);
    // The game objects live in the location's object registry (their subsystem counts them).
    lua_pushnumber(L, 0);
    return 1;
}

// ------------------------------------------------------------------ fog, colours, light

int Fog(lua_State* L)
{
    const ScriptArgs args(L, "Fog");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1) || IsNumber(args, 2)) loc->SetFog(IntOr(args, 1, loc->fogStart), IntOr(args, 2, loc->fogEnd));
    lua_pushnumber(L, loc->fogStart);
    lua_pushnumber(L, loc->fogEnd);
    lua_pushnumber(L, maxFogDistance);
    return 3;
}

int FogMax(lua_State* L)
{
    lua_pushnumber(L, maxFogDistance);
    return 1;
}

int BkgColor(lua_State* L)
{
    const ScriptArgs args(L, "BkgColor");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const std::uint32_t c = loc->bkgColor;
    const int r = Channel(args, 1, static_cast<int>((c >> 16) & 255u)),
              g = Channel(args, 2, static_cast<int>((c >> 8) & 255u));
    const int b = Channel(args, 3, static_cast<int>(c & 255u)), a = Channel(args, 4, static_cast<int>(c >> 24));
    loc->bkgColor = (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
                    (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
    background.clearColor = loc->bkgColor;
    for (int v : {r, g, b, a}) lua_pushnumber(L, v);
    return 4;
}

int TerrainLightColor(lua_State* L)
{
    const ScriptArgs args(L, "TerrainLightColor");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const int r = Channel(args, 1, loc->lightBytes[0]), g = Channel(args, 2, loc->lightBytes[1]);
    const int b = Channel(args, 3, loc->lightBytes[2]);
    if (IsNumber(args, 1) || IsNumber(args, 2) || IsNumber(args, 3))
        loc->SetLightColor(0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
                           static_cast<std::uint32_t>(b));
    for (int v : {r, g, b}) lua_pushnumber(L, v);
    return 3;
}

int WaterColor(lua_State* L)
{
    const ScriptArgs args(L, "WaterColor");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const int r = Channel(args, 1, loc->waterBytes[0]), g = Channel(args, 2, loc->waterBytes[1]);
    const int b = Channel(args, 3, loc->waterBytes[2]);
    if (IsNumber(args, 1) || IsNumber(args, 2) || IsNumber(args, 3)) loc->SetWaterColor(r, g, b);
    for (int v : {r, g, b}) lua_pushnumber(L, v);
    return 3;
}

int SmokeColor(lua_State* L)
{
    const ScriptArgs args(L, "SmokeColor");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    int current[3];
    loc->SmokeBytes(current);
    const int r = Channel(args, 1, current[0]), g = Channel(args, 2, current[1]), b = Channel(args, 3, current[2]);
    if (IsNumber(args, 1) || IsNumber(args, 2) || IsNumber(args, 3)) loc->SetSmokeColor(r, g, b);
    loc->SmokeBytes(current);
    for (int v : current) lua_pushnumber(L, v);
    return 3;
}

int ComputeLights(lua_State* L)
{
    const ScriptArgs args(L, "ComputeLights");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const bool full = IsNumber(args, 1);
    if (full)
        loc->ComputeVertexLights();
    else
        loc->ResetVertexLights();
    loc->ComputeObjectLights(full);
    return 0;
}

int FxType(lua_State* L)
{
    const ScriptArgs args(L, "FxType");
    if (IsNumber(args, 1)) SetFxDetailLevel(args.Int(1));
    lua_pushnumber(L, GetFxDetailLevel());
    return 1;
}

// SetStepSound(ground, offset, file, a [, b]): entry 2 x ground type + offset (offset optional,
// added in floating point, then truncated) gets the file pattern with the numbers (a, b), or
// (0, a) without b. An unknown ground counts as type -1, so an offset still reaches the first
// entries; entries outside 0..21 change nothing and arguments 3 and 4 are not read then. The
// pattern is formatted with the step number: one integer conversion at most, anything else is
// refused with the argument error and changes nothing.
int SetStepSound(lua_State* L)
{
    const ScriptArgs args(L, "SetStepSound");
    double entry = 2.0 * GroundTypeFromName(args.String(1));
    if (IsNumber(args, 2)) entry += args.Number(2);
    if (!(entry > -1.0 && entry < 2.0 * kGroundTypeCount)) return 0; // also not a number
    const int index = static_cast<int>(entry);
    const char* file = args.String(3);
    int first = 0, last = args.Int(4);
    if (IsNumber(args, 5)) {
        first = last;
        last = args.Int(5);
    }
    if (!GetStepSound(index).Set(file, first, last)) args.Error(3, "one integer conversion expected");
    return 0;
}

// ------------------------------------------------------------------ switches, brush, margins

int SwitchResult(lua_State* L, bool on) { return PushFlag(L, on); }

int TerrainEnableEditor(lua_State* L)
{
    const ScriptArgs args(L, "TerrainEnableEditor");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1)) loc->EnableEditor(args.Number(1) != 0.0);
    return SwitchResult(L, editorEnabled);
}

int TerrainEnableUpdate(lua_State* L)
{
    const ScriptArgs args(L, "TerrainEnableUpdate");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1)) {
        locationUpdateEnabled = args.Number(1) != 0.0;
        loc->viewChanged = true;
    }
    return SwitchResult(L, locationUpdateEnabled);
}

int TerrainEnableRender(lua_State* L)
{
    const ScriptArgs args(L, "TerrainEnableRender");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1)) {
        locationRenderEnabled = args.Number(1) != 0.0;
        terrainRenderEnabled = locationRenderEnabled; // the frame's margins and fade follow it
        loc->viewChanged = true;
    }
    return SwitchResult(L, locationRenderEnabled);
}

int BrushSize(lua_State* L)
{
    const ScriptArgs args(L, "BrushSize");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1)) {
        const double n = args.Number(1);
        const double index = std::trunc((n - 0.9999) / 2.0);
        loc->brushSize = !(index > 0.0) ? 0 : (index > 5.0 ? 5 : static_cast<int>(index));
    }
    lua_pushnumber(L, 2 * loc->brushSize + 1);
    return 1;
}

int BrushShape(lua_State* L)
{
    const ScriptArgs args(L, "BrushShape");
    static const struct {
        const char* name;
        int code;
    } kShapes[] = {{"rect", 1}, {"circle", 2}, {"line_x", 4}, {"line_z", 8}};
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsString(args, 1))
        for (const auto& s : kShapes)
            if (EqualNoCase(args.String(1), s.name)) loc->brushShape = s.code;
    const char* name = "unknow";
    for (const auto& s : kShapes)
        if (s.code == loc->brushShape) name = s.name;
    lua_pushstring(L, name);
    return 1;
}

int BrushSmooth(lua_State* L)
{
    const ScriptArgs args(L, "BrushSmooth");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1)) loc->brushSmooth = args.Int(1) != 0 ? 2 : 1;
    return PushFlag(L, loc->brushSmooth == 2);
}

int Margin3D(lua_State* L)
{
    const ScriptArgs args(L, "Margin3D");
    const char* side = args.String(1);
    const bool set = IsNumber(args, 2) && args.Number(2) >= 0.0;
    const int n = set ? args.Int(2) : 0;
    int* margin = nullptr;
    if (std::strcmp(side, "L") == 0) {
        if (set) background.SetMarginLeft(n);
        margin = &background.marginLeft;
    } else if (std::strcmp(side, "R") == 0) {
        if (set) background.SetMarginRight(n);
        margin = &background.marginRight;
    } else if (std::strcmp(side, "T") == 0) {
        if (set) background.SetMarginTop(n);
        margin = &background.marginTop;
    } else if (std::strcmp(side, "B") == 0) {
        if (set) background.SetMarginBottom(n);
        margin = &background.marginBottom;
    }
    if (set) {
        background.ApplyViewport();
        background.UpdateCameraAspect();
        if (renderDevice) background.cs.Apply(renderDevice);
        if (Location* loc = ActiveLocation()) loc->viewChanged = true;
    }
    if (!margin) return 0;
    lua_pushnumber(L, *margin);
    return 1;
}

// ------------------------------------------------------------------ models and objects

int LoadModel(lua_State* L)
{
    const ScriptArgs args(L, "LoadModel");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    loc->CancelPlacement();
    const char* file = args.String(1);
    const float scale = IsNumber(args, 2) ? args.Float(2) : 12.0f;
    const bool select = !IsNumber(args, 3) || args.Number(3) != 0.0;
    auto* model = new MODEL;
    model->SetMesh(file);
    // The map marker divides by the size, so a model loaded at any scale shows a marker of
    // its own footprint.
    model->size = scale;
    model->SetScale(Vector3(scale, scale, scale));
    loc->AddSceneObject(model);
    Vector3 v;
    if (VectorTable(args, 4, &v)) model->SetPosition(v);
    if (VectorTable(args, 5, &v)) model->SetDirection(v);
    model->UpdateBounds();
    model->UpdateCells();
    if (select) loc->editorPointedObject = model;
    GetLocationHost().RequestTimerReset();
    lua_pushnumber(L, model->id);
    return 1;
}

// LoadCameraModel(file [, scale [, position [, direction]]]): a camera model, placed like
// LoadModel's models, that calls a script function when it is clicked in the editor. It leaves
// the editor's placement and selection alone and keeps the map marker's default size.
int LoadCameraModel(lua_State* L)
{
    const ScriptArgs args(L, "LoadCameraModel");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const char* file = args.String(1);
    const float scale = IsNumber(args, 2) ? args.Float(2) : 12.0f;
    auto* model = new CAMERA_MODEL;
    model->SetMesh(file);
    model->SetScale(Vector3(scale, scale, scale));
    loc->AddSceneObject(model);
    Vector3 v;
    if (VectorTable(args, 3, &v)) model->SetPosition(v);
    if (VectorTable(args, 4, &v)) model->SetDirection(v);
    model->UpdateBounds();
    model->UpdateCells();
    GetLocationHost().RequestTimerReset();
    lua_pushnumber(L, model->id);
    return 1;
}

// The camera model of the scene-object id of argument 1 (an argument error when it is not a
// number); null for an id that names no camera model.
CAMERA_MODEL* CameraModelArg(const ScriptArgs& args, Location& loc)
{
    SceneObject* o = loc.FindSceneObject(args.Int(1));
    if (!o || !o->HasClass(SceneObject::kClassCameraModel)) return nullptr;
    return dynamic_cast<CAMERA_MODEL*>(o);
}

// SetCameraClickEvent(id, function name): the global function the camera model calls with its
// id when it is clicked. Another object is passed over, its second argument unread.
int SetCameraClickEvent(lua_State* L)
{
    const ScriptArgs args(L, "SetCameraClickEvent");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (CAMERA_MODEL* camera = CameraModelArg(args, *loc)) camera->SetClickEvent(args.String(2));
    return 0;
}

// SetCameraActive(id, flag): an inactive camera model ignores clicks.
int SetCameraActive(lua_State* L)
{
    const ScriptArgs args(L, "SetCameraActive");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (CAMERA_MODEL* camera = CameraModelArg(args, *loc)) camera->active = args.Number(2) != 0.0;
    return 0;
}

int LoadModelExt(lua_State* L)
{
    const ScriptArgs args(L, "LoadModelExt");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    loc->CancelPlacement();
    const char* file = args.String(1);
    ExtModelDef* def = ExtModelDefCache::GetOrLoad(file, loc);
    GetLocationHost().RequestTimerReset();
    if (!def) return 0;
    std::unique_ptr<EXTENDED_MODEL> model = def->CreateModel(loc);
    if (!model) return 0;
    EXTENDED_MODEL* raw = model.release();
    loc->AddSceneObject(raw);
    loc->editorPointedObject = raw;
    lua_pushnumber(L, raw->id);
    return 1;
}

// A bridge of the definition on the editor cursor: the held bridge, its deck the held object.
// Returns the deck's scene-object id, nothing when the definition cannot be read (then nothing
// is held).
int LoadBridge(lua_State* L)
{
    const ScriptArgs args(L, "LoadBridge");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    loc->CancelPlacement();
    const char* file = args.String(1);
    Bridge* bridge = loc->LoadBridge(file);
    if (!bridge || !bridge->deck) return 0;
    loc->editorHeldBridge = bridge;
    loc->editorHeldObject = bridge->deck;
    loc->editorCursorObject = bridge->deck;
    GetLocationHost().RequestTimerReset();
    lua_pushnumber(L, bridge->deck->id);
    return 1;
}

int RemoveModel(lua_State* L)
{
    const ScriptArgs args(L, "RemoveModel");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    loc->RemoveSceneObject(args.Int(1), true);
    return 0;
}

int ObjectPos(lua_State* L)
{
    const ScriptArgs args(L, "ObjectPos");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const int id = args.Int(1);
    Vector3 p;
    if (!VectorTable(args, 2, &p)) args.Error(2);
    SceneObject* o = loc->FindSceneObject(id);
    if (!o) return 0;
    o->SetPosition(p);
    o->UpdateBounds();
    o->UpdateCells();
    loc->viewChanged = true;
    PushVec3(L, o->GetPosition());
    return 1;
}

int TrnObjName(lua_State* L)
{
    const ScriptArgs args(L, "TrnObjName");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    SceneObject* o = loc->FindSceneObject(args.Int(1));
    if (!o) return 0;
    if (const char* name = o->Name())
        lua_pushstring(L, name);
    else
        lua_pushnil(L);
    return 1;
}

int SetObjName(lua_State* L)
{
    const ScriptArgs args(L, "SetObjName");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const int id = args.Int(1);
    const char* name = args.String(2);
    if (SceneObject* o = loc->FindSceneObject(id)) loc->RenameSceneObject(o, name);
    return 0;
}

int LoadGroup(lua_State* L)
{
    const ScriptArgs args(L, "LoadGroup");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const char* file = args.String(1);
    if (*file) loc->BeginPlaceGroup(file);
    return 0;
}

// ------------------------------------------------------------------ developer objects

// CreateDevObj(kind, model file [, size [, a [, b]]]). Every kind goes through one path,
// BuildDevObject; a kind only says which class it builds, which of arguments 4 and 5 it reads
// and how the new object gets its owner model.

// Arguments 4 and 5, read before anything is built, so that an argument error leaves the
// location as it was.
struct DevObjectFiles {
    const char* first = nullptr;
    const char* second = nullptr;
};

const char* OptionalString(const ScriptArgs& args, int i) { return IsString(args, i) ? args.String(i) : nullptr; }

DevObjectFiles NoFiles(const ScriptArgs& /*args*/) { return {}; }
DevObjectFiles OneOptionalFile(const ScriptArgs& args) { return {OptionalString(args, 4), nullptr}; }
DevObjectFiles TwoOptionalFiles(const ScriptArgs& args) { return {OptionalString(args, 4), OptionalString(args, 5)}; }
DevObjectFiles OneRequiredFile(const ScriptArgs& args) { return {args.String(4), nullptr}; }
DevObjectFiles TwoRequiredFiles(const ScriptArgs& args)
{
    const char* first = args.String(4);
    return {first, args.String(5)};
}

// Attaching gives the object its owner model, which joins the object's location; the classes
// with files of their own attach in their Init and then read them.
void AttachPlain(BASE_OBJECT& o, const char* model, const DevObjectFiles& /*files*/) { o.AttachToLocation(model); }
void AttachSoundPoint(BASE_OBJECT& o, const char* model, const DevObjectFiles& files)
{
    auto& sound = static_cast<SOUND_POINT&>(o);
    sound.Init(model, files.first);
    // The first state is where the update step's Resume starts from: a point made "STOPED"
    // stays silent.
    if (files.second) sound.SetInitialState(SoundStateFromName(files.second));
}
void AttachFxPoint(BASE_OBJECT& o, const char* model, const DevObjectFiles& files)
{
    static_cast<FX_POINT&>(o).Init(model, files.first);
}
void AttachArea(BASE_OBJECT& o, const char* model, const DevObjectFiles& files)
{
    static_cast<AREA&>(o).Init(model, files.first, files.second);
}
void AttachTeleport(BASE_OBJECT& o, const char* model, const DevObjectFiles& files)
{
    static_cast<TELEPORT&>(o).Init(model, files.first);
}
void AttachMouseAction(BASE_OBJECT& o, const char* model, const DevObjectFiles& files)
{
    static_cast<MOUSE_ACTION&>(o).Init(model, files.first);
}

template <class T>
std::unique_ptr<BASE_OBJECT> Make()
{
    return std::make_unique<T>();
}

struct DevObjectKind {
    const char* name; // compared without regard to case
    std::unique_ptr<BASE_OBJECT> (*make)();
    DevObjectFiles (*readFiles)(const ScriptArgs& args);
    void (*attach)(BASE_OBJECT& object, const char* model, const DevObjectFiles& files);
};

// clang-format off
const DevObjectKind kDevObjectKinds[] = {
    {"point3D",      Make<POINT>,        NoFiles,          AttachPlain},
    {"sound_point",  Make<SOUND_POINT>,  TwoOptionalFiles, AttachSoundPoint},
    {"fx_point",     Make<FX_POINT>,     OneOptionalFile,  AttachFxPoint},
    {"light_point",  Make<LIGHT_POINT>,  NoFiles,          AttachPlain},
    {"area",         Make<AREA>,         TwoRequiredFiles, AttachArea},
    {"teleport",     Make<TELEPORT>,     OneRequiredFile,  AttachTeleport},
    {"mouse_action", Make<MOUSE_ACTION>, OneOptionalFile,  AttachMouseAction},
    {"path_cleaner", Make<PATH_CLEANER>, NoFiles,          AttachPlain},
};
// clang-format on

const DevObjectKind* FindDevObjectKind(const char* name)
{
    for (const DevObjectKind& kind : kDevObjectKinds)
        if (EqualNoCase(name, kind.name)) return &kind;
    return nullptr;
}

// Builds a developer object of the kind in the location, selected in the editor. The object
// knows its location before it is attached: only then does its new owner model join the
// location's scene objects (which own it, and which the location's save writes), and the
// names the classes' Init choose are made unique among the location's developer objects.
// An object attached without its location would be listed but never saved.
BASE_OBJECT* BuildDevObject(Location& loc, const DevObjectKind& kind, const char* model, float size,
                            const DevObjectFiles& files)
{
    std::unique_ptr<BASE_OBJECT> made = kind.make();
    made->location = &loc;
    BASE_OBJECT* object = made.release(); // attaching hands it to its owner model
    kind.attach(*object, model, files);
    DEV_MODEL* owner = object->ownerModel;
    if (!owner) { // attaching always makes an owner; without one the object would belong to nobody
        delete object;
        return nullptr;
    }
    owner->SetScale(Vector3(size, size, size));
    owner->placesFreely = object->PlacesFreely();
    object->Update();
    if (!object->GetName()) object->AutoName();
    loc.AddDevObject(object);
    loc.editorPointedObject = owner;
    loc.editorSelectedGameObject = owner;
    loc.terrainTree.MarkDirty();
    return object;
}

int CreateDevObj(lua_State* L)
{
    const ScriptArgs args(L, "CreateDevObj");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const char* kindName = args.String(1);
    const char* model = args.String(2);
    const float size = IsNumber(args, 3) ? args.Float(3) : 12.0f;
    const DevObjectKind* kind = FindDevObjectKind(kindName);
    if (!kind) return 0;
    const DevObjectFiles files = kind->readFiles(args);
    if (!BuildDevObject(*loc, *kind, model, size, files)) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

int SetDevObjName(lua_State* L)
{
    const ScriptArgs args(L, "SetDevObjName");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const int id = args.Int(1);
    const char* name = args.String(2);
    if (BASE_OBJECT* o = loc->FindDevObject(id)) loc->RenameDevObject(o, name);
    return 0;
}

LIGHT_POINT* LightArg(const ScriptArgs& args)
{
    Location* loc = ActiveLocation();
    if (!loc) return nullptr;
    BASE_OBJECT* o = loc->FindDevObject(args.Int(1));
    return o && o->HasType(BASE_OBJECT::kLightPoint) ? static_cast<LIGHT_POINT*>(o) : nullptr;
}

int DevLightPointColor(lua_State* L)
{
    const ScriptArgs args(L, "DevLightPointColor");
    LIGHT_POINT* light = LightArg(args);
    if (!light) return 0;
    const std::uint32_t c = light->colour;
    const int r = Channel(args, 2, static_cast<int>((c >> 16) & 255u)),
              g = Channel(args, 3, static_cast<int>((c >> 8) & 255u));
    const int b = Channel(args, 4, static_cast<int>(c & 255u));
    if (IsNumber(args, 2) || IsNumber(args, 3) || IsNumber(args, 4))
        light->SetColor(0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
                        static_cast<std::uint32_t>(b));
    for (int v : {r, g, b}) lua_pushnumber(L, v);
    return 3;
}

int DevLightPointRange(lua_State* L)
{
    const ScriptArgs args(L, "DevLightPointRange");
    LIGHT_POINT* light = LightArg(args);
    if (!light) return 0;
    if (IsNumber(args, 2)) light->SetRange(args.Float(2));
    lua_pushnumber(L, light->range);
    return 1;
}

int DevLightPointDynamic(lua_State* L)
{
    const ScriptArgs args(L, "DevLightPointDynamic");
    LIGHT_POINT* light = LightArg(args);
    if (!light) return 0;
    if (IsNumber(args, 2)) light->SetDynamicDisable(args.Number(2) == 0.0);
    if (light->dynamicDisabled) return 0;
    lua_pushnumber(L, 0);
    return 1;
}

int DevFxPointEnabled(lua_State* L)
{
    const ScriptArgs args(L, "DevFxPointEnabled");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    BASE_OBJECT* o = loc->FindDevObject(args.Int(1));
    if (!o || !o->HasType(BASE_OBJECT::kFxPoint)) return 0;
    auto* fx = static_cast<FX_POINT*>(o);
    if (IsNumber(args, 2)) fx->SetEnabled(args.Number(2) != 0.0 ? 1 : 0);
    return PushFlag(L, fx->enabled);
}

// ------------------------------------------------------------------ texture groups, map

int GetGroupsTxr(lua_State* L)
{
    lua_newtable(L);
    Location* loc = ActiveLocation();
    if (!loc) return 1;
    int i = 0;
    for (const TextureGroup& g : loc->textureGroups) {
        lua_newtable(L);
        lua_pushnumber(L, g.index);
        lua_setfield(L, -2, "id");
        if (g.text) {
            lua_pushstring(L, g.text->c_str());
            lua_setfield(L, -2, "name");
        }
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}

int SetActGroupTxr(lua_State* L)
{
    const ScriptArgs args(L, "SetActGroupTxr");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    loc->SetActiveGroupTexture(args.Int(1));
    return 0;
}

int MapBkgTexture(lua_State* L)
{
    const ScriptArgs args(L, "MapBkgTexture");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsString(args, 1)) loc->mapBackground.SetTexture(args.String(1));
    if (loc->mapBackground.texture)
        lua_pushstring(L, loc->mapBackground.texture->name.c_str());
    else
        lua_pushnil(L);
    return 1;
}

int MapBkgAlpha(lua_State* L)
{
    const ScriptArgs args(L, "MapBkgAlpha");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1)) loc->mapBackground.alpha = args.Int(1);
    lua_pushnumber(L, loc->mapBackground.alpha);
    return 1;
}

int MapBkgRot90(lua_State* L)
{
    const ScriptArgs args(L, "MapBkgRot90");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1)) loc->mapBackground.Rotate90(args.Int(1));
    lua_pushnumber(L, loc->mapBackground.rotation);
    return 1;
}

int MapEnable(lua_State* L)
{
    const ScriptArgs args(L, "MapEnable");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1)) loc->mapBackground.enabled = args.Number(1) != 0.0;
    return PushFlag(L, loc->mapBackground.enabled);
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

// clang-format off
const ScriptFunctionEntry kLocationFunctions[] = {
    {"TerrainLoad", TerrainLoad},           {"CreateNewLocation", CreateNewLocation},
    {"TerrainReLoad", TerrainReLoad},       {"TrnMngrFree", TrnMngrFree},
    {"TerrainSave", TerrainSave},           {"TerrainLoaded", TerrainLoaded},
    {"TrnName", TrnName},                   {"TrnBioName", TrnBioName},
    {"TrnMusic", TrnMusic},                 {"TrnPersistent", TrnPersistent},
    {"TrnAvailable", TrnAvailable},         {"GetTrnId", GetTrnId},
    {"CountGameObjects", CountGameObjects}, {"Fog", Fog},
    {"FogMax", FogMax},                     {"BkgColor", BkgColor},
    {"TerrainLightColor", TerrainLightColor}, {"WaterColor", WaterColor},
    {"SmokeColor", SmokeColor},             {"ComputeLights", ComputeLights},
    {"FxType", FxType},                     {"SetStepSound", SetStepSound},
    {"TerrainEnableEditor", TerrainEnableEditor}, {"TerrainEnableUpdate", TerrainEnableUpdate},
    {"TerrainEnableRender", TerrainEnableRender}, {"BrushSize", BrushSize},
    {"BrushShape", BrushShape},             {"BrushSmooth", BrushSmooth},
    {"Margin3D", Margin3D},                 {"LoadModel", LoadModel},
    {"LoadModelExt", LoadModelExt},         {"RemoveModel", RemoveModel},
    {"LoadCameraModel", LoadCameraModel},   {"SetCameraClickEvent", SetCameraClickEvent},
    {"SetCameraActive", SetCameraActive},   {"LoadBridge", LoadBridge},
    {"ObjectPos", ObjectPos},               {"TrnObjName", TrnObjName},
    {"SetObjName", SetObjName},             {"LoadGroup", LoadGroup},
    {"CreateDevObj", CreateDevObj},         {"SetDevObjName", SetDevObjName},
    {"DevLightPointColor", DevLightPointColor}, {"DevLightPointRange", DevLightPointRange},
    {"DevLightPointDynamic", DevLightPointDynamic}, {"DevFxPointEnabled", DevFxPointEnabled},
    {"GetGroupsTxr", GetGroupsTxr},         {"SetActGroupTxr", SetActGroupTxr},
    {"MapBkgTexture", MapBkgTexture},       {"MapBkgAlpha", MapBkgAlpha},
    {"MapBkgRot90", MapBkgRot90},           {"MapEnable", MapEnable},
    {"CameraPos", CameraPos},               {"CameraDir", CameraDir},
    {"CameraVUp", CameraVUp},               {"CameraRx", CameraRx},
    {"CameraRy", CameraRy},                 {"CameraPosDir", CameraPosDir},
    {"CameraEnable", CameraEnable},         {"CameraStandard", CameraStandard},
    {"CameraSaveNewStandardToFile", CameraSaveNewStandardToFile},
    {"CameraLoadStandardFromFile", CameraLoadStandardFromFile},
    {"TraceActor", TraceActor},
};
// clang-format on

} // namespace

void RegisterLocationScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kLocationFunctions); }
