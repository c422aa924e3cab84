/*
 * Splits text into tokens with one scanner that hands each character to a callable, so the two
 * public forms differ only in where the characters go. The caller drives the loop: each call
 * returns the position to pass to the next one, and null once no token is left.
 */
#include "core/text/GetToken.h"

namespace {

// Without the casts, a byte such as 0xE4 would be negative where char is signed and would split
// words.
inline bool IsSeparator(char c) { return static_cast<unsigned char>(c) < static_cast<unsigned char>('!'); }

// Appends through a callable so the fixed-buffer and string forms share one scanner.
template <typename Sink>
const char* ScanToken(const char* text, Sink&& put, TokenInfo& info)
{
    info = TokenInfo{};
    if (!text) return nullptr;
    const char* p = text;
    for (;;) {
        while (*p != '\0' && IsSeparator(*p)) ++p;
        if (*p == '\0') return nullptr;
        if (p[0] == '/' && p[1] == '/') {
            while (*p != '\0' && *p != '\n') ++p;
            continue;
        }
        break;
    }
    if (*p == '"') {
        info.quoted = true;
        ++p;
        for (;;) {
            if (*p == '\0') {
                // Returns p itself, so the next call meets the terminator and gives null.
                info.unterminated = true;
                return p;
            }
            if (*p == '"') {
                if (p[1] == '"') {
                    put('"');
                    p += 2;
                    continue;
                }
                return p + 1;
            }
            put(*p);
            ++p;
        }
    }
    if (*p == '{' || *p == '}') {
        put(*p);
        return p + 1;
    }
    while (*p != '\0' && !IsSeparator(*p) && *p != '{' && *p != '}') {
        put(*p);
        ++p;
    }
    return p;
}

} // namespace

const char* GetToken(char* token, std::size_t tokenSize, const char* text, TokenInfo* info)
{
    TokenInfo local;
    TokenInfo& out = info ? *info : local;
    std::size_t used = 0;
    bool cut = false;
    std::size_t total = 0;
    auto put = [&](char c) {
        ++total;
        // One byte stays free for the terminator: with tokenSize 4, "hello" is stored as "hel",
        // length is 5 and truncated is set.
        if (tokenSize > 0 && used + 1 < tokenSize)
            token[used++] = c;
        else
            cut = true;
    };
    const char* rest = ScanToken(text, put, out);
    if (tokenSize > 0) token[used] = '\0';
    out.length = total;
    out.truncated = cut;
    return rest;
}

const char* GetToken(std::string& token, const char* text, TokenInfo* info)
{
    TokenInfo local;
    TokenInfo& out = info ? *info : local;
    token.clear();
    const char* rest = ScanToken(
        text, [&](char c) { token.push_back(c); }, out);
    out.length = token.size();
    return rest;
}
