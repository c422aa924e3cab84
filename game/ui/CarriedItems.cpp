// The in-game half of the GUI manager's frame: carrying item icons, dropping them into places or
// the world, the item operations of the cursor modes, the hero's hi-tech keys and clicks, and the
// item info under the mouse; and what a save and a game's end do with the items on the mouse.
#include <algorithm>
#include <memory>

#include "actors/Hero.h"
#include "actors/HiTech.h"
#include "actors/Item.h"
#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/HiTechPlaces.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ItemPlace.h"
#include "game/ui/ItemWindow.h"
#include "gui/GuiManager.h"
#include "location/Location.h"
#include "location/LocationHost.h"

namespace {

struct Clicks {
    bool left = false, right = false;
    void Reset()
    {
        left = right = false;
        mouse.Reset();
    }
};

std::vector<ItemIcon*> CarriedIcons(GuiManager& manager)
{
    std::vector<ItemIcon*> out;
    for (const auto& control : manager.HandWindow().ItemIcons())
        if (auto* icon = dynamic_cast<ItemIcon*>(control.get())) out.push_back(icon);
    return out;
}

// The info of the topmost icon under the mouse: from the last entry backwards until a window
// answers.
void ShowTopmostInfo(const std::vector<ItemIcon*>& icons)
{
    const bool alt = keyboard.IsDown(GameGuiHooks::kAltKey);
    for (auto it = icons.rbegin(); it != icons.rend(); ++it)
        if ((*it)->window && ItemHooksOf((*it)->window).ShowItemInfo(**it, alt)) return;
}

void HiTechKeys(GuiManager& manager, Hero& hero)
{
    if (manager.ModalOpen()) return;
    for (std::vector<void*>* list : {&hero.quickPlaces, &hero.mirrorPlaces}) {
        const std::vector<void*> places = *list;
        for (void* entry : places) {
            auto* place = dynamic_cast<HiTechPlace*>(static_cast<QuickSlotPlace*>(entry));
            if (!place || !place->shortcut.active || !place->shortcut.FirstPressed(manager.TakenKeys())) continue;
            if (HiTech* item = place->FirstHiTech())
                hero.SelectHiTech(item);
            else
                hero.DeselectHiTech(nullptr);
        }
    }
}

// The item operations of a cursor mode on the icons under the mouse (a copy of the list: an
// operation may delete an icon, which leaves the live list).
void CursorModeInput(GuiManager& manager, std::vector<ItemIcon*> under, Clicks& clicks)
{
    const std::uint32_t mode = manager.CursorMode();
    if (mode & GameGuiHooks::kModeRepair)
        manager.SetCursorImage("repair");
    else if (mode & GameGuiHooks::kModeCharge)
        manager.SetCursorImage("charge");
    else if (mode & GameGuiHooks::kModeIdentify)
        manager.SetCursorImage("identify");
    const bool scanner = (mode & GameGuiHooks::kModeScanner) != 0;
    if (!manager.GetCarriedItem() && !under.empty()) {
        ShowTopmostInfo(under);
        if (clicks.left || clicks.right)
            for (ItemIcon* icon : under) {
                // An operation may have deleted an icon met later (a merged stack).
                const auto& live = GameGui().IconsUnderMouse(manager);
                if (std::find(live.begin(), live.end(), icon) == live.end()) continue;
                const Item* item = icon->GetItem();
                if (!item || !icon->window) continue;
                ItemHooks& hooks = ItemHooksOf(icon->window);
                bool done = false;
                if (mode & GameGuiHooks::kModeRepair)
                    done = hooks.RepairIcon(*icon, clicks.right, scanner);
                else if (mode & GameGuiHooks::kModeIdentify)
                    done = (mode & item->itemType) != 0 && hooks.IdentifyIcon(*icon, clicks.right, scanner);
                else if (mode & GameGuiHooks::kModeCharge)
                    done = hooks.ChargeIcon(*icon, clicks.right, scanner);
                if (done) break;
            }
    }
    if (clicks.left || (clicks.right && scanner)) manager.SetCursorMode(16, false, true);
}

// Drops the carried icons' items into the active location: the hero lets them fall at his feet,
// on the side of the cursor's ground point; without a hero they fall at that point. False when
// the cursor has no ground point.
bool DropIntoWorld(GuiManager& manager, Location& location, Hero* hero)
{
    const LocationEditorState& pick = location.editorState;
    if (!pick.cursorOnWalkSurface && !pick.cursorOnTerrain) return false;
    const Vector3 toward = pick.cursorWalkPoint;
    if (!hero && !pick.cursorOnWalkSurface) return false;
    Vector3 feet;
    if (hero) hero->GetPosition(feet);
    for (ItemIcon* icon : CarriedIcons(manager)) {
        Item* item = icon->GetItem();
        if (!item || !icon->OwnsItem()) continue;
        std::unique_ptr<GameObject> owned = icon->Release();
        std::unique_ptr<Item> asItem(static_cast<Item*>(owned.release()));
        const bool dropped =
            hero ? Item::Drop(asItem, feet, 50.0f, 1, &toward) : Item::Drop(asItem, toward, 50.0f, 2, nullptr);
        if (!dropped) {
            icon->Own(std::unique_ptr<GameObject>(asItem.release()));
            continue;
        }
        // The icon waits in the store until the item is picked up again.
        icon->MoveToWindow(&GameGui().IconStore());
    }
    return true;
}

void DropOntoPlaces(GuiManager& manager, Clicks& clicks)
{
    const std::vector<ItemPlace*> places = GameGui().PlacesUnderMouse(manager);
    for (ItemPlace* place : places) {
        const auto& live = GameGui().PlacesUnderMouse(manager);
        if (std::find(live.begin(), live.end(), place) == live.end()) continue;
        for (ItemIcon* icon : CarriedIcons(manager)) {
            if (icon->frameStamp == manager.FrameStamp()) continue;
            ItemIcon* occupant = nullptr;
            PlaceRect rect;
            const int r = place->TestDrop(*icon, &occupant, &rect);
            if (!clicks.left || (r != ItemPlace::kDropFree && r != ItemPlace::kDropSwap)) continue;
            if (occupant && !place->Is(kGuiMultiPlace)) place->RemoveIcon(*occupant, &manager.HandWindow());
            GuiWindow* window = place->window;
            Item* item = icon->GetItem();
            const bool placed = window && ItemHooksOf(window).DropIcon(*place, *icon, rect);
            if (placed && place->Is(kGuiHiTechPlace))
                if (auto* items = dynamic_cast<ItemWindow*>(window))
                    if (auto* hero = dynamic_cast<Hero*>(items->owner))
                        if (auto* hiTech = dynamic_cast<HiTech*>(item)) hero->SelectHiTech(hiTech);
            clicks.Reset();
            return; // one drop per click; the icon may be gone (merged into a stack)
        }
    }
}

} // namespace

std::vector<GameObject*> ItemsInHand(GuiManager& manager)
{
    std::vector<GameObject*> items;
    for (ItemIcon* icon : CarriedIcons(manager))
        if (icon->OwnsItem() && icon->ItemObject()) items.push_back(icon->ItemObject());
    return items;
}

void DestroyItemsInHand(GuiManager& manager)
{
    GuiWindow& hand = manager.HandWindow();
    for (ItemIcon* icon : CarriedIcons(manager))
        if (hand.RemoveControl(icon)) delete icon; // the item it owns goes with it
}

void GameGuiHooks::UpdateGameInputFor(GuiManager& manager, Actor* heroActor)
{
    Hero* hero = dynamic_cast<Hero*>(heroActor);
    Clicks clicks;
    clicks.left = mouse.WentDown(Mouse::kLeft);
    clicks.right = mouse.WentDown(Mouse::kRight);

    if (hero) HiTechKeys(manager, *hero);
    if (manager.HiTechClick() && !manager.GetCarriedItem() && IconsUnderMouse(manager).empty() && clicks.right &&
        hero && hero->selectedHiTech) {
        HiTech* item = hero->selectedHiTech;
        if (!item->IsAbilityIdle() && item->StopsOnReuse())
            item->StopAbility(true);
        else
            hero->StartHiTech(*item, Vector3(), false, nullptr);
    }

    if (manager.CursorMode() != 0) {
        CursorModeInput(manager, IconsUnderMouse(manager), clicks);
    } else {
        manager.HandWindow().Update(false, false);
        Location* location = ::ActiveLocation();
        if (location && manager.InputFree() && clicks.left && !CarriedIcons(manager).empty()) {
            if (DropIntoWorld(manager, *location, hero)) clicks.Reset();
        } else {
            for (ItemIcon* icon : CarriedIcons(manager))
                icon->MoveTo(static_cast<float>(mouse.X()) - icon->screenW / 2.0f,
                             static_cast<float>(mouse.Y()) + icon->screenH / 2.0f);
            if (manager.GetCarriedItem()) manager.TakeInput();
        }
        if (manager.GetCarriedItem()) DropOntoPlaces(manager, clicks);
        const std::vector<ItemIcon*> under = IconsUnderMouse(manager);
        if (!manager.GetCarriedItem() && !under.empty()) {
            ShowTopmostInfo(under);
            if (clicks.left || clicks.right)
                for (ItemIcon* icon : under) {
                    const auto& live = IconsUnderMouse(manager);
                    if (std::find(live.begin(), live.end(), icon) == live.end() || !icon->window) continue;
                    if (ItemHooksOf(icon->window).ClickIcon(*icon, clicks.right)) break;
                }
        }
    }

    for (GuiWindow* window : std::vector<GuiWindow*>(manager.OpenWindows()))
        if (auto* hooks = dynamic_cast<ItemHooks*>(window)) hooks->SyncWithHero(hero);
    UpdateStatusControlsFor(manager, hero);
}
