// The actor's life, energy, characteristics, the statistics derived from them and from its
// equipment, and the item uses that change them (med kits and batteries).
#include "actors/Actor.h"

#include <algorithm>
#include <cmath>

#include "actors/Item.h"
#include "actors/ItemLink.h"
#include "actors/ItemVocabulary.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/GuiPort.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"
#include "scene/ScriptEventHandler.h"
#include "sound/Snd.h"

namespace {

// Whether value + 0.1 exceeds the maximum: the single-precision values (and the constant 0.1f)
// summed exactly, so that 99.9 of 100 counts as full (99.9f + 0.1f is 100.0000015...), as it does
// for the player.
bool AlmostFull(float value, float maximum)
{
    return static_cast<double>(value) + static_cast<double>(0.1f) > static_cast<double>(maximum);
}

constexpr const char* kLifeAlarm = "data\\sounds\\gui\\alarm_life.wav";

} // namespace

// Bits 1, 2 and 4 of the swap flags stand for slots 0, 1 and 2, and two set bits exchange their
// slots. A single bit does nothing, and with all three set only slots 0 and 1 change places. Base
// 10, 20, 30, 40 with flags 5 and a bonus of 1 on slot 0 gives 31, 20, 10, 40.
void ApplyCharacteristicBonuses(const std::int32_t base[4], std::int32_t out[4], const EquipmentBonus& bonus)
{
    for (int i = 0; i < 4; ++i) out[i] = base[i];
    const std::uint8_t swap = bonus.swapFlags;
    if (swap & 1) {
        if (swap & 2)
            std::swap(out[0], out[1]);
        else if (swap & 4)
            std::swap(out[0], out[2]);
    } else if ((swap & 2) && (swap & 4)) {
        std::swap(out[1], out[2]);
    }
    // Added after the swap, so a bonus belongs to the slot and does not travel with the swapped
    // value.
    for (int i = 0; i < 4; ++i) out[i] += bonus.characteristic[i];
}

// The characteristics are passed in, not read from the holder, so that ComputeEquipmentBonuses can
// test an item against values the actor does not have yet. The holder matters only for the cheat.
bool ItemRequirementMet(const Item& item, const std::int32_t characteristics[4])
{
    // An index outside 0 to 3 means the item has no requirement.
    if (item.requirementIndex < 0 || item.requirementIndex > 3) return true;
    const Actor* holder = dynamic_cast<const Actor*>(item.Holder());
    if (holder && holder->IsPlayerActor() && ports::GameFlow().CheatOn("super items")) return true;
    return characteristics[item.requirementIndex] >= item.requirementValue;
}

// ---------------------------------------------------------------- life and energy

std::string Actor::onLowLifeFunction;
std::string Actor::onLowEnergyFunction;

void Actor::SetHp(float value)
{
    const float before = hp;
    hp = std::clamp(value, 0.0f, lifeMax);
    if (!IsPlayerActor()) return;
    // The alarm is silent at death and from a quarter of the maximum upwards: with a maximum of 80
    // it can sound only above 0 and below 20.
    if (hp == 0.0f || hp >= lifeMax * 0.25f) {
        StopLifeAlarm();
        return;
    }
    // Only a real loss goes on from here. Healing that stays below the quarter neither calls the
    // script nor touches an alarm already playing.
    if (value >= before) return;
    if (!onLowLifeFunction.empty()) CallScriptFunctionNamed(onLowLifeFunction.c_str(), [](lua_State*) { return 0; });
    StopLifeAlarm();
    // Each further loss restarts the sound. The previous one is stopped first because only a
    // single handle is kept, and an overwritten handle could no longer be stopped.
    lifeAlarm = SndPlay2D(kLifeAlarm, false, 0, 0, 0, 0, 0);
}

void Actor::StopLifeAlarm()
{
    if (lifeAlarm > 0) SndStop(lifeAlarm);
    // Zero marks that no alarm is held, which makes repeated calls harmless.
    lifeAlarm = 0;
}

void Actor::SetEnergy(float value) { energy = std::clamp(value, 0.0f, energyMax); }

bool Actor::AddCharacteristic(int index, int n)
{
    if (index < 0 || index >= characteristic::kCount) return false;
    baseCharacteristics[index] += n;
    // Only the base value has changed so far; the derived statistics follow when RecomputeStats
    // runs, which also clears this mark.
    statsChanged = true;
    return true;
}

std::int32_t Actor::GetCharacteristic(int index) const
{
    // This is the base value, without swaps or equipment bonuses; CanUse compares against the
    // adjusted ones.
    return index >= 0 && index < characteristic::kCount ? baseCharacteristics[index] : 0;
}

float Actor::GetResist(int kind) const { return kind >= 0 && kind < 3 ? resistances[kind] : 0.0f; }

// ---------------------------------------------------------------- statistics

void Actor::RecomputeHpMax()
{
    maxHp = ComputeHpMax(false);
    const float old = lifeMax;
    lifeMax = ComputeHpMax(true) + equipmentBonus.life;
    // Life keeps its share of the maximum: 50 of 100 becomes 75 of 150. With an old maximum of 0
    // there is no share to keep, and hp is only clamped.
    if (old != 0.0f) hp = hp * lifeMax / old;
    // Equipment penalties could push lifeMax below zero, and std::clamp requires its lower bound
    // not to exceed the upper one.
    hp = std::clamp(hp, 0.0f, std::max(lifeMax, 0.0f));
}

void Actor::RecomputeEnergyMax()
{
    // The base maximum follows the characteristics as the current one does (a hero's grows with
    // his level and knowledge); an actor without a formula keeps the one its definition gave.
    baseEnergyMax = ComputeEnergyMax(false);
    const float old = energyMax;
    energyMax = ComputeEnergyMax(true) + equipmentBonus.energy;
    // Scaled as life is in RecomputeHpMax, so a change of equipment alters the amount but not the
    // proportion.
    if (old != 0.0f) energy = energy * energyMax / old;
    energy = std::clamp(energy, 0.0f, std::max(energyMax, 0.0f));
}

// A kind of -1 recomputes all three. The cap works upwards only: at a maximum of 75 a sum of 90
// becomes 75, while -10 stays -10.
void Actor::RecomputeResist(int kind)
{
    const float maximum = ports::GameFlow().RuleValue("maxResist", 75.0f);
    for (int i = 0; i < 3; ++i)
        if (kind == -1 || kind == i) resistances[i] = std::min(equipmentBonus.resist[i], maximum);
}

// Uses equipmentBonus as it stands, so after a change of equipment ComputeEquipmentBonuses has to
// run first. The adjusted characteristics are set before the statistics are derived.
void Actor::RecomputeStats()
{
    statsChanged = false;
    ApplyCharacteristicBonuses(baseCharacteristics, characteristics, equipmentBonus);
    RecomputeHpMax();
    RecomputeEnergyMax();
    RecomputeFightSkill();
    RecomputeStaminaMax();
    RecomputeDamageBonus();
    RecomputeArmour();
    RecomputeResist(-1);
}

// Works in two passes so that the order of the equipment does not matter. The first adds up every
// identified item regardless of requirements; the second keeps only items whose requirement those
// potential values meet. An item can thus help itself: base 8 with a bonus of 2 satisfies its own
// requirement of 10.
void Actor::ComputeEquipmentBonuses()
{
    EquipmentBonus all;
    for (const auto& entry : equipment)
        if (const Item* item = itemlink::ItemOf(*entry->item); item && !item->unidentified) item->AddBonuses(all);
    std::int32_t potential[4];
    ApplyCharacteristicBonuses(baseCharacteristics, potential, all);
    equipmentBonus = EquipmentBonus();
    for (const auto& entry : equipment) {
        const Item* item = itemlink::ItemOf(*entry->item);
        if (item && !item->unidentified && ItemRequirementMet(*item, potential)) item->AddBonuses(equipmentBonus);
    }
}

// Tests the current adjusted characteristics, so the result is only as fresh as the last
// RecomputeStats. Objects that are not items have no requirement to fail.
bool Actor::CanUse(const GameObject& object) const
{
    const Item* item = itemlink::ItemOf(object);
    if (!item || item->requirementIndex < 0 || item->requirementIndex > 3) return true;
    if (IsPlayerActor() && ports::GameFlow().CheatOn("super items")) return true;
    return characteristics[item->requirementIndex] >= item->requirementValue;
}

void Actor::DropUnusableEquipment()
{
    // Bonuses, then statistics, then the CanUse checks: each step reads what the one before it
    // wrote.
    ComputeEquipmentBonuses();
    equipmentChanged = false;
    RecomputeStats();
    // Collected first and released afterwards, because letting go of an item while walking the
    // equipment would change the list being iterated.
    std::vector<GameObject*> refused;
    for (const auto& entry : equipment)
        if (entry->item != standardWeapon.get() && !CanUse(*entry->item)) refused.push_back(entry->item);
    // Holds ownership between leaving the actor and finding a new place; an item still here at the
    // end would be destroyed.
    std::vector<std::unique_ptr<GameObject>> released;
    for (GameObject* item : refused)
        if (auto owned = LetGo(*item)) released.push_back(std::move(owned));
    Location* location = GetLocation();
    auto* objects = location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
    for (auto& owned : released) {
        owned->SetPosition(Position());
        if (!objects) {
            // No ground to put it on: the actor keeps carrying it.
            AddItem(std::move(owned));
            continue;
        }
        // Taken back when the actor can pick it up (the hero's inventory), else dropped around it.
        GameObject& item = *owned;
        // Only ownership moves, so the reference taken above still names the same object once the
        // registry holds it.
        objects->Add(std::move(owned));
        TakeItem(item);
    }
}

float Actor::GetEquippedArmour() const
{
    float sum = 0.0f;
    for (const auto& entry : equipment)
        if ((itemlink::TypeFlags(*entry->item) & itemtype::kArmour) != 0) sum += itemlink::ArmourValue(*entry->item);
    return sum;
}

// ---------------------------------------------------------------- items by type

std::int32_t Actor::FindItems(std::uint32_t itemTypes, int where, std::vector<GameObject*>* out,
                              std::int32_t* quantity) const
{
    // Bit 2 of the place mask searches the carried items and bit 1 the equipment, carried ones
    // first. The result counts items, not units: a stack of 50 adds 1 to it and 50 to the
    // quantity. Both outputs are added to without being reset, so callers must start them empty or
    // at zero.
    std::int32_t found = 0;
    auto visit = [&](GameObject* object) {
        if ((itemlink::TypeFlags(*object) & itemTypes) == 0) return;
        ++found;
        if (out) out->push_back(object);
        if (quantity)
            if (const Item* item = itemlink::ItemOf(*object)) *quantity += item->quantity;
    };
    if (where & 2)
        for (const auto& carried : carriedItems) visit(carried.get());
    if (where & 1)
        for (const auto& entry : equipment) visit(entry->item);
    return found;
}

bool Actor::UseMedKit(const GameObject* chosen)
{
    if (IsDead() || AlmostFull(hp, lifeMax)) return false;
    std::vector<GameObject*> kits;
    if (FindItems(itemtype::kMedkit, 2, &kits, nullptr) == 0) return false;
    GameObject* kit = kits.back();
    // The chosen kit is honoured only if it is among the carried ones; null or a foreign object
    // falls back to the last kit found.
    if (const auto it = std::find(kits.begin(), kits.end(), chosen); it != kits.end()) kit = *it;
    Item* item = itemlink::ItemOf(*kit);
    // One kit of a stack is used; the last one goes with its item.
    if (item && item->quantity > 1)
        item->SetQuantity(item->quantity - 1);
    else
        DeleteItem(RemoveCarriedItem(*kit));
    // Going through SetHp also silences the player's low life alarm.
    SetHp(lifeMax);
    statsChanged = true;
    return true;
}

// Here batteryScale is the number of units that make a full charge. With a scale of 10, a maximum
// of 200, energy 50 and 3 units in the battery, all 3 are used and energy rises by 60 to 110.
bool Actor::UseBattery()
{
    if (IsDead() || AlmostFull(energy, energyMax)) return false;
    std::vector<GameObject*> batteries;
    if (FindItems(itemtype::kBattery, 2, &batteries, nullptr) == 0) return false;
    Item* battery = itemlink::ItemOf(*batteries.back());
    if (!battery || batteryScale <= 0.0f) return false;
    // The nearest integer, an exact half going down.
    const float rounded = std::ceil(batteryScale - 0.5f);
    const std::int32_t units = std::min(static_cast<std::int32_t>(rounded), battery->quantity);
    // A scale of 0.5 or less rounds to no units, and an emptied battery has none to give; either
    // way nothing is spent.
    if (units < 1) return false;
    battery->SetQuantity(battery->quantity - units);
    // The units spent do not depend on how much energy was missing; whatever exceeds the maximum
    // is cut off.
    energy = std::min(energyMax, energy + static_cast<float>(units) * energyMax / batteryScale);
    statsChanged = true;
    return true;
}

std::int32_t Actor::GetBatteryCount() const
{
    // Has to start at zero because FindItems adds to it. Equipped items are left out of the sum.
    std::int32_t quantity = 0;
    FindItems(itemtype::kBattery, 2, nullptr, &quantity);
    return quantity;
}

Item* Actor::FirstBattery(bool create)
{
    std::vector<GameObject*> batteries;
    // Takes the first battery found, whereas UseBattery draws on the last.
    if (FindItems(itemtype::kBattery, 2, &batteries, nullptr) > 0) return itemlink::ItemOf(*batteries.front());
    if (!create) return nullptr;
    // Money needs a purse: without a carried battery one is made to hold the units.
    auto battery = std::make_unique<Item>();
    battery->itemType = itemtype::kBattery;
    // Starts empty, leaving the caller to put in the units; any other value would be counted on
    // top by AddBatteries.
    battery->quantity = 0;
    battery->SetName("battery");
    // Remembered before the move, which leaves the unique_ptr null.
    Item* made = battery.get();
    AddItem(std::move(battery));
    return made;
}

// Changes the first battery only and returns what was really applied: with 3 units in it, a
// request for -5 leaves 0 and returns -3.
std::int32_t Actor::AddBatteries(std::int32_t n)
{
    // Only a positive amount may create a battery, so taking units from an actor without one
    // leaves no empty item behind.
    Item* battery = FirstBattery(n > 0);
    if (!battery) return n < 0 ? 0 : n;
    // Summed in 64 bits so that the clamp sees the true total and not an overflowed one.
    const std::int64_t wanted = static_cast<std::int64_t>(battery->quantity) + n;
    const std::int32_t next =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted, 0, std::numeric_limits<std::int32_t>::max()));
    const std::int32_t applied = next - battery->quantity;
    battery->SetQuantity(next);
    return applied;
}

void Actor::SetBatteryCount(std::int32_t n)
{
    // Sets the quantity of the first battery, not a total over several. Zero or less creates none,
    // and a negative count is stored as 0.
    Item* battery = FirstBattery(n > 0);
    if (battery) battery->SetQuantity(std::max(n, 0));
}

// ---------------------------------------------------------------- talk

bool Actor::RefreshTalkTopics()
{
    const char* place = GetLocation() ? GetLocation()->GetName() : nullptr;
    // Kept for comparison, so the interface is told only when the number of new quests or new
    // dialogs differs. A change in dialogs already read goes unannounced.
    const GameFlowPort::TalkTopics before = talkTopics;
    talkTopics = ports::GameFlow().CollectTalkTopics(Name().c_str(), place);
    if (talkTopics.newQuests != before.newQuests || talkTopics.newDialogs != before.newDialogs)
        ports::Gui().TalkTopicsChanged();
    hasQuestTopic = talkTopics.newQuests > 0;
    hasTalkTopics = talkTopics.newQuests > 0 || talkTopics.newDialogs > 0;
    return hasTalkTopics;
}

bool Actor::Interact(Actor& user, bool flag)
{
    // The refresh comes first because the branches below rely on its counts. New topics win over
    // everything else and start at once, even for an actor who is not otherwise talkable.
    if (RefreshTalkTopics()) {
        // The windows docked left and right make room for the text.
        ports::Gui().CloseDocked(5, 0);
        ports::GameFlow().TalkAboutFirstTopic(*this, user);
    } else if (IsTalkable()) {
        // With nothing new to say, an ordinary actor opens the list, while one with autoTalk only
        // repeats a dialog already read, and only when the flag is set.
        if (!autoTalk)
            ports::Gui().ShowActorList("actor_list", this, &user);
        else if (flag && talkTopics.readDialogs > 0)
            ports::GameFlow().RepeatFirstReadDialog(*this, user);
    }
    // The result is true even when no branch applied, so callers cannot tell from it whether a
    // talk began.
    return true;
}
