// The cost of the 4.0 translation.
//
// ScriptLoad: loading a large 4.0 script (translation plus compiling, what the loader does for
// every script file) against compiling the translated 5.1 source directly, the floor. Counters:
// microseconds for each, the ratio, and the script's size.
//
// ScriptFrame: a script-heavy frame (comparisons in conditions, stored and put in tables in hot
// loops) run as translated against the same script compiled untranslated, the floor. Only
// comparisons whose value is kept cost anything: conditions stay as they are. Counters:
// microseconds per frame for each and the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <lua.hpp>

#include "core/script/ScriptLoader.h"
#include "core/script/lua40/Lua40Translator.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A 4.0 script of many functions with upvalues, table loops, comparisons, strings and comments.
std::string LargeScript(int functions)
{
    std::string s;
    for (int i = 0; i < functions; ++i) {
        const std::string n = std::to_string(i);
        s += "-- function " + n +
             ": counts the items above a limit %x\n"
             "function Count" +
             n +
             "(t, limit)\n"
             "  local found, total = 0, 0\n"
             "  local check = function(v) return v > %limit and v ~= %t.skip end\n"
             "  for k, v in t do\n"
             "    if check(v) then found = found + 1 end\n"
             "    total = total + v\n"
             "  end\n"
             "  local result = {found = found, all = total >= limit, name = \"count " +
             n +
             "\"}\n"
             "  if not result.all or found == 0 then return nil end\n"
             "  return result, found < total and 1 or 2\n"
             "end\n";
    }
    return s;
}

void ScriptLoad(benchmark::State& state)
{
    const std::string source = LargeScript(static_cast<int>(state.range(0)));
    const Lua40Translation translated = TranslateLua40(source);
    if (!translated.ok) {
        state.SkipWithError(translated.error.c_str());
        return;
    }
    lua_State* L = luaL_newstate();
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const int a = LoadScriptText(L, source, "=bench");
        const auto t1 = Clock::now();
        const int b = luaL_loadbuffer(L, translated.text.data(), translated.text.size(), "=bench");
        const auto t2 = Clock::now();
        if (a != 0 || b != 0) {
            state.SkipWithError("the script does not compile");
            break;
        }
        lua_settop(L, 0);
        ours += Seconds(t0, t1);
        floor += Seconds(t1, t2);
    }
    lua_close(L);
    const double n = static_cast<double>(state.iterations());
    state.counters["translate_compile_us"] = ours / n * 1e6;
    state.counters["compile_us"] = floor / n * 1e6;
    state.counters["ratio"] = ours / floor;
    state.counters["kbytes"] = static_cast<double>(source.size()) / 1024.0;
}
BENCHMARK(ScriptLoad)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(20);

// Valid in both readings, so the untranslated script runs too.
const char* kFrameScript = R"(
flags = {}
function Frame()
  local n, hits, low = 0, 0, 0
  for i = 1, 20000 do
    local a, b = i % 7, i % 5
    if a == b then hits = hits + 1 end
    if a < b and not (b >= 4) then low = low + 1 end
    local less = a < b
    if less then n = n + 1 end
    flags[i % 16 + 1] = a >= b
  end
  return n + hits + low
end
)";

lua_State* FrameState(bool translate)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const int status = translate
                           ? LoadScriptText(L, kFrameScript, "=frame")
                           : luaL_loadbuffer(L, kFrameScript, std::char_traits<char>::length(kFrameScript), "=frame");
    if (status != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        lua_close(L);
        return nullptr;
    }
    return L;
}

double RunFrame(lua_State* L)
{
    const auto t0 = Clock::now();
    lua_getglobal(L, "Frame");
    lua_call(L, 0, 1);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return Seconds(t0, Clock::now());
}

void ScriptFrame(benchmark::State& state)
{
    lua_State* translated = FrameState(true);
    lua_State* plain = FrameState(false);
    if (!translated || !plain) {
        state.SkipWithError("the frame script does not run");
        return;
    }
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        ours += RunFrame(translated);
        floor += RunFrame(plain);
    }
    lua_close(translated);
    lua_close(plain);
    const double n = static_cast<double>(state.iterations());
    state.counters["translated_us"] = ours / n * 1e6;
    state.counters["untranslated_us"] = floor / n * 1e6;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(ScriptFrame)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

BENCHMARK_MAIN();
