// The snow and rain script functions: snow and rain values (the snow and rain tags) that the
// script starts, advances and draws itself. The last one made of each is the engine's current
// snow or rain, which the engine's per-frame work also advances; collecting that value clears the
// current pointer first, so the engine never acts on a freed record.
#include <lua.hpp>

#include "core/script/ScriptHost.h"
#include "fx/Rain.h"
#include "fx/Snow.h"
#include "fx/Weather.h"
#include "script_api/ScriptApiGroups.h"

namespace {

Snow* SnowArg(const ScriptArgs& args) { return args.Pointer<Snow>(1, scriptTagSnow); }
Rain* RainArg(const ScriptArgs& args) { return args.Pointer<Rain>(1, scriptTagRain); }

// The integer part of v as 32 bits (out of range or not a number: 0), for colour packing.
std::uint32_t Truncated(double v)
{
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
}

// ------------------------------------------------------------------ snow

int CreateSnow(lua_State* L)
{
    auto* snow = new Snow;
    ScriptPushUserdata(L, snow, scriptTagSnow);
    snow->Init();
    weather::SetCurrentSnow(snow);
    return 1;
}

int SnowStart(lua_State* L)
{
    const ScriptArgs args(L, "SnowStart");
    Snow* snow = SnowArg(args);
    float p[5];
    const float frequency = args.Float(2);
    for (int i = 0; i < 5; ++i) p[i] = i < 4 ? args.Float(3 + i) : (args.Count() >= 7 ? args.Float(7) : 0.5f);
    snow->Start(frequency, p[0], p[1], p[2], p[3], p[4]);
    return 0;
}

int SnowSetFrequency(lua_State* L)
{
    const ScriptArgs args(L, "SnowSetFrequency");
    Snow* snow = SnowArg(args);
    snow->SetFrequency(args.Float(2));
    return 0;
}

int SnowUpdate(lua_State* L)
{
    const ScriptArgs args(L, "SnowUpdate");
    SnowArg(args)->Update();
    return 0;
}

int SnowRender(lua_State* L)
{
    const ScriptArgs args(L, "SnowRender");
    SnowArg(args)->Render();
    return 0;
}

void GcSnow(void* p)
{
    auto* snow = static_cast<Snow*>(p);
    if (weather::CurrentSnow() == snow) weather::SetCurrentSnow(nullptr);
    snow->Release();
    delete snow;
}

// ------------------------------------------------------------------ rain

int CreateRain(lua_State* L)
{
    auto* rain = new Rain;
    ScriptPushUserdata(L, rain, scriptTagRain);
    rain->Init();
    weather::SetCurrentRain(rain);
    return 1;
}

int RainStart(lua_State* L)
{
    const ScriptArgs args(L, "RainStart");
    Rain* rain = RainArg(args);
    const float frequency = args.Float(2);
    float p[6];
    for (int i = 0; i < 6; ++i) p[i] = args.Float(3 + i);
    Vector3 direction;
    direction.FromVector3d(args.Vector(9));
    rain->Start(frequency, p[0], p[1], p[2], p[3], p[4], p[5], direction);
    return 0;
}

int RainSetFrequency(lua_State* L)
{
    const ScriptArgs args(L, "RainSetFrequency");
    Rain* rain = RainArg(args);
    rain->SetFrequency(args.Float(2));
    return 0;
}

int RainSetColor(lua_State* L)
{
    const ScriptArgs args(L, "RainSetColor");
    Rain* rain = RainArg(args);
    const double r = args.Number(2), g = args.Number(3), b = args.Number(4), a = args.Number(5);
    // Not clamped: parts outside 0..1 wrap within their bits, as scripts have always seen.
    const std::uint32_t colour = (Truncated(a * 255) << 24) + ((Truncated(r * 255) & 0xFF) << 16) +
                                 ((Truncated(g * 255) & 0xFF) << 8) + (Truncated(b * 255) & 0xFF);
    rain->SetColour(colour);
    return 0;
}

int RainUpdate(lua_State* L)
{
    const ScriptArgs args(L, "RainUpdate");
    RainArg(args)->Update();
    return 0;
}

int RainRender(lua_State* L)
{
    const ScriptArgs args(L, "RainRender");
    RainArg(args)->Render();
    return 0;
}

void GcRain(void* p)
{
    auto* rain = static_cast<Rain*>(p);
    if (weather::CurrentRain() == rain) weather::SetCurrentRain(nullptr);
    delete rain;
}

} // namespace

void RegisterSnowScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"CreateSnow", CreateSnow}, {"SnowStart", SnowStart},   {"SnowSetFrequency", SnowSetFrequency},
        {"SnowUpdate", SnowUpdate}, {"SnowRender", SnowRender},
    };
    ScriptSetTagGc(L, scriptTagSnow, GcSnow);
    RegisterScriptFunctions(L, kFunctions);
}

void RegisterRainScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"CreateRain", CreateRain},     {"RainStart", RainStart},   {"RainSetFrequency", RainSetFrequency},
        {"RainSetColor", RainSetColor}, {"RainUpdate", RainUpdate}, {"RainRender", RainRender},
    };
    ScriptSetTagGc(L, scriptTagRain, GcRain);
    RegisterScriptFunctions(L, kFunctions);
}
