// Shared pieces of the terrain-effect tests: a directory of their own as the game directory, where
// definition files are written, and the terrain-effects port installed while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"
#include "scene/AnimSounds.h"
#include "scene/TerrainEffectsPort.h"
#include "terrain_effects/TerrainEffectsSubsystem.h"

namespace tetest {

// Installs the terrain-effects port and opens every detail gate for the scope.
class ScopedTerrainEffects {
public:
    ScopedTerrainEffects() : savedMask_(effectsDetailMask)
    {
        ports::SetTerrainEffectsPort(&TerrainEffects());
        effectsDetailMask = 31;
    }
    ~ScopedTerrainEffects()
    {
        ports::SetTerrainEffectsPort(nullptr);
        effectsDetailMask = savedMask_;
    }
    ScopedTerrainEffects(const ScopedTerrainEffects&) = delete;
    ScopedTerrainEffects& operator=(const ScopedTerrainEffects&) = delete;

private:
    std::uint32_t savedMask_;
};

class TerrainEffectFixture : public ::testing::Test {
protected:
    void Write(const std::string& rel, const std::string& bytes) { testutil::WriteFile(dir.path() / rel, bytes); }

    testutil::TempDir dir;
    testutil::ScopedCwd cwd{dir.path()};
    ScopedTerrainEffects effects;
};

} // namespace tetest
