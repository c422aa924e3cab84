// The game object: what the engine and the subsystems below ask of the game through the game-flow
// port. So far it reads the rules at start-up, answers the rule values and cheat switches the
// actor code asks for, runs the developer cheat commands, and does the least per-frame work of
// the loaded locations (their host's update, freeing them at shutdown, the active location).
#pragma once

#include <string>

#include "core/engine/GameFlowPort.h"
#include "game/Rules.h"

class Game : public GameFlowPort {
public:
    // The main rules file, read first; then "config.txt" of the language directory over it.
    static constexpr const char* kRulesPath = "data\\config\\config.txt";
    static constexpr const char* kLanguageRulesFile = "config.txt";

    // Initialises the light manager of the locations (when there is a device), reads both rules
    // files and sets the save directory (created below the user's save root). A malformed rules
    // file raises the format's error, as every definition file does at start-up.
    void LoadRules() override;
    void Update() override;
    void Shutdown() override;
    // The location being played, for the scene objects (the static lighting's shadow rays test
    // the active location's ground through it; without it every bake ran without shadows).
    SceneLocation* ActiveLocation() override;
    float RuleValue(const char* name, float fallback) override;
    bool CheatOn(const char* name) override;

    // Runs a developer cheat command (RunCheatCommand).
    void Cheat(const char* command);
    bool IsGameLocation(const char* path) const { return rules_.IsGameLocation(path); }
    const Rules& GetRules() const { return rules_; }
    // The native save directory (empty when the user has no save root).
    const std::string& SaveDir() const { return saveDir_; }

private:
    // Takes the rules' save directory below the save root and creates it; a failure is logged.
    void SetSaveDir();

    Rules rules_;
    bool rulesRead_ = false;
    std::string saveDir_;
};
