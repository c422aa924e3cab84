// The hero and game-setting script functions: the difficulty the hero's and the enemies' blows are
// scaled by (Difficulty), the hero's free characteristic points (FreePoints) and the duration of
// the current frame in game time (ActFrameTime, which shows a slowed game time scale). The hero is
// the actor the active location's camera follows.
#include <lua.hpp>

#include "actors/ActorsSubsystem.h"
#include "actors/Hero.h"
#include "core/engine/FrameTiming.h"
#include "core/script/ScriptArgs.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "script_api/ScriptApiGroups.h"

namespace {

int Difficulty(lua_State* L)
{
    const ScriptArgs args(L, "Difficulty");
    // Stored as given: a level outside 1..3 scales no blow.
    if (args.Has(1) && args.IsNumber(1)) SetGameDifficulty(args.Int(1));
    lua_pushnumber(L, GameDifficulty());
    return 1;
}

int FreePoints(lua_State* L)
{
    const ScriptArgs args(L, "FreePoints");
    Location* location = ActiveLocation();
    if (!location) return 0;
    Actor* actor = ActorsSubsystem::AsActor(location->camera.GetTargetActor());
    Hero* hero = actor && (actor->typeMask & Hero::kClassBit) ? static_cast<Hero*>(actor) : nullptr;
    if (hero && args.Has(1) && args.IsNumber(1)) hero->freePoints = args.Int(1);
    if (!hero || hero->freePoints == 0)
        lua_pushnil(L);
    else
        lua_pushnumber(L, hero->freePoints);
    return 1;
}

int ActFrameTime(lua_State* L)
{
    lua_pushnumber(L, actFrameTime);
    return 1;
}

// clang-format off
const ScriptFunctionEntry kHeroFunctions[] = {
    {"Difficulty", Difficulty},
    {"FreePoints", FreePoints},
    {"ActFrameTime", ActFrameTime},
};
// clang-format on

} // namespace

void RegisterHeroScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kHeroFunctions); }
