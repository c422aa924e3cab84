/*
 * Gives actor code access to items through plain GameObject references. Item and weapon values are
 * reached through AsItem or AsWeapon, which test class bits in typeMask before a static cast; an
 * object without the bits gets a neutral answer. HangModels and TakeDownModels work as a pair over
 * the caller's list of attachment records: the first appends what it hung, the second detaches
 * those records and empties the list.
 */
#include "actors/ItemLink.h"

#include <cstring>

#include "actors/Actor.h"
#include "actors/Armour.h"
#include "actors/Item.h"
#include "actors/ItemVocabulary.h"
#include "actors/Weapon.h"
#include "models/Cal3DModel.h"
#include "objects/Object3DAttach.h"

namespace itemlink {

namespace {

// The bone by which an item's models hang on the bones of its holder.
constexpr const char* kGripBone = "uchwyt_0";

const Item* AsItem(const GameObject& object)
{
    return (object.typeMask & Item::kClassBit) ? static_cast<const Item*>(&object) : nullptr;
}

Item* AsItem(GameObject& object) { return (object.typeMask & Item::kClassBit) ? static_cast<Item*>(&object) : nullptr; }

const Weapon* AsWeapon(const GameObject& object)
{
    // The static cast checks nothing itself, so both the weapon and the item bit must be set
    // before it.
    return (object.typeMask & Weapon::kClassBit) && (object.typeMask & Item::kClassBit)
               ? static_cast<const Weapon*>(&object)
               : nullptr;
}

} // namespace

Actor* Holder(const GameObject& item)
{
    const Item* i = AsItem(item);
    return i ? dynamic_cast<Actor*>(i->Holder()) : nullptr;
}

void SetHolder(GameObject& item, Actor* holder)
{
    // Without a holder the script id passed along is -1, so pointer and id are cleared together.
    if (Item* i = AsItem(item)) i->SetHolder(holder, holder ? holder->scriptId : -1);
}

void ClearSaveFlag(GameObject& item)
{
    if (Item* i = AsItem(item)) i->save = false;
}

std::uint32_t TypeFlags(const GameObject& item)
{
    const Item* i = AsItem(item);
    return i ? i->itemType : 0;
}

std::uint32_t AnimCode(const GameObject& item)
{
    const Item* i = AsItem(item);
    if (!i) return 0;
    std::uint32_t code = 0;
    // Packs the four characters lowest byte first: "ABCD" gives 0x44434241. The cast to unsigned
    // char keeps a character above 127 from being sign-extended into the higher bytes.
    for (int k = 0; k < 4; ++k)
        code |= static_cast<std::uint32_t>(static_cast<unsigned char>(i->animCode[k])) << (8 * k);
    return code;
}

std::uint32_t EnergyKind(const GameObject& item)
{
    const Weapon* w = AsWeapon(item);
    return w ? w->energyType : 0;
}

bool HasMissileOfKind(const GameObject& item, std::uint32_t kind)
{
    const Weapon* w = AsWeapon(item);
    if (!w) return false;
    for (int k = 0; k < 3; ++k)
        if (EnergyKindOfIndex(k) == kind) return w->KindMissile(k) != nullptr;
    return false;
}

void SpeedRange(const GameObject& item, float& minimum, float& maximum, float& factor)
{
    // The outputs are set before the weapon test, so callers get defined values for any object.
    minimum = maximum = 0.0f;
    factor = 1.0f;
    if (const Weapon* w = AsWeapon(item)) {
        minimum = w->speedRange[0];
        maximum = w->speedRange[1];
        factor = w->speedFactor;
    }
}

void DamageRange(const GameObject& item, float& minimum, float& maximum)
{
    minimum = maximum = 0.0f;
    if (const Weapon* w = AsWeapon(item)) {
        minimum = w->damageMin;
        maximum = w->damageMax;
    }
}

float ArmourValue(const GameObject& item)
{
    if (!(item.typeMask & Armour::kClassBit) || !(item.typeMask & Item::kClassBit)) return 0.0f;
    return static_cast<float>(static_cast<const Armour&>(item).armour);
}

void HangModels(Actor& actor, GameObject& item, const ItemChuck& chuck, std::vector<AttachedModel*>& hung)
{
    Item* i = AsItem(item);
    if (!i) return;
    i->ShowAttached("missile");
    if (i->Model() && chuck.mainBone) {
        const std::string name = i->CodeName().empty() ? i->Name() : i->CodeName();
        if (AttachedModel* record = actor.AddAttachedModelOnBones(i->Model(), i->Model()->FindBone(kGripBone),
                                                                  chuck.mainBone, name.c_str()))
            hung.push_back(record);
    }
    // A sub-model is hung only when it has a model and the chuck has an entry of its name with a
    // bone; the others are skipped.
    for (const Item::SubModel& sub : i->subModels) {
        const ItemChuckEntry* entry = chuck.Find(sub.name.c_str());
        if (!entry || !entry->bone || !sub.model) continue;
        AttachedModel* record = actor.AddAttachedModelOnBones(sub.model.get(), sub.model->FindBone(kGripBone),
                                                              entry->bone, sub.name.c_str());
        if (!record) continue;
        // A sub-model that is not shown is still hung, only hidden, so its record also lands in
        // the list and is taken down with the rest.
        if (!sub.shown) record->hidden = true;
        hung.push_back(record);
    }
}

void TakeDownModels(Actor& actor, std::vector<AttachedModel*>& hung)
{
    for (AttachedModel* record : hung) actor.DetachModel(record);
    // Emptying the list keeps a second call from detaching the same records again.
    hung.clear();
}

void DropAround(GameObject& object)
{
    Item* item = AsItem(object);
    if (!item || item->Holder()) return;
    // Unlink comes before Drop so that the item is off its old cells when it is placed again. An
    // item with a holder never gets this far.
    item->Unlink();
    item->Drop(item->Position(), 50.0f, 2, nullptr);
}

void ShowLayer(Actor& actor, const char* layer, bool show)
{
    if (show)
        actor.AddLayer(layer, 0.0f);
    else
        actor.DeleteLayer(layer);
}

std::uint32_t TypeFromName(const char* name) { return ItemTypeFromName(name, false); }

const Item* ItemOf(const GameObject& object) { return AsItem(object); }
Item* ItemOf(GameObject& object) { return AsItem(object); }

} // namespace itemlink
