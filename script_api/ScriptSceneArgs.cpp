/*
 * Resolves the stack arguments of a script function into scene objects, object groups, developer
 * objects and sound points of the active location. The lookups build on one another: a model gives
 * its group, a group gives a part by class and name, and a sound point comes from the developer
 * object behind a model. The PartOrSelf functions try the group part first and then fall back to
 * argument 1 alone.
 */
#include "script_api/ScriptSceneArgs.h"

#include <lua.hpp>

#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptHost.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "scene/BaseObject.h"
#include "scene/DevModel.h"
#include "scene/ObjectGroup.h"
#include "scene/SceneObject.h"
#include "scene/SoundPoint.h"

bool IsNumberArg(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER; }

// A string such as "12" is therefore looked up as a name, while the number 12 is looked up as an
// id.
bool IsStringArg(lua_State* L, int index) { return lua_type(L, index) == LUA_TSTRING; }

int PushFlagResult(lua_State* L, bool flag)
{
    if (flag)
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

SceneObject* GetSceneModelArg(lua_State* L, int index, const char* fn)
{
    Location* location = ActiveLocation();
    if (IsNumberArg(L, index))
        return location ? location->FindSceneObject(ScriptNumberToInt(lua_tonumber(L, index))) : nullptr;
    if (IsStringArg(L, index)) return location ? location->FindSceneObjectByName(lua_tostring(L, index)) : nullptr;
    if (fn) ScriptArgError(L, fn, index, nullptr);
    return nullptr;
}

ObjectGroup* GetModelGroupArg(lua_State* L, int objectIndex, const char* fn)
{
    SceneObject* object = GetSceneModelArg(L, objectIndex, fn);
    return object ? object->group : nullptr;
}

BASE_OBJECT* GetModelDevObjArg(lua_State* L, int partIndex, int objectIndex, std::uint32_t classBits, const char* fn)
{
    ObjectGroup* group = GetModelGroupArg(L, objectIndex, fn);
    if (!group) return nullptr;
    const char* name = nullptr;
    if (IsStringArg(L, partIndex)) {
        name = lua_tostring(L, partIndex);
    } else if (!lua_isnoneornil(L, partIndex)) {
        // Only a value that is neither a string nor nil gets here; nil or an absent argument
        // leaves name null.
        if (fn) ScriptArgError(L, fn, partIndex, nullptr);
        return nullptr;
    }
    return group->FindDevObject(classBits, name);
}

BASE_OBJECT* GetDevObjectArg(lua_State* L, int index, const char* fn)
{
    Location* location = ActiveLocation();
    if (IsNumberArg(L, index))
        return location ? location->FindDevObject(ScriptNumberToInt(lua_tonumber(L, index))) : nullptr;
    if (IsStringArg(L, index)) return location ? location->FindDevObjectByName(lua_tostring(L, index)) : nullptr;
    if (fn) ScriptArgError(L, fn, index, nullptr);
    return nullptr;
}

SOUND_POINT* GetSoundPointArg(lua_State* L, int index, const char* fn)
{
    SceneObject* object = GetSceneModelArg(L, index, fn);
    // The class check has to come before the cast, because DevObject() is reached through
    // DEV_MODEL.
    if (!object || !object->HasClass(SceneObject::kClassDevModel)) return nullptr;
    BASE_OBJECT* dev = static_cast<DEV_MODEL*>(object)->DevObject();
    return dev && dev->HasType(BASE_OBJECT::kSoundPoint) ? static_cast<SOUND_POINT*>(dev) : nullptr;
}

BASE_OBJECT* DevObjectPartOrSelf(lua_State* L, std::uint32_t classBits, const char* fn, bool quietFallback)
{
    // With argument 2 absent the part name is null, so a group member of classBits wins over
    // argument 1 itself.
    if (BASE_OBJECT* part = GetModelDevObjArg(L, 2, 1, classBits, nullptr)) return part;
    BASE_OBJECT* self = GetDevObjectArg(L, 1, quietFallback ? nullptr : fn);
    return self && self->HasType(classBits) ? self : nullptr;
}

SceneObject* ModelPartOrSelf(lua_State* L, std::uint32_t classBits, const char* fn)
{
    if (ObjectGroup* group = GetModelGroupArg(L, 1, nullptr))
        if (IsStringArg(L, 2))
            if (SceneObject* part = group->FindByFlags(classBits, lua_tostring(L, 2))) return part;
    SceneObject* self = GetSceneModelArg(L, 1, fn);
    return self && self->HasClass(classBits) ? self : nullptr;
}

SOUND_POINT* SoundPointPartOrSelf(lua_State* L, const char* fn)
{
    if (BASE_OBJECT* part = GetModelDevObjArg(L, 2, 1, BASE_OBJECT::kSoundPoint, nullptr))
        return static_cast<SOUND_POINT*>(part);
    return GetSoundPointArg(L, 1, fn);
}
