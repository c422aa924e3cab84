// The saved states of items: the record of an item that lives in a location's registry
// (`ItemState`), the record of an item held elsewhere and made again from its definition file
// (`ItemRecord`: the item a destroyable drops on death; `CarriedItemState`: an item an actor
// carries), and the place of an item's icon in a window (`ItemPlaceState`). All of them keep the
// item's changeable values in an `ItemParams` (actors/ItemRecords.h).
//
// Lines of an ItemState after Object3D's: "(itemType WEAPON)", then the parameters' lines. The
// icon's place is kept only while the record stays in memory. An item record is written as an
// entry "(key TYPE" with "(file \"...\")" and the parameters' lines one level deeper; a carried
// item adds "(id <key>)" and, when its icon lay in a place, a "(guiObj" entry with the window's
// and the place's names and the icon's cell rectangle.
//
// Failures: a file that makes no item gives no item; a window or place that no longer exists
// leaves the icon where the item's own placement put it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "actors/ItemRecords.h"
#include "objects/Object3DLayers.h"
#include "objects/ToDestroy.h"

class Actor;
class GuiControl;
class Item;
class Location;
class ParconCursor;

// Where an item's icon lies: the window's name, the name of its place control (kind PLACE) and
// the icon's cell rectangle in the place. Empty when both names are empty.
struct ItemPlaceState {
    std::string guiName;
    std::string placeName;
    std::int32_t placePos[4] = {0, 0, 0, 0};

    bool Empty() const { return guiName.empty() && placeName.empty(); }
    void Clear();
    // Takes the icon's place; false (and empty) when the icon lies in no named place of a named
    // window.
    bool Store(GuiControl* icon);
    // Puts the icon back at the stored cells of the named place of the actor's window of that
    // name (the caller passes the item's holder); false when a name, the actor, the window or the
    // place is missing or the place refuses the icon.
    bool Apply(GuiControl* icon, Actor* actor) const;

    // The entry "(key" with the three lines one column deeper, then ")".
    void WriteEntry(std::string& out, int indent, const char* key) const;
    // The sub-lists guiName, placeName and placePos of an entry (the cursor on its name).
    void ReadEntry(const ParconCursor& entry);
};

// The record of an item in a location's registry: Object3D's part, then the item's type and
// parameters.
struct ItemState : Object3DState {
    static constexpr std::uint32_t kItemFlag = 8;

    ItemState() { flags |= kItemFlag; }

    std::uint32_t itemType = 0;
    ItemParams params;
    // The place of the item's icon while the record stays in memory (never written).
    std::unique_ptr<ItemPlaceState> place;

    // The type bits, with new parameters of their kind.
    void SetKind(std::uint32_t typeBits);
    // Replaces the place by the icon's; false (no place) when the icon has none.
    bool StorePlace(GuiControl* icon);
    // Puts the icon back at the stored place of the holder's windows.
    void RestorePlace(GuiControl* icon, Actor* holder) const;

    void Write(std::string& out, int indent) const override;
    // The parameters' keys first, then itemType (which replaces the parameters), then Object3D's.
    bool ReadKey(ParconCursor& key) override;
};

// An item held outside the registry, made again from its definition file and parameters.
class ItemRecord : public DropItemRecord {
public:
    // A record whose parameters are of the kind of the type bits (no file yet).
    explicit ItemRecord(std::uint32_t typeBits = ItemParams::kItemBit);

    void Store(const GameObject* item) override;
    bool Recreate(Location* location, std::unique_ptr<GameObject>& item) const override;
    void WriteNamed(std::string& out, int indent, const char* key) const override;
    bool ReadKey(ParconCursor& key) override;
    std::unique_ptr<DropItemRecord> Copy() const override;

    // "(file ...)" and the parameters' lines at the indentation; nothing without a file.
    virtual void Write(std::string& out, int indent) const;
    // Reads an item entry: the record for the type name after the entry's key, filled from every
    // sub-list of the entry.
    static std::unique_ptr<ItemRecord> ReadEntry(const ParconCursor& entry);

    bool Empty() const { return file.empty(); }

    std::string file;
    ItemParams params;
};

// An item an actor carries: the item record, the identity key the item had when saved and the
// place of its icon in the actor's windows.
class CarriedItemState : public ItemRecord {
public:
    explicit CarriedItemState(std::uint32_t typeBits = ItemParams::kItemBit) : ItemRecord(typeBits) {}

    using ItemRecord::Recreate;

    // The record, the icon's place and the item's identity key.
    void Store(const GameObject* item) override;
    // The item made again in the actor's location (not registered: the actor takes it), with
    // its icon put back in the stored place once the GUI has given it one (PlaceIcon).
    bool Recreate(Actor& actor, std::unique_ptr<GameObject>& item);
    // Puts the re-created item's icon back at the stored place of the actor's windows; an item
    // still without an icon gets one made there.
    bool PlaceIcon(Actor& actor) const;
    void Write(std::string& out, int indent) const override;
    bool ReadKey(ParconCursor& key) override;
    static std::unique_ptr<CarriedItemState> ReadEntry(const ParconCursor& entry);

    std::int64_t id = 0;
    ItemPlaceState place;
    // The item made by Recreate (not owned; never saved).
    Item* item = nullptr;
};
