// Location script functions: loading, saving and freeing locations; the active location's names,
// music and flags; the editor, update and render switches, the brush and the 3D view's margins;
// placing models, camera models and bridges. LoadModelExt's definition that is missing or damaged
// is its script error, and no model is made; LoadModel and LoadCameraModel of a mesh file that
// cannot be read place nothing and give no result, with a console line.
//
// Functions that need the active location return no result and change nothing without one
// (before testing their arguments). Paths given to TerrainSave are data paths: the location's
// writer keeps them inside the game and save directories. A location file that TerrainLoad,
// TerrainReLoad or CreateNewLocation cannot load (missing, outside the game directory, cut short,
// damaged) is the function's script error, with the reader's message; the active location stays.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "core/base/Exception.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/GameHooks.h"
#include "core/io/TextUtil.h"
#include "core/script/ScriptHost.h"
#include "game/Game.h"
#include "graphics/Background.h"
#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "location/LocationFileCheck.h"
#include "location/LocationHost.h"
#include "objects/GameObject.h"
#include "objects/ObjectRegistry.h"
#include "scene/BaseObject.h"
#include "scene/BridgeModel.h"
#include "scene/ExtModelDef.h"
#include "scene/ExtendedModel.h"
#include "scene/MdlMesh.h"
#include "scene/MdlMeshCache.h"
#include "scene/Model.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"
#include "script_api/location/ScriptLocationArgs.h"

namespace {

using namespace location_args;

// ------------------------------------------------------------------ loading, saving, freeing

// Loading, reloading and freeing destroy what the engine holds while it is busy
// (core/script/EngineBusy.h): they are requests of the game's queue (Game::RunLocationWork).
void RunLocationWork(std::function<void()> work, bool replacesGame = false)
{
    if (Game* game = TheGame())
        game->RunLocationWork(std::move(work), replacesGame);
    else
        work();
}

// Runs a load of the location file; a file that cannot be loaded is the function's script error
// (pcall catches it). A load that waits for the game's update has its file read whole and checked
// now, objects included, so the script still hears of a file that cannot be loaded; a file that
// changes before the update and fails then is told on the console.
void LoadLocation(lua_State* L, const char* function, const std::string& file, int a, int b,
                  const std::function<void()>& load)
{
    Game* game = TheGame();
    if (game && game->MustDeferLocationWork()) {
        std::string why;
        if (!CheckLocationFile(file.c_str(), a, b, &why)) ScriptRaiseError(L, "%s: %s", function, why.c_str());
        game->RunLocationWork([name = std::string(function), load] {
            try {
                load();
            } catch (const Exception& e) {
                // A file fault (the file refused, an object of it unreadable): the location
                // played before stays active. The quit unwind and fatal errors go on.
                if (!IsFileFault(e)) throw;
                console.Printf("%s: %s", name.c_str(), e.Message());
            }
        });
        return;
    }
    std::string message;
    try {
        load();
        return;
    } catch (const Exception& e) {
        if (!IsFileFault(e)) throw;
        message = e.Message();
    }
    ScriptRaiseError(L, "%s: %s", function, message.c_str());
}

int TerrainLoad(lua_State* L)
{
    const ScriptArgs args(L, "TerrainLoad");
    if (IsString(args, 1)) {
        const std::string file = args.String(1);
        const int a = IntOr(args, 2, 0), b = IntOr(args, 3, 0);
        LoadLocation(L, "TerrainLoad", file, a, b,
                     [file, a, b] { GetLocationHost().CreateNewLocation(file.c_str(), a, b); });
    } else if (Game* game = TheGame(); game && game->PendingLocation()) {
        // Without a file: the location a started game waits with (the intro loads it).
        LoadLocation(L, "TerrainLoad", *game->PendingLocation(), 0, 0, [game] { game->LoadPendingLocation(); });
    }
    return 0;
}

int CreateNewLocation(lua_State* L)
{
    const ScriptArgs args(L, "CreateNewLocation");
    const std::string file = args.String(1);
    const int a = IntOr(args, 2, 0), b = IntOr(args, 3, 0);
    // At once, also inside the location's update: the function has always done so.
    std::string message;
    try {
        GetLocationHost().CreateNewLocation(file.c_str(), a, b);
        return 0;
    } catch (const Exception& e) {
        if (!IsFileFault(e)) throw;
        message = e.Message();
    }
    ScriptRaiseError(L, "CreateNewLocation: %s", message.c_str());
}

int TerrainReLoad(lua_State* L)
{
    const ScriptArgs args(L, "TerrainReLoad");
    const std::string file = args.String(1);
    const int a = IntOr(args, 2, 0), b = IntOr(args, 3, 0);
    LoadLocation(L, "TerrainReLoad", file, a, b,
                 [file, a, b] { GetLocationHost().ReloadLocation(file.c_str(), a, b); });
    return 0;
}

int TrnMngrFree(lua_State* /*L*/)
{
    RunLocationWork([] { GetLocationHost().FreeAll(); }, true);
    return 0;
}

int TerrainSave(lua_State* L)
{
    const ScriptArgs args(L, "TerrainSave");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const char* file = args.String(1);
    // Everything is kept (the editor builds levels and ramps from cell models no cell uses yet);
    // a non-zero number asks for the compact file without the entries no cell uses.
    const bool compact = IsNumber(args, 2) && args.Number(2) != 0.0;
    // A non-zero third number saves the game objects and the start camera as the designer placed
    // them, not where play has moved them (the developer's save in place).
    const bool placed = IsNumber(args, 3) && args.Number(3) != 0.0;
    loc->Save(file, compact, 267, 200, nullptr,
              placed ? Location::SavedObjects::kAsPlaced : Location::SavedObjects::kAsTheyStand);
    return 0;
}

int TerrainLoaded(lua_State* L) { return PushFlag(L, ActiveLocation() != nullptr); }

// ------------------------------------------------------------------ names, music, flags

int TrnName(lua_State* L)
{
    const ScriptArgs args(L, "TrnName");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsString(args, 1)) {
        // The game's lists know the location by its name: its entries move with it.
        const char* before = loc->GetName();
        const std::string oldName = before ? before : "";
        loc->SetName(args.String(1));
        if (Game* game = TheGame(); game && before) {
            const char* file = loc->filePath ? loc->filePath->c_str() : nullptr;
            game->RenameVisited(oldName.c_str(), loc->GetName(), file);
            if (loc->available) game->RenameAvailable(oldName.c_str(), loc->GetName());
        }
    }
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
    const std::uint32_t type = GetTypeBit(args.String(1));
    Location* loc = ActiveLocation();
    auto* registry = loc ? dynamic_cast<ObjectRegistry*>(loc->objects.get()) : nullptr;
    int count = 0;
    if (registry && type != 0) {
        for (int slot = 0; slot < ObjectRegistry::kSlots; ++slot) {
            const GameObject* object = registry->SlotObject(slot);
            if (object && (object->typeMask & type) != 0) ++count;
        }
    }
    lua_pushnumber(L, count);
    return 1;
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
        loc->editorState.brushSize = !(index > 0.0) ? 0 : (index > 5.0 ? 5 : static_cast<int>(index));
    }
    lua_pushnumber(L, 2 * loc->editorState.brushSize + 1);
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
            if (EqualNoCase(args.String(1), s.name)) loc->editorState.brushShape = s.code;
    const char* name = "unknow";
    for (const auto& s : kShapes)
        if (s.code == loc->editorState.brushShape) name = s.name;
    lua_pushstring(L, name);
    return 1;
}

int BrushSmooth(lua_State* L)
{
    const ScriptArgs args(L, "BrushSmooth");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    if (IsNumber(args, 1)) loc->editorState.brushSmooth = args.Int(1) != 0 ? 2 : 1;
    return PushFlag(L, loc->editorState.brushSmooth == 2);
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

// The mesh a script places a model of, read whole, with the caller's reference; null when its
// file cannot be read (missing, damaged, outside the game and save directories, no regular file):
// then the console says why and nothing is held. A model of such a file would stand unseen in the
// location, be written into its file by the next save and come back empty from every load.
MdlMesh* AcquireWholeMesh(const char* function, const char* file)
{
    MdlMesh* mesh = MdlMeshCache::Acquire(file);
    if (mesh && mesh->Error().empty()) return mesh;
    console.Printf("%s: the model \"%s\" is not placed: %s", function, file,
                   mesh ? mesh->Error().c_str() : "no file name");
    // The last reference takes the failed mesh out of the cache: a file mended later is read again.
    MdlMeshCache::Release(mesh);
    return nullptr;
}

// LoadModel(file [, scale [, select [, position [, direction]]]]): a model of the mesh file in the
// active location, selected unless select is 0; its id. A file that cannot be read places nothing
// and changes nothing (the editor's placement is kept): no result.
int LoadModel(lua_State* L)
{
    const ScriptArgs args(L, "LoadModel");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const char* file = args.String(1);
    const float scale = IsNumber(args, 2) ? args.Float(2) : 12.0f;
    const bool select = !IsNumber(args, 3) || args.Number(3) != 0.0;
    MdlMesh* mesh = AcquireWholeMesh("LoadModel", file);
    if (!mesh) return 0;
    loc->CancelPlacement();
    auto* model = new MODEL;
    model->ShareMesh(mesh);
    MdlMeshCache::Release(mesh);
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
    if (select) loc->editorState.cursor.pointedObject = model;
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
    MdlMesh* mesh = AcquireWholeMesh("LoadCameraModel", file);
    if (!mesh) return 0;
    auto* model = new CAMERA_MODEL;
    model->ShareMesh(mesh);
    MdlMeshCache::Release(mesh);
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
    const char* file = args.String(1);
    // Read before the held placement is given up, so that a file that cannot be read changes
    // nothing; looked up again after it, as the held model may have been the definition's last user.
    ExtModelDefCache::GetOrLoad(file, loc);
    loc->CancelPlacement();
    ExtModelDef* def = ExtModelDefCache::GetOrLoad(file, loc);
    GetLocationHost().RequestTimerReset();
    if (!def) return 0;
    std::unique_ptr<EXTENDED_MODEL> model = def->CreateModel(loc);
    if (!model) return 0;
    EXTENDED_MODEL* raw = model.release();
    loc->AddSceneObject(raw);
    loc->editorState.cursor.pointedObject = raw;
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
    loc->editorState.cursor.heldBridge = bridge;
    loc->editorState.cursor.heldObject = bridge->deck;
    loc->editorState.cursor.cursorObject = bridge->deck;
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

// Leaving a location by walking is the game flow's: the scripts' call does nothing.
int LocationExit_Walk(lua_State* /*L*/) { return 0; }

// clang-format off
const ScriptFunctionEntry kLocationFunctions[] = {
    {"TerrainLoad", TerrainLoad},           {"CreateNewLocation", CreateNewLocation},
    {"TerrainReLoad", TerrainReLoad},       {"TrnMngrFree", TrnMngrFree},
    {"TerrainSave", TerrainSave},           {"TerrainLoaded", TerrainLoaded},
    {"TrnName", TrnName},                   {"TrnBioName", TrnBioName},
    {"TrnMusic", TrnMusic},                 {"TrnPersistent", TrnPersistent},
    {"TrnAvailable", TrnAvailable},         {"GetTrnId", GetTrnId},
    {"CountGameObjects", CountGameObjects},
    {"TerrainEnableEditor", TerrainEnableEditor}, {"TerrainEnableUpdate", TerrainEnableUpdate},
    {"TerrainEnableRender", TerrainEnableRender}, {"BrushSize", BrushSize},
    {"BrushShape", BrushShape},             {"BrushSmooth", BrushSmooth},
    {"Margin3D", Margin3D},                 {"LoadModel", LoadModel},
    {"LoadModelExt", LoadModelExt, kReadsFiles},         {"RemoveModel", RemoveModel},
    {"LoadCameraModel", LoadCameraModel},   {"SetCameraClickEvent", SetCameraClickEvent},
    {"SetCameraActive", SetCameraActive},   {"LoadBridge", LoadBridge},
    {"ObjectPos", ObjectPos},               {"LocationExit_Walk", LocationExit_Walk},
};
// clang-format on

} // namespace

void RegisterLocationScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kLocationFunctions); }
