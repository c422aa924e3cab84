/*
 * Saves and restores items as key lines of text. Store copies a live item into a record, Write
 * emits the record, ReadEntry and ReadKey fill one from parsed text, and Recreate builds the
 * object from its definition file and applies the stored parameters. ReadKey works as a chain:
 * each class takes the keys it knows and passes the rest to its parameters or base class. The item
 * kind has to be known before the parameter lines are read, because it decides which of them are
 * accepted.
 */
#include "actors/ItemState.h"

#include <cmath>
#include <string_view>

#include "actors/Actor.h"
#include "actors/Item.h"
#include "actors/ItemVocabulary.h"
#include "core/engine/GuiPort.h"
#include "core/text/Parcon.h"
#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "objects/StateKeys.h"
#include "objects/StateLines.h"

namespace {

constexpr std::uint32_t kItemKindBits =
    ItemParams::kItemBit | ItemParams::kWeaponBit | ItemParams::kArmourBit | ItemParams::kHiTechBit;

// The name of an item's kind: WEAPON, ARMOUR, HI_TECH or ITEM.
const char* ItemTypeName(std::uint32_t bits)
{
    // Bits outside the four kind bits are masked off first, so a full type mask can be passed in.
    const char* name = GetTypeName(bits & kItemKindBits);
    return name ? name : "ITEM";
}

// A number of a line converted to a whole number, the fraction dropped (0 for a value no
// integer holds).
std::int32_t WholeNumber(float value)
{
    // The upper test uses 2147483648 because a float cannot hold 2147483647. Values outside the
    // range, and NaN, are stopped here since converting them would be undefined.
    if (!std::isfinite(value) || value >= 2147483648.0f || value < -2147483648.0f) return 0;
    return static_cast<std::int32_t>(value);
}

// The next word of the line, when there is one.
const char* OptionalWord(ParconCursor& key) { return key.HasNext() ? key.NextString() : nullptr; }

} // namespace

// ---------------------------------------------------------------- ItemParams

ItemParams ItemParams::Create(std::uint32_t typeBits)
{
    ItemParams params;
    // The kinds exclude each other: bits 0x4 and 0x8 together give kind flags 0x6, a weapon
    // without the armour part.
    if (typeBits & kWeaponBit)
        params.kindFlags = kItemBit | kWeaponBit;
    else if (typeBits & kArmourBit)
        params.kindFlags = kItemBit | kArmourBit;
    else if (typeBits & kHiTechBit)
        params.kindFlags = kItemBit | kHiTechBit;
    return params;
}

void ItemParams::Write(std::string& out, int indent) const
{
    using namespace statefile;
    // Default values are left out; a reader starts from fresh parameters, so a missing line leaves
    // the default in place.
    if (quantity > 1) AppendKey(out, indent, "quantity", Int(quantity));
    if (value > 0) AppendKey(out, indent, "price", Int(value));
    // The requirement is stored by name, so an index that has no name is not written at all.
    if (requirementIndex != kRequirementNone && !RequirementName(requirementIndex).empty())
        AppendKey(out, indent, "require", RequirementName(requirementIndex) + " " + Int(requirementValue));
    if (propertyIndex != itemprop::kNone && !PropertyName(propertyIndex).empty())
        AppendKey(out, indent, "prop", PropertyName(propertyIndex) + " " + Int(propertyValue));
    // Durability is written only together with a positive maximum; with a maximum of 0 the current
    // value is not saved.
    if (maxDurability > 0.0f) AppendKey(out, indent, "dur", Float(maxDurability, 4) + " " + Float(durability, 4));
    if (unidentified) AppendKey(out, indent, "uniden", "1");
    if (kindFlags & kWeaponBit) AppendKey(out, indent, "damage", Float(damageMin, 2) + " " + Float(damageMax, 2));
    if ((kindFlags & kArmourBit) && armour > 0) AppendKey(out, indent, "armour", Int(armour));
    if (kindFlags & kHiTechBit) AppendKey(out, indent, "charges", Int(hiTechUsagesLeft) + " " + Int(hiTechMaxUsages));
}

bool ItemParams::ReadKey(ParconCursor& key)
{
    const std::string_view name = StateKeyName(key);
    // The kind-bound keys are tested together with their kind bit, so "damage" on an item that is
    // no weapon runs through to the false at the end.
    if ((kindFlags & kWeaponBit) && name == "damage") {
        damageMin = key.NextFloat();
        damageMax = key.NextFloat();
    } else if ((kindFlags & kArmourBit) && name == "armour") {
        armour = statefile::NextWhole(key);
    } else if ((kindFlags & kHiTechBit) && name == "charges") {
        hiTechUsagesLeft = statefile::NextWhole(key);
        hiTechMaxUsages = statefile::NextWhole(key);
    } else if (name == "quantity") {
        quantity = statefile::NextWhole(key);
    } else if (name == "price") {
        value = statefile::NextWhole(key);
    } else if (name == "require") {
        const char* word = key.NextString();
        requirementIndex = word ? RequirementIndex(word) : kRequirementNone;
        // Only the indices 0..3 are kept; an unknown word becomes no requirement, and the number
        // after it is still read.
        if (requirementIndex < 0 || requirementIndex > 3) requirementIndex = kRequirementNone;
        requirementValue = statefile::NextWhole(key);
    } else if (name == "prop") {
        // Word and number are both optional here: a bare (prop) means no property with value 0.
        const char* word = OptionalWord(key);
        propertyIndex = word ? PropertyIndex(word) : itemprop::kNone;
        propertyValue = key.HasNext() ? statefile::NextWhole(key) : 0;
    } else if (name == "dur") {
        maxDurability = key.NextFloat();
        durability = key.NextFloat();
    } else if (name == "uniden") {
        unidentified = key.NextInt() != 0;
    } else {
        // False lets the caller try the key itself; ItemState goes on to "itemType" and then to
        // its base class.
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- ItemPlaceState

void ItemPlaceState::Clear()
{
    guiName.clear();
    placeName.clear();
    for (std::int32_t& v : placePos) v = 0;
}

bool ItemPlaceState::Store(GuiControl* icon)
{
    // Clearing first means that a failed Store leaves an empty place, not the one from an earlier
    // call.
    Clear();
    std::string window, place;
    int rect[4] = {0, 0, 0, 0};
    if (!icon || !ports::Gui().FindIconPlace(icon, window, place, rect)) return false;
    // Both names are needed to find the place again, so the members are filled only once both are
    // there.
    if (window.empty() || place.empty()) return false;
    guiName = window;
    placeName = place;
    for (int i = 0; i < 4; ++i) placePos[i] = rect[i];
    return true;
}

bool ItemPlaceState::Apply(GuiControl* icon, Actor* actor) const
{
    if (guiName.empty() || placeName.empty() || !icon) return false;
    if (!actor) return false;
    // The window is kept by name and looked up in the actor at this moment; if the actor has no
    // such window, the icon is not placed.
    GuiWindow* window = actor->GetWindow(guiName.c_str());
    if (!window) return false;
    const int rect[4] = {placePos[0], placePos[1], placePos[2], placePos[3]};
    return ports::Gui().PutIconAt(icon, window, placeName.c_str(), rect);
}

void ItemPlaceState::WriteEntry(std::string& out, int indent, const char* key) const
{
    using namespace statefile;
    const std::string head = Indent(indent);
    // Writes a nested list: the key on its opening line, the three place lines one level deeper,
    // and the closing bracket at the outer indentation.
    out += head + "(" + key + "\n";
    AppendKey(out, indent + 1, "guiName", Quote(guiName));
    AppendKey(out, indent + 1, "placeName", Quote(placeName));
    AppendKey(out, indent + 1, "placePos",
              Int(placePos[0]) + " " + Int(placePos[1]) + " " + Int(placePos[2]) + " " + Int(placePos[3]));
    out += head + ")\n";
}

void ItemPlaceState::ReadEntry(const ParconCursor& entry)
{
    // Keys other than these three are ignored, and a missing key leaves its member as it was.
    ForEachStateSubList(entry, [this](ParconCursor& sub) {
        const std::string_view name = StateKeyName(sub);
        if (name == "guiName") {
            const char* text = sub.NextString();
            guiName = text ? text : "";
        } else if (name == "placeName") {
            const char* text = sub.NextString();
            placeName = text ? text : "";
        } else if (name == "placePos") {
            // Each coordinate is read as a float and loses its fraction, so 12.7 becomes 12.
            for (std::int32_t& v : placePos) v = WholeNumber(sub.NextFloat());
        }
    });
}

// ---------------------------------------------------------------- ItemState

void ItemState::SetKind(std::uint32_t typeBits)
{
    itemType = typeBits;
    // Replaces the parameters as a whole, so any value read or set before this call is lost.
    params = ItemParams::Create(typeBits);
}

bool ItemState::StorePlace(GuiControl* icon)
{
    // The old place is dropped first and a new one is kept only when Store succeeds, so a null
    // place means there is nothing to restore.
    place.reset();
    if (!icon) return false;
    auto stored = std::make_unique<ItemPlaceState>();
    if (!stored->Store(icon)) return false;
    place = std::move(stored);
    return true;
}

void ItemState::RestorePlace(GuiControl* icon, Actor* holder) const
{
    if (icon && place) place->Apply(icon, holder);
}

void ItemState::Write(std::string& out, int indent) const
{
    Object3DState::Write(out, indent);
    // The kind has to stand before the parameter lines: on reading, "itemType" resets the
    // parameters and sets which of them are accepted.
    statefile::AppendKey(out, indent, "itemType", ItemTypeName(itemType));
    params.Write(out, indent);
}

bool ItemState::ReadKey(ParconCursor& key)
{
    // The parameters see each key first, so a name they share with the base class is theirs.
    if (params.ReadKey(key)) return true;
    if (StateKeyName(key) == "itemType") {
        const char* word = OptionalWord(key);
        // A missing word gives type bits 0, which makes plain item parameters.
        SetKind(word ? GetTypeBit(word) : 0);
        return true;
    }
    return Object3DState::ReadKey(key);
}

// ---------------------------------------------------------------- ItemRecord

ItemRecord::ItemRecord(std::uint32_t typeBits) : params(ItemParams::Create(typeBits)) {}

void ItemRecord::Store(const GameObject* object)
{
    // The record is emptied first, so null or an object that is no item leaves it without a file,
    // and such a record is neither written nor recreated.
    file.clear();
    params = ItemParams();
    const auto* item = dynamic_cast<const Item*>(object);
    if (!item) return;
    file = item->FilePath() ? item->FilePath() : "";
    // The kind comes from the live object's type mask; it later selects the lines that Write puts
    // out.
    params = ItemParams::Create(item->typeMask);
    item->GetState(params);
}

bool ItemRecord::Recreate(Location* location, std::unique_ptr<GameObject>& item) const
{
    if (!location || file.empty()) return false;
    auto* registry = dynamic_cast<ObjectRegistry*>(location->objects.get());
    if (!registry) return false;
    std::unique_ptr<GameObject> made;
    CreateGameObject(*registry, file.c_str(), nullptr, false, &made);
    auto* asItem = dynamic_cast<Item*>(made.get());
    // The new object belongs to the local pointer until it has passed this test. On failure it is
    // destroyed on return, and the caller's pointer stays untouched.
    if (!asItem || (made->typeMask & ItemParams::kItemBit) == 0) return false;
    asItem->SetState(params);
    item = std::move(made);
    return true;
}

void ItemRecord::Write(std::string& out, int indent) const
{
    if (file.empty()) return;
    statefile::AppendKey(out, indent, "file", statefile::Quote(file));
    params.Write(out, indent);
}

void ItemRecord::WriteNamed(std::string& out, int indent, const char* key) const
{
    if (file.empty()) return;
    const std::string head = statefile::Indent(indent);
    // The kind word after the key, as in "(key WEAPON", is what EntryTypeBits reads back.
    out += head + "(" + key + " " + ItemTypeName(params.kindFlags) + "\n";
    Write(out, indent + 1);
    out += head + ")\n";
}

bool ItemRecord::ReadKey(ParconCursor& key)
{
    if (StateKeyName(key) == "file") {
        const char* text = key.NextString();
        file = text ? text : "";
        return true;
    }
    return params.ReadKey(key);
}

std::unique_ptr<DropItemRecord> ItemRecord::Copy() const { return std::make_unique<ItemRecord>(*this); }

namespace {

// The type bits of the word after an item entry's key (none: a plain item).
std::uint32_t EntryTypeBits(const ParconCursor& entry)
{
    const ParconNode* list = entry.List();
    // Element 0 is the entry's key and element 1 the kind word. If a sub-list such as (file ...)
    // follows the key directly, element 1 is no leaf and the entry counts as a plain item.
    const ParconNode* word = list ? list->At(1) : nullptr;
    return word && word->IsLeaf() && word->Text() ? GetTypeBit(word->Text()) : 0;
}

} // namespace

std::unique_ptr<ItemRecord> ItemRecord::ReadEntry(const ParconCursor& entry)
{
    // The kind is set from the entry's head before any sub-list is read; otherwise the damage,
    // armour and charges lines would be refused. Unknown keys are skipped, as the result of
    // ReadKey is not used.
    auto record = std::make_unique<ItemRecord>(EntryTypeBits(entry));
    ForEachStateSubList(entry, [&record](ParconCursor& sub) { record->ReadKey(sub); });
    return record;
}

// ---------------------------------------------------------------- CarriedItemState

void CarriedItemState::Store(const GameObject* object)
{
    ItemRecord::Store(object);
    place.Clear();
    id = 0;
    // This pointer is for the object that Recreate makes; the item being stored is remembered only
    // by its id.
    item = nullptr;
    const auto* carried = dynamic_cast<const Item*>(object);
    if (!carried) return;
    if (carried->icon) place.Store(carried->icon);
    id = StateKeyOf(carried);
}

bool CarriedItemState::Recreate(Actor& actor, std::unique_ptr<GameObject>& made)
{
    item = nullptr;
    if (!ItemRecord::Recreate(actor.GetLocation(), made)) return false;
    // The record only points at the new item while the caller's pointer owns it, so PlaceIcon may
    // be called only as long as that object lives.
    item = dynamic_cast<Item*>(made.get());
    return true;
}

bool CarriedItemState::PlaceIcon(Actor& actor) const
{
    // Store leaves the item null and Recreate sets it, so the icon can be placed only after a
    // successful Recreate.
    if (!item) return false;
    if (item->icon) return place.Apply(item->icon, &actor);
    // An item made again has no icon yet: the window it lay in makes one there.
    if (place.Empty()) return false;
    GuiWindow* window = actor.GetWindow(place.guiName.c_str());
    const int rect[4] = {place.placePos[0], place.placePos[1], place.placePos[2], place.placePos[3]};
    return window && ports::Gui().PutNewIconAt(item, window, place.placeName.c_str(), rect);
}

void CarriedItemState::Write(std::string& out, int indent) const
{
    ItemRecord::Write(out, indent);
    // Without a file the base class has written nothing, so the id and place are left out too;
    // they would describe an item that cannot be made again.
    if (file.empty()) return;
    statefile::AppendKey(out, indent, "id", statefile::Base36(id));
    if (!place.Empty()) place.WriteEntry(out, indent, "guiObj");
}

bool CarriedItemState::ReadKey(ParconCursor& key)
{
    // The id and the icon place are handled here; the file and the parameters go on to ItemRecord.
    const std::string_view name = StateKeyName(key);
    if (name == "id") {
        id = statefile::NextId(key);
        return true;
    }
    if (name == "guiObj") {
        place.ReadEntry(key);
        return true;
    }
    return ItemRecord::ReadKey(key);
}

std::unique_ptr<CarriedItemState> CarriedItemState::ReadEntry(const ParconCursor& entry)
{
    // Built as a CarriedItemState so that each sub-list goes through its own ReadKey, which also
    // knows "id" and "guiObj".
    auto record = std::make_unique<CarriedItemState>(EntryTypeBits(entry));
    ForEachStateSubList(entry, [&record](ParconCursor& sub) { record->ReadKey(sub); });
    return record;
}
