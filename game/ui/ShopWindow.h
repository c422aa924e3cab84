// A shop character's window: an item window whose places are the shelves. The items on the
// shelves belong to their icons; the window has no owner whose items the shelves would show. The customer (the
// hero while trading) buys by clicking a shelf item and sells by dropping an item onto a shelf;
// money is the customer's carried batteries (their summed quantity).
//
// Stock rules (key `items` min max class [level offset [factor]]) fill the shelves with
// generated items on each refill; scripts add items by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/ui/ItemWindow.h"

class GameObject;
class Item;
class Location;
struct PlaceRect;

class NpcShopWindow : public ItemWindow {
public:
    struct StockRule {
        std::int32_t minimum = 0, maximum = 0;
        std::uint32_t typeFlags = 0;
        float levelOffset = 0.0f;
        float factor = 1.0f;
    };

    // The level bounds of generated stock: the game's progress range, in which the item
    // definitions give their occurrence windows (a level outside it matches no definition).
    static constexpr float kLowestLevel = 0.0f, kHighestLevel = 1.0f;
    // Draws of the generator for one stock item before the kind counts as not made at the level.
    // A draw misses as often as the generator's random descent ends in a branch without a
    // definition for the level; 16 misses in a row are taken to mean that the kind is not there.
    static constexpr int kDrawsPerStockItem = 16;

    void Free() override;
    bool ReadKey(ParconCursor& cursor) override;
    void AddControl(GuiControl* control) override;
    bool Update(bool takeInput, bool unblocked) override;
    void OnShow(bool fireEvents) override;

    int GetDropMode(ItemPlace& place, ItemIcon& icon) override;
    bool DropIcon(ItemPlace& place, ItemIcon& icon, const PlaceRect& rect) override;
    bool ClickIcon(ItemIcon& icon, bool rightButton) override;
    bool ShowItemInfo(ItemIcon& icon, bool altHeld) override;
    // Without a place: whether any shelf takes the icon (the inventory asks before a sale).
    int DropModeAnywhere(ItemIcon& icon) const;

    // Deletes the items on every shelf except the stacking ones: the shop's stock.
    void ClearItems();
    // The items of the stock (those ClearItems deletes), shelf by shelf.
    std::vector<Item*> StockItems() const;
    // Lays an item made for the stock (a saved one made again) on the shelf of that name at the
    // cells, else on the first shelf that takes it; its icon then owns it. Without an icon, or
    // when no shelf takes it, the item is handed back in `item` and the answer is false.
    bool PutStockItem(std::unique_ptr<GameObject>& item, const std::string& shelf, const PlaceRect& cells);
    // count items, each made from a name drawn from names by the active location's factory,
    // offered to the shelves in order; the number placed.
    int AddItemsByName(const std::vector<std::string>& names, int count);
    // n = RandomInt(minimum, max(minimum, maximum)) generated items of the type flags, fewer only
    // when the shelves run out of room or the generator has nothing of the kind at the level.
    int AddRandomItems(std::uint32_t typeFlags, int minimum, int maximum, float levelOffset, float factor);
    void Refill();
    // Icons white when the customer can use the item, reddish when not.
    void TintItemsForCustomer();

    bool IsShelf(const ItemPlace* place) const;
    const std::vector<ItemPlace*>& Shelves() const { return shelves_; }
    const std::vector<StockRule>& Rules() const { return rules_; }

    // The money of an actor: the summed quantity of its carried batteries.
    static std::int32_t MoneyOf(const Actor* actor);

    Actor* keeper = nullptr; // the shop character (not owned)
    Actor* customer = nullptr;
    GuiWindow* tradePartner = nullptr; // the customer's inventory window while trading

private:
    // The icon offered to every shelf that accepts it, in order; the shelf that took it or null.
    ItemPlace* OfferToShelves(ItemIcon& icon);
    // A shelf whose items are stock: not a stacking one.
    static bool HoldsStock(const ItemPlace& shelf);
    // One generated item of the type flags at the level (drawn again after a miss), or null.
    static std::unique_ptr<Item> GenerateStockItem(float level, Location* location, float factor,
                                                   std::uint32_t typeFlags);
    void Credit(ItemIcon& icon);

    std::vector<ItemPlace*> shelves_;
    std::vector<StockRule> rules_;
};
