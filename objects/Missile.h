// `Missile`: the projectile a ranged weapon or a mine fires (type string "Missile", class bit
// 0x2000, factory class "missile", definition files ".missile"). A launcher clones a loaded
// template, launches the clone from a point toward an aim point (Launch), registers it and fills
// in who shot it and how much it hurts. From then on the missile runs by itself: every flight step
// it tests the segment it has just flown against the location's terrain cells, its scene objects
// and the game objects of its target classes; it damages the objects it crosses (each at most
// once, up to maxDamageCount), marks them with the hit layer of its energy kind, starts the
// effects of each phase (fly, hit, block, miss, stop), tells its shooter when it stopped short of
// the aim point and flags itself for removal when it is done. The registry deletes it in its next
// pass, so nothing is deleted while the pass runs.
//
// Flight: a straight flight at the drawn speed, or with "skew" an arced one whose "speed" values
// are gravity factors. A straight flight that reaches its aim point flies on in the same direction;
// every flight ends at lifeTime at the latest.
//
// Hits: the nearest crossing of a step wins; an object crossed no farther than every wall is hit
// rather than the wall. Only destroyable objects (class bit 0x20) take damage; another object the
// target classes admit counts as a hit that dealt nothing.
//
// Ownership: the missile owns its effect-file names (each holding one reference in the effect
// cache, given back when it is freed); the flight is Object3D's; the effects it starts belong to the
// location's effect list; the flying effects it holds are let go (they play out) when it is freed.
//
// Failures: an effect file that makes no effect is left out of its list; a launch whose flight
// cannot be set up (an arc toward a point straight above or below, a speed of 0 or less) starts the
// stop effects, flags the missile for removal and answers false, so it never stays in the location.
// Without a location a step tests nothing and the missile ends at its life time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fx/FxHandle.h"
#include "objects/Object3D.h"
#include "objects/Trajectory.h"

class FxList;
class ToDestroy;

// The saved part of a missile (records of our own until the save code keeps them): the Object3D
// part with the flight, then, while flags has kMissileFlag, the missile's own values and the flying
// effects. Objects it links to are kept by their saved ids and found again by ResolveStateLinks.
struct MissileState : Object3DState {
    static constexpr std::uint32_t kMissileFlag = 0x8000;
    // One running flying effect: its file and how long it has run.
    struct FlyFx {
        std::string file;
        float elapsed = 0.0f;
    };

    MissileState() { flags |= kMissileFlag; }

    std::uint32_t targetType = 0;
    std::int32_t savedTargetId = 0; // the saved id of the object aimed at (0: none or gone)
    float damage = 0.0f;
    std::int32_t damageCount = 0;
    std::int32_t savedOwnerId = 0;
    float fightSkill = 0.0f;
    std::vector<std::int32_t> savedExcept; // the saved ids of the excepted objects still found
    // The target, the owner and the excepted objects by their identity keys.
    void MapSavedIds(const std::function<std::int64_t(std::int64_t)>& keyOf) override
    {
        savedTargetId = static_cast<std::int32_t>(keyOf(savedTargetId));
        savedOwnerId = static_cast<std::int32_t>(keyOf(savedOwnerId));
        for (std::int32_t& e : savedExcept) e = static_cast<std::int32_t>(keyOf(e));
    }
    std::uint32_t energy = 0;
    float lifeTime = 10.0f;
    std::vector<FlyFx> flyFx;

    void AddFlyFx(const Fx& fx);
    // Starts the saved flying effects again in the list at the position, into the owner list.
    void RestoreFlyFx(FxList& list, const Vector3& at, const Vector3& direction,
                      std::vector<FxHandle>& ownerList) const;
};

class Missile : public Object3D {
public:
    static constexpr std::uint32_t kClassBit = 0x2000;
    static constexpr std::uint32_t kActorBit = 0x200;
    static constexpr float kHitLayerSeconds = 0.6f;

    Missile();
    ~Missile() override;

    // ---------------------------------------------------------------- life cycle
    void Free() override;
    std::unique_ptr<WorldObject> Clone() const override;
    void CopyFrom(const WorldObject& other) override;
    void CopyPart(const Missile& other);
    const char* GetClassName() const override { return "Missile"; }
    bool ReadKeyword(ParconCursor& record) override;
    ScriptMethod* FindScriptMethod(const char* name) override;
    std::uint32_t GetClassBit() const override { return kClassBit; }
    // Object3D's update, whose flight step moves the missile and tests each step.
    void Update() override;

    std::unique_ptr<GameObjectState> CreateStateRecord() const override;
    void SaveState(GameObjectState& record) const override;
    void RestoreState(const GameObjectState& record) override;
    void ResolveStateLinks(GameObjectState& record,
                           const std::vector<std::unique_ptr<GameObjectState>>& records) override;

    // ---------------------------------------------------------------- flight
    // Places the missile at `from` and starts its flight toward the aim point (a target object
    // narrows targetType to its own class bit) with the flying effects; false (the missile
    // finished) when no flight can be set up.
    bool Launch(const Vector3& from, const Vector3& aim, GameObject* target);
    // Moves along the step and tests it; false when the life time is over.
    bool OnFlightStep() override;
    // True (the missile finished with its miss effects) once the life time is over; before that
    // a straight flight that reached its aim point flies on.
    bool OnFlightEnd() override;

    // Starts the stop effects and flags the missile for removal.
    void Finish();
    void NotifyOwnerOfMiss();
    bool WasDamaged(std::int32_t id) const;
    // False when the id was already excepted.
    bool MarkDamaged(std::int32_t id);
    // Whether the object may be hit: visible for missiles, of a target class, not hit before.
    bool AcceptsTarget(const GameObject& object) const;

    // The script method table (empty: a missile answers the methods of Object3D).
    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    static void InstallScriptMethods();

    // ---------------------------------------------------------------- fields
    std::uint32_t targetType = 0;
    std::int32_t targetId = 0;
    float speed = 100.0f;
    float speedMax = 100.0f;
    float skewAngle = 25.0f;
    float lifeTime = 10.0f;
    float damage = 0.0f;
    std::int32_t damageCount = 0;
    std::int32_t maxDamageCount = 1;
    std::int32_t ownerId = 0;
    std::int32_t fallbackAttackerId = 0;
    float fightSkill = 0.0f;
    float radius = 0.0f;
    bool skew = false;
    std::vector<std::int32_t> except; // sorted, each id once
    std::vector<std::string> fxFire, fxFly, fxHit, fxBlock, fxMiss, fxStop;
    std::vector<FxHandle> flyingFx;
    std::uint32_t energy = 0;

private:
    struct StepHit;
    std::vector<std::string>* FxListNamed(const char* keyword);
    void FreeFxLists();
    FxList* Effects() const;
    void Spawn(const std::vector<std::string>& names, const Vector3& at, const Vector3& dir);
    bool TestStep(StepHit& hit);
    void HitObject(GameObject& object, const Vector3& at);
    void Block(const Vector3& at);
    Vector3 ReversedStep() const;
};
