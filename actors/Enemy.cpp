/*
 * Adds to Actor what makes a character hostile: factors read from the definition, blows weighed by
 * difficulty, experience weighed by the fight factor, and a life bar drawn on demand. The flag
 * propertiesApplied links the object to the scaling of its statistics: a fresh copy clears it, a
 * restored enemy sets it. Restoring also has to give the energy weapon its resistance again, after
 * the actor has its equipment back.
 */
#include "actors/Enemy.h"

#include <cstring>

#include "actors/Hero.h"
#include "actors/Item.h"
#include "actors/ItemLink.h"
#include "actors/ItemVocabulary.h"
#include "core/base/Keyboard.h"
#include "core/engine/GameFlowPort.h"
#include "core/script/MethodRegistry.h"
#include "core/text/Parcon.h"
#include "location/Location.h"
#include "objects/GameObjectFactory.h"

namespace {
ScriptClassMethods* enemyMethods = nullptr;
} // namespace

Enemy::Enemy() { typeMask |= kClassBit; }

Enemy::~Enemy() = default;

void Enemy::Free() { Actor::Free(); }

std::unique_ptr<WorldObject> Enemy::Clone() const
{
    auto copy = std::make_unique<Enemy>();
    copy->CopyFrom(*this);
    return copy;
}

void Enemy::CopyFrom(const WorldObject& other)
{
    Actor::CopyFrom(other);
    if (const auto* o = dynamic_cast<const Enemy*>(&other)) {
        fightFactor = o->fightFactor;
        hpFactor = o->hpFactor;
        damageFactor = o->damageFactor;
        once = o->once;
    }
    // A copy is scaled afresh by the next scaling pass.
    propertiesApplied = false;
}

bool Enemy::Load(const char* file, bool nameOnly)
{
    Free();
    return Actor::Load(file, nameOnly);
}

bool Enemy::ReadKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (key && std::strcmp(key, "charFactors") == 0) {
        fightFactor = record.NextFloat();
        hpFactor = record.NextFloat();
        damageFactor = record.NextFloat();
        // The flag in the definition is inverted: 0 sets once to 1, any other number sets it to 0.
        // The four values are read by position, so their order in the record matters.
        once = record.NextInt() == 0 ? 1 : 0;
        return true;
    }
    return Actor::ReadKeyword(record);
}

ScriptMethod* Enemy::FindScriptMethod(const char* name)
{
    if (enemyMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(enemyMethods, name)) return m;
    return Actor::FindScriptMethod(name);
}

void Enemy::RestoreState(const GameObjectState& record)
{
    // Comes first because ApplyWeaponResist reads the weapon, which must be the restored one.
    Actor::RestoreState(record);
    // The restored statistics count as scaled already; leaving the flag clear would invite a
    // second scaling on top of the first.
    propertiesApplied = true;
    ApplyWeaponResist();
}

void Enemy::ApplyWeaponResist()
{
    // The resistance an energy weapon gives its enemy is not part of the item's saved state: it
    // is set again, so the enemy resists its own energy kind up to the rules' maximum.
    if (!weapon) return;
    Item* item = itemlink::ItemOf(*weapon);
    const int kind = EnergyKindIndex(itemlink::EnergyKind(*weapon));
    // A negative kind means the weapon deals no energy damage, so its property stays as it was.
    if (!item || kind < 0) return;
    // The kind counts from 0 and is added to the first resist property, so kind 2 selects kResist1
    // + 2.
    item->propertyIndex = itemprop::kResist1 + kind;
    item->propertyValue = ports::GameFlow().RuleValue("maxResist", 75.0f);
    equipmentChanged = true;
}

// A base value of 100 with a fight factor of 1.5 pays 150; Hero::OnVictimKilled reads the result.
float Enemy::GetExpValue() const { return Actor::GetExpValue() * fightFactor; }

float Enemy::ComputeDamage()
{
    const float damage = Actor::ComputeDamage();
    // A blow of 50 becomes 40 at level 1 and 70 at level 3; at any other level it stays 50.
    switch (GameDifficulty()) {
    case 1: return damage * 0.8f;
    case 3: return damage * 1.4f;
    default: return damage;
    }
}

float Enemy::LifeBarOpacity(bool alive, bool altHeld, bool underCursor, bool fightingHero)
{
    return alive && (altHeld || underCursor || fightingHero) ? 1.0f : 0.0f;
}

bool Enemy::FightsWith(const Actor& hero) const
{
    // An actor without an id (not in a registry) is nobody's target.
    const auto targets = [](const Actor& striker, const Actor& struck) {
        if (struck.scriptId < 0) return false;
        return (striker.goTarget.type == ActorTarget::kAttack && striker.goTarget.objectId == struck.scriptId) ||
               striker.nextTargetId == struck.scriptId;
    };
    // Both directions are tested, so one side attacking is enough. The address test keeps an enemy
    // from counting as its own opponent.
    return &hero != this && (targets(hero, *this) || targets(*this, hero));
}

void Enemy::RenderOverlay()
{
    Actor::RenderOverlay();
    // Without a location there is neither a picked object nor a hero to compare with, so only the
    // Alt key can bring up the bar.
    Location* location = GetLocation();
    const bool underCursor = location && location->lists.pickedObject3D == this;
    const auto* hero = location ? dynamic_cast<const Actor*>(location->CameraTargetActor()) : nullptr;
    const float opacity =
        LifeBarOpacity(!IsDead(), keyboard.IsDown(Keyboard::kAlt), underCursor, hero && FightsWith(*hero));
    if (opacity > 0.0f) DrawHealthBar(kLifeBarColour, opacity);
}

void Enemy::RegisterScriptMethods(ScriptMethodRegistry& registry)
{
    enemyMethods = registry.BeginClass();
    enemyMethods->className = "Enemy";
    enemyMethods->base = Actor::ScriptMethods();
}

void Enemy::InstallScriptMethods() { ScriptMethodRegistry::SetRegistrar(ScriptClassId::Enemy, RegisterScriptMethods); }

void Enemy::Install()
{
    InstallScriptMethods();
    SetGameObjectMaker("enemy", [] { return std::unique_ptr<GameObject>(std::make_unique<Enemy>()); });
}
