// Where a location may be read from. Location paths come from scripts and saved games: like
// texture paths they must lead to a place inside the game or save directory; an absolute path,
// or one climbing out with "..", does not (Location::Load refuses it before reading anything,
// and a saved game naming one is refused before the running game is touched).
#pragma once

#include <string>

bool IsLocationPathInside(const char* path);

// The location path without its extension (the text before the last dot after the last
// separator): the stem its companion files (".col", ".area", ".dyn") are named by.
std::string LocationStemOf(const std::string& path);

// The one key of a location's path: case and separators folded.
std::string LocationKey(const std::string& path);
bool SameLocation(const char* a, const char* b);
