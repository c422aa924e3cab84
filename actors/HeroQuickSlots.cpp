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
    if (IndexIn(list, place) >= 0) return;
    list.push_back(place);
    // A place may hold its item before it is announced (a window file's own items load with the
    // window), and the inventory may come before the bar or after it: whichever of a pair comes
    // second brings the bar's slot up to date.
    const int index = static_cast<int>(list.size()) - 1;
    QuickSlotPlace* source = inventorySide ? place : QuickPlaceAt(index);
    QuickSlotPlace* slot = inventorySide ? MirrorSlotOf(place) : place;
    if (source && slot)
        if (HiTech* item = source->HeldHiTech(); item && slot->HeldHiTech() != item) slot->PutQuickIcon(*item);
}

QuickSlotPlace* Hero::QuickPlaceAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(quickPlaces.size())) return nullptr;
    return static_cast<QuickSlotPlace*>(quickPlaces[static_cast<std::size_t>(index)]);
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
