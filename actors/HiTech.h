// `HiTech`: the hi-tech item (type string "HiTech", class bit 0x10 beside the item's) that
// carries one ability (actors/HiTechAbility.h), read inline from its file under "hiTechObject".
//
// Its level is also its maximum number of usages (1..kMaxLevel) and scales the ability's charge
// cost per usage and running energy per second from their minimum at level 1 to their maximum
// at level 10 (levels above extrapolate). The usage counter shows as "%d/%d" on the item's icons;
// a recharge costs the missing usages. An item read from its definition (or copied) is at level 1
// with that level's cost and energy; generation, a saved state or a script set another.
//
// The item relays between the hero and the ability: the hero starts and stops the ability through
// it, and the ability's start and stop come back through it to the hero's running list. An item
// that leaves its holder is stopped (the ability's change to the world undone), taken out of a
// hero's running list and deselected, so neither the hero nor the world keeps what it did.
//
// Ownership: the item owns its ability; its holder and registry own the item. Icons belong to
// the GUI: without one the item keeps its usage text for it (usageText, usageColour).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "actors/Item.h"

class HiTechAbility;

class HiTech : public Item {
public:
    static constexpr std::uint32_t kClassBit = 0x10;
    static constexpr std::int32_t kMaxLevel = 1000;
    static constexpr std::uint32_t kUsedUpColour = 0xE0FF5555u;
    static constexpr std::uint32_t kUsageColour = 0xB0FFF8CCu;

    HiTech();
    ~HiTech() override;

    // ---------------------------------------------------------------- life cycle
    void Free() override;
    // A copy with its ability's definition, at level 1 with 1 of 1 usages until its level or
    // state is set. The caller registers it.
    std::unique_ptr<WorldObject> Clone() const override;
    void CopyFrom(const WorldObject& other) override;
    bool Load(const char* file, bool nameOnly) override;
    const char* GetClassName() const override { return "HiTech"; }
    bool ReadKeyword(ParconCursor& record) override;
    ScriptMethod* FindScriptMethod(const char* name) override;
    std::uint32_t GetClassBit() const override { return kClassBit; }
    void OnLeavingHolder() override;

    // ---------------------------------------------------------------- item operations
    void ApplyGenerated(const GeneratedItem& record) override;
    // The usages line, the running-energy line (when it costs any), then the item's lines.
    std::string& GetInfoText(std::string& text) const override;
    std::int32_t GetPrice() const override;
    std::int32_t GetSellPrice() const override;
    void GetState(ItemParams& record) const override;
    void SetState(const ItemParams& record) override;

    // ---------------------------------------------------------------- hero notifications
    virtual void OnSelect() {}
    virtual void OnDeselect() {}
    virtual void OnStarted() { running = true; }
    virtual void OnStopped() { running = false; }

    // ---------------------------------------------------------------- level and usages
    // Clamped to 1..kMaxLevel; usages left fall to the level; cost and energy follow.
    void SetLevel(std::int32_t level);
    void SetUsagesLeft(std::int32_t n);
    // The missing usages times the cost of one (0 at a level of 0 or less).
    std::int32_t GetRechargeCost() const;
    void UpdateUsageText();

    // ---------------------------------------------------------------- the ability
    // groundPicked: the use was given a picked ground point.
    bool CanStartAbility(const Vector3& point, bool groundPicked, Object3D* target, Item* other);
    bool StartAbility(const Vector3& point, bool groundPicked, Object3D* target, Item* other);
    void StopAbility(bool withEffects);
    void OnAbilityStarted();
    void OnAbilityStopped();
    bool IsAbilityIdle() const;
    bool StopsOnReuse() const;
    float EnergyCost(float dt) const { return dt * energyPerSecond; }
    bool TickAbility(float dt);
    float FilterDamage(float damage, std::uint32_t energyKind);
    // Less than about five seconds of running left at the current time scale, or the
    // ability's own low mark.
    bool IsEnergyLow(float energy, float energyMaximum) const;
    HiTechAbility* Ability() const { return ability.get(); }

    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    static void InstallScriptMethods();

    // ---------------------------------------------------------------- fields
    std::unique_ptr<HiTechAbility> ability;
    std::int32_t usagesLeft = 1;
    std::int32_t maxUsages = 1;
    std::int32_t chargeCostPerUsage = 0;
    float energyPerSecond = 0.0f;
    // What the icons show: "left/maximum" and its colour.
    std::string usageText;
    std::uint32_t usageColour = kUsageColour;
    // Between OnStarted and OnStopped (the item's place shows it running).
    bool running = false;

private:
    // Stops the ability without its stop effects (undoing what it did) and takes the item out of
    // a hero holder's running list.
    void StopAndUnlist();
    void DeleteAbility();
};
