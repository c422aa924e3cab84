// The port of the visual effects: what the engine's frame loop, the scene objects (FX_POINTs, the
// sounds of frame animations) and the locations (their effect lists) need of the effects built
// above them.
//
// One abstract class with do-nothing defaults: no effects load or run, frame animations keep
// their sound lists and play nothing, a location's effect list stays empty. The program's entry
// installs the effects subsystem's object (SetEffectsPort); not owned, null restores the default.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"

class AnimSounds;
class Location;
class LocationEffects;
class SceneLocation;

// A running effect as the scene sees it: an opaque pointer-sized handle, 0 for none. The effect
// itself lives in the location's effect list.
using EffectHandle = std::uintptr_t;

class EffectsPort {
public:
    virtual ~EffectsPort() = default;

    // ---------------------------------------------------------------- the engine
    // The cloth script functions (EngineInit).
    virtual void RegisterClothBindings() {}
    // Per frame while effects are enabled: UpdateParticleEffects, then the current snow and rain.
    virtual void UpdateFrame() {}
    // Fills the vertex buffers of the particle systems (the script's first background pass).
    virtual void FillParticleBuffers() {}
    // At the engine's shutdown, before the display's release clears the texture registry: frees
    // the effects that belong to no location and hold textures (the scripts' lightning bolts).
    virtual void Shutdown() {}

    // ---------------------------------------------------------------- scene objects
    // Takes one reference in the effect cache (loading the file); false when it cannot load.
    virtual bool AcquireEffect(const char* /*file*/) { return false; }
    virtual void ReleaseEffect(const char* /*file*/) {}
    // A new effect of the file started at the place in the location and added to its effect
    // list with auto-removal off; 0 when it cannot be made.
    virtual EffectHandle SpawnEffect(const char* /*file*/, const Vector3& /*position*/, const Vector3& /*direction*/,
                                     SceneLocation* /*location*/)
    {
        return 0;
    }
    virtual bool IsRunning(EffectHandle /*effect*/) { return false; }
    // Asks the effect to stop; true when it fades out by itself.
    virtual bool Stop(EffectHandle /*effect*/) { return false; }
    // Marks the effect for deletion at the effect list's next update.
    virtual void Kill(EffectHandle /*effect*/) {}
    virtual void SetAutoRemove(EffectHandle /*effect*/, bool /*on*/) {}
    virtual void MoveTo(EffectHandle /*effect*/, const Vector3& /*position*/) {}
    // The sounds of a new frame animation, owned by the caller. Null (the default): the scene's
    // own AnimSounds, which keeps what it reads and plays nothing.
    virtual AnimSounds* NewAnimSounds() { return nullptr; }

    // ---------------------------------------------------------------- locations
    // The effect list of a new location, owned by the caller. Null (the default): the location
    // keeps a list of its own that holds nothing.
    virtual LocationEffects* NewLocationEffects(Location& /*location*/) { return nullptr; }
};

namespace ports {
EffectsPort& Effects();
void SetEffectsPort(EffectsPort* port);
} // namespace ports
