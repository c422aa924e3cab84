// Where a location may be read from, and what names one. Location paths come from scripts and saved
// games: like texture paths they must lead to a place inside the game or save directory; an
// absolute path, or one climbing out with "..", does not (Location::Load refuses it before reading
// anything, and a saved game naming one is refused before the running game is touched).
#pragma once

#include <string>
#include <string_view>

bool IsLocationPathInside(const char* path);

// The location path without its extension (the text before the last dot after the last
// separator): the stem its companion files (".col", ".area", ".dyn") are named by.
std::string LocationStemOf(const std::string& path);
// The name a location has when its file gives it none: the file name of the path (after its last
// "\" or "/") without its extension.
std::string LocationFileNameOf(const std::string& path);

// The key of a location path: ASCII letters in lower case and '/' made '\'. It is the one key of
// every table that a location keys and of every comparison of two location paths (the loaded
// locations, the kept states and a save's lines, the travel lists, the rules' game locations, the
// placed lists, the portal's ends, a travel's destination and departure). Files are opened through
// platform::ResolvePath, which takes either separator and finds each name in any letter case, so
// "data/locations/ruins/ruins.trn", "data\locations\ruins\ruins.trn" and
// "DATA\Locations\RUINS\ruins.TRN" read one file; keyed apart they made two copies of one place,
// and what happened in the first (an enemy killed, a save's state) was missing from the second.
// Only keys fold: a path is kept and written (a location's filePath, a save's lines) as given.
std::string LocationKey(std::string_view path);
// Whether the two paths name one location (their keys are equal); a null path names none.
bool SameLocation(const char* a, const char* b);
