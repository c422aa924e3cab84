// `Enemy`: the hostile character (type string "Enemy", class bit 0x400). An Actor whose statistics
// the game scales to the hero's progress; the enemy carries the factors that weigh that scaling
// ("charFactors": fight, hp, damage, and whether its record is made once), remembers that it was
// scaled, deals its blows scaled by the difficulty (x0.8 at level 1, x1.4 at level 3) and pays
// experience weighed by its fight factor. Until the game scales enemies, an enemy keeps the
// statistics of its definition.
#pragma once

#include <cstdint>

#include "actors/Actor.h"

class Enemy : public Actor {
public:
    static constexpr std::uint32_t kClassBit = 0x400;
    // The life bar's colour and opacities (both Alt held and under the cursor: full).
    static constexpr std::uint32_t kLifeBarColour = 0xEEDD99;

    Enemy();
    ~Enemy() override;

    void Free() override;
    std::unique_ptr<WorldObject> Clone() const override;
    // The Actor copy and the three factors; the copy counts as not scaled.
    void CopyFrom(const WorldObject& other) override;
    bool Load(const char* file, bool nameOnly) override;
    const char* GetClassName() const override { return "Enemy"; }
    std::uint32_t GetClassBit() const override { return kClassBit; }
    // "charFactors" fight hp damage onceFlag; else the Actor's.
    bool ReadKeyword(ParconCursor& record) override;
    ScriptMethod* FindScriptMethod(const char* name) override;
    // The actor's restore; the enemy counts as scaled and its energy weapon's resistance is set.
    void RestoreState(const GameObjectState& record) override;
    // An equipped energy weapon (en1..en3) gets the RESIST property of its kind at the rules'
    // "maxResist" (75); other weapons and none: nothing.
    void ApplyWeaponResist();
    float GetExpValue() const override;
    // The Actor's damage, x0.8 at difficulty 1 and x1.4 at difficulty 3.
    float ComputeDamage() override;
    // The life bar's opacity this frame: 0 (none) for a dead enemy, or when the Alt key is not
    // held, the enemy is not under the cursor and it is not in a fight with the hero; else 1.0,
    // the bar drawn whole so that it reads over any ground.
    static float LifeBarOpacity(bool alive, bool altHeld, bool underCursor, bool fightingHero);
    // Whether the enemy and the hero fight: either has the other as its target to strike, now or
    // next.
    bool FightsWith(const Actor& hero) const;
    void RenderOverlay() override;

    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    static void InstallScriptMethods();
    // The script methods' registrar and the factory's maker of "enemy".
    static void Install();

    bool propertiesApplied = false;
    float fightFactor = 1.0f;
    float hpFactor = 1.0f;
    float damageFactor = 1.0f;
    std::int32_t once = 1;
};
