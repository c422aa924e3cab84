/*
 * Finds ability kinds by name, reads and copies their definitions, and drives the base state
 * machine. Start stores the data of a use and either runs it at once or leaves it to Tick, which
 * counts the delay, looks the target and the other item up again by id and calls Run. Run's answer
 * decides between running and finished; while running, Tick asks Update, and Stop takes the
 * ability back to idle. The owner item hears of a start through OnAbilityStarted, so `owner` must
 * be set before Start can do anything.
 */
#include "actors/HiTechAbility.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "actors/Actor.h"
#include "actors/HiTech.h"
#include "actors/HiTechAbilityKinds.h"
#include "core/text/Parcon.h"
#include "fx/FxHandle.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"

namespace {

struct KindEntry {
    const char* name;
    std::uint32_t bit;
    // Null for a name that has a bit but no class: CreateByName then gives null, while BitForName
    // still answers, so the name stays usable in a stopOnStart list.
    std::unique_ptr<HiTechAbility> (*make)();
};

template <class T>
std::unique_ptr<HiTechAbility> Make()
{
    return std::make_unique<T>();
}

// clang-format off
const KindEntry kKinds[] = {
    {"HOLOGRAM",     hitech::kHologram,    Make<AbilityHologram>},
    {"SHIELD",       hitech::kShield,      Make<AbilityShield>},
    {"INVISIBLE",    hitech::kInvisible,   Make<AbilityInvisible>},
    {"TELEPORT",     hitech::kTeleport,    Make<AbilityTeleport>},
    {"PORTAL",       hitech::kPortal,      Make<AbilityPortal>},
    {"HEAL",         hitech::kHeal,        Make<AbilityHeal>},
    {"FLASH",        hitech::kFlash,       Make<AbilityFlash>},
    {"BULLET_TIME",  hitech::kBulletTime,  Make<AbilityBulletTime>},
    {"POSSESSION",   hitech::kPossession,  Make<AbilityPossession>},
    {"FREEZE",       hitech::kFreeze,      Make<AbilityFreeze>},
    {"SCANER_ITEM",  hitech::kScanerItem,  Make<AbilityScanerItem>},
    {"SCANER_ENEMY", hitech::kScanerEnemy, nullptr},
};
// clang-format on

const KindEntry* FindKind(const char* name)
{
    // strcasecmp needs a real string, so a missing name is answered here as an unknown kind.
    if (!name) return nullptr;
    for (const KindEntry& k : kKinds)
        if (strcasecmp(k.name, name) == 0) return &k;
    return nullptr;
}

bool Is(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

// Clearing first makes the copy replace the old effects instead of adding to them. The two lists
// must be different ones, or the clear would empty the source as well.
void CopyList(HiTechAbility::FxList& to, const HiTechAbility::FxList& from)
{
    to.clear();
    for (const auto& entry : from)
        if (entry) to.push_back(entry->Clone());
}

// -1 stands for "no object"; Tick looks up ids of 0 and above.
std::int32_t IdOf(const GameObject* object) { return object ? object->scriptId : -1; }

} // namespace

double RoundTiesDown(double x)
{
    // 2.5 lies 0.5 from both neighbours and goes to 2, 2.6 goes to 3, and -2.5 goes to -3. A whole
    // number has equal floor and ceiling and comes back unchanged.
    const double low = std::floor(x);
    const double high = std::ceil(x);
    return x - low <= high - x ? low : high;
}

// Frees the effect lists but does not call Stop, so what a running ability did to the world must
// be undone before deletion; HiTech::DeleteAbility stops it before the reset.
HiTechAbility::~HiTechAbility() { Clear(); }

// ---------------------------------------------------------------- the kinds

std::unique_ptr<HiTechAbility> HiTechAbility::CreateByName(const char* name)
{
    const KindEntry* kind = FindKind(name);
    return kind && kind->make ? kind->make() : nullptr;
}

std::uint32_t HiTechAbility::BitForName(const char* name)
{
    const KindEntry* kind = FindKind(name);
    return kind ? kind->bit : 0;
}

std::unique_ptr<HiTechAbility> HiTechAbility::Read(ParconCursor& record)
{
    std::unique_ptr<HiTechAbility> ability = CreateByName(record.NextString());
    if (!ability) return nullptr;
    while (record.HasNext()) {
        const ParconNode* element = record.NextNode();
        if (!element || !element->IsList()) continue;
        ParconCursor keyword(element);
        // The answer is not checked: a keyword that the kind does not know is skipped and reading
        // goes on with the next element.
        ability->ReadKeyword(keyword);
    }
    return ability;
}

// ---------------------------------------------------------------- definition

void HiTechAbility::CopyFrom(const HiTechAbility& other)
{
    kindBit = other.kindBit;
    requireEnergyMin = other.requireEnergyMin;
    requireEnergyMax = other.requireEnergyMax;
    chargeCostMin = other.chargeCostMin;
    chargeCostMax = other.chargeCostMax;
    CopyList(fxStart, other.fxStart);
    CopyList(fxStartHero, other.fxStartHero);
    CopyList(fxRun, other.fxRun);
    CopyList(fxRunHero, other.fxRunHero);
    CopyList(fxStop, other.fxStop);
    CopyList(fxStopHero, other.fxStopHero);
    CopyList(fxRunObj, other.fxRunObj);
    startingTime = other.startingTime;
    stopOnStartMask = other.stopOnStartMask;
}

void HiTechAbility::Clear()
{
    for (FxList* list : {&fxStart, &fxStartHero, &fxRun, &fxRunHero, &fxStop, &fxStopHero, &fxRunObj}) list->clear();
}

void HiTechAbility::ReadRange(ParconCursor& record, float& minimum, float& maximum)
{
    // With a single number both ends are equal, so the value stays the same at every item level:
    // "requireEnergy 4" gives 4 to 4.
    minimum = record.NextFloat();
    // NextFloat gives 0 for a list in place of the second number.
    maximum = record.HasNext() ? record.NextFloat() : minimum;
}

bool HiTechAbility::ReadKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return false;
    // The effect keywords just choose a list, and the one push at the end fills it. A repeated
    // fxStart therefore adds a second effect, while a repeated number keyword replaces the earlier
    // value.
    FxList* effects = nullptr;
    if (Is(key, "requireEnergy")) {
        ReadRange(record, requireEnergyMin, requireEnergyMax);
    } else if (Is(key, "chargeCost")) {
        ReadRange(record, chargeCostMin, chargeCostMax);
    } else if (Is(key, "startingTime")) {
        startingTime = record.NextFloat();
    } else if (Is(key, "stopOnStart")) {
        // A second stopOnStart list replaces the first. Unknown names add 0, so they change
        // nothing in the mask.
        stopOnStartMask = 0;
        while (record.HasNext())
            if (const char* name = record.NextString()) stopOnStartMask |= BitForName(name);
    } else if (Is(key, "fxStart")) {
        effects = &fxStart;
    } else if (Is(key, "fxStartHero")) {
        effects = &fxStartHero;
    } else if (Is(key, "fxRun")) {
        effects = &fxRun;
    } else if (Is(key, "fxRunHero")) {
        effects = &fxRunHero;
    } else if (Is(key, "fxRunObj")) {
        effects = &fxRunObj;
    } else if (Is(key, "fxStop")) {
        effects = &fxStop;
    } else if (Is(key, "fxStopHero")) {
        effects = &fxStopHero;
    } else {
        return false;
    }
    // An entry whose file makes no effect stays empty and spawns nothing.
    if (effects) effects->push_back(std::make_unique<FxRef>(record));
    return true;
}

// ---------------------------------------------------------------- base steps

Actor* HiTechAbility::Holder() const { return owner ? dynamic_cast<Actor*>(owner->Holder()) : nullptr; }

bool HiTechAbility::CanStart(const Vector3&, bool, Object3D*, Item*) { return true; }

bool HiTechAbility::Start(const Vector3& position, bool groundPicked, Object3D* target, Item* other)
{
    // A refused start returns before anything is stored or spawned, so it costs no usage and
    // leaves the current use as it was.
    Actor* holder = Holder();
    if (!holder || !CanStart(position, groundPicked, target, other)) return false;
    elapsed = 0.0f;
    startPosition = position;
    startParam = groundPicked;
    targetId = IdOf(target);
    otherId = IdOf(other);
    SpawnFxList(fxStart, position, nullptr);
    SpawnFxList(fxStartHero, holder->Position(), holder);
    if (startingTime != 0.0f)
        state = kWaiting;
    else
        state = Run(position, groundPicked, target, other) ? kRunning : kFinished;
    // Told even when Run has already finished: the item spends its usage and a hero lists it, and
    // the next Tick then answers false so that the hero stops it. Telling the item comes after the
    // state is set.
    owner->OnAbilityStarted();
    return true;
}

bool HiTechAbility::Run(const Vector3& position, bool, Object3D* target, Item*)
{
    // Overrides call this for the run effects and then give their own answer. The target's effects
    // use its position now, which after a delay may differ from the one at the start.
    Actor* holder = Holder();
    if (!holder) return false;
    SpawnFxList(fxRun, position, nullptr);
    SpawnFxList(fxRunHero, holder->Position(), holder);
    if (target) SpawnFxList(fxRunObj, target->Position(), target);
    return false;
}

void HiTechAbility::ForceRunning()
{
    // Does not go through OnAbilityStarted, so restoring a running ability spends no usage.
    if (Holder()) state = kRunning;
}

void HiTechAbility::Stop(bool withEffects)
{
    if (state == kIdle) return;
    // Idle is set before the item is told. Unlisting the item can lead back into Stop, and that
    // second call then returns at the check above.
    state = kIdle;
    if (!owner) return;
    // A stop without effects does not tell the item; HiTech::StopAndUnlist, which uses it, takes
    // the item off the hero's list itself.
    if (withEffects) owner->OnAbilityStopped();
    targetId = otherId = -1;
    startParam = false;
    if (withEffects) {
        SpawnFxList(fxStop, startPosition, nullptr);
        if (Actor* holder = Holder()) SpawnFxList(fxStopHero, holder->Position(), holder);
    }
}

bool HiTechAbility::Update(float) { return false; }

float HiTechAbility::FilterDamage(float damage, std::uint32_t) { return damage; }

void HiTechAbility::SetLevel(float) {}

bool HiTechAbility::IsLow(float, float) const { return false; }

// ---------------------------------------------------------------- the state machine

bool HiTechAbility::Tick(float dt)
{
    switch (state) {
    case kWaiting: {
        // With a delay of 0.5 and ticks of 0.2 the sum goes 0.2, 0.4, 0.6, and the third tick runs
        // the ability. A sum equal to the delay still waits.
        elapsed += dt;
        if (elapsed <= startingTime) return true;
        Actor* holder = Holder();
        Location* location = holder ? holder->GetLocation() : nullptr;
        auto* registry = location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
        // Without a registry the ids cannot be resolved, so the use is dropped without a Run. The
        // state stays at waiting, which lets the kinds' Stop see that a start was pending.
        if (!registry) {
            targetId = otherId = -1;
            startParam = false;
            return false;
        }
        auto* target =
            targetId >= 0 ? dynamic_cast<Object3D*>(registry->Find(targetId, true, Object3D::kClassBit)) : nullptr;
        auto* other = otherId >= 0 ? dynamic_cast<Item*>(registry->Find(otherId, true, Item::kClassBit)) : nullptr;
        if (Run(startPosition, startParam, target, other)) {
            state = kRunning;
            return true;
        }
        targetId = otherId = -1;
        startParam = false;
        state = kFinished;
        return false;
    }
    case kRunning:
        if (Update(dt)) return true;
        state = kFinished;
        return false;
    // Idle and finished both answer false. An ability that set itself to finished between ticks,
    // as the shield does when the energy runs out, ends here.
    default: return false;
    }
}

void HiTechAbility::SpawnFxList(const FxList& list, const Vector3& position, Object3D* attachTo)
{
    for (const auto& entry : list) {
        if (!entry) continue;
        FxHandle handle = entry->Spawn(position, Vector3(0.0f, 1.0f, 0.0f));
        if (attachTo)
            if (Fx* fx = handle.Get()) attachTo->AttachFx(fx, nullptr, entry->HeightOffset());
    }
}
