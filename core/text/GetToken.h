// The token reader shared by the string tables, material, camera and background files.
//
// Syntax of the text it splits:
// - every byte below '!' (the blank and the control characters) separates tokens;
// - "//" where a token would start begins a comment that runs to the end of the line;
// - a double quote starts a quoted token that runs to the next lone double quote; two double
//   quotes in a row inside it stand for one; the end of the text also ends it (the token is then
//   "unterminated", which callers may treat as an error);
// - "{" and "}" are tokens of one character;
// - anything else is a word running up to the next byte below '!' or a brace (double quotes and
//   "//" inside a word are ordinary characters).
#pragma once

#include <cstddef>
#include <string>

// What GetToken found, for callers that want to tell a quoted token or a damaged one apart.
struct TokenInfo {
    bool quoted = false;       // the token was written in double quotes
    bool unterminated = false; // a quoted token ran to the end of the text without its closing quote
    bool truncated = false;    // the token did not fit the caller's buffer and was cut
    std::size_t length = 0;    // full length of the token's text (before any cut)
};

// Reads the next token of text into token (a buffer of tokenSize bytes, always terminated when
// tokenSize > 0; a longer token is cut and info->truncated is set) and returns the text after it.
// When only blanks and comments remain, or text is null, the token is empty and null is returned.
const char* GetToken(char* token, std::size_t tokenSize, const char* text, TokenInfo* info = nullptr);

// The same into a string (never cut).
const char* GetToken(std::string& token, const char* text, TokenInfo* info = nullptr);
