// The actor's items and weapons: carrying, equipping, releasing, finding and removing items, and
// taking, putting away and drawing weapons.
#include "actors/Actor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "actors/Hero.h"
#include "actors/Item.h"
#include "actors/ItemLink.h"
#include "location/Location.h"
#include "models/Cal3DModel.h"
#include "objects/ObjectRegistry.h"

namespace {

// A null name matches nothing, so a lookup with a missing name ends in "not found" rather than a
// crash. The comparison is exact, including case.
bool HasName(const GameObject& item, const char* name)
{
    return name && std::strcmp(item.CodeName().c_str(), name) == 0;
}

} // namespace

bool Actor::HasHolder(const GameObject& item) { return itemlink::Holder(item) != nullptr; }

void Actor::MarkUnsaved(GameObject& item) { itemlink::ClearSaveFlag(item); }

// Looks in the three places an actor keeps items. The standard weapon is tested by itself because,
// while put away, it has no equipment entry and is not among the carried items.
bool Actor::IsHolding(const GameObject& item) const
{
    for (const auto& entry : equipment)
        if (entry->item == &item) return true;
    for (const auto& carried : carriedItems)
        if (carried.get() == &item) return true;
    return &item == standardWeapon.get();
}

// Takes ownership of the item and returns its new entry, or null for a null item. The entry both
// points to the item and owns it, unlike the one DrawStandardWeapon makes.
ItemAttachment* Actor::EquipItem(std::unique_ptr<GameObject> item)
{
    if (!item) return nullptr;
    auto attachment = std::make_unique<ItemAttachment>();
    itemlink::SetHolder(*item, this);
    // The reference is taken before the item is moved into the entry, since `item` is null from
    // then on.
    GameObject& held = *item;
    attachment->item = item.get();
    attachment->owned = std::move(item);
    if (ItemChuck* chuck = FindItemChuck(itemlink::TypeFlags(held)))
        itemlink::HangModels(*this, held, *chuck, attachment->attachedModels);
    equipment.push_back(std::move(attachment));
    equipmentBonus = EquipmentBonus();
    equipmentChanged = true;
    return equipment.back().get();
}

// Removes the entries of this item and hands out ownership if an entry had it. For an entry that
// owns its item, `ownership` must not be null: the item would go with the entry, yet its holder is
// cleared afterwards.
bool Actor::UnequipItem(GameObject& item, std::unique_ptr<GameObject>* ownership)
{
    bool found = false;
    for (auto it = equipment.begin(); it != equipment.end();) {
        if ((*it)->item != &item) {
            ++it;
            continue;
        }
        found = true;
        // The models come down before the erase because their list is part of the entry.
        itemlink::TakeDownModels(*this, (*it)->attachedModels);
        // An entry that does not own its item leaves `ownership` untouched, which tells
        // PutAwayWeapon that there is nothing to hand back.
        if ((*it)->owned && ownership) *ownership = std::move((*it)->owned);
        it = equipment.erase(it);
    }
    if (found) {
        itemlink::SetHolder(item, nullptr);
        equipmentChanged = true;
    }
    return found;
}

void Actor::AddItem(std::unique_ptr<GameObject> item)
{
    if (!item) return;
    itemlink::SetHolder(*item, this);
    carriedItems.push_back(std::move(item));
}

// Finds the item by address, not by name, and returns null if it is not carried. Ownership moves
// out before the erase, which then destroys just an empty pointer.
std::unique_ptr<GameObject> Actor::RemoveCarriedItem(GameObject& item)
{
    auto it = std::find_if(carriedItems.begin(), carriedItems.end(), [&](const auto& c) { return c.get() == &item; });
    if (it == carriedItems.end()) return nullptr;
    std::unique_ptr<GameObject> owned = std::move(*it);
    carriedItems.erase(it);
    itemlink::SetHolder(*owned, nullptr);
    return owned;
}

std::unique_ptr<GameObject> Actor::ReleaseItem(GameObject& item)
{
    const Actor* holder = itemlink::Holder(item);
    // An item held by another actor is refused. One with no holder passes, and the searches below
    // decide whether it is here.
    if (holder && holder != this) return nullptr;
    if (&item == standardWeapon.get()) return nullptr; // the standard weapon is never let go
    // Putting the weapon away moves it from the equipment to the carried items, so it is then
    // RemoveCarriedItem that returns it.
    if (&item == weapon) PutAwayWeapon(&item);
    std::unique_ptr<GameObject> owned;
    if (UnequipItem(item, &owned)) return owned;
    return RemoveCarriedItem(item);
}

std::unique_ptr<GameObject> Actor::LetGo(GameObject& item)
{
    // Read before the release, because ReleaseItem clears `weapon` when it puts the item away.
    const bool wasWeapon = &item == weapon;
    std::unique_ptr<GameObject> owned = ReleaseItem(item);
    if (!owned) return nullptr;
    if (wasWeapon) DrawStandardWeapon();
    return owned;
}

GameObject* Actor::FindEquippedByName(const char* name) const
{
    for (const auto& entry : equipment)
        if (HasName(*entry->item, name)) return entry->item;
    return nullptr;
}

GameObject* Actor::FindCarriedByName(const char* name) const
{
    for (const auto& carried : carriedItems)
        if (HasName(*carried, name)) return carried.get();
    return nullptr;
}

// Equipped items come first, so with two items of the same name the one in use is returned.
GameObject* Actor::FindItemByName(const char* name) const
{
    if (GameObject* found = FindEquippedByName(name)) return found;
    return FindCarriedByName(name);
}

ItemAttachment* Actor::FindAttachment(const GameObject& item)
{
    for (auto& entry : equipment)
        if (entry->item == &item) return entry.get();
    return nullptr;
}

// Deletes one item per call. Carried items are searched first, the reverse of FindItemByName, so a
// spare goes before the one in use.
bool Actor::RemoveItemByName(const char* name)
{
    GameObject* found = FindCarriedByName(name);
    std::unique_ptr<GameObject> owned;
    if (found) {
        owned = RemoveCarriedItem(*found);
    } else if ((found = FindEquippedByName(name)) != nullptr) {
        // Put a weapon in use away first, so that neither the current nor the standard weapon
        // pointer is left on an item that is about to be deleted.
        const bool wasWeapon = found == weapon;
        if (wasWeapon) PutAwayWeapon(found);
        // The standard weapon is owned by `standardWeapon`, not by its entry, so ownership is
        // taken from there and that pointer becomes null.
        if (found == standardWeapon.get()) {
            UnequipItem(*found, nullptr);
            owned = std::move(standardWeapon);
        } else {
            UnequipItem(*found, &owned);
            // A put-away weapon went back to the carried items.
            if (!owned) owned = RemoveCarriedItem(*found);
        }
        // If the standard weapon itself was removed, `standardWeapon` is null by now and this call
        // does nothing.
        if (wasWeapon) DrawStandardWeapon();
    }
    if (!owned) return false;
    DeleteItem(std::move(owned));
    return true;
}

void Actor::DeleteItem(std::unique_ptr<GameObject> item)
{
    if (!item) return;
    // An item entered in the registry is deleted by the registry's next pass.
    if (item->registry) {
        ObjectRegistry* objectsOfLocation = item->registry;
        // Ownership is released first, otherwise both the unique_ptr and the registry would delete
        // the item.
        GameObject* raw = item.release();
        objectsOfLocation->Remove(raw, true);
        return;
    }
    item.reset();
}

// ---------------------------------------------------------------- weapons

void Actor::TakeWeapon(GameObject& newWeapon)
{
    if (weapon) PutAwayWeapon(nullptr);
    // Just the pointer is stored: TakeWeapon neither takes ownership nor makes an equipment entry.
    weapon = &newWeapon;
    newWeapon.SetLocation(GetLocation());
    weaponAnimCode = itemlink::AnimCode(newWeapon);
    // A restore puts the weapon back into the pose and state the record gave the actor.
    if (restoringState) return;
    ReplayAnim(0.1f);
    if (state & action::kAttack) GoIdle(0.2f, true);
}

bool Actor::PutAwayWeapon(GameObject* which)
{
    // A null `which` means whatever weapon is in hand. A named one must be the current weapon,
    // otherwise nothing changes.
    if (!weapon || (which && which != weapon)) return false;
    GameObject* current = weapon;
    ShowWeaponKind(current, false);
    weapon = nullptr;
    weaponAnimCode = 0;
    if (!restoringState) boreEnabled = true;
    StopTrail();
    // The standard weapon stays owned by the actor; another weapon goes back to the carried items.
    std::unique_ptr<GameObject> owned;
    UnequipItem(*current, &owned);
    if (owned) AddItem(std::move(owned));
    if (!restoringState) ReplayAnim(0.1f);
    return true;
}

void Actor::DrawStandardWeapon()
{
    // With a weapon in hand or no standard weapon this does nothing, so callers need not check
    // first.
    if (weapon || !standardWeapon) return;
    ShowWeaponKind(standardWeapon.get(), true);
    weapon = standardWeapon.get();
    weaponAnimCode = itemlink::AnimCode(*standardWeapon);
    ReplayAnim(0.1f);
    // The equipment entry refers to the standard weapon without owning it twice: ownership stays
    // in standardWeapon and the entry's pointer is released before the entry goes.
    auto attachment = std::make_unique<ItemAttachment>();
    attachment->item = standardWeapon.get();
    if (ItemChuck* chuck = FindItemChuck(itemlink::TypeFlags(*standardWeapon)))
        itemlink::HangModels(*this, *standardWeapon, *chuck, attachment->attachedModels);
    // The standard weapon is kept without a holder; OnAddedToLocation skips it for the same
    // reason.
    itemlink::SetHolder(*standardWeapon, nullptr);
    equipment.push_back(std::move(attachment));
    equipmentChanged = true;
    if (state & action::kAttack) GoIdle(0.2f, true);
}

void Actor::RefreshStandardWeapon(bool show)
{
    if (weapon && weapon == standardWeapon.get()) ShowWeaponKind(weapon, show);
}

// Builds the layer name from "!" for a boss and the name of the energy kind if the weapon has a
// missile of that kind. A boss therefore has a layer even without a weapon. A dead actor's layer
// can be hidden but not shown.
void Actor::ShowWeaponKind(GameObject* which, bool show)
{
    if (show && IsDead()) return;
    const std::uint32_t kind = which ? itemlink::EnergyKind(*which) : 0;
    if (kind == 0 && !boss) return;
    std::string layer = boss ? "!" : "";
    if (kind != 0 && itemlink::HasMissileOfKind(*which, kind)) layer += EnergyKindName(kind);
    if (layer.empty()) return;
    itemlink::ShowLayer(*this, layer.c_str(), show);
}

float Actor::GetWeaponAttackSpeed()
{
    const float base = GetAttackSpeed();
    if (!weapon) return base;
    float minimum = 0.0f, maximum = 0.0f, factor = 1.0f;
    itemlink::SpeedRange(*weapon, minimum, maximum, factor);
    // A maximum of 0 means the weapon has no range of its own, so the actor's speed is scaled.
    // Otherwise the fraction picks a point in the range: 1.0 to 2.0 with fraction 0.5 and factor 1
    // gives 1.5.
    if (maximum == 0.0f) return base * factor;
    return factor * (minimum + (maximum - minimum) * attackSpeedFraction);
}

// Compares current dexterity with the mean of the base characteristics, at 35% weight. Mean 20 and
// dexterity 30 give 23.5 / 20 = 1.175, and a stored fraction of 0.375 / 0.4 = 0.9375.
float Actor::ComputeAttackSpeed()
{
    float sum = 0.0f;
    for (int i = 0; i < characteristic::kCount; ++i) sum += static_cast<float>(baseCharacteristics[i]);
    const float mean = sum / characteristic::kCount;
    const float dexterity = static_cast<float>(characteristics[characteristic::kDexterity]);
    // Characteristics can be lowered to 0 (or below) by the script or by swaps: with no mean to
    // compare dexterity with, the speed is the neutral 1.0.
    float s = mean > 0.0f ? (mean + (dexterity - mean) * 0.35f) / mean : 1.0f;
    // The clamp also keeps attackSpeedFraction within 0..1; the neutral speed 1.0 gives 0.5.
    s = std::clamp(s, 0.8f, 1.2f);
    attackSpeed = s;
    attackSpeedFraction = (s - 0.8f) / (1.2f - 0.8f);
    return s;
}

// Uses the middle of the weapon's damage range, or 0 without a weapon. Damage 10 to 20, bonus 5
// and maxHp 100 give (20 * 2 + 20) * 2.2 = 132.
float Actor::GetExpValue() const
{
    float meanDamage = 0.0f;
    if (weapon) {
        float lo = 0.0f, hi = 0.0f;
        itemlink::DamageRange(*weapon, lo, hi);
        meanDamage = lo + (hi - lo) / 2.0f;
    }
    return ((meanDamage + baseDamageBonus) * 2.0f + maxHp * 0.2f) * 2.2f;
}

std::uint32_t Actor::GetAnimEventKey() const { return weapon ? itemlink::EnergyKind(*weapon) : 0; }

void Actor::TakeItem(GameObject& item)
{
    // The item may go into a stack as it is taken: what the player is told is read before.
    const Item* told = (typeMask & Hero::kClassBit) != 0 ? itemlink::ItemOf(item) : nullptr;
    // The name stays empty for actors other than the hero and for items without a visible name,
    // which suppresses the notice below.
    const std::string name = told && told->VisibleName() ? told->VisibleName() : "";
    const std::int32_t quantity = told ? told->quantity : 0;
    const bool taken = PickUp(item);
    GoIdle(0.2f, true);
    if (!taken) {
        itemlink::DropAround(item);
        return;
    }
    if (!name.empty()) ShowItemTakenNotice(name, quantity);
}

void Actor::LetGoOfItem(Item& item)
{
    Location* location = GetLocation();
    auto* objects = location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
    // Checked before LetGo: with no registry to receive it, the released item would be destroyed
    // at the end of this method.
    if (!objects) return;
    std::unique_ptr<GameObject> owned = LetGo(item);
    if (owned) objects->Add(std::move(owned));
}

void Actor::OnHeldItemChanged(Item& item)
{
    // A change to an item that is merely carried does not mark the equipment as changed.
    if (FindAttachment(item)) equipmentChanged = true;
}
