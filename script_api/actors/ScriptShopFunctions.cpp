// The shop script functions: AddItemsToShop(id, types, a?, b?) puts between a and b items (made
// from names drawn from the types table) on the shop of the NPC with that id in the active
// location; RemoveItemsFromShop(id) empties it. Without a location, or when the id names no NPC,
// nothing happens.
#include <lua.hpp>

#include <string>
#include <vector>

#include "actors/Npc.h"
#include "core/script/ScriptArgs.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "objects/ObjectRegistry.h"
#include "script_api/ScriptApiGroups.h"

namespace {

Npc* NpcById(std::int32_t id)
{
    Location* location = ActiveLocation();
    auto* registry = location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
    return registry ? dynamic_cast<Npc*>(registry->Find(id, true, 0)) : nullptr;
}

int AddItemsToShop(lua_State* L)
{
    const ScriptArgs args(L, "AddItemsToShop");
    const std::int32_t id = args.Int(1);
    args.Table(2);
    std::vector<std::string> names;
    const int size = lua_objlen(L, 2);
    for (int i = 1; i <= size; ++i) {
        lua_rawgeti(L, 2, i);
        // Only strings name items; anything else in the table is passed over.
        if (lua_type(L, -1) == LUA_TSTRING) names.emplace_back(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    const std::int32_t a = args.OptInt(3, 1), b = args.OptInt(4, 1);
    if (Npc* npc = NpcById(id)) npc->AddItemsToShop(names, a, b);
    return 0;
}

int RemoveItemsFromShop(lua_State* L)
{
    const ScriptArgs args(L, "RemoveItemsFromShop");
    if (Npc* npc = NpcById(args.Int(1))) npc->ClearShop();
    return 0;
}

// clang-format off
const ScriptFunctionEntry kShopFunctions[] = {
    {"AddItemsToShop", AddItemsToShop},
    {"RemoveItemsFromShop", RemoveItemsFromShop},
};
// clang-format on

} // namespace

void RegisterShopScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kShopFunctions); }
