// The rules file: the numbers and names that shape a whole game (the hero's experience curve and
// starting characteristics, how much stronger enemies grow as the game proceeds, the locations
// that count for progress, the village and the portal, the save directory, the intro and outro
// videos, the main theme, the light limits and the named shortcut keys).
//
// The file is a Parcon file: a sequence of lists at the top level whose first element is the key
// and the rest its values. Keys are compared case-sensitively, other keys are ignored, and a key
// read again replaces what it set before (the game locations add up instead). Two files are read
// at start-up, the second (the language's) over the first, so it may change any value.
//
// A file is applied whole or not at all: a malformed file, or a list that lacks a value it needs,
// raises the format's error and leaves every value, the light limits and the shortcut-key table
// as they were.
#pragma once

#include <array>
#include <string>
#include <vector>

class LightManager;
class ParconNode;

struct RulesValues {
    // The enemy characteristic increase runs from the start value (no progress) to the end value
    // (full progress).
    float enemyCharIncrStart = 0.0f;
    float enemyCharIncrEnd = 0.0f;
    float energyDamIncr = 0.0f;

    // The hero's experience curve and characteristic points.
    float expLevel1 = 2000.0f;
    float qExp = 1.2f;
    int pointsOnNewLevel = 5;
    std::array<int, 4> pointsOnLevel1{15, 15, 15, 20}; // strength, dexterity, knowledge, endurance
    float maxResist = 75.0f;

    // The light limits: unset keeps the light manager's own.
    bool lightLimitsSet = false;
    int lightsWithoutDynamic = 0;
    int lightsWithDynamic = 0;

    std::vector<std::string> gameLocations; // sorted by location key (LocationKey), each once
    std::string village;
    std::string portalPoint;
    std::string portalGroup;
    std::string saveDir; // relative to the user's save root; empty until set
    std::string introAvi;
    std::string introSound;
    std::string outroAvi;
    std::string outroSound;
    std::string mainTheme;
};

class Rules {
public:
    // The save directory when no rules file names one.
    static constexpr const char* kDefaultSaveDir = "save";

    // Reads one rules file over the current values. False when the file does not exist (nothing
    // changes). A malformed file throws the format's Exception and changes nothing. The light
    // limits it sets go to lights when given; its shortcut-key blocks go to the GUI's table.
    bool ReadFile(const char* path, LightManager* lights);
    // The same with the file's bytes given in memory (name is used in messages).
    void ReadMemory(const char* data, std::size_t size, const char* name, LightManager* lights);
    // After the files were read: the default save directory when none was set.
    void FinishReading();
    // Back to the values before any file.
    void Reset() { values_ = RulesValues(); }

    const RulesValues& Values() const { return values_; }

    // Whether the file name of the path (the text after its last "\" or "/") is one of the game
    // locations, compared by location key (LocationKey); false for a null path.
    bool IsGameLocation(const char* path) const;
    // The enemy characteristic increase at a progress of 0 (start) to 1 (full).
    float EnemyCharIncrease(float progress) const;
    // The numbers by name: "enemyCharIncr" (its end value), "energyDamIncr", "expLevel1", "qExp",
    // "pointsOnNewLevel", "pointsOnLevel1.0" .. "pointsOnLevel1.3", "maxResist". False for
    // another name.
    bool Value(const char* name, float& out) const;

    // The native path of the save directory under the user's save root; empty when there is no
    // save root.
    std::string SaveDirectoryPath() const;
    // Whether a save directory name stays below the save root: not empty, not absolute, no
    // drive, no ".." component.
    static bool IsConfinedSaveDir(const std::string& name);

private:
    void Apply(const ParconNode* root, LightManager* lights);

    RulesValues values_;
};
