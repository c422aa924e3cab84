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
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "script_api/ScriptApiGroups.h"
#include "sound/Snd.h"
#include "sound/SoundManager.h"
#include "sound/SoundSystem.h"
#include "sound/SoundUnits.h"

namespace {

// The lenient reads of these functions: a wrong or missing argument is no error.

// A boolean argument's truth (a 5.1 library function can still hand one over).
bool IsBoolean(const ScriptArgs& args, int index, bool truth)
{
    return args.Type(index) == LUA_TBOOLEAN && (lua_toboolean(args.State(), index) != 0) == truth;
}

// A number argument: numbers and numeric strings, true as 1; anything else is not a number.
bool IsNumber(const ScriptArgs& args, int index) { return args.IsNumber(index) || IsBoolean(args, index, true); }

// The number of an argument; 0 for anything that is not a number.
double Number(const ScriptArgs& args, int index)
{
    if (args.Type(index) == LUA_TBOOLEAN) return IsBoolean(args, index, true) ? 1.0 : 0.0;
    return args.IsNumber(index) ? args.Number(index) : 0.0;
}

std::int32_t Int(const ScriptArgs& args, int index) { return ScriptNumberToInt(Number(args, index)); }

// A script volume (0 to 100) in hundredths of a decibel.
std::int32_t ScriptVolume(const ScriptArgs& args, int index)
{
    return static_cast<std::int32_t>(static_cast<std::int64_t>(Int(args, index)) * 30 - 3000);
}

// A string argument; null for anything else (false counts as no value).
const char* String(const ScriptArgs& args, int index) { return args.IsString(index) ? args.String(index) : nullptr; }

// ------------------------------------------------------------------ small engine functions

int CHECK(lua_State* L)
{
    const ScriptArgs args(L, "CHECK");
    if (!args.Has(1) || IsBoolean(args, 1, false)) args.Error(1);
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
    const ScriptArgs args(L, "SwapSoundChannels");
    if (args.Count() >= 1) swapStereo = Int(args, 1) != 0;
    lua_pushnumber(L, swapStereo ? 1 : 0);
    return 1;
}

int SetGlobalVolume(lua_State* L)
{
    const ScriptArgs args(L, "SetGlobalVolume");
    // A positive value asks; from a script it means "full", so it is taken as 0.
    const std::int32_t v = args.Count() >= 1 ? std::min(Int(args, 1), 0) : 1;
    lua_pushnumber(L, SndSetGlobalVolume(v));
    return 1;
}

int SetGlobalMusicVolume(lua_State* L)
{
    const ScriptArgs args(L, "SetGlobalMusicVolume");
    const std::int32_t v = args.Count() >= 1 ? std::min(Int(args, 1), 0) : 1;
    lua_pushnumber(L, SndSetGlobalMusicVolume(v));
    return 1;
}

int SetGlobalMusicFade(lua_State* L)
{
    const ScriptArgs args(L, "SetGlobalMusicFade");
    SndDuckMusic(IsNumber(args, 1) && Int(args, 1) != 0);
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
    const ScriptArgs args(L, "PlayMusic");
    const int n = args.Count();
    const std::int32_t loops = n >= 2 ? Int(args, 2) : -1;
    const std::int32_t volume = n >= 3 ? ScriptVolume(args, 3) : 0;
    SndPlayMusic(String(args, 1), loops, volume);
    return 0;
}

int SetMusicVolume(lua_State* L)
{
    const ScriptArgs args(L, "SetMusicVolume");
    if (args.Count() >= 1) SndSetMusicVolume(ScriptVolume(args, 1));
    return 0;
}

int StopMusic(lua_State* /*L*/)
{
    SndStopMusic();
    return 0;
}

int IsMusicPlaying(lua_State* L) { return PushFlagResult(L, SndIsMusicPlaying()); }

int FadeOutMusic(lua_State* L)
{
    const ScriptArgs args(L, "FadeOutMusic");
    SndFadeOutMusic(args.IsNumber(1) ? Int(args, 1) : -300);
    return 0;
}

int OutFadeMusic(lua_State* L)
{
    const ScriptArgs args(L, "OutFadeMusic");
    if (args.IsNumber(1)) SndSetMusicAttenuation(Int(args, 1));
    lua_pushnumber(L, SndGetMusicAttenuation());
    return 1;
}

// ------------------------------------------------------------------ speech

int PlaySpeak(lua_State* L)
{
    const ScriptArgs args(L, "PlaySpeak");
    const int n = args.Count();
    if (n >= 1) SndPlaySpeech(String(args, 1), n >= 2 ? Int(args, 2) : 0);
    return 0;
}

int StopSpeak(lua_State* /*L*/)
{
    SndStopSpeech();
    return 0;
}

int IsSpeakPlaying(lua_State* L) { return PushFlagResult(L, SndIsSpeechPlaying()); }

// ------------------------------------------------------------------ samples

// PlaySound and PlaySoundLooped: a 2D sound with a volume, or a positioned one with a table.
int PlaySample(const ScriptArgs& args, bool loop)
{
    lua_State* L = args.State();
    const int n = args.Count();
    if (n == 0) {
        lua_pushnumber(L, -1);
        return 1;
    }
    const char* name = String(args, 1);
    const auto priority = static_cast<std::int8_t>(static_cast<std::uint8_t>(n >= 2 ? Int(args, 2) & 0xff : 0));
    std::int32_t key = -1;
    if (!args.Has(3) || IsNumber(args, 3)) {
        const std::int32_t volume = n >= 3 && IsNumber(args, 3) ? ScriptVolume(args, 3) : 0;
        key = SndPlay2D(name, loop, priority, volume, 0, 0, 0);
    } else {
        const Vector3d where = args.TableVector(3);
        key = SndPlay3D(name, loop, priority, Vector3().FromVector3d(where), 0, 0, 0);
    }
    lua_pushnumber(L, key);
    return 1;
}

int PlaySound(lua_State* L) { return PlaySample(ScriptArgs(L, "PlaySound"), false); }
int PlaySoundLooped(lua_State* L) { return PlaySample(ScriptArgs(L, "PlaySoundLooped"), true); }

int SetVolume(lua_State* L)
{
    const ScriptArgs args(L, "SetVolume");
    if (args.Count() >= 2) SndSetVolume(Int(args, 1), ScriptVolume(args, 2));
    return 0;
}

int SetPan(lua_State* L)
{
    const ScriptArgs args(L, "SetPan");
    if (args.Count() >= 2) {
        const std::int64_t pan = static_cast<std::int64_t>(Int(args, 2)) * 100;
        SndSetPan(Int(args, 1), static_cast<std::int32_t>(std::clamp<std::int64_t>(pan, kPanLeft, kPanRight)));
    }
    return 0;
}

int StopSound(lua_State* L)
{
    const ScriptArgs args(L, "StopSound");
    SndStop(args.Count() >= 1 ? Int(args, 1) : -1);
    return 0;
}

int IsPlaying(lua_State* L)
{
    const ScriptArgs args(L, "IsPlaying");
    if (!args.IsNumber(1)) return 0;
    return PushFlagResult(L, SndIsPlaying(Int(args, 1)));
}

// ------------------------------------------------------------------ positional sound and video

int SoundsClear(lua_State* /*L*/)
{
    soundSystem.ClearScene();
    return 0;
}

int OpenALVolume(lua_State* L)
{
    const ScriptArgs args(L, "OpenALVolume");
    if (args.IsNumber(1)) soundSystem.SetGain(args.Float(1));
    lua_pushnumber(L, soundSystem.GetGain());
    return 1;
}

int PlayAvi(lua_State* L)
{
    const ScriptArgs args(L, "PlayAvi");
    const int n = args.Count();
    // A file name proper: a number is no file.
    if (args.Type(1) != LUA_TSTRING) args.Error(1);
    const char* file = args.String(1);
    const std::int32_t x = n >= 2 ? Int(args, 2) : 0;
    const std::int32_t y = n >= 3 ? Int(args, 3) : 0;
    const std::int32_t w = n >= 4 ? Int(args, 4) : GetScreenWidth();
    const std::int32_t h = n >= 5 ? Int(args, 5) : GetScreenHeight();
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
    {"ASRestoreDisabledObjects", DoNothing},
    {"PlayAvi", PlayAvi},
    {"SoundsClear", SoundsClear},
    {"OpenALVolume", OpenALVolume},
};
// clang-format on

} // namespace

void RegisterSoundScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kEngineFunctions); }

void RegisterSoundGameScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kGameFunctions); }
