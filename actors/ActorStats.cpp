// The actor's life, energy, characteristics and the statistics derived from them.
#include "actors/Actor.h"

#include <algorithm>

#include "core/script/MethodRegistry.h"

void Actor::SetHp(float value) { hp = std::clamp(value, 0.0f, lifeMax); }

void Actor::SetEnergy(float value) { energy = std::clamp(value, 0.0f, energyMax); }

bool Actor::AddCharacteristic(int index, int n)
{
    if (index < 0 || index >= characteristic::kCount) return false;
    baseCharacteristics[index] += n;
    statsChanged = true;
    return true;
}

std::int32_t Actor::GetCharacteristic(int index) const
{
    return index >= 0 && index < characteristic::kCount ? baseCharacteristics[index] : 0;
}

float Actor::GetResist(int kind) const { return kind >= 0 && kind < 3 ? resistances[kind] : 0.0f; }

void Actor::RecomputeHpMax()
{
    const float old = lifeMax;
    lifeMax = ComputeHpMax(true) + equipmentBonus.life;
    if (old > 0.0f) hp = hp * lifeMax / old;
    hp = std::clamp(hp, 0.0f, lifeMax);
}

void Actor::RecomputeEnergyMax()
{
    const float old = energyMax;
    energyMax = ComputeEnergyMax(true) + equipmentBonus.energy;
    if (old > 0.0f) energy = energy * energyMax / old;
    energy = std::clamp(energy, 0.0f, energyMax);
}

void Actor::RecomputeResist(int kind)
{
    for (int i = 0; i < 3; ++i)
        if (kind < 0 || kind == i) resistances[i] = baseResistances[i] + equipmentBonus.resist[i];
}

void Actor::RecomputeStats()
{
    statsChanged = false;
    RecomputeHpMax();
    RecomputeEnergyMax();
    RecomputeFightSkill();
    RecomputeStaminaMax();
    RecomputeDamageBonus();
    RecomputeArmour();
    RecomputeResist(-1);
}

void Actor::ComputeEquipmentBonuses() { equipmentBonus = EquipmentBonus(); }

void Actor::ClearCommandQueue() {}
void Actor::RunCommandQueue() {}

namespace {
ScriptClassMethods* actorMethods = nullptr;
}

void Actor::RegisterScriptMethods(ScriptMethodRegistry& registry)
{
    actorMethods = registry.BeginClass();
    actorMethods->className = "Actor";
    ScriptMethodRegistry::SortClass(actorMethods);
}

void Actor::InstallScriptMethods() { ScriptMethodRegistry::SetRegistrar(ScriptClassId::Actor, RegisterScriptMethods); }

ScriptClassMethods* Actor::ScriptMethods() { return actorMethods; }

ScriptMethod* Actor::FindScriptMethod(const char* name)
{
    if (actorMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(actorMethods, name)) return m;
    return MovingObject::FindScriptMethod(name);
}

void Actor::OnAddedToLocation() { MovingObject::OnAddedToLocation(); }

void Actor::OnRemovedFromLocation() { MovingObject::OnRemovedFromLocation(); }
