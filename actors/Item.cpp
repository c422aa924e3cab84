/*
 * Turns an item's definition records into its value, prices, requirement and bonus. Load frees the
 * old data, has the records read through ReadKeyword and ends with AfterLoad, which scales
 * requirement and bonus by the ratio rolled with the value. Copying, applying a generated record
 * and restoring a state replace these data wholesale and skip that scaling. All three go through
 * SetUnidentified, which derives the asked and the selling price and tells the holder, so value
 * and price have to be set before it.
 */
#include "actors/Item.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/Actor.h"
#include "actors/ItemGuiObject.h"
#include "actors/ItemPrices.h"
#include "actors/ItemText.h"
#include "actors/ItemVocabulary.h"
#include "core/math/Random.h"
#include "core/script/MethodRegistry.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"
#include "models/Cal3DCoreModel.h"
#include "models/Cal3DModel.h"

namespace {

// One table serves the whole class. It is null until RegisterScriptMethods has run; until then
// lookups go straight to Object3D.
ScriptClassMethods* itemMethods = nullptr;

bool Is(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

// The string-table text of a key, null when missing.
const char* Text(const std::string& key) { return localStrings.Get(key.c_str(), true); }

} // namespace

Item::Item() { typeMask |= kClassBit; }

void (*Item::forgetIcon)(Item& item) = nullptr;

Item::~Item()
{
    if (icon && forgetIcon) forgetIcon(*this);
}

void Item::Free()
{
    if (loaded_) {
        dropGroundSnd.reset();
        dropThrowSnd.reset();
        // ReadKeyword appends to this list, so a reload without the clear would keep the former
        // sub-models beside the new ones.
        subModels.clear();
        guiObject.clear();
    }
    Object3D::Free();
}

bool Item::Load(const char* file, bool nameOnly)
{
    Free();
    // The base is asked for the names alone; the definition is read below, so that nameOnly can
    // leave it out.
    if (!Object3D::Load(file, true)) return false;
    if (!nameOnly) {
        if (file) ReadDefinition(file);
        AfterLoad();
    }
    return loaded_;
}

// Takes one definition record and returns whether it was understood. A key not handled here goes
// on to Object3D, and a record without a name is refused.
bool Item::ReadKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return false;
    if (Is(key, "subModel")) {
        SubModel entry;
        const char* name = record.NextString();
        const char* file = record.NextString();
        // The shown flag is read only when the record has all three values.
        if (record.HasNext()) entry.shown = record.NextInt() != 0;
        if (!name || !file) return true; // a list in place of a text names nothing
        entry.name = name;
        entry.file = file;
        // The model belongs to this entry alone; the file name is kept beside it so that
        // CopyItemPart can make another.
        entry.model = MakeModel(file);
        subModels.push_back(std::move(entry));
    } else if (Is(key, "itemType")) {
        itemType = ItemTypeFromName(record.NextString(), false);
    } else if (Is(key, "animCode")) {
        const char* code = record.NextString();
        // The code is four raw bytes, padded with zeros. A text of six letters keeps its first
        // four and leaves no terminator, so the field must not be read as a C string.
        std::memset(animCode, 0, sizeof animCode);
        if (code) std::memcpy(animCode, code, std::min<std::size_t>(std::strlen(code), sizeof animCode));
    } else if (Is(key, "guiObject")) {
        // The inventory icon is the GUI's, built from this definition; the item keeps it.
        guiObject = ParconElementsText(*record.List(), 1);
    } else if (Is(key, "dropGroundSnd")) {
        const char* file = record.NextString();
        if (file) dropGroundSnd = file;
    } else if (Is(key, "dropThrowSnd")) {
        const char* file = record.NextString();
        if (file) dropThrowSnd = file;
    } else if (Is(key, "hideMissileOnGround")) {
        hideMissileOnGround = record.NextInt() != 0;
    } else if (Is(key, "randomQuantity")) {
        const int low = record.NextInt();
        const int high = record.NextInt();
        // Rolled once per load; a copy takes over the number instead of rolling again.
        quantity = RandomInt(low, high);
    } else if (Is(key, "value")) {
        const int low = record.NextInt();
        // A list in place of the second number counts as 0.
        const int high = record.HasNext() ? record.NextInt() : low;
        // The price starts as the bare value. The property branch computes it anew from value, so
        // the value record has to come first for the surcharge to last.
        value = price = RandomInt(low, high);
        // A range whose middle is 0 gives no ratio; the value then scales nothing.
        const double middle = low + (static_cast<double>(high) - low) * 0.5;
        // For a range of 100 to 300 the middle is 200, and a roll of 250 gives a ratio of 1.25,
        // which AfterLoad applies.
        valueRatio = middle != 0.0 ? static_cast<float>(value / middle) : 1.0f;
        // An item asks its price from the moment it exists, not only once a record is applied:
        // a shop stocked straight from definition files would otherwise give its goods away.
        UpdatePrices();
    } else if (Is(key, "require")) {
        requirementIndex = RequirementIndex(record.NextString());
        // Stored as written: AfterLoad scales it once the records are read, so this record may
        // stand before or after the value.
        requirementValue = record.NextInt();
    } else if (Is(key, "property")) {
        propertyIndex = PropertyIndex(record.NextString());
        propertyValue = static_cast<float>(record.NextInt());
        // The bonus fields must already be set, as the surcharge is worked out from the item
        // itself.
        price = ItemPriceOf(*this, value);
        UpdatePrices();
    } else if (Is(key, "save")) {
        save = record.NextInt() != 0;
    } else if (Is(key, "specialPriceFactor")) {
        specialPriceFactor = record.NextFloat();
    } else if (Is(key, "addFightFactor")) {
        addFightFactor = record.NextFloat();
    } else {
        return Object3D::ReadKeyword(record);
    }
    return true;
}

void Item::AfterLoad()
{
    Object3D::AfterLoad();
    if (model) {
        hasDropAnim = model->CoreModel() && model->CoreModel()->FindAnimationRecord("drop") != nullptr;
        PlayAnimation("ground", 0.0f, 10.0f, 1.0f, 0, 0, -1, -1);
        if (hideMissileOnGround) HideAttached("missile");
    }
    // With a ratio of 1.25 a requirement of 40 becomes 50. Copies take the scaled numbers and must
    // not pass through here, or they would be scaled twice.
    if (requirementIndex != kRequirementNone)
        requirementValue = RoundHalfDown(static_cast<double>(requirementValue) * valueRatio);
    // A LIFE bonus is never scaled.
    if (propertyIndex != itemprop::kLife)
        propertyValue = static_cast<float>(RoundHalfDown(static_cast<double>(propertyValue) * valueRatio));
}

std::unique_ptr<WorldObject> Item::Clone() const
{
    // This makes a plain Item whatever the object's real class, so a derived class needs its own
    // Clone to keep its type.
    auto copy = std::make_unique<Item>();
    copy->CopyFrom(*this);
    return copy;
}

void Item::CopyFrom(const WorldObject& other)
{
    Object3D::CopyFrom(other);
    // The source may be some other kind of object; then just the Object3D part is copied.
    if (const auto* o = dynamic_cast<const Item*>(&other)) CopyItemPart(*o);
}

void Item::CopyItemPart(const Item& other)
{
    dropGroundSnd = other.dropGroundSnd;
    dropThrowSnd = other.dropThrowSnd;
    guiObject = other.guiObject;
    // A fall sound still playing belongs to the original, and the copy must not stop it. Holder,
    // icon and drop state are not copied either, since they tell where an item is rather than what
    // it is.
    throwSoundId = -1;
    itemType = other.itemType;
    std::memcpy(animCode, other.animCode, sizeof animCode);
    dropSpinSpeed = other.dropSpinSpeed;
    subModels.clear();
    for (const SubModel& s : other.subModels) {
        SubModel entry;
        entry.name = s.name;
        entry.file = s.file;
        // Models have a single owner, so the copy gets a fresh one from the file rather than
        // sharing the original's.
        entry.model = MakeModel(s.file.c_str());
        entry.shown = s.shown;
        subModels.push_back(std::move(entry));
    }
    hasDropAnim = other.hasDropAnim;
    hideMissileOnGround = other.hideMissileOnGround;
    if (model) {
        PlayAnimation("ground", 0.2f, 10.0f, 1.0f, 0, 0, -1, -1);
        if (hideMissileOnGround) HideAttached("missile");
    }
    quantity = other.quantity;
    value = other.value;
    price = other.price;
    currentPrice = other.currentPrice;
    sellPrice = other.sellPrice;
    valueRatio = other.valueRatio;
    specialPriceFactor = other.specialPriceFactor;
    addFightFactor = other.addFightFactor;
    requirementIndex = other.requirementIndex;
    requirementValue = other.requirementValue;
    propertyIndex = other.propertyIndex;
    propertyValue = other.propertyValue;
    maxDurability = other.maxDurability;
    durability = other.durability;
    swapMask = other.swapMask;
    // Derives currentPrice and sellPrice again from value and price, which is why it follows them.
    SetUnidentified(other.unidentified);
    save = other.save;
}

ScriptMethod* Item::FindScriptMethod(const char* name)
{
    // Item's own table is searched first, so a method there hides one of the same name in
    // Object3D.
    if (itemMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(itemMethods, name)) return m;
    return Object3D::FindScriptMethod(name);
}

void Item::RegisterScriptMethods(ScriptMethodRegistry& registry)
{
    itemMethods = registry.BeginClass();
    itemMethods->className = "Item";
}

void Item::InstallScriptMethods() { ScriptMethodRegistry::SetRegistrar(ScriptClassId::Item, RegisterScriptMethods); }

// ---------------------------------------------------------------- rules and prices

void Item::ApplyGenerated(const GeneratedItem& record)
{
    // The record's numbers are final: they replace those of the definition and are not multiplied
    // by valueRatio.
    quantity = record.quantity;
    maxDurability = record.durability;
    if (maxDurability <= 0.0f) {
        durability = maxDurability;
    } else {
        // A new item starts worn to between a quarter and about two thirds of its durability, with
        // at least 2 points (or all of them when it has fewer).
        const float rolled =
            static_cast<float>(RoundHalfDown(RandomFloat(0.25f * maxDurability, 0.65f * maxDurability)));
        // A maximum of 40 starts between 10 and 26. A maximum of 1 starts at 1, because the lower
        // bound is the smaller of the maximum and 2.
        durability = std::max(std::min(maxDurability, 2.0f), rolled);
    }
    // Each of these masks sets two of the three lowest bits; any other kind leaves the mask as it
    // was.
    switch (record.basePropertyKind) {
    case 5: swapMask = 3; break;
    case 6: swapMask = 5; break;
    case 7: swapMask = 6; break;
    default: break;
    }
    value = record.value;
    requirementIndex = record.requirementIndex;
    requirementValue = record.requirementValue;
    propertyIndex = record.propertyIndex < 0 ? itemprop::kNone : record.propertyIndex;
    propertyValue = record.bonusValue;
    price = ItemPriceOf(*this, value);
    // A bonus above 0 starts hidden, while a penalty is known at once. This comes last because it
    // settles the prices from the fields above.
    SetUnidentified(propertyIndex <= itemprop::kResistAll && propertyValue > 0.0f);
}

void Item::SetUnidentified(bool flag)
{
    unidentified = flag;
    UpdatePrices();
    // Told after the prices are updated, so the holder sees the new ones. This happens even when
    // the flag keeps its value.
    if (holder) holder->OnHeldItemChanged(*this);
}

void Item::UpdatePrices()
{
    // With value 100 and price 130, an unidentified item asks 100 and sells for 25; once
    // identified it asks 130 and sells for 33. Dividing by 4.0 keeps the fraction that ceil needs.
    currentPrice = unidentified ? value : price;
    sellPrice = ClampToInt32(std::ceil(currentPrice / 4.0));
}

// The switch makes buying free but leaves GetSellPrice alone, which works from sellPrice.
std::int32_t Item::GetPrice() const { return superItemsSwitch ? 0 : currentPrice; }

std::int32_t Item::GetSellPrice() const
{
    // A maximum of 0 or less means the item does not wear, and the test also guards the division.
    // Otherwise a sell price of 32 at durability 10 of 40 gives 8.
    if (maxDurability <= 0.0f) return sellPrice;
    return ClampToInt32(static_cast<double>(sellPrice) * std::max(durability, 0.0f) / maxDurability);
}

std::int32_t Item::GetRepairCost() const
{
    if (maxDurability <= 0.0f) return 0;
    // Half the price times the missing share of durability: price 120 at 10 of 40 costs 60 x 30 /
    // 40 = 45.
    return ClampToInt32(static_cast<double>(GetRepairBase()) * (static_cast<double>(maxDurability) - durability) /
                        maxDurability);
}

void Item::AddBonuses(EquipmentBonus& record) const
{
    record.fightFactor += addFightFactor;
    // Exclusive or makes two items with the same mask cancel out, while masks 3 and 5 combine to
    // 6. This and the fight factor count even for an item without a bonus, so they precede the
    // return.
    record.swapFlags ^= swapMask;
    if (propertyIndex < 0 || propertyIndex > itemprop::kResistAll) return;
    const float v = propertyValue;
    // The sum is made in double and clamped, so a large bonus cannot overflow the integer field.
    auto addInt = [v](std::int32_t& field) { field = ClampToInt32(static_cast<double>(field) + v); };
    switch (propertyIndex) {
    case itemprop::kAll:
        for (std::int32_t& c : record.characteristic) addInt(c);
        break;
    case itemprop::kLife: record.life += v; break;
    case itemprop::kEnergy: record.energy += v; break;
    case itemprop::kFight: record.fight += v; break;
    case itemprop::kDamage: record.damage += v; break;
    case itemprop::kArmour: record.armour += v; break;
    case itemprop::kResistAll:
        for (float& r : record.resist) r += v;
        break;
    default:
        // Relies on the order of the constants: those up to kEndurance index the characteristics
        // directly, and the rest that get here are resistances counted from kResist1.
        if (propertyIndex <= itemprop::kEndurance)
            addInt(record.characteristic[propertyIndex]);
        else
            record.resist[propertyIndex - itemprop::kResist1] += v;
        break;
    }
}

void Item::GetState(ItemParams& record) const
{
    // The prices are left out because SetState computes them again from the value and the bonus.
    record.quantity = quantity;
    record.value = value;
    record.requirementIndex = requirementIndex;
    record.requirementValue = requirementValue;
    record.propertyIndex = propertyIndex;
    // The record holds a whole number, so a fraction of the bonus does not survive saving.
    record.propertyValue = ClampToInt32(propertyValue);
    record.maxDurability = maxDurability;
    record.durability = durability;
    record.unidentified = unidentified;
}

void Item::SetState(const ItemParams& record)
{
    SetQuantity(record.quantity);
    value = record.value;
    requirementIndex = record.requirementIndex;
    requirementValue = record.requirementValue;
    propertyIndex = record.propertyIndex;
    propertyValue = static_cast<float>(record.propertyValue);
    maxDurability = record.maxDurability;
    durability = record.durability;
    // Needs the value and the bonus restored above, and must precede SetUnidentified, which picks
    // between value and price.
    price = ItemPriceOf(*this, value);
    SetUnidentified(record.unidentified);
}

std::unique_ptr<GameObjectState> Item::CreateStateRecord() const
{
    auto record = std::make_unique<ItemState>();
    record->SetKind(typeMask);
    return record;
}

void Item::SaveState(GameObjectState& record) const
{
    Object3D::SaveState(record);
    auto* r = dynamic_cast<ItemState*>(&record);
    // A record of another class, or one without the item flag, gets no more than Object3D's part.
    // RestoreState applies the same test.
    if (!r || (r->flags & ItemState::kItemFlag) == 0) return;
    // The call is virtual, so a derived class can add its own parameters.
    GetState(r->params);
    r->StorePlace(icon);
}

void Item::RestoreState(const GameObjectState& record)
{
    Object3D::RestoreState(record);
    const auto* r = dynamic_cast<const ItemState*>(&record);
    if (!r || (r->flags & ItemState::kItemFlag) == 0) return;
    SetState(r->params);
    // The actor passed is null when the item has no holder or its holder is not an Actor.
    r->RestorePlace(icon, dynamic_cast<Actor*>(holder));
}

// ---------------------------------------------------------------- tooltip lines

std::string& Item::GetInfoText(std::string& text) const
{
    if (maxDurability <= 0.0f) return text;
    const char* format = Text("c._durablity");
    if (!format) return text;
    // Added once the format is known to exist, so a missing one leaves no trailing spaces.
    if (!text.empty()) text += "    ";
    text += FormatTooltipOrKey(format, "c._durablity", {RoundHalfDown(durability), RoundHalfDown(maxDurability)});
    return text;
}

bool Item::GetRequirementText(std::string& text) const
{
    // A requirement of 15 or less is never shown.
    if (requirementIndex < 0 || requirementIndex >= 4 || requirementValue <= 15) return false;
    // Both texts are fetched before text is overwritten, so a missing one leaves it unchanged.
    const char* name = Text("c." + RequirementName(requirementIndex));
    const char* format = Text("c._req");
    if (!name || !format) return false;
    text = FormatTooltipOrKey(format, "c._req", {name, requirementValue});
    return true;
}

bool Item::GetPropertyText(std::string& text) const
{
    if (propertyIndex < 0 || propertyIndex > itemprop::kResistAll) return false;
    const char* name = Text("c._add_" + PropertyName(propertyIndex));
    if (!name) return false;
    // The sign is carried by the key: -5 on a resistance gives "subPropP" with amount 5. A bonus
    // of 0 also takes the "subProp" form.
    const std::string stem =
        std::string(propertyValue > 0.0f ? "addProp" : "subProp") + (IsResistProperty(propertyIndex) ? "P" : "");
    const std::int32_t amount = ClampToInt32(std::fabs(static_cast<double>(std::trunc(propertyValue))));
    std::string line;
    // The two keys differ in argument order: the first format takes the amount and then the name,
    // the fallback the name and then the amount.
    if (const char* format = Text("c._" + stem)) {
        line = FormatTooltipOrKey(format, ("c._" + stem).c_str(), {amount, name});
    } else if (const char* fallback = Text("c.__" + stem)) {
        line = FormatTooltipOrKey(fallback, ("c.__" + stem).c_str(), {name, amount});
    } else {
        return false;
    }
    if (!text.empty()) text += "|";
    text += line;
    return true;
}
