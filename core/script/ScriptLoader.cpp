// The script loader: macro expansion, the byte-order mark and the 4.0 dialect rewrite.
#include "core/script/ScriptLoader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <lua.hpp>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/io/Stream.h"
#include "core/text/Local.h" // utf8Mode

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32; }
bool IsSingleToken(char c)
{
    return c == '(' || c == ')' || c == ',' || c == '.' || c == '{' || c == '}';
}
bool IsNameChar(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Appends c to out when there is room (capacity includes the terminator).
struct Writer {
    char* out;
    std::size_t capacity;
    std::size_t length = 0;
    void Put(char c)
    {
        if (length + 1 < capacity) out[length++] = c;
    }
    void Put(const char* s)
    {
        while (*s) Put(*s++);
    }
    void End() { out[length < capacity ? length : capacity - 1] = '\0'; }
};

void CopyCut(char* out, std::size_t capacity, const char* text)
{
    std::size_t n = std::strlen(text);
    if (n >= capacity) n = capacity - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// Appends as much of text as fits; false when it did not fit whole.
bool AppendCut(char* out, std::size_t capacity, const char* text)
{
    std::size_t used = std::strlen(out);
    std::size_t n = std::strlen(text);
    bool whole = used + n < capacity;
    if (used + 1 >= capacity) return whole;
    if (n > capacity - 1 - used) n = capacity - 1 - used;
    std::memcpy(out + used, text, n);
    out[used + n] = '\0';
    return whole;
}

const char* SkipBlanksAndTabs(const char* p)
{
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// A macro or parameter name token: letters, digits and '_' only, at most 31 of them (a cut name
// would match other words).
bool IsNameToken(const char* token)
{
    if (!token[0] || std::strlen(token) >= static_cast<std::size_t>(ScriptMacro::kNameSize)) return false;
    for (const char* p = token; *p; ++p)
        if (!IsNameChar(*p)) return false;
    return true;
}

void FreeParams(ScriptMacroParam* p)
{
    while (p) {
        ScriptMacroParam* next = p->next;
        delete p;
        p = next;
    }
}

} // namespace

// ==================================================================== tokenizers

const char* ScriptToken(char* out, const char* text)
{
    out[0] = '\0';
    if (!text) return nullptr;
    const char* p = text;
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (p[0] == '/' && p[1] == '/') {
            while (*p && *p != '\n') ++p;
            continue;
        }
        break;
    }
    if (!*p) return nullptr;
    Writer w{out, static_cast<std::size_t>(kScriptTokenSize)};
    if (*p == '"') {
        w.Put(*p++);
        while (*p) {
            if (*p == '"') {
                if (p[1] == '"') {
                    w.Put('"');
                    p += 2;
                    continue;
                }
                w.Put(*p++);
                break;
            }
            w.Put(*p++);
        }
    } else if (IsSingleToken(*p)) {
        w.Put(*p++);
    } else {
        while (*p && !IsBlank(*p) && !IsSingleToken(*p)) w.Put(*p++);
    }
    w.End();
    return p;
}

const char* ScriptArgToken(char* out, const char* text)
{
    out[0] = '\0';
    if (!text) return nullptr;
    const char* p = text;
    while (IsBlank(*p)) ++p;
    if (!*p) return nullptr;
    if (*p == ')' || *p == ',') {
        out[0] = *p;
        out[1] = '\0';
        return p + 1;
    }
    Writer w{out, static_cast<std::size_t>(kScriptTokenSize)};
    int depth = 0;
    while (*p) {
        if (depth == 0 && (*p == ')' || *p == ',')) {
            w.End();
            return p;
        }
        if (*p == '(') ++depth;
        if (*p == ')') --depth;
        w.Put(*p++);
    }
    w.End();
    return nullptr; // the line ended inside the argument
}

namespace {

// The expansion without a length limit.
std::string ExpandToString(const ScriptMacro* macro)
{
    std::string out;
    const char* p = macro->body;
    while (*p) {
        if (*p != '!') {
            out += *p++;
            continue;
        }
        if (p[1] == '!') {
            out += '!';
            p += 2;
            continue;
        }
        if (p[1] == '=') {
            out += '!';
            ++p;
            continue;
        }
        const char* nameStart = p + 1;
        const char* nameEnd = nameStart;
        while (IsNameChar(*nameEnd)) ++nameEnd;
        if (nameEnd == nameStart) {
            out += *p++;
            continue;
        }
        std::size_t length = static_cast<std::size_t>(nameEnd - nameStart);
        for (const ScriptMacroParam* param = macro->params; param; param = param->next) {
            if (std::strlen(param->name) == length && std::memcmp(param->name, nameStart, length) == 0) {
                out += param->arg;
                break;
            }
        }
        p = nameEnd;
    }
    return out;
}

} // namespace

char* ExpandMacroLine(const ScriptMacro* macro, char* out)
{
    std::string text = ExpandToString(macro);
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(kScriptLineSize - 2)); // 4094
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return out + n;
}

// ==================================================================== the definitions file

ScriptMacro* LoadMacros(const char* path)
{
    if (!path) return nullptr;
    PakFile file;
    if (file.Open(path, 'r') != 0) return nullptr;

    ScriptMacro* list = nullptr;
    ScriptMacro* open = nullptr; // the macro whose body is being read
    bool overflow = false;       // its body did not fit
    char line[1024];
    char token[kScriptTokenSize];
    while (file.ReadLine(line, sizeof line)) {
        const char* start = SkipBlanksAndTabs(line);
        if ((start[0] == '-' && start[1] == '-') || (start[0] == '/' && start[1] == '/')) continue;

        if (open) {
            const char* after = ScriptToken(token, line);
            if (after && std::strcmp(token, "function") == 0) break;
            if (after && std::strcmp(token, "endf") == 0) {
                if (!AppendCut(open->body, sizeof open->body, " end")) overflow = true;
                if (overflow) {
                    // A cut body would expand to broken code at every call: the macro is
                    // dropped, so its calls stay as they are and the script reports them.
                    traceLog->Printf("Macro \"%s\" in \"%s\": body longer than %d characters, ignored\n",
                                     open->name, path, ScriptMacro::kBodySize - 1);
                    list = open->next;
                    FreeParams(open->params);
                    delete open;
                }
                open = nullptr;
                overflow = false;
                continue;
            }
            // The whole line, its line end turned into a blank, so the body stays one line.
            std::size_t n = std::strlen(line);
            if (n && line[n - 1] == '\n') line[n - 1] = ' ';
            n = std::strlen(line);
            if (n && line[n - 1] == '\r') line[n - 1] = ' ';
            if (!AppendCut(open->body, sizeof open->body, line)) overflow = true;
            continue;
        }

        const char* p = ScriptToken(token, line);
        if (!p) continue; // empty line
        if (std::strcmp(token, "function") != 0) break;
        p = ScriptToken(token, p);
        if (!p) break;
        if (!IsNameToken(token)) {
            traceLog->Printf("Macro \"%.40s\" in \"%s\": invalid name, the rest of the file is ignored\n", token,
                             path);
            break;
        }
        auto* macro = new ScriptMacro();
        CopyCut(macro->name, sizeof macro->name, token);
        CopyCut(macro->body, sizeof macro->body, "do ");

        bool good = false;
        p = ScriptToken(token, p);
        if (p && std::strcmp(token, "(") == 0) {
            ScriptMacroParam** tail = &macro->params;
            bool expectName = true;
            bool first = true;
            for (;;) {
                p = ScriptToken(token, p);
                if (!p) break; // the line ended before ')'
                if (expectName) {
                    if (first && std::strcmp(token, ")") == 0) {
                        good = true;
                        break;
                    }
                    if (!IsNameToken(token)) break;
                    auto* param = new ScriptMacroParam();
                    CopyCut(param->name, sizeof param->name, token);
                    *tail = param;
                    tail = &param->next;
                    expectName = false;
                    first = false;
                } else if (std::strcmp(token, ")") == 0) {
                    good = true;
                    break;
                } else if (std::strcmp(token, ",") == 0) {
                    expectName = true;
                } else {
                    break;
                }
            }
        }
        if (!good) {
            // A malformed header ends the file; the macro it began is dropped.
            traceLog->Printf("Macro \"%s\" in \"%s\": malformed header, the rest of the file is ignored\n",
                             macro->name, path);
            FreeParams(macro->params);
            delete macro;
            break;
        }
        macro->next = list;
        list = macro;
        open = macro;
    }
    return list;
}

void FreeMacros(ScriptMacro* list)
{
    while (list) {
        ScriptMacro* next = list->next;
        FreeParams(list->params);
        delete list;
        list = next;
    }
}

// ==================================================================== loading

namespace {

// Expands one line when it is a well-formed call of a macro. line is zero-terminated and keeps
// its line end. Returns true with the expansion (and a line end) in out.
bool ExpandCall(ScriptMacro* macros, const char* line, std::string& out)
{
    char token[kScriptTokenSize];
    const char* p = ScriptToken(token, SkipBlanksAndTabs(line));
    if (!p) return false;
    ScriptMacro* macro = macros;
    while (macro && std::strcmp(macro->name, token) != 0) macro = macro->next;
    if (!macro) return false;
    p = ScriptToken(token, p);
    if (!p || std::strcmp(token, "(") != 0) return false;

    for (ScriptMacroParam* param = macro->params; param; param = param->next) param->arg[0] = '\0';
    std::vector<bool> given;
    ScriptMacroParam* next = macro->params;
    bool expectArg = true;
    for (;;) {
        const char* q = ScriptArgToken(token, p);
        if (!q) return false; // the line ended before ')'
        p = q;
        if (std::strcmp(token, ")") == 0) break;
        if (std::strcmp(token, ",") == 0) {
            if (expectArg) return false;
            expectArg = true;
            continue;
        }
        if (!expectArg) return false;
        if (next) {
            // A cut argument would change the code: the call is left as it is.
            if (std::strlen(token) >= sizeof next->arg) return false;
            CopyCut(next->arg, sizeof next->arg, token);
            next = next->next;
            given.push_back(true);
        }
        expectArg = false;
    }
    std::size_t index = 0;
    for (ScriptMacroParam* param = macro->params; param; param = param->next, ++index)
        if (index >= given.size()) CopyCut(param->arg, sizeof param->arg, "nil");

    out = ExpandToString(macro);
    if (out.size() > static_cast<std::size_t>(kScriptLineSize - 2)) return false; // too long: unchanged
    out.push_back('\n');
    return true;
}

} // namespace

char* LoadLuaFile(Stream& stream, ScriptMacro* macros, std::size_t* outLength, const char* path)
{
    if (stream.Remaining() > 2) {
        std::int64_t start = stream.Tell();
        unsigned char mark[3] = {};
        stream.Read(mark, 3);
        if (stream.IsOk() && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
            if (utf8Mode != 1) {
                if (path)
                    traceLog->Printf("UTF8 (LoadLuaFile on loading file \"%s\")\n", path);
                else
                    traceLog->Printf("UTF8 (LoadLuaFile)\n");
                utf8Mode = 1;
            }
        } else {
            stream.ClearError();
            stream.Seek(start);
        }
    }
    // The whole rest at once: lines of any length pass through unchanged.
    std::string raw = stream.ReadAll();

    std::string text;
    if (!macros || (!raw.empty() && raw[0] == '\x1b')) {
        text = std::move(raw);
    } else {
        text.reserve(raw.size() + 64);
        std::vector<char> line(kScriptLineSize);
        std::string expanded;
        std::size_t pos = 0;
        while (pos < raw.size()) {
            std::size_t end = raw.find('\n', pos);
            end = end == std::string::npos ? raw.size() : end + 1;
            std::size_t length = end - pos;
            bool replaced = false;
            if (length < static_cast<std::size_t>(kScriptLineSize)) {
                std::memcpy(line.data(), raw.data() + pos, length);
                line[length] = '\0';
                replaced = ExpandCall(macros, line.data(), expanded);
            }
            if (replaced)
                text += expanded;
            else
                text.append(raw, pos, length);
            pos = end;
        }
    }
    if (text.empty() || text[0] != '\x1b') text = RewriteLua40Dialect(text);

    char* block = static_cast<char*>(MemAlloc(text.size() ? text.size() : 1));
    if (!text.empty()) std::memcpy(block, text.data(), text.size());
    if (outLength) *outLength = text.size();
    return block;
}

char* LoadLuaFileByName(const char* path, ScriptMacro* macros, std::size_t* outLength)
{
    if (!path) return nullptr;
    PakFile file;
    if (file.Open(path, 'r') != 0) return nullptr;
    return LoadLuaFile(file, macros, outLength, path);
}

int LoadScriptChunk(lua_State* L, const char* text, std::size_t length, const char* chunkName)
{
    if (length > 0 && text[0] == '\x1b') {
        const char* name = chunkName ? chunkName : "?";
        if (name[0] == '@' || name[0] == '=') ++name;
        lua_pushfstring(L, "%s: precompiled chunks are not accepted", name);
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(L, text, length, chunkName ? chunkName : "?");
}

// ==================================================================== the 4.0 dialect

namespace {

enum class Tok { Name, Number, String, Keyword, Symbol, End };

struct Token {
    Tok kind;
    std::size_t start; // byte offsets in the text
    std::size_t end;
    std::string_view text;
};

bool IsLuaNameStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; }
bool IsLuaNameChar(unsigned char c) { return IsLuaNameStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsKeyword(std::string_view w)
{
    static const char* const words[] = {"and", "break", "do", "else", "elseif", "end", "false",
                                        "for", "function", "if", "in", "local", "nil", "not",
                                        "or", "repeat", "return", "then", "true", "until", "while"};
    for (const char* k : words)
        if (w == k) return true;
    return false;
}

// The level of a long bracket "[==[" at pos (the number of '='), or -1 when there is none.
int LongBracketLevel(std::string_view s, std::size_t pos)
{
    if (pos >= s.size() || s[pos] != '[') return -1;
    std::size_t p = pos + 1;
    int level = 0;
    while (p < s.size() && s[p] == '=') {
        ++level;
        ++p;
    }
    return p < s.size() && s[p] == '[' ? level : -1;
}

// Skips a long string that starts at pos (on its opening bracket). Level-0 brackets nest, as
// the classic engine read them.
std::size_t SkipLongBracket(std::string_view s, std::size_t pos, int level)
{
    std::size_t p = pos + static_cast<std::size_t>(level) + 2;
    int depth = 1;
    while (p < s.size()) {
        if (s[p] == ']') {
            std::size_t q = p + 1;
            int l = 0;
            while (q < s.size() && s[q] == '=') {
                ++l;
                ++q;
            }
            if (l == level && q < s.size() && s[q] == ']') {
                if (level != 0 || --depth == 0) return q + 1;
                p = q + 1;
                continue;
            }
            p = q;
            continue;
        }
        if (level == 0 && s[p] == '[' && p + 1 < s.size() && s[p + 1] == '[') {
            ++depth;
            p += 2;
            continue;
        }
        ++p;
    }
    return s.size();
}

struct Edit {
    std::size_t at;     // byte offset
    std::size_t remove; // bytes removed there
    std::string insert; // text inserted there
};

// The long string at [start, end) (level 0, terminated): when it holds a nested "[[", the
// engine would refuse it; its brackets get a level that does not occur inside.
void FixNestedLongString(std::string_view s, std::size_t start, std::size_t end, std::vector<Edit>& edits)
{
    if (end < start + 4 || s.compare(end - 2, 2, "]]") != 0) return;
    std::string_view body = s.substr(start + 2, end - start - 4);
    if (body.find("[[") == std::string_view::npos) return;
    std::string equals = "=";
    while (body.find("]" + equals + "]") != std::string_view::npos) equals += '=';
    edits.push_back({start, 2, "[" + equals + "["});
    edits.push_back({end - 2, 2, "]" + equals + "]"});
}

// The tokens of a text. Edits that the classic reading needs besides the dialect rewrite are
// added to edits: "--" always comments to the end of the line (a "--[[" opens no long comment),
// and level-0 long strings nest.
std::vector<Token> Lex(std::string_view s, std::vector<Edit>& edits)
{
    std::vector<Token> tokens;
    std::size_t p = 0;
    // A first line starting with '#' is skipped by the compiler's file reader; keep it as is.
    if (!s.empty() && s[0] == '#') {
        while (p < s.size() && s[p] != '\n') ++p;
    }
    while (p < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[p]);
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t' || c == '\v' || c == '\f') {
            ++p;
            continue;
        }
        std::size_t start = p;
        if (c == '-' && p + 1 < s.size() && s[p + 1] == '-') {
            p += 2;
            // A blank keeps the compiler from reading "--[[" as the start of a long comment.
            if (LongBracketLevel(s, p) >= 0) edits.push_back({p, 0, " "});
            while (p < s.size() && s[p] != '\n' && s[p] != '\r') ++p;
            continue;
        }
        if (c == '[') {
            int level = LongBracketLevel(s, p);
            if (level >= 0) {
                p = SkipLongBracket(s, p, level);
                if (level == 0) FixNestedLongString(s, start, p, edits);
                tokens.push_back({Tok::String, start, p, s.substr(start, p - start)});
                continue;
            }
        }
        if (c == '"' || c == '\'') {
            ++p;
            while (p < s.size()) {
                char d = s[p];
                if (d == '\\') {
                    p += 2; // an escaped character, also an escaped line end
                    continue;
                }
                if (d == static_cast<char>(c)) {
                    ++p;
                    break;
                }
                if (d == '\n' || d == '\r') break; // unfinished string
                ++p;
            }
            if (p > s.size()) p = s.size();
            tokens.push_back({Tok::String, start, p, s.substr(start, p - start)});
            continue;
        }
        if (IsDigit(c) || (c == '.' && p + 1 < s.size() && IsDigit(static_cast<unsigned char>(s[p + 1])))) {
            while (p < s.size()) {
                unsigned char d = static_cast<unsigned char>(s[p]);
                if ((d == '+' || d == '-') && (s[p - 1] == 'e' || s[p - 1] == 'E')) {
                    ++p;
                    continue;
                }
                if (IsLuaNameChar(d) || d == '.') {
                    ++p;
                    continue;
                }
                break;
            }
            tokens.push_back({Tok::Number, start, p, s.substr(start, p - start)});
            continue;
        }
        if (IsLuaNameStart(c)) {
            while (p < s.size() && IsLuaNameChar(static_cast<unsigned char>(s[p]))) ++p;
            std::string_view w = s.substr(start, p - start);
            tokens.push_back({IsKeyword(w) ? Tok::Keyword : Tok::Name, start, p, w});
            continue;
        }
        // Symbols: the longest of "...", "..", "==", "~=", "<=", ">=", else one character.
        std::size_t length = 1;
        if (s.compare(p, 3, "...") == 0)
            length = 3;
        else if (p + 1 < s.size()) {
            std::string_view two = s.substr(p, 2);
            if (two == ".." || two == "==" || two == "~=" || two == "<=" || two == ">=") length = 2;
        }
        p += length;
        tokens.push_back({Tok::Symbol, start, p, s.substr(start, length)});
    }
    return tokens;
}

// True when a token ends an expression, so a following '%' is the modulo operator.
bool EndsExpression(const Token& t)
{
    switch (t.kind) {
    case Tok::Name:
    case Tok::Number:
    case Tok::String:
        return true;
    case Tok::Keyword:
        return t.text == "nil" || t.text == "true" || t.text == "false";
    case Tok::Symbol:
        return t.text == ")" || t.text == "]" || t.text == "}" || t.text == "...";
    default:
        return false;
    }
}

bool Is(const Token& t, Tok kind, std::string_view text) { return t.kind == kind && t.text == text; }


// Finds the 'do' that closes the explist of a generic for whose 'in' is at index inIndex.
// Returns its index, or 0 when the explist is not one plain expression (a top-level comma, no
// 'do'). lastCall is set when the expression ends with a call.
std::size_t FindLoopDo(const std::vector<Token>& t, std::size_t inIndex, bool& lastCall)
{
    int brackets = 0;  // (), [], {}
    int blocks = 0;    // function ... end inside the expression
    for (std::size_t i = inIndex + 1; i < t.size(); ++i) {
        const Token& k = t[i];
        if (k.kind == Tok::Symbol) {
            if (k.text == "(" || k.text == "[" || k.text == "{") {
                ++brackets;
            } else if (k.text == ")" || k.text == "]" || k.text == "}") {
                if (--brackets < 0) return 0;
            } else if (k.text == "," && brackets == 0 && blocks == 0) {
                return 0;
            } else if (k.text == ";" && brackets == 0 && blocks == 0) {
                return 0;
            }
            continue;
        }
        if (k.kind != Tok::Keyword) continue;
        if (k.text == "function" || k.text == "if" || (k.text == "do" && blocks > 0)) {
            ++blocks;
        } else if (k.text == "end") {
            if (--blocks < 0) return 0;
        } else if (k.text == "do" && brackets == 0 && blocks == 0) {
            if (i == inIndex + 1) return 0; // no expression
            // Does the expression end with a call? f(...), f"..", f{...}, o:m(...)
            const Token& last = t[i - 1];
            lastCall = false;
            if (Is(last, Tok::Symbol, ")") || Is(last, Tok::Symbol, "}")) {
                // Find the matching opener.
                const char* open = last.text == ")" ? "(" : "{";
                int depth = 0;
                for (std::size_t j = i - 1; j > inIndex; --j) {
                    if (t[j].kind == Tok::Symbol && (t[j].text == ")" || t[j].text == "}" || t[j].text == "]")) ++depth;
                    if (t[j].kind == Tok::Symbol && (t[j].text == "(" || t[j].text == "{" || t[j].text == "[")) {
                        if (--depth == 0) {
                            if (t[j].text == open && j - 1 > inIndex) lastCall = EndsExpression(t[j - 1]);
                            break;
                        }
                    }
                }
            } else if (last.kind == Tok::String && i - 2 > inIndex) {
                const Token& before = t[i - 2];
                lastCall = before.kind == Tok::Name || Is(before, Tok::Symbol, ")") || Is(before, Tok::Symbol, "]");
            }
            return i;
        }
    }
    return 0;
}

} // namespace

std::string RewriteLua40Dialect(std::string_view text)
{
    std::vector<Edit> edits;
    std::vector<Token> t = Lex(text, edits);
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Token& k = t[i];
        // %name: an upvalue where an operand is expected (else it is the modulo operator).
        if (Is(k, Tok::Symbol, "%") && i + 1 < t.size() && t[i + 1].kind == Tok::Name &&
            (i == 0 || !EndsExpression(t[i - 1]))) {
            edits.push_back({k.start, 1, {}});
            continue;
        }
        // for k, v in t do  ->  for k, v in next, t do
        if (Is(k, Tok::Keyword, "for") && i + 4 < t.size() && t[i + 1].kind == Tok::Name &&
            Is(t[i + 2], Tok::Symbol, ",") && t[i + 3].kind == Tok::Name && Is(t[i + 4], Tok::Keyword, "in")) {
            bool lastCall = false;
            std::size_t doIndex = FindLoopDo(t, i + 4, lastCall);
            if (doIndex == 0) continue;
            const Token& first = t[i + 5];
            const Token& last = t[doIndex - 1];
            if (lastCall) {
                // An iterator call in the newer style (pairs(t)) or a 4.0 call that returns a
                // table: the helper passes iterators through and turns a table into next, t.
                edits.push_back({first.start, 0, std::string(kForInHelperName) + "("});
                edits.push_back({last.end, 0, ")"});
            } else {
                edits.push_back({first.start, 0, "next, "});
            }
        }
    }
    if (edits.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size() + edits.size() * 8);
    std::size_t pos = 0;
    // Edits were collected in text order except the loop's closing ')' which may come after
    // later '%' edits inside the expression: sort them by position, stable.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    for (const Edit& e : edits) {
        if (e.at < pos) continue;
        out.append(text.substr(pos, e.at - pos));
        out += e.insert;
        pos = e.at + e.remove;
    }
    out.append(text.substr(pos));
    return out;
}
