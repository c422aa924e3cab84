// `ActorAi`: the controller that makes an Actor act by itself. It looks for enemies in a cube
// around its actor and attacks the nearest, paces itself with pauses around attacks and after
// misses, gives up chases, wanders in a walk area or follows a walking path with waits and
// animations at its points, reacts to noises, stops when its actor has been out of view for a
// while, and can be possessed (its enemy classes changed for a time).
//
// The actor owns its AI (the definition keyword "ai" names an AI definition file), forwards its
// combat questions to it (pacing, misses, chases, counter-attacks) and calls TickTimers and Update
// every frame. The AI owns its walking path, walk area, possession and heard point.
//
// Modes (`mode`): 1 normal; bit 2 walking on its own; 4 attacking or pausing after an attack; 8
// chasing a target; 0x12 walking because of a noise or a retreat.
//
// Failures: a missing definition file is the definition parser's fatal error naming the file; a
// walk with no ground point or no path leaves the mode as it was (the next think step tries
// again); an AI whose actor is dead, outside a location or too long out of view does nothing.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/math/Matrix.h"
#include "location/WalkingPath.h"

class Actor;
class GameObject;
class Location;
class ParconCursor;
class ParconNode;

// Where an AI wanders on its own (the definition's "walkWherever").
struct AiWalkArea {
    float areaRadius = 100.0f;
    float walkDistMax = 80.0f;
    float breakTime = 1.0f;
    float probability = 1.0f; // read and copied; no rule uses it

    // A reachable ground point within areaRadius around the position, at a walk distance drawn
    // between the location's cell width and walkDistMax, for those class bits. False without a
    // location or when no point is found.
    bool PickPoint(const Vector3& position, Location* location, std::uint32_t classBits, Vector3* out) const;
    // RandomFloat(0, 1) <= probability.
    bool Roll() const;
    void CopyFrom(const AiWalkArea& other) { *this = other; }
    // Reads the sub-lists areaRadius, walkDistMax, breakTime, probability of the list the cursor
    // walks; other sub-lists and leaves are ignored.
    void Read(ParconCursor& cursor);
};

// A running possession: the enemy classes before it and the time left.
struct AiPossession {
    std::uint32_t savedEnemyClasses = 0;
    float timeLeft = 0.0f;
};

// A noise to walk away from once the delay has run out.
struct AiHeardPoint {
    Vector3 position;
    float delay = 0.0f;
};

// The class bit of a type name of the "enemy" keyword (any letter case): MISSILE 0x2000, HERO
// 0x1000, NPC 0x800, ENEMY 0x400, ACTOR 0x200, MOVINGOBJECT 0x100, MINE 0x80, CHEST 0x40,
// TO_DESTROY 0x20, HI_TECH 0x10, ARMOUR 8, WEAPON 4, ITEM 2, OBJECT3D 1; 0 for any other name.
std::uint32_t AiEnemyClassBit(const char* name);

// The switch of the script function AiWalking: whether AIs wander in their walk areas (on by
// default).
bool AiWalkingEnabled();
void SetAiWalkingEnabled(bool on);

class ActorAi : public WalkingPathOwner {
public:
    static constexpr std::int32_t kModeNormal = 1;
    static constexpr std::int32_t kModeWalking = 2;
    static constexpr std::int32_t kModeAttack = 4;
    static constexpr std::int32_t kModeChase = 8;
    static constexpr std::int32_t kModeRetreat = 0x12;

    ActorAi();
    ~ActorAi() override;
    ActorAi(const ActorAi&) = delete;
    ActorAi& operator=(const ActorAi&) = delete;

    // ---------------------------------------------------------------- per frame
    // Every frame (also while the AI does not think): miss memory, hologram pause, possession,
    // heard point.
    virtual void TickTimers(float frameTime);
    // Gathers frame time (twice as fast while a missed target is remembered) and thinks when the
    // think interval is reached.
    virtual void Update(float frameTime);
    // One think step over the elapsed time: enemy search, wandering, walking paths, or the stop
    // of an actor too long out of view.
    virtual void Think(float elapsed);

    // ---------------------------------------------------------------- definition
    // Reads the AI definition file (a missing file is the parser's fatal error), then Reset.
    virtual bool Load(const char* file);
    // One keyword list of the definition (the cursor on its name); false for other keywords.
    virtual bool ReadKeyword(ParconCursor& cursor);
    // Ends a possession, forgets the heard point, accumulator 0, mode 1.
    virtual void Reset();

    // ---------------------------------------------------------------- pacing (combat)
    // A blow or missile of the owner missed the object: remembered for a while; the pause
    // shrinks to a fifth.
    virtual void OnMiss(std::int32_t objectId);
    bool HasNoMiss() const { return missedTargetId == 0; }
    // The delay before a strike (mode 4, idle time and pause 0).
    float TakeAttackDelay();
    // At every attack start: mode 4, idle time 0, the pause after the attack.
    void AttackDone();
    bool IsReady(const GameObject* target) const;
    void Resume();
    void SetIdleMode() { mode = kModeNormal; }
    void StartChase();
    // One frame of approaching a target not yet in reach; gives up after timeLeaveTarget.
    void ChaseStep();
    // No path to an actor the owner wanted to attack: while provoked the owner backs away.
    void OnUnreachable(GameObject* target);
    // The owner was hit or parried a blow: it turns on the attacker.
    void CounterAttack(GameObject* attacker);
    // The owner went idle.
    void OnOwnerIdle();
    void OnOwnerDeath();

    // The nearest enemy (straight-line distance, the lowest id of equals) among the objects of
    // the enemy classes in the cube of half side hearDist around the owner: not the owner, not
    // nearly invisible ones unless the owner resists hi-tech, no holograms while the hologram
    // pause runs or when the owner resists hi-tech. Null without an owner in a location.
    GameObject* FindEnemy() const;

    // ---------------------------------------------------------------- noises, possession
    // A disturbance at the point: the owner stops, waits, then moves away from it. Nothing for a
    // dead owner.
    void OnHeard(const Vector3& point, float slowness);
    void Possess(float duration, std::uint32_t enemyClasses);
    void EndPossession();
    // Walks the owner to a ground point on the side away from the point (within a distance when
    // given, else within the walk area).
    bool WalkToward(const Vector3& point, std::optional<float> distance);

    // ---------------------------------------------------------------- walking path
    // The path (created when missing), its edit state cleared.
    WalkingPath* EditWalkingPath();
    // Ends the location editor's editing of the path and deletes it.
    void ClearWalkingPath();
    WalkingPath* GetWalkingPath() const { return walkingPath.get(); }

    // ---------------------------------------------------------------- copies and state
    void CopyFrom(const ActorAi& other);
    std::unique_ptr<ActorAi> Clone() const;
    // " (ai" ... " )" with the walking path; nothing without one.
    void WriteState(std::string& out) const;
    // The entries of the "ai" state list (the cursor on its name): "walkingPath" is read into
    // the path (created when missing); others are ignored.
    void ReadState(ParconCursor& cursor);

    // ---------------------------------------------------------------- WalkingPathOwner
    Location* PathLocation() override;
    std::int32_t ActorScriptId() override;
    // An actor with something to say (talk topics) stands still: it runs no AI.
    const char* WhyPathNotWalked() override;

    // ---------------------------------------------------------------- fields
    // What TickTimers and Update read every frame comes first: one cache line of the AI for a
    // frame in which it does not think.
    std::int32_t missedTargetId = 0;
    float hologramPause = 0.0f;
    float accumulator = 0.0f;
    float thinkInterval = 0.2f;
    std::unique_ptr<AiPossession> possession;
    std::unique_ptr<AiHeardPoint> heardPoint;
    float missMemory = 0.0f;
    float updateTime = 0.2f;
    std::int32_t mode = kModeNormal;
    float breakAfterAttack = 0.0f;
    float pause = 0.0f;
    float timeStopOutOfScreen = 3.0f;
    float timeLeaveTarget = 6.0f;
    float chaseTime = 0.0f;
    float idleTime = 1000.0f;
    bool updateOutOfScreen = false;
    float hearDist = 200.0f;
    std::uint32_t enemyClasses = 0;
    float breakAfterMiss = 2.0f;
    Actor* owner = nullptr;
    std::unique_ptr<WalkingPath> walkingPath;
    float walkCooldown = 0.0f;
    std::unique_ptr<AiWalkArea> walkArea;
    bool provoked = false;

private:
    void NewThinkInterval();
    // The owner attacks the target, walking to it.
    void OrderAttack(GameObject& target);
    bool OwnerFree() const;
};
