// What scene objects need of the subsystems above them: the game (its active location and
// travel), game objects (actors a teleport moves), effects (the effects of FX_POINTs and the
// sounds of frame animations), the GUI (the teleport window) and the location's area triggers.
//
// Each is one abstract class with do-nothing defaults, installed once by the subsystem that
// offers it (the program's entry installs them all). Installed objects are not owned; null
// restores the default. Without them the scene objects run on their own: no active location,
// no effects, silent animations, triggers that never fire, no terrain effects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/math/Matrix.h"

class ParconCursor;
class Object;
class SceneObject;
class SceneLocation;
class TELEPORT;

// ------------------------------------------------------------------ game flow
class SceneGameServices {
public:
    virtual ~SceneGameServices() = default;
    // The location being played (the one effects go to and whose light meshes bake with);
    // null before a location is loaded.
    virtual SceneLocation* ActiveLocation() { return nullptr; }
    // Adds the location to the available travel destinations.
    virtual void AddAvailableFromLocation(SceneLocation* /*location*/) {}
    // Hands the teleport's travel destination to the game, which travels in its next update.
    virtual void RequestTravelFromTeleport(TELEPORT* /*teleport*/) {}
};

// ------------------------------------------------------------------ game objects
// The operations a teleport performs on the actor it moves.
class SceneObjectServices {
public:
    virtual ~SceneObjectServices() = default;
    // Whether the object is an Actor.
    virtual bool IsActor(Object* /*object*/) { return false; }
    // ToDestroy::IsLiving; objects that cannot die live.
    virtual bool IsLiving(Object* /*object*/) { return true; }
    virtual void WalkTo(Object* /*actor*/, const Vector3& /*position*/, float /*value*/, bool /*run*/) {}
    virtual void SetPosition(Object* /*object*/, const Vector3& /*position*/) {}
    virtual void SetDirection(Object* /*object*/, const Vector3& /*direction*/) {}
    virtual void SetAlpha(Object* /*object*/, float /*alpha*/) {}
    virtual void FadeAlpha(Object* /*object*/, float /*target*/, float /*seconds*/) {}
};

// ------------------------------------------------------------------ effects
// A running effect as the scene sees it: an opaque pointer-sized handle, 0 for none. The effect
// itself lives in the location's effect list.
using EffectHandle = std::uintptr_t;

// The start, loop and end sounds of a frame animation (three keyword lists "sound",
// "soundLoop" and "soundEnd", each: file [priority [volume [distance]]]). The default keeps
// what it read and plays nothing; the effects subsystem installs its own.
class AnimSounds {
public:
    struct Sound {
        std::string file;
        int priority = 0;
        float volume = 1.0f;
        float distance = 700.0f;
    };

    virtual ~AnimSounds() = default;
    // True when the list the cursor is on is one of the three keywords and was read.
    virtual bool ReadKeyword(const ParconCursor& list);
    virtual void CopyFrom(const AnimSounds& other);
    // Plays the start sound, then starts the loop sound.
    virtual void Start(const Vector3& /*position*/) {}
    virtual void StartLoop(const Vector3& /*position*/) {}
    // Stops the loop sound and plays the end sound.
    virtual void PlayEnd(const Vector3& /*position*/) {}
    virtual void StopLoop() {}
    virtual void UpdatePosition(const Vector3& /*position*/) {}

    Sound start, loop, end;
};

class SceneEffectServices {
public:
    virtual ~SceneEffectServices() = default;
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
    // The sounds of a new frame animation.
    virtual std::unique_ptr<AnimSounds> NewAnimSounds();
};

// ------------------------------------------------------------------ GUI
class SceneGuiServices {
public:
    virtual ~SceneGuiServices() = default;
    // Closes the windows docked left and right and opens the teleport destination window for the
    // teleport and actor.
    virtual void OpenTeleportWindow(TELEPORT* /*teleport*/, Object* /*actor*/) {}
};

// ------------------------------------------------------------------ factories of higher classes
class AreaTrigger;
class SceneFactoryServices {
public:
    virtual ~SceneFactoryServices() = default;
    // A new area trigger of the location's kind. Default: a trigger that keeps its shape and
    // never fires (AreaTrigger itself).
    virtual std::unique_ptr<AreaTrigger> NewAreaTrigger();
    // A new terrain effect for its type string (TE_FOG, TORCH ...), or null.
    virtual std::unique_ptr<SceneObject> NewTerrainEffect(const char* type);
};

namespace sceneservices {
SceneGameServices& Game();
SceneObjectServices& Objects();
SceneEffectServices& Effects();
SceneGuiServices& Gui();
SceneFactoryServices& Factory();

void SetGame(SceneGameServices* s);
void SetObjects(SceneObjectServices* s);
void SetEffects(SceneEffectServices* s);
void SetGui(SceneGuiServices* s);
void SetFactory(SceneFactoryServices* s);
void ResetAll();

// The active location (Game().ActiveLocation()).
inline SceneLocation* ActiveLocation() { return Game().ActiveLocation(); }
} // namespace sceneservices

// The program-wide effects mask of the detail level: levels 1 to 4 give 0, 1, 23 and 31 (bit 2
// lets endless frame animations play). 31 until a level is set.
extern std::uint32_t effectsDetailMask;
void SetFxDetailLevel(int level);
