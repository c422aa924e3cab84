// The lexer of the 4.0 dialect: the tokens of a script text, read the way the classic engine read
// them, with what the 5.1 compiler needs changed to keep that reading.
//
// The grammar it reads is the union of the two dialects: 4.0 scripts and scripts written for 5.1
// both lex. Where the two read the same characters differently the classic reading wins:
//   - "--" always comments to the end of its line ("--[[" opens no long comment);
//   - [[...]] strings nest, as they did in 4.0;
//   - a first line that starts with '#' is skipped;
//   - `true` and `false` are plain names.
// The fixes this needs in the 5.1 text (a blank after "--" before a long bracket, other brackets
// for a long string that holds nested ones, the '#' line made a comment) come out as edits, the
// same kind of edit the translator makes (Lua40Translator.h).
//
// A zero byte reads as the 5.1 compiler reads it: inside strings and comments it is a character,
// after a '.' it stands for another '.', and a numeral swallows it (the compiler's number
// conversion then stops there); anywhere else it is a character no token starts with.
//
// Line numbers count line ends the way the 5.1 compiler counts them ("\n", "\r", "\r\n" and "\n\r"
// each end one line), so the lines of messages agree with the compiler's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// clang-format off
enum class Lua40Tok : std::uint8_t {
    Eof,
    Name,
    Number,
    String,
    // keywords
    And, Break, Do, Else, Elseif, End, For, Function, If, In, Local, Nil, Not, Or, Repeat, Return,
    Then, Until, While,
    // symbols
    Plus, Minus, Star, Slash, Percent, Caret, Hash, Eq, Ne, Le, Ge, Lt, Gt, Assign, LParen, RParen,
    LBrace, RBrace, LBracket, RBracket, Semicolon, Colon, Comma, Dot, Concat, Dots,
    // a character no token starts with, and a string whose line ended before its closing quote
    Invalid,
    UnfinishedString,
};
// clang-format on

struct Lua40Token {
    Lua40Tok kind = Lua40Tok::Eof;
    std::uint32_t start = 0; // byte offsets in the text
    std::uint32_t end = 0;
    std::int32_t line = 1;    // the line the token starts on
    std::int32_t endLine = 1; // the line the token ends on (long strings span lines)
};

// A change of the text: `remove` bytes at `at` are replaced by `insert`. Where several edits
// meet at one offset, the phase orders them: closing text first (in the order made), then
// opening text (the last made first, so an outer bracket opens before an inner one), then
// replacements of the token that starts there.
struct Lua40Edit {
    enum Phase : std::uint8_t { kClose = 0, kOpen = 1, kReplace = 2 };
    std::uint32_t at = 0;
    std::uint32_t remove = 0;
    Phase phase = kReplace;
    std::uint32_t order = 0; // the order edits were made in
    std::string insert;
};

struct Lua40LexResult {
    std::vector<Lua40Token> tokens; // ends with one Eof token
    std::vector<Lua40Edit> edits;   // the classic-reading fixes
};

// Reads a whole text. Never fails: characters that start no token give Invalid tokens and a
// string cut by its line end gives an UnfinishedString token; the parser reports them.
// Texts of 4 GB or more are not read (offsets are 32-bit): the result is a single Eof token.
Lua40LexResult LexLua40(std::string_view text);

// The line ends of a text, counted the way the 5.1 compiler counts them.
int Lua40LineEnds(std::string_view text);

// The text of a token kind for messages ("end", "==", "<name>", "<eof>").
const char* Lua40TokenName(Lua40Tok kind);

// Applies edits to text (see Lua40Edit for the order at one offset). Edits that overlap an
// earlier replacement are dropped.
std::string ApplyLua40Edits(std::string_view text, std::vector<Lua40Edit>& edits);
