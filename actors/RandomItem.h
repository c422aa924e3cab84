// Random items: the tree of random item definitions and the rolls that make items from it.
//
// One file describes a tree. Categories (`RandomItemType`) hold sub-categories and definitions
// (`RandomItemDef`); each node has a probability among its siblings and inherits the settings of
// its parent when it is made. A node's name is its parent's name, "_" and its own, and the whole
// name gives the node its item type flags (actors/ItemVocabulary.h): nesting WEAPON, THROW and
// BOW gives WEAPON_THROW_BOW. The root (`RandomItemDefs`) adds the price surcharges of the bonus
// properties, the identify price and the dispersion of the requested level.
//
// For a requested level the generator disperses the level, descends the tree by weighted chance
// among the children that match the level and type, and rolls the chosen definition's values
// (base property, requirement, durability, special bonus, quantity, value) into a GeneratedItem,
// which an item made from the definition's file, or an existing item of that definition, takes
// over (Item::ApplyGenerated).
//
// Every keyword list of a node is read in file order. A list whose keyword no level knows is
// skipped whole (lists nested in it included) and the rest of its node is read; the console names
// each such keyword once a load, with its file. This lets a file carry keywords of other readers
// of the same format without losing the tree.
//
// Loading is all or nothing for a file that is truly malformed (a keyword without its values or
// with a value that is not a number, a value where a keyword list belongs, a list left open at the
// end of the file, a stray bracket that would end the file early, nesting deeper than kMaxDepth):
// it is reported on the console with the file and the reason and adds nothing; the tree loaded
// before stays as it was. A second file adds its nodes to the tree.
//
// Ownership: every node owns its children; the program has one generator (RandomItems()).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actors/ItemRecords.h"

class Item;
class Location;
class ObjectRegistry;
class ParconNode;
class RandomItemDef;

// A low and a high end.
struct RandomItemRange {
    float low = 0.0f;
    float high = 0.0f;
};

// Dispersed roll: a value between base and cut (or base and limit when the cut lies beyond the
// limit), spread toward the far end with e > 1 and kept near base with e < 1; e <= 0: base.
float DispersedRoll(float base, float limit, float cut, float e);
// Down from v toward lo (cut at lo2) or up toward hi (cut at hi2), the side chosen by the weights
// eDown and eUp when both are possible; v when neither is.
float TwoSidedDispersedRoll(float lo, float hi, float lo2, float hi2, float v, float eDown, float eUp);
// The two-sided roll with the weights f / k and f x k: a quality factor above 1 makes upward
// results likelier and larger. A factor that is not positive (or not finite) counts as 1, so no
// weight becomes infinite.
float BiasedDispersedRoll(float lo, float hi, float lo2, float hi2, float v, float f, float k);

// What reading one file carries down its lists: the nesting depth of "parent" and "child" lists
// and the unknown keywords the console already named during this load.
struct RandomItemReading {
    int depth = 0;
    std::vector<std::string>* reported = nullptr;
};

class RandomItemType {
public:
    static constexpr int kCategoryFlags = 2;
    static constexpr int kDefinitionFlags = 3;
    // Deepest nesting of "parent" and "child" lists a file may have.
    static constexpr int kMaxDepth = 64;

    RandomItemType() = default;
    virtual ~RandomItemType();
    RandomItemType(const RandomItemType&) = delete;
    RandomItemType& operator=(const RandomItemType&) = delete;

    bool IsDefinition() const { return nodeFlags == kDefinitionFlags; }

    // The node's own name appended to the inherited one ("_" between); the item type flags follow
    // the whole name.
    void AppendName(const char* own);

    // Whether the node may be chosen for the level, type mask and name (see the .cpp); level may be
    // clamped by a named definition, and the clamp is seen by the siblings tested after it.
    virtual bool Matches(float& at, std::uint32_t typeMask, const char* wanted) const;
    // Weighted descent from this node to a definition; null when none matches. The chosen
    // definition keeps the level it was chosen with.
    RandomItemDef* Choose(float at, std::uint32_t typeMask, const char* wanted);
    // Whether the subtree holds a definition made from the file (any case).
    bool HoldsFile(const char* wanted) const;

    // Reads the keyword lists of the node from element `first` of list on, skipping (and naming
    // once on the console) those whose keyword no level knows. Raises the definition format's
    // error on a malformed record.
    void ReadLists(const ParconNode& list, std::size_t first, const RandomItemReading& reading);

    // Number of definitions in the subtree (the node itself included).
    std::size_t CountDefinitions() const;

    std::vector<std::unique_ptr<RandomItemType>> children;
    RandomItemType* parent = nullptr;
    int nodeFlags = kCategoryFlags;
    std::uint32_t itemType = 0;
    std::string name;
    float probability = 0.0f;
    float dispersion[2] = {0.0f, 0.0f};
    float maxFactor = 1.0f;
    float dispFactor = 0.0f;
    float specialProbability = 0.0f;
    bool eligible = false;
    float level = 0.0f;

protected:
    // The settings a new node takes from its parent (not the probability).
    virtual void InheritFrom(const RandomItemType& from);
    // One keyword list; false for a keyword this node does not know.
    virtual bool ReadKeyword(const ParconNode& record, const RandomItemReading& reading);
    // The category test: mask 0, or one of mask and item type contains the other.
    bool CategoryMatches(std::uint32_t typeMask) const;

private:
    void AppendChild(std::unique_ptr<RandomItemType> child, const ParconNode& record, const RandomItemReading& reading);
};

class RandomItemDef : public RandomItemType {
public:
    struct BaseProperty {
        std::int32_t a = 0, b = 0, c = 0, d = 0;
        std::int32_t kind = 9;
    };
    struct Special {
        float min = 0.0f, max = 0.0f, weight = 0.0f;
    };
    struct Requirement {
        std::int32_t min = 0, max = 0;
        float threshold = 0.0f;
        std::int32_t index = 5;
    };

    RandomItemDef() { nodeFlags = kDefinitionFlags; }

    bool Matches(float& at, std::uint32_t typeMask, const char* wanted) const override;
    // Rolls the definition's values for the level into record (which it starts afresh); false,
    // record untouched, when the level lies outside the occur window.
    bool Roll(GeneratedItem& record, float at, float k, float forceAt, float specialScale) const;

    // The level's place in the occur window, 0..1; 0 for a window without width.
    float WindowPlace(float level) const;

    BaseProperty baseProperty;
    Special specials[14];
    Requirement require;
    RandomItemRange price{0.0f, 0.0f};
    RandomItemRange occur{0.0f, 1.0f};
    RandomItemRange durablity{0.0f, 0.0f};
    RandomItemRange limit{0.0f, 1.0f};
    std::int32_t quantityMin = 0, quantityMax = 0;
    float priceByDur = 0.0f;
    std::unique_ptr<std::string> file;

protected:
    void InheritFrom(const RandomItemType& from) override;
    bool ReadKeyword(const ParconNode& record, const RandomItemReading& reading) override;
};

class RandomItemDefs : public RandomItemType {
public:
    RandomItemDefs() = default;

    // Reads the file into the tree (see the top of this file). False, with the reason on the
    // console and the tree unchanged, when the file is missing, outside the game and save
    // directories or cannot be read whole. Then the identify price and the price surcharges are
    // published to the items.
    bool LoadFile(const char* path);
    // The reason the last LoadFile failed (empty after a success).
    const std::string& LastError() const { return lastError_; }

    // Deletes the tree and zeroes the price surcharges and the identify price.
    void Clear();

    // A random item around the level, of the type mask (0: any) and name (a definition file;
    // null: any), made by the registry's factory and not registered in it; null when no definition
    // matches, the definition has no file or the file makes no item.
    std::unique_ptr<Item> GenerateItem(float level, ObjectRegistry& maker, float k, std::uint32_t typeMask,
                                       const char* name, float forceAt, float specialScale);
    // The same made by the location's registry; null without a location.
    std::unique_ptr<Item> GenerateItem(float level, Location* location, float k, std::uint32_t typeMask,
                                       const char* name, float forceAt, float specialScale);
    // Rolls a definition of the item's own type and definition file at the level (not dispersed)
    // and applies it; false, the item unchanged, when no definition matches.
    bool ApplyToObject(Item& item, float level, float k, float forceAt, float specialScale);

    // Up to two descents from the root and the roll of the definition found; null after two
    // failed descents.
    const RandomItemDef* ChooseAndRoll(GeneratedItem& record, float level, float k, std::uint32_t typeMask,
                                       const char* name, float forceAt, float specialScale);
    // The level after the main dispersion.
    float DisperseLevel(float level) const;

    // value with the item's bonus surcharge, rounded (RoundPrice).
    static std::int32_t PriceOf(const Item& item, std::int32_t value);

    std::int32_t priceModifier[14] = {};
    std::int32_t identifyPrice = 0;
    float mainDispFactor = 0.0f;
    float mainDispRange = 0.0f;
    float mainDispRangeLimMin = 0.0f;
    float mainDispRangeLimMax = 0.0f;

protected:
    bool ReadKeyword(const ParconNode& record, const RandomItemReading& reading) override;

private:
    void Publish() const;
    std::string lastError_;
};

// The program's one generator.
RandomItemDefs& RandomItems();

// The identify price of the game: the last loaded random item file's "identifyPrice".
std::int32_t ItemIdentifyPrice();
