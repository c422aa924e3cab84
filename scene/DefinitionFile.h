// Opening the files that data and scripts name: meshes, definitions, action, group and layer
// files. A path must resolve inside the game directory or the save directory; a refused path is
// named in the trace log with the reader's purpose, and the reader goes on as for a missing file.
#pragma once

#include <functional>

class ParconNode;

// True when the path resolves inside the game or save directory; otherwise logs
// "<what> \"<path>\" lies outside the game and save directories" and returns false.
bool CheckDataPath(const char* path, const char* what);

// Parses a Parcon definition file and calls `each` for every top-level list, in file order
// (leaves are skipped). A required file that is missing is the parser's fatal error; an optional
// one, or a refused path, calls nothing. True when the file was read.
bool ReadDefinitionLists(const char* path, bool required, const char* what,
                         const std::function<void(const ParconNode& list)>& each);
