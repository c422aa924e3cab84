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
    WalkingPath* WalkingPathOf(WorldObject& object) override;
    // A lying item's name label and its info text, "name" or "name (quantity)" for a stack.
    bool ItemLabelRect(WorldObject& object, int rect[4]) override;
    std::string ItemInfoText(WorldObject& object) override;
    void HeroTakeItem(WorldObject* hero, WorldObject& item, bool shift) override;
    // The player's character (a Hero) uses its selected hi-tech item.
    bool UseHeroHiTech(WorldObject* hero, const Vector3& point, bool groundPicked, WorldObject* target) override;
    // A missile of the actor fell short of its target: its AI hears of the miss.
    void AiAttacked(GameObject& actor, int targetId) override;
    // A disturbance reaches the actor: it takes the damage with no attacker (when not 0), and its
    // AI hears the point.
    void AlertActor(WorldObject& actor, const Vector3& point, float hearing, float damage) override;
    // A new Hologram for ToDestroy::CreateHologram.
    bool NewHologram(std::unique_ptr<HologramBase>& hologram) override;
    bool NewDropItemRecord(std::uint32_t typeBits, std::unique_ptr<DropItemRecord>& record) override;

    // Random items (actors/RandomItem.h): re-rolling an item, a new item.
    bool ApplyRandomItemParams(GameObject& item, float level, float levelFactor, float spreadA, float spreadB) override;
    bool GenerateItem(float level, Location* location, float levelFactor, float spreadA, float spreadB,
                      std::unique_ptr<GameObject>& item) override;

    // Chests and mines
    bool DropItem(std::unique_ptr<GameObject>& item, const Vector3& from, float throwValue, int mode,
                  const Vector3* toward) override;
    bool ScaleMineDamage(GameObject& mine, float level) override;

    // The object as an actor (class bit 0x200), or null.
    static Actor* AsActor(WorldObject* object);
};
