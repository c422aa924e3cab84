// Sound, music, speech and video script functions, and the small engine functions that come with
// them (CHECK, Clear and the names bound to nothing).
//
// Volumes from scripts run 0 to 100 and become hundredths of a decibel as trunc(v) x 30 - 3000
// (100 full, 0 -3000); pans are trunc(p) x 100. These functions check few arguments: a missing
// number reads as 0, a missing string as no name (the sound manager reports the missing file).
#include <algorithm>

#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/GameHooks.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptHost.h"
#include "script_api/ScriptApiGroups.h"
#include "sound/Snd.h"
#include "sound/SoundManager.h"
#include "sound/SoundSystem.h"
#include "sound/SoundUnits.h"

namespace {

// A number argument: numbers and numeric strings, true as 1; anything else is not a number.
bool IsNumber(lua_State* L, int index)
{
    return lua_isnumber(L, index) || (lua_isboolean(L, index) && lua_toboolean(L, index));
}

double Number(lua_State* L, int index)
{
    if (lua_isboolean(L, index)) return lua_toboolean(L, index) ? 1.0 : 0.0;
    return lua_tonumber(L, index);
}

std::int32_t Int(lua_State* L, int index) { return ScriptNumberToInt(Number(L, index)); }

// A script volume (0 to 100) in hundredths of a decibel.
std::int32_t ScriptVolume(lua_State* L, int index)
{
    return static_cast<std::int32_t>(static_cast<std::int64_t>(Int(L, index)) * 30 - 3000);
}

// A string argument; null for anything else (false counts as no value).
const char* String(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, index) : nullptr;
}

int PushFlag(lua_State* L, bool flag)
{
    if (flag)
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

// ------------------------------------------------------------------ small engine functions

int CHECK(lua_State* L)
{
    if (lua_gettop(L) < 1 || lua_isnil(L, 1) || (lua_isboolean(L, 1) && !lua_toboolean(L, 1)))
        ScriptArgError(L, "CHECK", 1, nullptr);
    return 0;
}

int Clear(lua_State* /*L*/)
{
    console.Clear();
    return 0;
}

int DoNothing(lua_State* /*L*/) { return 0; }

// ------------------------------------------------------------------ switches

int SoundOff(lua_State* /*L*/)
{
    SndStop(-1);
    SndStopMusic();
    soundEnabled = false;
    return 0;
}

int SoundOn(lua_State* /*L*/)
{
    soundEnabled = true;
    return 0;
}

int SwapSoundChannels(lua_State* L)
{
    if (lua_gettop(L) >= 1) swapStereo = Int(L, 1) != 0;
    lua_pushnumber(L, swapStereo ? 1 : 0);
    return 1;
}

int SetGlobalVolume(lua_State* L)
{
    // A positive value asks; from a script it means "full", so it is taken as 0.
    const std::int32_t v = lua_gettop(L) >= 1 ? std::min(Int(L, 1), 0) : 1;
    lua_pushnumber(L, SndSetGlobalVolume(v));
    return 1;
}

int SetGlobalMusicVolume(lua_State* L)
{
    const std::int32_t v = lua_gettop(L) >= 1 ? std::min(Int(L, 1), 0) : 1;
    lua_pushnumber(L, SndSetGlobalMusicVolume(v));
    return 1;
}

int SetGlobalMusicFade(lua_State* L)
{
    SndDuckMusic(IsNumber(L, 1) && Int(L, 1) != 0);
    return 0;
}

// ------------------------------------------------------------------ music

int SaveLastMusic(lua_State* /*L*/)
{
    SndSaveMusic();
    return 0;
}

int RestoreLastMusic(lua_State* /*L*/)
{
    SndRestoreMusic();
    return 0;
}

int PlayMusic(lua_State* L)
{
    const int n = lua_gettop(L);
    const std::int32_t loops = n >= 2 ? Int(L, 2) : -1;
    const std::int32_t volume = n >= 3 ? ScriptVolume(L, 3) : 0;
    SndPlayMusic(String(L, 1), loops, volume);
    return 0;
}

int SetMusicVolume(lua_State* L)
{
    if (lua_gettop(L) >= 1) SndSetMusicVolume(ScriptVolume(L, 1));
    return 0;
}

int StopMusic(lua_State* /*L*/)
{
    SndStopMusic();
    return 0;
}

int IsMusicPlaying(lua_State* L) { return PushFlag(L, SndIsMusicPlaying()); }

int FadeOutMusic(lua_State* L)
{
    SndFadeOutMusic(lua_isnumber(L, 1) ? Int(L, 1) : -300);
    return 0;
}

int OutFadeMusic(lua_State* L)
{
    if (lua_isnumber(L, 1)) SndSetMusicAttenuation(Int(L, 1));
    lua_pushnumber(L, SndGetMusicAttenuation());
    return 1;
}

// ------------------------------------------------------------------ speech

int PlaySpeak(lua_State* L)
{
    const int n = lua_gettop(L);
    if (n >= 1) SndPlaySpeech(String(L, 1), n >= 2 ? Int(L, 2) : 0);
    return 0;
}

int StopSpeak(lua_State* /*L*/)
{
    SndStopSpeech();
    return 0;
}

int IsSpeakPlaying(lua_State* L) { return PushFlag(L, SndIsSpeechPlaying()); }

// ------------------------------------------------------------------ samples

// PlaySound and PlaySoundLooped: a 2D sound with a volume, or a positioned one with a table.
int PlaySample(lua_State* L, const char* functionName, bool loop)
{
    const int n = lua_gettop(L);
    if (n == 0) {
        lua_pushnumber(L, -1);
        return 1;
    }
    const char* name = String(L, 1);
    const auto priority = static_cast<std::int8_t>(static_cast<std::uint8_t>(n >= 2 ? Int(L, 2) & 0xff : 0));
    std::int32_t key = -1;
    if (n < 3 || lua_isnil(L, 3) || IsNumber(L, 3)) {
        const std::int32_t volume = n >= 3 && IsNumber(L, 3) ? ScriptVolume(L, 3) : 0;
        key = SndPlay2D(name, loop, priority, volume, 0, 0, 0);
    } else {
        Vector3d where;
        if (!lua_istable(L, 3) || !GetScriptVector(L, where, 3, n)) ScriptArgError(L, functionName, 3, nullptr);
        key = SndPlay3D(name, loop, priority, Vector3().FromVector3d(where), 0, 0, 0);
    }
    lua_pushnumber(L, key);
    return 1;
}

int PlaySound(lua_State* L) { return PlaySample(L, "PlaySound", false); }
int PlaySoundLooped(lua_State* L) { return PlaySample(L, "PlaySoundLooped", true); }

int SetVolume(lua_State* L)
{
    if (lua_gettop(L) >= 2) SndSetVolume(Int(L, 1), ScriptVolume(L, 2));
    return 0;
}

int SetPan(lua_State* L)
{
    if (lua_gettop(L) >= 2) {
        const std::int64_t pan = static_cast<std::int64_t>(Int(L, 2)) * 100;
        SndSetPan(Int(L, 1), static_cast<std::int32_t>(std::clamp<std::int64_t>(pan, kPanLeft, kPanRight)));
    }
    return 0;
}

int StopSound(lua_State* L)
{
    SndStop(lua_gettop(L) >= 1 ? Int(L, 1) : -1);
    return 0;
}

int IsPlaying(lua_State* L)
{
    if (!lua_isnumber(L, 1)) return 0;
    return PushFlag(L, SndIsPlaying(Int(L, 1)));
}

// ------------------------------------------------------------------ positional sound and video

int SoundsClear(lua_State* /*L*/)
{
    soundSystem.ClearScene();
    return 0;
}

int OpenALVolume(lua_State* L)
{
    if (lua_isnumber(L, 1)) soundSystem.SetGain(static_cast<float>(lua_tonumber(L, 1)));
    lua_pushnumber(L, soundSystem.GetGain());
    return 1;
}

int PlayAvi(lua_State* L)
{
    const int n = lua_gettop(L);
    if (n < 1 || lua_type(L, 1) != LUA_TSTRING) ScriptArgError(L, "PlayAvi", 1, nullptr);
    const char* file = lua_tostring(L, 1);
    const std::int32_t x = n >= 2 ? Int(L, 2) : 0;
    const std::int32_t y = n >= 3 ? Int(L, 3) : 0;
    const std::int32_t w = n >= 4 ? Int(L, 4) : GetScreenWidth();
    const std::int32_t h = n >= 5 ? Int(L, 5) : GetScreenHeight();
    PlayMovieLoop(file, true, x, y, w, h);
    return 0;
}

// clang-format off
const ScriptFunctionEntry kEngineFunctions[] = {
    {"CHECK", CHECK},
    {"PlayMusic", PlayMusic},
    {"SetMusicVolume", SetMusicVolume},
    {"StopMusic", StopMusic},
    {"IsMusicPlaying", IsMusicPlaying},
    {"FadeOutMusic", FadeOutMusic},
    {"OutFadeMusic", OutFadeMusic},
    {"SaveLastMusic", SaveLastMusic},
    {"RestoreLastMusic", RestoreLastMusic},
    {"SetGlobalMusicVolume", SetGlobalMusicVolume},
    {"SetGlobalMusicFade", SetGlobalMusicFade},
    {"PlaySpeak", PlaySpeak},
    {"StopSpeak", StopSpeak},
    {"IsSpeakPlaying", IsSpeakPlaying},
    {"PlaySound", PlaySound},
    {"PlaySoundLooped", PlaySoundLooped},
    {"SetVolume", SetVolume},
    {"SetPan", SetPan},
    {"StopSound", StopSound},
    {"IsPlaying", IsPlaying},
    {"SetGlobalVolume", SetGlobalVolume},
    {"SwapSoundChannels", SwapSoundChannels},
    {"SoundOff", SoundOff},
    {"SoundOn", SoundOn},
    {"EnableWater", DoNothing},
    {"SetWaterFollow", DoNothing},
    {"DisableWater", DoNothing},
    {"WaterToZBuffer", DoNothing},
    {"Clear", Clear},
};

const ScriptFunctionEntry kGameFunctions[] = {
    {"PlaceVector", DoNothing},
    {"ASSaveDisabledObjects", DoNothing},
    {"PlayAvi", PlayAvi},
    {"SoundsClear", SoundsClear},
    {"OpenALVolume", OpenALVolume},
};
// clang-format on

} // namespace

void RegisterSoundScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kEngineFunctions); }

void RegisterSoundGameScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kGameFunctions); }
