// What a game-state file read whole may still hold that no game can reach, checked before a load
// replaces the running game. The readers take such values as they come (the file's format allows
// them); the load refuses the save with the reason, and the running game goes on. Refused:
// - a game without a hero: the location gone to has no actor that the camera follows, or one
//   without life left, and a camera that follows a thing or an object that is not there;
// - numbers no game makes: positions (objects, walk destinations, cameras, the portal) that are
//   not numbers or lie beyond any location the grid can build, a life that is not a number,
//   below 0 or above what the object's maximum and its equipment allow, negative experience,
//   free points, money, item counts, prices or charges, durability and damage that are not
//   numbers, characteristics past any level, kept enemy values that are not numbers;
// - two records of one id in a location;
// - files that are not the game's: an object or item whose definition is missing or lies outside
//   the game directory, an item whose definition is of no item class, and kept enemies, quests
//   and dialogs named by paths outside it (the load checks the locations' paths itself).
// Whole numbers past 32 bits or written otherwise ("1e11") are refused by the readers
// themselves (statefile::NextWhole).
#pragma once

#include <optional>
#include <string>

class GameState;
class LocationState;

// The first such value of the state, told as a reason ("the hero's experience is -50"), or none.
std::optional<std::string> UnreachableInState(const GameState& state);
std::optional<std::string> UnreachableInLocation(const LocationState& location);
