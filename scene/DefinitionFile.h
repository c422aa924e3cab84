// Opening the files that data and scripts name: meshes, definitions, action, group and layer
// files. A path must resolve inside the game directory or the save directory; a refused path is
// named in the trace log with the reader's purpose.
//
// A definition file is read whole or not at all: a file cut short inside an entry, or one that a
// stray closing bracket ends early (random bytes nearly always do one or the other), is refused
// before any of its entries is read. Entries the reader does not know are skipped, as the format
// has it; the files that are nothing without an entry (quests, dialogs, layer lists) also refuse
// one that holds none (empty, only comments or bare words).
#pragma once

#include <functional>

class ParconNode;

// True when the path resolves inside the game or save directory; otherwise logs
// "<what> \"<path>\" lies outside the game and save directories" and returns false.
bool CheckDataPath(const char* path, const char* what);

// Parses a Parcon definition file and calls `each` for every top-level list, in file order
// (leaves are skipped). True when the file was read. A missing file is the parser's fatal error
// when required, else false; a path outside the game and save directories is false (logged) either
// way. A damaged file raises "<what> \"<path>\" is damaged: <why>", before `each` is called at all.
bool ReadDefinitionLists(const char* path, bool required, const char* what,
                         const std::function<void(const ParconNode& list)>& each);

// ReadDefinitionLists of a required file that must hold an entry, for the files a script names
// itself: a path outside the game and save directories raises "<what> \"<path>\" lies outside the
// game and save directories", and a file without any entry "<what> \"<path>\" holds no entry",
// before `each` is called.
void ReadDefinitionEntries(const char* path, const char* what, const std::function<void(const ParconNode& list)>& each);
