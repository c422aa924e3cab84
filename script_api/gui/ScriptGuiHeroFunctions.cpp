// The hero's windows from scripts (HeroGUIVis, HeroGUIChangeVis: "inv", "char" or "hiTech") and
// the repair mode (RepairMode, the GUI's cursor mode 1). The hero is the actor the active location's camera follows.
#include <lua.hpp>

#include "actors/ActorsSubsystem.h"
#include "actors/Hero.h"
#include "core/script/ScriptArgs.h"
#include "gui/GuiManager.h"
#include "gui/GuiWindow.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "script_api/ScriptApiGroups.h"

namespace {

Hero* CurrentHero()
{
    Location* location = ActiveLocation();
    if (!location) return nullptr;
    Actor* actor = ActorsSubsystem::AsActor(location->camera.GetTargetActor());
    return actor && (actor->typeMask & Hero::kClassBit) ? static_cast<Hero*>(actor) : nullptr;
}

// The hero's window of that name, lent to the GUI manager again when a GUIClear handed it back.
GuiWindow* HeroWindow(const char* name)
{
    Hero* hero = CurrentHero();
    if (!hero) return nullptr;
    hero->AttachWindows();
    return hero->GetWindow(name);
}

int PushOpen(lua_State* L, const GuiWindow& window)
{
    if (window.visible)
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

int HeroGUIVis(lua_State* L)
{
    const ScriptArgs args(L, "HeroGUIVis");
    GuiWindow* window = HeroWindow(args.String(1));
    if (!window) return 0;
    if (args.Type(2) == LUA_TNUMBER) guiManager.ShowWindow(window, args.Number(2) != 0.0, false, true);
    return PushOpen(L, *window);
}

int HeroGUIChangeVis(lua_State* L)
{
    const ScriptArgs args(L, "HeroGUIChangeVis");
    GuiWindow* window = HeroWindow(args.String(1));
    if (!window) return 0;
    guiManager.ShowWindow(window, !window->visible, false, true);
    return PushOpen(L, *window);
}

int RepairMode(lua_State* L)
{
    const ScriptArgs args(L, "RepairMode");
    // The repair mode is the GUI's cursor mode 1: clicks on item icons repair them, and the
    // cursor shows "repair" (game/ui). Set without telling the windows.
    if (args.Type(1) == LUA_TNUMBER) {
        if (args.Number(1) != 0.0)
            guiManager.SetCursorMode(1, true, false);
        else
            guiManager.SetCursorMode(16, false, false);
    }
    if (!(guiManager.CursorMode() & 1)) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

// clang-format off
const ScriptFunctionEntry kGuiHeroFunctions[] = {
    {"HeroGUIVis", HeroGUIVis}, {"HeroGUIChangeVis", HeroGUIChangeVis}, {"RepairMode", RepairMode},
};
// clang-format on

} // namespace

void RegisterGuiHeroScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kGuiHeroFunctions); }
