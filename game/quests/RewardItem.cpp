/*
 * Turns a reward description into an item on the ground. Read fills the fields from a definition
 * list, Create has the shared random item generator make an item from them, and Give calls Create
 * and drops the result where the actor stands. Create changes a setting of that shared generator
 * for the length of one call, so the setting must be put back on every way out.
 */
#include "game/quests/RewardItem.h"

#include <cstring>
#include <string>

#include "actors/Actor.h"
#include "actors/Hero.h"
#include "actors/HiTech.h"
#include "actors/Item.h"
#include "actors/ItemVocabulary.h"
#include "actors/RandomItem.h"
#include "core/engine/GameFlowPort.h"
#include "core/text/Parcon.h"

void RewardItem::Read(ParconCursor& cursor)
{
    while (cursor.HasNext()) {
        const ParconNode* element = cursor.NextNode();
        if (!element->IsList()) continue;
        const char* key = element->Name();
        if (!key) continue;
        // A cursor of its own for the element, so reading the value does not move the outer one.
        ParconCursor value(element, 0);
        if (std::strcmp(key, "type") == 0) {
            type = ItemTypeFromName(value.NextString(), false);
        } else if (std::strcmp(key, "maxFactor") == 0) {
            maxFactor = value.NextFloat();
        } else if (std::strcmp(key, "progressMod") == 0) {
            progressMod = value.NextFloat();
        } else if (std::strcmp(key, "progressDisp") == 0) {
            progressDisp = value.NextFloat();
        } else if (std::strcmp(key, "file") == 0) {
            const char* word = value.NextString();
            // A null word becomes the empty name, which Create passes on as null: no particular
            // definition is asked for.
            file = word ? word : "";
        }
    }
}

std::unique_ptr<Item> RewardItem::Create(float progress, Location* location) const
{
    RandomItemDefs& generator = RandomItems();
    const float range = generator.mainDispRange;
    // The range comes back whatever the generator does (it may throw on a broken definition).
    struct Restore {
        RandomItemDefs& generator;
        float range;
        ~Restore() { generator.mainDispRange = range; }
    } restore{generator, range};
    // With a range of 0.4 and a progressDisp of 0.5 the generator works with 0.2; the default
    // progressDisp of 0 leaves no range at all.
    generator.mainDispRange = range * progressDisp;
    std::unique_ptr<Item> item = generator.GenerateItem(progress + progressMod, location, maxFactor, type,
                                                        file.empty() ? nullptr : file.c_str(), 0.0f, 1.0f);
    if (!item) return nullptr;
    item->durability = item->maxDurability;
    item->SetUnidentified(false);
    if (item->typeMask & HiTech::kClassBit) {
        if (auto* hiTech = dynamic_cast<HiTech*>(item.get())) hiTech->SetUsagesLeft(hiTech->maxUsages);
    }
    return item;
}

bool RewardItem::Give(Actor& actor) const
{
    std::unique_ptr<Item> item = Create(ports::GameFlow().ItemGenerationLevel(), actor.GetLocation());
    if (!item) return false;
    Vector3 at;
    actor.GetPosition(at);
    item->SetPosition(at);
    // Into the actor's own location, not whichever is active.
    item->SetLocation(actor.GetLocation());
    // Copied before the drop, because the item may no longer be held here afterwards.
    const std::string name = item->VisibleName() ? item->VisibleName() : "";
    // A failed drop also gives false, and then no notice is shown.
    if (!Item::Drop(item, at, 50.0f, 1, nullptr)) return false;
    // The reward lies on the ground until it is picked up: the player is told it is there.
    if (!name.empty()) ShowHudNotice("msg.reward", {name.c_str()});
    return true;
}
