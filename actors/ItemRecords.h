// The records items exchange with the code around them: the holder an item answers to, the
// equipment-bonus record an actor sums its equipped items into, the roll of a random item that an
// item takes over, and the parameter part of an item's saved state.
#pragma once

#include <cstdint>
#include <string>

class ParconCursor;

class Item;

// What an item asks of the actor that holds it. The actor derives from it; an item without a
// holder asks nobody.
class ItemHolder {
public:
    virtual ~ItemHolder() = default;
    // The item leaves the holder's carried items or equipment (a weapon is put away, its icon
    // leaves its place); afterwards the item has no holder. A holder that owned the item hands it
    // to the registry of its location; without a location it keeps the item.
    virtual void LetGoOfItem(Item& item) = 0;
    // The item changed what it gives (identified or not); a holder that has it among its
    // equipment recomputes its bonuses and statistics.
    virtual void OnHeldItemChanged(Item& item) = 0;
};

// An actor's equipment bonuses: the sums over the items that count for it.
struct EquipmentBonus {
    std::int32_t characteristic[4] = {0, 0, 0, 0}; // strength, dexterity, knowledge, endurance
    float life = 0.0f;
    float energy = 0.0f;
    float resist[3] = {0.0f, 0.0f, 0.0f};
    float fight = 0.0f;
    float damage = 0.0f;
    float armour = 0.0f;
    float fightFactor = 0.0f;
    std::uint8_t swapFlags = 0; // bit 1 strength, 2 dexterity, 4 knowledge
};

// One roll of the random item generator, applied to a new or existing item.
struct GeneratedItem {
    std::int32_t quantity = 1;
    float durability = 0.0f;
    // The base property: 0 LIFE, 1 ENERGY, 2 DAMAGE, 3 ARMOUR, 4 HITECH, 5..7 characteristic swaps,
    // 9 none; its rolled range.
    std::int32_t basePropertyKind = 9;
    float baseMin = 0.0f;
    float baseMax = 0.0f;
    std::int32_t value = 0;
    std::int32_t requirementIndex = 5;
    std::int32_t requirementValue = 0;
    std::int32_t propertyIndex = 15; // negative: none
    float bonusValue = 0.0f;
};

// The parameter part of an item's saved state: the item's changeable values. The weapon, armour
// and hi-tech parts are carried when the kind flags have the weapon (4), armour (8) or hi-tech
// (0x10) bit; the kind also decides which of their lines are written and read.
//
// Written as key lines at one indentation, each only when it differs from its default (the
// weapon's damage and the hi-tech item's charges always):
//   (quantity 3) (price 120) (require STRENGTH 12) (prop DAMAGE 7) (dur 40.0000 31.5000)
//   (uniden 1) (damage 2.00 6.50) (armour 4) (charges 2 5)
struct ItemParams {
    static constexpr std::uint32_t kItemBit = 0x2;
    static constexpr std::uint32_t kWeaponBit = 0x4;
    static constexpr std::uint32_t kArmourBit = 0x8;
    static constexpr std::uint32_t kHiTechBit = 0x10;

    std::uint32_t kindFlags = kItemBit;
    std::int32_t quantity = 1;
    std::int32_t value = 0;
    std::int32_t requirementIndex = 5;
    std::int32_t requirementValue = 0;
    std::int32_t propertyIndex = 15;
    std::int32_t propertyValue = 0;
    float maxDurability = 0.0f;
    float durability = 0.0f;
    bool unidentified = false;
    float damageMin = 0.0f;
    float damageMax = 0.0f;
    std::int32_t armour = 0;
    std::int32_t hiTechUsagesLeft = 1;
    std::int32_t hiTechMaxUsages = 1; // the item's level

    // The parameters of the kind of an item's type bits, tested in the order weapon, armour,
    // hi-tech; any other bits make plain item parameters.
    static ItemParams Create(std::uint32_t typeBits);

    // Appends the lines at the indentation.
    void Write(std::string& out, int indent) const;
    // One key list (the cursor on its name); true when it is a key of the parameters' kind.
    bool ReadKey(ParconCursor& key);
};
