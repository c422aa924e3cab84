/*
 * Turns the places added to a trader's window into shelves, and clicks and drops on them into
 * purchases and sales. The window text supplies the stock rules; Refill clears the old stock and
 * makes new items from each rule in turn. Stock from rules, script names or saved objects takes
 * the same path: an icon is made, becomes the item's owner and is offered to the shelves in order.
 * A shelf may merge the item into a stack, after which the icon is spare and deleted. Prices are
 * checked against the batteries of the customer, who is set from outside and forgotten when the
 * window hides.
 */
#include "game/ui/ShopWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "actors/Actor.h"
#include "actors/Hero.h"
#include "actors/HiTech.h"
#include "actors/Item.h"
#include "actors/ItemVocabulary.h"
#include "actors/RandomItem.h"
#include "core/engine/GameFlowPort.h"
#include "core/math/Random.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"
#include "game/ui/ItemDialog.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ItemPlace.h"
#include "game/ui/ShopDialogs.h"
#include "gui/GuiManager.h"
#include "location/Location.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"

namespace {

constexpr std::uint32_t kUsableTint = 0xffffff, kUnusableTint = 0xff8888;
constexpr std::uint32_t kRequirementMet = 0xffc0d6f5u, kRequirementNotMet = 0xffffaaaau;
constexpr std::uint32_t kPriceAffordable = 0xfffff4d8u, kPriceTooHigh = 0xffff6666u;
constexpr std::uint32_t kBatteryType = 0x20000;

// A window not attached to a manager falls back to the global one, so callers need no null check.
GuiManager& ManagerOf(const GuiWindow& window) { return window.manager ? *window.manager : guiManager; }

// An icon without a window or place (made here, or refused by every shelf) goes with its item.
void DeleteLooseIcon(ItemIcon* icon)
{
    // An icon held by a window is deleted only once that window has given it up; otherwise the
    // window would keep a pointer to a deleted control.
    if (!icon) return;
    if (icon->window && icon->window->RemoveControl(icon)) {
        delete icon;
        return;
    }
    if (!icon->window) delete icon;
}

// A whole text that is a decimal number (a sign allowed), else 0.
float PlainNumber(const char* text)
{
    if (!text || !*text) return 0.0f;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    // strtof stops at the first character it cannot use, so end must have reached the terminator:
    // "0.25" gives 0.25 but "0.25x" gives 0. Texts such as "inf" and "nan" do parse and are turned
    // into 0 by the finite test.
    return end && *end == '\0' && std::isfinite(value) ? value : 0.0f;
}

} // namespace

void NpcShopWindow::Free()
{
    // The shelf list holds plain pointers to controls of this window, so it is emptied before the
    // base class frees its part.
    rules_.clear();
    shelves_.clear();
    keeper = nullptr;
    customer = nullptr;
    tradePartner = nullptr;
    ItemWindow::Free();
}

bool NpcShopWindow::ReadKey(ParconCursor& cursor)
{
    const char* key = cursor.List() ? cursor.List()->Name() : nullptr;
    if (key && std::string_view(key) == "items") {
        StockRule rule;
        // The order of these reads is the format of the line. With only minimum, maximum and type
        // given, the offset stays 0 and the factor 1 from StockRule's defaults; a factor that is
        // present but unreadable becomes 0, not 1.
        rule.minimum = cursor.NextInt();
        rule.maximum = cursor.NextInt();
        const char* type = cursor.NextString();
        rule.typeFlags = type ? ItemTypeFromName(type, false) : 0;
        // A level offset or factor that is not a plain number reads as 0.
        if (cursor.HasNext()) rule.levelOffset = PlainNumber(cursor.NextString());
        if (cursor.HasNext()) rule.factor = PlainNumber(cursor.NextString());
        rules_.push_back(rule);
        return true;
    }
    return GuiWindow::ReadKey(cursor);
}

void NpcShopWindow::AddControl(GuiControl* control)
{
    // The base class goes first because the test below compares control->window with this window.
    // The search keeps a place from being listed twice, which would offer each icon to it twice.
    GuiWindow::AddControl(control);
    auto* place = dynamic_cast<ItemPlace*>(control);
    if (place && control && control->Is(kGuiPlace) && control->window == this &&
        std::find(shelves_.begin(), shelves_.end(), place) == shelves_.end())
        shelves_.push_back(place);
}

bool NpcShopWindow::Update(bool takeInput, bool unblocked)
{
    // Repeated on every update, since the customer, what it can use and the icons on the shelves
    // can all change while the window is open.
    TintItemsForCustomer();
    return GuiWindow::Update(takeInput, unblocked);
}

void NpcShopWindow::OnShow(bool fireEvents)
{
    GuiWindow::OnShow(fireEvents);
    // Hiding ends the trade. Without a customer MoneyOf gives 0 and every icon counts as usable.
    if (!visible) customer = nullptr;
}

void NpcShopWindow::TintItemsForCustomer()
{
    for (ItemPlace* shelf : shelves_)
        for (ItemIcon* icon : shelf->Icons()) {
            const Item* item = icon->GetItem();
            // A missing customer or item counts as usable, so a reddish tint left from an earlier
            // customer goes back to white.
            const bool usable = !customer || !item || customer->CanUse(*item);
            icon->SetImagesColor(usable ? kUsableTint : kUnusableTint);
        }
}

bool NpcShopWindow::IsShelf(const ItemPlace* place) const
{
    return place && std::find(shelves_.begin(), shelves_.end(), place) != shelves_.end();
}

std::int32_t NpcShopWindow::MoneyOf(const Actor* actor)
{
    if (!actor) return 0;
    std::int32_t quantity = 0;
    // The money is the quantity written through the pointer, not the return value; it starts at 0
    // for an actor without batteries.
    actor->FindItems(kBatteryType, 2, nullptr, &quantity);
    return quantity;
}

int NpcShopWindow::DropModeAnywhere(ItemIcon& icon) const
{
    // Only acceptance is asked, not room. An icon can therefore be dropped on a shop whose shelves
    // are full, and DropIcon then buys the item without keeping it.
    for (const ItemPlace* shelf : shelves_)
        if (shelf->AcceptsItem(icon)) return kDropNoHighlight;
    return kDropRefuse;
}

int NpcShopWindow::GetDropMode(ItemPlace& place, ItemIcon& icon)
{
    // For a shelf the answer covers the whole shop: the place under the cursor may refuse the item
    // as long as another shelf accepts it, because DropIcon will look for that shelf.
    if (!IsShelf(&place)) return kDropNormal;
    return DropModeAnywhere(icon);
}

void NpcShopWindow::Credit(ItemIcon& icon)
{
    if (const Item* item = icon.GetItem(); customer && item) customer->AddBatteries(item->GetSellPrice());
}

ItemPlace* NpcShopWindow::OfferToShelves(ItemIcon& icon)
{
    for (ItemPlace* shelf : shelves_) {
        if (!shelf->AcceptsItem(icon)) continue;
        // Accepting an item does not promise room for it; a result of 0 means it was not placed,
        // and the next shelf is tried. After a merge the icon is deleted, so callers may only use
        // it again when the answer is null.
        const int result = shelf->PlaceIcon(icon, nullptr);
        if (result == 0) continue;
        // Merged into a stack: the icon's item went into the stack and the icon is spare.
        if (result == MultiPlace::kMerged) DeleteLooseIcon(&icon);
        return shelf;
    }
    return nullptr;
}

bool NpcShopWindow::DropIcon(ItemPlace& place, ItemIcon& icon, const PlaceRect& rect)
{
    // For a shelf the order is: the place dropped on, then every shelf, then a purchase that keeps
    // nothing. A false answer does not mean the icon still exists, since that last case deletes it
    // and also returns false.
    if (!IsShelf(&place)) return ItemHooks::DropIcon(place, icon, rect);
    // The price and the name are read before the shelf may merge the item into a stack.
    const Item* sold = icon.GetItem();
    const std::int32_t price = sold ? sold->GetSellPrice() : 0;
    const std::string soldName = sold && sold->VisibleName() ? sold->VisibleName() : "";
    // Called only once the item is taken, and once per sale, so a refused item is never paid for.
    // It works from the copied price and name because the item may be gone by then.
    const auto credit = [&] {
        if (customer && price) customer->AddBatteries(price);
        if (!soldName.empty()) ShowHudNotice("msg.sold", {soldName.c_str(), price});
    };
    if (place.AcceptsItem(icon)) {
        const int result = place.PlaceIcon(icon, nullptr);
        if (result != 0) {
            credit();
            if (result == MultiPlace::kMerged) DeleteLooseIcon(&icon);
            return true;
        }
    }
    // Tells two failures apart: if no shelf accepts the item, the sale is refused and the icon
    // left alone; if some accept it but all are full, it is still bought.
    bool accepted = false;
    for (ItemPlace* shelf : shelves_) {
        if (!shelf->AcceptsItem(icon)) continue;
        accepted = true;
        const int result = shelf->PlaceIcon(icon, nullptr);
        if (result == 0) continue;
        // The page of a tabbed shop that took the item comes to the front.
        if (auto* tab = dynamic_cast<GuiButton*>(shelf->Parent())) tab->OnClick();
        credit();
        if (result == MultiPlace::kMerged) DeleteLooseIcon(&icon);
        return true;
    }
    if (!accepted) return false;
    // Some shelf deals in such items but none has room: the shop buys it all the same and the
    // item is gone.
    Item* item = icon.GetItem();
    if (!item) {
        DeleteLooseIcon(&icon);
        return false;
    }
    credit();
    // Release hands over the item if the icon owned it, and it is then destroyed when this
    // function returns. An item the icon did not own gives null here and is removed through its
    // registry instead. The icon is emptied and taken out of its window before it is deleted.
    std::unique_ptr<GameObject> owned = icon.Release();
    icon.SetItem(nullptr);
    if (icon.window) icon.window->RemoveControl(&icon);
    delete &icon;
    if (!owned && item->registry && item->id >= 0) item->registry->Remove(item, true);
    return false;
}

bool NpcShopWindow::ClickIcon(ItemIcon& icon, bool rightButton)
{
    Item* item = icon.GetItem();
    if (!item) return true;
    if (rightButton) {
        const std::int32_t price = item->GetPrice();
        // With an item already carried on the cursor, a right click buys nothing.
        if (ManagerOf(*this).GetCarriedItem()) return true;
        // A purchase the customer cannot pay for is no purchase; the player hears why.
        if (const std::int32_t money = MoneyOf(customer); money < price) {
            TellCannotAfford(*item, price, money);
            return true;
        }
        // The goods come before the payment: if the icon cannot be picked up, the customer gets
        // nothing and pays nothing.
        if (PickUpIcon(icon)) {
            if (customer) customer->PickUp(*item);
            if (customer) customer->AddBatteries(-price);
            TellBought(*item, price);
        }
        return true;
    }
    auto dialog = std::make_unique<BuyDialog>();
    // The dialog receives the item and customer as plain pointers and does not own them.
    dialog->Setup(item, customer);
    ItemDialog::Open(std::move(dialog), "buyDialog");
    return true;
}

bool NpcShopWindow::ShowItemInfo(ItemIcon& icon, bool altHeld)
{
    if (!ItemHooks::ShowItemInfo(icon, altHeld)) return false;
    const Item* item = icon.GetItem();
    GuiManager& gui = ManagerOf(*this);
    if (!altHeld) {
        std::string requirement;
        if (item->GetRequirementText(requirement) && !requirement.empty())
            gui.AddInfoText(requirement.c_str(),
                            !customer || customer->CanUse(*item) ? kRequirementMet : kRequirementNotMet);
    }
    if (gui.CursorMode() == 0) {
        const char* caption = localStrings.Get("c.buyValue", true);
        const std::int32_t price = item->GetPrice();
        char line[300];
        std::snprintf(line, sizeof line, "%s:  %d", caption ? caption : "", static_cast<int>(price));
        // The same comparison as in ClickIcon, so the colour agrees with what a right click would
        // do: 50 batteries are enough for a price of 50.
        gui.AddInfoText(line, MoneyOf(customer) < price ? kPriceTooHigh : kPriceAffordable);
    }
    return true;
}

// AddControl only admits shelves with the place bit, so for them the second test decides. Items in
// stacking places survive ClearItems and are not listed by StockItems.
bool NpcShopWindow::HoldsStock(const ItemPlace& shelf) { return shelf.Is(kGuiPlace) && !shelf.Is(kGuiMultiPlace); }

void NpcShopWindow::ClearItems()
{
    for (ItemPlace* shelf : shelves_)
        if (HoldsStock(*shelf)) shelf->DeleteAllItems();
}

std::vector<Item*> NpcShopWindow::StockItems() const
{
    // These pointers die with their icons, so they must not be kept across a refill or a sale.
    std::vector<Item*> items;
    for (const ItemPlace* shelf : shelves_)
        if (HoldsStock(*shelf))
            for (const ItemIcon* icon : shelf->Icons())
                if (Item* item = icon->GetItem()) items.push_back(item);
    return items;
}

bool NpcShopWindow::PutStockItem(std::unique_ptr<GameObject>& object, const std::string& shelfName,
                                 const PlaceRect& cells)
{
    auto* item = dynamic_cast<Item*>(object.get());
    ItemIcon* icon = item ? MakeItemIcon(*item, this) : nullptr;
    // Up to here the object has not been moved and still belongs to the caller.
    if (!icon) return false;
    icon->Own(std::move(object));
    for (ItemPlace* shelf : shelves_) {
        if (shelf->name != shelfName || !HoldsStock(*shelf) || !shelf->AcceptsItem(*icon)) continue;
        const int result = shelf->PlaceIcon(*icon, &cells);
        // The saved cells are not free: leave the search by name and fall through to any shelf
        // with room.
        if (result == 0) break;
        if (result == MultiPlace::kMerged) DeleteLooseIcon(icon);
        return true;
    }
    // The shelf is gone or its cells are taken (another window file): any shelf with room.
    if (OfferToShelves(*icon)) return true;
    // The item is taken back before the icon is deleted, as the icon would otherwise take it
    // along.
    object = icon->Release();
    DeleteLooseIcon(icon);
    return false;
}

int NpcShopWindow::AddItemsByName(const std::vector<std::string>& names, int count)
{
    if (names.empty() || count < 1) return 0;
    auto* location = dynamic_cast<Location*>(ports::GameFlow().ActiveLocation());
    auto* registry = location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
    if (!registry) return 0;
    int placed = 0;
    for (int i = 0; i < count; ++i) {
        // Both bounds are inclusive: three names give an index from 0 to 2. Names are drawn with
        // repetition, so one may come up several times.
        const std::string& file = names[static_cast<std::size_t>(RandomInt(0, static_cast<int>(names.size()) - 1))];
        std::unique_ptr<GameObject> made;
        CreateGameObject(*registry, file.c_str(), nullptr, false, &made);
        auto* item = dynamic_cast<Item*>(made.get());
        // A name that makes no item still uses up its turn, so fewer than count items may be
        // placed.
        if (!item) continue;
        ItemIcon* icon = MakeItemIcon(*item, this);
        if (!icon) continue;
        icon->Own(std::move(made));
        if (OfferToShelves(*icon))
            ++placed;
        else
            DeleteLooseIcon(icon);
    }
    return placed;
}

std::unique_ptr<Item> NpcShopWindow::GenerateStockItem(float level, Location* location, float factor,
                                                       std::uint32_t typeFlags)
{
    // The generator disperses the level and descends its tree at random, and a branch it takes
    // may hold no definition for the dispersed level, so one draw can give nothing although the
    // kind exists at this level. The shelves are stocked with what the rule asks: draw again.
    for (int draw = 0; draw < kDrawsPerStockItem; ++draw)
        if (std::unique_ptr<Item> item =
                RandomItems().GenerateItem(level, location, factor, typeFlags, nullptr, 0.0f, 1.0f))
            return item;
    // If a draw missed half the time, sixteen independent misses in a row would occur about once
    // in 65,536 calls. AddRandomItems relies on this when it gives up a rule on null.
    return nullptr;
}

int NpcShopWindow::AddRandomItems(std::uint32_t typeFlags, int minimum, int maximum, float levelOffset, float factor)
{
    // A maximum below the minimum is raised to it: 3 and 1 always give 3.
    const int count = RandomInt(minimum, std::max(minimum, maximum));
    if (count < 1) return 0;
    auto* location = dynamic_cast<Location*>(ports::GameFlow().ActiveLocation());
    // A progress of 0.9 with an offset of 0.2 is held at 1, since no definition matches a level
    // above that.
    const float level = std::clamp(ports::GameFlow().ItemGenerationLevel() + levelOffset, kLowestLevel, kHighestLevel);
    int placed = 0;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<Item> item = GenerateStockItem(level, location, factor, typeFlags);
        // Nothing of the kind can be made at this level: the rest of the rule would fare the same.
        if (!item) break;
        ItemIcon* icon = MakeItemIcon(*item, this);
        if (!icon) continue;
        // Stock is sold fully charged, undamaged and identified. These changes must come before
        // Own, which moves the item out of the local pointer.
        if (auto* hiTech = dynamic_cast<HiTech*>(item.get())) hiTech->SetUsagesLeft(hiTech->maxUsages);
        item->durability = item->maxDurability;
        item->SetUnidentified(false);
        icon->Own(std::move(item));
        if (OfferToShelves(*icon))
            ++placed;
        else
            DeleteLooseIcon(icon);
    }
    return placed;
}

void NpcShopWindow::Refill()
{
    // Clearing first frees the cells for the new stock. Rules then run in the order they were
    // read, so earlier ones get the room first when the shelves fill up.
    ClearItems();
    for (const StockRule& rule : rules_)
        AddRandomItems(rule.typeFlags, rule.minimum, rule.maximum, rule.levelOffset, rule.factor);
}
