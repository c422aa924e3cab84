// The random item tree: its nodes, reading a file into it, and the price surcharges it publishes.
// The rolls are in actors/RandomItemRoll.cpp.
#include "actors/RandomItem.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "actors/ItemPrices.h"
#include "actors/ItemVocabulary.h"
#include "core/base/Exception.h"
#include "core/engine/Console.h"
#include "core/text/Parcon.h"
#include "core/text/TextNumber.h"
#include "scene/DefinitionFile.h"

namespace {

// Written by Publish and read by ItemIdentifyPrice, so readers need no access to the tree. It is 0
// until a load succeeds.
std::int32_t publishedIdentifyPrice = 0;

// Ends the reading of the whole file: the error passes up through the nested ReadLists calls to
// LoadFile, which drops its staging tree.
[[noreturn]] void BadRecord(const ParconNode& record, const char* what)
{
    const char* name = record.Name();
    FatalError("%s in the list \"%s\" of \"%s\"", what, name ? name : "", record.FileName());
}

// The text of the next element when it is a leaf that holds a number, else null; a list in a
// value's place counts as 0 (null too). A leaf that is not a number wholly ("abc", "12x") is a
// malformed record: read as 0 it would pass silently into the rolls.
const char* NextNumberText(ParconCursor& c)
{
    const ParconNode* node = c.NextNode(); // raises the format's error when no value is left
    // The null result is not an error: NextFloat and NextInt turn it into 0, so the cursor has
    // still moved past the element and the values after it keep their places.
    if (!node->IsLeaf() || !node->Text() || node->Text()[0] == '\0') return nullptr;
    const char* text = node->Text();
    const char* end = text;
    ParseDecimalPrefix(text, &end);
    // The parser stops at the first character it cannot use: "abc" leaves end at the start, "12x"
    // leaves it on the x. Only a text used up to its terminator passes.
    if (end == text || *end != '\0') {
        const char* name = c.List()->Name();
        FatalError("\"%s\" is not a number in the list \"%s\" of \"%s\"", text, name ? name : "", node->FileName());
    }
    return text;
}

float NextFloat(ParconCursor& c)
{
    const char* text = NextNumberText(c);
    return text ? static_cast<float>(ParseDecimalPrefix(text)) : 0.0f;
}

// An integer value takes the whole part of the number written ("12.7" gives 12, "1e3" 1000),
// held to the range of int.
int NextInt(ParconCursor& c)
{
    const char* text = NextNumberText(c);
    if (!text) return 0;
    const double value = std::trunc(ParseDecimalPrefix(text));
    // The limits are tested while the value is still a double, because converting a double outside
    // the range of int is undefined behaviour.
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

// An optional value: the next element's number when one follows (0 when it is a list), else the
// fallback.
int OptionalInt(ParconCursor& c, int fallback) { return c.HasNext() ? NextInt(c) : fallback; }
float OptionalFloat(ParconCursor& c, float fallback) { return c.HasNext() ? NextFloat(c) : fallback; }

// The text of the next element; a list in its place is the empty text.
const char* NextText(ParconCursor& c)
{
    const char* t = c.NextString();
    return t ? t : "";
}

} // namespace

// ---------------------------------------------------------------- RandomItemType

RandomItemType::~RandomItemType() = default;

// Expects InheritFrom to have run, so that name already holds the parent's whole name: "WEAPON"
// with own "THROW" becomes "WEAPON_THROW". A null own leaves name and flags as inherited.
void RandomItemType::AppendName(const char* own)
{
    if (!own) return;
    // The whole name is kept: types are found by prefix, and a long name must not lose its end.
    if (name.empty())
        name = own;
    else
        name.append("_").append(own);
    // The flags are worked out afresh from the full name and replace the inherited ones; they are
    // not added to them.
    itemType = ItemTypeFromName(name.c_str(), false);
}

// This is a copy made once, when the node is created. A setting that follows a "child" list in the
// file therefore does not reach that child, so the order of lists within a node matters. The
// probability stays at its default of 0 until the node's own list sets it.
void RandomItemType::InheritFrom(const RandomItemType& from)
{
    // A plain back pointer that owns nothing; the parent owns this node through its children.
    parent = const_cast<RandomItemType*>(&from);
    itemType = from.itemType;
    name = from.name;
    dispersion[0] = from.dispersion[0];
    dispersion[1] = from.dispersion[1];
    maxFactor = from.maxFactor;
    dispFactor = from.dispFactor;
    specialProbability = from.specialProbability;
}

// Accepts containment either way, so a descent can pass through a broad category towards a narrow
// request. With mask 0110, type 0010 matches (common is 0010, the whole type), but type 0011 does
// not: common 0010 equals neither. A type of 0 matches any mask.
bool RandomItemType::CategoryMatches(std::uint32_t typeMask) const
{
    if (typeMask == 0) return true;
    const std::uint32_t common = itemType & typeMask;
    return common == itemType || common == typeMask;
}

// A category tests neither level nor name and leaves the level unclamped; those tests are made by
// the definitions below it.
bool RandomItemType::Matches(float& /*level*/, std::uint32_t typeMask, const char* /*name*/) const
{
    return CategoryMatches(typeMask);
}

// A definition can hold nested nodes as well, so it counts itself and still goes on into its
// children.
std::size_t RandomItemType::CountDefinitions() const
{
    std::size_t n = IsDefinition() ? 1 : 0;
    for (const auto& child : children) n += child->CountDefinitions();
    return n;
}

void RandomItemType::ReadLists(const ParconNode& list, std::size_t first, const RandomItemReading& reading)
{
    for (std::size_t i = first; i < list.Count(); ++i) {
        const ParconNode* record = list.At(i);
        if (!record->IsList()) {
            const char* text = record->Text();
            FatalError("a value \"%s\" where a keyword list belongs in \"%s\"", text ? text : "", list.FileName());
        }
        // Must come before ReadKeyword, which hands the name to strcmp and so needs it non-null.
        if (!record->Name()) BadRecord(*record, "a list without a keyword");
        // The call is virtual, so the node's own class sees the keyword first and passes what it
        // does not know to RandomItemType. Without a reported list, unknown keywords are skipped
        // silently.
        if (!ReadKeyword(*record, reading) && reading.reported) {
            // Skipped whole; named once a load so that a misspelt keyword still shows.
            std::vector<std::string>& reported = *reading.reported;
            if (std::find(reported.begin(), reported.end(), record->Name()) == reported.end()) {
                reported.emplace_back(record->Name());
                console.Printf("Random item definitions \"%s\": unknown keyword \"%s\" ignored", record->FileName(),
                               record->Name());
            }
        }
    }
}

void RandomItemType::AppendChild(std::unique_ptr<RandomItemType> child, const ParconNode& record,
                                 const RandomItemReading& reading)
{
    // The root reads at depth 0, so nodes at depth 64 are accepted and one at 65 is refused. This
    // bounds the recursion of AppendChild, ReadLists and ReadKeyword, and with it the stack a file
    // can use.
    if (reading.depth + 1 > kMaxDepth) BadRecord(record, "lists nested too deep");
    child->InheritFrom(*this);
    std::size_t first = 1;
    // The name is optional: when element 1 is itself a list, it is read as the first keyword and
    // the node keeps its parent's name and flags.
    if (const ParconNode* own = record.At(1); own && own->IsLeaf()) {
        child->AppendName(own->Text() ? own->Text() : "");
        first = 2;
    }
    // The raw pointer stays valid after the move, since the node itself stays where it is on the
    // heap.
    RandomItemType* kept = child.get();
    children.push_back(std::move(child));
    // A copy, so the deeper level ends with this child and its siblings start from the same depth;
    // the reported list is still shared through its pointer.
    RandomItemReading inner = reading;
    ++inner.depth;
    kept->ReadLists(record, first, inner);
}

bool RandomItemType::ReadKeyword(const ParconNode& record, const RandomItemReading& reading)
{
    const char* key = record.Name();
    ParconCursor c(&record);
    if (std::strcmp(key, "parent") == 0) {
        AppendChild(std::make_unique<RandomItemType>(), record, reading);
    } else if (std::strcmp(key, "child") == 0) {
        AppendChild(std::make_unique<RandomItemDef>(), record, reading);
    } else if (std::strcmp(key, "probability") == 0) {
        probability = NextFloat(c);
    } else if (std::strcmp(key, "dispersion") == 0) {
        dispersion[0] = NextFloat(c);
        dispersion[1] = NextFloat(c);
    } else if (std::strcmp(key, "maxFactor") == 0) {
        maxFactor = NextFloat(c);
    } else if (std::strcmp(key, "dispFactor") == 0) {
        dispFactor = NextFloat(c);
    } else if (std::strcmp(key, "specialProbability") == 0) {
        specialProbability = NextFloat(c);
    } else {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- RandomItemDef

void RandomItemDef::InheritFrom(const RandomItemType& from)
{
    RandomItemType::InheritFrom(from);
    // Under a category only the common settings are taken and the definition's own values keep
    // their defaults. Under another definition all its values are the starting point. The flag
    // test is also what makes the cast below valid.
    if (!from.IsDefinition()) return;
    const auto& d = static_cast<const RandomItemDef&>(from);
    baseProperty = d.baseProperty;
    for (int i = 0; i < 14; ++i) specials[i] = d.specials[i];
    require = d.require;
    price = d.price;
    occur = d.occur;
    durablity = d.durablity;
    limit = d.limit;
    quantityMin = d.quantityMin;
    quantityMax = d.quantityMax;
    priceByDur = d.priceByDur;
    if (d.file) file = std::make_unique<std::string>(*d.file);
}

bool RandomItemDef::ReadKeyword(const ParconNode& record, const RandomItemReading& reading)
{
    const char* key = record.Name();
    ParconCursor c(&record);
    if (std::strcmp(key, "special") == 0) {
        const int index = PropertyIndex(NextText(c));
        const int low = NextInt(c);
        const int high = NextInt(c);
        const float weight = OptionalFloat(c, 1.0f);
        // The values are read before the index is checked, so a record that is too short raises
        // its error even when the property is unknown. Roll passes over entries whose weight is
        // not positive, which is the default; naming a bonus without a weight gives it 1.
        if (index >= 0 && index <= 13) specials[index] = {static_cast<float>(low), static_cast<float>(high), weight};
    } else if (std::strcmp(key, "property") == 0) {
        baseProperty.kind = BasePropertyIndex(NextText(c));
        baseProperty.a = NextInt(c);
        // One number fixes both ends. For a = 2, b = 8, c = 1, d = 3, Roll gives 2 to 3 at quality
        // 0 and 5 to 8 at quality 1, so b is the highest maximum. Without a third number, c and d
        // keep their inherited values.
        baseProperty.b = OptionalInt(c, baseProperty.a);
        if (c.HasNext()) {
            baseProperty.c = NextInt(c);
            baseProperty.d = OptionalInt(c, baseProperty.c);
        }
    } else if (std::strcmp(key, "require") == 0) {
        require.index = RequirementIndex(NextText(c));
        require.min = NextInt(c);
        require.max = OptionalInt(c, require.min);
        require.threshold = OptionalFloat(c, 0.0f);
    } else if (std::strcmp(key, "occur") == 0) {
        const float low = NextFloat(c);
        const float high = NextFloat(c);
        // The two numbers are fractions of the current window, not levels. In an inherited window
        // of 0.2 to 0.6, "0.5 1" gives 0.4 to 0.6. Width and base are saved first because
        // occur.low is overwritten before occur.high is computed. A second "occur" in the same
        // node narrows the window again.
        const float width = occur.high - occur.low;
        const float base = occur.low;
        occur.low = base + low * width;
        occur.high = base + high * width;
    } else if (std::strcmp(key, "durablity") == 0) {
        durablity.low = NextFloat(c);
        // A single number gives a fixed durability. Roll skips durability altogether when the high
        // end is 0.
        durablity.high = OptionalFloat(c, durablity.low);
    } else if (std::strcmp(key, "limit") == 0) {
        limit.low = NextFloat(c);
        limit.high = NextFloat(c);
    } else if (std::strcmp(key, "price") == 0) {
        const int low = NextInt(c);
        price.low = static_cast<float>(low);
        price.high = static_cast<float>(OptionalInt(c, low));
    } else if (std::strcmp(key, "quantity") == 0) {
        quantityMin = NextInt(c);
        quantityMax = NextInt(c);
    } else if (std::strcmp(key, "file") == 0) {
        file = std::make_unique<std::string>(NextText(c));
    } else if (std::strcmp(key, "priceByDur") == 0) {
        // Roll multiplies the value by durability / priceByDur: a value of 100 with durability 50
        // and a priceByDur of 200 becomes 25. At 0 the value is not scaled.
        priceByDur = NextFloat(c);
    } else {
        return RandomItemType::ReadKeyword(record, reading);
    }
    return true;
}

// ---------------------------------------------------------------- RandomItemDefs

bool RandomItemDefs::ReadKeyword(const ParconNode& record, const RandomItemReading& reading)
{
    const char* key = record.Name();
    ParconCursor c(&record);
    if (std::strcmp(key, "priceModifier") == 0) {
        const int index = PropertyIndex(NextText(c));
        const int amount = NextInt(c);
        if (index >= 0 && index <= 13) priceModifier[index] = amount;
    } else if (std::strcmp(key, "identifyPrice") == 0) {
        identifyPrice = NextInt(c);
    } else if (std::strcmp(key, "mainDispFactor") == 0) {
        mainDispFactor = NextFloat(c);
    } else if (std::strcmp(key, "mainDispRange") == 0) {
        // With a range of 0, DisperseLevel returns the level unchanged, because neither side has
        // room to roll.
        mainDispRange = NextFloat(c);
    } else if (std::strcmp(key, "mainDispRangeLimMin") == 0) {
        mainDispRangeLimMin = NextFloat(c);
    } else if (std::strcmp(key, "mainDispRangeLimMax") == 0) {
        mainDispRangeLimMax = NextFloat(c);
    } else {
        return RandomItemType::ReadKeyword(record, reading);
    }
    return true;
}

bool RandomItemDefs::LoadFile(const char* path)
{
    lastError_.clear();
    const char* shown = path ? path : "";
    if (!path || !CheckDataPath(path, "Random item definitions")) {
        lastError_ = "refused path";
        console.Printf("Random item definitions \"%s\" not read: %s", shown, lastError_.c_str());
        return false;
    }
    // The file is read into a staging root that starts with this root's values, so that its new
    // nodes inherit what a load into the tree itself would give them; only a file read whole is
    // taken over.
    RandomItemDefs staging;
    // Existing children are not copied, so after reading, staging holds only the new file's nodes.
    staging.itemType = itemType;
    staging.name = name;
    staging.dispersion[0] = dispersion[0];
    staging.dispersion[1] = dispersion[1];
    staging.maxFactor = maxFactor;
    staging.dispFactor = dispFactor;
    staging.specialProbability = specialProbability;
    staging.probability = probability;
    for (int i = 0; i < 14; ++i) staging.priceModifier[i] = priceModifier[i];
    staging.identifyPrice = identifyPrice;
    staging.mainDispFactor = mainDispFactor;
    staging.mainDispRange = mainDispRange;
    staging.mainDispRangeLimMin = mainDispRangeLimMin;
    staging.mainDispRangeLimMax = mainDispRangeLimMax;
    try {
        Parcon parser;
        if (!parser.Parse(path, false) || !parser.Root()) {
            lastError_ = "file not found";
        } else {
            // From here on an empty lastError_ means success. A damaged file is not read into
            // staging at all.
            lastError_ = parser.Damage() ? parser.Damage() : "";
            if (lastError_.empty()) {
                std::vector<std::string> reported;
                RandomItemReading reading;
                reading.reported = &reported;
                staging.ReadLists(*parser.Root(), 1, reading);
            }
        }
    } catch (const Exception& e) {
        // An error with an empty message is passed on too: stored in lastError_, it would look
        // like success below.
        if (e.Code() != kErrorGeneral || e.Message()[0] == '\0') throw; // the quit unwind
        lastError_ = e.Message();
    }
    if (!lastError_.empty()) {
        console.Printf("Random item definitions \"%s\" not read: %s", shown, lastError_.c_str());
        return false;
    }
    for (auto& child : staging.children) {
        // The new top nodes still point at staging, which is destroyed on return. Deeper nodes
        // point at their own parents on the heap and need no change.
        child->parent = this;
        children.push_back(std::move(child));
    }
    // Staging began with this root's values, so a setting the file does not mention comes back
    // unchanged and one it does mention replaces the earlier file's.
    probability = staging.probability;
    dispersion[0] = staging.dispersion[0];
    dispersion[1] = staging.dispersion[1];
    maxFactor = staging.maxFactor;
    dispFactor = staging.dispFactor;
    specialProbability = staging.specialProbability;
    for (int i = 0; i < 14; ++i) priceModifier[i] = staging.priceModifier[i];
    identifyPrice = staging.identifyPrice;
    mainDispFactor = staging.mainDispFactor;
    mainDispRange = staging.mainDispRange;
    mainDispRangeLimMin = staging.mainDispRangeLimMin;
    mainDispRangeLimMax = staging.mainDispRangeLimMax;
    Publish();
    return true;
}

// Destroys the nodes, so definition pointers obtained from Choose or ChooseAndRoll must not be
// used afterwards. The root's dispersion and factor settings remain, and the next file starts from
// them.
void RandomItemDefs::Clear()
{
    children.clear();
    for (std::int32_t& m : priceModifier) m = 0;
    identifyPrice = 0;
    Publish();
}

// Overwrites all 14 surcharges, zeros included, so none from an earlier state survives. Staging is
// never published, which keeps a failed load from changing prices.
void RandomItemDefs::Publish() const
{
    publishedIdentifyPrice = identifyPrice;
    for (int i = 0; i < 14; ++i) ItemPriceTable().perProperty[i] = static_cast<float>(priceModifier[i]);
}

std::int32_t RandomItemDefs::PriceOf(const Item& item, std::int32_t value) { return ItemPriceOf(item, value); }

RandomItemDefs& RandomItems()
{
    // Built on the first call, so it does not depend on the order in which other static objects
    // are initialised.
    static RandomItemDefs generator;
    return generator;
}

std::int32_t ItemIdentifyPrice() { return publishedIdentifyPrice; }
