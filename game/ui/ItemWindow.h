// The item hooks of GUI windows and the item window bound to an owner.
//
// ItemHooks is what the places and the GUI's item dragging ask of the window an icon or place
// belongs to: the item hooks (placed, removed, created), the drop mode, and the operations on
// icons (click, pick up, drop, the item operations of the cursor modes, the item info). Windows
// of the game floor derive from it beside GuiWindow; every other window answers with the base
// behaviour (ItemHooksOf).
//
// ItemWindow: a window whose places are the inventory and equipment of its owner (an Actor, not
// owned). An icon placed into one of its places becomes a change of the owner's items: into a
// place with the inventory flag the item joins the carried items, into any other it is equipped
// (a weapon becomes the current weapon); taking it out undoes that (a weapon taken off is put
// away and the standard weapon drawn). While the icon is carried the icon owns the item.
#pragma once

#include <cstdint>

#include "gui/GuiWindow.h"

class Actor;
class GameObject;
class Item;
class ItemIcon;
class ItemPlace;
struct PlaceRect;

class ItemHooks {
public:
    // GetDropMode's answers.
    enum DropMode : int { kDropNormal = 0, kDropNoHighlight = 1, kDropRefuse = 2 };

    virtual ~ItemHooks() = default;

    virtual void OnItemPlaced(ItemPlace& /*place*/, ItemIcon& /*icon*/) {}
    virtual void OnItemRemoved(ItemPlace& /*place*/, ItemIcon& /*icon*/) {}
    // An item made by a place's `item` key lies in the place now (its icon owns it).
    virtual void OnItemCreated(ItemIcon& /*icon*/) {}
    virtual int GetDropMode(ItemPlace& /*place*/, ItemIcon& /*icon*/) { return kDropNormal; }
    // The place's PlaceIcon with the rectangle.
    virtual bool DropIcon(ItemPlace& place, ItemIcon& icon, const PlaceRect& rect);
    // A left click picks the icon up; a right click does nothing (false).
    virtual bool ClickIcon(ItemIcon& icon, bool rightButton);
    // Into the hand window: an icon in no place directly, one in a place through the place; an
    // icon of a MULTIPLACE stays (false).
    virtual bool PickUpIcon(ItemIcon& icon);
    virtual bool IdentifyIcon(ItemIcon& /*icon*/, bool /*rightButton*/, bool /*byScanner*/) { return false; }
    virtual bool RepairIcon(ItemIcon& /*icon*/, bool /*rightButton*/, bool /*byScanner*/) { return false; }
    virtual bool ChargeIcon(ItemIcon& /*icon*/, bool /*rightButton*/, bool /*byScanner*/) { return false; }
    // The item's name line and description lines in the info memo; false for an icon without
    // an item.
    virtual bool ShowItemInfo(ItemIcon& icon, bool altHeld);
    // The hero's state reached the window this frame (none: no hero).
    virtual bool SyncWithHero(Actor* /*hero*/) { return true; }
};

// The window's hooks: its own when it has them, else the base behaviour.
ItemHooks& ItemHooksOf(GuiWindow* window);

// The name line of the item info: the display name, then "  [" shortcut "]" when the place that
// holds the icon has a shortcut text; cut to 255 characters for display.
std::string ItemNameLine(const Item& item, const ItemPlace* place);

class ItemWindow : public GuiWindow, public ItemHooks {
public:
    ItemWindow() { kind |= kWindowItem; }
    ~ItemWindow() override;

    void Free() override;
    bool IsUsable() const override;
    void OnItemPlaced(ItemPlace& place, ItemIcon& icon) override;
    void OnItemRemoved(ItemPlace& place, ItemIcon& icon) override;
    void OnItemCreated(ItemIcon& icon) override;
    // A switch button of the window has a cursor mode sharing a bit with the mask.
    bool HasCursorModeButton(std::uint32_t mask) const;

    Actor* owner = nullptr;
};
