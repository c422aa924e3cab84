// The actor script functions: the hero's gait (RunMode), med kits and batteries (UseMedKit,
// UseBattery), the low-life and low-energy hooks (SetOnLowLife, SetOnLowEnergy) and walking the
// selected actors to the ground point under the cursor (_WalkActivesToCursor). The hero is the
// actor the active location's camera follows; without an active location the functions answer
// nothing and change nothing. LoadRandomItemDefs reads a random item definition file into the item
// generator (actors/RandomItem.h), with or without a location.
#include <lua.hpp>

#include "actors/Actor.h"
#include "actors/ActorsSubsystem.h"
#include "actors/RandomItem.h"
#include "core/engine/GuiPort.h"
#include "core/script/ScriptArgs.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "objects/ObjectRegistry.h"
#include "script_api/ScriptApiGroups.h"

namespace {

Actor* Hero(Location& location) { return ActorsSubsystem::AsActor(location.camera.GetTargetActor()); }

int RunMode(lua_State* L)
{
    const ScriptArgs args(L, "RunMode");
    Location* location = ActiveLocation();
    if (!location) return 0;
    Actor* hero = Hero(*location);
    if (!hero) {
        lua_pushnil(L);
        return 1;
    }
    if (args.Has(1) && args.IsNumber(1)) hero->SetRunFlag(args.Int(1) != 0);
    // The flag, not whether the hero runs now: he may stand, walk a queued walk or be tired.
    return PushFlagResult(L, hero->runMode);
}

int UseMedKit(lua_State* L)
{
    Location* location = ActiveLocation();
    Actor* hero = location ? Hero(*location) : nullptr;
    if (!hero || !hero->UseMedKit()) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

int UseBattery(lua_State* L)
{
    Location* location = ActiveLocation();
    Actor* hero = location ? Hero(*location) : nullptr;
    if (!hero || !hero->UseBattery()) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

int SetOnLowLife(lua_State* L)
{
    const ScriptArgs args(L, "SetOnLowLife");
    const char* name = args.String(1);
    if (ActiveLocation()) Actor::onLowLifeFunction = name;
    return 0;
}

int SetOnLowEnergy(lua_State* L)
{
    const ScriptArgs args(L, "SetOnLowEnergy");
    const char* name = args.String(1);
    if (ActiveLocation()) Actor::onLowEnergyFunction = name;
    return 0;
}

int WalkActivesToCursor(lua_State*)
{
    Location* location = ActiveLocation();
    if (!location || ports::Gui().GuiTookMouse() || !location->editorState.cursorOnWalkSurface) return 0;
    auto* registry = dynamic_cast<ObjectRegistry*>(location->objects.get());
    if (!registry) return 0;
    const Vector3 point = location->editorState.cursorWalkPoint;
    // The selected actors: those whose "active" flag (the script method of every game object) is set.
    for (int i = 0; i < registry->ActorCount(); ++i)
        if (Actor* actor = ActorsSubsystem::AsActor(registry->ActorAt(i)); actor && actor->active)
            actor->WalkTo(point, 0.2f, false);
    return 0;
}

// Reads a random item definition file into the item generator; a file that cannot be read whole
// is reported on the console and leaves the generator as it was.
int LoadRandomItemDefs(lua_State* L)
{
    const ScriptArgs args(L, "LoadRandomItemDefs");
    RandomItems().LoadFile(args.String(1));
    return 0;
}

// AiWalking(flag?): with a number, switches the AIs' wandering in their walk areas; 1 while it is
// on, else nothing.
int AiWalking(lua_State* L)
{
    const ScriptArgs args(L, "AiWalking");
    if (args.Has(1) && args.IsNumber(1)) SetAiWalkingEnabled(args.Int(1) != 0);
    if (!AiWalkingEnabled()) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

// clang-format off
const ScriptFunctionEntry kActorFunctions[] = {
    {"RunMode", RunMode},
    {"UseMedKit", UseMedKit},
    {"UseBattery", UseBattery},
    {"SetOnLowLife", SetOnLowLife},
    {"SetOnLowEnergy", SetOnLowEnergy},
    {"_WalkActivesToCursor", WalkActivesToCursor},
    {"LoadRandomItemDefs", LoadRandomItemDefs},
    {"AiWalking", AiWalking},
};
// clang-format on

} // namespace

void RegisterActorScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kActorFunctions); }
