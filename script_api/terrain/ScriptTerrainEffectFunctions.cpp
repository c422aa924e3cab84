// Script functions of the terrain effects: CreateTerrainEffect(kind, file) makes a decorative
// effect of the active location from its definition file.
#include <cstring>
#include <memory>

#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "script_api/ScriptApiGroups.h"
#include "terrain_effects/TerrainEffect.h"
#include "terrain_effects/TerrainEffectsSubsystem.h"

namespace {

// CreateTerrainEffect(kind, file): the new effect's scene-object id, pointed at by the editor, or
// nothing (no active location, a kind that is not exactly one of the effect type strings, or a
// definition that is refused). The file is required: without one the definition cannot be read.
int CreateTerrainEffect(lua_State* L)
{
    const ScriptArgs args(L, "CreateTerrainEffect");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const char* kind = args.String(1);
    const char* file = args.String(2, "definition file name expected");
    loc->CancelPlacement();
    std::unique_ptr<SceneObject> made = NewTerrainEffectOfType(kind);
    auto* effect = dynamic_cast<TerrainEffect*>(made.get());
    GetLocationHost().RequestTimerReset();
    if (!effect) return 0;
    // Readers of the definition look at their location (force-alpha levels, light colour,
    // wave generators), so the owner comes first.
    effect->owner = loc;
    if (!effect->LoadChecked(file)) return 0;
    made.release();
    loc->AddSceneObject(effect);
    effect->UpdateBounds();
    effect->UpdateCells();
    loc->editorState.cursor.pointedObject = effect;
    lua_pushnumber(L, effect->id);
    return 1;
}

// clang-format off
const ScriptFunctionEntry kTerrainEffectFunctions[] = {
    {"CreateTerrainEffect", CreateTerrainEffect},
};
// clang-format on

} // namespace

void RegisterTerrainEffectScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kTerrainEffectFunctions); }
