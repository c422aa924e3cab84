// DYNAMIC: the icon of one item in a window. It lies in an inventory place (game/ui/ItemPlace.h),
// is carried by the mouse in the GUI manager's hand window and is drawn with the item's picture.
// Items get theirs from their icon definition ("guiObject") through MakeItemIcon; window files
// may declare icons of their own (decorations, test items).
//
// Links: the icon and its item refer to each other (Item::icon); destroying either clears the
// other's link, and an item destroyed while its icon lies in a place takes the icon out of the
// place and deletes it first. An item that nobody else owns while its icon is carried or lies in
// a place without an owner is owned by the icon (ownedItem) and dies with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/GuiLabel.h"
#include "objects/GameObject.h"

class GameObject;
class Item;
class ItemPlace;

class ItemIcon : public GuiButton {
public:
    // The default search order for a place without its own: from the top-left corner, column by
    // column.
    static constexpr std::uint32_t kDefaultAutoPlace = 17;

    ItemIcon() { kind |= kGuiDynamic; }
    ~ItemIcon() override;

    bool ReadKey(ParconCursor& cursor) override;
    // Carries out a `place` key once every key has been read: a key that fails after it would
    // otherwise leave the window holding an icon its loader deletes.
    void OnLoaded() override;
    std::unique_ptr<GuiControl> Clone() const override;
    void CopyFrom(const GuiControl& other) override;
    bool IsMouseOver() const override;
    void Render() override;
    void OnOver() override;
    // Called by the place after it took or gave up the icon.
    virtual void OnPlaced() {}
    virtual void OnRemoved() {}

    // Links the icon and the item both ways (null unlinks); the icon does not own the item.
    void SetItem(Item* newItem);
    Item* GetItem() const { return item_; }
    // Takes ownership of the item the icon stands for (an item that has no other owner now).
    void Own(std::unique_ptr<GameObject> object);
    // Gives up the ownership taken with Own (null when the icon does not own its item).
    std::unique_ptr<GameObject> Release();
    bool OwnsItem() const { return ownedItem_ != nullptr; }
    // The item of the icon as a whole-object pointer (null without one).
    GameObject* ItemObject() const;
    // The offset from the icon's place to the place's mirror (pixels), false when the icon has
    // no mirror flag or its place has no mirror.
    bool MirrorOffset(float* dx, float* dy) const;

    ItemPlace* place = nullptr;
    std::uint32_t classBits = 0;
    bool mirror = false;
    std::uint32_t autoPlace = kDefaultAutoPlace;

private:
    void PlaceByName(const std::string& placeName, int count);

    Item* item_ = nullptr;
    std::string pendingPlace_;
    int pendingCount_ = 0;
    std::unique_ptr<GameObject> ownedItem_;
};

// The corner and flow flags of a place's free-area search: LEFT_TOP 1, RIGHT_TOP 2, LEFT_BOTTOM 4,
// RIGHT_BOTTOM 8, COLUMN 16, ROW 32 (any letter case), 0 for any other text or none.
std::uint32_t CornerFlagFromName(const char* text);

// The icon an item's definition asks for (its "guiObject" read as a DYNAMIC control), linked to
// the item, with the item's class bits (its type flags without the lowest 16). Null when the item
// has no icon definition or it does not make a DYNAMIC control. The icon belongs to no window
// yet: placing it (or AddControl) hands it to a window; until then the caller owns it.
ItemIcon* MakeItemIcon(Item& item, GuiWindow* window);
// The icon of an item (null when none).
ItemIcon* IconOfItem(const Item* item);
// The icon of an item lying in the world; one that has never been in a window gets one, kept by
// the window of free item icons. Null for an item without an icon definition.
ItemIcon* GroundIconOf(Item& item);
// An item lying in the world goes straight onto the mouse: its icon into the hand window, centred
// on the cursor, the item out of its registry and owned by the icon; false without an icon.
bool TakeIntoHand(Item& item);
// An item an actor holds, shown in none of its windows, goes onto the mouse: its icon is made and
// put into the hand window, centred on the cursor, and the holder lets go of the item, which the
// icon then owns. False (nothing changes) when it has an icon already, no icon definition or no
// holder that lets it go.
bool PutHeldItemInHand(Item& item);
