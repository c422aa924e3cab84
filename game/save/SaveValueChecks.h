// What a game-state file read whole may still hold that no game can reach, checked before a load
// replaces the running game: values the game never writes (a life that is not a number, negative
// experience or free points, characteristics past any level), two records of one id in a
// location, a camera that follows no actor (a game without a hero), and objects whose definition
// lies outside the game directory. The readers take such values as they come (the file's format
// allows them); the load refuses the save with the reason, and the running game goes on.
#pragma once

#include <optional>
#include <string>

class GameState;
class LocationState;

// The first such value of the state, told as a reason ("the hero's experience is -50"), or none.
std::optional<std::string> UnreachableInState(const GameState& state);
std::optional<std::string> UnreachableInLocation(const LocationState& location);
