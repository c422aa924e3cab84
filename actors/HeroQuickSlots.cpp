// The hero's quick slots: the hi-tech bar mirrors the hi-tech places of the inventory window.
#include <algorithm>

#include "actors/Hero.h"
#include "actors/HiTech.h"

namespace {

int IndexIn(const std::vector<void*>& list, QuickSlotPlace* place)
{
    const auto it = std::find(list.begin(), list.end(), static_cast<void*>(place));
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

} // namespace

void Hero::AddQuickSlot(QuickSlotPlace* place, bool inventorySide)
{
    if (!place) return;
    std::vector<void*>& list = inventorySide ? quickPlaces : mirrorPlaces;
    if (IndexIn(list, place) < 0) list.push_back(place);
}

void Hero::RemoveQuickSlot(QuickSlotPlace* place)
{
    for (std::vector<void*>* list : {&quickPlaces, &mirrorPlaces})
        list->erase(std::remove(list->begin(), list->end(), static_cast<void*>(place)), list->end());
}

QuickSlotPlace* Hero::MirrorSlotOf(QuickSlotPlace* place) const
{
    const int index = IndexIn(quickPlaces, place);
    if (index < 0 || index >= static_cast<int>(mirrorPlaces.size())) return nullptr;
    return static_cast<QuickSlotPlace*>(mirrorPlaces[static_cast<std::size_t>(index)]);
}

void Hero::OnQuickSlotDrop(QuickSlotPlace* place, Item& item)
{
    if (!dynamic_cast<HiTech*>(&item)) return;
    if (QuickSlotPlace* slot = MirrorSlotOf(place)) slot->PutQuickIcon(item);
}

void Hero::OnQuickSlotRemove(QuickSlotPlace* place, Item& item)
{
    auto* hiTech = dynamic_cast<HiTech*>(&item);
    if (!hiTech || IndexIn(quickPlaces, place) < 0) return;
    RemoveRunningHiTech(hiTech);
    if (QuickSlotPlace* slot = MirrorSlotOf(place)) slot->TakeQuickIcon(item);
}
