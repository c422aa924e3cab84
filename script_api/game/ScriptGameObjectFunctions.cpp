// The game-object script functions: create, find, list, inspect, move, turn, animate and remove
// the game objects of the current location. Objects are named by id or by name; results that
// name objects are ids. Every function checks its arguments through the reader, so a wrong one
// raises the argument error naming the function and changes nothing.
//
// GenerateItem rolls a random item (actors/RandomItem.h); NewObject gives a new item the values of
// its random definition at the game's item level. _WalkActivesToCursor is one of the actor
// functions (script_api/actors/).
#include <lua.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "actors/Actor.h"
#include "actors/Item.h"
#include "actors/RandomItem.h"
#include "core/base/Mouse.h"
#include "core/engine/GameFlowPort.h"
#include "core/script/EnginePort.h"
#include "graphics/Background.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "models/Cal3DModel.h"
#include "objects/GameObjectFactory.h"
#include "objects/Object3D.h"
#include "objects/ObjectRegistry.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"
#include "script_api/game/ScriptGameFunctions.h"

namespace {

// The registry of the current location, or null.
ObjectRegistry* CurrentRegistry()
{
    Location* location = ActiveLocation();
    return location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
}

Object3D* AsObject3D(Object* object)
{
    return object && (object->typeMask & Object3D::kClassBit) ? static_cast<Object3D*>(object) : nullptr;
}

// Argument 1 as a visible Object3D; otherwise the argument error, with the reason when given.
Object3D* Object3DArg(const ScriptArgs& args, const char* reason = nullptr)
{
    Object3D* object = AsObject3D(GetObject3DArg(args, 1, ArgLookup::Quiet));
    if (!object) args.Error(1, reason);
    return object;
}

void PushId(lua_State* L, const Object* object) { lua_pushnumber(L, object->scriptId); }

// ---------------------------------------------------------------- creating and removing

// The object made from a definition file by the class given or the file's extension, registered
// in the current registry; null when no registry, an unknown class or a file that cannot load.
GameObject* CreateFromArgs(const ScriptArgs& args)
{
    const char* file = args.String(1);
    const char* className = args.Has(2) && args.IsString(2) ? args.String(2) : nullptr;
    ObjectRegistry* registry = CurrentRegistry();
    if (!registry) return nullptr;
    return CreateGameObject(*registry, file, className, true);
}

int CreateObject(lua_State* L)
{
    const ScriptArgs args(L, "CreateObject");
    GameObject* object = CreateFromArgs(args);
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    PushId(L, object);
    return 1;
}

int NewObject(lua_State* L)
{
    const ScriptArgs args(L, "NewObject");
    GameObject* object = CreateFromArgs(args);
    ports::Engine().ResetFrameTimer();
    if (!object) return 0;
    // A new item takes the values of its random definition at the game's item level, and is an
    // identified one.
    if (object->typeMask & Item::kClassBit) {
        auto* item = static_cast<Item*>(object);
        RandomItems().ApplyToObject(*item, ports::GameFlow().ItemGenerationLevel(), 1.0f, -1.0f, 1.0f);
        item->SetUnidentified(false);
    }
    if (Location* location = object->GetLocation()) {
        object->RefreshState(location->GetName());
        if (args.Has(3) && args.IsNumber(3) && args.Int(3) != 0)
            location->editorState.cursor.selectedGameObject = object;
    }
    PushId(L, object);
    return 1;
}

// A random item around the level, registered in the active location and selected there; nothing
// without an active location or when no item is made.
int GenerateItem(lua_State* L)
{
    const ScriptArgs args(L, "GenerateItem");
    const float level = static_cast<float>(args.Number(1));
    Location* location = ActiveLocation();
    ObjectRegistry* registry = CurrentRegistry();
    if (!location || !registry) return 0;
    std::unique_ptr<Item> item = RandomItems().GenerateItem(level, *registry, 1.0f, 0, nullptr, -1.0f, 1.0f);
    if (!item) return 0;
    Item* kept = item.get();
    registry->Add(std::unique_ptr<GameObject>(std::move(item)));
    location->editorState.cursor.selectedGameObject = kept;
    ports::Engine().ResetFrameTimer();
    PushId(L, kept);
    return 1;
}

int RemoveObject(lua_State* L)
{
    const ScriptArgs args(L, "RemoveObject");
    Object* object = GetObjectArg(args, 1);
    object->remove = true;
    return 0;
}

int GoListRemoveAll(lua_State*)
{
    if (ObjectRegistry* registry = CurrentRegistry()) registry->DeleteAll();
    return 0;
}

int GoListRemoveNonpersistent(lua_State*)
{
    if (ObjectRegistry* registry = CurrentRegistry()) registry->RemoveNonPersistent();
    return 0;
}

int Reveal(lua_State* L)
{
    const ScriptArgs args(L, "Reveal");
    auto* object = static_cast<GameObject*>(GetHiddenObjectArg(args, 1, ArgLookup::Quiet));
    if (!object || !object->registry) return 0;
    object->registry->Reveal(object);
    if (object->typeMask & Actor::kClassBit) static_cast<Actor*>(object)->GoIdle(0.0f, true, true, false);
    PushId(L, object);
    return 1;
}

// ---------------------------------------------------------------- finding and listing

int FindObject(lua_State* L)
{
    const ScriptArgs args(L, "Object");
    const std::int32_t id = GetObjectIdArg(args, 1, ArgLookup::Quiet);
    if (id == 0) return 0;
    lua_pushnumber(L, id);
    return 1;
}

int FindHidden(lua_State* L)
{
    const ScriptArgs args(L, "Hidden");
    const std::int32_t id = GetHiddenObjectIdArg(args, 1, ArgLookup::Quiet);
    if (id == 0) return 0;
    lua_pushnumber(L, id);
    return 1;
}

int FindObject3D(lua_State* L)
{
    const ScriptArgs args(L, "Object3D");
    Object* object = GetObject3DArg(args, 1, ArgLookup::Quiet);
    if (!object) return 0;
    PushId(L, object);
    return 1;
}

int FindActor(lua_State* L)
{
    const ScriptArgs args(L, "Actor");
    Object* object = GetActorArg(args, 1, ArgLookup::Quiet);
    if (!object) return 0;
    PushId(L, object);
    return 1;
}

int ObjectList(lua_State* L)
{
    const ScriptArgs args(L, "ObjectList");
    if (!args.Has(1) || !args.IsString(1) || std::strcmp(args.String(1), "OBJECT3D") != 0) return 0;
    const bool hidden = args.Has(2) && args.IsNumber(2) && args.Int(2) != 0;
    ObjectRegistry* registry = CurrentRegistry();
    lua_newtable(L);
    if (!registry) return 1;
    int n = 0;
    if (!hidden) {
        for (int i = 0; i < registry->Object3DCount(); ++i) {
            GameObject* object = registry->Object3DAt(i);
            if (!object) continue;
            lua_pushnumber(L, object->scriptId);
            lua_rawseti(L, -2, ++n);
        }
    } else {
        // By slot: an id carries its slot's generation, so a walk over ids would miss every
        // object made after the first of its slot (all of them after a load).
        for (int slot = 0; slot < ObjectRegistry::kSlots; ++slot) {
            GameObject* object = registry->SlotObject(slot);
            if (!object || !object->IsHidden() || !(object->typeMask & Object3D::kClassBit)) continue;
            lua_pushnumber(L, object->scriptId);
            lua_rawseti(L, -2, ++n);
        }
    }
    return 1;
}

int MouseOverObject(lua_State* L)
{
    Location* location = ActiveLocation();
    ObjectRegistry* registry = CurrentRegistry();
    if (!location || !registry) {
        lua_pushnil(L);
        return 1;
    }
    int vx = 0;
    int vy = 0;
    background.ScreenToView(mouse.X(), mouse.Y(), &vx, &vy);
    Vector3 eye, far;
    location->CursorRay(static_cast<float>(vx), static_cast<float>(vy), &eye, &far);
    Vector3 hit;
    float nearest = 10000000.0f;
    GameObject* object = registry->PickObject3D(eye, far, hit, nearest, true, false);
    if (!object)
        lua_pushnil(L);
    else
        PushId(L, object);
    return 1;
}

// ---------------------------------------------------------------- one object

int Name(lua_State* L)
{
    const ScriptArgs args(L, "Name");
    lua_pushstring(L, GetObjectArg(args, 1)->Name().c_str());
    return 1;
}

int CodeName(lua_State* L)
{
    const ScriptArgs args(L, "CodeName");
    lua_pushstring(L, GetObjectArg(args, 1)->CodeName().c_str());
    return 1;
}

int NameDisplay(lua_State* L)
{
    const ScriptArgs args(L, "NameDisplay");
    const char* name = GetObjectArg(args, 1)->VisibleName();
    if (name)
        lua_pushstring(L, name);
    else
        lua_pushnil(L);
    return 1;
}

int SetNameDisplay(lua_State* L)
{
    const ScriptArgs args(L, "SetNameDisplay");
    Object* object = GetObjectArg(args, 1);
    object->SetVisibleName(args.String(2));
    return 0;
}

int Description(lua_State* L)
{
    const ScriptArgs args(L, "Description");
    const char* text = GetObjectArg(args, 1)->GetDescription();
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
    return 1;
}

int GetFileName(lua_State* L)
{
    const ScriptArgs args(L, "GetFileName");
    const char* path = GetObjectArg(args, 1)->FilePath();
    const std::string escaped = path ? EscapeScriptPath(path) : std::string();
    lua_pushlstring(L, escaped.data(), escaped.size());
    return 1;
}

int ObjectType(lua_State* L)
{
    const ScriptArgs args(L, "ObjectType");
    GetObjectArg(args, 1);
    lua_pushnil(L);
    return 1;
}

int ObjectClass(lua_State* L)
{
    const ScriptArgs args(L, "ObjectClass");
    GetObjectArg(args, 1);
    lua_pushnil(L);
    return 1;
}

int SetObjectClass(lua_State* L)
{
    const ScriptArgs args(L, "SetObjectClass");
    GetObjectArg(args, 1);
    args.String(2);
    return 0;
}

// BBox2D(obj): the object's screen rectangle as the view test left it.
int BBox2D(lua_State* L)
{
    const ScriptArgs args(L, "BBox2D");
    const Object* object = GetObjectArg(args, 1);
    const ScreenRect& r = object->screenRect;
    PushBBox2D(L, r.left, r.top, r.right, r.bottom);
    return 1;
}

int Place(lua_State* L)
{
    const ScriptArgs args(L, "Place");
    Object* object = GetObjectArg(args, 1);
    if (args.Has(3)) args.Number(3);
    Object3D* body = AsObject3D(object);
    if (!body) return 0;
    body->SetPosition(GetPositionArg(args, 2));
    return 0;
}

int GroundPoint(lua_State* L)
{
    const ScriptArgs args(L, "GroundPoint");
    PushVec3(L, GetPositionArg(args, 1));
    return 1;
}

int GroundPosition(lua_State* L)
{
    lua_newuserdata(L, 0);
    return 1;
}

int Anim(lua_State* L)
{
    const ScriptArgs args(L, "Anim");
    Object3D* object = Object3DArg(args);
    const char* name = args.String(2);
    const float blend = args.OptFloat(3, 0.2f);
    const float a = args.OptFloat(4, 1.0f);
    const float b = args.OptFloat(5, 1.0f);
    if (!object->PlayNamedAnim(name, blend, a, b)) {
        const std::string reason = std::string("Object3D:Cal3D: Cannot find animation- ") + name;
        args.Error(2, reason.c_str());
    }
    return 0;
}

int Alpha(lua_State* L)
{
    const ScriptArgs args(L, "Alpha");
    Object3D* object = Object3DArg(args);
    if (args.Has(2) && args.IsNumber(2)) {
        object->SetAlpha(args.Float(2));
        return 0;
    }
    lua_pushnumber(L, object->alpha);
    return 1;
}

int SetScale(lua_State* L)
{
    const ScriptArgs args(L, "SetScale");
    Object3D* object = Object3DArg(args, "Object3D expected");
    if (!args.IsNumber(2)) args.Error(2, "number expected");
    object->SetScale(args.Float(2));
    return 0;
}

int GetScale(lua_State* L)
{
    const ScriptArgs args(L, "GetScale");
    lua_pushnumber(L, Object3DArg(args, "Object3D expected")->GetScale());
    return 1;
}

int Rotate(lua_State* L)
{
    const ScriptArgs args(L, "Rotate");
    Object3D* object = Object3DArg(args);
    object->TurnBy(args.Float(2));
    return 0;
}

int RotateToPoint(lua_State* L)
{
    const ScriptArgs args(L, "RotateToPoint");
    Object3D* object = Object3DArg(args);
    object->TurnToward(GetPositionArg(args, 2));
    return 0;
}

int GetBonePos(lua_State* L)
{
    const ScriptArgs args(L, "GetBonePos");
    Object3D* object = Object3DArg(args, "Object3D expected");
    const char* bone = args.String(2, "string expected");
    Cal3DModel* model = object->Model();
    if (!model) return 0;
    CalBone* found = model->FindBone(bone);
    if (!found) return 0;
    Vector3 position, direction;
    model->GetBoneWorld(found, position, direction);
    PushVec3(L, position);
    PushVec3(L, direction);
    return 2;
}

int GetBones(lua_State* L)
{
    const ScriptArgs args(L, "GetBones");
    Object3D* object = Object3DArg(args, "Object3D expected");
    lua_newtable(L);
    Cal3DModel* model = object->Model();
    std::vector<BoneStem> stems;
    if (!model || !model->FindBones(stems)) return 1;
    for (const BoneStem& stem : stems) {
        lua_pushlstring(L, stem.stem.data(), stem.stem.size());
        lua_pushnumber(L, stem.count);
        lua_rawset(L, -3);
    }
    return 1;
}

// The animation names of an Object3D's core model (fast: the second list), or nothing.
int PushAnimList(lua_State* L, const char* function, bool fast)
{
    const ScriptArgs args(L, function);
    const std::int32_t id = args.Int(1);
    ObjectRegistry* registry = CurrentRegistry();
    if (!registry) return 0;
    Object3D* object = AsObject3D(registry->Find(id, true, Object3D::kClassBit));
    if (!object || !object->Model()) return 0;
    const Cal3DCoreModel* core = object->Model()->CoreModel();
    // The core models of this engine keep one animation list; there is no separate fast list.
    if (!core || fast) return 0;
    lua_newtable(L);
    int n = 0;
    for (const auto& animation : core->animations) {
        lua_pushlstring(L, animation->name.data(), animation->name.size());
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

int GetObject3DAnimList(lua_State* L) { return PushAnimList(L, "GetObject3DAnimList", false); }
int GetObject3DFastAnimList(lua_State* L) { return PushAnimList(L, "GetObject3DFastAnimList", true); }

// Walking the selected actors to the cursor waits for actors; with none there is nobody to send.
// clang-format off
const ScriptFunctionEntry kGameObjectFunctions[] = {
    {"CreateObject", CreateObject},
    {"NewObject", NewObject},
    {"GenerateItem", GenerateItem},
    {"ObjectList", ObjectList},
    {"Name", Name},
    {"CodeName", CodeName},
    {"NameDisplay", NameDisplay},
    {"Description", Description},
    {"MouseOverObject", MouseOverObject},
    {"ObjectType", ObjectType},
    {"ObjectClass", ObjectClass},
    {"SetObjectClass", SetObjectClass},
    {"BBox2D", BBox2D},
    {"GroundPoint", GroundPoint},
    {"GroundPosition", GroundPosition},
    {"RemoveObject", RemoveObject},
    {"GetBonePos", GetBonePos},
    {"GetBones", GetBones},
    {"Alpha", Alpha},
    {"GetScale", GetScale},
    {"SetScale", SetScale},
    {"Rotate", Rotate},
    {"RotateToPoint", RotateToPoint},
    {"GetFileName", GetFileName},
    {"SetNameDisplay", SetNameDisplay},
    {"Reveal", Reveal},
    {"GoListRemoveAll", GoListRemoveAll},
    {"GoListRemoveNonpersistent", GoListRemoveNonpersistent},
    {"Place", Place},
    {"Anim", Anim},
    {"Object", FindObject},
    {"Object3D", FindObject3D},
    {"Actor", FindActor},
    {"Hidden", FindHidden},
    {"GetObject3DAnimList", GetObject3DAnimList},
    {"GetObject3DFastAnimList", GetObject3DFastAnimList},
};
// clang-format on

} // namespace

void RegisterGameObjectScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kGameObjectFunctions); }
