// PLACE and MULTIPLACE: inventory places, the controls that hold item icons on a grid of cells (a
// backpack, an equipment slot, a shop shelf, a quick slot). A place answers the item dragging of
// the game's GUI: may this icon be dropped here and what lies under it (TestDrop), where is room
// for it (FindFreeArea), put it there or take it out (PlaceIcon, RemoveIcon). Every change is
// told to the window's item hooks (game/ui/ItemWindow.h), which an item window turns into
// changes of its owner's carried items and equipment. MULTIPLACE keeps one stack of items whose
// size a label shows.
//
// Grid: columns x rows cells, row 0 the bottom row, cell (c, r) at index r x columns + c. Cell
// rectangles are given as four inclusive cell indices (left column, bottom row, right column, top
// row). The grid is 1..127 cells each way; a place without a grid refuses every drop.
//
// Mirror pairs: two places of one window that name each other (a weapon hand and a shield hand).
// A place is in one pair at most, both sides pointing at each other: a place that joins a new
// pair leaves its old one, whose other side is then in none. An icon with the mirror flag (a
// two-handed weapon) lies in the first place of the pair and blocks the same cells of the second;
// two weapons or two armour pieces block each other's cells too. Cells of a mirror with a smaller
// grid that lie outside it count as free.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/GuiControl.h"

class GuiLabel;
class Item;
class ItemIcon;
class PlaceMirror;

struct PlaceRect {
    int left = 0, bottom = 0, right = 0, top = 0;
    bool operator==(const PlaceRect&) const = default;
};

class ItemPlace : public GuiControl {
public:
    static constexpr int kMaxCells = 127;
    static constexpr std::uint32_t kFillColour = 0x66334455u;
    // TestDrop's answers below 2: the spot is free, or exactly one icon lies under it (a swap).
    static constexpr int kDropFree = 0, kDropSwap = 1, kDropOutside = -1;

    enum MirrorRole : std::uint32_t { kNoMirror = 0, kNamedMirror = 1, kNamedByMirror = 2 };

    struct Cell {
        ItemIcon* icon = nullptr;
        bool usable = true;
    };

    ItemPlace() { kind |= kGuiPlace; }
    ~ItemPlace() override;

    virtual std::uint32_t GetFillColour() const { return kFillColour; }
    // The drop of the icon where it is now: -1 outside the grid or over an unusable cell, else
    // the number of icons that lie under it (255 more when the place does not take it or the
    // window refuses every drop). Sets the frame's highlight. occupant: the first icon met.
    virtual int TestDrop(ItemIcon& icon, ItemIcon** occupant, PlaceRect* rect);
    // Takes the icon out (of the mirror when it lies there); target: the window it moves to
    // (none: the GUI's icon store keeps it).
    virtual void RemoveIcon(ItemIcon& icon, GuiWindow* target);
    virtual bool FindFreeArea(const ItemIcon& icon, PlaceRect* out) const;
    // 0 refused (no room, blocked, outside the grid), 1 placed.
    virtual int PlaceIcon(ItemIcon& icon, const PlaceRect* rect);
    virtual bool GetIconRect(const ItemIcon& icon, PlaceRect* out) const;
    virtual void OnIconPlaced(ItemIcon& /*icon*/) {}
    virtual void OnIconRemoved(ItemIcon& /*icon*/) {}

    void Free() override;
    bool ReadKey(ParconCursor& cursor) override;
    void Update(bool takeInput, bool unblocked) override;
    void Render() override;
    void Layout(GuiScreenSize screen, GuiScreenSize reference) override;
    void OnOver() override;

    // Every class bit of the icon lies in the accept mask.
    bool AcceptsItem(const ItemIcon& icon) const;
    // Inside the grid, every cell usable and empty, and no blocking icon in the mirror's cells.
    bool IsAreaFree(const ItemIcon& icon, const PlaceRect& rect) const;
    // The item of the icon at that index of the icon list, null outside.
    Item* GetItem(int index) const;
    ItemIcon* FirstIcon() const { return icons_.empty() ? nullptr : icons_.front(); }
    const std::vector<ItemIcon*>& Icons() const { return icons_; }
    // Deletes every icon with its item (a shop restocking): an item held by an actor is let go
    // first; an item in a location's registry is removed through the registry.
    void DeleteAllItems();
    // Clears every cell and list entry of the icon without telling anyone (an icon being
    // destroyed).
    void ForgetIcon(ItemIcon& icon);
    // A new empty grid of usable cells; false (grid unchanged) outside 1..127.
    bool SetGrid(int columns, int rows);
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    const Cell* CellAt(int column, int row) const;
    float CellWidth() const { return cellW_; }
    float CellHeight() const { return cellH_; }
    // The cells an icon spans: floor(size / cell size - 0.00001) + 1 each way.
    void IconSpan(const ItemIcon& icon, int* columns, int* rows) const;
    ItemPlace* Mirror() const { return mirror_; }
    std::uint32_t MirrorRoleOf() const { return mirrorRole_; }
    // Highlight of this frame (width 0: none), in screen pixels (x left, y bottom edge).
    int highlightX = 0, highlightY = 0, highlightW = 0, highlightH = 0;
    bool highlightFits = false;

    std::uint32_t acceptMask = 0;
    std::uint32_t preferMirrorMask = 0;
    bool inventory = false;
    std::uint32_t placeType = 0;
    std::string shortcutText; // empty: none
    PlaceMirror* mirrorControl = nullptr;

protected:
    // Lays the window and the place out when the place has never been (width 0).
    void EnsureLaidOut();
    // Whether a mirror cell's icon blocks the icon (either has the mirror flag, or both are
    // weapons, or both armour).
    static bool MirrorBlocks(const ItemIcon& carried, const ItemIcon& other);
    // Pairs this place with other; either leaves the pair it was in.
    void LinkMirror(ItemPlace* other);
    // Leaves the pair this place is in, if any.
    void UnlinkMirror();

    std::vector<ItemIcon*> icons_; // every placed icon once, in placing order; the window owns them

private:
    void UpdateCellSize();
    void ReadCells(ParconCursor& cursor);

    std::int8_t columns_ = 0, rows_ = 0;
    std::vector<Cell> cells_;
    float cellW_ = 0, cellH_ = 0;
    std::uint32_t mirrorRole_ = kNoMirror;
    ItemPlace* mirror_ = nullptr;
};

class MultiPlace : public ItemPlace {
public:
    // 2: merged into the stack (the caller disposes of the icon, whose item is gone).
    static constexpr int kMerged = 2;

    MultiPlace() { kind |= kGuiMultiPlace; }

    bool ReadKey(ParconCursor& cursor) override;
    // The label follows the stack's quantity, which changes outside the GUI too (a battery used).
    void Update(bool takeInput, bool unblocked) override;
    int PlaceIcon(ItemIcon& icon, const PlaceRect* rect) override;
    void OnIconPlaced(ItemIcon& icon) override;

    GuiLabel* label = nullptr;
};
