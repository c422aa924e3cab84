// A reward item: the description of an item that a quest or a dialog promises, read from the
// "item" list of its definition. The item itself is made only when it is given, by the random
// item generator at a level drawn from the game's progress, so a reward follows how far the hero
// has come rather than when the definition was written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Actor;
class Item;
class Location;
class ParconCursor;

class RewardItem {
public:
    // The cursor stands on the "item" list: every following element that is a list is taken by
    // its key ("type", "maxFactor", "progressMod", "progressDisp", "file"); other keys and leaves
    // are skipped. A key without its value is the format's missing-data error.
    void Read(ParconCursor& cursor);

    // Makes the item in the location at the level progress + progressMod, the generator's
    // dispersion range scaled by progressDisp while it is made (and put back afterwards, whatever
    // happens): identified, at full durability, a hi-tech item with all its usages. Null when no
    // definition gives an item.
    std::unique_ptr<Item> Create(float progress, Location* location) const;
    // Makes the item at the game's progress in the actor's location and drops it at the actor's
    // feet, telling the player so ("msg.reward" with the item's name); false when no item was
    // made (nothing is dropped).
    bool Give(Actor& actor) const;

    std::uint32_t type = 0;    // item-type mask, 0: any
    float maxFactor = 0.0f;    // the generator's maximum factor
    float progressMod = 0.0f;  // added to the game's progress
    float progressDisp = 0.0f; // factor of the generator's dispersion range
    std::string file;          // the item definition the item must come from, empty: any
};
