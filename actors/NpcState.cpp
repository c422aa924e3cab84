// The saved state of a character: the actor's record, then what lies on its shop's shelves.
#include "actors/Npc.h"

#include <string_view>

#include "actors/Item.h"
#include "core/engine/GuiPort.h"
#include "core/text/Parcon.h"
#include "objects/StateLines.h"

void NpcState::Write(std::string& out, int indent) const
{
    ActorState::Write(out, indent);
    if (!hasShop) return;
    const std::string head = statefile::Indent(indent);
    out += head + "(shop\n";
    for (const auto& item : shop)
        if (item) item->WriteNamed(out, indent + 1, "obj");
    out += head + ")\n";
}

bool NpcState::ReadKey(ParconCursor& key)
{
    if (StateKeyName(key) != "shop") return ActorState::ReadKey(key);
    // Set before any entry is read, so an empty list still counts as a shop with bare shelves.
    hasShop = true;
    // A repeated list replaces the earlier one instead of adding to it.
    shop.clear();
    ForEachStateSubList(key, [this](ParconCursor& entry) { shop.push_back(CarriedItemState::ReadEntry(entry)); });
    return true;
}

std::unique_ptr<GameObjectState> Npc::CreateStateRecord() const { return std::make_unique<NpcState>(); }

void Npc::SaveState(GameObjectState& record) const
{
    Actor::SaveState(record);
    auto* r = dynamic_cast<NpcState*>(&record);
    // A record of another type, or one with the flag cleared, receives only the actor's part.
    if (!r || (r->flags & NpcState::kNpcFlag) == 0) return;
    r->shop.clear();
    r->hasShop = shopWindow_ != nullptr;
    if (!shopWindow_) return;
    for (Object* object : ports::Gui().ShopItems(shopWindow_)) {
        const auto* item = dynamic_cast<const Item*>(object);
        if (!item) continue;
        auto part = std::make_unique<CarriedItemState>(item->typeMask);
        part->Store(item);
        // An item without a definition file cannot be made again.
        if (!part->Empty()) r->shop.push_back(std::move(part));
    }
}

void Npc::RestoreState(const GameObjectState& record)
{
    Actor::RestoreState(record);
    const auto* r = dynamic_cast<const NpcState*>(&record);
    // Returning here leaves the definition's goods in place and does not set the flag that makes
    // the next entering keep the shelves.
    if (!r || (r->flags & NpcState::kNpcFlag) == 0 || !r->hasShop || !shopWindow_) return;
    GuiPort& gui = ports::Gui();
    // What the definition's shop window holds gives way to what the shelves held when saved.
    gui.ClearShopItems(shopWindow_);
    for (const auto& part : r->shop) {
        std::unique_ptr<GameObject> made;
        if (!part || !part->Recreate(GetLocation(), made) || !made) continue;
        const int at[4] = {part->place.placePos[0], part->place.placePos[1], part->place.placePos[2],
                           part->place.placePos[3]};
        // The window takes over the item only when it accepts it, so release comes after success;
        // a refused item is still held by made and is deleted at the end of this pass.
        if (gui.PutInShop(shopWindow_, made.get(), part->place.placeName.c_str(), at)) (void)made.release();
    }
    // Set even when nothing was put back, so a shop saved with bare shelves stays bare on the next
    // entering.
    shelvesRestored_ = true;
}
