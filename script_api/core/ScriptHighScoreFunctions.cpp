// High-score tables and the mini-game availability file: small binary files the scripts keep.
//
// A high-score file holds three 32-bit little-endian entries, the best first: integers, floats or
// packed pairs (a in the high 16 bits, b in the low 16 bits); -1 marks an empty entry. The
// availability file "mg_av" in the directory the scripts name in gc_savedGamesDir holds one byte
// per mini-game (1 to 5), 0 meaning not available. Every call reads the whole file, changes it in
// memory and writes it back at once; nothing is cached.
//
// The files lie inside the game and save directories (a file outside reads as empty and is not
// written), and are replaced atomically, so a crash never leaves a table half written.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/base/Log.h"
#include "core/io/AtomicFile.h"
#include "core/io/Stream.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "platform/PathResolver.h"
#include "script_api/ScriptApiGroups.h"

namespace {

constexpr int kEntries = 3;
constexpr std::uint32_t kEmpty = 0xFFFFFFFFu; // -1 as an integer
constexpr int kMiniGames = 5;

std::uint32_t FloatBits(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float BitsFloat(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Reads up to `count` bytes from the start of a file inside the roots; returns how many arrived
// (0 for a file that cannot be opened or lies outside).
std::size_t ReadHead(const std::string& path, unsigned char* bytes, std::size_t count)
{
    FileStream file;
    if (file.Open(path.c_str(), 'r') != kStreamOk) return 0;
    const std::int64_t size = file.Size();
    const std::size_t wanted = size < static_cast<std::int64_t>(count) ? static_cast<std::size_t>(size) : count;
    return wanted && file.Read(bytes, wanted) ? wanted : 0;
}

// A high-score table: the entries that the file holds (size / 4, at most three), the others empty.
struct ScoreTable {
    std::uint32_t entries[kEntries];

    void Read(const std::string& path, std::uint32_t empty)
    {
        unsigned char bytes[kEntries * 4] = {};
        const std::size_t got = ReadHead(path, bytes, sizeof bytes) / 4;
        for (std::size_t i = 0; i < kEntries; ++i)
            entries[i] = i < got ? static_cast<std::uint32_t>(bytes[4 * i]) |
                                       static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
                                       static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 |
                                       static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24
                                 : empty;
    }
    // Writes all three entries; a refused path or a failed write leaves the old file as it was.
    void Write(const std::string& path) const
    {
        unsigned char bytes[kEntries * 4];
        for (std::size_t i = 0; i < kEntries; ++i)
            for (std::size_t k = 0; k < 4; ++k) bytes[4 * i + k] = static_cast<unsigned char>(entries[i] >> (8 * k));
        WriteFileAtomic(path.c_str(), bytes, sizeof bytes);
    }
    // Puts value at the first place whose entry it beats, moving the rest down; 0 when none.
    template <typename Beats>
    int Insert(std::uint32_t value, Beats beats)
    {
        for (int i = 0; i < kEntries; ++i) {
            if (!beats(value, entries[i])) continue;
            for (int k = kEntries - 1; k > i; --k) entries[k] = entries[k - 1];
            entries[i] = value;
            return i + 1;
        }
        return 0;
    }
};

// Reads the table, inserts, writes all three entries back (placed or not) and returns the place.
template <typename Beats>
int AddScore(lua_State* L, const std::string& file, std::uint32_t empty, std::uint32_t value, Beats beats)
{
    ScoreTable table;
    table.Read(file, empty);
    const int place = table.Insert(value, beats);
    table.Write(file);
    if (!place) return 0;
    lua_pushnumber(L, place);
    return 1;
}

int AddHighScore(lua_State* L)
{
    const ScriptArgs args(L, "AddHighScore");
    const std::string file = args.String(1);
    const std::int32_t score = args.Int(2);
    return AddScore(L, file, kEmpty, static_cast<std::uint32_t>(score), [](std::uint32_t v, std::uint32_t stored) {
        return static_cast<std::int32_t>(stored) < static_cast<std::int32_t>(v);
    });
}

int AddHighScoreFloat(lua_State* L)
{
    const ScriptArgs args(L, "AddHighScoreFloat");
    const std::string file = args.String(1);
    const float score = args.Float(2);
    return AddScore(L, file, FloatBits(-1.0f), FloatBits(score),
                    [](std::uint32_t v, std::uint32_t stored) { return BitsFloat(stored) < BitsFloat(v); });
}

// The ranking of packed pairs: the larger difference a - b first, then the larger a.
int HighScore2Compare(std::uint32_t x, std::uint32_t y)
{
    const int hx = static_cast<int>(x >> 16);
    const int hy = static_cast<int>(y >> 16);
    const int dx = hx - static_cast<int>(x & 0xFFFFu);
    const int dy = hy - static_cast<int>(y & 0xFFFFu);
    return dx == dy ? hx - hy : dx - dy;
}

int AddHighScore2(lua_State* L)
{
    const ScriptArgs args(L, "AddHighScore2");
    const std::string file = args.String(1);
    const std::uint32_t a = static_cast<std::uint32_t>(args.Int(2));
    const std::uint32_t b = static_cast<std::uint32_t>(args.Int(3));
    const std::uint32_t packed = (a & 0xFFFFu) << 16 | (b & 0xFFFFu);
    return AddScore(L, file, kEmpty, packed, [](std::uint32_t v, std::uint32_t stored) {
        return stored == kEmpty || HighScore2Compare(v, stored) >= 1;
    });
}

int GetHighScores(lua_State* L)
{
    ScoreTable table;
    table.Read(ScriptArgs(L, "GetHighScores").String(1), kEmpty);
    lua_newtable(L);
    int index = 0;
    for (std::uint32_t e : table.entries) {
        if (e == kEmpty) continue;
        lua_pushnumber(L, static_cast<std::int32_t>(e));
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}

int GetHighScoresFloat(lua_State* L)
{
    ScoreTable table;
    table.Read(ScriptArgs(L, "GetHighScoresFloat").String(1), FloatBits(-1.0f));
    lua_newtable(L);
    int index = 0;
    for (std::uint32_t e : table.entries) {
        const float f = BitsFloat(e);
        if (!(f >= 0.0f)) continue; // negative entries count as empty
        lua_pushnumber(L, f);
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}

// ------------------------------------------------------------------ mini-games

// The availability file of the directory the scripts set in gc_savedGamesDir; false when the
// global is not a string.
bool MiniGameFile(lua_State* L, std::string& path)
{
    lua_pushliteral(L, "gc_savedGamesDir");
    lua_rawget(L, LUA_GLOBALSINDEX);
    const bool known = lua_type(L, -1) == LUA_TSTRING;
    if (known) path = std::string(lua_tostring(L, -1)) + "\\mg_av";
    lua_pop(L, 1);
    if (!known) traceLog->Printf("Mini-game availability: gc_savedGamesDir is not set\n");
    return known;
}

// SetMiniGameAvailable(k [, value]): k from 1 to 5; a number gives its integer part as one byte,
// an explicit nil gives 0, no value gives 1. Any other k changes nothing.
int SetMiniGameAvailable(lua_State* L)
{
    const ScriptArgs args(L, "SetMiniGameAvailable");
    const std::int32_t k = args.Int(1);
    if (k < 1 || k > kMiniGames) return 0;
    unsigned char value = 1;
    if (args.IsNumber(2)) {
        const double v = args.Number(2);
        value = std::fabs(v) < 9.2e18 ? static_cast<unsigned char>(static_cast<std::int64_t>(v) & 0xFF) : 0;
    } else if (args.Count() >= 2) {
        value = 0;
    }
    std::string path;
    if (!MiniGameFile(L, path)) return 0;
    unsigned char bytes[kMiniGames] = {};
    ReadHead(path, bytes, sizeof bytes);
    bytes[k - 1] = value;
    WriteFileAtomic(path.c_str(), bytes, sizeof bytes);
    return 0;
}

int GetMiniGamesAvailable(lua_State* L)
{
    lua_newtable(L);
    std::string path;
    if (!MiniGameFile(L, path)) return 1;
    unsigned char bytes[kMiniGames] = {};
    ReadHead(path, bytes, sizeof bytes);
    for (int k = 1; k <= kMiniGames; ++k) {
        if (!bytes[k - 1]) continue;
        lua_pushnumber(L, bytes[k - 1]);
        lua_rawseti(L, -2, k);
    }
    return 1;
}

} // namespace

void RegisterHighScoreScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"AddHighScore", AddHighScore},
        {"AddHighScoreFloat", AddHighScoreFloat},
        {"AddHighScore2", AddHighScore2},
        {"GetHighScores", GetHighScores},
        {"GetHighScoresFloat", GetHighScoresFloat},
        {"SetMiniGameAvailable", SetMiniGameAvailable},
        {"GetMiniGamesAvailable", GetMiniGamesAvailable},
    };
    RegisterScriptFunctions(L, kFunctions);
}
