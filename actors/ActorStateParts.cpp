/*
 * Carries an actor's weapon damage and AI state between the live objects, plain records and the
 * text of a saved state. Saving runs Store and then Write; loading runs Read and then Apply. Store
 * and Apply clone the walking path instead of sharing it, so a record and an AI can be destroyed
 * in either order. Read fills a record only from the entries it finds, and what is absent keeps
 * the value the record already had.
 */
#include "actors/ActorStateParts.h"

#include <climits>
#include <string_view>

#include "actors/ActorAi.h"
#include "actors/Weapon.h"
#include "core/text/Parcon.h"
#include "location/WalkingPath.h"
#include "objects/DelayedDamage.h"
#include "scene/ObjectState.h"

namespace {

// A missing list or name becomes an empty view, which matches none of the keys compared in Read
// and spares the callers a null check.
std::string_view NameOf(const ParconNode* list)
{
    const char* name = list ? list->Name() : nullptr;
    return name ? std::string_view(name) : std::string_view();
}

} // namespace

// ---------------------------------------------------------------- weapon

void ActorWeaponState::Store(const GameObject& weapon)
{
    const auto* w = dynamic_cast<const Weapon*>(&weapon);
    damageMin = w ? w->damageMin : 0.0f;
    damageMax = w ? w->damageMax : 0.0f;
    energyKind = w ? w->energyType : 0;
}

void ActorWeaponState::Apply(GameObject& weapon) const
{
    auto* w = dynamic_cast<Weapon*>(&weapon);
    if (!w) return;
    w->damageMin = damageMin;
    w->damageMax = damageMax;
    // Another kind (none among them) leaves the weapon's own kind and missile.
    w->SetEnergyType(energyKind);
}

void ActorWeaponState::Write(std::string& out, int indent, const char* key) const
{
    // The kind's name is the last word; without a kind the line ends after the damages, which
    // reads back as none.
    std::string values = statefile::Float(damageMin, 2) + ' ' + statefile::Float(damageMax, 2);
    // Null and an empty name are treated alike: neither adds a word nor a trailing blank, so
    // damages of 2.5 and 4 alone give "2.50 4.00".
    const char* kind = EnergyKindName(energyKind);
    if (kind && *kind) values += std::string(" ") + kind;
    statefile::AppendKey(out, indent, key, values);
}

void ActorWeaponState::Read(ParconCursor& key)
{
    damageMin = key.NextFloat();
    damageMax = key.NextFloat();
    // Cleared before the optional word is looked at, so that a record read a second time does not
    // keep its earlier kind when the line ends after the damages.
    energyKind = 0;
    if (key.NextIsLeaf()) energyKind = EnergyKindFromName(key.NextString());
}

// ---------------------------------------------------------------- AI

AiState::AiState() = default;
// Defined here because the header only forward-declares WalkingPath, and deleting through the
// unique_ptr needs the complete type.
AiState::~AiState() = default;

void AiState::Store(const ActorAi& ai)
{
    state = ai.mode;
    walkPath = ai.walkingPath ? ai.walkingPath->Clone() : nullptr;
    // The record's copy must not refer to the live AI, which may be gone by the time the record is
    // used.
    if (walkPath) walkPath->ai = nullptr;
    possession.reset();
    // The classes attacked now come from the AI itself, those to return to from its possession
    // object. Without a possession neither set is recorded.
    if (ai.possession)
        possession = Possession{ai.enemyClasses, ai.possession->savedEnemyClasses, ai.possession->timeLeft};
    time = ai.accumulator;
    attackPause = ai.pause;
    chaseTime = ai.chaseTime;
    idleTime = ai.idleTime;
    missedId = ai.missedTargetId;
    missPause = ai.missMemory;
    breakWait = ai.walkCooldown;
}

void AiState::Apply(ActorAi& ai) const
{
    // The path being edited is known by a plain pointer. If it is this AI's path, the pointer has
    // to be cleared before the reset below destroys the path, or it would dangle.
    if (WalkingPath* edited = EditedWalkingPath(); edited && edited == ai.walkingPath.get())
        SetEditedWalkingPath(nullptr);
    ai.walkingPath.reset();
    if (walkPath) {
        ai.walkingPath = walkPath->Clone();
        // The stored path has no AI, so the fresh clone is tied to its new owner here.
        ai.walkingPath->ai = &ai;
    }
    ai.possession.reset();
    // The AI's enemy classes are overwritten only for a stored possession; otherwise they stay as
    // they are.
    if (possession) {
        ai.enemyClasses = possession->enemyClasses;
        ai.possession = std::make_unique<AiPossession>();
        ai.possession->savedEnemyClasses = possession->previousClasses;
        ai.possession->timeLeft = possession->timeLeft;
    }
    ai.mode = state;
    ai.accumulator = time;
    ai.pause = attackPause;
    ai.chaseTime = chaseTime;
    ai.idleTime = idleTime;
    ai.missedTargetId = missedId;
    ai.missMemory = missPause;
    ai.walkCooldown = breakWait;
}

void AiState::Write(std::string& out, int indent, const char* key) const
{
    const int inner = indent + 1;
    out += statefile::Indent(indent) + "(" + key + "\n";
    if (walkPath) {
        out += statefile::Indent(inner) + "(wPath\n";
        walkPath->Write(out, indent + 2);
        out += statefile::Indent(inner) + ")\n";
    }
    if (possession)
        statefile::AppendKey(out, inner, "poss",
                             statefile::Int(possession->enemyClasses) + ' ' +
                                 statefile::Int(possession->previousClasses) + ' ' +
                                 statefile::Float(possession->timeLeft, 2));
    statefile::AppendKey(out, inner, "state", statefile::Int(state));
    statefile::AppendKey(out, inner, "time", statefile::Float(time, 1));
    statefile::AppendKey(out, inner, "goTTT", statefile::Float(chaseTime, 1));
    statefile::AppendKey(out, inner, "timeAA", statefile::Float(idleTime, 1));
    // Written in base 36, unlike the numbers around it; Read takes it back through NextId, and the
    // two must change together.
    statefile::AppendKey(out, inner, "missT", statefile::Base36(missedId));
    statefile::AppendKey(out, inner, "actBAA", statefile::Float(attackPause, 1));
    statefile::AppendKey(out, inner, "breakW", statefile::Float(breakWait, 1));
    out += statefile::Indent(indent) + ")\n";
}

void AiState::Read(const ParconCursor& entry)
{
    const ParconNode* list = entry.List();
    if (!list) return;
    // Element 0 is the entry's own key, so the sub-lists start at 1.
    for (std::size_t i = 1; i < list->Count(); ++i) {
        const ParconNode* node = list->At(i);
        if (!node || !node->IsList()) continue;
        // Each sub-list gets its own cursor, so surplus values in one cannot shift the reading of
        // the next.
        ParconCursor key(node, 0);
        const std::string_view name = NameOf(node);
        if (name == "wPath") {
            walkPath = std::make_unique<WalkingPath>();
            walkPath->Read(key);
        } else if (name == "poss") {
            possession.reset();
            // Filled aside and assigned only once all three values are read: an error halfway
            // leaves no possession, not a partial one.
            Possession read;
            read.enemyClasses = static_cast<std::uint32_t>(key.NextInt());
            read.previousClasses = static_cast<std::uint32_t>(key.NextInt());
            read.timeLeft = key.NextFloat();
            possession = read;
        } else if (name == "state") {
            state = key.NextInt();
        } else if (name == "time") {
            time = key.NextFloat();
        } else if (name == "goTTT") {
            chaseTime = key.NextFloat();
        } else if (name == "timeAA") {
            idleTime = key.NextFloat();
        } else if (name == "actBAA") {
            attackPause = key.NextFloat();
        } else if (name == "breakW") {
            breakWait = key.NextFloat();
        } else if (name == "missT") {
            const std::int64_t value = statefile::NextId(key);
            // Checked while still 64 bits wide, since narrowing first would turn 2147483648 into a
            // negative id instead of an error.
            if (value < INT32_MIN || value > INT32_MAX) throw StateFormatError("missT out of range");
            missedId = static_cast<std::int32_t>(value);
        }
    }
}
