// `go`: the object-method dispatcher. go(object, method, arguments...) calls the named script
// method of a visible game object of the active location (its own class's table first, then its
// bases') and returns the method's results.
//
// The objects are found through the active location's registry, which this file installs as the
// registry of every script function's object arguments.
//
// A method holds the engine busy (core/script/EngineBusy.h): the object's handlers and the game's
// hooks it sets off (a death, the quests' checks) may ask to free the object or the game, and the
// method and the code that called them still hold both until the method returns.
#include "script_api/game/ScriptGameFunctions.h"

#include <lua.hpp>

#include "core/script/EngineBusy.h"
#include "core/script/MethodRegistry.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "objects/GameObject.h"
#include "objects/ObjectRegistry.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"

namespace {

// The active location's registry, looked up at every call (locations come and go).
ObjectRegistry* ActiveRegistry()
{
    Location* location = ActiveLocation();
    return location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
}

GameObject* AsGameObject(Object* object) { return dynamic_cast<GameObject*>(object); }

class ActiveLocationObjects final : public ScriptObjectRegistry {
public:
    Object* Find(std::int32_t id) override
    {
        ObjectRegistry* r = ActiveRegistry();
        return r ? r->Find(id, true, 0) : nullptr;
    }
    std::int32_t FindByName(const char* name) override
    {
        ObjectRegistry* r = ActiveRegistry();
        return r ? r->FindByName(name) : 0;
    }
    Object* FindHidden(std::int32_t id) override
    {
        ObjectRegistry* r = ActiveRegistry();
        return r ? r->FindHidden(id, true, 0) : nullptr;
    }
    std::int32_t FindHiddenByName(const char* name) override
    {
        ObjectRegistry* r = ActiveRegistry();
        return r ? r->FindHiddenByName(name) : 0;
    }
    Object* FindObject3DByName(const char* name) override
    {
        ObjectRegistry* r = ActiveRegistry();
        return r ? r->FindObject3DByName(name) : nullptr;
    }
    Object* FindActorByName(const char* name) override
    {
        ObjectRegistry* r = ActiveRegistry();
        return r ? r->FindActorByName(name) : nullptr;
    }
    std::int32_t Id(Object* object) override { return object->scriptId; }
    std::uint32_t ClassBits(Object* object) override { return object->typeMask; }
    bool IsHidden(Object* object) override
    {
        const GameObject* o = AsGameObject(object);
        return o && o->IsHidden();
    }
    Vector3 GetPosition(Object* object) override
    {
        const GameObject* o = AsGameObject(object);
        return o ? o->Position() : Vector3();
    }
};

ActiveLocationObjects activeLocationObjects;

// 'function "<method>" not found in object "<name>" <id> (<type>) [<location file>]'
std::string MethodNotFound(const char* method, Object& object)
{
    const GameObject* game = AsGameObject(&object);
    const Location* location = game ? game->GetLocation() : nullptr;
    const std::string path = location && location->filePath ? *location->filePath : "";
    return std::string("function \"") + method + "\" not found in object \"" + object.Name() + "\" <" +
           std::to_string(object.scriptId) + "> (" + object.GetClassName() + ") [" + path + "]";
}

int Go(lua_State* L)
{
    const ScriptArgs args(L, "go");
    Object* object = GetObjectArg(args, 1);
    if (args.Type(2) != LUA_TSTRING) args.Error(2);
    const char* name = lua_tostring(L, 2);
    ScriptMethod* method = object->FindScriptMethod(name);
    if (!method) args.Error(2, MethodNotFound(name, *object).c_str());
    const EngineBusy working;
    return CallScriptMethod(L, object, method, 3);
}

// clang-format off
const ScriptFunctionEntry kGoFunctions[] = {
    {"go", Go},
};
// clang-format on

} // namespace

void RegisterGoScriptFunctions(lua_State* L)
{
    SetScriptObjectRegistry(&activeLocationObjects);
    RegisterScriptFunctions(L, kGoFunctions);
}
