#include "game/ui/HeroWindowsPort.h"

#include <algorithm>
#include <memory>

#include "actors/Hero.h"
#include "actors/Item.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "game/ui/HeroWindows.h"
#include "game/ui/HiTechPlaces.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ItemPlace.h"
#include "game/ui/ItemWindow.h"
#include "game/ui/ShopWindow.h"
#include "game/ui/TeleportWindows.h"
#include "gui/GuiManager.h"

namespace {

bool Held(const GuiWindow* window)
{
    const auto& live = guiManager.LiveWindows();
    return std::any_of(live.begin(), live.end(), [window](const auto& w) { return w.get() == window; });
}

// The owner deletes its window: one the manager holds leaves it and is deleted at the end of the
// manager's pass (the manager deletes it once it is no longer the owner's), any other at once.
void DeleteOwnedWindow(GuiWindow* window)
{
    window->keptByOwner = false;
    if (Held(window))
        guiManager.RemoveWindow(window);
    else
        delete window;
}

// The place takes the icon: 0 refused, else ItemPlace's answer, placed (1) or merged into a stack
// (MultiPlace::kMerged), which disposes of the offered item.
int Offer(ItemPlace* place, ItemIcon& icon)
{
    if (!place || !place->AcceptsItem(icon)) return 0;
    return place->PlaceIcon(icon, nullptr);
}

// What the hero's inventory answers for an item a place took: a stack that swallowed it leaves the
// caller nothing to take or equip (the item no longer exists), as a place that only shows it does.
int PutAnswer(int offered, int put) { return offered == MultiPlace::kMerged ? GuiPort::kPutIconOnly : put; }

// The cell rectangle the port passes as left, bottom, right, top.
PlaceRect CellsOf(const int rect[4])
{
    PlaceRect cells;
    cells.left = rect[0];
    cells.bottom = rect[1];
    cells.right = rect[2];
    cells.top = rect[3];
    return cells;
}

} // namespace

bool HeroWindowsPort::GuiTookMouse() { return !guiManager.InputFree() || GuiManagerPort::GuiTookMouse(); }

bool HeroWindowsPort::ModalWindowOpen() { return guiManager.ModalOpen() || GuiManagerPort::ModalWindowOpen(); }

bool HeroWindowsPort::TakeIntoHand(Object* object)
{
    auto* item = dynamic_cast<Item*>(object);
    return item && ::TakeIntoHand(*item);
}

bool HeroWindowsPort::PutInHand(Object* object)
{
    auto* item = dynamic_cast<Item*>(object);
    return item && PutHeldItemInHand(*item);
}

bool HeroWindowsPort::CursorModeActive() { return guiManager.CursorMode() != 0 || GuiManagerPort::CursorModeActive(); }

GuiWindow* HeroWindowsPort::CreateHeroWindow(const char* kind, Object* owner, const ParconNode* definition)
{
    auto* hero = dynamic_cast<Hero*>(owner);
    if (!definition || !kind) return nullptr;
    const bool inventory = EqualNoCase(kind, "inventory");
    std::unique_ptr<ItemWindow> window;
    if (inventory)
        window = std::make_unique<HeroInventoryWindow>();
    else if (EqualNoCase(kind, "characteristics"))
        window = std::make_unique<HeroCharacteristicsWindow>();
    else
        window = std::make_unique<HeroHiTechWindow>();
    window->manager = &guiManager;
    // The owner first: items made by the places' `item` keys join the hero's items as they load.
    window->owner = hero;
    ParconCursor cursor(definition, 0);
    window->Load(cursor);
    if (window->refW <= 0 || window->refH <= 0) return nullptr; // nothing could be placed in it
    window->keptByOwner = true;
    if (hero)
        for (const auto& control : window->Controls())
            if (auto* place = dynamic_cast<HiTechPlace*>(control.get())) place->SetOwner(hero, inventory);
    return window.release();
}

void HeroWindowsPort::DeleteHeroWindow(GuiWindow* window)
{
    if (!window) return;
    DeleteOwnedWindow(window);
}

void HeroWindowsPort::AttachHeroWindow(GuiWindow* window)
{
    if (window && !Held(window)) guiManager.RegisterWindow(std::unique_ptr<GuiWindow>(window), false);
}

void HeroWindowsPort::DetachHeroWindow(GuiWindow* window)
{
    if (window) (void)guiManager.TakeWindow(window).release(); // the hero keeps it
}

void HeroWindowsPort::CloseHeroWindow(GuiWindow* window)
{
    if (window && window->visible) guiManager.ShowWindow(window, false);
}

bool HeroWindowsPort::HeroWindowIsOpen(GuiWindow* window) { return window && window->visible; }

void HeroWindowsPort::RefreshHeroWindow(GuiWindow* window, int labels)
{
    if (auto* characteristics = dynamic_cast<HeroCharacteristicsWindow*>(window)) characteristics->Refresh(labels);
}

bool HeroWindowsPort::FindIconPlace(GuiControl* control, std::string& window, std::string& place, int rect[4])
{
    auto* icon = dynamic_cast<ItemIcon*>(control);
    if (!icon || !icon->place || !icon->window) return false;
    if (icon->window->name.empty() || icon->place->name.empty()) return false;
    PlaceRect cells;
    if (!icon->place->GetIconRect(*icon, &cells)) return false;
    window = icon->window->name;
    place = icon->place->name;
    rect[0] = cells.left;
    rect[1] = cells.bottom;
    rect[2] = cells.right;
    rect[3] = cells.top;
    return true;
}

bool HeroWindowsPort::PutIconAt(GuiControl* control, GuiWindow* window, const char* placeName, const int rect[4])
{
    auto* icon = dynamic_cast<ItemIcon*>(control);
    if (!icon || !window || !placeName) return false;
    auto* place = dynamic_cast<ItemPlace*>(window->FindControl(placeName, kGuiPlace));
    if (!place) return false;
    const PlaceRect cells = CellsOf(rect);
    // An icon that lies elsewhere leaves that place first; it stays there when the new place
    // refuses it.
    if (icon->place == place) {
        PlaceRect now;
        if (place->GetIconRect(*icon, &now) && now == cells) return true;
    }
    ItemPlace* previous = icon->place;
    PlaceRect previousCells;
    const bool hadCells = previous && previous->GetIconRect(*icon, &previousCells);
    if (previous) previous->RemoveIcon(*icon, window);
    if (place->PlaceIcon(*icon, &cells) != 0) return true;
    if (previous && hadCells) previous->PlaceIcon(*icon, &previousCells);
    return false;
}

bool HeroWindowsPort::PutNewIconAt(Object* object, GuiWindow* window, const char* placeName, const int rect[4])
{
    auto* item = dynamic_cast<Item*>(object);
    if (!item || item->icon || !window) return false;
    ItemIcon* icon = MakeItemIcon(*item, window);
    if (!icon) return false;
    if (PutIconAt(icon, window, placeName, rect)) return true;
    delete icon; // not placed: it belongs to no window
    return false;
}

int HeroWindowsPort::PutInHeroInventory(GuiWindow* window, Object* object, bool usable)
{
    auto* item = dynamic_cast<Item*>(object);
    if (!window || !item) return kPutNowhere;
    ItemIcon* icon = IconOfItem(item);
    const bool made = !icon;
    if (made) icon = MakeItemIcon(*item, window);
    if (!icon) return kPutNowhere;
    if (usable) {
        std::vector<ItemPlace*> places;
        for (const auto& control : window->Controls())
            if (auto* place = dynamic_cast<ItemPlace*>(control.get()); place && place->name != "pMain")
                places.push_back(place);
        // Mirror places first (the second place of a pair holds a two-handed item's image only).
        std::stable_partition(places.begin(), places.end(),
                              [](const ItemPlace* p) { return p->MirrorRoleOf() == ItemPlace::kNamedByMirror; });
        for (ItemPlace* place : places)
            if (const int offered = Offer(place, *icon))
                return PutAnswer(offered, place->inventory ? kPutInMain : kPutInPlace);
    }
    if (const int offered = Offer(dynamic_cast<ItemPlace*>(window->FindControl("pMain", kGuiPlace)), *icon))
        return PutAnswer(offered, kPutInMain);
    if (made) delete icon;
    return kPutNowhere;
}

// ---------------------------------------------------------------- shops

GuiWindow* HeroWindowsPort::CreateShopWindow(Object* owner, const ParconNode* definition)
{
    if (!definition) return nullptr;
    auto window = std::make_unique<NpcShopWindow>();
    window->manager = &guiManager;
    // The shelves' items belong to their icons, not to the shopkeeper: as the window's owner the
    // keeper would equip every item sold onto a shelf (a sold weapon would become its weapon).
    window->keeper = dynamic_cast<Actor*>(owner);
    ParconCursor cursor(definition, 0);
    window->Load(cursor);
    if (window->refW <= 0 || window->refH <= 0) return nullptr; // nothing could be placed in it
    window->keptByOwner = true;
    return window.release();
}

void HeroWindowsPort::DeleteShopWindow(GuiWindow* window)
{
    if (!window) return;
    EndTrade(window);
    DeleteOwnedWindow(window);
}

void HeroWindowsPort::RegisterWindow(GuiWindow* window)
{
    if (window && !Held(window)) guiManager.RegisterWindow(std::unique_ptr<GuiWindow>(window), false);
}

void HeroWindowsPort::RemoveWindow(GuiWindow* window)
{
    if (window && Held(window)) (void)guiManager.TakeWindow(window).release(); // its owner keeps it
}

bool HeroWindowsPort::ShowWindow(GuiWindow* window, bool show)
{
    if (!window) return false;
    // A window the GUI was cleared of comes back to the manager when it is opened again.
    if (show && window->keptByOwner) RegisterWindow(window);
    if (!Held(window)) return false;
    return guiManager.ShowWindow(window, show);
}

void HeroWindowsPort::RefillShop(GuiWindow* shop)
{
    if (auto* window = dynamic_cast<NpcShopWindow*>(shop)) window->Refill();
}

int HeroWindowsPort::AddShopItemsByName(GuiWindow* shop, const std::vector<std::string>& names, int count)
{
    auto* window = dynamic_cast<NpcShopWindow*>(shop);
    return window ? window->AddItemsByName(names, count) : 0;
}

void HeroWindowsPort::ClearShopItems(GuiWindow* shop)
{
    if (auto* window = dynamic_cast<NpcShopWindow*>(shop)) window->ClearItems();
}

std::vector<Object*> HeroWindowsPort::ShopItems(GuiWindow* shop)
{
    std::vector<Object*> items;
    if (const auto* window = dynamic_cast<NpcShopWindow*>(shop))
        for (Item* item : window->StockItems()) items.push_back(item);
    return items;
}

bool HeroWindowsPort::PutInShop(GuiWindow* shop, Object* object, const char* placeName, const int rect[4])
{
    auto* window = dynamic_cast<NpcShopWindow*>(shop);
    auto* item = dynamic_cast<GameObject*>(object);
    if (!window || !item) return false;
    std::unique_ptr<GameObject> owned(item);
    if (window->PutStockItem(owned, placeName ? placeName : "", CellsOf(rect))) return true;
    (void)owned.release(); // handed back: the caller keeps it
    return false;
}

void HeroWindowsPort::BeginTrade(GuiWindow* shop, GuiWindow* inventory, Object* customer)
{
    auto* window = dynamic_cast<NpcShopWindow*>(shop);
    if (!window) return;
    window->customer = dynamic_cast<Actor*>(customer);
    window->tradePartner = inventory;
    // The inventory tells the shop's prices while the trade lasts.
    if (auto* hero = dynamic_cast<HeroInventoryWindow*>(inventory)) hero->tradePartner = shop;
    window->TintItemsForCustomer();
    // Closing either window closes the other: closing the inventory ends the trade.
    window->Link(inventory, true);
}

void HeroWindowsPort::EndTrade(GuiWindow* shop)
{
    auto* window = dynamic_cast<NpcShopWindow*>(shop);
    if (!window || (!window->customer && !window->tradePartner)) return;
    if (auto* hero = dynamic_cast<HeroInventoryWindow*>(window->tradePartner); hero && hero->tradePartner == shop)
        hero->tradePartner = nullptr;
    if (window->tradePartner) {
        window->Unlink(window->tradePartner);
        window->tradePartner->Unlink(window);
    }
    window->customer = nullptr;
    window->tradePartner = nullptr;
    if (window->visible && Held(window)) guiManager.ShowWindow(window, false);
}

void HeroWindowsPort::OpenTeleportWindow(TELEPORT* teleport, Object* actor)
{
    if (teleport) TeleportWindow::OpenFor(teleport, actor);
}
