// The records items exchange with the code around them: the holder an item answers to, the
// equipment-bonus record an actor sums its equipped items into, the roll of a random item that an
// item takes over, and the parameter part of an item's saved state.
#pragma once

#include <cstdint>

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

// The parameter part of an item's saved state. The weapon, armour and hi-tech parts are carried
// when the record's kind flags have the weapon (4), armour (8) or hi-tech (0x10) bit.
struct ItemParams {
    std::uint32_t kindFlags = 0;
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
    std::int32_t armour = 1;
    std::int32_t hiTechUsagesLeft = 1;
    std::int32_t hiTechMaxUsages = 1; // the item's level
};
