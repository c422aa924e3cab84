// Text script functions: localised texts and the string-table variant, upper and lower case,
// comparison, character search and the character-level functions that follow the engine's text
// mode (bytes of the 8-bit code page, or UTF-8 sequences in UTF-8 text mode).
#include <cstring>
#include <string>

#include "core/base/CodePage.h"
#include "core/io/TextUtil.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "core/text/Local.h"
#include "script_api/ScriptApiGroups.h"

namespace {

// The most bytes CharUpper and CharLower give back.
constexpr std::size_t kMaxCaseText = 1023;

int PushText(lua_State* L, const std::string& text)
{
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// The code point of the UTF-8 sequence of `length` bytes at p (Utf8CharLength gave the length);
// false for a sequence that does not decode whole.
bool DecodeUtf8(const unsigned char* p, int length, std::uint32_t& codePoint)
{
    if (length == 1) {
        codePoint = p[0];
        return p[0] < 0x80;
    }
    if (length < 2 || length > 4 || (p[0] & (0xFF << (7 - length))) != ((0xFF << (8 - length)) & 0xFF)) return false;
    codePoint = p[0] & (0x7Fu >> length);
    for (int i = 1; i < length; ++i) codePoint = (codePoint << 6) | (p[i] & 0x3Fu);
    return true;
}

// The text in upper or lower case, cut to kMaxCaseText bytes (never inside a UTF-8 sequence).
std::string ChangeCase(const char* text, std::size_t length, bool upper)
{
    std::string out;
    if (!utf8Mode) {
        out.assign(text, std::min(length, kMaxCaseText));
        for (char& c : out) {
            const auto b = static_cast<unsigned char>(c);
            c = static_cast<char>(upper ? UpperCodePageByte(b) : LowerCodePageByte(b));
        }
        return out;
    }
    std::size_t i = 0;
    while (i < length) {
        int n = Utf8CharLength(text + i);
        if (n <= 0) n = 1; // an embedded zero byte
        std::string piece;
        std::uint32_t cp = 0;
        if (DecodeUtf8(reinterpret_cast<const unsigned char*>(text + i), n, cp))
            AppendUtf8(piece, upper ? UpperCodePoint(cp) : LowerCodePoint(cp));
        else
            piece.assign(text + i, static_cast<std::size_t>(n));
        if (out.size() + piece.size() > kMaxCaseText) break;
        out += piece;
        i += static_cast<std::size_t>(n);
    }
    return out;
}

int Str(lua_State* L) { return PushText(L, localStrings.Get(ScriptArgs(L, "Str").String(1))); }

int LocalText(lua_State* L)
{
    const ScriptArgs args(L, "LocalText");
    const char* text = localStrings.Get(args.String(1), true);
    if (!text) return 0;
    lua_pushstring(L, text);
    return 1;
}

int CharUpper(lua_State* L)
{
    const ScriptArgs args(L, "CharUpper");
    std::size_t length = 0;
    const char* text = args.String(1, length);
    return PushText(L, ChangeCase(text, length, true));
}

int CharLower(lua_State* L)
{
    const ScriptArgs args(L, "CharLower");
    std::size_t length = 0;
    const char* text = args.String(1, length);
    return PushText(L, ChangeCase(text, length, false));
}

// StrCmp(a, b): -1, 0 or 1, comparing the bytes as unsigned values.
int StrCmp(lua_State* L)
{
    const ScriptArgs args(L, "StrCmp");
    std::size_t la = 0;
    std::size_t lb = 0;
    const char* a = args.String(1, la);
    const char* b = args.String(2, lb);
    int c = std::memcmp(a, b, std::min(la, lb));
    if (c == 0) c = la < lb ? -1 : (la > lb ? 1 : 0);
    lua_pushnumber(L, c < 0 ? -1 : (c > 0 ? 1 : 0));
    return 1;
}

// strchr(text, c): the 1-based position of c's first character in the text; an empty c finds
// the end of the text (its length plus 1).
int StrChr(lua_State* L)
{
    const ScriptArgs args(L, "strchr");
    const char* text = args.String(1);
    const char* c = args.String(2);
    const char* found = std::strchr(text, c[0]);
    if (!found) return 0;
    lua_pushnumber(L, static_cast<double>(found - text + 1));
    return 1;
}

// GetLetter(text [, position]): the character at the 1-based position and its length in bytes.
int GetLetter(lua_State* L)
{
    const ScriptArgs args(L, "GetLetter");
    std::size_t length = 0;
    const char* text = args.String(1, length);
    double wanted = args.Type(2) == LUA_TNUMBER ? args.Number(2) - 1 : 0;
    if (!(wanted > 0)) wanted = 0; // NaN too
    if (wanted > static_cast<double>(length)) return 0;
    const std::size_t position = static_cast<std::size_t>(wanted);
    if (utf8Mode) {
        const int n = Utf8CharLength(text + position); // 0 at the end of the text
        lua_pushlstring(L, text + position, static_cast<std::size_t>(n));
        lua_pushnumber(L, n);
    } else {
        const char letter[2] = {text[position], '\0'};
        lua_pushstring(L, letter); // one past the last character: the empty text
        lua_pushnumber(L, 1);
    }
    return 2;
}

// SLen(text): characters, as the text mode counts them (at most 2047 in UTF-8 mode).
int SLen(lua_State* L)
{
    const ScriptArgs args(L, "SLen");
    std::size_t length = 0;
    const char* text = args.String(1, length);
    const std::size_t count = utf8Mode ? Utf8ToWide(std::string_view(text, length), 2047).size() : length;
    lua_pushnumber(L, static_cast<double>(count));
    return 1;
}

int GetIdent(lua_State* L)
{
    if (!stringIdent[0]) return 0;
    lua_pushstring(L, stringIdent);
    lua_pushnumber(L, stringIdentNumber);
    return 2;
}

int SetIdent(lua_State* L)
{
    const ScriptArgs args(L, "SetIdent");
    const char* suffix = args.String(1);
    const double number = args.Number(2);
    SetStringIdent(suffix);
    stringIdentNumber = ScriptNumberToInt(number);
    return 0;
}

// StrCutSubStr(s, sub): s without the first occurrence of sub; nil when sub does not occur.
int StrCutSubStr(lua_State* L)
{
    const ScriptArgs args(L, "StrCutSubStr");
    std::size_t ls = 0;
    std::size_t lsub = 0;
    const char* s = args.String(1, ls);
    const char* sub = args.String(2, lsub);
    std::string out;
    if (!CutSubString(out, std::string_view(s, ls), std::string_view(sub, lsub))) return 0;
    return PushText(L, out);
}

} // namespace

void RegisterTextScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"Str", Str},           {"LocalText", LocalText}, {"CharUpper", CharUpper},       {"CharLower", CharLower},
        {"StrCmp", StrCmp},     {"strchr", StrChr},       {"GetLetter", GetLetter},       {"SLen", SLen},
        {"GetIdent", GetIdent}, {"SetIdent", SetIdent},   {"StrCutSubStr", StrCutSubStr},
    };
    RegisterScriptFunctions(L, kFunctions);
}
