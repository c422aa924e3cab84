#include "game/Game.h"

#include "core/engine/Console.h"
#include "core/io/FileUtil.h"
#include "core/text/Local.h"
#include "game/Cheats.h"
#include "location/Location.h"
#include "location/LocationHost.h"

Game::Game() { timerResetRequested_ = true; }

Game::~Game() = default;

// ================================================================ rules

void Game::LoadRules()
{
    LightManager* lights = Lights();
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

float Game::RuleValue(const char* name, float fallback)
{
    float value = fallback;
    if (!rulesRead_ || !rules_.Value(name, value)) return fallback;
    return value;
}

bool Game::CheatOn(const char* name) { return CheatSwitchOn(name); }

void Game::Cheat(const char* command) { RunCheatCommand(command); }

// ================================================================ the engine

void Game::Shutdown() { LocationHost::FreeAll(); }

SceneLocation* Game::ActiveLocation() { return active_; }

void Game::Update() { LocationHost::Update(); }

// ================================================================ loaded locations

Location* Game::LoadedAt(int /*index*/) const { return nullptr; }

Location* Game::CreateNewLocation(const char* /*path*/, int /*a*/, int /*b*/, const LocationSavedState* /*state*/,
                                  bool /*storeOld*/)
{
    return nullptr;
}

int Game::AddLocation(std::unique_ptr<Location> /*location*/, const LocationSavedState* /*state*/, bool /*storeOld*/)
{
    return -1;
}

Location* Game::GoToLocation(const char* /*fileKey*/, const LocationSavedState* /*state*/, bool /*storeOld*/)
{
    return nullptr;
}

void Game::ActivateLocation(int /*index*/, bool /*storeOld*/) {}

Location* Game::FindLoadedLocation(const char* /*fileKey*/, int* /*index*/) const { return nullptr; }

void Game::RemoveLocation(int /*index*/) {}

void Game::RemoveLocationObject(Location* /*location*/) {}

void Game::CloseActiveLocation() {}

void Game::NextLocation() {}

void Game::PreviousLocation() {}

void Game::AgeLocations() { LocationHost::AgeLocations(); }

int Game::KeepCount(const Location* /*location*/) const { return kKeepCount; }

void Game::SetKeepCount(const Location* /*location*/, int /*count*/) {}

void Game::SetPendingLocation(const char* /*path*/) {}

Location* Game::LoadPendingLocation() { return nullptr; }

void Game::ApplySavedState(Location* /*location*/, const LocationSavedState* /*state*/) {}

Actor* Game::GetHero() { return nullptr; }

bool Game::IsUpdateEnabled() const { return false; }

void Game::Free() { LocationHost::FreeAll(); }

Location* Game::CreateNewLocation(const char* path, int a, int b)
{
    return LocationHost::CreateNewLocation(path, a, b);
}

Location* Game::ReloadLocation(const char* path, int a, int b) { return LocationHost::ReloadLocation(path, a, b); }

void Game::Activate(Location* location) { LocationHost::Activate(location); }

void Game::RequestTimerReset() { timerResetRequested_ = true; }

int Game::InsertLoadedLocation(std::unique_ptr<Location> /*location*/) { return -1; }

void Game::RecomputeActiveIndex() {}

void Game::EndBusyTeleports(Location& /*location*/) {}

void Game::UpdateQuestsByPlace(const char* /*placeName*/) {}

Game* TheGame() { return dynamic_cast<Game*>(ports::GameFlow().Host()); }
