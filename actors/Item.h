// `Item`: every thing that can be picked up, carried, equipped, traded or dropped (type string
// "Item", class bit 0x2). It is an Object3D with the game's rule data: its type flags (see
// actors/ItemVocabulary.h), value and the prices derived from it, quantity, durability, an
// optional characteristic requirement, an optional bonus property, the unidentified state, a
// fight-factor bonus and characteristic-swap flags. Weapon and Armour derive from it.
//
// An item lies in a location (its registry holds it), falls after a drop, or is held by an actor
// (its holder, which keeps it among its carried items or equipment and tells it so).
//
// Prices: `price` is the value with the bonus surcharge (actors/ItemPrices.h); what the item asks
// (`currentPrice`) is the bare value while it is unidentified; a shop pays a quarter of that,
// rounded up, scaled down by the wear. The "value" keyword rolls a value in its range; the rolled
// value divided by the middle of the range (`valueRatio`) scales the requirement, the bonus (never
// a LIFE bonus) and, in the derived classes, damage and armour. A range whose middle is 0 has no
// ratio to give: the ratio is then 1.
//
// Tooltip lines come from formats of the string table, which are data: a format is used only when
// its conversions fit the values printed (actors/ItemText.h); one that does not prints its key.
//
// Copies (Clone) are handed to the caller, which registers them where it wants them (the objects
// port registers the location editor's copies in the original's registry).
//
// Ownership: the item owns its sub-models and sound names; its holder and the registry that holds
// it own the item. Icons belong to the GUI: without a GUI an item has no icon; the item keeps the
// icon's definition ("guiObject", actors/ItemGuiObject.h) for the GUI to build it from.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actors/ItemRecords.h"
#include "actors/ItemState.h"
#include "objects/Object3D.h"
#include "objects/Object3DLayers.h"

class GuiControl;
class Item;

// Drops a game object that is an item (see Item::Drop): mode 2 searches 2 rings, any other 1; a
// height of 0 or less is the usual 50. On success the location's registry owns it.
bool DropItemObject(std::unique_ptr<GameObject>& object, const Vector3& position, float height, int mode,
                    const Vector3* toward);

class Item : public Object3D {
public:
    static constexpr std::uint32_t kClassBit = 0x2;

    // A model an actor hangs on its bone of the same name while it carries or wears the item.
    struct SubModel {
        std::string name;
        std::string file;
        std::unique_ptr<Cal3DModel> model;
        bool shown = true;
    };

    Item();
    ~Item() override;

    // ---------------------------------------------------------------- life cycle
    void Free() override;
    std::unique_ptr<WorldObject> Clone() const override;
    void CopyFrom(const WorldObject& other) override;
    // Free, the names of the file, then (unless nameOnly) the definition through the most derived
    // keyword reader and AfterLoad.
    bool Load(const char* file, bool nameOnly) override;
    const char* GetClassName() const override { return "Item"; }
    bool ReadKeyword(ParconCursor& record) override;
    void AfterLoad() override;
    ScriptMethod* FindScriptMethod(const char* name) override;
    std::uint32_t GetClassBit() const override { return kClassBit; }

    // ---------------------------------------------------------------- item operations
    virtual void ApplyGenerated(const GeneratedItem& record);
    // The durability line appended to text ("    " before it when text is not empty); text
    // unchanged without durability or without its format.
    virtual std::string& GetInfoText(std::string& text) const;
    // The bonus line appended to text ("|" before it when text is not empty); false, text
    // unchanged, when there is no bonus or its texts are missing.
    virtual bool GetPropertyText(std::string& text) const;
    // text becomes the requirement line; false, text unchanged, without a shown requirement
    // (none, or 15 and below) or without its texts.
    virtual bool GetRequirementText(std::string& text) const;
    virtual std::int32_t GetPrice() const;
    virtual std::int32_t GetSellPrice() const;
    virtual void GetState(ItemParams& record) const;
    virtual void SetState(const ItemParams& record);

    // A record of the item's state (its kind: the item's class bits); the item part (parameters and
    // the icon's place) taken and given back after Object3D's.
    std::unique_ptr<GameObjectState> CreateStateRecord() const override;
    void SaveState(GameObjectState& record) const override;
    void RestoreState(const GameObjectState& record) override;

    void SetQuantity(std::int32_t n) { quantity = n; }
    std::int32_t GetQuantity() const { return quantity; }
    // The name the cursor shows for the item: its visible name, "name (quantity)" for a stack of
    // two or more; empty when the item has no name.
    std::string NameWithQuantity() const;
    void SetUnidentified(bool flag);
    void UpdatePrices();
    float GetRepairBase() const { return static_cast<float>(price) * 0.5f; }
    std::int32_t GetRepairCost() const;
    void AddBonuses(EquipmentBonus& record) const;

    // The holder sets and clears itself; the item only asks it (actors/ItemRecords.h).
    ItemHolder* Holder() const { return holder; }
    // Called while the item still has its holder, just before it leaves it.
    virtual void OnLeavingHolder() {}
    void SetHolder(ItemHolder* newHolder, std::int32_t newHolderId)
    {
        if (holder && holder != newHolder) OnLeavingHolder();
        holder = newHolder;
        holderId = newHolderId;
    }

    // Fills the method registry's table of Item (empty: lookups fall back to Object3D's).
    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    static void InstallScriptMethods();

    // ---------------------------------------------------------------- in the location
    // Drops the item near the point at into its location (without one, the active location): a
    // holder lets go of it first (one that owned it hands it to its location's registry). The
    // spot is the first free cell within rings of the cell under at, searched on the side of from
    // (actors/ItemDropSpot.h); the item then falls there by a short spinning throw from height x
    // 0.8, or plays its "drop" animation. False without any location (nothing changed, the holder
    // keeps it), or when the item is in no registry after its holder let go (its owner keeps it).
    bool Drop(const Vector3& at, float height, int rings, const Vector3* from);
    // The same for an item the caller owns: on success the location's registry owns it and item
    // is empty; on failure the caller keeps it.
    static bool Drop(std::unique_ptr<Item>& item, const Vector3& at, float height, int rings, const Vector3* from);
    // Moves spot to the ground of the nearest free cell (see Drop); false, spot unchanged,
    // without a location, outside the grid or with no free cell within rings.
    bool FindDropSpot(Vector3& spot, int rings, const Vector3* from) const;
    // True while the item falls after a drop.
    bool IsFlying() const override { return dropState == 1 || Object3D::IsFlying(); }
    // A step of the fall: Object3D's step, then the item turns by its spin speed.
    bool OnFlightStep() override;
    // The end of the fall: Object3D's, then resting again: the fall sound stops and the ground
    // sound plays.
    bool OnFlightEnd() override;
    void OnRemovedFromLocation() override;
    // Object3D's frame (with the throw's steps), the end of a "drop" animation, then the name
    // label.
    void Update() override;
    void DrawModel(int pass, std::uint32_t tint) override;
    // What the cursor picks the item by. Lying in the world, a thing as small as a dagger or a
    // battery would give a pick cylinder a hand cannot find: a resting item that no one holds is
    // picked by a cylinder standing on the ground under the middle of its box, at least
    // kPickRadius wide and kPickHeight tall, so that a click on it takes it (and the pointer
    // shows so) rather than walking the hero onto it.
    void FillView(Object3DView& view) override;
    static constexpr float kPickRadius = 20.0f;
    static constexpr float kPickHeight = 30.0f;
    // The name label (see Update), drawn in the frame's overlay.
    void RenderOverlay() override;

    // ---------------------------------------------------------------- fields
    std::vector<SubModel> subModels;
    std::int32_t dropState = 0;
    float dropSpinSpeed = 0.0f;
    std::optional<std::string> dropGroundSnd;
    std::optional<std::string> dropThrowSnd;
    // The inventory icon's definition ("guiObject") as Parcon text for the GUI; empty: none.
    std::string guiObject;
    // The icon the game's GUI built for the item, null when none. The GUI sets and clears it; an
    // item destroyed while it has one hands it to forgetIcon first, so no place keeps an icon of
    // a destroyed item.
    GuiControl* icon = nullptr;
    static void (*forgetIcon)(Item& item);
    std::int32_t throwSoundId = -1;
    ItemHolder* holder = nullptr;
    std::int32_t holderId = -1;
    std::uint32_t itemType = 0x10000;
    char animCode[4] = {0, 0, 0, 0};
    bool hasDropAnim = false;
    bool hideMissileOnGround = false;
    std::int32_t quantity = 1;
    std::int32_t value = 0;
    std::int32_t price = 0;
    std::int32_t currentPrice = 0;
    std::int32_t sellPrice = 0;
    float valueRatio = 1.0f;
    std::int32_t requirementIndex = 5;
    std::int32_t requirementValue = 0;
    std::int32_t propertyIndex = 15;
    float propertyValue = 0.0f;
    std::int32_t labelRect[4] = {0, 0, 0, 0}; // left, top, right, bottom; right 0: no label
    float maxDurability = 0.0f;
    float durability = 0.0f;
    bool unidentified = false;
    bool save = true;
    float specialPriceFactor = 1.0f;
    float addFightFactor = 0.0f;
    std::uint8_t swapMask = 0;

protected:
    void UpdateLabel();
    void StopFallSound();

    // The item part of a copy (Object3D's part is copied before).
    void CopyItemPart(const Item& other);
};
