/*
 * Runs a mine from waiting to explosion. While armed it searches its surroundings at intervals; an
 * object of a wanted class, or damage that uses up its hit points, starts an attack animation, and
 * Update calls Die once that animation has ended. Die explodes the mine: its missile prototypes
 * are launched, nearby targets take damage that falls with distance, and effects are played. The
 * id of whoever set it off is kept in triggerId, so that missiles and blast can name an attacker.
 * The definition is read first, and AfterLoad then hangs the charge model on the mine's own model.
 */
#include "actors/Mine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/engine/FrameTiming.h"
#include "core/math/Random.h"
#include "core/script/MethodRegistry.h"
#include "core/text/Parcon.h"
#include "fx/FxCache.h"
#include "fx/FxList.h"
#include "location/AreaPosition.h"
#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "models/Cal3DCoreModel.h"
#include "models/Cal3DModel.h"
#include "objects/GameObjectFactory.h"
#include "objects/Missile.h"
#include "objects/ObjectRegistry.h"

namespace {

// Null until RegisterScriptMethods has run; until then FindScriptMethod asks the base class alone.
ScriptClassMethods* mineMethods = nullptr;

// The name the charge hangs under on the mine's model; CopyFrom uses it to find charges that came
// along with a copied model.
constexpr const char* kChargeName = "charge";
constexpr std::uint32_t kActorBit = 0x200;
constexpr float kMissileDamageShare = 0.4f;

// Height is left out: (0, 9, 0) and (3, 0, 4) are 5 apart. Detection and blast both measure this
// way.
float HorizontalDistance(const Vector3& a, const Vector3& b)
{
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

Vector3 Normalised3(const Vector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A vector without length has no direction and would divide by zero, so straight up stands in
    // for it.
    return length > 0.0f ? Vector3(v.x / length, v.y / length, v.z / length) : Vector3(0.0f, 1.0f, 0.0f);
}

// The class bits of the names that follow (a name that is a list adds nothing).
std::uint32_t ReadClassMask(ParconCursor& record)
{
    std::uint32_t mask = 0;
    while (record.HasNext())
        if (const char* name = record.NextString()) mask |= GetTypeBit(name);
    return mask;
}

// Null when the object is in no location or the location has no FxList; callers then skip their
// effects.
FxList* EffectsOf(const GameObject& object)
{
    Location* location = object.GetLocation();
    return location ? dynamic_cast<FxList*>(location->effects.get()) : nullptr;
}

// The registry that makes the mine's missiles: its own, else its location's (while loading).
ObjectRegistry* MakerOf(const GameObject& object)
{
    if (object.registry) return object.registry;
    Location* location = object.GetLocation();
    return location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
}

} // namespace

// The range lies 35 percent either side of the base: factor 2 at level 4 gives 2 * 2.5 * 4 = 20,
// hence 13 to 27.
MineDamageRange ScaledMineDamage(float damageFactor, float level)
{
    const float base = damageFactor * 2.5f * level;
    return {base * 0.65f, base * 1.35f};
}

// ---------------------------------------------------------------- effect entries

Mine::MineFx::~MineFx()
{
    // A non-empty file means that the entry holds one reference in the effect cache, given back
    // here.
    if (!file.empty()) fxCache.Release(file);
}

bool Mine::MineFx::Set(const std::string& name)
{
    // The new effect is acquired before the old one is released, so setting the same name again
    // never drops the entry's reference in between. On failure the entry keeps what it had.
    if (!fxCache.Acquire(name)) return false;
    if (!file.empty()) fxCache.Release(file);
    file = name;
    return true;
}

// ---------------------------------------------------------------- life cycle

Mine::Mine()
{
    typeMask |= kClassBit;
    state = kArmed;
    // A mine built directly draws its own period; one filled by CopyFrom takes over the source's.
    detectPeriod = RandomFloat(0.4f, 0.6f);
}

Mine::~Mine() { FreeMineParts(); }

void Mine::FreeMineParts()
{
    // The attached pointer must be used before the charge is reset, because the reset forgets it.
    // Clearing the effect lists gives their cache references back through the entries'
    // destructors.
    if (charge.attached) DetachModel(charge.attached);
    charge = Charge();
    missiles.clear();
    fxExplode.clear();
    fxDamage.clear();
}

void Mine::Free()
{
    // The mine's parts go before the base's, since the charge hangs on the model the base holds.
    if (loaded_) FreeMineParts();
    ToDestroy::Free();
}

std::unique_ptr<WorldObject> Mine::Clone() const
{
    // Unregistered, as every clone of the engine: the caller hands it to a registry.
    auto copy = std::make_unique<Mine>();
    copy->CopyFrom(*this);
    return copy;
}

// The base part is copied first because the charge needs the copied model to hang on. The mine's
// own parts are then dropped and built anew, so that source and copy share no model, missile or
// effect entry.
void Mine::CopyFrom(const WorldObject& other)
{
    ToDestroy::CopyFrom(other);
    const auto* o = dynamic_cast<const Mine*>(&other);
    if (!o) return;
    FreeMineParts();
    // The model copy above hung the other's charge again; the charge is rebuilt from its file.
    while (AttachedModel* copied = FindAttachedModel(kChargeName)) DetachModel(copied);
    hearDist = o->hearDist;
    attackRange = o->attackRange;
    attackMisRange = o->attackMisRange;
    if (o->charge.Complete()) {
        charge.file = o->charge.file;
        charge.mineBone = o->charge.mineBone;
        charge.ownBone = o->charge.ownBone;
        charge.model = MakeModel(charge.file.c_str());
        AttachCharge();
    }
    for (const MineMissile& entry : o->missiles) {
        if (!entry.prototype) continue;
        std::unique_ptr<WorldObject> clone = entry.prototype->Clone();
        auto* missile = dynamic_cast<Missile*>(clone.get());
        if (!missile) continue;
        // Ownership passes to the typed pointer only after the cast has succeeded; a clone of
        // another class is still deleted by its first owner.
        clone.release();
        missiles.push_back({std::unique_ptr<Missile>(missile), entry.bone});
    }
    detectType = o->detectType;
    targetType = o->targetType;
    damageMin = o->damageMin;
    damageMax = o->damageMax;
    // The copy starts a full waiting period of its own, whatever the source had already counted.
    detectTimer = 0.0f;
    detectPeriod = o->detectPeriod;
    removeOnExplode = o->removeOnExplode;
    const std::vector<std::unique_ptr<MineFx>>* from[] = {&o->fxExplode, &o->fxDamage};
    std::vector<std::unique_ptr<MineFx>>* to[] = {&fxExplode, &fxDamage};
    for (int i = 0; i < 2; ++i)
        for (const auto& entry : *from[i]) {
            auto copy = std::make_unique<MineFx>();
            // Set takes a separate cache reference for the copy, so either mine can be destroyed
            // first.
            if (!entry->file.empty()) copy->Set(entry->file);
            copy->bone = entry->bone;
            copy->height = entry->height;
            to[i]->push_back(std::move(copy));
        }
    hasIdle = o->hasIdle;
    damageFactor = o->damageFactor;
}

void Mine::AfterLoad()
{
    ToDestroy::AfterLoad();
    // The charge waits until here so that the mine's own model is present wherever the charge line
    // stood in the definition.
    AttachCharge();
    hasIdle = model && model->CoreModel() && model->CoreModel()->FindAnimationRecord("idle") != nullptr;
}

void Mine::AttachCharge()
{
    // Attaching hands charge.model over, so from then on only charge.attached refers to it, and a
    // second call stops at this test.
    if (!charge.model || charge.mineBone.empty() || charge.ownBone.empty() || !model) return;
    charge.attached = AddAttachedModel(std::move(charge.model), nullptr, charge.ownBone.c_str(),
                                       charge.mineBone.c_str(), kChargeName, false);
    if (charge.attached) PlayAttachedAnimation(*charge.attached, "idle", 0.0f, 1.0f, 1.0f);
}

bool Mine::ChargeShown() const { return charge.attached && !charge.attached->hidden; }

// ---------------------------------------------------------------- definition

void Mine::ReadCharge(ParconCursor& record)
{
    // All three strings are read and the old charge is removed before anything is checked, so an
    // incomplete line leaves the mine without a charge.
    const char* file = record.NextString();
    const char* mineBone = record.NextString();
    const char* ownBone = record.NextString();
    if (charge.attached) DetachModel(charge.attached);
    charge = Charge();
    if (!file || !mineBone || !ownBone) return;
    // The model first: a file that makes none leaves no charge behind to be copied.
    charge.model = MakeModel(file);
    if (!charge.model) return;
    charge.file = file;
    charge.mineBone = mineBone;
    charge.ownBone = ownBone;
}

void Mine::ReadMissile(ParconCursor& record)
{
    const char* file = record.NextString();
    const char* bone = record.NextString();
    if (!file || !bone) return;
    ObjectRegistry* maker = MakerOf(*this);
    if (!maker) return;
    std::unique_ptr<GameObject> made;
    CreateGameObject(*maker, file, "missile", false, &made);
    auto* missile = dynamic_cast<Missile*>(made.get());
    if (!missile) return;
    // As with clones, the object is released only once it is known to be a Missile. The mine owns
    // this prototype until LaunchMissile gives it to the registry.
    made.release();
    missiles.push_back({std::unique_ptr<Missile>(missile), bone});
}

std::unique_ptr<Mine::MineFx> Mine::ReadFx(ParconCursor& record)
{
    auto entry = std::make_unique<MineFx>();
    const char* file = record.NextString();
    // When the effect cannot be acquired, the entry stays in the list with an empty file and
    // SpawnFxList passes over it.
    if (file) entry->Set(file);
    // The optional second value is told apart by its form: a number is a height, any other text a
    // bone's name.
    if (record.NextIsLeaf()) {
        const char* text = record.NextString();
        if (record.IsNumber())
            entry->height = static_cast<float>(std::atof(text));
        else
            entry->bone = std::string(text);
    }
    return entry;
}

bool Mine::ReadKeyword(ParconCursor& record)
{
    // The mine's own keys are tried first and the rest go to ToDestroy. The lines "missile",
    // "fxExplode" and "fxDamage" add an entry each time they occur; the others replace the earlier
    // value.
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return ToDestroy::ReadKeyword(record);
    if (std::strcmp(key, "charge") == 0) {
        ReadCharge(record);
    } else if (std::strcmp(key, "missile") == 0) {
        ReadMissile(record);
    } else if (std::strcmp(key, "hearDist") == 0) {
        hearDist = record.NextFloat();
    } else if (std::strcmp(key, "attackRange") == 0) {
        attackRange = record.NextFloat();
    } else if (std::strcmp(key, "attackMisRange") == 0) {
        attackMisRange = record.NextFloat();
    } else if (std::strcmp(key, "detectType") == 0) {
        detectType = ReadClassMask(record);
    } else if (std::strcmp(key, "targetType") == 0) {
        targetType = ReadClassMask(record);
    } else if (std::strcmp(key, "damage") == 0) {
        damageMin = record.NextFloat();
        // A single number serves as both ends: "damage 20" gives exactly 20.
        damageMax = record.HasNext() ? record.NextFloat() : damageMin;
    } else if (std::strcmp(key, "updateTime") == 0) {
        record.NextFloat(); // required, and ignored (see the header)
    } else if (std::strcmp(key, "removeOnExplode") == 0) {
        removeOnExplode = record.NextInt() != 0;
    } else if (std::strcmp(key, "fxExplode") == 0) {
        fxExplode.push_back(ReadFx(record));
    } else if (std::strcmp(key, "fxDamage") == 0) {
        fxDamage.push_back(ReadFx(record));
    } else if (std::strcmp(key, "damageFactor") == 0) {
        damageFactor = record.NextFloat();
    } else {
        return ToDestroy::ReadKeyword(record);
    }
    return true;
}

ScriptMethod* Mine::FindScriptMethod(const char* name)
{
    if (mineMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(mineMethods, name)) return m;
    return ToDestroy::FindScriptMethod(name);
}

// ---------------------------------------------------------------- frame

bool Mine::ModelAnimating() const { return model && model->IsAnimating(0); }

void Mine::Update()
{
    // An armed mine counts towards its next search, and an attacking one waits for its animation
    // to end. If the attack animation never started, the mine dies at the first Update that finds
    // nothing playing.
    if (state == kArmed) {
        detectTimer += static_cast<float>(actFrameTime);
        // The test for a positive period also keeps fmod from dividing by zero.
        if (detectTimer >= detectPeriod && detectPeriod > 0.0f) {
            // The surplus is kept: with a period of 0.5, a timer at 0.52 goes on from 0.02.
            // However long the frame was, there is one search.
            detectTimer = std::fmod(detectTimer, detectPeriod);
            Detect();
        }
    } else if (state == kAttacking || state == kAttackingFast) {
        if (!ModelAnimating()) Die();
    }
    // The fade waits for the death animation to end. A removeTime above zero means the removal is
    // already under way and must not be started again.
    if (!IsLiving() && timeRemoveAfterDie > 0.0f && removeTime <= 0.0f && !ModelAnimating()) {
        FadeAlpha(0.0f, timeRemoveAfterDie);
        StartRemoveTimer(timeRemoveAfterDie);
    }
    ToDestroy::Update();
}

void Mine::Animate()
{
    ToDestroy::Animate();
    // Restarts the idle animation whenever nothing plays, for instance after a hit. The hasIdle
    // test spares models without that animation a futile request every frame.
    if (state == kArmed && hasIdle && !ModelAnimating()) PlayAnimation("idle", 0.2f, 1.0f, 1.0f, 0, 0, -1, -1);
}

// ---------------------------------------------------------------- setting off

void Mine::Detect()
{
    // A mine without detect classes never sets itself off; damage can still do it.
    if (state != kArmed || detectType == 0) return;
    Location* location = GetLocation();
    if (!location) return;
    const Vector3 reach(hearDist, hearDist, hearDist);
    std::vector<WorldObject*> found;
    location->QueryObjects(position - reach, position + reach, found, [this](WorldObject* object) {
        auto* o = dynamic_cast<GameObject*>(object);
        return o && o != this && (o->typeMask & detectType) != 0;
    });
    for (WorldObject* object : found) {
        auto* o = dynamic_cast<GameObject*>(object);
        // The query covers a cube, and this test narrows it to an upright cylinder. With hearDist
        // 5, an object 4 away along both x and z is inside the cube but about 5.66 off, so it is
        // ignored.
        if (o && HorizontalDistance(position, o->Position()) < hearDist) {
            // The id must be stored before the attack starts, as the explosion later looks up its
            // attacker by it. The first object in range is enough, and the search ends there.
            triggerId = o->id;
            Attack();
            return;
        }
    }
}

bool Mine::Attack()
{
    // Only an armed mine can start, so a second trigger does not restart the animation.
    if (state != kArmed) return false;
    state = kAttacking;
    PlayAnimation("attack", 0.1f, 1.0f, 1.0f, 0, 0, -1, -1);
    // The attack runs to its end even while nobody sees the mine.
    animateAlways = true;
    if (charge.attached) PlayAttachedAnimation(*charge.attached, "attack", 0.1f, 1.0f, 1.0f);
    return true;
}

// Also accepted during the ordinary attack, which it cuts short. Without an "attack_fast"
// animation the mine explodes at once.
bool Mine::AttackFast()
{
    if (state != kArmed && state != kAttacking) return false;
    if (PlayAnimation("attack_fast", 0.1f, 1.0f, 1.0f, 0, 0, -1, -1)) {
        animateAlways = true;
        if (charge.attached) PlayAttachedAnimation(*charge.attached, "attack_fast", 0.1f, 1.0f, 1.0f);
        state = kAttackingFast;
    } else {
        Die();
    }
    return true;
}

bool Mine::OnHit(float /*attackerSkill*/)
{
    PlayAnimation("hit", 0.1f, 1.0f, 1.0f, 0, 0, -1, -1);
    return true;
}

// Surviving damage only plays the hit animation and does not set the mine off. At zero hit points
// an armed mine starts its fast attack, while one already attacking shows its damage effects and
// dies immediately. The return value is the full amount, even where fewer hit points were left.
float Mine::TakeDamage(float amount, const Vector3* /*hitPoint*/, GameObject* attacker, std::uint32_t /*energyKind*/,
                       float /*attackerSkill*/, bool /*noParry*/)
{
    // An infinite or NaN amount is refused, because it would spoil hp for good.
    if (!canGetDamage || !IsLiving() || !std::isfinite(amount)) return 0.0f;
    if (attacker) triggerId = attacker->id;
    hp = std::max(hp - amount, 0.0f);
    if (hp > 0.0f) {
        OnHit(0.0f);
    } else if (state == kArmed) {
        AttackFast();
    } else {
        SpawnFxList(fxDamage);
        Die();
    }
    return amount;
}

void Mine::Die()
{
    if (!IsLiving()) return;
    animateAlways = false;
    // The state changes before Explode, because the blast can set off a neighbouring mine whose
    // own blast reaches back to this one; the test at the top then stops a second explosion.
    state = static_cast<std::int32_t>(kDeadState);
    if (areaPosition) areaPosition->size = 0.0f;
    walkRadius = 0.0f;
    PlayAnimation("die", 0.2f, 1.0f, 1.0f, 0, 0, -1, -1);
    Explode();
    // The item drops where the object lies, not in whichever location is active.
    if (heldItem && !heldItem->GetLocation()) heldItem->SetLocation(GetLocation());
    ToDestroy::Die();
}

// ---------------------------------------------------------------- explosion

void Mine::LaunchPoint(const std::string& bone, Vector3& from, Vector3& along) const
{
    CalBone* found = model ? model->FindBone(bone.c_str()) : nullptr;
    if (found) {
        model->GetBoneWorld(found, from, along);
        return;
    }
    // No such bone: from the mine's own position, ahead along its heading and 45 degrees up.
    from = position;
    along = Normalised3(Vector3(heading.x, 1.0f, heading.z));
}

void Mine::LaunchMissile(MineMissile& entry)
{
    Missile& missile = *entry.prototype;
    Vector3 p, d;
    LaunchPoint(entry.bone, p, d);
    missile.SetPosition(p);
    missile.LookAlong(d);

    // The elevation comes from the direction as the bone gave it, before the scatter below: (1, 1,
    // 0) has h = 1 and gives 45 degrees. Without a horizontal part the division is avoided and the
    // result is plus or minus 90.
    const float h = std::sqrt(d.x * d.x + d.z * d.z);
    float elevation = 0.0f;
    if (h < 1e-7f)
        elevation = d.y < 0.0f ? -90.0f : 90.0f;
    else if (d.y != 0.0f)
        elevation = std::atan(d.y / h) * 180.0f / 3.14159265f;
    missile.skewAngle = elevation;

    d = Normalised3(d);
    // Scatters the shot, mostly upwards: a height of 0.7 changes by -0.21 to 0.5, while a
    // direction straight down (-1) is raised by 0.3 to 0.5. The vector is normalised again so that
    // distance keeps its meaning.
    d.y += RandomFloat(-0.3f * d.y, 0.5f);
    d = Normalised3(d);
    // Keeps the direction from being exactly vertical, where it would have no horizontal heading.
    if (std::fabs(std::fabs(d.y) - 1.0f) <= 0.00001f) d.x += 0.0001f;
    const float distance = RandomFloat(0.25f * attackMisRange, attackMisRange);
    const Vector3 aim(p.x + d.x * distance, p.y + d.y * distance, p.z + d.z * distance);

    // The prototype leaves its entry here, so it can be launched once only. The reference taken
    // above stays good because the object itself does not move, only its ownership.
    std::unique_ptr<Missile> owned = std::move(entry.prototype);
    missile.targetType |= targetType;
    missile.ownerId = id;
    missile.fallbackAttackerId = triggerId;
    // The mine's own id is marked as already damaged on the missile before it flies.
    missile.MarkDamaged(id);
    // A missile carries 40 percent of a random value from the mine's range: 20 to 30 gives 8 to
    // 12.
    missile.damage = RandomFloat(damageMin, damageMax) * kMissileDamageShare;
    registry->Add(std::unique_ptr<GameObject>(owned.release()));
    missile.Launch(p, aim, nullptr);
    if (FxList* list = EffectsOf(*this))
        if (!missile.fxFire.empty()) list->SpawnNamed(missile.fxFire, p, d, true, nullptr);
}

// The object is looked up afresh by id, since it may have vanished between setting off the mine
// and the explosion. The result may be null, and callers pass it on as such.
GameObject* Mine::Trigger() const
{
    return registry && triggerId != 0 ? registry->Find(triggerId, true, kActorBit) : nullptr;
}

void Mine::Blast()
{
    Location* location = GetLocation();
    // Written as "not greater than zero" so that a NaN range is refused too; the range is a
    // divisor further down.
    if (!location || !registry || targetType == 0 || !(attackRange > 0.0f)) return;
    const Vector3 reach(attackRange, attackRange, attackRange);
    std::vector<WorldObject*> found;
    location->QueryObjects(position - reach, position + reach, found, [this](WorldObject* object) {
        auto* o = dynamic_cast<GameObject*>(object);
        return o && o != this && (o->typeMask & targetType) != 0 && (o->typeMask & ToDestroy::kClassBit) != 0;
    });
    // Ids first: a victim's death handler may remove other objects while the blast goes on.
    std::vector<std::int32_t> ids;
    for (WorldObject* object : found) ids.push_back(object->id);
    for (std::int32_t victimId : ids) {
        // Each victim is looked up again, because damage to an earlier one may have removed it.
        auto* victim = dynamic_cast<ToDestroy*>(registry->Find(victimId, true, ToDestroy::kClassBit));
        if (!victim) continue;
        const float d = HorizontalDistance(position, victim->Position());
        if (d >= attackRange) continue;
        // Full damage at the centre, falling evenly to nothing at the edge: with range 10 and
        // damageMax 50, a victim 4 away takes 0.6 * 50 = 30. damageMin plays no part in the blast.
        const float amount = (1.0f - d / attackRange) * damageMax;
        // No energy kind, no attack skill, and the last flag forbids a parry.
        victim->TakeDamage(amount, &position, Trigger(), 0, 0.0f, true);
    }
}

// Missiles need a registry to fly in; without one they are discarded unlaunched. The list is
// emptied before the blast, whose victims can act back on this mine.
void Mine::Explode()
{
    if (registry)
        for (MineMissile& entry : missiles)
            if (entry.prototype) LaunchMissile(entry);
    missiles.clear();
    if (charge.attached) charge.attached->hidden = true;
    Blast();
    SpawnFxList(fxExplode);
    if (removeOnExplode) remove = true;
}

void Mine::SpawnFxList(const std::vector<std::unique_ptr<MineFx>>& list)
{
    FxList* effects = EffectsOf(*this);
    if (!effects) return;
    for (const auto& entry : list) {
        if (entry->file.empty()) continue;
        // A bone that is not named or not found leaves the effect at a place derived from the
        // mine's position, pointing straight up.
        CalBone* bone = entry->bone && model ? model->FindBone(entry->bone->c_str()) : nullptr;
        Vector3 at = position, along(0.0f, 1.0f, 0.0f);
        if (bone)
            model->GetBoneWorld(bone, at, along);
        else
            at = Vector3(position.x + entry->height, position.y + entry->height, position.z + entry->height);
        effects->SpawnNamed({entry->file}, at, along, true, nullptr);
    }
}

// ---------------------------------------------------------------- level scaling

bool Mine::ScaleDamage(float level)
{
    // Damage restored from a saved state already includes its scaling, so a later call must not
    // overwrite it; false tells the caller that nothing changed.
    if (damageRestored) return false;
    const MineDamageRange range = ScaledMineDamage(damageFactor, level);
    damageMin = range.min;
    damageMax = range.max;
    return true;
}

// ---------------------------------------------------------------- saved state

std::unique_ptr<GameObjectState> Mine::CreateStateRecord() const { return std::make_unique<MineState>(); }

void Mine::SaveState(GameObjectState& record) const
{
    ToDestroy::SaveState(record);
    auto* r = dynamic_cast<MineState*>(&record);
    // Both the record's class and its flag must say mine; otherwise only the base part is saved.
    if (!r || (r->flags & MineState::kMineFlag) == 0) return;
    r->damageMin = damageMin;
    r->damageMax = damageMax;
    r->chargeShown = ChargeShown();
}

void Mine::RestoreState(const GameObjectState& record)
{
    ToDestroy::RestoreState(record);
    const auto* r = dynamic_cast<const MineState*>(&record);
    if (!r || (r->flags & MineState::kMineFlag) == 0) return;
    damageMin = r->damageMin;
    damageMax = r->damageMax;
    // Hides the charge again on a mine that was saved after exploding. A mine without a charge has
    // nothing to set.
    if (charge.attached) charge.attached->hidden = !r->chargeShown;
    // From here on ScaleDamage refuses to change the range.
    damageRestored = true;
}

// ---------------------------------------------------------------- script methods

void Mine::RegisterScriptMethods(ScriptMethodRegistry& r)
{
    mineMethods = r.BeginClass();
    mineMethods->className = "Mine";
    ScriptMethodRegistry::SortClass(mineMethods);
}

// Only hands over the registrar; mineMethods is filled when that function is run.
void Mine::InstallScriptMethods() { ScriptMethodRegistry::SetRegistrar(ScriptClassId::Mine, RegisterScriptMethods); }
