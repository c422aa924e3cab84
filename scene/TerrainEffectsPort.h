// The port of the terrain effects: what the scene's object loading needs of the terrain effects
// built above it (a new effect for a type string in a location's object file).
//
// One abstract class with a do-nothing default (no terrain effects: their entries are skipped).
// The program's entry installs the terrain-effects subsystem's object (SetTerrainEffectsPort);
// not owned, null restores the default.
#pragma once

#include <memory>

class SceneObject;

class TerrainEffectsPort {
public:
    virtual ~TerrainEffectsPort() = default;
    // A new terrain effect for its type string (TE_FOG, TORCH ...), or null.
    virtual std::unique_ptr<SceneObject> NewTerrainEffect(const char* type);
};

namespace ports {
TerrainEffectsPort& TerrainEffects();
void SetTerrainEffectsPort(TerrainEffectsPort* port);
} // namespace ports
