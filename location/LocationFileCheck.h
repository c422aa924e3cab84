// Reading a location file aside: the ".trn" text is parsed into a tree of its own and checked
// before any location changes, so that a file that cannot be the location it describes is
// refused whole, with a message naming the file and the fault, and whatever runs goes on.
//
// Refused:
// - a path outside the game and save directories, and a file that cannot be found;
// - text that ends inside an entry (a file cut short: the parser closes the open lists there
//   and the rest of the location would be missing) or goes on after a stray closing bracket at
//   the top level (the parser stops there);
// - a file without a grid, or whose grid is refused: a "size" side below 1, sizes beyond the
//   grid's limits, a cell size that is no positive finite number (the location would be empty,
//   and a later save to the same path would replace the real one with it);
// - a line of the location's own keywords that lacks a value its reader takes, a damaged "brid"
//   or "oVert" line, an "obj" entry that names no class or whose common properties lack values.
// What only the objects' own readers know (an "init" list, the properties of particular
// classes) is found while the location is read: Location::Load then throws the reader's error
// and leaves the location it read into empty, which is why the game always loads into a
// location of its own. CheckLocationFile reads the objects too, aside, for the callers that
// give something up for the location (the running game, a script's answer) before loading it.
//
// Failure: the functions answer false with the message; nothing here throws for a damaged file.
#pragma once

#include <string>

class Parcon;

// Parses the location file at path (its ".trn" text) into parcon and checks it as the reader
// will take it: with a forced size (forcedW or forcedH not 0, Location::Load) only the lines
// read then are checked, and a forced side replaces the file's. False with the message in *why.
bool ReadLocationFile(const char* path, int forcedW, int forcedH, Parcon& parcon, std::string* why);

// The checks of ReadLocationFile on a text already parsed (name: the file named in messages).
bool CheckLocationText(const Parcon& parcon, const char* name, int forcedW, int forcedH, std::string* why);

// ReadLocationFile and then the whole file read aside, its objects included, into a location
// that never joins the game (LocationHost::ReadsWhole), for callers that need the answer before
// they commit to a location: a new game, a travel, a saved game that names it, a load that waits
// for the game's update. Forced sides as for ReadLocationFile.
bool CheckLocationFile(const char* path, int forcedW, int forcedH, std::string* why);
