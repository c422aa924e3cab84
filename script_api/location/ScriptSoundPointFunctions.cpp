// The script functions of sound points (SOUND_POINT developer objects) in the current location.
//
// By developer id: DevSoundPointVolume, DevSoundPointReach and DevSoundPointEnabled read a
// property and set it when the value is given; an id that names no sound point gives no result.
// By model and part: SoundPlay, SoundStop, SoundPause, SoundIsPlaying and SoundFade act on the
// sound point named by the part among the model's object group, or else on the one that the model
// of argument 1 shows. SoundPause only looks the point up: scripts call it and expect the sound to
// go on. Without a current location nothing is found and nothing changes.
#include <lua.hpp>

#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptHost.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "scene/BaseObject.h"
#include "scene/SoundPoint.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/location/ScriptSceneArgs.h"

namespace {

// The sound point of the developer id in argument 1 (a number: the argument error otherwise).
SOUND_POINT* SoundPointById(const ScriptArgs& args)
{
    Location* location = ActiveLocation();
    if (!location) return nullptr;
    const int id = args.Int(1);
    BASE_OBJECT* object = location->FindDevObject(id);
    return object && object->HasType(BASE_OBJECT::kSoundPoint) ? static_cast<SOUND_POINT*>(object) : nullptr;
}

// ------------------------------------------------------------------ by developer id

int DevSoundPointVolume(lua_State* L)
{
    const ScriptArgs args(L, "DevSoundPointVolume");
    SOUND_POINT* point = SoundPointById(args);
    if (!point) return 0;
    if (IsNumberArg(args, 2)) point->SetVolume(args.Float(2));
    lua_pushnumber(L, point->GetVolume());
    return 1;
}

int DevSoundPointReach(lua_State* L)
{
    const ScriptArgs args(L, "DevSoundPointReach");
    SOUND_POINT* point = SoundPointById(args);
    if (!point) return 0;
    if (IsNumberArg(args, 2)) point->SetReach(args.Float(2));
    lua_pushnumber(L, point->GetReach());
    return 1;
}

int DevSoundPointEnabled(lua_State* L)
{
    const ScriptArgs args(L, "DevSoundPointEnabled");
    SOUND_POINT* point = SoundPointById(args);
    if (!point) return 0;
    if (IsNumberArg(args, 2)) point->SetEnabled(args.Number(2) != 0.0 ? 1 : 0);
    return PushFlagResult(L, point->Enabled());
}

// ------------------------------------------------------------------ by model and part

// SoundPlay(model, part [, loop [, file]]): loop defaults to 1; a file replaces the point's sound.
int SoundPlay(lua_State* L)
{
    const ScriptArgs args(L, "SoundPlay");
    SOUND_POINT* point = SoundPointPartOrSelf(args);
    if (!point) return 0;
    const bool loop = IsNumberArg(args, 3) ? args.Number(3) != 0.0 : true;
    point->Play(loop, IsStringArg(args, 4) ? args.String(4) : nullptr);
    return 0;
}

int SoundStop(lua_State* L)
{
    const ScriptArgs args(L, "SoundStop");
    if (SOUND_POINT* point = SoundPointPartOrSelf(args)) point->Stop();
    return 0;
}

int SoundPause(lua_State* L)
{
    const ScriptArgs args(L, "SoundPause");
    SoundPointPartOrSelf(args);
    return 0;
}

int SoundIsPlaying(lua_State* L)
{
    const ScriptArgs args(L, "SoundIsPlaying");
    SOUND_POINT* point = SoundPointPartOrSelf(args);
    if (!point) return 0;
    return PushFlagResult(L, point->IsPlaying());
}

// SoundFade(model, part, speed): the change of the volume factor per second (a missing speed: 0).
int SoundFade(lua_State* L)
{
    const ScriptArgs args(L, "SoundFade");
    SOUND_POINT* point = SoundPointPartOrSelf(args);
    if (!point) return 0;
    point->SetFadeSpeed(IsNumberArg(args, 3) ? args.Float(3) : 0.0f);
    return 0;
}

// clang-format off
const ScriptFunctionEntry kSoundPointFunctions[] = {
    {"DevSoundPointVolume", DevSoundPointVolume},
    {"DevSoundPointReach", DevSoundPointReach},
    {"DevSoundPointEnabled", DevSoundPointEnabled},
    {"SoundPlay", SoundPlay},
    {"SoundStop", SoundStop},
    {"SoundPause", SoundPause},
    {"SoundIsPlaying", SoundIsPlaying},
    {"SoundFade", SoundFade},
};
// clang-format on

} // namespace

void RegisterSoundPointScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kSoundPointFunctions); }
