/*
 * Gives each ability kind its start conditions, its action and its undoing on top of the
 * HiTechAbility state machine. Run first calls the base for the run effects and then does the
 * kind's work: a false answer means the work is done in one go, while bullet time, the layer kinds
 * and the hologram answer true and stay running. Stop overrides do nothing without a holder, so an
 * ability has to be stopped while its item is still held. They undo their own change before
 * calling the base Stop, because that sets the state to idle. Kinds with a range of their own read
 * its ends in ReadKeyword and act on its `current` value.
 */
#include "actors/HiTechAbilityKinds.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "actors/Actor.h"
#include "actors/ActorAi.h"
#include "actors/Hero.h"
#include "actors/HiTech.h"
#include "actors/Hologram.h"
#include "actors/ItemVocabulary.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/GuiPort.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"
#include "location/Location.h"
#include "location/ScriptCallbacks.h"
#include "objects/ToDestroy.h"
#include "scene/ModelLayer.h"

namespace {

// The type mask bit that IsLivingEnemy tests and that FLASH passes on to choose whom it hits.
constexpr std::uint32_t kEnemyBit = 0x400;
// Far enough that any point of a location's walk area counts as within reach.
constexpr int kTeleportSearchRadius = 10000000;
constexpr float kIdleBlend = 0.2f;

// Keywords match in exact case, unlike the kind names and the shieldType names, which are compared
// without regard to case.
bool Is(const char* key, const char* name) { return std::strcmp(key, name) == 0; }
const char* KeyOf(ParconCursor& record) { return record.List() ? record.List()->Name() : nullptr; }

bool IsLivingEnemy(const Object3D* object)
{
    // The cast to Actor is part of the test so that callers may static_cast the object once this
    // has answered true. A null object answers false.
    return object && (object->typeMask & kEnemyBit) && object->IsLiving() && dynamic_cast<const Actor*>(object);
}

// The hero's inventory window (a GUI object), null for another holder or without one.
GuiWindow* InventoryWindowOf(Actor& holder)
{
    auto* hero = dynamic_cast<Hero*>(&holder);
    return hero ? hero->GetWindow("inv") : nullptr;
}

// A holder without an AI has no enemy classes to hand on and gives 0.
std::uint32_t EnemyClassesOf(const Actor& actor) { return actor.ai ? actor.ai->enemyClasses : 0; }

template <class T>
std::unique_ptr<HiTechAbility> CloneOf(const T& self)
{
    // The copy is a fresh object, idle and without an owner; T's CopyFrom brings the definition
    // alone. HiTech::CopyFrom then sets the owner and the level.
    auto copy = std::make_unique<T>();
    copy->CopyFrom(self);
    return copy;
}

} // namespace

// ---------------------------------------------------------------- SCANER_ITEM

AbilityScanerItem::AbilityScanerItem() { kindBit |= hitech::kScanerItem; }

std::unique_ptr<HiTechAbility> AbilityScanerItem::Clone() const { return CloneOf(*this); }

bool AbilityScanerItem::CanStart(const Vector3&, bool, Object3D*, Item*)
{
    Actor* holder = Holder();
    // Needs a hero with an "inv" window, so another actor holding the item cannot start it.
    return holder && holder->IsLiving() && InventoryWindowOf(*holder);
}

bool AbilityScanerItem::Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other)
{
    // The holder and the window are asked for again below because a starting delay may lie between
    // CanStart and this call.
    HiTechAbility::Run(position, groundPicked, target, other);
    if (Actor* holder = Holder())
        if (GuiWindow* window = InventoryWindowOf(*holder))
            ports::Gui().OpenHeroWindowInCursorMode(window, kIdentifyCursorMode);
    return false;
}

void AbilityScanerItem::Stop(bool withEffects)
{
    // Without a holder not even the state changes. HiTech::OnLeavingHolder keeps to this by
    // stopping the ability while the holder is still set.
    if (Holder()) HiTechAbility::Stop(withEffects);
}

// ---------------------------------------------------------------- FREEZE

AbilityFreeze::AbilityFreeze() { kindBit |= hitech::kFreeze; }

std::unique_ptr<HiTechAbility> AbilityFreeze::Clone() const { return CloneOf(*this); }

void AbilityFreeze::CopyFrom(const HiTechAbility& other)
{
    HiTechAbility::CopyFrom(other);
    // Copies the whole range, `current` included; the SetLevel that HiTech::CopyFrom makes
    // afterwards brings the copy to level 1.
    if (const auto* o = dynamic_cast<const AbilityFreeze*>(&other)) time = o->time;
}

bool AbilityFreeze::ReadKeyword(ParconCursor& record)
{
    const char* key = KeyOf(record);
    if (key && Is(key, "time")) {
        ReadRange(record, time.minimum, time.maximum);
        return true;
    }
    return HiTechAbility::ReadKeyword(record);
}

bool AbilityFreeze::CanStart(const Vector3&, bool, Object3D* target, Item*)
{
    // The static_cast relies on IsLivingEnemy, which has already proved that the target is an
    // Actor.
    return IsLivingEnemy(target) && !static_cast<Actor*>(target)->resistHiTech;
}

bool AbilityFreeze::Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other)
{
    // The target may have died or gone during the starting delay. The use then ends without run
    // effects, but its usage was already spent at the start.
    if (!IsLivingEnemy(target)) return false;
    HiTechAbility::Run(position, groundPicked, target, other);
    // The layer and the motion change get the same time, so that the look and the stillness of the
    // target belong together. The ability does not count that time itself: it finishes at once.
    target->AddLayer("freeze", time.current);
    target->SetAnimMotion(0.0f, 2.0f, time.current);
    return false;
}

void AbilityFreeze::Stop(bool withEffects)
{
    if (Actor* holder = Holder()) {
        holder->RemoveLayer("freeze");
        HiTechAbility::Stop(withEffects);
    }
}

// ---------------------------------------------------------------- POSSESSION

AbilityPossession::AbilityPossession() { kindBit |= hitech::kPossession; }

std::unique_ptr<HiTechAbility> AbilityPossession::Clone() const { return CloneOf(*this); }

void AbilityPossession::CopyFrom(const HiTechAbility& other)
{
    HiTechAbility::CopyFrom(other);
    if (const auto* o = dynamic_cast<const AbilityPossession*>(&other)) time = o->time;
}

bool AbilityPossession::ReadKeyword(ParconCursor& record)
{
    const char* key = KeyOf(record);
    if (key && Is(key, "time")) {
        ReadRange(record, time.minimum, time.maximum);
        return true;
    }
    return HiTechAbility::ReadKeyword(record);
}

bool AbilityPossession::CanStart(const Vector3&, bool, Object3D* target, Item*)
{
    auto* actor = dynamic_cast<Actor*>(target);
    // Run works through the target's AI, so an actor without one is refused here, as are bosses
    // and actors that resist hi-tech.
    return actor && actor->ai && !actor->boss && !actor->resistHiTech;
}

bool AbilityPossession::Start(const Vector3& position, bool groundPicked, Object3D* target, Item* other)
{
    // The holder turns to the point after the base has accepted the start, so a refused use does
    // not move it. Without a delay Run has already happened by then.
    const bool started = HiTechAbility::Start(position, groundPicked, target, other);
    if (started)
        if (Actor* holder = Holder()) holder->TurnToPoint(position);
    return started;
}

bool AbilityPossession::Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other)
{
    HiTechAbility::Run(position, groundPicked, target, other);
    Actor* holder = Holder();
    auto* actor = dynamic_cast<Actor*>(target);
    // The possessed AI receives the holder's enemy classes together with the time. All is checked
    // again, since after a delay the target may be null.
    if (holder && actor && actor->ai) actor->ai->Possess(time.current, EnemyClassesOf(*holder));
    return false;
}

void AbilityPossession::Stop(bool withEffects)
{
    if (Holder()) HiTechAbility::Stop(withEffects);
}

// ---------------------------------------------------------------- BULLET_TIME

AbilityBulletTime::AbilityBulletTime() { kindBit |= hitech::kBulletTime; }

std::unique_ptr<HiTechAbility> AbilityBulletTime::Clone() const { return CloneOf(*this); }

bool AbilityBulletTime::Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other)
{
    HiTechAbility::Run(position, groundPicked, target, other);
    // The scale is shared by the whole game and also enters HiTech::IsEnergyLow: at 10 energy per
    // second the low mark falls from 50 (10 * 5 * 1) to 15 (10 * 5 * 0.3).
    timeScale = hitech::kBulletTimeScale;
    return true;
}

void AbilityBulletTime::ForceRunning()
{
    // A restored ability does not pass through Run, so the time scale has to be set here as well.
    HiTechAbility::ForceRunning();
    timeScale = hitech::kBulletTimeScale;
}

void AbilityBulletTime::Stop(bool withEffects)
{
    if (!Holder()) return;
    // Only a bullet time that is on gives the time back: an idle one has nothing to undo.
    if (state != kIdle) timeScale = 1.0;
    // Comes last: it sets the state to idle, and the check above needs the state from before.
    HiTechAbility::Stop(withEffects);
}

// ---------------------------------------------------------------- FLASH

AbilityFlash::AbilityFlash() { kindBit |= hitech::kFlash; }

std::unique_ptr<HiTechAbility> AbilityFlash::Clone() const { return CloneOf(*this); }

void AbilityFlash::CopyFrom(const HiTechAbility& other)
{
    HiTechAbility::CopyFrom(other);
    if (const auto* o = dynamic_cast<const AbilityFlash*>(&other)) dist = o->dist;
}

bool AbilityFlash::ReadKeyword(ParconCursor& record)
{
    const char* key = KeyOf(record);
    if (key && Is(key, "dist")) {
        ReadRange(record, dist.minimum, dist.maximum);
        return true;
    }
    return HiTechAbility::ReadKeyword(record);
}

bool AbilityFlash::Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other)
{
    Actor* holder = Holder();
    Location* location = holder ? holder->GetLocation() : nullptr;
    // Checked before the base Run, so without a location there are no run effects either.
    if (!location) return false;
    HiTechAbility::Run(position, groundPicked, target, other);
    // Every enemy in the square around the holder takes the damage bonus with no attacker, and
    // its AI hears the holder's position.
    location->AlertActorsNear(holder->Position(), dist.current, kEnemyBit, 0.35f, holder->ComputeDamageBonus(true));
    return false;
}

// ---------------------------------------------------------------- HEAL

AbilityHeal::AbilityHeal() { kindBit |= hitech::kHeal; }

std::unique_ptr<HiTechAbility> AbilityHeal::Clone() const { return CloneOf(*this); }

bool AbilityHeal::CanStart(const Vector3&, bool, Object3D*, Item*)
{
    Actor* holder = Holder();
    // Full life refuses the use even when stamina is low, which keeps a usage from being spent on
    // an unhurt holder.
    return holder && holder->IsLiving() && holder->hp < holder->lifeMax;
}

bool AbilityHeal::Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other)
{
    HiTechAbility::Run(position, groundPicked, target, other);
    if (Actor* holder = Holder()) {
        // Both values go to their maximum whatever the item's level; the level changes the cost of
        // this kind, not its strength.
        holder->SetHp(holder->lifeMax);
        holder->stamina = holder->staminaMax;
    }
    return false;
}

void AbilityHeal::Stop(bool withEffects)
{
    if (Holder()) HiTechAbility::Stop(withEffects);
}

// ---------------------------------------------------------------- PORTAL

AbilityPortal::AbilityPortal() { kindBit |= hitech::kPortal; }

std::unique_ptr<HiTechAbility> AbilityPortal::Clone() const { return CloneOf(*this); }

bool AbilityPortal::CanStart(const Vector3&, bool, Object3D*, Item*)
{
    Actor* holder = Holder();
    return holder && holder->IsLiving() && ports::GameFlow().IsPortalElsewhere();
}

bool AbilityPortal::Start(const Vector3& position, bool groundPicked, Object3D* target, Item* other)
{
    if (!HiTechAbility::Start(position, groundPicked, target, other)) return false;
    // Brings the holder to rest for the starting delay, once the start is accepted.
    if (Actor* holder = Holder()) holder->GoIdle(kIdleBlend, true);
    return true;
}

bool AbilityPortal::Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other)
{
    HiTechAbility::Run(position, groundPicked, target, other);
    if (Actor* holder = Holder()) {
        // Done again because the holder may have taken up another action during the delay. The
        // portal opens where the holder stands now, not at the position given with the use.
        holder->GoIdle(kIdleBlend, true);
        ports::GameFlow().UsePortal(holder->Position());
    }
    return false;
}

void AbilityPortal::Stop(bool withEffects)
{
    if (Holder()) HiTechAbility::Stop(withEffects);
}

// ---------------------------------------------------------------- TELEPORT

AbilityTeleport::AbilityTeleport() { kindBit |= hitech::kTeleport; }

std::unique_ptr<HiTechAbility> AbilityTeleport::Clone() const { return CloneOf(*this); }

bool AbilityTeleport::CanStart(const Vector3& position, bool groundPicked, Object3D*, Item*)
{
    Actor* holder = Holder();
    // These refusals are silent; the message below is kept for a picked point that cannot be
    // reached. Since HiTechAbility::Start asks CanStart again, a caller that checks first and
    // starts anyway can bring the message up twice.
    if (!holder || !holder->IsLiving() || !groundPicked) return false;
    if (!ports::GameFlow().ActiveLocation()) return false;
    Location* location = holder->GetLocation();
    if (location && location->IsReachable(holder->Position(), position, kTeleportSearchRadius,
                                          static_cast<std::int32_t>(holder->typeMask)))
        return true;
    if (const char* text = localStrings.Get("msg.cantTeleportHere", true))
        CallHudText(text, -1.0, 0xFFFFFFFFu, true, nullptr);
    return false;
}

bool AbilityTeleport::Start(const Vector3& position, bool groundPicked, Object3D* target, Item* other)
{
    // The base goes first because it decides whether the use happens; a refused teleport leaves
    // the holder's pose and alpha alone.
    if (!HiTechAbility::Start(position, groundPicked, target, other)) return false;
    Actor* holder = Holder();
    if (!holder) return true;
    // Without a delay the base start has already run the teleport: the holder stands at the
    // point, visible. Fading it out now would leave it invisible there for good.
    if (startingTime == 0.0f) return true;
    holder->GoIdle(kIdleBlend, true);
    holder->TurnToPoint(position);
    // The fade-out takes as long as the delay, so the holder is gone from sight when Run moves it.
    // With a delay of 1 it fades out over 1, moves, and fades in over another 1. A negative delay
    // passes the zero test above, so it is raised to 0 here.
    holder->FadeAlpha(0.0f, std::max(startingTime, 0.0f));
    return true;
}

bool AbilityTeleport::Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other)
{
    HiTechAbility::Run(position, groundPicked, target, other);
    if (Actor* holder = Holder()) {
        holder->GoIdle(kIdleBlend, true);
        holder->SetPosition(position);
        if (startingTime > 0.0f)
            holder->FadeAlpha(1.0f, startingTime);
        else
            holder->SetAlpha(1.0f);
    }
    // Finishes at once; the fade-in goes on without the ability.
    return false;
}

void AbilityTeleport::Stop(bool withEffects)
{
    Actor* holder = Holder();
    if (!holder) return;
    // Stopped during the delay, the holder would stay partly or wholly faded, since the Run that
    // brings it back will not come. After Run the state is finished, and the fade-in is left to
    // complete undisturbed.
    if (state == kWaiting) holder->SetAlpha(1.0f);
    HiTechAbility::Stop(withEffects);
}

// ---------------------------------------------------------------- layers: INVISIBLE and SHIELD

bool AbilityWithLayer::Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other)
{
    HiTechAbility::Run(position, groundPicked, target, other);
    if (Actor* holder = Holder()) holder->AddLayer(layer_, 0.0f);
    // Stays running, and the layer stays on the holder until Stop removes it.
    return true;
}

void AbilityWithLayer::ForceRunning()
{
    // Run is skipped for a restored ability, so the layer is added here, without the run effects.
    HiTechAbility::ForceRunning();
    if (Actor* holder = Holder())
        if (ModelLayerInstance* layer = holder->AddLayer(layer_, 0.0f))
            // Past its fade-in: a restored ability shows at full strength at once.
            layer->elapsed = layer->definition ? layer->definition->timeStart : 0.0f;
}

void AbilityWithLayer::Stop(bool withEffects)
{
    Actor* holder = Holder();
    if (!holder) return;
    // Layers are removed by name. An idle ability has put none on, and removing one anyway could
    // take away the layer of another running item of the same kind, for instance when a spare
    // shield item is dropped.
    if (state != kIdle) holder->RemoveLayer(layer_);
    HiTechAbility::Stop(withEffects);
}

AbilityInvisible::AbilityInvisible() : AbilityWithLayer("invisible") { kindBit |= hitech::kInvisible; }

std::unique_ptr<HiTechAbility> AbilityInvisible::Clone() const { return CloneOf(*this); }

AbilityShield::AbilityShield() : AbilityWithLayer("shield") { kindBit |= hitech::kShield; }

std::unique_ptr<HiTechAbility> AbilityShield::Clone() const { return CloneOf(*this); }

void AbilityShield::CopyFrom(const HiTechAbility& other)
{
    HiTechAbility::CopyFrom(other);
    if (const auto* o = dynamic_cast<const AbilityShield*>(&other)) {
        shieldMask = o->shieldMask;
        wearEn = o->wearEn;
    }
}

bool AbilityShield::ReadKeyword(ParconCursor& record)
{
    const char* key = KeyOf(record);
    if (key && Is(key, "shieldType")) {
        // The names set bits 1, 2 and 4, which FilterDamage tests as 1 shifted by the energy
        // kind's index 0, 1 or 2. "en1 en3" gives 5, so damage of index 1 (bit 2) passes through.
        // Unknown names are ignored, and a repeated keyword starts over.
        shieldMask = 0;
        while (record.HasNext()) {
            const char* name = record.NextString();
            if (!name) continue;
            if (strcasecmp(name, "en1") == 0)
                shieldMask |= 1;
            else if (strcasecmp(name, "en2") == 0)
                shieldMask |= 2;
            else if (strcasecmp(name, "en3") == 0)
                shieldMask |= 4;
            else if (strcasecmp(name, "all") == 0)
                shieldMask |= kAll;
        }
        return true;
    }
    if (key && Is(key, "wearEn")) {
        ReadRange(record, wearEn.minimum, wearEn.maximum);
        return true;
    }
    return HiTechAbility::ReadKeyword(record);
}

float AbilityShield::FilterDamage(float damage, std::uint32_t energyKind)
{
    Actor* holder = Holder();
    if (!holder) return damage;
    if (!(shieldMask & kAll)) {
        // A negative index does not leave here, so damage without a known energy kind is absorbed
        // by a shield of whatever type.
        const int kind = EnergyKindIndex(energyKind);
        if (kind >= 0 && !(shieldMask & (1u << kind))) return damage;
    }
    // A shield that costs nothing per point would absorb for free and divide by zero below: it
    // absorbs nothing (a negative price, which would pay the holder, likewise).
    if (!(wearEn.current > 0.0f)) return damage;
    // wearEn is the energy paid per point of damage, capped by what the holder has. For 30 damage
    // at 0.5 the price is 15; with 10 energy left the holder pays 10, which absorbs 10 / 0.5 = 20
    // points, and 10 points come through.
    const float cost = std::min(damage * wearEn.current, holder->energy);
    holder->SetEnergy(holder->energy - cost);
    // The capped price equals the energy, so the difference is exactly 0 and the comparison holds.
    // Setting the state is enough: the next Tick answers false, and the Stop that follows removes
    // the layer.
    if (holder->energy == 0.0f) state = kFinished;
    return damage - cost / wearEn.current;
}

bool AbilityShield::IsLow(float energy, float energyMaximum) const
{
    // Low below a quarter of the maximum: 24 of 100 is low, 25 is not. Without a positive maximum
    // there is nothing to divide by, and low means no energy left.
    return energyMaximum > 0.0f ? energy / energyMaximum < 0.25f : energy <= 0.0f;
}

// ---------------------------------------------------------------- HOLOGRAM

AbilityHologram::AbilityHologram()
{
    kindBit |= hitech::kHologram;
    // Set in the constructor because CopyFrom leaves it out; a clone gets it by being constructed
    // as the same kind.
    stopsOnReuse = false;
}

std::unique_ptr<HiTechAbility> AbilityHologram::Clone() const { return CloneOf(*this); }

void AbilityHologram::CopyFrom(const HiTechAbility& other)
{
    HiTechAbility::CopyFrom(other);
    if (const auto* o = dynamic_cast<const AbilityHologram*>(&other)) {
        missilesCollide = o->missilesCollide;
        lifeTime = o->lifeTime;
    }
}

bool AbilityHologram::ReadKeyword(ParconCursor& record)
{
    const char* key = KeyOf(record);
    if (key && Is(key, "missilesCollide")) {
        missilesCollide = record.NextInt() != 0;
        return true;
    }
    if (key && Is(key, "lifeTime")) {
        ReadRange(record, lifeTime.minimum, lifeTime.maximum);
        return true;
    }
    return HiTechAbility::ReadKeyword(record);
}

// The hologram is placed at the picked ground point, so a use without one is refused.
bool AbilityHologram::CanStart(const Vector3&, bool groundPicked, Object3D*, Item*) { return groundPicked; }

bool AbilityHologram::Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other)
{
    HiTechAbility::Run(position, groundPicked, target, other);
    Actor* holder = Holder();
    if (!holder) return true;
    if (HologramBase* made = holder->CreateHologram(position)) {
        // The hologram knows the item that made it: that is how the ability finds its own among
        // the holder's holograms.
        if (auto* h = dynamic_cast<Hologram*>(made)) h->SetMadeBy(owner);
        made->visibleForMissiles = missilesCollide;
        // The hologram carries its own life time. The ability does not count it and notices the
        // end when Made no longer finds the hologram.
        made->lifeTime = lifeTime.current;
    }
    // True even if no hologram was made: the next Update then finds none and ends the ability.
    return true;
}

std::vector<Hologram*> AbilityHologram::Made() const
{
    // Built anew on each call from the holder's holograms, so the ability keeps no pointer to one
    // that may have gone. Those made by another item, or by none, are left out.
    std::vector<Hologram*> list;
    Actor* holder = Holder();
    if (!holder || !owner) return list;
    for (HologramBase* h : holder->Holograms())
        if (auto* hologram = dynamic_cast<Hologram*>(h); hologram && hologram->MadeBy() == owner)
            list.push_back(hologram);
    return list;
}

// Runs as long as at least one of this item's holograms is still in the holder's list.
bool AbilityHologram::Update(float) { return !Made().empty(); }

void AbilityHologram::Stop(bool withEffects)
{
    if (!Holder()) return;
    // Made gives a separate list, so the loop does not depend on what dissolving does to the
    // holder's own. The holograms go with or without stop effects.
    for (Hologram* h : Made()) h->Dissolve();
    HiTechAbility::Stop(withEffects);
}
