// A click on a game object under the cursor in the world: an item lying on the ground is taken, a
// friendly character is walked to (it talks on arrival), anything else that can be hurt is
// attacked. The answer is the cursor image the object shows ("select", "target", "target_far"),
// null when the object offers nothing. An object that can be hurt names itself in the info text,
// with the extra line its class gives (ToDestroy::GetInfoText) under the name. A mouse-action
// object under the cursor as well keeps the click and the cursor: the object only names itself.
#include <string>

#include "actors/Actor.h"
#include "actors/Item.h"
#include "actors/Npc.h"
#include "core/base/Mouse.h"
#include "game/Game.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/ItemIcon.h"
#include "gui/GuiManager.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"
#include "objects/ToDestroy.h"

namespace {

constexpr std::uint32_t kBossNameColour = 0xFFFFBBDDu;
constexpr std::uint32_t kNameColour = 0xFFFFD6AAu;
constexpr std::uint32_t kInfoLineColour = 0xFFFFCCAAu;

// The item's name under the cursor, with its quantity when it is a stack; none without a name.
void ShowItemName(const Item& item)
{
    const std::string text = item.NameWithQuantity();
    guiManager.SetInfoText(text.empty() ? nullptr : text.c_str(), 0);
}

bool Friendly(const Actor* hero, const GameObject& object)
{
    const auto* actor = dynamic_cast<const Actor*>(&object);
    if (actor && actor->IsTalkable()) return true;
    return (object.typeMask & Npc::kClassBit) != 0 || (hero && object.typeMask == hero->typeMask);
}

// The name of an object that can be hurt, then the extra line its class gives, when it gives one.
void ShowTargetName(const ToDestroy& target, const Actor* actor)
{
    if (const char* name = target.VisibleName(); name && *name)
        guiManager.SetInfoText(name, actor && actor->boss ? kBossNameColour : kNameColour);
    std::string line;
    if (target.GetInfoText(line) && !line.empty()) guiManager.AddInfoText(line.c_str(), kInfoLineColour);
}

} // namespace

// The icon of an item lying in the world. An item that has never been in a window has none yet:
// it is made from the item's icon definition and kept by the window of free item icons, so that
// a place can take it once the item is picked up (and it goes with the item when the item is
// destroyed first). Null for an item without an icon definition.
ItemIcon* GroundIconOf(Item& item)
{
    if (ItemIcon* icon = IconOfItem(&item)) return icon;
    ItemIcon* icon = MakeItemIcon(item, nullptr);
    if (icon) icon->MoveToWindow(&GameGui().IconStore());
    return icon;
}

namespace {

// The icon into the hand window, centred on the cursor, owning the item.
void HoldOnMouse(ItemIcon& icon, std::unique_ptr<GameObject> item)
{
    icon.MoveToWindow(&guiManager.HandWindow());
    icon.MoveTo(static_cast<float>(mouse.X()) - icon.screenW / 2.0f,
                static_cast<float>(mouse.Y()) + icon.screenH / 2.0f);
    icon.Own(std::move(item));
}

} // namespace

// Without a hero the item goes straight onto the mouse: its icon into the hand window, centred on
// the cursor, the item out of its registry and owned by the icon.
bool TakeIntoHand(Item& item)
{
    ItemIcon* icon = GroundIconOf(item);
    auto* registry = item.GetLocation() ? dynamic_cast<ObjectRegistry*>(item.GetLocation()->objects.get()) : nullptr;
    if (!icon || !registry) return false;
    item.StopAllSounds();
    std::unique_ptr<GameObject> owned = registry->Remove(&item, false);
    if (!owned) return false;
    HoldOnMouse(*icon, std::move(owned));
    return true;
}

bool PutHeldItemInHand(Item& item)
{
    auto* holder = dynamic_cast<Actor*>(item.Holder());
    if (!holder || item.icon) return false;
    ItemIcon* icon = MakeItemIcon(item, nullptr);
    if (!icon) return false;
    std::unique_ptr<GameObject> owned = holder->ReleaseItem(item);
    if (!owned) {
        delete icon; // it belongs to no window yet
        return false;
    }
    HoldOnMouse(*icon, std::move(owned));
    return true;
}

const char* Game::ActOnObject(WorldObject* heroObject, WorldObject* picked, bool clicked, bool shift,
                              bool overMouseAction)
{
    auto* hero = dynamic_cast<Actor*>(heroObject);
    auto* object = dynamic_cast<GameObject*>(picked);
    if (!object || object == hero) return nullptr;

    // An item with an inventory icon that lies in the world (in no place).
    if (auto* item = dynamic_cast<Item*>(object)) {
        ItemIcon* icon = GroundIconOf(*item);
        if (!icon || icon->place) return nullptr;
        ShowItemName(*item);
        if (clicked && !overMouseAction) {
            if (hero)
                hero->ApproachAndTake(*item, shift);
            else
                TakeIntoHand(*item);
        }
        return "select";
    }

    auto* target = dynamic_cast<ToDestroy*>(object);
    if (!target) return nullptr;
    auto* actor = dynamic_cast<Actor*>(object);
    ShowTargetName(*target, actor);
    if (!hero || overMouseAction) return nullptr;

    if (Friendly(hero, *object)) {
        if (clicked && !hero->IsDead() && !(actor && actor->IsDead())) hero->WalkToObject(*object, shift);
        return "select";
    }
    if (!target->canGetDamage) return nullptr;
    if (clicked && !hero->IsDead() && !(actor && actor->IsDead())) hero->AttackTarget(*object, shift);
    return hero->GetWeaponRange() >= hero->DistanceTo(*object) ? "target" : "target_far";
}
