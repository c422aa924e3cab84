// Actor combat: attack orders, the engaged wait, the attack animation and the blow at its attack
// event (a direct hit or a missile cloned from the weapon's prototype), volleys, the damage of a
// blow through parry, resistances and armour, the guard and hit reactions, death and the wear of
// weapons and armour.
#include <algorithm>
#include <cmath>
#include <lua.hpp>

#include "actors/Actor.h"
#include "actors/Item.h"
#include "actors/ItemLink.h"
#include "actors/ItemVocabulary.h"
#include "actors/Weapon.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameFlowPort.h"
#include "core/math/Random.h"
#include "fx/FxList.h"
#include "location/AreaPosition.h"
#include "location/Location.h"
#include "models/AnimEvent.h"
#include "models/Cal3DModel.h"
#include "objects/Missile.h"
#include "objects/Object3DAttach.h"
#include "objects/Object3DPose.h"
#include "objects/ObjectRegistry.h"
#include "scene/ScriptEventHandler.h"
#include "sound/Snd.h"

namespace {

constexpr const char* kEnergyAlarm = "data\\sounds\\gui\\alarm_energy.wav";
// A melee blow reaches no target standing more than this above or below the attacker.
constexpr float kMeleeHeightReach = 35.0f;
// Each armour point keeps this share of a blow.
constexpr double kArmourKeep = 0.9915;

Weapon* WeaponOf(GameObject* object) { return object ? dynamic_cast<Weapon*>(object) : nullptr; }

// Gives null when the actor has no location or the location's object list is no ObjectRegistry.
// Callers treat that as "target not found", so an actor outside a location ends its attack instead
// of reaching for objects.
ObjectRegistry* RegistryOf(const Actor& actor)
{
    Location* location = actor.GetLocation();
    return location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
}

// Skill 0 stands for null and for objects that are not actors. The wear rules read it that way: a
// melee weapon does not wear on such a target, and armour takes just the base wear from such an
// attacker.
float FightSkillOf(const GameObject* object)
{
    const auto* actor = object ? dynamic_cast<const Actor*>(object) : nullptr;
    return actor ? actor->fightSkill : 0.0f;
}

} // namespace

// ---------------------------------------------------------------- orders

bool Actor::IsRangedWeapon() const
{
    const Weapon* w = WeaponOf(weapon);
    return w && w->isRanged;
}

float Actor::HeightGapTo(const GameObject& target) const
{
    // A ranged weapon aims up and down; a blade reaches a target only near the attacker's height,
    // above as well as below it.
    return IsRangedWeapon() ? 0.0f : std::fabs(target.Position().y - Position().y);
}

// Turns an order into one of four outcomes: remember the target for later, walk to it, wait
// engaged, or strike at once. The order of the tests matters, since the weapon may be replaced and
// goTarget must be filled before any walk or strike uses it.
void Actor::AttackTarget(GameObject& target, bool doNotWalk)
{
    if (!weapon || IsDead() || !target.IsLiving()) return;
    // The weapon in hand may have become unusable. It is dropped and the standard weapon tried,
    // hence the second null test: drawing may leave the hand empty.
    if (!CanUse(*weapon)) {
        DropUnusableEquipment();
        DrawStandardWeapon();
        if (!weapon) return;
    }
    // A running attack or hit reaction is not cut short. The target's id is kept, and
    // UpdateNextTarget repeats the order once the animation has ended.
    if (state & (action::kAttack | action::kHit)) {
        SetTarget(target);
        return;
    }
    const Vector3 at = target.Position();
    TurnToPoint(at);
    UpdateAimKey(&at);
    // Only the player is refused here, with the alarm. For other actors DoAttack makes the energy
    // test at the moment of the blow.
    if (IsPlayerActor() && !HasEnergyForWeapon()) {
        OnLowEnergy();
        GoIdle(0.2f, true);
        return;
    }
    const float dy = HeightGapTo(target);
    const float gap = DistanceTo(target);
    goTarget.Clear();
    goTarget.position = at;
    goTarget.objectId = target.scriptId;
    goTarget.type = ActorTarget::kAttack;
    // A remembered miss forces a walk even when the target seems in range, since striking again
    // from the same spot could miss again. The order is judged by attackRange, while DoAttack
    // judges the blow itself by attackRangeMax.
    if (AiRemembersMiss() || dy > kMeleeHeightReach || gap > GetWeaponRange()) {
        if (doNotWalk) return;
        // The last argument tells WalkTo whether the actor was already walking. When no walk
        // starts, the AI hears of it only for actor targets.
        if (!WalkTo(at, 0.15f, (state & action::kWalk) != 0)) {
            GoIdle(0.2f, true);
            if (ai && (target.typeMask & kClassBit)) ai->OnUnreachable(&target);
            return;
        }
        // Added to the state after WalkTo has succeeded, so the walking bits stay set beside it.
        state |= action::kGoTarget;
        if (ai) ai->StartChase();
        return;
    }
    // The AI is still pausing. The target is only remembered, and as UpdateNextTarget calls back
    // into AttackTarget, the order is tried again until the AI is ready.
    if (!IsAiReady(&target)) {
        SetTarget(target);
        return;
    }
    engageTime = GetAttackDelay();
    if (engageTime == 0.0f) {
        StartAttack(target);
        return;
    }
    // GoIdle comes before the state is set, so that kEngaged is what remains. UpdateEngaged then
    // counts engageTime down.
    GoIdle(0.2f, true);
    engageTargetId = target.scriptId;
    state = action::kEngaged;
}

// Takes on a target without looking at the distance. With a delay the actor waits first and
// strikes from UpdateEngaged; without one the order goes through AttackTarget, which checks range
// and may walk.
void Actor::EngageTarget(GameObject& target)
{
    if (!weapon || IsDead() || !target.IsLiving()) return;
    if (state & (action::kAttack | action::kHit)) {
        SetTarget(target);
        return;
    }
    engageTime = GetAttackDelay();
    if (engageTime == 0.0f) {
        AttackTarget(target, false);
        return;
    }
    GoIdle(0.2f, true);
    engageTargetId = target.scriptId;
    state = action::kEngaged;
}

// Begins the animation only; the blow falls later in DoAttack, which finds its target through
// goTarget. Callers must therefore have filled goTarget with type kAttack first.
void Actor::StartAttack(GameObject& /*target*/)
{
    GoIdle(0.0f, true, true, true);
    state = action::kAttack;
    // Refilled at every attack start: with hitsWithoutStagger 2, the next two blows taken cannot
    // interrupt the actor, and the third is rolled in OnHit.
    hitsLeftBeforeStagger = hitsWithoutStagger;
    const float speed = GetWeaponAttackSpeed();
    const float blend = IsRangedWeapon() ? 0.0f : 0.1f;
    PlayAnim("attack", blend, 1.0f, speed);
    // The weapon plays its own "attack" animation with the same blend and speed, so that it keeps
    // in step with the body.
    if (auto* body = weapon ? dynamic_cast<Object3D*>(weapon) : nullptr)
        body->PlayAnimation("attack", blend, 1.0f, speed, 0, 0, -1, -1);
    // With the count at 0, UpdateAttack fires no follow-up shots until a first DoAttack has raised
    // it to 1.
    shotsInVolley = 0;
    timeSinceShot = 0.0f;
    // The order being carried out replaces any remembered one. UpdateNextTarget takes every id of
    // 0 or less as "none".
    nextTargetId = -1;
    AiAttackDone();
}

// Stores the script id and not a pointer, because the object may be gone by the time
// UpdateNextTarget looks it up.
void Actor::SetTarget(const GameObject& object)
{
    nextTargetId = object.scriptId;
    if (ai) ai->SetIdleMode();
}

bool Actor::AiRemembersMiss() const { return ai && !ai->HasNoMiss(); }

void Actor::OnLowEnergy()
{
    if (!onLowEnergyFunction.empty())
        CallScriptFunctionNamed(onLowEnergyFunction.c_str(), [](lua_State*) { return 0; });
    // The previous alarm is stopped first, so repeated orders without energy do not pile up
    // sounds.
    if (energyAlarm > 0) SndStop(energyAlarm);
    energyAlarm = SndPlay2D(kEnergyAlarm, false, 0, 0, 0, 0, 0);
}

// ---------------------------------------------------------------- per frame

void Actor::UpdateEngaged()
{
    ObjectRegistry* objects = RegistryOf(*this);
    GameObject* target = objects ? objects->Find(engageTargetId, true, ToDestroy::kClassBit) : nullptr;
    if (!target) {
        GoIdle(0.2f, true);
        return;
    }
    engageTime -= static_cast<float>(actFrameTime);
    const Vector3 at = target->Position();
    TurnToPoint(at);
    UpdateAimKey(&at);
    if (engageTime > 0.0f) return;
    goTarget.Clear();
    goTarget.position = at;
    goTarget.objectId = target->scriptId;
    goTarget.type = ActorTarget::kAttack;
    StartAttack(*target);
}

void Actor::UpdateAttack()
{
    // Fire effects spawned by LaunchMissile follow the weapon's fire point while the attack lasts.
    if (!attackFx.empty()) {
        Vector3 at, along;
        GetWeaponFirePoint(at, along);
        MoveFxList(attackFx, &at, &along);
    }
    // An actor without a model counts as having finished its animation, so the AI is resumed and
    // not left waiting.
    if (!model || !model->IsAnimating(0)) {
        AiResume();
        return;
    }
    const Weapon* w = WeaponOf(weapon);
    // Fires the rest of a volley. With roundOfShots 3 the first shot comes from outside this test,
    // and two more follow here, each at least shotInterval after the last and with the first
    // shot's damage factor.
    if (w && shotsInVolley >= 1 && shotsInVolley < w->roundOfShots && timeSinceShot >= w->shotInterval)
        DoAttack(lastDamageFactor);
}

void Actor::UpdateNextTarget()
{
    if ((model && model->IsAnimating(0)) || nextTargetId <= 0) return;
    ObjectRegistry* objects = RegistryOf(*this);
    GameObject* next = objects ? objects->Find(nextTargetId, true, 0) : nullptr;
    if (!next || !next->IsLiving()) return;
    // AttackTarget would merely remember the target again while kAttack or kHit is set, so the old
    // state is cleared before the order is repeated.
    state = action::kIdle;
    AttackTarget(*next, false);
}

// ---------------------------------------------------------------- the blow

bool Actor::DoAttack(float damageFactor)
{
    // Kept for UpdateAttack, which passes it on to the later shots of the volley.
    lastDamageFactor = damageFactor;
    if (goTarget.type != ActorTarget::kAttack) return false;
    ObjectRegistry* objects = RegistryOf(*this);
    GameObject* found = objects ? objects->Find(goTarget.objectId, true, ToDestroy::kClassBit) : nullptr;
    auto* target = found ? dynamic_cast<ToDestroy*>(found) : nullptr;
    // The target may have died or vanished since the order. The attack order is cleared here, so
    // further calls stop at the goTarget test.
    if (!target || !target->IsLiving() || !weapon || !HasEnergyForWeapon()) {
        GoIdle(0.2f, true);
        goTarget.Clear();
        return false;
    }
    TurnToPoint(target->Position());
    TurnNow();
    // The target had time to move during the wait and the animation, so height and distance are
    // measured at the blow. A miss costs no energy and no wear, but the AI is told.
    if (HeightGapTo(*target) > kMeleeHeightReach || DistanceTo(*target) > GetWeaponReach()) {
        NotifyAiMiss(target->scriptId);
        return false;
    }
    Weapon* w = WeaponOf(weapon);
    float skill = fightSkill;
    // Each further shot of a volley is less skilled when shotFactor is below 1: with fightSkill 40
    // and shotFactor 0.5 the shots have 40, 20 and 10. A shotFactor of 0 means no change.
    if (w && shotsInVolley >= 1 && w->shotFactor != 0.0f)
        skill = fightSkill * static_cast<float>(std::pow(static_cast<double>(w->shotFactor), shotsInVolley));
    // Id and class are noted before the blow, because the target pointer may be invalid after
    // TakeDamage.
    const std::int32_t targetId = target->scriptId;
    const bool targetIsActor = (target->typeMask & kClassBit) != 0;
    GameObject* prototype = w ? w->Missile() : nullptr;
    if (!prototype) {
        const Vector3 here = Position();
        target->TakeDamage(ComputeDamage() * damageFactor, &here, this, 0, skill, false);
    } else {
        LaunchMissile(*prototype, *target, skill, ComputeDamage() * damageFactor);
    }
    ++shotsInVolley;
    timeSinceShot = 0.0f;
    if (!(IsPlayerActor() && ports::GameFlow().CheatOn("super items"))) {
        if (w) SetEnergy(energy - w->requireEnergy);
        // The blow may have ended the target's life and with it its removal: look it up again.
        GameObject* victim = objects->Find(targetId, true, kClassBit);
        // For a melee weapon WearWeapon needs the victim's skill, so a victim no longer found
        // costs no wear. A ranged weapon wears without it.
        if (targetIsActor) WearWeapon(victim);
    }
    return true;
}

// Clones the prototype, launches the copy and hands it to the location's registry. Damage and
// skill are fixed at the shot, so later changes to the shooter or its weapon do not alter a
// missile in flight.
void Actor::LaunchMissile(const GameObject& prototype, ToDestroy& target, float skill, float damage)
{
    std::unique_ptr<WorldObject> copy = prototype.Clone();
    auto* missile = dynamic_cast<Missile*>(copy.get());
    if (!missile) return;
    // Ownership passes from the WorldObject pointer to a GameObject pointer, the kind the registry
    // takes. Until Add, each early return deletes the missile.
    copy.release();
    std::unique_ptr<GameObject> owned(missile);
    missile->targetType = 0;
    Vector3 from, along, aim;
    GetWeaponFirePoint(from, along);
    target.GetAimPoint(aim);
    missile->SetLocation(GetLocation());
    // A missile that cannot fly is deleted here; the shot still counts and costs its energy.
    if (!missile->Launch(from, aim, &target)) return;
    ObjectRegistry* objects = RegistryOf(*this);
    if (!objects) return;
    // From here the registry owns the missile; the raw pointer is used only to fill in the
    // remaining fields.
    objects->Add(std::move(owned));
    if (FxList* list = FxList::OfLocation(GetLocation()))
        if (!missile->fxFire.empty()) list->SpawnNamed(missile->fxFire, from, along, false, &attackFx);
    if (ai) missile->targetType |= ai->enemyClasses;
    missile->ownerId = scriptId;
    missile->fightSkill = skill;
    missile->MarkDamaged(scriptId); // a missile never hits its shooter
    missile->damage = damage;
    const Weapon* w = WeaponOf(weapon);
    missile->energy = w ? w->energyType : 0;
    missile->targetId = goTarget.objectId;
}

// Damage of a single shot, rolled anew at each call. The bonus is added before the split: a roll
// of 25 with bonus 5 and roundOfShots 3 gives 10 per shot.
float Actor::ComputeDamage()
{
    float damage = RollWeaponDamage() + damageBonus;
    const Weapon* w = WeaponOf(weapon);
    if (w && w->roundOfShots > 0) damage /= static_cast<float>(w->roundOfShots);
    if (IsPlayerActor() && ports::GameFlow().CheatOn("super damage")) damage *= 100.0f;
    return damage;
}

// May draw the standard weapon, so asking for damage can change what the actor holds. A missing or
// unusable weapon gives 0.
float Actor::RollWeaponDamage()
{
    if (!weapon) DrawStandardWeapon();
    if (!weapon || !CanUse(*weapon)) return 0.0f;
    float minimum = 0.0f, maximum = 0.0f;
    itemlink::DamageRange(*weapon, minimum, maximum);
    return RandomFloat(minimum, maximum);
}

// Middle of the weapon's range, 15 for 10 to 20, without damageBonus. Being const, it draws no
// standard weapon and gives 0 for an empty hand.
float Actor::GetMeanWeaponDamage() const
{
    if (!weapon) return 0.0f;
    float minimum = 0.0f, maximum = 0.0f;
    itemlink::DamageRange(*weapon, minimum, maximum);
    return minimum + (maximum - minimum) / 2.0f;
}

// The range from which AttackTarget starts a strike. Like the two getters below it may draw the
// standard weapon, and it gives 0 if the item in hand is no Weapon.
float Actor::GetWeaponRange()
{
    if (!weapon) DrawStandardWeapon();
    const Weapon* w = WeaponOf(weapon);
    return w ? w->attackRange : 0.0f;
}

float Actor::GetWeaponReach()
{
    if (!weapon) DrawStandardWeapon();
    const Weapon* w = WeaponOf(weapon);
    return w ? w->attackRangeMax : 0.0f;
}

float Actor::GetWeaponBestDist()
{
    if (!weapon) DrawStandardWeapon();
    const Weapon* w = WeaponOf(weapon);
    return w ? w->bestAttackDist : 0.0f;
}

bool Actor::HasEnergyForWeapon() const
{
    const Weapon* w = WeaponOf(weapon);
    if (!w || w->requireEnergy == 0.0f) return true;
    // The comparison is strict, so exactly the required amount is not enough: a weapon needing 10
    // cannot be used with energy 10.
    return energy > w->requireEnergy + 0.000001f;
}

void Actor::GetWeaponFirePoint(Vector3& out, Vector3& along)
{
    const Weapon* w = WeaponOf(weapon);
    if (w && w->fire0Bone && model) {
        // The bone can be placed only through the attached model that shows this weapon; if no
        // record matches, the box estimate below is used.
        if (ItemAttachment* attachment = FindAttachment(*weapon)) {
            for (AttachedModel* record : attachment->attachedModels) {
                if (!record || record->model != w->Model()) continue;
                model->GetAttachedBoneWorld(record->hostBone, record->childBone, w->fire0Bone, out, along);
                return;
            }
        }
    }
    // No fire bone on a hung weapon: three quarters up the actor's box, along its heading. The
    // box is placed afresh (the drawn corners are only kept up to date while in view).
    Vector3 boxMin, boxMax;
    GetBoundingBox(boxMin, boxMax);
    Matrix43 m;
    if (!GetModelMatrix(m)) m.SetIdentity();
    Vector3 c[8];
    object3d::BoxCorners(boxMin, boxMax, m, c);
    const Vector3 low((c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2, (c[0].z + c[2].z) / 2);
    const Vector3 high((c[4].x + c[6].x) / 2, (c[4].y + c[6].y) / 2, (c[4].z + c[6].z) / 2);
    // With the two middle points at heights 0 and 80, the fire point lies at 60.
    out = Vector3(low.x + (high.x - low.x) * 0.75f, low.y + (high.y - low.y) * 0.75f, low.z + (high.z - low.z) * 0.75f);
    along = heading;
}

// Examples: 12.5 gives 0, 13 gives 25, and -12.5 gives -25.
int Actor::AimStep(double degrees)
{
    // The nearest multiple of 25; a value exactly between two goes to the lower one.
    return static_cast<int>(std::ceil(degrees / 25.0 - 0.5)) * 25;
}

// Chooses the aim variant for the slope to the point. A target 100 away and 60 higher lies at
// about 31 degrees, which is step 25 and so kAimUp25. A null point or a melee weapon gives key 0.
std::uint32_t Actor::UpdateAimKey(const Vector3* point)
{
    std::uint32_t key = 0;
    if (IsRangedWeapon()) {
        double degrees = 0.0;
        if (point) {
            const Vector3 here = Position();
            // The horizontal distance from whole coordinates, as the aim table was measured.
            const double dx = static_cast<double>(static_cast<int>(point->x) - static_cast<int>(here.x));
            const double dz = static_cast<double>(static_cast<int>(point->z) - static_cast<int>(here.z));
            const double h = std::sqrt(dx * dx + dz * dz);
            // A point straight above or below has no horizontal distance; the angle stays 0 and
            // the division is avoided.
            if (std::fabs(h) > 0.000001)
                degrees = std::atan((static_cast<double>(point->y) - here.y) / h) * 180.0 / 3.14159265358979323846;
        }
        const int step = AimStep(degrees);
        if (step >= 50)
            key = kAimUp50;
        else if (step == 25)
            key = kAimUp25;
        else if (step == -25)
            key = kAimDown25;
        else if (step <= -50)
            key = kAimDown50;
    }
    // The animation is replayed only when the key changes. This runs every frame while engaged,
    // and replaying each time would keep restarting it.
    if (key != aimKey) {
        aimKey = key;
        ReplayAnim(0.1f);
    }
    return key;
}

// ---------------------------------------------------------------- taking blows

float Actor::TakeDamage(float amount, const Vector3* from, GameObject* attacker, std::uint32_t energyKind,
                        float attackerSkill, bool noParry)
{
    // Infinite or NaN damage is refused, since it would spoil hp for good.
    if (!canGetDamage || IsDead() || !std::isfinite(amount)) return 0.0f;
    if (!noParry && ParryRoll(attackerSkill) == 2) {
        // The cached roll is cleared on both paths, so that the next blow is rolled afresh.
        parryResult = 0;
        TryBlock(from, attacker, energyKind, attackerSkill);
        if (ai && attacker) ai->CounterAttack(attacker);
        return 0.0f;
    }
    parryResult = 0;
    const int kind = EnergyKindIndex(energyKind);
    if (kind >= 0 && kind < 3) amount *= 1.0f - GetResist(kind) * 0.01f;
    WearArmour(noParry ? nullptr : attacker);
    // Armour works as a power, so it never stops a blow fully. A blow of 100 against resistance 25
    // and armour 50 becomes 75, then about 49.
    amount = static_cast<float>(static_cast<double>(amount) * std::pow(kArmourKeep, static_cast<double>(armour)));
    if (IsDead()) return 0.0f;
    if (!(IsPlayerActor() && ports::GameFlow().CheatOn("immortal"))) SetHp(std::max(hp - amount, 0.0f));
    if (hp <= 0.0f) {
        if (from) TurnToPoint(*from);
        Die();
        if (auto* killer = attacker ? dynamic_cast<Actor*>(attacker) : nullptr) killer->OnVictimKilled(this);
    } else {
        // The actor turns to the source only when it staggers; a blow it shrugs off does not
        // change its facing.
        if (OnHit(attackerSkill) && from) TurnToPoint(*from);
        if (!noParry && ai && attacker) ai->CounterAttack(attacker);
    }
    return amount;
}

// Gives 2 for a parried blow and 1 for one that lands. The result is kept until TakeDamage clears
// it, so asking twice about the same blow gives one answer. With equal skills the chance of a
// parry is about 13 percent, 1 - 1/1.15.
int Actor::ParryRoll(float attackerSkill)
{
    if (parryResult != 0) return parryResult;
    if (fightSkill == 0.0f || attackerSkill == 0.0f) {
        parryResult = 1;
    } else {
        const float r = RandomFloat(0.0f, 1.0f);
        parryResult = attackerSkill / (fightSkill * 0.15f + attackerSkill) < r ? 2 : 1;
    }
    return parryResult;
}

// The attacker's share of both skills is its chance: 30 against 10 prevails three times in four.
// If either skill is 0 there is no contest and the attacker prevails.
bool Actor::AttackerPrevails(float attackerSkill) const
{
    if (fightSkill == 0.0f || attackerSkill == 0.0f) return true;
    return RandomFloat(0.0f, 1.0f) <= attackerSkill / (attackerSkill + fightSkill);
}

// Handles only the turn and the guard animation. TakeDamage has already parried the blow and
// returns 0 whatever happens here.
void Actor::TryBlock(const Vector3* from, GameObject* /*attacker*/, std::uint32_t /*energyKind*/, float attackerSkill)
{
    if (state & (action::kAttack | action::kGuard | action::kHit | action::kDead)) return;
    // The guard holds better against the energy of the defender's own weapon.
    const int kind = EnergyKindIndex(weapon ? itemlink::EnergyKind(*weapon) : 0);
    if (kind >= 0 && kind < 3) attackerSkill *= 1.0f - GetResist(kind) * 0.01f;
    if (!AttackerPrevails(attackerSkill)) return;
    if (from) TurnToPoint(*from);
    if (PlayAnim("guard", 0.1f, 1.0f, GetWeaponAttackSpeed())) {
        GoIdle(0.0f, true, true, true);
        state = action::kGuard;
    }
}

// Decides whether a surviving actor staggers, and returns true if it does. Blows absorbed by the
// counter or the skill roll still run the hit animation's events.
bool Actor::OnHit(float attackerSkill)
{
    if (IsDead()) return false;
    if (hitsLeftBeforeStagger > 0 || !AttackerPrevails(attackerSkill)) {
        // The counter only counts down to 0: below it every blow is rolled anyway, and a small
        // counter must not wrap round into a long run of blows without stagger.
        if (hitsLeftBeforeStagger > 0) --hitsLeftBeforeStagger;
        ApplyHitAnimEvents();
        return false;
    }
    // A guard or hit reaction already running is not restarted by further blows.
    if (state & (action::kGuard | action::kHit)) return false;
    GoIdle(0.0f, true, true, true);
    if (PlayAnim("hit", 0.2f, 1.0f, 1.0f)) state = action::kHit;
    return true;
}

// Runs all events of the "hit" animation at once, without playing it, so that what they trigger
// also happens when the actor does not stagger.
void Actor::ApplyHitAnimEvents()
{
    if (IsDead() || !model || !model->CoreModel()) return;
    const Cal3DAnimation* hit = model->CoreModel()->FindAnimation("hit", static_cast<std::int32_t>(weaponAnimCode),
                                                                  static_cast<std::int32_t>(VariantKey()), -1, -1);
    if (!hit) return;
    for (const auto& event : hit->events)
        if (event) OnAnimEvent(event->kind, *event);
}

void Actor::Die()
{
    if (IsDead()) return;
    CloseWindows();
    GoIdle(0.0f, true, true, true);
    Unlink();
    PlayAnim("die", 0.2f, 1.0f, 1.0f);
    // Set after GoIdle and PlayAnim so that kDead is the state that remains; IsDead then turns
    // away later blows and orders.
    state = action::kDead;
    FinishFxList(attackFx);
    walkRadius = 0.0f;
    if (areaPosition) areaPosition->size = 0.0f; // the corpse no longer blocks paths
    // The AI hears of it first: the death script may remove the actor, and nothing of it is
    // touched after that.
    if (ai) ai->OnOwnerDeath();
    ToDestroy::Die();
}

// ---------------------------------------------------------------- wear

void Actor::WearWeapon(GameObject* target)
{
    if (!weapon || weapon == standardWeapon.get()) return;
    Item* item = itemlink::ItemOf(*weapon);
    if (!item || item->maxDurability <= 0.0f) return;
    float wear = 0.04f;
    if (!IsRangedWeapon()) {
        const float theirs = FightSkillOf(target);
        if (!target || theirs <= 0.0f || fightSkill <= 0.0f) return;
        wear += theirs / fightSkill * 0.003f;
    }
    item->durability -= wear;
    // A weapon at exactly 0 still holds; it breaks on the first blow that takes it below.
    if (item->durability >= 0.0f) return;
    // The broken weapon is put away first (its layer, models and animation code go with it), then
    // deleted; the standard weapon is drawn on the next frame.
    GameObject* broken = weapon;
    PutAwayWeapon(broken);
    DeleteItem(ReleaseItem(*broken));
}

// Spreads one blow's wear over the body armour, shield and helmet worn. Dividing by the sum of
// weights keeps the total the same however many of the three are worn.
void Actor::WearArmour(GameObject* attacker)
{
    if (!attacker || fightSkill == 0.0f) return;
    if (IsPlayerActor() && ports::GameFlow().CheatOn("super items")) return;
    std::vector<GameObject*> worn;
    FindItems(itemtype::kArmour, 1, &worn, nullptr);
    Item* body = nullptr;
    Item* shield = nullptr;
    Item* helmet = nullptr;
    float weights = 0.0f;
    for (GameObject* object : worn) {
        Item* item = itemlink::ItemOf(*object);
        if (!item || item->maxDurability <= 0.0f) return; // a piece that cannot wear spares them all
        const std::uint32_t type = itemlink::TypeFlags(*object);
        if (type & itemtype::kArmourArmour) {
            weights += 0.6f;
            body = item;
        } else if (type & itemtype::kArmourShield) {
            weights += 0.4f;
            shield = item;
        } else if (type & itemtype::kArmourHelmet) {
            weights += 0.25f;
            helmet = item;
        }
    }
    // Nothing of the three kinds worn: nothing to share the wear among.
    if (weights <= 0.0f) return;
    // With equal skills the wear is 0.045. All three pieces weigh 1.25, giving 0.036, of which the
    // body loses 0.0216, the shield 0.0144 and the helmet 0.009; body armour alone would lose the
    // full 0.045.
    const float wear = (FightSkillOf(attacker) / fightSkill * 0.005f + 0.04f) / weights;
    if (body) body->durability -= wear * 0.6f;
    if (shield) shield->durability -= wear * 0.4f;
    if (helmet) helmet->durability -= wear * 0.25f;
}
