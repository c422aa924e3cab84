#include "game/save/SaveValueChecks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>

#include "actors/Actor.h"
#include "actors/Hero.h"
#include "actors/HiTech.h"
#include "actors/ItemClasses.h"
#include "actors/ItemState.h"
#include "actors/ItemVocabulary.h"
#include "game/save/GameState.h"
#include "game/save/LocationState.h"
#include "location/LocationGrid.h"
#include "objects/MovingObject.h"
#include "objects/ToDestroy.h"
#include "platform/PathResolver.h"
#include "scene/ObjectState.h"

namespace {

using Why = std::optional<std::string>;

// No location reaches further from its middle than the largest grid the location loader builds;
// a saved point beyond it, or one that is no number, was never where a game put anything.
constexpr float kFarthest = static_cast<float>(LocationGrid::kMaxGridSide) * LocationGrid::kMaxCellSize;

bool Reachable(const Vector3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::fabs(p.x) <= kFarthest &&
           std::fabs(p.y) <= kFarthest && std::fabs(p.z) <= kFarthest;
}

std::string Told(const Vector3& p)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", static_cast<double>(p.x), static_cast<double>(p.y),
                  static_cast<double>(p.z));
    return text;
}

std::string Told(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// "the object 2 (data\...\hero.hero)" for the messages.
std::string Named(const GameObjectState& record)
{
    return "the object " + statefile::Base36(record.id) +
           (record.definitionFile.empty() ? std::string() : " (" + record.definitionFile + ")");
}

std::string Quoted(const std::string& file) { return "\"" + file + "\""; }

bool Inside(const std::string& file) { return platform::IsInsideRoots(platform::ResolvePath(file)); }

// Every object and item of a save is made again from its definition: one that is missing, lies
// outside the game directory or, for an item, is of no item class (the text after its last
// ".") would come back as nothing, and the next save would lose it for good. Each file is looked
// at once per check.
class Definitions {
public:
    Why Unusable(const std::string& file, bool item)
    {
        const std::string key = (item ? "i:" : "o:") + file;
        auto found = seen_.find(key);
        if (found == seen_.end()) found = seen_.emplace(key, Look(file, item)).first;
        return found->second;
    }

private:
    static Why Look(const std::string& file, bool item)
    {
        if (!Inside(file)) return std::string("lies outside the game directory");
        const std::size_t dot = file.find_last_of('.');
        if (item && !IsItemClassName(dot == std::string::npos ? std::string() : file.substr(dot + 1)))
            return std::string("is of no item class");
        std::string native;
        if (!platform::ResolveExisting(file, native)) return std::string("is missing");
        return std::nullopt;
    }

    std::map<std::string, Why> seen_;
};

Why UnreachableInItem(const ItemParams& params)
{
    if (params.quantity < 0) return "a count of " + std::to_string(params.quantity);
    if (params.value < 0) return "the price " + std::to_string(params.value);
    if ((params.kindFlags & ItemParams::kHiTechBit) &&
        (params.hiTechMaxUsages < 1 || params.hiTechMaxUsages > HiTech::kMaxLevel || params.hiTechUsagesLeft < 0 ||
         params.hiTechUsagesLeft > params.hiTechMaxUsages))
        return "the charges " + std::to_string(params.hiTechUsagesLeft) + " of " +
               std::to_string(params.hiTechMaxUsages);
    // Wear takes an armour's durability below 0, and definitions give any damage: only numbers.
    for (const float value : {params.maxDurability, params.durability, params.damageMin, params.damageMax})
        if (!std::isfinite(value)) return "the durability or damage " + Told(value);
    return std::nullopt;
}

// An item made again from a record of its definition and values (one an actor carries, one a
// destroyable leaves when it dies): "the item "...", whose definition is missing".
Why UnreachableInItemRecord(const ItemRecord& record, Definitions& definitions)
{
    const std::string item = "the item " + Quoted(record.file);
    if (auto why = definitions.Unusable(record.file, true)) return item + ", whose definition " + *why;
    if (auto why = UnreachableInItem(record.params)) return item + " with " + *why;
    return std::nullopt;
}

// The most life an actor's record allows: its own maximum, raised by the life its equipped items
// give; a hero's grows with his endurance, and any characteristic may be swapped into it, so his
// is counted with the highest of them, raised by the items too.
float MostLife(const ActorState& actor)
{
    float life = 0.0f;
    std::int32_t raised[characteristic::kCount];
    std::copy(std::begin(actor.points), std::end(actor.points), raised);
    for (const auto& part : actor.attItems) {
        if (!part || part->params.propertyValue <= 0) continue;
        const std::int32_t index = part->params.propertyIndex, value = part->params.propertyValue;
        if (index == itemprop::kLife) life += static_cast<float>(value);
        for (int i = 0; i < characteristic::kCount; ++i)
            if (index == itemprop::kAll || index == i)
                raised[i] =
                    static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{raised[i]} + value, INT32_MAX));
    }
    const auto* hero = dynamic_cast<const HeroState*>(&actor);
    if (!hero || (hero->flags & HeroState::kHeroFlag) == 0) return actor.maxHp + life;
    std::int32_t strongest[characteristic::kCount];
    std::fill(std::begin(strongest), std::end(strongest), *std::max_element(std::begin(raised), std::end(raised)));
    return std::max(actor.maxHp, HeroHpFormula(strongest, HeroLevelOfExperience(hero->experience))) + life;
}

Why UnreachableInLife(const GameObjectState& record)
{
    const auto* destroyable = dynamic_cast<const ToDestroyState*>(&record);
    if (!destroyable) return std::nullopt;
    const float hp = destroyable->hp, maxHp = destroyable->maxHp;
    if (!std::isfinite(hp) || !std::isfinite(maxHp)) return Named(record) + " has a life that is not a number";
    if (hp < 0.0f || maxHp < 0.0f) return Named(record) + " has the life " + Told(hp) + " of " + Told(maxHp);
    const auto* actor = dynamic_cast<const ActorState*>(&record);
    const float most = actor && (actor->flags & ActorState::kActorFlag) ? MostLife(*actor) : maxHp;
    // Saves written before lives were kept whole held a tenth: a life at its maximum may read a
    // twentieth above it there.
    if (hp > most + 0.05f + most * 1e-6f)
        return Named(record) + " has the life " + Told(hp) + ", above its maximum " + Told(most);
    return std::nullopt;
}

Why UnreachableInActor(const GameObjectState& record, Definitions& definitions)
{
    const auto* actor = dynamic_cast<const ActorState*>(&record);
    if (!actor || (actor->flags & ActorState::kActorFlag) == 0) return std::nullopt;
    for (const std::int32_t points : actor->points)
        if (points > kMaxCharacteristic || points < -kMaxCharacteristic)
            return Named(record) + " has " + std::to_string(points) + " characteristic points";
    if (!std::isfinite(actor->energy) || !std::isfinite(actor->baseEnergy))
        return Named(record) + " has an energy that is not a number";
    if (actor->battery < 0) return Named(record) + " has " + std::to_string(actor->battery) + " batteries";
    const auto* hero = dynamic_cast<const HeroState*>(&record);
    if (hero && (hero->flags & HeroState::kHeroFlag) != 0 && (hero->experience < 0 || hero->freePoints < 0))
        return Named(record) + " has the experience " + std::to_string(hero->experience) + " and " +
               std::to_string(hero->freePoints) + " free points";
    for (const auto* list : {&actor->attItems, &actor->invItems})
        for (const auto& part : *list)
            if (part)
                if (auto why = UnreachableInItemRecord(*part, definitions)) return Named(record) + " carries " + *why;
    return std::nullopt;
}

Why UnreachableInObject(const GameObjectState& record, Definitions& definitions)
{
    // Every object is made again from its definition, which lies inside the game directory as
    // every other file a save names.
    if (!record.definitionFile.empty())
        if (auto why = definitions.Unusable(record.definitionFile, false))
            return "the definition of " + Named(record) + " " + *why;
    if (const auto* placed = dynamic_cast<const Object3DState*>(&record); placed && !Reachable(placed->position))
        return Named(record) + " stands at " + Told(placed->position);
    if (const auto* moving = dynamic_cast<const MovingObjectState*>(&record); moving && !Reachable(moving->destination))
        return Named(record) + " walks to " + Told(moving->destination);
    if (auto why = UnreachableInLife(record)) return why;
    if (const auto* destroyable = dynamic_cast<const ToDestroyState*>(&record))
        if (const auto* item = dynamic_cast<const ItemRecord*>(destroyable->onDieItem.get()))
            if (auto why = UnreachableInItemRecord(*item, definitions)) return Named(record) + " leaves " + *why;
    if (const auto* lying = dynamic_cast<const ItemState*>(&record))
        if (auto why = UnreachableInItem(lying->params)) return Named(record) + " has " + *why;
    return UnreachableInActor(record, definitions);
}

// The camera follows an actor (the hero) or nothing; following a thing, or an object that is not
// there, loads a game without a hero.
Why UnreachableInCamera(const LocationState& location)
{
    if (!Reachable(location.cameraPosition) || !std::isfinite(location.cameraDirection.x) ||
        !std::isfinite(location.cameraDirection.y) || !std::isfinite(location.cameraDirection.z))
        return "the camera stands at " + Told(location.cameraPosition) + " looking along " +
               Told(location.cameraDirection);
    if (location.traceObj == 0) return std::nullopt;
    const GameObjectState* traced = location.FindDynamicState(location.traceObj);
    if (!traced)
        return "the camera follows the object " + statefile::Base36(location.traceObj) +
               ", which no record of the location holds";
    const auto* actor = dynamic_cast<const ActorState*>(traced);
    if (!actor || (actor->flags & ActorState::kActorFlag) == 0)
        return "the camera follows " + Named(*traced) + ", which is not an actor";
    // A game is saved only while the actor the camera follows lives: with life left, of a
    // maximum above 0.
    if (!(actor->hp > 0.0f) || !(actor->maxHp > 0.0f))
        return "the camera follows " + Named(*traced) + ", which has no life left";
    return std::nullopt;
}

Why UnreachableInLocation(const LocationState& location, Definitions& definitions)
{
    const std::string where = " in " + location.name;
    if (!location.repeatedIds.empty())
        return "two records have the id " + statefile::Base36(location.repeatedIds.front()) + where;
    for (const auto& record : location.DynamicRecords())
        if (record)
            if (auto why = UnreachableInObject(*record, definitions)) return *why + where;
    if (auto why = UnreachableInCamera(location)) return *why + where;
    return std::nullopt;
}

// The lists of the game beside its locations (whose paths the load checks as every location's):
// the definitions they name lie inside the game directory, the kept enemies' values are numbers
// (their factors come from the enemies' definitions, which may make them anything else).
Why UnreachableInLists(const GameState& state)
{
    for (const auto& enemy : state.enemyProps) {
        if (!enemy) continue;
        if (!Inside(enemy->file)) return "the kept enemy " + Quoted(enemy->file) + " lies outside the game directory";
        for (const float value :
             {enemy->hp, enemy->damageMin, enemy->damageMax, enemy->fight, enemy->energyDamageFactor})
            if (!std::isfinite(value)) return "the kept enemy " + Quoted(enemy->file) + " has the value " + Told(value);
    }
    for (const QuestState& quest : state.Quests())
        if (!Inside(quest.name)) return "the quest " + Quoted(quest.name) + " lies outside the game directory";
    for (const DialogState& dialog : state.Dialogs())
        if (!Inside(dialog.name)) return "the dialog " + Quoted(dialog.name) + " lies outside the game directory";
    for (const auto* portal : {&state.portal0, &state.portal1})
        if (*portal && (*portal)->Position() && !Reachable(*(*portal)->Position()))
            return "the portal stands at " + Told(*(*portal)->Position());
    return std::nullopt;
}

} // namespace

std::optional<std::string> UnreachableInLocation(const LocationState& location)
{
    Definitions definitions;
    return UnreachableInLocation(location, definitions);
}

std::optional<std::string> UnreachableInState(const GameState& state)
{
    // The location gone to holds the hero: the actor its camera follows.
    const std::string target = state.LocationToGoTo();
    if (const LocationState* there = target.empty() ? nullptr : state.FindLocation(target.c_str());
        there && there->traceObj == 0)
        return "it holds a game without a hero (the camera in " + target + " follows nobody)";
    Definitions definitions;
    for (const auto& location : state.Locations())
        if (location)
            if (auto why = UnreachableInLocation(*location, definitions)) return why;
    return UnreachableInLists(state);
}
