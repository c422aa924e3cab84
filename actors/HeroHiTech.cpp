// The hero's hi-tech side: the selected item, starting an item's ability, the list of running
// items and its per-frame pass, and the damage the running abilities take.
#include "actors/Hero.h"

#include <algorithm>

#include "actors/HiTech.h"
#include "actors/HiTechAbility.h"
#include "core/engine/GameFlowPort.h"
#include "sound/Snd.h"

namespace {

constexpr const char* kEnergyAlarm = "data\\sounds\\gui\\alarm_energy.wav";
constexpr std::int8_t kEnergyAlarmPriority = 10;

} // namespace

bool Hero::SelectHiTech(HiTech* item)
{
    DeselectHiTech(nullptr);
    if (!item) return false;
    if (!IsHolding(*item) && !PickUp(*item)) return false;
    selectedHiTech = item;
    item->OnSelect();
    return true;
}

void Hero::DeselectHiTech(HiTech* item)
{
    if (!selectedHiTech || (item && item != selectedHiTech)) return;
    HiTech* was = selectedHiTech;
    selectedHiTech = nullptr;
    was->OnDeselect();
}

bool Hero::StartHiTech(HiTech& item, const Vector3& point, bool groundPicked, Object3D* target, Item* other)
{
    if (!item.CanStartAbility(point, groundPicked, target, other)) return false;
    const std::uint32_t mask = item.Ability() ? item.Ability()->stopOnStartMask : 0;
    if (mask) {
        // Stopping an item takes it out of the list: walk a copy.
        const std::vector<HiTech*> running = runningHiTechs;
        for (HiTech* other_running : running)
            if (IsRunningHiTech(other_running) && other_running->Ability() &&
                (other_running->Ability()->kindBit & mask))
                other_running->StopAbility(true);
    }
    return item.StartAbility(point, groundPicked, target, other);
}

bool Hero::IsRunningHiTech(const HiTech* item) const
{
    return std::find(runningHiTechs.begin(), runningHiTechs.end(), item) != runningHiTechs.end();
}

std::int32_t Hero::AddRunningHiTech(HiTech& item)
{
    auto at = std::find(runningHiTechs.begin(), runningHiTechs.end(), &item);
    if (at != runningHiTechs.end()) return static_cast<std::int32_t>(at - runningHiTechs.begin());
    runningHiTechs.push_back(&item);
    item.OnStarted();
    return static_cast<std::int32_t>(runningHiTechs.size() - 1);
}

void Hero::RemoveRunningHiTech(HiTech* item)
{
    if (item) {
        auto at = std::find(runningHiTechs.begin(), runningHiTechs.end(), item);
        if (at == runningHiTechs.end()) return;
        runningHiTechs.erase(at);
        item->StopAbility(false);
        item->OnStopped();
        return;
    }
    // Every item: the list is emptied first, so a stop that comes back here finds nothing.
    std::vector<HiTech*> running;
    running.swap(runningHiTechs);
    for (HiTech* h : running) {
        h->StopAbility(false);
        h->OnStopped();
    }
}

void Hero::UpdateRunningHiTech(float dt)
{
    if (runningHiTechs.empty()) return;
    const bool free = ports::GameFlow().CheatOn("super items") && IsPlayerActor();
    // A stop takes its item out of the list (and may stop others): walk a copy, and skip an item
    // that left the list meanwhile.
    const std::vector<HiTech*> running = runningHiTechs;
    for (HiTech* item : running) {
        if (!IsRunningHiTech(item)) continue;
        const float cost = free ? 0.0f : item->EnergyCost(dt);
        if (cost > energy) {
            item->StopAbility(true);
            PlayEnergyAlarm();
            RemoveRunningHiTech(item);
            continue;
        }
        SetEnergy(energy - cost);
        if (!IsRunningHiTech(item)) continue;
        if (!item->TickAbility(dt)) {
            item->StopAbility(true);
            RemoveRunningHiTech(item);
        }
    }
}

float Hero::FilterDamageByHiTech(float amount, std::uint32_t energyKind)
{
    const std::vector<HiTech*> running = runningHiTechs;
    for (HiTech* item : running) {
        if (amount == 0.0f) break;
        if (IsRunningHiTech(item)) amount = item->FilterDamage(amount, energyKind);
    }
    return amount;
}

bool Hero::IsHiTechEnergyLow() const
{
    for (const HiTech* item : runningHiTechs)
        if (item->IsEnergyLow(energy, energyMax)) return true;
    return false;
}

void Hero::PlayEnergyAlarm()
{
    if (energyAlarm > 0 && SndIsPlaying(energyAlarm)) return;
    if (energyAlarm > 0) SndStop(energyAlarm);
    energyAlarm = SndPlay2D(kEnergyAlarm, false, kEnergyAlarmPriority, 0, 0, 0, 0);
}
