/*
 * Turns script arguments into scene objects, their groups, developer objects and sound points.
 * Each lookup starts from the active location, fetched anew on every call, and the kind of the Lua
 * value picks the search: a number by id, a string by name. The part-or-self functions at the end
 * chain these lookups, trying the group of argument 1 quietly before argument 1 itself.
 */
#include "script_api/location/ScriptSceneArgs.h"

#include <lua.hpp>

#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "scene/BaseObject.h"
#include "scene/DevModel.h"
#include "scene/ObjectGroup.h"
#include "scene/SceneObject.h"
#include "scene/SoundPoint.h"
#include "script_api/ScriptApiGroups.h"

SceneObject* GetSceneModelArg(const ScriptArgs& args, int index, ArgLookup lookup)
{
    Location* location = ActiveLocation();
    if (IsNumberArg(args, index)) return location ? location->FindSceneObject(args.Int(index)) : nullptr;
    if (IsStringArg(args, index)) return location ? location->FindSceneObjectByName(args.String(index)) : nullptr;
    // Reached only for a value that is neither number nor string, so a missing location or an
    // unknown id stays silent even under Raise.
    if (lookup == ArgLookup::Raise) args.Error(index);
    return nullptr;
}

ObjectGroup* GetModelGroupArg(const ScriptArgs& args, int objectIndex, ArgLookup lookup)
{
    SceneObject* object = GetSceneModelArg(args, objectIndex, lookup);
    return object ? object->group : nullptr;
}

BASE_OBJECT* GetModelDevObjArg(const ScriptArgs& args, int partIndex, int objectIndex, std::uint32_t classBits,
                               ArgLookup lookup)
{
    ObjectGroup* group = GetModelGroupArg(args, objectIndex, lookup);
    // Without a group the part is never examined, so a wrong kind of part raises no error here.
    if (!group) return nullptr;
    const char* name = nullptr;
    if (IsStringArg(args, partIndex)) {
        name = args.String(partIndex);
    } else if (args.Has(partIndex)) {
        if (lookup == ArgLookup::Raise) args.Error(partIndex);
        return nullptr;
    }
    return group->FindDevObject(classBits, name);
}

BASE_OBJECT* GetDevObjectArg(const ScriptArgs& args, int index, ArgLookup lookup)
{
    Location* location = ActiveLocation();
    if (IsNumberArg(args, index)) return location ? location->FindDevObject(args.Int(index)) : nullptr;
    if (IsStringArg(args, index)) return location ? location->FindDevObjectByName(args.String(index)) : nullptr;
    if (lookup == ArgLookup::Raise) args.Error(index);
    return nullptr;
}

SOUND_POINT* GetSoundPointArg(const ScriptArgs& args, int index, ArgLookup lookup)
{
    SceneObject* object = GetSceneModelArg(args, index, lookup);
    // The class check must come before the static_cast below, which checks nothing itself.
    if (!object || !object->HasClass(SceneObject::kClassDevModel)) return nullptr;
    BASE_OBJECT* dev = static_cast<DEV_MODEL*>(object)->DevObject();
    return dev && dev->HasType(BASE_OBJECT::kSoundPoint) ? static_cast<SOUND_POINT*>(dev) : nullptr;
}

BASE_OBJECT* DevObjectPartOrSelf(const ScriptArgs& args, std::uint32_t classBits, ArgLookup fallback)
{
    // The number 7 is tried first as a scene-object id and only then as a developer id. A nil part
    // can already match here, taking precedence over argument 1.
    if (BASE_OBJECT* part = GetModelDevObjArg(args, 2, 1, classBits, ArgLookup::Quiet)) return part;
    BASE_OBJECT* self = GetDevObjectArg(args, 1, fallback);
    return self && self->HasType(classBits) ? self : nullptr;
}

SceneObject* ModelPartOrSelf(const ScriptArgs& args, std::uint32_t classBits)
{
    if (ObjectGroup* group = GetModelGroupArg(args, 1, ArgLookup::Quiet))
        if (IsStringArg(args, 2))
            if (SceneObject* part = group->FindByFlags(classBits, args.String(2))) return part;
    SceneObject* self = GetSceneModelArg(args, 1);
    return self && self->HasClass(classBits) ? self : nullptr;
}

SOUND_POINT* SoundPointPartOrSelf(const ScriptArgs& args)
{
    // The class bits passed to the search are what justify the cast below.
    if (BASE_OBJECT* part = GetModelDevObjArg(args, 2, 1, BASE_OBJECT::kSoundPoint, ArgLookup::Quiet))
        return static_cast<SOUND_POINT*>(part);
    return GetSoundPointArg(args, 1);
}
