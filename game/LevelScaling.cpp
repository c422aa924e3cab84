/*
 * Gives the enemies of a location their hit points, damage and fight skill according to how far
 * the hero has come. A pass computes one set of bases from the hero's formulas, then walks the
 * location's objects and multiplies the bases by each enemy's own factors. The results are held in
 * one record per enemy file, so enemies of the same file share their numbers within a pass.
 * Records of the running pass wait in a pending list; at its end those marked once move to the
 * kept list, which later passes read first, and the rest are freed. Both lists are sorted by file
 * name without regard to case, which the binary searches rely on.
 */
#include "game/LevelScaling.h"

#include <algorithm>
#include <cmath>

#include "actors/Enemy.h"
#include "actors/Hero.h"
#include "actors/ItemVocabulary.h"
#include "actors/Mine.h"
#include "actors/Weapon.h"
#include "core/io/TextUtil.h"
#include "core/math/Random.h"
#include "game/Game.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"
#include "scene/ActorsPort.h"

namespace {

bool FileLess(const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; }

// One of the three energy kinds, drawn anew for every record that enters a pass.
std::uint32_t DrawEnergyKind() { return EnergyKindOfIndex(RandomInt(1, 3) - 1); }

} // namespace

// ---------------------------------------------------------------- EnemyProp

std::unique_ptr<EnemyProp> EnemyProp::Clone() const
{
    auto copy = std::make_unique<EnemyProp>();
    copy->CopyFrom(*this);
    return copy;
}

void EnemyProp::CopyFrom(const EnemyProp& other)
{
    if (this == &other) return;
    *this = other;
}

void EnemyProp::SetName(const char* name) { file = name ? name : ""; }

// Works from the record's values, never from the enemy's current ones, so one record can be
// applied to many enemies without its factors piling up.
void EnemyProp::ApplyTo(Enemy& enemy) const
{
    enemy.SetMaxHp(hp);
    enemy.fightSkill = fight;
    if (!enemy.weapon) {
        // Without a weapon both bounds become the middle of the range: 30 to 50 gives a fixed 40.
        const float unarmed = (damageMin + damageMax) / 2.0f;
        enemy.damageMin = unarmed;
        enemy.damageMax = unarmed;
        return;
    }
    auto* weapon = dynamic_cast<Weapon*>(enemy.weapon);
    if (!weapon) return;
    weapon->damageMin = damageMin;
    weapon->damageMax = damageMax;
    // A weapon without an energy kind keeps the plain damage; the kind drawn for the record is
    // then ignored.
    if (weapon->energyType == 0) return;
    // Called once while the weapon still has its old kind and again after the new one is set, so
    // each call sees the kind it concerns.
    enemy.ShowWeaponKind(weapon, false);
    weapon->SetEnergyType(energyType);
    enemy.ShowWeaponKind(weapon, true);
    weapon->damageMin *= energyDamageFactor;
    weapon->damageMax *= energyDamageFactor;
    enemy.fightSkill *= energyDamageFactor;
    // The enemy resists its own weapon's kind (the rules' "maxResist").
    enemy.ApplyWeaponResist();
}

// ---------------------------------------------------------------- bases

EnemyScalingBases ComputeEnemyScalingBases(const EnemyScalingInput& input)
{
    EnemyScalingBases b;
    const float increase = input.charIncreaseStart + (input.charIncreaseEnd - input.charIncreaseStart) * input.progress;
    // A sum below 0 (a hand-edited saved game) counts as nothing visited.
    const double reached = HeroLevelForExp(static_cast<double>(std::max(input.visitedSum, 0)));
    // Only the levels above the first are raised, so level 1 stays 1. With an increase running
    // from 0.2 to 0.6 and progress 0.5 the increase is 0.4, and level 11 becomes 10 * 1.4 + 1 =
    // 15.
    b.level = static_cast<float>((reached - 1.0) * (1.0 + static_cast<double>(increase)) + 1.0);
    HeroLevelPoints(b.level, b.characteristics);
    // The whole level, bounded so that a wild rule value cannot overflow the conversion.
    const int n = static_cast<int>(std::clamp(b.level, -1.0e6f, 1.0e6f));
    b.hp = HeroHpFormula(b.characteristics, n) * 0.2f;
    b.meleeDamage = HeroDamageFormula(b.characteristics, weaponfamily::kHit) * 2.0f;
    b.meleeFight = HeroFightSkillFormula(b.characteristics, n, weaponfamily::kHit);
    b.energyDamage = HeroDamageFormula(b.characteristics, weaponfamily::kEnergy) * 3.5f;
    b.energyFight = HeroFightSkillFormula(b.characteristics, n, weaponfamily::kEnergy);
    b.thrownDamage = HeroDamageFormula(b.characteristics, weaponfamily::kThrown) * 3.5f;
    b.thrownFight = HeroFightSkillFormula(b.characteristics, n, weaponfamily::kThrown);
    b.energyFactor = 1.0f + input.energyDamIncr * input.progress;
    return b;
}

// ---------------------------------------------------------------- the lists

EnemyScaling::~EnemyScaling() = default;

// Looks in the running pass first, then among the kept records. A kept one found there joins the
// pass with a newly drawn energy kind but its old numbers. The pointer is not owned by the caller.
EnemyProp* EnemyScaling::FindEnemyProp(const char* file)
{
    if (!file) return nullptr;
    const std::string key(file);
    auto at = std::lower_bound(pending_.begin(), pending_.end(), key,
                               [](const Pending& p, const std::string& k) { return FileLess(p.record->file, k); });
    if (at != pending_.end() && EqualNoCase(at->record->file, key)) return at->record;
    auto kept = std::lower_bound(kept_.begin(), kept_.end(), key,
                                 [](const auto& r, const std::string& k) { return FileLess(r->file, k); });
    if (kept == kept_.end() || !EqualNoCase((*kept)->file, key)) return nullptr;
    EnemyProp* record = kept->get();
    // The empty owner marks a record that belongs to the kept list; committing and replacing both
    // go by it.
    pending_.insert(at, Pending{record, nullptr});
    record->energyType = DrawEnergyKind();
    return record;
}

// Takes ownership and replaces a pending record of the same file; if the pass owned that one, it
// is freed and pointers to it end here.
EnemyProp* EnemyScaling::AddPendingEnemyProp(std::unique_ptr<EnemyProp> record)
{
    if (!record) return nullptr;
    EnemyProp* added = record.get();
    auto at = std::lower_bound(pending_.begin(), pending_.end(), record->file,
                               [](const Pending& p, const std::string& k) { return FileLess(p.record->file, k); });
    if (at != pending_.end() && EqualNoCase(at->record->file, record->file)) {
        // A kept record leaves the pass only: it stays kept.
        at->owned = std::move(record);
        at->record = added;
    } else {
        pending_.insert(at, Pending{added, std::move(record)});
    }
    return added;
}

void EnemyScaling::Keep(std::unique_ptr<EnemyProp> record)
{
    if (!record) return;
    auto at = std::lower_bound(kept_.begin(), kept_.end(), record->file,
                               [](const auto& r, const std::string& k) { return FileLess(r->file, k); });
    if (at != kept_.end() && EqualNoCase((*at)->file, record->file)) {
        // A kept record may be in the pass under way: it leaves the pass with it.
        EnemyProp* old = at->get();
        // Must come before the assignment below, which frees the old record and would leave the
        // pass pointing at it.
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                      [old](const Pending& p) { return p.record == old && !p.owned; }),
                       pending_.end());
        *at = std::move(record);
    } else {
        kept_.insert(at, std::move(record));
    }
}

// Ends the pass. Pointers to records that are not marked once are invalid afterwards.
void EnemyScaling::CommitEnemyProps()
{
    for (Pending& p : pending_) {
        if (!p.owned || !p.record->once) continue; // kept ones stay; the others go below
        auto at = std::lower_bound(kept_.begin(), kept_.end(), p.record->file,
                                   [](const auto& r, const std::string& k) { return FileLess(r->file, k); });
        // The record already kept wins; the pass's own is freed with the list.
        if (at != kept_.end() && EqualNoCase((*at)->file, p.record->file)) continue;
        kept_.insert(at, std::move(p.owned));
    }
    pending_.clear();
}

void EnemyScaling::ClearPendingEnemyProps() { pending_.clear(); }

void EnemyScaling::ClearEnemyProps()
{
    pending_.clear();
    kept_.clear();
}

// ---------------------------------------------------------------- passes

std::int32_t EnemyScaling::ScaleEnemy(Enemy* enemy, float hpBase, float damageBase, float fightBase, float energyFactor)
{
    // An enemy is scaled a single time and adds nothing to the sum of a later pass.
    if (!enemy || enemy->propertiesApplied) return 0;
    const char* file = enemy->FilePath() ? enemy->FilePath() : "";
    EnemyProp* record = FindEnemyProp(file);
    if (!record) {
        auto made = std::make_unique<EnemyProp>();
        made->file = file;
        // The first enemy met of a file fixes the record for the others, even if their factors
        // differ.
        made->hp = hpBase * enemy->hpFactor;
        const float damage = damageBase * enemy->damageFactor;
        // A base of 40 with a factor of 1.5 gives 60, so a range of 45 to 75.
        made->damageMin = damage * 0.75f;
        made->damageMax = damage * 1.25f;
        made->fight = fightBase * enemy->fightFactor;
        made->once = enemy->once != 0;
        made->energyType = DrawEnergyKind();
        made->energyDamageFactor = energyFactor;
        record = AddPendingEnemyProp(std::move(made));
    }
    record->ApplyTo(*enemy);
    enemy->propertiesApplied = true;
    // Read after the record is applied. The negated test below also turns a NaN into 0.
    const float value = enemy->GetExpValue();
    // Bounded before the cut: an enemy worth more than an int holds counts as the most.
    if (!(value > 0.0f)) return 0;
    // The largest float below 2^31; converting anything above it to a 32-bit integer would be
    // undefined.
    if (value >= 2147483520.0f) return 2147483520;
    return static_cast<std::int32_t>(value);
}

std::int32_t EnemyScaling::ScaleLocationEnemies(Location* location, const EnemyScalingInput& input)
{
    ClearPendingEnemyProps();
    auto* registry = location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
    if (!registry) return 0;
    const EnemyScalingBases b = ComputeEnemyScalingBases(input);
    // Wide enough that several enemies at the upper bound cannot overflow before the final cut.
    std::int64_t sum = 0;
    // Every slot of the registry, the last one included.
    for (int slot = 0; slot < ObjectRegistry::kSlots; ++slot) {
        GameObject* object = registry->SlotObject(slot);
        // Hidden objects are not marked as scaled, so a later pass can still reach them.
        if (!object || object->IsHidden()) continue;
        if (auto* enemy = dynamic_cast<Enemy*>(object)) {
            switch (WeaponFamilyOf(enemy->weapon, enemy->standardWeapon.get())) {
            case weaponfamily::kEnergy:
                sum += ScaleEnemy(enemy, b.hp, b.energyDamage, b.energyFight, b.energyFactor);
                break;
            case weaponfamily::kThrown:
                sum += ScaleEnemy(enemy, b.hp, b.thrownDamage, b.thrownFight, b.energyFactor);
                break;
            default: sum += ScaleEnemy(enemy, b.hp, b.meleeDamage, b.meleeFight, b.energyFactor); break;
            }
        } else if (object->typeMask & Mine::kClassBit) {
            // Mines follow the melee base and add nothing to the returned sum.
            ports::Actors().ScaleMineDamage(*object, b.meleeDamage);
        }
    }
    CommitEnemyProps();
    return static_cast<std::int32_t>(std::min<std::int64_t>(sum, 2147483647));
}

// ---------------------------------------------------------------- the game's pass

std::int32_t Game::ScaleLocationEnemies(Location* location, std::int32_t visitedSum)
{
    // The input below is filled by position: its values must keep the order of the struct's
    // fields, as swapped numbers would still compile.
    const RulesValues& v = rules_.Values();
    return enemyScaling_.ScaleLocationEnemies(
        location, {visitedSum, progress_, v.enemyCharIncrStart, v.enemyCharIncrEnd, v.energyDamIncr});
}
