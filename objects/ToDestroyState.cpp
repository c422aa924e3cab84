/*
 * Carries the saved part of a destroyable object between the live object, its record and text of
 * nested key lists. On saving, the Store methods copy holograms and the held item into the record,
 * and Write puts it out as text. On loading, ReadKey fills the record one key list at a time and
 * RestoreHolograms makes the holograms anew. Their makers travel as identity keys, not pointers.
 */
#include <string_view>

#include "core/text/Parcon.h"
#include "location/GameObjectFacts.h"
#include "objects/StateKeys.h"
#include "objects/StateLines.h"
#include "objects/ToDestroy.h"
#include "scene/ActorsPort.h"

namespace {

// Joins two values with one space so that a single key carries both: 12 and 40 with one decimal
// give "12.0 40.0".
std::string Pair(float a, float b, int decimals)
{
    return statefile::Float(a, decimals) + " " + statefile::Float(b, decimals);
}

} // namespace

// ---------------------------------------------------------------- HologramState

void HologramState::Write(std::string& out, int indent) const
{
    using namespace statefile;
    const std::string head = Indent(indent);
    out += head + "(hol\n";
    AppendKey(out, indent + 1, "pos", Float(position.x, 2) + " " + Float(position.y, 2) + " " + Float(position.z, 2));
    AppendKey(out, indent + 1, "lifeTime", Float(lifeTime, 2));
    AppendKey(out, indent + 1, "alpha", Float(alpha, 2));
    // Written only when a removal time or a fade time is set; otherwise the whole pair is left
    // out, and a new record reads back as zeros.
    if (removeTime > 0.0f) AppendKey(out, indent + 1, "timeRemove", Pair(removeTime, removeElapsed, 2));
    if (alphaFadeTime != 0.0f) AppendKey(out, indent + 1, "alphaChange", Pair(alphaTarget, alphaFadeTime, 2));
    if (madeBy != 0) AppendKey(out, indent + 1, "fromHiTech", Base36(madeBy));
    out += head + ")\n";
}

// Takes the keys in any order. An absent key leaves its field as it was, so the entry should be
// read into a new record.
void HologramState::Read(const ParconCursor& entry)
{
    const ParconNode* list = entry.List();
    if (!list) return;
    for (std::size_t i = 1; i < list->Count(); ++i) {
        const ParconNode* element = list->At(i);
        if (!element || !element->IsList()) continue;
        ParconCursor key(element);
        const std::string_view name = StateKeyName(key);
        if (name == "pos") {
            position.x = key.NextFloat();
            position.y = key.NextFloat();
            position.z = key.NextFloat();
        } else if (name == "lifeTime") {
            lifeTime = key.NextFloat();
        } else if (name == "alpha") {
            alpha = key.NextFloat();
        } else if (name == "timeRemove") {
            removeTime = key.NextFloat();
            removeElapsed = key.NextFloat();
        } else if (name == "alphaChange") {
            alphaTarget = key.NextFloat();
            alphaFadeTime = key.NextFloat();
        } else if (name == "fromHiTech") {
            madeBy = statefile::NextId(key);
        }
    }
}

// ---------------------------------------------------------------- ToDestroyState

ToDestroyState::ToDestroyState(const ToDestroyState& other)
    : Object3DState(other), state(other.state), hp(other.hp), maxHp(other.maxHp), holograms(other.holograms),
      delayedDamage(other.delayedDamage), onDieItem(other.onDieItem ? other.onDieItem->Copy() : nullptr)
{}

void ToDestroyState::StoreHolograms(const ToDestroy& owner)
{
    // Emptied first, so that storing twice replaces the list instead of doubling it.
    holograms.clear();
    for (const HologramBase* hologram : owner.Holograms()) {
        if (!hologram) continue;
        HologramState part;
        hologram->GetPosition(part.position);
        part.lifeTime = hologram->lifeTime;
        part.alpha = hologram->alpha;
        part.alphaTarget = hologram->alphaFade.target;
        part.alphaFadeTime = hologram->alphaFade.time;
        part.removeTime = hologram->removeTime;
        part.removeElapsed = static_cast<float>(hologram->removeElapsed);
        part.madeBy = StateKeyOf(hologram->Maker());
        holograms.push_back(part);
    }
}

// Adds to the holograms the owner already lists, so a second call would make a second set. An
// entry that yields no hologram is passed over.
void ToDestroyState::RestoreHolograms(ToDestroy& owner) const
{
    for (const HologramState& part : holograms) {
        HologramBase* hologram = owner.CreateHologram(part.position);
        if (!hologram) continue;
        hologram->lifeTime = part.lifeTime;
        hologram->SetAlpha(part.alpha);
        hologram->alphaFade.target = part.alphaTarget;
        hologram->alphaFade.time = part.alphaFadeTime;
        hologram->removeTime = part.removeTime;
        hologram->removeElapsed = part.removeElapsed;
        // No maker is set yet: only its key is known here, and it waits in the hologram until the
        // links are resolved.
        hologram->SetMaker(nullptr);
        hologram->savedMakerKey = part.madeBy;
    }
}

void ToDestroyState::StoreOnDieItem(const GameObject* item)
{
    // Dropped before anything can fail, so a null item or a refused type leaves no record instead
    // of the former one.
    onDieItem.reset();
    if (!item) return;
    std::unique_ptr<DropItemRecord> record;
    if (!ports::Actors().NewDropItemRecord(item->typeMask, record) || !record) return;
    record->Store(item);
    onDieItem = std::move(record);
}

void ToDestroyState::Write(std::string& out, int indent) const
{
    using namespace statefile;
    Object3DState::Write(out, indent);
    AppendKey(out, indent, "state", Int(state));
    // Without a maximum, neither value is written and a new record keeps both at zero. One decimal
    // is kept: 12.34 of 40 comes back as 12.3 of 40.
    if (maxHp > 0.0f) AppendKey(out, indent, "hp", Pair(hp, maxHp, 1));
    if (!holograms.empty()) {
        const std::string head = Indent(indent);
        out += head + "(holograms\n";
        for (const HologramState& part : holograms) part.Write(out, indent + 1);
        out += head + ")\n";
    }
    if (delayedDamage) delayedDamage->Write(out, indent, "delayDamage");
    if (onDieItem) onDieItem->WriteNamed(out, indent, "onDieItem");
}

// Names of this level are tried first and the rest go to Object3DState. A known name answers true
// even when its content yielded nothing.
bool ToDestroyState::ReadKey(ParconCursor& key)
{
    const std::string_view name = StateKeyName(key);
    if (name == "state") {
        state = key.NextInt();
    } else if (name == "hp") {
        hp = statefile::NextNumber(key);
        maxHp = statefile::NextNumber(key);
    } else if (name == "holograms") {
        const ParconNode* list = key.List();
        for (std::size_t i = 1; i < list->Count(); ++i) {
            const ParconNode* element = list->At(i);
            if (!element || !element->IsList() || !element->Name() || std::string_view(element->Name()) != "hol")
                continue;
            HologramState part;
            part.Read(ParconCursor(element));
            // Appended without clearing, so a repeated holograms key adds to the earlier entries.
            holograms.push_back(part);
        }
    } else if (name == "delayDamage") {
        DelayedDamage damage;
        damage.Read(key);
        delayedDamage = damage;
    } else if (name == "onDieItem") {
        onDieItem.reset();
        // The type word stands right after the key name and picks the kind of record. If it is
        // missing or is a list, type bit 0 is asked for.
        const ParconNode* word = key.List()->At(1);
        const char* type = word && word->IsLeaf() ? word->Text() : nullptr;
        std::unique_ptr<DropItemRecord> record;
        if (ports::Actors().NewDropItemRecord(type ? GetTypeBit(type) : 0, record) && record) {
            const ParconNode* list = key.List();
            for (std::size_t i = 1; i < list->Count(); ++i) {
                const ParconNode* element = list->At(i);
                if (!element || !element->IsList()) continue;
                ParconCursor sub(element);
                record->ReadKey(sub);
            }
            onDieItem = std::move(record);
        }
    } else {
        return Object3DState::ReadKey(key);
    }
    return true;
}
