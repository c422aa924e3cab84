#include "game/Game.h"

#include "core/engine/Console.h"
#include "core/io/FileUtil.h"
#include "core/text/Local.h"
#include "game/Cheats.h"
#include "location/Location.h"
#include "location/LocationHost.h"

void Game::LoadRules()
{
    LocationHost& host = GetLocationHost();
    LightManager* lights = host.Lights();
    if (lights) lights->Init();
    rules_.Reset();
    rules_.ReadFile(kRulesPath, lights);
    rules_.ReadFile(localStrings.MakePath(kLanguageRulesFile).c_str(), lights);
    // With no rules file, or none naming it, saves still go to a directory of their own rather
    // than to the save root itself.
    rules_.FinishReading();
    rulesRead_ = true;
    SetSaveDir();
}

void Game::SetSaveDir()
{
    saveDir_ = rules_.SaveDirectoryPath();
    if (saveDir_.empty()) {
        console.Print("No user save directory: games cannot be saved");
        return;
    }
    if (!CreateDirectoryPath(saveDir_.c_str())) console.Printf("Cannot create the save directory %s", saveDir_.c_str());
}

void Game::Update() { GetLocationHost().Update(); }

void Game::Shutdown() { GetLocationHost().FreeAll(); }

SceneLocation* Game::ActiveLocation() { return ::ActiveLocation(); }

float Game::RuleValue(const char* name, float fallback)
{
    float value = fallback;
    if (!rulesRead_ || !rules_.Value(name, value)) return fallback;
    return value;
}

bool Game::CheatOn(const char* name) { return CheatSwitchOn(name); }

void Game::Cheat(const char* command) { RunCheatCommand(command); }
