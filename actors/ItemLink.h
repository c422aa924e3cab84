// What the actor needs of the items it holds, in one place: the holder link, the type flags, the
// weapon values (animation code, energy kind, missiles, attack-speed and damage ranges) and the
// models hung on the actor for an equipped item. Objects that are not items answer neutral values
// (no type, no kind, no ranges, no holder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Actor;
class GameObject;
class Item;
struct AttachedModel;
struct ItemChuck;

namespace itemlink {

// The object as an item (class bit 0x2), or null.
const Item* ItemOf(const GameObject& object);
Item* ItemOf(GameObject& object);

// The item type flags of a type name (0 for a name that matches nothing).
std::uint32_t TypeFromName(const char* name);

Actor* Holder(const GameObject& item);
void SetHolder(GameObject& item, Actor* holder);
void ClearSaveFlag(GameObject& item);
std::uint32_t TypeFlags(const GameObject& item);
std::uint32_t AnimCode(const GameObject& item);
std::uint32_t EnergyKind(const GameObject& item);
bool HasMissileOfKind(const GameObject& item, std::uint32_t kind);
// The weapon's speed range and speed factor (0, 0, 1 for no weapon).
void SpeedRange(const GameObject& item, float& minimum, float& maximum, float& factor);
void DamageRange(const GameObject& item, float& minimum, float& maximum);
// The armour points of an Armour item, 0 for others.
float ArmourValue(const GameObject& item);
// Hangs the item's models on the actor's bones by the chuck (its own model by its bone
// "uchwyt_0" on the chuck's main bone, each sub-model of an entry's name on the entry's bone);
// the records made go to `hung`. TakeDownModels takes them off again.
void HangModels(Actor& actor, GameObject& item, const ItemChuck& chuck, std::vector<AttachedModel*>& hung);
void TakeDownModels(Actor& actor, std::vector<AttachedModel*>& hung);
// An item nobody took is taken off the location's cells and dropped again around where it lies.
void DropAround(GameObject& item);
// Shows or removes a model layer of the actor.
void ShowLayer(Actor& actor, const char* layer, bool show);

} // namespace itemlink
