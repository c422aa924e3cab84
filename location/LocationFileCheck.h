// Reading a location file aside: the ".trn" text is parsed into a tree of its own and checked
// before any location changes, so that a file that cannot be the location it describes is
// refused whole, with a message naming the file and the fault, and whatever runs goes on.
//
// Refused:
// - a path outside the game and save directories, and a file that cannot be found;
// - text that ends inside an entry (a file cut short: the parser closes the open lists there
//   and the rest of the location would be missing), goes on after a stray closing bracket at
//   the top level (the parser stops there), or holds a number beyond a float's range (an object
//   would stand at infinity, and be saved back at 0);
// - a file without a grid, or whose grid is refused: a "size" side below 1, sizes beyond the
//   grid's limits, a cell size that is no positive finite number (the location would be empty,
//   and a later save to the same path would replace the real one with it);
// - a file read without a forced size that lacks the "vert" line of any vertex or the "rect"
//   line of any cell of its grid (ReadLocationFile): the game writes them all, so such a file was
//   cut short between two entries (it would play, and be saved again, without the rest of its
//   ground, its camera, objects and fog); a file of the header alone is read with a forced size;
// - a line of the location's own keywords that lacks a value its reader takes, a damaged "brid"
//   or "oVert" line, an "obj" entry that names no class or whose common properties lack values.
// What only the objects' own readers know (an "init" list, the properties of particular
// classes) is found while the location is read: Location::Load then throws the reader's error
// and leaves the location it read into empty, which is why the game always loads into a
// location of its own. CheckLocationFile reads the objects too, aside, for the callers that
// give something up for the location (the running game, a script's answer) before loading it.
//
// The object list (the ".dyn" file beside the ".trn", the game objects of a location loaded
// without a saved state) is read aside with it and refused the same way: a path outside the
// roots, a text cut short inside an entry, ended early by a stray closing bracket or holding a
// number beyond a float's range, and an "obj" entry without its definition file. A missing object
// list, and an empty one (the game writes one for a location without game objects), is a location
// without game objects. An entry whose definition makes no object is the object registry's to
// skip, with a console line.
//
// Failure: the functions answer false with the message; nothing here throws for a damaged file.
#pragma once

#include <string>

class Parcon;

// Parses the location file at path (its ".trn" text) into parcon and checks it as the reader
// will take it: with a forced size (forcedW or forcedH not 0, Location::Load) only the lines
// read then are checked, and a forced side replaces the file's. False with the message in *why.
bool ReadLocationFile(const char* path, int forcedW, int forcedH, Parcon& parcon, std::string* why);

// The checks of ReadLocationFile on a text already parsed (name: the file named in messages), but
// for the whole grid, which only a file is held to (a text that code makes may leave vertices and
// cells at their defaults).
bool CheckLocationText(const Parcon& parcon, const char* name, int forcedW, int forcedH, std::string* why);

// Parses the object list at path (a location's ".dyn" file) into parcon and checks it as above.
// True for a missing file too (parcon then has no tree).
bool ReadObjectListFile(const char* path, Parcon& parcon, std::string* why);

// How a location about to be loaded gets its game objects: from its object list, or from a saved
// state (its object list is then not read).
enum class LocationObjectsFrom { kObjectList, kSavedState };

// ReadLocationFile and then the whole file read aside, its objects included, into a location
// that never joins the game (LocationHost::ReadsWhole), and its object list (ReadObjectListFile)
// unless a saved state gives the game objects, for callers that need the answer before they
// commit to a location: a new game, a travel, a saved game that names it, a load that waits for
// the game's update. Forced sides as for ReadLocationFile.
bool CheckLocationFile(const char* path, int forcedW, int forcedH, std::string* why,
                       LocationObjectsFrom objects = LocationObjectsFrom::kObjectList);
