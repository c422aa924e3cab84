// The command line, split once into an argument array that every module queries
// by option name. Entry 0 is the program; options start at index 1; commandArgv[commandArgc]
// is null. All in one heap block (the pointers followed by the texts).
//
// At static construction (right after the trace log) it is read from /proc/self/cmdline and
// the clock is started; the entry point may replace it with main's own arguments
// (SetCommandLine). At process exit the block is freed and a non-empty exitMessage is shown
// in a message box.
#pragma once

#include <cstddef>

extern int commandArgc;
extern char** commandArgv;

// The error text shown in a message box when the process exits (the entry point sets it).
constexpr std::size_t kExitMessageSize = 1024;
extern char exitMessage[kExitMessageSize];

// Splits a Windows-style command line. Bytes below '!' (blanks and control characters)
// separate arguments; an argument that starts with '"' runs to the next '"' (not included)
// or to the end, and inside it a backslash directly before '"' stands for one '"'; any other
// argument runs to the next separator. A closing quote ends the argument even when a
// non-separator follows. With pointers and buffer null it only counts: *count = arguments,
// *bytes = characters plus one NUL each. Otherwise it fills pointers[0..count-1] and buffer
// (which must hold *bytes bytes as counted).
void SplitCommandLine(const char* text, char** pointers, int* count, char* buffer, std::size_t* bytes);

// Builds the argument block from /proc/self/cmdline (the arguments as the program got them),
// then calls GetTime once. No memory or no /proc: no arguments (commandArgc 0).
void ParseCommandLine();

// Replaces the argument block with these arguments (the entry point's argc/argv; tests).
void SetCommandLine(int argc, const char* const* argv);

// Replaces the argument block with the arguments of a Windows-style command line text.
void SetCommandLineText(const char* text);

// The index of the first argument from index 1 on that equals name ignoring (ASCII) case;
// 0 when there is none. An option's values follow it: read one only when its index is below
// commandArgc.
int FindOption(const char* name);

// The argument at index, or null outside 0..commandArgc-1.
const char* CommandArg(int index);
