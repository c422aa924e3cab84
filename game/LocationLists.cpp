#include "game/LocationLists.h"

#include "game/Game.h"

void Game::AddTrnAvailable(const char* /*name*/, const char* /*file*/, const char* /*biome*/) {}

void Game::AddAvailableFromLocation(SceneLocation* /*location*/) {}

void Game::RenameAvailable(const char* /*oldName*/, const char* /*newName*/) {}

void Game::ClearTrnAvailable() {}

void Game::GroupAvailableByBio(std::vector<BioGroup>& /*groups*/, std::vector<const AvailableLocation*>& /*plain*/,
                               const char* /*excludedFile*/) const
{}

void Game::AddTrnVisited(const char* /*name*/, const char* /*file*/, std::int32_t /*value*/) {}

void Game::AddVisitedFromLocation(Location* /*location*/, std::int32_t /*value*/) {}

void Game::RenameVisited(const char* /*oldName*/, const char* /*newName*/, const char* /*file*/) {}

void Game::ClearTrnVisited() {}

std::int32_t Game::SumVisitedValues() const { return 0; }

float Game::UpdateProgress() { return progress_; }

void OnTextWindowClosed(const TextWindowClose* /*record*/) {}

std::string DefaultLocationName(const char* /*file*/) { return std::string(); }

std::optional<std::string> BiomeOfName(const std::string& /*name*/) { return std::nullopt; }
