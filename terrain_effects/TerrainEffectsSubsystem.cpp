#include "terrain_effects/TerrainEffectsSubsystem.h"

#include <cstring>

#include "terrain_effects/TeFog.h"
#include "terrain_effects/TeMovingObject.h"
#include "terrain_effects/TeParticle.h"
#include "terrain_effects/TePlant.h"
#include "terrain_effects/TeShockWave.h"
#include "terrain_effects/TeSprite.h"
#include "terrain_effects/TeWaterfall.h"
#include "terrain_effects/TeWaveGen.h"
#include "terrain_effects/TeWeaponFire.h"

std::unique_ptr<SceneObject> NewTerrainEffectOfType(const char* type)
{
    if (!type) return nullptr;
    // Exact, case-sensitive: "te_fog" is no terrain effect.
    if (std::strcmp(type, "TE_FOG") == 0) return std::make_unique<TeFog>();
    if (std::strcmp(type, "TE_WAVEGEN") == 0) return std::make_unique<TeWaveGen>();
    if (std::strcmp(type, "TE_MOVINGOBJECT") == 0) return std::make_unique<TeMovingObject>();
    if (std::strcmp(type, "TE_PLANT") == 0) return std::make_unique<TePlant>();
    if (std::strcmp(type, "TE_SHOCKWAVE") == 0) return std::make_unique<TeShockWave>();
    if (std::strcmp(type, "WATERFALL") == 0) return std::make_unique<TeWaterfall>();
    if (std::strcmp(type, "TE_ANIM") == 0) return std::make_unique<TeSprite>();
    if (std::strcmp(type, "TE_PARTICLE") == 0) return std::make_unique<TeParticle>();
    if (std::strcmp(type, "TE_WEAPONFIRE") == 0) return std::make_unique<TeWeaponFire>();
    return nullptr;
}

std::unique_ptr<SceneObject> TerrainEffectsSubsystem::NewTerrainEffect(const char* type)
{
    return NewTerrainEffectOfType(type);
}

TerrainEffectsSubsystem& TerrainEffects()
{
    static TerrainEffectsSubsystem subsystem;
    return subsystem;
}
