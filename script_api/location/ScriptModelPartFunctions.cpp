// The script functions of the parts of scene models that scenes alone reach: the frame
// animations and texture sets of MDL models (PlayMDLAnim, MDLTexture), the effect points of a
// model's group (EnableFxPoint), and the model layers (AddLayers: a list or layer file that cannot
// be read is its script error, and no layer of the list is added).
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
#include "script_api/location/ScriptSceneArgs.h"

namespace {

// The MODEL named by the part among argument 1's group, else argument 1 itself.
MODEL* ModelArg(const ScriptArgs& args)
{
    return dynamic_cast<MODEL*>(ModelPartOrSelf(args, SceneObject::kClassModel));
}

// A number argument (a numeric string does not count), else the fallback.
float NumberOr(const ScriptArgs& args, int index, float fallback)
{
    return IsNumberArg(args, index) ? args.Float(index) : fallback;
}

// PlayMDLAnim(model, part, anim [, a [, b]]): starts the frame animation of that name with the
// numbers a and b (both 1 by default).
int PlayMDLAnim(lua_State* L)
{
    const ScriptArgs args(L, "PlayMDLAnim");
    MODEL* model = ModelArg(args);
    if (!model) return 0;
    const char* anim = args.String(3);
    model->PlayAnim(anim, NumberOr(args, 4, 1.0f), NumberOr(args, 5, 1.0f));
    return 0;
}

// MDLTexture(model, part [, set]): switches to the texture set when one is named; the name of the
// current set, or nothing when the model has none.
int MDLTexture(lua_State* L)
{
    const ScriptArgs args(L, "MDLTexture");
    MODEL* model = ModelArg(args);
    if (!model) return 0;
    if (IsStringArg(args, 3)) model->SetTextureSet(args.String(3));
    const char* current = model->GetTextureSetName();
    if (!current) return 0;
    lua_pushstring(L, current);
    return 1;
}

// EnableFxPoint(model, part [, flag]): the effect point of that name (nil: the first one) among
// the model's group starts for a non-zero flag and stops otherwise. No fallback to the model.
int EnableFxPoint(lua_State* L)
{
    const ScriptArgs args(L, "EnableFxPoint");
    BASE_OBJECT* point = GetModelDevObjArg(args, 2, 1, BASE_OBJECT::kFxPoint);
    if (!point) return 0;
    const bool on = IsNumberArg(args, 3) && args.Number(3) != 0.0;
    static_cast<FX_POINT*>(point)->SetEnabled(on ? 1 : 0);
    return 0;
}

// AddLayers(directory, file): the layer list directory + file into the model-layer library.
int AddLayers(lua_State* L)
{
    const ScriptArgs args(L, "AddLayers");
    const char* directory = args.String(1);
    const char* file = args.String(2);
    ModelLayers().LoadFile(directory, file);
    return 0;
}

// clang-format off
const ScriptFunctionEntry kModelPartFunctions[] = {
    {"PlayMDLAnim", PlayMDLAnim},
    {"MDLTexture", MDLTexture},
    {"EnableFxPoint", EnableFxPoint},
    {"AddLayers", AddLayers, kReadsFiles},
};
// clang-format on

} // namespace

void RegisterModelPartScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kModelPartFunctions); }
