// The translator of the 4.0 dialect: a parser of the 4.0 grammar (which also reads what scripts
// written for 5.1 use) that turns a script into 5.1 source with the same meaning, on the same
// lines, so every message of the 5.1 compiler and of the running script names the script's own
// line.
//
// What it changes, and nothing else (strings, comments and layout stay as written):
//   - `%name` is an upvalue wherever it stands, also at the start of a statement
//     (`%o:Close()`, `%t.x = v`): a function that uses upvalues is wrapped as
//       (function(__up_a) return function(...) ... __up_a ... end end)(a)
//     so each upvalue holds the value `a` had when the closure was made, in the enclosing
//     function, as in 4.0. A `%` after a complete expression is the modulo operator of 5.1
//     unless what follows can only be read as such a statement. In the main chunk `%name` is
//     the name itself.
//   - `for k, v in t do` (one expression after `in`) loops through the loop helper, which turns
//     a table into its `next` walk and passes an iterator triple of the 5.1 style through.
//   - Comparisons and `not` give 1 or nil where their value is kept or passed on: stored,
//     passed, returned, put in a table, used by another operator. In a condition (if, elseif,
//     while, until, and the operands of `not`, `and` and `or` inside one) they stay as they are.
//   - `and` and `or` have one priority and group from the left, as in 4.0: `a or b and c` is
//     `(a or b) and c`.
//   - The locals of a repeat block are out of scope in its `until` condition, as in 4.0.
//   - `true` and `false` are plain names, as are names with letters of the 8-bit code page:
//     such a local gets a name the 5.1 compiler takes, such a global or field is indexed by its
//     string, such a method is called through a helper.
//   - A call whose "(" starts a new line stays a call (the 5.1 compiler would refuse it).
//   - What the lexer changes for the classic reading (Lua40Lexer.h).
//
// A text that is no 4.0 or 5.1 program gives an error with its line and a message in the words
// of the 5.1 compiler ("'end' expected (to close 'function' at line 3) near '<eof>'").
#pragma once

#include <string>
#include <string_view>

// The globals the translated text calls; the 4.0 library installs them.
inline constexpr const char* kForInHelperName = "__forin40";     // the table loop
inline constexpr const char* kGlobalsHelperName = "__globals40"; // the table of globals
inline constexpr const char* kMethodHelperName = "__callm40";    // o:name(...) for other names

struct Lua40Translation {
    bool ok = true;
    std::string text;  // the 5.1 source (when ok)
    int errorLine = 0; // the script line of the syntax error (when not ok)
    std::string error; // the message without chunk name and line
};

// Translates a whole script text. Never throws for any input (out of memory aside).
Lua40Translation TranslateLua40(std::string_view source);

// The message a compiler gives for a translation error: "<chunk>:<line>: <error>", with the
// chunk name shortened the way the 5.1 compiler shortens it ("@file" gives the file name,
// "=name" the name, anything else [string "first line..."]).
std::string Lua40ErrorMessage(const char* chunkName, const Lua40Translation& translation);
