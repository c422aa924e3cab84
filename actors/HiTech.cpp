#include "actors/HiTech.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "actors/Actor.h"
#include "actors/Hero.h"
#include "actors/HiTechAbility.h"
#include "actors/Hologram.h"
#include "actors/ItemPrices.h"
#include "actors/ItemText.h"
#include "core/engine/FrameTiming.h"
#include "core/script/MethodRegistry.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"

namespace {

ScriptClassMethods* hiTechMethods = nullptr;

bool Is(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

Hero* HeroOf(ItemHolder* holder) { return dynamic_cast<Hero*>(holder); }

// A format of the string table; a missing key gives the table's not-found text, which is then
// printed as the format.
const char* FormatOf(const char* key) { return localStrings.Get(key, false); }

} // namespace

HiTech::HiTech()
{
    typeMask |= kClassBit;
    UpdateUsageText();
}

HiTech::~HiTech()
{
    // An item deleted while still held (an actor's equipment goes with the actor) undoes its
    // ability first; a hero that is itself going has unlisted its items already.
    if (holder) OnLeavingHolder();
}

void HiTech::Free()
{
    if (loaded_) DeleteAbility();
    Item::Free();
}

void HiTech::DeleteAbility()
{
    if (!ability) return;
    StopAndUnlist();
    ability.reset();
}

void HiTech::StopAndUnlist()
{
    if (Hero* hero = HeroOf(holder)) hero->RemoveRunningHiTech(this);
    if (ability) ability->Stop(false);
    running = false;
}

bool HiTech::Load(const char* file, bool nameOnly)
{
    Free();
    if (!Item::Load(file, nameOnly)) return false;
    // Made at level 1 with that level's cost and running energy: the same item a save brings
    // back (SetState levels it), so a save and a load change neither its price nor its use.
    if (!nameOnly) SetLevel(1);
    return true;
}

bool HiTech::ReadKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (key && Is(key, "hiTechObject")) {
        DeleteAbility();
        ability = HiTechAbility::Read(record);
        if (ability) ability->owner = this;
        return true;
    }
    if (key && Is(key, "guiObjectQuick")) {
        // The quick icon is the GUI's; without a GUI the item has none.
        return true;
    }
    return Item::ReadKeyword(record);
}

std::unique_ptr<WorldObject> HiTech::Clone() const
{
    auto copy = std::make_unique<HiTech>();
    copy->CopyFrom(*this);
    return copy;
}

void HiTech::CopyFrom(const WorldObject& other)
{
    Item::CopyFrom(other);
    const auto* o = dynamic_cast<const HiTech*>(&other);
    if (!o || !o->ability) return;
    ability = o->ability->Clone();
    ability->owner = this;
    // A copy starts at level 1, as an item made from its definition does.
    SetLevel(1);
}

void HiTech::OnLeavingHolder()
{
    // The holder is still set: a hero unlists the item (which stops the ability without its stop
    // effects and undoes what it did), and any other holder's ability is stopped the same way.
    StopAndUnlist();
    if (Hero* hero = HeroOf(holder)) hero->DeselectHiTech(this);
    // The holograms the ability made are dissolving now; they forget the item, which may be
    // deleted before they are gone.
    if (auto* actor = dynamic_cast<Actor*>(holder)) Hologram::ForgetMakerInHolograms(*actor, *this);
}

// ---------------------------------------------------------------- level and usages

void HiTech::SetLevel(std::int32_t level)
{
    level = std::clamp(level, 1, kMaxLevel);
    maxUsages = level;
    usagesLeft = std::min(usagesLeft, level);
    if (!ability) {
        chargeCostPerUsage = 0;
        energyPerSecond = 0.0f;
    } else {
        const float t = static_cast<float>(level - 1) / 9.0f;
        const double d = static_cast<double>(t * (ability->chargeCostMax - ability->chargeCostMin));
        chargeCostPerUsage = ClampToInt32(static_cast<double>(ability->chargeCostMin) + RoundTiesDown(d));
        const double e = static_cast<double>(t * (ability->requireEnergyMax - ability->requireEnergyMin));
        energyPerSecond = static_cast<float>(static_cast<double>(ability->requireEnergyMin) + RoundTiesDown(e));
        ability->SetLevel(t);
    }
    UpdateUsageText();
}

void HiTech::SetUsagesLeft(std::int32_t n)
{
    usagesLeft = n;
    UpdateUsageText();
}

std::int32_t HiTech::GetRechargeCost() const
{
    if (maxUsages <= 0) return 0;
    return ClampToInt32((static_cast<double>(maxUsages) - usagesLeft) * chargeCostPerUsage);
}

void HiTech::UpdateUsageText()
{
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", usagesLeft, maxUsages);
    usageText = text;
    usageColour = usagesLeft <= 0 ? kUsedUpColour : kUsageColour;
}

// ---------------------------------------------------------------- prices and text

std::int32_t HiTech::GetPrice() const
{
    if (superItemsSwitch) return 0;
    return RoundPrice(
        ClampToInt32(static_cast<double>(currentPrice) + static_cast<double>(usagesLeft) * chargeCostPerUsage));
}

std::int32_t HiTech::GetSellPrice() const
{
    const double charge = static_cast<double>(usagesLeft) * chargeCostPerUsage / 4.0;
    return RoundPrice(ClampToInt32(static_cast<double>(sellPrice) + charge));
}

std::string& HiTech::GetInfoText(std::string& text) const
{
    const std::string usages =
        FormatTooltipOrKey(FormatOf("c._hiTechUsagesCount"), "c._hiTechUsagesCount", {usagesLeft, maxUsages});
    if (!text.empty()) text += "|";
    text += usages;
    if (energyPerSecond > 0.0f) {
        const std::string energy = FormatTooltipOrKey(FormatOf("c._hiTechEnergyOnRun"), "c._hiTechEnergyOnRun",
                                                      {RoundHalfDown(energyPerSecond)});
        if (!text.empty()) text += "|";
        text += energy;
    }
    return Item::GetInfoText(text);
}

void HiTech::ApplyGenerated(const GeneratedItem& record)
{
    usagesLeft = 1;
    SetLevel(ClampToInt32(record.baseMin));
    Item::ApplyGenerated(record);
}

void HiTech::GetState(ItemParams& record) const
{
    Item::GetState(record);
    if (record.kindFlags & kClassBit) {
        record.hiTechUsagesLeft = usagesLeft;
        record.hiTechMaxUsages = maxUsages;
    }
}

void HiTech::SetState(const ItemParams& record)
{
    Item::SetState(record);
    if (record.kindFlags & kClassBit) {
        usagesLeft = record.hiTechUsagesLeft;
        SetLevel(record.hiTechMaxUsages);
    }
}

// ---------------------------------------------------------------- the ability

bool HiTech::CanStartAbility(const Vector3& point, bool groundPicked, Object3D* target, Item* other)
{
    auto* actor = dynamic_cast<Actor*>(holder);
    return ability && actor && actor->IsLiving() && actor->CanUse(*this) &&
           ability->CanStart(point, groundPicked, target, other);
}

bool HiTech::StartAbility(const Vector3& point, bool groundPicked, Object3D* target, Item* other)
{
    auto* actor = dynamic_cast<Actor*>(holder);
    if (!ability || !actor || !actor->CanUse(*this) || usagesLeft <= 0) return false;
    return ability->Start(point, groundPicked, target, other);
}

void HiTech::StopAbility(bool withEffects)
{
    if (ability) ability->Stop(withEffects);
}

void HiTech::OnAbilityStarted()
{
    if (!holder) return;
    SetUsagesLeft(usagesLeft - 1);
    if (Hero* hero = HeroOf(holder)) hero->AddRunningHiTech(*this);
}

void HiTech::OnAbilityStopped()
{
    if (Hero* hero = HeroOf(holder)) hero->RemoveRunningHiTech(this);
}

bool HiTech::IsAbilityIdle() const { return ability && ability->state == HiTechAbility::kIdle; }

bool HiTech::StopsOnReuse() const { return ability && ability->stopsOnReuse; }

bool HiTech::TickAbility(float dt) { return ability && ability->Tick(dt); }

float HiTech::FilterDamage(float damage, std::uint32_t energyKind)
{
    return ability ? ability->FilterDamage(damage, energyKind) : 0.0f;
}

bool HiTech::IsEnergyLow(float energy, float energyMaximum) const
{
    if (!ability) return false;
    if (energyPerSecond > 0.0f && energyPerSecond * 5.0f * static_cast<float>(timeScale) > energy) return true;
    return ability->IsLow(energy, energyMaximum);
}

// ---------------------------------------------------------------- script methods

ScriptMethod* HiTech::FindScriptMethod(const char* name)
{
    if (hiTechMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(hiTechMethods, name)) return m;
    return Item::FindScriptMethod(name);
}

void HiTech::RegisterScriptMethods(ScriptMethodRegistry& registry)
{
    hiTechMethods = registry.BeginClass();
    hiTechMethods->className = "HiTech";
}

void HiTech::InstallScriptMethods()
{
    ScriptMethodRegistry::SetRegistrar(ScriptClassId::HiTech, RegisterScriptMethods);
}
