/*
 * Saves a missile's state as indented text keys, reads it back, and carries its flying effects
 * across the save. AddFlyFx takes a snapshot of a live effect into flyFx, Write puts the snapshots
 * into an fxFlyGr group, ReadKey rebuilds the list from that group, and RestoreFlyFx spawns the
 * effects again from it. The missile's own keys follow those of Object3DState, which is also asked
 * about a key that ReadKey does not know. Writer and reader share the key names only as plain
 * strings, so a renamed key has to change on both sides.
 */
#include <string_view>

#include "core/text/Parcon.h"
#include "fx/Fx.h"
#include "fx/FxList.h"
#include "objects/DelayedDamage.h"
#include "objects/Missile.h"
#include "objects/StateKeys.h"
#include "objects/StateLines.h"

namespace {

void ReadTriple(ParconCursor& key, Vector3& v)
{
    v.x = key.NextFloat();
    v.y = key.NextFloat();
    v.z = key.NextFloat();
}

// A whole number of a float, the fraction dropped (0 for a value no integer holds).
std::int64_t WholeNumber(float value)
{
    // The bounds lie just inside the range of a 64-bit integer (about 9.22e18), because casting a
    // float beyond that range is undefined. NaN fails the comparisons and gives 0 as well.
    if (!(value > -9.2e18f && value < 9.2e18f)) return 0;
    return static_cast<std::int64_t>(value);
}

} // namespace

// ---------------------------------------------------------------- flying effects

void MissileState::FlyFx::WriteEntry(std::string& out, int indent, const char* key) const
{
    using namespace statefile;
    // RestoreFlyFx spawns by file name, so an effect without one leaves no entry.
    if (file.empty()) return;
    const std::string head = Indent(indent);
    out += head + "(" + key + "\n";
    AppendKey(out, indent + 1, "adr", Base36(adr));
    AppendKey(out, indent + 1, "fileName", Quote(file));
    AppendKey(out, indent + 1, "pos", Floats(position));
    AppendKey(out, indent + 1, "dir", Floats(direction));
    AppendKey(out, indent + 1, "time", Float(elapsed, 4));
    out += head + ")\n";
}

void MissileState::FlyFx::ReadEntry(const ParconCursor& entry)
{
    const ParconNode* list = entry.List();
    if (!list) return;
    // Element 0 is the entry's own name, so the fields start at 1. They may come in any order; an
    // absent field keeps its default and an unknown one is skipped.
    for (std::size_t i = 1; i < list->Count(); ++i) {
        const ParconNode* element = list->At(i);
        if (!element || !element->IsList()) continue;
        ParconCursor sub(element);
        const std::string_view name = StateKeyName(sub);
        if (name == "adr") {
            adr = statefile::NextId(sub);
        } else if (name == "fileName") {
            const char* text = sub.NextString();
            file = text ? text : "";
        } else if (name == "pos") {
            ReadTriple(sub, position);
        } else if (name == "dir") {
            ReadTriple(sub, direction);
        } else if (name == "time") {
            elapsed = sub.NextFloat();
        }
    }
}

void MissileState::AddFlyFx(const Fx& fx)
{
    FlyFx part;
    // An id that is not positive is stored as 0.
    part.adr = fx.id > 0 ? fx.id : 0;
    part.file = fx.fileName;
    part.position = fx.GetPosition();
    part.direction = fx.GetDirection();
    part.elapsed = fx.elapsed;
    flyFx.push_back(part);
}

void MissileState::RestoreFlyFx(FxList& list, std::vector<FxHandle>& ownerList) const
{
    for (const FlyFx& saved : flyFx) {
        if (saved.file.empty()) continue;
        // If the spawn adds nothing, the last handle belongs to an older effect; comparing the
        // sizes keeps the saved time from being set on that one.
        const std::size_t before = ownerList.size();
        list.SpawnNamed({saved.file}, saved.position, saved.direction, false, &ownerList);
        if (ownerList.size() > before)
            if (Fx* fx = ownerList.back().Get()) fx->elapsed = saved.elapsed;
    }
}

// ---------------------------------------------------------------- lines

void MissileState::Write(std::string& out, int indent) const
{
    using namespace statefile;
    Object3DState::Write(out, indent);
    AppendKey(out, indent, "targetType", Int(targetType));
    // Left out when 0, so a record that reads this text keeps the value it already has.
    if (targetId != 0) AppendKey(out, indent, "targetId", Base36(targetId));
    AppendKey(out, indent, "damage", Float(damage, 1));
    AppendKey(out, indent, "damageCount", Int(damageCount));
    AppendKey(out, indent, "owner", Base36(owner));
    // Only the whole part survives a save: a skill of 12.7 is written as 12 and read back as 12.
    AppendKey(out, indent, "fightSkill", Int(WholeNumber(fightSkill)));
    const char* energyName = EnergyKindName(energy);
    if (energyName && *energyName) AppendKey(out, indent, "energy", energyName);
    AppendKey(out, indent, "lifeTime", Float(lifeTime, 1));
    // The ids go on one key, separated by spaces, and ReadKey takes ids until the key has no more.
    if (!except.empty()) {
        std::string keys;
        for (std::int64_t key : except) {
            if (!keys.empty()) keys += ' ';
            keys += Base36(key);
        }
        AppendKey(out, indent, "except", keys);
    }
    if (!flyFx.empty()) {
        const std::string head = Indent(indent);
        out += head + "(fxFlyGr\n";
        for (const FlyFx& part : flyFx) part.WriteEntry(out, indent + 1, "fxFly");
        out += head + ")\n";
    }
}

// Answers true for a key it has taken, otherwise whatever the base class answers. The except and
// fxFlyGr branches append to their lists, so reading into a record that already holds entries adds
// to them instead of replacing them.
bool MissileState::ReadKey(ParconCursor& key)
{
    const std::string_view name = StateKeyName(key);
    if (name == "targetType") {
        targetType = static_cast<std::uint32_t>(key.NextInt());
    } else if (name == "targetId") {
        targetId = statefile::NextId(key);
    } else if (name == "damage") {
        damage = key.NextFloat();
    } else if (name == "damageCount") {
        damageCount = key.NextInt();
    } else if (name == "owner") {
        owner = statefile::NextId(key);
    } else if (name == "fightSkill") {
        fightSkill = key.NextFloat();
    } else if (name == "energy") {
        const char* word = key.NextString();
        energy = word ? EnergyKindFromName(word) : 0;
    } else if (name == "lifeTime") {
        lifeTime = key.NextFloat();
    } else if (name == "except") {
        while (key.HasNext()) except.push_back(statefile::NextId(key));
    } else if (name == "fxFlyGr") {
        const ParconNode* list = key.List();
        for (std::size_t i = 1; i < list->Count(); ++i) {
            const ParconNode* element = list->At(i);
            if (!element || !element->IsList()) continue;
            FlyFx part;
            part.ReadEntry(ParconCursor(element));
            flyFx.push_back(part);
        }
    } else {
        return Object3DState::ReadKey(key);
    }
    return true;
}
