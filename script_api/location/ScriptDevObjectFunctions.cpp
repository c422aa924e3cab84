// Developer objects and object groups as the location editor's scripts use them: the names of
// scene objects, placing a saved group, creating developer objects of every kind, naming them,
// the light and effect points' settings, and the location's texture groups.
//
// Functions that need the active location return no result and change nothing without one
// (before testing their arguments). Paths given to LoadGroup are data paths: the location keeps
// them inside the game and save directories; a group file that is there but cannot be read whole
// is LoadGroup's script error, a missing one places nothing with a console line.
#include <cstdint>
#include <memory>

#include "core/engine/Console.h"
#include "core/io/TextUtil.h"
#include "core/script/ScriptHost.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "scene/Area.h"
#include "scene/BaseObject.h"
#include "scene/DevModel.h"
#include "scene/FxPoint.h"
#include "scene/LightPoint.h"
#include "scene/MouseAction.h"
#include "scene/ObjectGroup.h"
#include "scene/PathCleaner.h"
#include "scene/Point.h"
#include "scene/SoundPoint.h"
#include "scene/Teleport.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"
#include "script_api/location/ScriptLocationArgs.h"

namespace {

using namespace location_args;

// ------------------------------------------------------------------ scene-object names, groups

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
    if (!*file) return 0;
    GroupFileFault fault;
    if (loc->BeginPlaceGroup(file, &fault) || fault.message.empty()) return 0;
    // A damaged file is the script's error (nothing of it was placed); a missing one places
    // nothing, as it always did, and says so.
    if (fault.damaged) ScriptRaiseError(L, "LoadGroup: %s", fault.message.c_str());
    console.Printf("LoadGroup: %s", fault.message.c_str());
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

// In the editor a new developer object stands where the pointer meets the ground, where the
// designer is looking, rather than at the location's origin, which may lie out of view. Outside
// the editor (or off the ground) it stays at the origin.
void PlaceUnderPointer(const Location& loc, DEV_MODEL& owner)
{
    const LocationEditorState& e = loc.editorState;
    if (!editorEnabled || !(e.cursorOnTerrain || e.cursorOnWalkSurface)) return;
    owner.PlaceAt(e.cursorOnTerrain ? e.cursorTerrainPoint : e.cursorWalkPoint);
    owner.UpdateBounds();
    owner.UpdateCells();
}

// The console line of a developer object made in the editor: where it stands, how to move it.
void TellMade(const BASE_OBJECT& object, const DEV_MODEL& owner)
{
    if (!editorEnabled) return;
    const Vector3 p = owner.GetPosition();
    console.Printf("%s made at %.0f, %.0f (ctrl + left button over its marker picks it up)",
                   object.GetName() ? object.GetName() : object.GetClassName(), static_cast<double>(p.x),
                   static_cast<double>(p.z));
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
    PlaceUnderPointer(loc, *owner); // before Update: an area makes its first corner beside itself
    object->Update();
    if (!object->GetName()) object->AutoName();
    loc.AddDevObject(object);
    TellMade(*object, *owner);
    loc.editorState.cursor.pointedObject = owner;
    loc.editorState.cursor.selectedGameObject = owner;
    loc.grid.terrainTree.MarkDirty();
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

// ------------------------------------------------------------------ texture groups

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

// clang-format off
const ScriptFunctionEntry kDevObjectFunctions[] = {
    {"TrnObjName", TrnObjName},             {"SetObjName", SetObjName},
    {"LoadGroup", LoadGroup},               {"CreateDevObj", CreateDevObj},
    {"SetDevObjName", SetDevObjName},       {"DevLightPointColor", DevLightPointColor},
    {"DevLightPointRange", DevLightPointRange}, {"DevLightPointDynamic", DevLightPointDynamic},
    {"DevFxPointEnabled", DevFxPointEnabled}, {"GetGroupsTxr", GetGroupsTxr},
    {"SetActGroupTxr", SetActGroupTxr},
};
// clang-format on

} // namespace

void RegisterDevObjectScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kDevObjectFunctions); }
