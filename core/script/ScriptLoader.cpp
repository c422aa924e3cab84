// The script loader: macro expansion, the byte-order mark, the 4.0 translation and compiling.
#include "core/script/ScriptLoader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <lua.hpp>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/io/Stream.h"
#include "core/script/lua40/Lua40Translator.h"
#include "core/text/Local.h" // utf8Mode

namespace {

// Zero is not a blank, so the loops that skip blanks stop at the terminator. Line feeds and
// carriage returns are blanks, and the cast keeps bytes above 127 from counting as blanks where
// char is signed.
bool IsBlank(char c) { return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32; }
// Each of these ends the token before it and is a token of its own. Operators are not in the set,
// so "a+b" reads as one token.
bool IsSingleToken(char c) { return c == '(' || c == ')' || c == ',' || c == '.' || c == '{' || c == '}'; }
bool IsNameChar(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Appends c to out when there is room (capacity includes the terminator).
struct Writer {
    char* out;
    std::size_t capacity;
    // Stays at or below capacity - 1, because Put drops whatever comes after that. End therefore
    // has a place for the terminator.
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

// Copies text into a fixed buffer, cutting it to capacity - 1 characters. The capacity must be at
// least 1, since the terminator is written in every case.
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
    // With a capacity of 1024 and "do " already there, 1020 more characters fit (3 + 1020 = 1023),
    // while 1021 are cut by one and give false.
    bool whole = used + n < capacity;
    // The buffer is full. Appending an empty text still counts as whole, so the result was worked
    // out before this return.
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
    // The limit leaves room for the terminator: 31 characters pass and 32 are refused. Parameter
    // names have the same size, so this one check serves both.
    if (!token[0] || std::strlen(token) >= static_cast<std::size_t>(ScriptMacro::kNameSize)) return false;
    for (const char* p = token; *p; ++p)
        if (!IsNameChar(*p)) return false;
    return true;
}

void FreeParams(ScriptMacroParam* p)
{
    while (p) {
        // The link has to be read before its node is deleted.
        ScriptMacroParam* next = p->next;
        delete p;
        p = next;
    }
}

} // namespace

// ==================================================================== tokenizers

const char* ScriptToken(char* out, const char* text)
{
    // Emptied first, so a caller that gets null finds an empty token and not the previous one.
    out[0] = '\0';
    if (!text) return nullptr;
    const char* p = text;
    for (;;) {
        while (IsBlank(*p)) ++p;
        // The comment is skipped up to its line feed, which the next round skips as a blank, so in
        // a text of several lines the search goes on in the next line. This is tested only where a
        // token starts: "a//b" stays one token.
        if (p[0] == '/' && p[1] == '/') {
            while (*p && *p != '\n') ++p;
            continue;
        }
        break;
    }
    if (!*p) return nullptr;
    Writer w{out, static_cast<std::size_t>(kScriptTokenSize)};
    // A quoted token keeps its outer quotes, and a doubled quote inside stands for one: "a""b"
    // yields "a"b". Without a closing quote the token runs to the end of the text.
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
    // A token over 1023 characters is cut in out, but p has moved past all of it, so the next call
    // does not start in its middle.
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
    // A leading delimiter is consumed and returned as its own token. This is how ExpandCall sees
    // the ',' or ')' at which the previous argument stopped.
    if (*p == ')' || *p == ',') {
        out[0] = *p;
        out[1] = '\0';
        return p + 1;
    }
    Writer w{out, static_cast<std::size_t>(kScriptTokenSize)};
    int depth = 0;
    while (*p) {
        // Only a delimiter outside nested parentheses ends the argument, and it is left unread.
        // From "f(1,2), x)" the argument is "f(1,2)", and the returned position is at the comma
        // after it. Blanks before the delimiter stay in the argument.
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
    // Built in one pass over the body. Argument text is appended without being scanned again, so a
    // '!' inside an argument stays as it is.
    std::string out;
    const char* p = macro->body;
    while (*p) {
        if (*p != '!') {
            out += *p++;
            continue;
        }
        // "!!" is the escape for a single '!'.
        if (p[1] == '!') {
            out += '!';
            p += 2;
            continue;
        }
        // Keeps the "!=" operator intact: only the '!' is taken here, and the '=' is copied by the
        // next round as an ordinary character.
        if (p[1] == '=') {
            out += '!';
            ++p;
            continue;
        }
        const char* nameStart = p + 1;
        const char* nameEnd = nameStart;
        while (IsNameChar(*nameEnd)) ++nameEnd;
        // A '!' with no name after it is plain text.
        if (nameEnd == nameStart) {
            out += *p++;
            continue;
        }
        std::size_t length = static_cast<std::size_t>(nameEnd - nameStart);
        for (const ScriptMacroParam* param = macro->params; param; param = param->next) {
            // The lengths must agree too, so "!ab" does not match a parameter "a". A name that
            // matches no parameter adds nothing to the output.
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
    // Two bytes of the line size stay free, one for the terminator and one for a line end.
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
    // While this is set, the macro is also the head of list, because nothing else is linked until
    // its body is closed.
    ScriptMacro* open = nullptr; // the macro whose body is being read
    bool overflow = false;       // its body did not fit
    char line[1024];
    char token[kScriptTokenSize];
    while (file.ReadLine(line, sizeof line)) {
        const char* start = SkipBlanksAndTabs(line);
        // Comment lines are dropped inside a body as well. The body becomes one line, where a "--"
        // would turn everything after it into a comment.
        if ((start[0] == '-' && start[1] == '-') || (start[0] == '/' && start[1] == '/')) continue;

        if (open) {
            const char* after = ScriptToken(token, line);
            if (after && std::strcmp(token, "function") == 0) break;
            if (after && std::strcmp(token, "endf") == 0) {
                // Closes the "do " the body began with.
                if (!AppendCut(open->body, sizeof open->body, " end")) overflow = true;
                if (overflow) {
                    // A cut body would expand to broken code at every call: the macro is
                    // dropped, so its calls stay as they are and the script reports them.
                    traceLog->Printf("Macro \"%s\" in \"%s\": body longer than %d characters, ignored\n", open->name,
                                     path, ScriptMacro::kBodySize - 1);
                    // The open macro is the head of the list, so unlinking it only takes moving
                    // the head.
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
        // Outside a body only a "function" header may stand. Anything else ends the reading, and
        // the macros read so far are kept.
        if (std::strcmp(token, "function") != 0) break;
        p = ScriptToken(token, p);
        if (!p) break;
        if (!IsNameToken(token)) {
            traceLog->Printf("Macro \"%.40s\" in \"%s\": invalid name, the rest of the file is ignored\n", token, path);
            break;
        }
        auto* macro = new ScriptMacro();
        CopyCut(macro->name, sizeof macro->name, token);
        // The do ... end block keeps the locals of an expansion from reaching the script lines
        // after the call.
        CopyCut(macro->body, sizeof macro->body, "do ");

        bool good = false;
        p = ScriptToken(token, p);
        if (p && std::strcmp(token, "(") == 0) {
            // Points at the link to fill next, so parameters are appended in declaration order,
            // with no special case for the first. Each is owned by the macro at once, which lets
            // the error path free them all.
            ScriptMacroParam** tail = &macro->params;
            bool expectName = true;
            bool first = true;
            for (;;) {
                p = ScriptToken(token, p);
                if (!p) break; // the line ended before ')'
                if (expectName) {
                    // An empty list is accepted only right after "(". In "(a,)" the ")" comes
                    // where a name is expected and fails as a name, so the header is malformed.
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
            traceLog->Printf("Macro \"%s\" in \"%s\": malformed header, the rest of the file is ignored\n", macro->name,
                             path);
            FreeParams(macro->params);
            delete macro;
            break;
        }
        // Goes in at the front, so when a name is defined twice, ExpandCall finds the later
        // definition first.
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
        // The macro has no destructor that would free its parameters.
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
    // Only the first token of a line is compared with the macro names, so a call inside an
    // expression, such as "x = Foo(1)", is left alone.
    const char* p = ScriptToken(token, SkipBlanksAndTabs(line));
    if (!p) return false;
    ScriptMacro* macro = macros;
    while (macro && std::strcmp(macro->name, token) != 0) macro = macro->next;
    if (!macro) return false;
    p = ScriptToken(token, p);
    if (!p || std::strcmp(token, "(") != 0) return false;

    // The argument texts live in the macro itself and may still hold those of an earlier call,
    // even of one that was given up halfway.
    for (ScriptMacroParam* param = macro->params; param; param = param->next) param->arg[0] = '\0';
    std::vector<bool> given;
    ScriptMacroParam* next = macro->params;
    bool expectArg = true;
    for (;;) {
        const char* q = ScriptArgToken(token, p);
        // A call spread over several lines therefore stays unexpanded.
        if (!q) return false; // the line ended before ')'
        p = q;
        if (std::strcmp(token, ")") == 0) break;
        if (std::strcmp(token, ",") == 0) {
            // A comma where an argument is due, as in "Foo(,1)" or "Foo(1,,2)", makes the line no
            // call. A comma just before ")" is accepted.
            if (expectArg) return false;
            expectArg = true;
            continue;
        }
        if (!expectArg) return false;
        // Arguments beyond the last parameter are read but not stored.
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
    // Parameters without an argument get "nil": for Foo(a, b) called as "Foo(7)", given holds one
    // entry, so a is "7" and b, at index 1, is "nil".
    for (ScriptMacroParam* param = macro->params; param; param = param->next, ++index)
        if (index >= given.size()) CopyCut(param->arg, sizeof param->arg, "nil");

    out = ExpandToString(macro);
    // 4094 characters, the line feed and a terminator make up the 4096 of a line. ExpandMacroLine
    // would cut the text here, so the unlimited form is used and its length tested.
    if (out.size() > static_cast<std::size_t>(kScriptLineSize - 2)) return false; // too long: unchanged
    // ExpandCall adds the only line end, since the body holds none of its own. That keeps one line
    // for one line.
    out.push_back('\n');
    return true;
}

// Precompiled chunks bypass every check of the compiler: refused as a syntax error.
int RefusePrecompiled(lua_State* L, const char* chunkName)
{
    // Lua marks chunk names with '@' for files and '=' for literal names. The mark is not part of
    // the shown name: "@a.lua" is reported as "a.lua: ...".
    const char* name = chunkName;
    if (name[0] == '@' || name[0] == '=') ++name;
    lua_pushfstring(L, "%s: precompiled chunks are not accepted", name);
    return LUA_ERRSYNTAX;
}

} // namespace

char* LoadLuaFile(Stream& stream, ScriptMacro* macros, std::size_t* outLength, const char* path)
{
    // A shorter stream cannot hold the three-byte mark.
    if (stream.Remaining() > 2) {
        std::int64_t start = stream.Tell();
        unsigned char mark[3] = {};
        stream.Read(mark, 3);
        if (stream.IsOk() && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
            // The log line appears only when the mode changes, not for each marked file.
            if (utf8Mode != 1) {
                if (path)
                    traceLog->Printf("UTF8 (LoadLuaFile on loading file \"%s\")\n", path);
                else
                    traceLog->Printf("UTF8 (LoadLuaFile)\n");
                utf8Mode = 1;
            }
        } else {
            // The three bytes were script text, or the read failed. The error is cleared and the
            // position restored so that ReadAll starts at the first byte.
            stream.ClearError();
            stream.Seek(start);
        }
    }
    // The whole rest at once: lines of any length pass through unchanged.
    std::string raw = stream.ReadAll();

    std::string text;
    if (!macros) {
        text = std::move(raw);
    } else {
        text.reserve(raw.size() + 64);
        std::vector<char> line(kScriptLineSize);
        std::string expanded;
        std::size_t pos = 0;
        while (pos < raw.size()) {
            std::size_t end = raw.find('\n', pos);
            // The line includes its line feed, and the last line may have none. The lengths add up
            // to the whole text, so nothing between lines is lost.
            end = end == std::string::npos ? raw.size() : end + 1;
            std::size_t length = end - pos;
            bool replaced = false;
            // Strictly less, to leave room for the terminator ExpandCall needs. A longer line is
            // never tried as a macro call.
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
    // At least one byte is requested, so an empty script also gets a block to pass to MemFree.
    char* block = static_cast<char*>(MemAlloc(text.size() ? text.size() : 1));
    if (!text.empty()) std::memcpy(block, text.data(), text.size());
    if (outLength) *outLength = text.size();
    return block;
}

int LoadScriptText(lua_State* L, std::string_view text, const char* chunkName)
{
    if (!chunkName) chunkName = "?";
    // Must come before the translation and the load: byte 0x1B starts Lua's binary format, which
    // luaL_loadbuffer would accept.
    if (!text.empty() && text[0] == '\x1b') return RefusePrecompiled(L, chunkName);
    const Lua40Translation translation = TranslateLua40(text);
    if (!translation.ok) {
        const std::string message = Lua40ErrorMessage(chunkName, translation);
        lua_pushlstring(L, message.data(), message.size());
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(L, translation.text.data(), translation.text.size(), chunkName);
}

int LoadScriptStream(lua_State* L, Stream& stream, ScriptMacro* macros, const char* chunkName, const char* path)
{
    std::size_t length = 0;
    char* block = LoadLuaFile(stream, macros, &length, path);
    // The block has no terminating zero, so the string is built from the length. It is a copy,
    // which lets the block be freed before compiling.
    std::string text(block, length);
    MemFree(block);
    return LoadScriptText(L, text, chunkName);
}

int LoadScriptFile(lua_State* L, const char* path, ScriptMacro* macros)
{
    PakFile file;
    // The null test comes first, so Open is not called without a path, and the message below uses
    // a stand-by text for it.
    if (!path || file.Open(path, 'r') != kStreamOk) {
        lua_pushfstring(L, "cannot open %s", path ? path : "(no name)");
        return LUA_ERRFILE;
    }
    // The '@' tells Lua that the chunk name is a file name, which is how its error messages then
    // show it.
    std::string chunkName = "@";
    chunkName += path;
    return LoadScriptStream(L, file, macros, chunkName.c_str(), path);
}

// Neither macros nor the 4.0 translation apply here, so the text must already be valid 5.1 source.
int LoadScriptChunk(lua_State* L, const char* text, std::size_t length, const char* chunkName)
{
    if (!chunkName) chunkName = "?";
    // The length is tested first, so an empty text is not read.
    if (length > 0 && text[0] == '\x1b') return RefusePrecompiled(L, chunkName);
    return luaL_loadbuffer(L, text, length, chunkName);
}
