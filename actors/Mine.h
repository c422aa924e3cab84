// `Mine`: a trap placed in a location (type string "Mine", class bit 0x80, factory class "mine").
// While armed it looks a few times a second for objects of its detect classes within its hearing
// distance (measured over the ground: height does not count). One that comes close sets it off:
// "attack" plays and, when it ends, the mine dies and explodes. The explosion launches the mine's
// missiles from bones of its model toward random points ahead of each bone, hurts the objects of
// its target classes within its attack range by a damage that falls off linearly with the distance
// (the full maximum at the mine, nothing at the range), spawns its explosion effects, hides its
// charge model and can remove the mine.
//
// Damage destroys a mine too: an armed mine at 0 life plays "attack_fast" and explodes when it
// ends (at once without that animation); a mine already set off spawns its damage effects and
// explodes at once. A mine explodes once.
//
// Damage range: the game's level scaling sets it per location from "damageFactor"
// (ScaleMineDamage), unless the range came from a saved state.
//
// "updateTime" is read (it must carry its value) and ignored: the detection period is drawn at
// construction (0.4 to 0.6 s), which keeps mines of one location from all looking in the same
// frame; the value does not change the missiles' range.
//
// Ownership: the mine owns its charge model (held by its attached-model record once attached),
// its missile prototypes until they are launched (then the location's registry owns them), and
// its effect entries, each holding one effect-cache reference while set.
//
// Failures: an effect file that cannot be loaded leaves an entry that spawns nothing; a charge
// with a missing part is not attached; a missile file that makes no missile gives no entry; a
// missile whose bone the model lacks is launched from the mine's position along the mine's heading
// raised 45 degrees. A missing required value is the definition reader's error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "objects/ToDestroy.h"

class Missile;
struct AttachedModel;

// The saved part of a mine: the destroyable's, then (flag 0x200) the damage range and whether
// the charge is shown. Lines after the destroyable's: "(dam 4.0 9.0)" and "(chargeVis 1)".
struct MineState : ToDestroyState {
    static constexpr std::uint32_t kMineFlag = 0x200;
    MineState() { flags |= kMineFlag; }
    float damageMin = 0.0f;
    float damageMax = 0.0f;
    bool chargeShown = true;

    void Write(std::string& out, int indent) const override;
    bool ReadKey(ParconCursor& key) override;
};

// The damage range of a mine scaled to the level value of its location: base = factor x 2.5 x
// level; the range is base x 0.65 to base x 1.35.
struct MineDamageRange {
    float min = 0.0f;
    float max = 0.0f;
};
MineDamageRange ScaledMineDamage(float damageFactor, float level);

class Mine : public ToDestroy {
public:
    static constexpr std::uint32_t kClassBit = 0x80;
    // States of the mine (the destroyable's state word).
    static constexpr std::int32_t kArmed = 1;
    static constexpr std::int32_t kAttacking = 0x10;
    static constexpr std::int32_t kAttackingFast = 0x20;

    // The charge model hung on a bone of the mine's model.
    struct Charge {
        std::string file;                  // its model description file
        std::string mineBone;              // the bone of the mine's model that carries it
        std::string ownBone;               // its own bone fixed to that one
        std::unique_ptr<Cal3DModel> model; // until attached
        AttachedModel* attached = nullptr; // the record holding it on the mine
        bool Complete() const { return (model || attached) && !mineBone.empty() && !ownBone.empty(); }
    };
    // A missile launched at the explosion from a bone of the mine's model.
    struct MineMissile {
        std::unique_ptr<Missile> prototype;
        std::string bone;
    };
    // An effect spawned on the mine: at its bone when set and found, else at the mine's position
    // raised by the height on all three axes.
    struct MineFx {
        MineFx() = default;
        ~MineFx();
        MineFx(const MineFx&) = delete;
        MineFx& operator=(const MineFx&) = delete;
        // Takes a reference on the file; false (the entry stays empty) when it makes no effect.
        bool Set(const std::string& file);
        std::string file; // empty: spawns nothing
        std::optional<std::string> bone;
        float height = 0.0f;
    };

    Mine();
    ~Mine() override;

    void Free() override;
    void Update() override;
    std::unique_ptr<WorldObject> Clone() const override;
    void CopyFrom(const WorldObject& other) override;
    void AfterLoad() override;
    const char* GetClassName() const override { return "Mine"; }
    std::uint32_t GetClassBit() const override { return kClassBit; }
    bool ReadKeyword(ParconCursor& record) override;
    ScriptMethod* FindScriptMethod(const char* name) override;
    void Animate() override;

    std::unique_ptr<GameObjectState> CreateStateRecord() const override;
    void SaveState(GameObjectState& record) const override;
    void RestoreState(const GameObjectState& record) override;

    float TakeDamage(float amount, const Vector3* hitPoint = nullptr, GameObject* attacker = nullptr,
                     std::uint32_t energyKind = 0, float attackerSkill = 0.0f, bool noParry = false) override;
    bool OnHit(float attackerSkill) override;
    void Die() override;

    // The detection step (armed mines only): the first object of a detect class closer than
    // hearDist over the ground sets the mine off.
    void Detect();
    // Sets the mine off; false unless armed.
    bool Attack();
    // The fast explosion of a destroyed mine; false unless armed or attacking.
    bool AttackFast();
    // Missiles, blast, effects and the removal flag.
    void Explode();
    void SpawnFxList(const std::vector<std::unique_ptr<MineFx>>& list);
    // The level scaling's entry: the damage range from damageFactor, unless it was restored from
    // a saved state (false then, nothing changed).
    bool ScaleDamage(float level);
    bool ChargeShown() const;

    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    static void InstallScriptMethods();

    // ---------------------------------------------------------------- fields
    Charge charge;
    std::vector<MineMissile> missiles;
    float hearDist = 45.0f;
    float attackRange = 50.0f;
    float attackMisRange = 120.0f;
    std::uint32_t detectType = 0;
    std::uint32_t targetType = 0;
    float damageMin = 0.0f;
    float damageMax = 0.0f;
    float detectTimer = 0.0f;
    float detectPeriod = 0.5f;
    bool removeOnExplode = false;
    std::vector<std::unique_ptr<MineFx>> fxExplode;
    std::vector<std::unique_ptr<MineFx>> fxDamage;
    bool hasIdle = false;
    bool damageRestored = false;
    float damageFactor = 1.0f;
    std::int32_t triggerId = 0;

private:
    void FreeMineParts();
    void AttachCharge();
    void ReadCharge(ParconCursor& record);
    void ReadMissile(ParconCursor& record);
    static std::unique_ptr<MineFx> ReadFx(ParconCursor& record);
    bool ModelAnimating() const;
    void LaunchMissile(MineMissile& entry);
    // Where a missile leaves the mine: its bone's world position and direction, or the fallback.
    void LaunchPoint(const std::string& bone, Vector3& from, Vector3& along) const;
    void Blast();
    GameObject* Trigger() const;
};
