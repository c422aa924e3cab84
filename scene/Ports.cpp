/*
 * Keeps one slot per port and forwards the accessors to it. The base terrain-effects port creates
 * nothing, so CreateSceneObject yields null for class names it does not know itself.
 */
#include "core/base/PortSlot.h"
#include "scene/ActorsPort.h"
#include "scene/SceneObject.h"
#include "scene/TerrainEffectsPort.h"

std::unique_ptr<SceneObject> TerrainEffectsPort::NewTerrainEffect(const char* /*type*/) { return nullptr; }

namespace ports {
namespace {
PortSlot<ActorsPort> actors;
PortSlot<TerrainEffectsPort> terrainEffects;
} // namespace

ActorsPort& Actors() { return actors.Get(); }
void SetActorsPort(ActorsPort* port) { actors.Set(port); }
TerrainEffectsPort& TerrainEffects() { return terrainEffects.Get(); }
void SetTerrainEffectsPort(TerrainEffectsPort* port) { terrainEffects.Set(port); }
} // namespace ports
