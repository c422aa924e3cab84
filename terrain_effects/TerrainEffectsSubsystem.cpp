/*
 * Turns type strings into terrain effects and loads their definitions. Creation and loading are
 * separate steps: NewTerrainEffectOfType hands back an object not yet loaded, and
 * LoadTerrainEffectChecked then finds the right LoadChecked for it. The port class only forwards
 * to the free function, so both ways accept the same type strings.
 */
#include "terrain_effects/TerrainEffectsSubsystem.h"

#include <cstring>

#include "terrain_effects/TeAnimMesh.h"
#include "terrain_effects/TeFog.h"
#include "terrain_effects/TeLightShaft.h"
#include "terrain_effects/TeMovingObject.h"
#include "terrain_effects/TeParticle.h"
#include "terrain_effects/TePlant.h"
#include "terrain_effects/TeShockWave.h"
#include "terrain_effects/TeSprite.h"
#include "terrain_effects/TeTorch.h"
#include "terrain_effects/TeWaterfall.h"
#include "terrain_effects/TeWaveGen.h"
#include "terrain_effects/TeWeaponFire.h"

std::unique_ptr<SceneObject> NewTerrainEffectOfType(const char* type)
{
    // strcmp must not be given null, so a missing type is answered here like an unknown one.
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
    if (std::strcmp(type, "TE_MDL_ANIM") == 0) return std::make_unique<TeAnimMesh>();
    if (std::strcmp(type, "SHAFT") == 0) return std::make_unique<TeLightShaft>();
    if (std::strcmp(type, "TORCH") == 0) return std::make_unique<TeTorch>();
    return nullptr;
}

bool LoadTerrainEffectChecked(SceneObject& effect, const char* path)
{
    // The animated mesh and the torch stand on the mesh instance, not on the common effect base.
    if (auto* e = dynamic_cast<TerrainEffect*>(&effect)) return e->LoadChecked(path);
    // TeAnimMesh and TeTorch each have a LoadChecked of their own; without these two casts they
    // would fall through to the false below.
    if (auto* e = dynamic_cast<TeAnimMesh*>(&effect)) return e->LoadChecked(path);
    if (auto* e = dynamic_cast<TeTorch*>(&effect)) return e->LoadChecked(path);
    // An object of none of these classes is left untouched.
    return false;
}

std::unique_ptr<SceneObject> TerrainEffectsSubsystem::NewTerrainEffect(const char* type)
{
    return NewTerrainEffectOfType(type);
}

TerrainEffectsSubsystem& TerrainEffects()
{
    // Built on the first call and shared by later ones; the language makes that construction
    // happen once even with several threads.
    static TerrainEffectsSubsystem subsystem;
    return subsystem;
}
