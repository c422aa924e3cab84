// The terrain-effects subsystem: the scene's port for new terrain effects by type string (the
// location reader's "obj" records and the script function that creates one).
#pragma once

#include <memory>

#include "scene/TerrainEffectsPort.h"

class SceneObject;

class TerrainEffectsSubsystem : public TerrainEffectsPort {
public:
    // A new, unloaded effect for its exact type string; null for anything else.
    std::unique_ptr<SceneObject> NewTerrainEffect(const char* type) override;
};

// The program's one instance (installed by the program's entry).
TerrainEffectsSubsystem& TerrainEffects();

// The same without the port: a new effect of that exact type string, or null.
std::unique_ptr<SceneObject> NewTerrainEffectOfType(const char* type);

// Loads a new effect of any terrain-effect class from the definition a location record or a
// script names, after the name and path checks; false (with a trace-log line) when refused.
bool LoadTerrainEffectChecked(SceneObject& effect, const char* path);
