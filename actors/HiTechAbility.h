// `HiTechAbility`: the ability a hi-tech item carries, the base of the eleven kinds
// (actors/HiTechAbilityKinds.h). It holds what every kind shares: the running-energy and
// charge-cost ranges the item's level interpolates, the delay between a start and the run, the
// kinds stopped when this one starts, seven effect lists, the data of the current use and the
// state machine the hero's per-frame tick drives.
//
// States: 0 idle, 1 waiting for the starting delay, 2 running, 3 finished (the next tick answers
// false and the hero stops the item). Start goes to 1, or runs at once (2 or 3); Stop goes back to
// 0 and tells the item, which tells a hero holder to unlist it.
//
// Ownership: the item (HiTech) owns its ability and sets `owner`; the ability never deletes its
// owner. The holder is the actor that holds the owner item; almost everything does nothing or
// answers false without an owner or a holder. The target and the other item of a use are held as
// object ids, so a delayed run finds them again or gets null when they went away.
//
// Definitions: the "hiTechObject" list of an item's file: the kind name (required), then one
// keyword list per value (Read). A missing required value raises the definition format's error.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Matrix.h"
#include "fx/FxRef.h"

class Actor;
class GameObject;
class HiTech;
class Item;
class Object3D;
class ParconCursor;

namespace hitech {
// The kind bits (also the bits of a stop-on-start mask).
inline constexpr std::uint32_t kHologram = 0x1;
inline constexpr std::uint32_t kShield = 0x2;
inline constexpr std::uint32_t kInvisible = 0x4;
inline constexpr std::uint32_t kTeleport = 0x8;
inline constexpr std::uint32_t kPortal = 0x10;
inline constexpr std::uint32_t kHeal = 0x20;
inline constexpr std::uint32_t kFlash = 0x40;
inline constexpr std::uint32_t kBulletTime = 0x80;
inline constexpr std::uint32_t kPossession = 0x100;
inline constexpr std::uint32_t kFreeze = 0x200;
inline constexpr std::uint32_t kScanerItem = 0x400;
inline constexpr std::uint32_t kScanerEnemy = 0x800; // named, but makes no ability

// The game time scale while BULLET_TIME runs (the frame loop's timeScale).
inline constexpr double kBulletTimeScale = 0.3;
} // namespace hitech

class HiTechAbility {
public:
    enum State : std::int32_t { kIdle = 0, kWaiting = 1, kRunning = 2, kFinished = 3 };
    using FxList = std::vector<std::unique_ptr<FxRef>>;

    HiTechAbility() = default;
    virtual ~HiTechAbility();
    HiTechAbility(const HiTechAbility&) = delete;
    HiTechAbility& operator=(const HiTechAbility&) = delete;

    // ---------------------------------------------------------------- the kinds
    // A new ability of the kind (case-insensitive); null for SCANER_ENEMY and unknown names.
    static std::unique_ptr<HiTechAbility> CreateByName(const char* name);
    // The kind's bit (case-insensitive), SCANER_ENEMY included; 0 for any other name.
    static std::uint32_t BitForName(const char* name);
    // Reads a "hiTechObject" list (the cursor at its keyword): the kind name, then each element
    // that is a list as one keyword. Null when the name makes no ability (the rest is not read).
    static std::unique_ptr<HiTechAbility> Read(ParconCursor& record);

    // ---------------------------------------------------------------- overridable steps
    virtual std::unique_ptr<HiTechAbility> Clone() const = 0;
    // The definition: kind bit, ranges, effect lists (each entry copied), delay and mask; not
    // the state, owner, timer, use data or stopsOnReuse.
    virtual void CopyFrom(const HiTechAbility& other);
    // Empties the seven effect lists.
    void Clear();
    // One keyword list (the cursor at its name); false for a keyword the kind does not know.
    virtual bool ReadKeyword(ParconCursor& record);
    virtual bool CanStart(const Vector3& position, bool groundPicked, Object3D* target, Item* other);
    virtual bool Start(const Vector3& position, bool groundPicked, Object3D* target, Item* other);
    // Spawns the run effects; false (a base ability finishes at once).
    virtual bool Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other);
    // A saved game brings the ability back running, without effects.
    virtual void ForceRunning();
    virtual void Stop(bool withEffects);
    // One frame of a running ability; false ends it.
    virtual bool Update(float dt);
    // The damage left after the ability took its part (energy kind: the weapon's code).
    virtual float FilterDamage(float damage, std::uint32_t energyKind);
    // The item's level as t: 0 at level 1, 1 at level 10 (more above).
    virtual void SetLevel(float t);
    // Whether the holder's energy is low for this ability.
    virtual bool IsLow(float energy, float energyMaximum) const;

    // ---------------------------------------------------------------- the state machine
    // Once per frame while the item is in the running list; false: finished, stop the item.
    bool Tick(float dt);
    // Spawns every entry at the position raised by its height, direction (0, 1, 0), in the active
    // location; attached to the object when given. Nothing without an active location.
    static void SpawnFxList(const FxList& list, const Vector3& position, Object3D* attachTo);

    // The actor holding the owner item; null without an owner or a holder.
    Actor* Holder() const;

    // ---------------------------------------------------------------- fields
    std::uint32_t kindBit = 0;
    std::int32_t state = kIdle;
    HiTech* owner = nullptr;
    float chargeCostMin = 0.0f, chargeCostMax = 0.0f;
    float requireEnergyMin = 0.0f, requireEnergyMax = 0.0f;
    float elapsed = 0.0f;
    float startingTime = 0.0f;
    FxList fxStart, fxStartHero, fxRun, fxRunHero, fxStop, fxStopHero, fxRunObj;
    Vector3 startPosition;
    // Whether the start was given a picked ground point.
    bool startParam = false;
    std::int32_t targetId = -1;
    std::int32_t otherId = -1;
    std::uint32_t stopOnStartMask = 0;
    bool stopsOnReuse = true;

protected:
    // The range rule of the definitions: a required first number; the second is the next value,
    // 0 when a list stands in its place, the first again when nothing follows.
    static void ReadRange(ParconCursor& record, float& minimum, float& maximum);
};

// The value rounded to a whole number, an exact half going down (stays a double).
double RoundTiesDown(double x);
