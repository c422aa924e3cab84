// Script functions of the terrain effects: CreateTerrainEffect(kind, file) makes a decorative
// effect of the active location from its definition file; EnableTEObj(model, part, flag) switches
// a switchable one (the moving effects); EnableParticle(model, part, flag) switches a particle
// emitter and tells whether it is on.
#include <cstring>
#include <memory>

#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/location/ScriptSceneArgs.h"
#include "terrain_effects/TeMovingObject.h"
#include "terrain_effects/TeParticle.h"
#include "terrain_effects/TerrainEffect.h"
#include "terrain_effects/TerrainEffectsSubsystem.h"

namespace {

// CreateTerrainEffect(kind, file): the new effect's scene-object id, pointed at by the editor, or
// nothing (no active location, a kind that is not exactly one of the effect type strings, or a
// definition that is refused: outside the game directory, missing or damaged, said on the
// console). The file is required: without one the definition cannot be read.
int CreateTerrainEffect(lua_State* L)
{
    const ScriptArgs args(L, "CreateTerrainEffect");
    Location* loc = ActiveLocation();
    if (!loc) return 0;
    const char* kind = args.String(1);
    const char* file = args.String(2, "definition file name expected");
    loc->CancelPlacement();
    std::unique_ptr<SceneObject> made = NewTerrainEffectOfType(kind);
    SceneObject* effect = made.get();
    GetLocationHost().RequestTimerReset();
    if (!effect) return 0;
    // Readers of the definition look at their location (force-alpha levels, light colour,
    // wave generators), so the owner comes first.
    effect->owner = loc;
    if (!LoadTerrainEffectChecked(*effect, file)) return 0;
    made.release();
    loc->AddSceneObject(effect);
    effect->UpdateBounds();
    effect->UpdateCells();
    loc->editorState.cursor.pointedObject = effect;
    lua_pushnumber(L, effect->id);
    return 1;
}

// EnableTEObj(model, part or nil [, flag]): the switchable effect named by part among the model's
// group, else the model itself, is enabled by a non-zero number and disabled otherwise (also
// without a flag). Anything that is not a switchable effect is left alone. A part that is neither
// a name nor nil is the argument error: it cannot name a member, and falling back to the model
// would switch an effect the script did not mean.
int EnableTEObj(lua_State* L)
{
    const ScriptArgs args(L, "EnableTEObj");
    if (args.Has(2) && !IsStringArg(args, 2)) args.Error(2, "part name or nil expected");
    auto* effect = dynamic_cast<TeMovingObject*>(ModelPartOrSelf(args, TerrainEffect::kClassMovingObject));
    if (!effect) return 0;
    effect->Enable(IsNumberArg(args, 3) && args.Number(3) != 0.0);
    return 0;
}

// EnableParticle(model, part or nil [, flag]): the particle emitter named by part among the
// model's group, else the model itself; a number switches it on (non-zero) or off. Returns 1 while
// it is on, else nothing; nothing either for anything that is not an emitter.
int EnableParticle(lua_State* L)
{
    const ScriptArgs args(L, "EnableParticle");
    auto* emitter = dynamic_cast<TeParticle*>(ModelPartOrSelf(args, TerrainEffect::kClassParticle));
    if (!emitter) return 0;
    if (IsNumberArg(args, 3)) emitter->Enable(args.Number(3) != 0.0);
    if (!emitter->Enabled()) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

// clang-format off
const ScriptFunctionEntry kTerrainEffectFunctions[] = {
    {"CreateTerrainEffect", CreateTerrainEffect},
    {"EnableTEObj", EnableTEObj},
    {"EnableParticle", EnableParticle},
};
// clang-format on

} // namespace

void RegisterTerrainEffectScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kTerrainEffectFunctions); }
