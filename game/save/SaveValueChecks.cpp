#include "game/save/SaveValueChecks.h"

#include <cmath>

#include "actors/Actor.h"
#include "actors/Hero.h"
#include "game/save/GameState.h"
#include "game/save/LocationState.h"
#include "objects/ToDestroy.h"
#include "platform/PathResolver.h"
#include "scene/ObjectState.h"

namespace {

// "the object 2 of data\...\hero.hero" for the messages.
std::string Named(const GameObjectState& record)
{
    return "the object " + statefile::Base36(record.id) +
           (record.definitionFile.empty() ? std::string() : " (" + record.definitionFile + ")");
}

std::optional<std::string> UnreachableInLife(const GameObjectState& record)
{
    const auto* destroyable = dynamic_cast<const ToDestroyState*>(&record);
    if (!destroyable) return std::nullopt;
    if (!std::isfinite(destroyable->hp) || !std::isfinite(destroyable->maxHp))
        return Named(record) + " has a life that is not a number";
    return std::nullopt;
}

std::optional<std::string> UnreachableInActor(const GameObjectState& record)
{
    const auto* actor = dynamic_cast<const ActorState*>(&record);
    if (!actor || (actor->flags & ActorState::kActorFlag) == 0) return std::nullopt;
    for (const std::int32_t points : actor->points)
        if (points > kMaxCharacteristic || points < -kMaxCharacteristic)
            return Named(record) + " has " + std::to_string(points) + " characteristic points";
    if (!std::isfinite(actor->energy) || !std::isfinite(actor->baseEnergy))
        return Named(record) + " has an energy that is not a number";
    const auto* hero = dynamic_cast<const HeroState*>(&record);
    if (hero && (hero->flags & HeroState::kHeroFlag) != 0 && (hero->experience < 0 || hero->freePoints < 0))
        return Named(record) + " has the experience " + std::to_string(hero->experience) + " and " +
               std::to_string(hero->freePoints) + " free points";
    return std::nullopt;
}

} // namespace

std::optional<std::string> UnreachableInLocation(const LocationState& location)
{
    const std::string where = " in " + location.name;
    if (!location.repeatedIds.empty())
        return "two records have the id " + statefile::Base36(location.repeatedIds.front()) + where;
    // The camera follows an actor (the hero) or nothing; following a thing, or an object that
    // is not there, loads a game without a hero.
    if (location.traceObj != 0) {
        const GameObjectState* traced = location.FindDynamicState(location.traceObj);
        if (!traced) return "the camera follows an object that is not there" + where;
        const auto* actor = dynamic_cast<const ActorState*>(traced);
        if (!actor || (actor->flags & ActorState::kActorFlag) == 0)
            return "the camera follows " + Named(*traced) + ", which is not an actor" + where;
        // A game is saved only while the actor the camera follows lives: with life left, of a
        // maximum above 0 (a life that is no number reads as 0).
        if (!(actor->hp > 0.0f) || !(actor->maxHp > 0.0f))
            return "the camera follows " + Named(*traced) + ", which has no life left" + where;
    }
    for (const auto& record : location.DynamicRecords()) {
        if (!record) continue;
        // Every object is made again from its definition, which lies inside the game directory
        // as every other file a save names.
        if (!record->definitionFile.empty() && !platform::IsInsideRoots(platform::ResolvePath(record->definitionFile)))
            return "the definition \"" + record->definitionFile + "\" lies outside the game directory";
        if (auto why = UnreachableInLife(*record)) return *why + where;
        if (auto why = UnreachableInActor(*record)) return *why + where;
    }
    return std::nullopt;
}

std::optional<std::string> UnreachableInState(const GameState& state)
{
    for (const auto& location : state.Locations())
        if (location)
            if (auto why = UnreachableInLocation(*location)) return why;
    return std::nullopt;
}
