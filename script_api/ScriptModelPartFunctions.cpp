// The script functions of the parts of scene models that scenes alone reach: the frame
// animations and texture sets of MDL models (PlayMDLAnim, MDLTexture), the effect points of a
// model's group (EnableFxPoint), and the model layers (AddLayers).
//
// A model is named by its scene-object id or name, a part by the name of a member of the model's
// object group (or nil); a lookup that finds nothing returns no result and changes nothing.
#include <lua.hpp>

#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptHost.h"
#include "scene/BaseObject.h"
#include "scene/FxPoint.h"
#include "scene/Model.h"
#include "scene/ModelLayer.h"
#include "scene/SceneObject.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptSceneArgs.h"

namespace {

// The MODEL named by the part among argument 1's group, else argument 1 itself.
MODEL* ModelArg(lua_State* L, const char* fn)
{
    return dynamic_cast<MODEL*>(ModelPartOrSelf(L, SceneObject::kClassModel, fn));
}

float NumberOr(lua_State* L, int index, float fallback)
{
    return IsNumberArg(L, index) ? static_cast<float>(lua_tonumber(L, index)) : fallback;
}

// PlayMDLAnim(model, part, anim [, a [, b]]): starts the frame animation of that name with the
// numbers a and b (both 1 by default).
int PlayMDLAnim(lua_State* L)
{
    const char* fn = "PlayMDLAnim";
    MODEL* model = ModelArg(L, fn);
    if (!model) return 0;
    const char* anim = ScriptCheckString(L, fn, 3, lua_gettop(L));
    model->PlayAnim(anim, NumberOr(L, 4, 1.0f), NumberOr(L, 5, 1.0f));
    return 0;
}

// MDLTexture(model, part [, set]): switches to the texture set when one is named; the name of the
// current set, or nothing when the model has none.
int MDLTexture(lua_State* L)
{
    MODEL* model = ModelArg(L, "MDLTexture");
    if (!model) return 0;
    if (IsStringArg(L, 3)) model->SetTextureSet(lua_tostring(L, 3));
    const char* current = model->GetTextureSetName();
    if (!current) return 0;
    lua_pushstring(L, current);
    return 1;
}

// EnableFxPoint(model, part [, flag]): the effect point of that name (nil: the first one) among
// the model's group starts for a non-zero flag and stops otherwise. No fallback to the model.
int EnableFxPoint(lua_State* L)
{
    BASE_OBJECT* point = GetModelDevObjArg(L, 2, 1, BASE_OBJECT::kFxPoint, "EnableFxPoint");
    if (!point) return 0;
    const bool on = IsNumberArg(L, 3) && lua_tonumber(L, 3) != 0.0;
    static_cast<FX_POINT*>(point)->SetEnabled(on ? 1 : 0);
    return 0;
}

// AddLayers(directory, file): the layer list directory + file into the model-layer library.
int AddLayers(lua_State* L)
{
    const char* fn = "AddLayers";
    const int n = lua_gettop(L);
    const char* directory = ScriptCheckString(L, fn, 1, n);
    const char* file = ScriptCheckString(L, fn, 2, n);
    ModelLayers().LoadFile(directory, file);
    return 0;
}

// clang-format off
const ScriptFunctionEntry kModelPartFunctions[] = {
    {"PlayMDLAnim", PlayMDLAnim},
    {"MDLTexture", MDLTexture},
    {"EnableFxPoint", EnableFxPoint},
    {"AddLayers", AddLayers},
};
// clang-format on

} // namespace

void RegisterModelPartScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kModelPartFunctions); }
