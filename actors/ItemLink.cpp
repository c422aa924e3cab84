#include "actors/ItemLink.h"

#include <unordered_map>

#include "actors/Actor.h"

namespace itemlink {

namespace {
std::unordered_map<const GameObject*, Actor*>& Holders()
{
    static std::unordered_map<const GameObject*, Actor*> holders;
    return holders;
}
} // namespace

Actor* Holder(const GameObject& item)
{
    auto it = Holders().find(&item);
    return it == Holders().end() ? nullptr : it->second;
}

void SetHolder(GameObject& item, Actor* holder)
{
    if (holder)
        Holders()[&item] = holder;
    else
        Holders().erase(&item);
}

void ClearSaveFlag(GameObject&) {}
std::uint32_t TypeFlags(const GameObject&) { return 0; }
std::uint32_t AnimCode(const GameObject&) { return 0; }
std::uint32_t EnergyKind(const GameObject&) { return 0; }
bool HasMissileOfKind(const GameObject&, std::uint32_t) { return false; }

void SpeedRange(const GameObject&, float& minimum, float& maximum, float& factor)
{
    minimum = maximum = 0.0f;
    factor = 1.0f;
}

void DamageRange(const GameObject&, float& minimum, float& maximum) { minimum = maximum = 0.0f; }
void HangModels(Actor&, GameObject&, const ItemChuck&, std::vector<std::string>&) {}
void TakeDownModels(Actor&, std::vector<std::string>&) {}
void DropAround(GameObject&) {}
void ShowLayer(Actor&, const char*, bool) {}

} // namespace itemlink
