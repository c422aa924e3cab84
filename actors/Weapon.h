// `Weapon`: the item an actor fights with (type string "Weapon", class bit 0x4 beside the item's).
// It holds the ranges and speed of the attack, the damage range, the energy a shot uses, its
// energy kind (actors/ItemVocabulary.h), the missiles it fires and the bones its blade trail and
// missiles start from. The actor reads these when it attacks.
//
// Missiles are prototypes the actor copies per shot: a default one ("missile") and one per energy
// kind ("missileEn1".."missileEn3"), made by the game-object factory without a registry. The
// weapon owns all of them; `missile` is the one fired now: the default, or the missile of the
// current energy kind once SetEnergyType chose it. A keyword given twice replaces (and frees) the
// earlier missile.
//
// Energy kind ("energyType") is known only by its whole name; anything else leaves no kind.
// "roundOfShots" n [time [factor]]: n shots per volley, time / n between shots, the energy read
// ("requireEnergy") being that of the volley until the load divides it per shot.
#pragma once

#include <cstdint>
#include <memory>

#include "actors/Item.h"

class CalBone;

class Weapon : public Item {
public:
    static constexpr std::uint32_t kClassBit = 0x4;

    Weapon();
    ~Weapon() override;

    void Free() override;
    std::unique_ptr<WorldObject> Clone() const override;
    void CopyFrom(const WorldObject& other) override;
    bool Load(const char* file, bool nameOnly) override;
    const char* GetClassName() const override { return "Weapon"; }
    bool ReadKeyword(ParconCursor& record) override;
    void AfterLoad() override;
    ScriptMethod* FindScriptMethod(const char* name) override;
    std::uint32_t GetClassBit() const override { return kClassBit; }
    void SetLocation(Location* location) override;

    void ApplyGenerated(const GeneratedItem& record) override;
    // The damage line ("|" before it when text is not empty), then the durability line.
    std::string& GetInfoText(std::string& text) const override;
    void GetState(ItemParams& record) const override;
    void SetState(const ItemParams& record) override;

    // For en1, en2 or en3: the kind's missile (when there is one) becomes the one fired and the
    // kind is kept; true. Any other code: false, nothing changed.
    bool SetEnergyType(std::uint32_t code);

    GameObject* Missile() const { return missile; }
    GameObject* DefaultMissile() const { return defaultMissile.get(); }
    GameObject* KindMissile(int index) const { return index >= 0 && index < 3 ? kindMissiles[index].get() : nullptr; }

    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    static void InstallScriptMethods();

    CalBone* blade0Bone = nullptr;
    CalBone* blade1Bone = nullptr;
    float attackRange = 0.0f;
    float attackRangeMax = 0.0f;
    float bestAttackDist = 0.0f;
    float speedFactor = 1.0f;
    float speedRange[2] = {0.0f, 0.0f};
    float damageMin = 0.0f;
    float damageMax = 0.0f;
    bool isRanged = false;
    float requireEnergy = 0.0f;
    CalBone* fire0Bone = nullptr;
    std::int32_t roundOfShots = 0;
    float shotInterval = 0.0f;
    float shotFactor = 0.0f;
    std::uint32_t energyType = 0;

private:
    void FreeMissiles();
    void FindBones();

    GameObject* missile = nullptr; // one of the owned missiles below, or null
    std::unique_ptr<GameObject> defaultMissile;
    std::unique_ptr<GameObject> kindMissiles[3];
};

// The weapon families of the hero's formulas, the enemy scaling and the hologram's return blow.
namespace weaponfamily {
inline constexpr int kNone = 0;
inline constexpr int kHit = 1;
inline constexpr int kThrown = 2;
inline constexpr int kEnergy = 3;
} // namespace weaponfamily

// The family of an actor's current weapon: none for no weapon or the standard weapon; energy for
// a weapon with an energy kind, whatever its type bits say; thrown for a ranged weapon (a throw or
// energy type) without a kind; else hit. An item that is no Weapon fights hand to hand: hit.
int WeaponFamilyOf(const GameObject* weapon, const GameObject* standardWeapon);
