/*
 * Carries out the engine's requests on actors, items and mines, which arrive as general scene
 * objects. The constructor registers script methods and object makers; after that the class keeps
 * no state of its own, and each request finds the concrete type again and forwards to it. An
 * object of the wrong type is no error: the request does nothing or answers false, null, zero or
 * an empty string. Callers get the hero from Hero() and hand it back to the other hero methods,
 * which accept any actor except for UseHeroHiTech, which needs a real Hero.
 */
#include "actors/ActorsSubsystem.h"

#include "actors/Actor.h"
#include "actors/ActorAi.h"
#include "actors/Chest.h"
#include "actors/Enemy.h"
#include "actors/Hero.h"
#include "actors/HiTech.h"
#include "actors/Hologram.h"
#include "actors/Item.h"
#include "actors/ItemClasses.h"
#include "actors/ItemState.h"
#include "actors/Mine.h"
#include "actors/Npc.h"
#include "actors/RandomItem.h"
#include "location/Location.h"
#include "objects/GameObjectFactory.h"

namespace {

std::unique_ptr<GameObject> MakeActor() { return std::make_unique<Actor>(); }
std::unique_ptr<GameObject> MakeChest() { return std::make_unique<Chest>(); }
std::unique_ptr<GameObject> MakeMine() { return std::make_unique<Mine>(); }
std::unique_ptr<GameObject> MakeNpc() { return std::make_unique<Npc>(); }

} // namespace

ActorsSubsystem::ActorsSubsystem()
{
    Actor::InstallScriptMethods();
    Hologram::InstallScriptMethods();
    InstallItemClasses();
    SetGameObjectMaker("actor", MakeActor);
    Chest::InstallScriptMethods();
    Mine::InstallScriptMethods();
    SetGameObjectMaker("chest", MakeChest);
    SetGameObjectMaker("mine", MakeMine);
    Hero::Install();
    Enemy::Install();
    Npc::InstallScriptMethods();
    SetGameObjectMaker("npc", MakeNpc);
}

// The cast to GameObject gives null for a null or foreign object, so callers need no check of
// their own. The class bit then decides and the static_cast trusts it, so the bit must be set on
// nothing but Actor and classes derived from it.
Actor* ActorsSubsystem::AsActor(WorldObject* object)
{
    auto* o = dynamic_cast<GameObject*>(object);
    return o && (o->typeMask & Actor::kClassBit) ? static_cast<Actor*>(o) : nullptr;
}

bool ActorsSubsystem::IsActor(Object* object) { return AsActor(object) != nullptr; }

// The run flag has no effect here: the actor's WalkTo gets false whatever the caller passes.
void ActorsSubsystem::WalkTo(Object* object, const Vector3& position, float value, bool /*run*/)
{
    if (Actor* actor = AsActor(object)) actor->WalkTo(position, value, false);
}

// Whatever actor the camera follows counts as the hero; its class is not compared with Hero. The
// result is null when the camera target is missing or is no actor.
WorldObject* ActorsSubsystem::Hero(Location& location) { return AsActor(location.CameraTargetActor()); }

bool ActorsSubsystem::WalkHeroTo(WorldObject* hero, const Vector3& point)
{
    Actor* actor = AsActor(hero);
    // A dead hero is refused before any walk is started. The last argument tells whether the walk
    // bit is already set; kMove does not count here, though HeroIsWalking accepts either bit.
    return actor && !actor->IsDead() && actor->WalkTo(point, 0.15f, (actor->state & action::kWalk) != 0);
}

void ActorsSubsystem::TurnHeroTo(WorldObject* hero, const Vector3& point)
{
    if (Actor* actor = AsActor(hero)) actor->TurnToPoint(point);
}

void ActorsSubsystem::HeroGoIdle(WorldObject* hero)
{
    if (Actor* actor = AsActor(hero)) actor->GoIdle(0.2f, true);
}

bool ActorsSubsystem::HeroIsWalking(WorldObject* hero)
{
    Actor* actor = AsActor(hero);
    return actor && (actor->state & (action::kWalk | action::kMove)) != 0;
}

bool ActorsSubsystem::HeroIsDead(WorldObject* hero)
{
    Actor* actor = AsActor(hero);
    return actor && actor->IsDead();
}

float ActorsSubsystem::HeroSpeed(WorldObject* hero)
{
    Actor* actor = AsActor(hero);
    return actor ? actor->movingSpeed : 0.0f;
}

Vector3 ActorsSubsystem::HeroPosition(WorldObject* hero)
{
    Actor* actor = AsActor(hero);
    return actor ? actor->Position() : Vector3();
}

WalkingPath* ActorsSubsystem::WalkingPathOf(WorldObject& object)
{
    Actor* actor = AsActor(&object);
    // Null also for an actor that has no AI, since the path belongs to the AI.
    return actor && actor->ai ? actor->ai->GetWalkingPath() : nullptr;
}

void ActorsSubsystem::SetAlternateGait(WorldObject& object, bool on)
{
    Actor* actor = AsActor(&object);
    // SwitchRunWalk must run once per change of the flag, so a caller may repeat the same value,
    // for instance each frame while a key is down, without switching the gait back and forth.
    if (!actor || actor->runKeyHeld == on) return;
    actor->runKeyHeld = on;
    actor->SwitchRunWalk();
}

namespace {

Item* AsItem(WorldObject& object)
{
    auto* o = dynamic_cast<GameObject*>(&object);
    return o && (o->typeMask & Item::kClassBit) ? dynamic_cast<Item*>(o) : nullptr;
}

} // namespace

bool ActorsSubsystem::ItemLabelRect(WorldObject& object, int rect[4])
{
    const Item* item = AsItem(object);
    // A zero in the third number means there is no label to report; the caller's rect is then left
    // unwritten.
    if (!item || item->labelRect[2] == 0) return false;
    for (int i = 0; i < 4; ++i) rect[i] = item->labelRect[i];
    return true;
}

std::string ActorsSubsystem::ItemInfoText(WorldObject& object)
{
    const Item* item = AsItem(object);
    return item ? item->NameWithQuantity() : std::string();
}

void ActorsSubsystem::HeroTakeItem(WorldObject* hero, WorldObject& object, bool shift)
{
    Actor* actor = AsActor(hero);
    Item* item = AsItem(object);
    if (actor && item) actor->ApproachAndTake(*item, shift);
}

// Returns true when a selected hi-tech item was started or stopped, and false when the object is
// no Hero or has nothing selected.
bool ActorsSubsystem::UseHeroHiTech(WorldObject* heroObject, const Vector3& point, bool groundPicked,
                                    WorldObject* target)
{
    auto* o = dynamic_cast<GameObject*>(heroObject);
    // The leading colons are needed because the member function Hero hides the class of that name
    // inside this class.
    if (!o || !(o->typeMask & ::Hero::kClassBit)) return false;
    auto* hero = dynamic_cast<::Hero*>(o);
    HiTech* item = hero ? hero->selectedHiTech : nullptr;
    if (!item) return false;
    // An idle ability starts. A running one is stopped if it stops on reuse, and otherwise started
    // again with the new point and target. A target that is not an Object3D is passed on as null.
    if (item->IsAbilityIdle() || !item->StopsOnReuse())
        hero->StartHiTech(*item, point, groundPicked, dynamic_cast<Object3D*>(target));
    else
        item->StopAbility(true);
    return true;
}

// The port's two spreads are the roll's forceAt and special scale.
bool ActorsSubsystem::ApplyRandomItemParams(GameObject& object, float level, float levelFactor, float spreadA,
                                            float spreadB)
{
    if ((object.typeMask & Item::kClassBit) == 0) return false;
    auto* item = dynamic_cast<Item*>(&object);
    return item && RandomItems().ApplyToObject(*item, level, levelFactor, spreadA, spreadB);
}

// On success the new item replaces whatever the caller's pointer owned; on failure that pointer is
// left untouched.
bool ActorsSubsystem::GenerateItem(float level, Location* location, float levelFactor, float spreadA, float spreadB,
                                   std::unique_ptr<GameObject>& item)
{
    std::unique_ptr<Item> made = RandomItems().GenerateItem(level, location, levelFactor, 0, nullptr, spreadA, spreadB);
    if (!made) return false;
    // Ownership moves from the Item pointer to the GameObject pointer without a copy.
    item.reset(made.release());
    return true;
}

void ActorsSubsystem::AiAttacked(GameObject& object, int targetId)
{
    if (Actor* actor = AsActor(&object)) actor->NotifyAiMiss(targetId);
}

// Damage comes before hearing, so an actor removed by the damage hears nothing. With a damage of
// exactly 0 the whole damage step is skipped and the AI just hears the point.
void ActorsSubsystem::AlertActor(WorldObject& object, const Vector3& point, float hearing, float damage)
{
    Actor* actor = AsActor(&object);
    if (!actor) return;
    if (damage != 0.0f) {
        // A death script may remove the actor: it is looked up again by its id afterwards.
        Location* location = actor->GetLocation();
        // The registry and the id are both read before the damage, because the actor pointer may
        // no longer be valid afterwards.
        LocationObjects* registry = location ? location->objects.get() : nullptr;
        const std::int32_t id = actor->scriptId;
        actor->TakeDamage(damage);
        // Find may return null, which AsActor passes through. An actor without a location has no
        // registry to ask, so its old pointer stays in use.
        if (registry) actor = AsActor(registry->Find(id, Actor::kClassBit));
        if (!actor) return;
    }
    if (actor->ai) actor->ai->OnHeard(point, hearing);
}

bool ActorsSubsystem::NewHologram(std::unique_ptr<HologramBase>& hologram)
{
    hologram = std::make_unique<Hologram>();
    return true;
}

bool ActorsSubsystem::NewDropItemRecord(std::uint32_t typeBits, std::unique_ptr<DropItemRecord>& record)
{
    record = std::make_unique<ItemRecord>(typeBits);
    return true;
}

bool ActorsSubsystem::DropItem(std::unique_ptr<GameObject>& item, const Vector3& from, float throwValue, int mode,
                               const Vector3* toward)
{
    // The item goes on by reference, so DropItemObject decides whether ownership leaves the
    // caller.
    return DropItemObject(item, from, throwValue, mode, toward);
}

bool ActorsSubsystem::ScaleMineDamage(GameObject& mine, float level)
{
    // No class bit is tested here; the dynamic_cast alone tells a mine from other objects, and the
    // answer is false for those.
    auto* m = dynamic_cast<Mine*>(&mine);
    return m && m->ScaleDamage(level);
}
