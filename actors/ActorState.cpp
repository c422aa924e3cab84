#include "actors/Actor.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "actors/Item.h"
#include "actors/ItemLink.h"
#include "actors/ItemState.h"
#include "actors/ItemVocabulary.h"
#include "core/text/Parcon.h"
#include "objects/ObjectRegistry.h"
#include "objects/StateKeys.h"
#include "objects/StateLines.h"

namespace {

std::string Join(std::initializer_list<std::string> values)
{
    std::string text;
    for (const std::string& value : values) {
        if (!text.empty()) text += ' ';
        text += value;
    }
    return text;
}

// An identity key written in decimal; anything but a whole number is refused.
std::int64_t NextDecimalKey(ParconCursor& key)
{
    const char* text = key.NextString();
    std::int64_t value = 0;
    const std::string_view view = text ? std::string_view(text) : std::string_view();
    const auto result = std::from_chars(view.data(), view.data() + view.size(), value);
    if (!text || view.empty() || result.ec != std::errc() || result.ptr != view.data() + view.size())
        throw StateFormatError(std::string("not a key: \"") + (text ? text : "(list)") + "\"");
    return value;
}

// A number read where the record keeps a whole one: the fraction dropped, held in the int range
// (not a number: 0).
std::int32_t WholeNumber(float value)
{
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// An item list entry: "(key", each written part as an "(obj TYPE" entry one level deeper, ")";
// nothing when no part would be written.
void WriteItemList(std::string& out, int indent, const char* key,
                   const std::vector<std::unique_ptr<CarriedItemState>>& parts)
{
    if (std::none_of(parts.begin(), parts.end(), [](const auto& part) { return part && !part->Empty(); })) return;
    const std::string head = statefile::Indent(indent);
    out += head + "(" + key + "\n";
    for (const auto& part : parts)
        if (part) part->WriteNamed(out, indent + 1, "obj");
    out += head + ")\n";
}

} // namespace

ActorState::ActorState() { flags |= kActorFlag; }
ActorState::~ActorState() = default;

void ActorState::Write(std::string& out, int indent) const
{
    using statefile::Float;
    using statefile::Int;
    MovingObjectState::Write(out, indent);
    WriteItemList(out, indent, "attItems", attItems);
    WriteItemList(out, indent, "invItems", invItems);
    if (weapon) weapon->Write(out, indent, "weapon");
    statefile::AppendKey(out, indent, "battery", Int(battery));
    if (goTarget) goTarget->Write(out, indent, "goTarget");
    if (nextTarget > 0) statefile::AppendKey(out, indent, "nextTarget", Int(nextTarget));
    // Quoted: a name with a blank or a bracket would not read back as one word.
    if (lastActAnim) statefile::AppendKey(out, indent, "lastActAnim", statefile::Quote(*lastActAnim));
    if (run[0] || run[1]) statefile::AppendKey(out, indent, "run", Join({Int(run[0]), Int(run[1])}));
    statefile::AppendKey(out, indent, "points", Join({Int(points[0]), Int(points[1]), Int(points[2]), Int(points[3])}));
    if (baseEnergy > 0.0f) statefile::AppendKey(out, indent, "en", Join({Float(energy, 1), Float(baseEnergy, 1)}));
    statefile::AppendKey(out, indent, "fight", Float(fightSkill, 1));
    statefile::AppendKey(out, indent, "cond",
                         Join({Float(stamina, 1), Float(staminaMax, 1), Float(staminaRecovery, 3), Int(exhausted)}));
    statefile::AppendKey(out, indent, "bore", Join({Float(boreTimer, 1), Int(boreEnabled), Float(boreTime, 1)}));
    statefile::AppendKey(out, indent, "noGH", Int(noGetHit));
    statefile::AppendKey(out, indent, "atAng", Int(attackAngle));
    statefile::AppendKey(out, indent, "damCnt",
                         Join({Int(blowCount), Float(blowTimers[0], 1), Float(blowTimers[1], 1)}));
    statefile::AppendKey(out, indent, "dam", Join({Float(damageBonus, 1), Float(extraDamage, 1)}));
    if (state & action::kEngaged) statefile::AppendKey(out, indent, "wfa", Join({Float(waitTime, 2), Int(waitTarget)}));
    if (ai) ai->Write(out, indent, "ai");
}

bool ActorState::ReadKey(ParconCursor& key)
{
    const std::string_view name = StateKeyName(key);
    if (name == "attItems" || name == "invItems") {
        auto& list = name == "attItems" ? attItems : invItems;
        ForEachStateSubList(key, [&list](ParconCursor& entry) { list.push_back(CarriedItemState::ReadEntry(entry)); });
    } else if (name == "weapon") {
        if (!weapon) weapon = std::make_unique<ActorWeaponState>();
        weapon->Read(key);
    } else if (name == "battery") {
        battery = statefile::NextWhole(key);
    } else if (name == "goTarget") {
        if (!goTarget) goTarget = std::make_unique<ActorTarget>();
        goTarget->Read(key);
    } else if (name == "nextTarget") {
        nextTarget = NextDecimalKey(key);
    } else if (name == "lastActAnim") {
        lastActAnim.reset();
        if (key.NextIsLeaf()) lastActAnim = std::string(key.NextString());
    } else if (name == "run") {
        run[0] = key.NextFloat() != 0.0f;
        run[1] = key.NextFloat() != 0.0f;
    } else if (name == "points") {
        for (int i = 0; i < characteristic::kCount && key.HasNext(); ++i) points[i] = statefile::NextWhole(key);
    } else if (name == "en") {
        energy = statefile::NextNumber(key);
        baseEnergy = statefile::NextNumber(key);
    } else if (name == "fight") {
        fightSkill = key.NextFloat();
    } else if (name == "cond") {
        stamina = key.NextFloat();
        staminaMax = key.NextFloat();
        staminaRecovery = key.NextFloat();
        exhausted = key.NextInt() != 0;
    } else if (name == "bore") {
        boreTimer = key.NextFloat();
        boreEnabled = key.NextInt() != 0;
        boreTime = key.NextFloat();
    } else if (name == "noGH") {
        noGetHit = key.NextInt();
    } else if (name == "atAng") {
        attackAngle = WholeNumber(key.NextFloat());
    } else if (name == "damCnt") {
        blowCount = key.NextInt();
        blowTimers[0] = key.NextFloat();
        blowTimers[1] = key.NextFloat();
    } else if (name == "dam") {
        damageBonus = key.NextFloat();
        extraDamage = key.NextFloat();
    } else if (name == "wfa") {
        waitTime = key.NextFloat();
        waitTarget = NextDecimalKey(key);
    } else if (name == "ai") {
        ai = std::make_unique<AiState>();
        ai->Read(key);
    } else {
        return MovingObjectState::ReadKey(key);
    }
    return true;
}

// ---------------------------------------------------------------- the carried items

void ActorState::AddItemState(const GameObject& carried, int list)
{
    const Item* item = itemlink::ItemOf(carried);
    if (!item || !item->save) return;
    auto part = std::make_unique<CarriedItemState>(item->typeMask);
    part->Store(item);
    // An item without a definition file cannot be made again: a part of it would be empty.
    if (part->Empty()) return;
    (list == kEquippedList ? attItems : invItems).push_back(std::move(part));
}

void ActorState::StoreItems(const Actor& actor)
{
    attItems.clear();
    invItems.clear();
    for (const auto& entry : actor.equipment)
        if (entry && entry->item) AddItemState(*entry->item, kEquippedList);
    for (const auto& carried : actor.carriedItems)
        if (carried) AddItemState(*carried, kCarriedList);
    weapon.reset();
    if (actor.weapon) {
        weapon = std::make_unique<ActorWeaponState>();
        weapon->Store(*actor.weapon);
    }
}

void ActorState::RestoreItemList(Actor& actor, int list) const
{
    for (const auto& part : list == kEquippedList ? attItems : invItems) {
        if (!part) continue;
        std::unique_ptr<GameObject> made;
        if (!part->Recreate(actor, made) || !made) continue;
        GameObject& item = *made;
        if (list != kEquippedList) {
            actor.AddItem(std::move(made));
        } else if (made->typeMask & ItemParams::kWeaponBit) {
            // An equipped weapon was the current one (a weapon put away goes to the carried
            // items): the weapon in hand, the standard one as a rule, makes way for it.
            if (actor.weapon) actor.PutAwayWeapon(nullptr);
            actor.EquipItem(std::move(made));
            actor.TakeWeapon(item);
        } else {
            actor.EquipItem(std::move(made));
        }
        part->PlaceIcon(actor);
    }
}

void ActorState::DropSavedItems(Actor& actor)
{
    std::vector<GameObject*> saved;
    for (const auto& entry : actor.equipment)
        if (entry && entry->item) saved.push_back(entry->item);
    for (const auto& carried : actor.carriedItems)
        if (carried) saved.push_back(carried.get());
    for (GameObject* object : saved) {
        const Item* item = itemlink::ItemOf(*object);
        if (!item || !item->save) continue;
        // Let go of and destroyed here; its icon leaves its place as the item goes (a weapon in
        // hand is put away first).
        actor.LetGo(*object);
    }
}

void ActorState::RestoreItems(Actor& actor) const
{
    // An actor made anew from its definition file holds what the item keys of its windows made
    // for a new game; the record has what it carried when saved, those items included.
    DropSavedItems(actor);
    RestoreItemList(actor, kEquippedList);
    RestoreItemList(actor, kCarriedList);
    if (weapon && actor.weapon) {
        actor.RefreshStandardWeapon(false);
        weapon->Apply(*actor.weapon);
        actor.RefreshStandardWeapon(true);
    }
}

Item* ActorState::FindRestoredItem(std::int64_t key, std::uint32_t typeMask, int list) const
{
    if (key <= 0) return nullptr;
    for (const auto& part : list == kEquippedList ? attItems : invItems) {
        if (!part || part->id != key) continue;
        Item* item = part->item;
        if (item && typeMask != 0 && (item->typeMask & typeMask) == 0) return nullptr;
        return item;
    }
    return nullptr;
}

// ---------------------------------------------------------------- the actor's side

namespace {

// The live id of the object re-made from the record saved under that key; the fallback when the
// key is not above 0, names no record, or no object was made from its record.
std::int32_t RestoredIdOf(const std::vector<std::unique_ptr<GameObjectState>>& records, std::int64_t key,
                          std::int32_t fallback)
{
    if (key <= 0) return fallback;
    for (const auto& record : records)
        if (record && record->id == key) return record->object ? record->object->id : fallback;
    return fallback;
}

// The identity key of the visible object of the actor's registry with that live id (0: none).
std::int64_t KeyOfObjectId(const Actor& actor, std::int32_t objectId)
{
    if (objectId <= 0 || !actor.registry) return 0;
    return StateKeyOf(actor.registry->Find(objectId, true, 0));
}

// A go target's object id in the record: identity keys are small serial numbers, and one that
// would not fit the target's 32 bits is kept as none.
std::int32_t TargetKey(std::int64_t key) { return key > 0 && key <= INT32_MAX ? static_cast<std::int32_t>(key) : 0; }

} // namespace

std::unique_ptr<GameObjectState> Actor::CreateStateRecord() const { return std::make_unique<ActorState>(); }

void Actor::SaveState(GameObjectState& record) const
{
    MovingObject::SaveState(record);
    auto* r = dynamic_cast<ActorState*>(&record);
    if (!r || (r->flags & ActorState::kActorFlag) == 0) return;
    r->StoreItems(*this);
    r->battery = GetBatteryCount();
    // The go target is kept only while the actor walks to it.
    r->goTarget.reset();
    if (state & action::kGoTarget) {
        r->goTarget = std::make_unique<ActorTarget>(goTarget);
        if (r->goTarget->objectId > 0) r->goTarget->objectId = TargetKey(KeyOfObjectId(*this, goTarget.objectId));
    }
    r->nextTarget = KeyOfObjectId(*this, nextTargetId);
    r->lastActAnim.reset();
    if (!lastActionAnim.empty()) r->lastActAnim = lastActionAnim;
    r->run[0] = runMode;
    r->run[1] = runKeyHeld;
    for (int i = 0; i < characteristic::kCount; ++i) r->points[i] = baseCharacteristics[i];
    for (int i = 0; i < 3; ++i) r->resistances[i] = resistances[i];
    r->ai.reset();
    if (ai) {
        r->ai = std::make_unique<AiState>();
        r->ai->Store(*ai);
    }
    r->energy = energy;
    r->baseEnergy = baseEnergyMax;
    r->fightSkill = fightSkill;
    r->stamina = stamina;
    r->staminaMax = staminaMax;
    r->staminaRecovery = staminaRecoveryRate;
    r->exhausted = exhausted;
    r->boreTimer = boreTimer;
    r->boreEnabled = boreEnabled;
    r->boreTime = boreThreshold;
    r->noGetHit = hitsLeftBeforeStagger;
    r->attackAngle = static_cast<std::int32_t>(aimKey);
    r->blowCount = shotsInVolley;
    r->blowTimers[0] = timeSinceShot;
    r->blowTimers[1] = lastDamageFactor;
    r->damageBonus = baseDamageBonus;
    r->extraDamage = damageBonus;
    r->waitTime = engageTime;
    r->waitTarget = KeyOfObjectId(*this, engageTargetId);
}

void Actor::RestoreState(const GameObjectState& record)
{
    MovingObject::RestoreState(record);
    const auto* r = dynamic_cast<const ActorState*>(&record);
    if (!r || (r->flags & ActorState::kActorFlag) == 0) return;
    lastActionAnim = r->lastActAnim.value_or(std::string());
    runMode = r->run[0];
    runKeyHeld = r->run[1];
    for (int i = 0; i < characteristic::kCount; ++i) baseCharacteristics[i] = r->points[i];
    for (int i = 0; i < 3; ++i) resistances[i] = r->resistances[i];
    if (r->ai && ai) r->ai->Apply(*ai);
    energy = r->energy;
    baseEnergyMax = r->baseEnergy;
    fightSkill = r->fightSkill;
    stamina = r->stamina;
    staminaMax = r->staminaMax;
    staminaRecoveryRate = r->staminaRecovery;
    exhausted = r->exhausted;
    boreTimer = r->boreTimer;
    boreEnabled = r->boreEnabled;
    boreThreshold = r->boreTime;
    hitsLeftBeforeStagger = static_cast<std::int8_t>(std::clamp(r->noGetHit, -128, 127));
    aimKey = static_cast<std::uint32_t>(r->attackAngle);
    shotsInVolley = r->blowCount;
    timeSinceShot = r->blowTimers[0];
    lastDamageFactor = r->blowTimers[1];
    baseDamageBonus = r->damageBonus;
    damageBonus = r->extraDamage;
    engageTime = r->waitTime;

    restoringState = true;
    r->RestoreItems(*this);
    restoringState = false;

    // The batteries came back with their own quantities; the total is made good on the first of
    // them, so that several batteries still sum to it. A total with no battery carried has
    // nothing to go into.
    if (FindItems(itemtype::kBattery, 2, nullptr, nullptr) > 0) {
        const std::int64_t change = static_cast<std::int64_t>(r->battery) - GetBatteryCount();
        AddBatteries(static_cast<std::int32_t>(std::clamp<std::int64_t>(change, INT32_MIN, INT32_MAX)));
    }
    ComputeEquipmentBonuses();
    RecomputeStats();
    SetHp(r->hp);
    SetEnergy(r->energy);
}

void Actor::ResolveStateLinks(GameObjectState& record, const std::vector<std::unique_ptr<GameObjectState>>& records)
{
    MovingObject::ResolveStateLinks(record, records);
    const auto* r = dynamic_cast<const ActorState*>(&record);
    if (!r || (r->flags & ActorState::kActorFlag) == 0) return;
    if (r->goTarget) {
        goTarget = *r->goTarget;
        // Scene objects keep the ids the location file gives them; game objects were made anew.
        if (goTarget.objectId > 0) goTarget.objectId = RestoredIdOf(records, goTarget.objectId, 0);
    } else {
        goTarget.Clear();
    }
    // None is -1 in the actor's own fields.
    nextTargetId = RestoredIdOf(records, r->nextTarget, -1);
    engageTargetId = RestoredIdOf(records, r->waitTarget, -1);
}
