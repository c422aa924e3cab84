#include "game/ui/ItemWindow.h"

#include <string>

#include "actors/Actor.h"
#include "actors/Hero.h"
#include "actors/Item.h"
#include "actors/Weapon.h"
#include "core/engine/GameFlowPort.h"
#include "core/text/Local.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ItemPlace.h"
#include "gui/GuiManager.h"
#include "gui/GuiSwitchButton.h"

namespace {

constexpr std::size_t kNameLineMost = 255;
constexpr std::uint32_t kNameWithProperty = 0xffffdd99u, kNamePlain = 0xffdfdfb9u;
constexpr std::uint32_t kInfoColour = 0xffc0d6f5u, kPropertyColour = 0xffaaaaffu, kDescriptionColour = 0xffd0e6f5u;

GuiManager& ManagerOf(const GuiControl& control) { return control.Manager() ? *control.Manager() : guiManager; }

const char* ModeCursorImage(std::uint32_t mode)
{
    if (mode & GameGuiHooks::kModeRepair) return "repair";
    if (mode & GameGuiHooks::kModeCharge) return "charge";
    if (mode & GameGuiHooks::kModeIdentify) return "identify";
    return nullptr;
}

// Hands the icon to the hand window (a move from its window, an add when it has none).
void IntoHand(ItemIcon& icon, GuiWindow& hand)
{
    if (icon.window && icon.window != &hand)
        icon.MoveToWindow(&hand);
    else
        hand.AddControl(&icon);
}

// The hero's items changed: the quests look at them again.
void RecheckQuestsFor(const Actor* owner)
{
    if (owner && owner == static_cast<const Actor*>(GameHero())) ports::GameFlow().RecheckQuests(0);
}

} // namespace

// ------------------------------------------------------------------ the base hooks

bool ItemHooks::DropIcon(ItemPlace& place, ItemIcon& icon, const PlaceRect& rect)
{
    const int result = place.PlaceIcon(icon, &rect);
    // Merged into a stack: the icon's item is gone and the icon with it.
    if (result == MultiPlace::kMerged && icon.window && icon.window->RemoveControl(&icon)) delete &icon;
    return result != 0;
}

bool ItemHooks::ClickIcon(ItemIcon& icon, bool rightButton) { return !rightButton && PickUpIcon(icon); }

bool ItemHooks::PickUpIcon(ItemIcon& icon)
{
    GuiWindow& hand = ManagerOf(icon).HandWindow();
    if (!icon.place) {
        IntoHand(icon, hand);
        return true;
    }
    if (icon.place->Is(kGuiMultiPlace)) return false;
    icon.place->RemoveIcon(icon, &hand);
    return true;
}

std::string ItemNameLine(const Item& item, const ItemPlace* place)
{
    std::string line = item.VisibleName() ? item.VisibleName() : "";
    if (place && !place->shortcutText.empty()) line += "  [" + place->shortcutText + "]";
    if (line.size() > kNameLineMost) line.resize(kNameLineMost);
    return line;
}

bool ItemHooks::ShowItemInfo(ItemIcon& icon, bool altHeld)
{
    GuiManager& manager = ManagerOf(icon);
    const char* image = ModeCursorImage(manager.CursorMode());
    manager.SetCursorImage(image ? image : "select");
    const Item* item = icon.GetItem();
    if (!item) return false;
    manager.SetInfoText(nullptr);
    if (item->VisibleName())
        manager.AddInfoText(ItemNameLine(*item, icon.place).c_str(),
                            item->propertyIndex < 14 ? kNameWithProperty : kNamePlain);
    if (!altHeld) {
        std::string info;
        item->GetInfoText(info);
        if (!info.empty()) manager.AddInfoText(info.c_str(), kInfoColour);
        std::string property;
        if (item->unidentified) {
            if (const char* text = localStrings.Get("c.unidentifiedItem", true)) property = text;
        } else {
            item->GetPropertyText(property);
        }
        if (!property.empty()) manager.AddInfoText(property.c_str(), kPropertyColour);
    } else if (const char* description = item->GetDescription()) {
        manager.AddInfoText(description, kDescriptionColour);
    }
    return true;
}

namespace {
ItemHooks baseHooks;
} // namespace

ItemHooks& ItemHooksOf(GuiWindow* window)
{
    if (auto* hooks = dynamic_cast<ItemHooks*>(window)) return *hooks;
    return baseHooks;
}

// ------------------------------------------------------------------ ItemWindow

ItemWindow::~ItemWindow() { owner = nullptr; }

void ItemWindow::Free()
{
    owner = nullptr;
    GuiWindow::Free();
}

bool ItemWindow::IsUsable() const { return !owner || owner->IsLiving(); }

void ItemWindow::OnItemPlaced(ItemPlace& place, ItemIcon& icon)
{
    Item* item = icon.GetItem();
    // Only the item's own icon moves the item: a second picture of it (a quick icon of the
    // hi-tech bar) leaves the owner's items alone.
    if (!owner || !item || item->icon != &icon) return;
    // The icon owned the item while it was carried; an item another holder still has is taken
    // from it (an item of a location's registry stays where it is: the place only shows it).
    std::unique_ptr<GameObject> owned = icon.Release();
    if (!owned)
        if (auto* holder = dynamic_cast<Actor*>(item->Holder()); holder && holder != owner)
            owned = holder->ReleaseItem(*item);
    if (!owned) return;
    if (place.inventory) {
        owner->AddItem(std::move(owned));
        RecheckQuestsFor(owner);
        return;
    }
    GameObject& object = *owned;
    if (dynamic_cast<Weapon*>(item)) {
        // The current weapon (the standard one, after the swap took the previous weapon out) is
        // put away; the new one becomes the current weapon.
        if (owner->weapon) owner->PutAwayWeapon(nullptr);
        owner->EquipItem(std::move(owned));
        owner->TakeWeapon(object);
    } else {
        owner->EquipItem(std::move(owned));
    }
    RecheckQuestsFor(owner);
}

void ItemWindow::OnItemRemoved(ItemPlace& place, ItemIcon& icon)
{
    Item* item = icon.GetItem();
    if (!owner || !item || item->icon != &icon || !owner->IsHolding(*item)) return;
    std::unique_ptr<GameObject> owned;
    if (place.inventory) {
        owned = owner->RemoveCarriedItem(*item);
    } else if (owner->weapon == item) {
        // Putting the weapon away hands it to the carried items; from there it leaves.
        owner->PutAwayWeapon(item);
        owned = owner->RemoveCarriedItem(*item);
        if (!owned) owner->UnequipItem(*item, &owned);
    } else {
        owner->UnequipItem(*item, &owned);
    }
    if (!owner->weapon) owner->DrawStandardWeapon();
    if (owned) icon.Own(std::move(owned));
    RecheckQuestsFor(owner);
}

void ItemWindow::OnItemCreated(ItemIcon& icon)
{
    if (!owner || !icon.OwnsItem()) return;
    // The item was placed before the window was told: it lies in a place already, so it joins
    // the carried items (the place hooks did not take it, its icon owned it until now).
    if (icon.place && !icon.place->inventory) {
        OnItemPlaced(*icon.place, icon);
        return;
    }
    owner->AddItem(icon.Release());
}

bool ItemWindow::HasCursorModeButton(std::uint32_t mask) const
{
    for (const auto& control : Controls())
        if (const auto* button = dynamic_cast<const GuiButtonEx*>(control.get()); button && (button->cursorMode & mask))
            return true;
    return false;
}
