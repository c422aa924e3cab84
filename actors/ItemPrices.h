// Prices of items and the rounding of item values.
//
// The surcharge a bonus property adds to an item's price is set per property by the random item
// definitions (their price modifiers); until those are loaded every modifier is 0 and an item's
// price is its rounded value.
#pragma once

#include <cstdint>

class Item;

// The value truncated toward zero into the int32 range: beyond it the nearest end, not a number 0.
// Definition files can ask for any value; a conversion out of range would be undefined.
std::int32_t ClampToInt32(double x);

// Rounds to the nearest integer, an exact half going down (2.5 -> 2, -2.5 -> -3), clamped as above.
std::int32_t RoundHalfDown(double x);

// Price rounding: n <= 0 unchanged; up to 100 down to a multiple of 5, up to 1000 of 10, up to
// 10000 of 50, else of 100; a positive result below 5 becomes 5.
std::int32_t RoundPrice(std::int32_t n);

// The price surcharge per point of each bonus property 0..13 (all 0 until set).
struct ItemPriceModifiers {
    float perProperty[14] = {};
};
ItemPriceModifiers& ItemPriceTable();

// value plus the item's bonus surcharge (modifier x bonus x the item's special price factor,
// truncated), rounded with RoundPrice; identified or not.
std::int32_t ItemPriceOf(const Item& item, std::int32_t value);

// The developer switch "super items": every item is free while it is on.
extern bool superItemsSwitch;
