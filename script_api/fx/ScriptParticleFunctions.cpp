// The particle script functions.
//
// Particle values (the particle tag) hold a particle system of the script's own, which the script
// starts, updates (by the fixed frame step of 0.05 s), fills and draws itself; collecting the
// value frees the system. The other functions reach the engine's program-wide particle-effect
// list by id.
//
// AddStaticParticle and CreatePartEffect enter their effects in the list, so the engine advances
// them, CreatePartEffect returns their real ids (1, 2, ...) and RemovePartEffect and
// RemoveAllStaticParticles reach them. Given the name of a place instead of a position they make
// nothing (CreatePartEffect returns 0).
//
// CreateParticle, AddStaticParticle and CreatePartEffect read the particle-system file they name:
// one that is missing, damaged or outside the game directory fails the call as a script error,
// and nothing is listed.
#include <lua.hpp>

#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptHost.h"
#include "fx/ParticleEffect.h"
#include "fx/ParticleSystem.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"

namespace {

constexpr float kFrameStep = 0.05f;
constexpr const char* kDefaultTexture = "data\\bitmap\\fx\\particle";

ParticleSystem* SystemArg(const ScriptArgs& args) { return args.Pointer<ParticleSystem>(1, scriptTagParticle); }

Vector3 VectorArg(const ScriptArgs& args, int index)
{
    Vector3 v;
    v.FromVector3d(args.TableVector(index));
    return v;
}

// ------------------------------------------------------------------ particle values

int CreateParticle(lua_State* L)
{
    const ScriptArgs args(L, "CreateParticle");
    const char* file = args.String(1);
    const bool withBuffers = args.Count() >= 2 && args.Number(2) == 1.0;
    auto* system = new ParticleSystem;
    // Pushed before loading: a file that fails leaves a value the collector frees.
    ScriptPushUserdata(L, system, scriptTagParticle);
    system->Load(file, withBuffers);
    return 1;
}

int ParStart(lua_State* L)
{
    const ScriptArgs args(L, "ParStart");
    ParticleSystem* s = SystemArg(args);
    s->Start(args.Int(2));
    return 0;
}

int ParUpdate(lua_State* L)
{
    const ScriptArgs args(L, "ParUpdate");
    ParticleSystem* s = SystemArg(args);
    const Vector3 position = VectorArg(args, 2);
    Vector3 axisX(1, 0, 0), axisY(0, 1, 0);
    if (args.Count() >= 3) {
        axisX = VectorArg(args, 3);
        axisY = VectorArg(args, 4);
    }
    // The second axis is the emission direction, the first completes the frame: by default the
    // particles rise.
    s->Update(position, axisY, axisX, kFrameStep);
    return 0;
}

int ParFillBuffer(lua_State* L)
{
    const ScriptArgs args(L, "ParFillBuffer");
    SystemArg(args)->FillBuffer();
    return 0;
}

int ParRender(lua_State* L)
{
    const ScriptArgs args(L, "ParRender");
    SystemArg(args)->Render(0, 255);
    return 0;
}

int ParSetOpacity(lua_State* L)
{
    const ScriptArgs args(L, "ParSetOpacity");
    ParticleSystem* s = SystemArg(args);
    s->opacity = args.Float(2);
    return 0;
}

int ParEnable(lua_State* L)
{
    const ScriptArgs args(L, "ParEnable");
    ParticleSystem* s = SystemArg(args);
    s->Enable(args.Number(2) == 1.0);
    return 0;
}

void GcParticle(void* p)
{
    auto* system = static_cast<ParticleSystem*>(p);
    system->Clear();
    delete system;
}

// ------------------------------------------------------------------ listed effects

// A position (table) or the name of a place (string) at index: false for a name.
bool PlaceArg(const ScriptArgs& args, int index, Vector3& out)
{
    if (args.Type(index) == LUA_TSTRING) return false;
    out = VectorArg(args, index);
    return true;
}

int AddStaticParticle(lua_State* L)
{
    const ScriptArgs args(L, "AddStaticParticle");
    const char* file = args.String(1);
    Vector3 at;
    const bool hasPosition = PlaceArg(args, 2, at);
    const bool flag = args.Number(3) == 1.0;
    if (!hasPosition) {
        CreateParticleEffectNamed(file, args.String(2), flag, -1, -1, Vector3(0, 1, 0), kDefaultTexture, true, 0);
        return 0;
    }
    CreateParticleEffect(file, at, -1, -1, Vector3(0, 1, 0), kDefaultTexture, true, 0, false);
    return 0;
}

int RemoveAllStaticParticles(lua_State* /*L*/)
{
    RemoveParticleEffects(-1, false);
    return 0;
}

int CreatePartEffect(lua_State* L)
{
    const ScriptArgs args(L, "CreatePartEffect");
    const char* file = args.String(1);
    Vector3 at;
    const bool hasPosition = PlaceArg(args, 2, at);
    const float life = args.IsNumber(3) ? args.Float(3) : -1.0f;
    const char* texture = args.Has(4) ? args.String(4) : kDefaultTexture;
    float emission = -1.0f;
    Vector3 direction(0, 1, 0);
    if (args.Count() > 4) {
        emission = args.Float(5);
        if (args.Count() > 5) direction = VectorArg(args, 6);
    }
    int id = 0;
    if (hasPosition) {
        if (ParticleEffect* e = CreateParticleEffect(file, at, life, emission, direction, texture, true, 0, false))
            id = e->id;
    } else {
        CreateParticleEffectNamed(file, args.String(2), true, life, emission, direction, texture, true, 0);
    }
    lua_pushnumber(L, id);
    return 1;
}

int RemovePartEffect(lua_State* L)
{
    const ScriptArgs args(L, "RemovePartEffect");
    RemoveParticleEffects(args.Int(1), false);
    return 0;
}

// ------------------------------------------------------------------ effects by id

int StartParticle(lua_State* L)
{
    const ScriptArgs args(L, "StartParticle");
    const int id = args.Int(1);
    StartParticleEffect(id, args.IsNumber(2) ? args.Float(2) : -1.0f);
    return 0;
}

int StopParticle(lua_State* L)
{
    const ScriptArgs args(L, "StopParticle");
    StopParticleEffect(args.Int(1));
    return 0;
}

int ParOverCursor(lua_State* L)
{
    const ScriptArgs args(L, "ParOverCursor");
    args.Int(1);
    return 0;
}

int SetPartPos(lua_State* L)
{
    const ScriptArgs args(L, "SetPartPos");
    const int id = args.Int(1);
    Vector3 v;
    v.FromVector3d(args.Vector(2));
    SetParticleEffectPos(id, v);
    return 0;
}

int SetPartInitSpeedScale(lua_State* L)
{
    const ScriptArgs args(L, "SetPartInitSpeedScale");
    const int id = args.Int(1);
    SetParticleEffectSpeedScale(id, args.Float(2));
    return 0;
}

int ParticleIsEnabled(lua_State* L)
{
    const ScriptArgs args(L, "ParticleIsEnabled");
    if (IsParticleEffectEnabled(args.Int(1)))
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

int ParticlePos(lua_State* L)
{
    const ScriptArgs args(L, "ParticlePos");
    PushVec3(L, GetParticleEffectPos(args.Int(1)));
    return 1;
}

} // namespace

void RegisterParticleScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"CreateParticle", CreateParticle, kReadsFiles},
        {"ParStart", ParStart},
        {"ParUpdate", ParUpdate},
        {"ParFillBuffer", ParFillBuffer},
        {"ParRender", ParRender},
        {"ParSetOpacity", ParSetOpacity},
        {"ParEnable", ParEnable},
        {"AddStaticParticle", AddStaticParticle, kReadsFiles},
        {"RemoveAllStaticParticles", RemoveAllStaticParticles},
        {"CreatePartEffect", CreatePartEffect, kReadsFiles},
        {"RemovePartEffect", RemovePartEffect},
    };
    ScriptSetTagGc(L, scriptTagParticle, GcParticle);
    RegisterScriptFunctions(L, kFunctions);
}

void RegisterParticleEffectScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"StartParticle", StartParticle},
        {"StopParticle", StopParticle},
        {"ParOverCursor", ParOverCursor},
        {"SetPartPos", SetPartPos},
        {"SetPartInitSpeedScale", SetPartInitSpeedScale},
        {"ParticleIsEnabled", ParticleIsEnabled},
        {"ParticlePos", ParticlePos},
    };
    RegisterScriptFunctions(L, kFunctions);
}
