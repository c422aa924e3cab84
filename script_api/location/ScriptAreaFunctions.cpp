// The script functions of the parts of scene models that walking and triggers reach: the walk
// mask of a model (AddToAcceptPath, SubFromAcceptPath), the teleports of a model's group
// (TeleportActive ... TeleportID), the objects inside an area (ObjectsInArea), and saving a
// model's object group with its picture (SaveGroup).
//
// A model is named by its scene-object id (a number) or its name (a string); a part is the name
// of a member of the model's object group, or nil. Every function first looks the part up in
// the group (quietly); when that finds nothing it falls back to argument 1 alone, which must
// then be of the wanted class. Lookups that find nothing return no result and change nothing;
// only arguments of the wrong kind raise argument errors. Without a current location every
// lookup finds nothing.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/base/Log.h"
#include "core/io/FileUtil.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptHost.h"
#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "scene/Area.h"
#include "scene/AreaTrigger.h"
#include "scene/BaseObject.h"
#include "scene/DevModel.h"
#include "scene/ObjectGroup.h"
#include "scene/SceneObject.h"
#include "scene/Teleport.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"
#include "script_api/location/ScriptSceneArgs.h"

namespace {

TELEPORT* TeleportArg(const ScriptArgs& args, ArgLookup fallback = ArgLookup::Raise)
{
    return static_cast<TELEPORT*>(DevObjectPartOrSelf(args, BASE_OBJECT::kTeleport, fallback));
}

// The type bits of the string arguments from index 3 on (other kinds are skipped).
std::int32_t TypeBitsFrom(const ScriptArgs& args, int first)
{
    std::uint32_t bits = 0;
    for (int i = first; i <= args.Count(); ++i)
        if (IsStringArg(args, i)) bits |= GetTypeBit(args.String(i));
    return static_cast<std::int32_t>(bits);
}

// ------------------------------------------------------------------ walk masks

int AddToAcceptPath(lua_State* L)
{
    const ScriptArgs args(L, "AddToAcceptPath");
    if (!ActiveLocation()) return 0;
    if (SceneObject* model = ModelPartOrSelf(args, SceneObject::kClassModel))
        model->AddWalkMaskBits(TypeBitsFrom(args, 3));
    return 0;
}

int SubFromAcceptPath(lua_State* L)
{
    const ScriptArgs args(L, "SubFromAcceptPath");
    if (!ActiveLocation()) return 0;
    if (SceneObject* model = ModelPartOrSelf(args, SceneObject::kClassModel))
        model->ToggleWalkMaskBits(TypeBitsFrom(args, 3));
    return 0;
}

// ------------------------------------------------------------------ teleports

int TeleportActive(lua_State* L)
{
    const ScriptArgs args(L, "TeleportActive");
    TELEPORT* t = TeleportArg(args);
    if (!t) return 0;
    if (IsNumberArg(args, 3)) t->SetActive(args.Number(3) != 0.0);
    if (!t->IsActive()) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

int TeleportDest(lua_State* L)
{
    const ScriptArgs args(L, "TeleportDest");
    TELEPORT* t = TeleportArg(args);
    if (!t) return 0;
    if (IsStringArg(args, 3)) t->SetDest(args.String(3));
    if (!t->Dest()) return 0;
    lua_pushstring(L, t->Dest());
    return 1;
}

int TeleportStart(lua_State* L)
{
    const ScriptArgs args(L, "TeleportStart");
    if (!ActiveLocation()) return 0;
    TELEPORT* t = TeleportArg(args);
    if (!t) return 0;
    Object* actor = GetActorArg(args, 3);
    if (!actor || !t->Start(actor)) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

int TeleportDo(lua_State* L)
{
    const ScriptArgs args(L, "TeleportDo");
    if (TELEPORT* t = TeleportArg(args)) t->Do();
    return 0;
}

int TeleportEnd(lua_State* L)
{
    const ScriptArgs args(L, "TeleportEnd");
    if (TELEPORT* t = TeleportArg(args)) t->End();
    return 0;
}

int TeleportEndQuietly(lua_State* L)
{
    const ScriptArgs args(L, "_TeleportEnd");
    if (TELEPORT* t = TeleportArg(args)) t->Reset();
    return 0;
}

int TeleportQuick(lua_State* L)
{
    const ScriptArgs args(L, "TeleportQuick");
    TELEPORT* t = TeleportArg(args);
    if (!t) return 0;
    if (IsNumberArg(args, 3)) t->quick = args.Number(3) != 0.0;
    return PushFlagResult(L, t->quick);
}

int TeleportID(lua_State* L)
{
    const ScriptArgs args(L, "TeleportID");
    TELEPORT* t = TeleportArg(args, ArgLookup::Quiet);
    if (!t) return 0;
    lua_pushnumber(L, t->devId);
    lua_pushnumber(L, t->ownerModel ? t->ownerModel->id : 0);
    return 2;
}

// ------------------------------------------------------------------ object groups

// The file names of groups and their pictures: at most this many characters.
constexpr std::size_t kMaxGroupFile = 259;

// SaveGroup(file, id): the group of the scene object, anchored on it, with its picture beside
// it. The picture is rendered with only the editor's selection shown: the editor saves the group
// of its selected object.
int SaveGroup(lua_State* L)
{
    const ScriptArgs args(L, "SaveGroup");
    const std::string file = args.String(1);
    const std::int32_t id = args.Int(2);
    Location* location = ActiveLocation();
    if (!location || file.empty()) return 0;
    if (file.size() > kMaxGroupFile) {
        traceLog->Printf("Group not saved: file name longer than %zu characters\n", kMaxGroupFile);
        return 0;
    }
    SceneObject* object = location->FindSceneObject(id);
    if (!object || !object->group) return 0;
    const std::size_t slash = file.find_last_of('\\');
    if (slash != std::string::npos && slash > 0) CreateDirectoryPath(file.substr(0, slash).c_str());
    if (!object->group->Save(object, file.c_str(), location)) return 0;
    const std::size_t dot = file.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string picture = (hasExtension ? file.substr(0, dot) : file) + "_image.tga";
    location->SavePicture(picture.c_str(), 267, 200, true);
    return 0;
}

// ------------------------------------------------------------------ areas

int ObjectsInArea(lua_State* L)
{
    auto* area = static_cast<AREA*>(DevObjectPartOrSelf(ScriptArgs(L, "ObjectsInArea"), BASE_OBJECT::kArea));
    if (!area || !area->trigger) return 0;
    lua_newtable(L);
    int n = 0;
    for (std::int32_t id : area->trigger->inside) {
        lua_pushnumber(L, id);
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

// clang-format off
const ScriptFunctionEntry kAreaFunctions[] = {
    {"AddToAcceptPath", AddToAcceptPath},
    {"SubFromAcceptPath", SubFromAcceptPath},
    {"TeleportActive", TeleportActive},
    {"TeleportDest", TeleportDest},
    {"TeleportStart", TeleportStart},
    {"TeleportDo", TeleportDo},
    {"TeleportEnd", TeleportEnd},
    {"_TeleportEnd", TeleportEndQuietly},
    {"TeleportQuick", TeleportQuick},
    {"TeleportID", TeleportID},
    {"ObjectsInArea", ObjectsInArea},
    {"SaveGroup", SaveGroup},
};
// clang-format on

} // namespace

void RegisterAreaScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kAreaFunctions); }
