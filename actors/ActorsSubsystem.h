// The actors plugged into the engine: the scene objects and the locations reach actors through
// the actors port (is an object an actor, walking it, the hero the camera follows and the mouse
// walks, the alternate gait). Constructing it installs the Actor's script methods' registrar and
// the factory's makers of the actor classes.
//
// The program's entry installs one ActorsSubsystem as the actors port before the engine starts.
#pragma once

#include "scene/ActorsPort.h"

class Actor;

class ActorsSubsystem : public ActorsPort {
public:
    ActorsSubsystem();

    bool IsActor(Object* object) override;
    void WalkTo(Object* actor, const Vector3& position, float value, bool run) override;

    WorldObject* Hero(Location& location) override;
    bool WalkHeroTo(WorldObject* hero, const Vector3& point) override;
    void TurnHeroTo(WorldObject* hero, const Vector3& point) override;
    void HeroGoIdle(WorldObject* hero) override;
    bool HeroIsWalking(WorldObject* hero) override;
    bool HeroIsDead(WorldObject* hero) override;
    float HeroSpeed(WorldObject* hero) override;
    Vector3 HeroPosition(WorldObject* hero) override;
    void SetAlternateGait(WorldObject& object, bool on) override;

    // The shooter's AI hears of the miss; a new Hologram for ToDestroy::CreateHologram.
    void AiAttacked(GameObject& actor, int targetId) override;
    bool NewHologram(std::unique_ptr<HologramBase>& hologram) override;
    // Chests and mines
    bool DropItem(std::unique_ptr<GameObject>& item, const Vector3& from, float throwValue, int mode,
                  const Vector3* toward) override;
    bool ScaleMineDamage(GameObject& mine, float level) override;

    // The object as an actor (class bit 0x200), or null.
    static Actor* AsActor(WorldObject* object);
};
