// `Chest`: a container that is broken open (type string "Chest", class bit 0x40, factory class
// "chest"). A destroyable object with an idle animation, a hit reaction and a death animation; its
// contents are the destroyable's item on death ("itemOnDie", "items"), dropped next to it when it
// breaks. Breaking plays one of two effect lists: "fxDieFull" when an item is inside, else
// "fxDieEmpty". Once "die" has played it fades out over "timeRemoveAfterDie" seconds (0.5 unless
// the definition says otherwise; 0 keeps the broken chest) and is removed.
//
// Ownership: the chest owns the names of its two effect lists, each holding one reference in the
// effect cache while the chest is loaded; the effects spawned belong to the location's effect
// list. The location's registry owns the chest.
//
// Failures: an effect name the cache cannot load is left out of its list; a chest without a
// model never plays idle, hit or die and starts its fade at once when it breaks; outside a
// location it breaks without effects.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "objects/ToDestroy.h"

class Chest : public ToDestroy {
public:
    static constexpr std::uint32_t kClassBit = 0x40;

    Chest();
    ~Chest() override;

    void Free() override;
    void Update() override;
    std::unique_ptr<WorldObject> Clone() const override;
    void CopyFrom(const WorldObject& other) override;
    void AfterLoad() override;
    const char* GetClassName() const override { return "Chest"; }
    std::uint32_t GetClassBit() const override { return kClassBit; }
    bool ReadKeyword(ParconCursor& record) override;
    ScriptMethod* FindScriptMethod(const char* name) override;
    void Animate() override;
    bool OnHit(float attackerSkill) override;
    void Die() override;

    // The chest's method table (it adds none to those of ToDestroy).
    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    static void InstallScriptMethods();

    std::vector<std::string> fxDieEmpty;
    std::vector<std::string> fxDieFull;
    bool hasIdle = false;

private:
    void ReleaseEffectLists();
    // Whether the model plays an animation in slot 0 (false without a model).
    bool ModelAnimating() const;
};
