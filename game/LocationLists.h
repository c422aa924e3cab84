// The game's two lists of locations beside the loaded ones.
//
// Available locations are the travel destinations the teleport window offers, grouped there by
// biome. Visited locations record which of the rules' game locations the hero has entered, each
// with the value the enemy level scaling found at the first visit; how many of them were visited
// is the game's progress. Both lists stay sorted by name without regard to case and hold at most
// one entry per name (the Game operations keep them so: game/LocationLists.cpp). Their files lie
// inside the game directory, as every location a save names must: the script functions refuse
// another path at the call (script_api/game/ScriptLocationListFunctions.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class RewardItem;

struct AvailableLocation {
    std::string name;
    std::string file; // the location's file key
    std::optional<std::string> biome;
};

struct VisitedLocation {
    std::string name;
    std::string file;
    std::int32_t value = 0;
};

// The available locations of one biome, for the teleport window; the entries belong to the game's
// list and stay valid until it changes.
struct BioGroup {
    std::string biome;
    std::vector<const AvailableLocation*> locations;
};

// What a quest or dialog text window keeps for its close: who spoke, who listened (the hero, 0:
// none) and the reward the text announced (null: none). The actors are kept as registry ids:
// either may be deleted while the window is open, and is then looked up in vain rather than used.
struct TextWindowClose {
    std::int32_t speakerId = 0;
    std::int32_t listenerId = 0;
    RewardItem* reward = nullptr;
};

// The close action (game/ui/TextWindowClose.cpp): with a reward and a listener the reward is given
// to the listener; then the speaker turns to the listener again, which opens its next quest or
// dialog text when it has one. Nothing without a record, or when the speaker is no longer an actor
// of the active location.
void OnTextWindowClosed(const TextWindowClose* record);

// The name a script gives a location by default: the name the location takes when its file gives
// none (LocationFileNameOf: the file name without directory, after either separator, and without
// extension), so that a visit recorded by a script and one recorded on entering are one entry.
std::string DefaultLocationName(const char* file);
// The biome a name implies: the part before its first "_"; none when it has no "_".
std::optional<std::string> BiomeOfName(const std::string& name);
