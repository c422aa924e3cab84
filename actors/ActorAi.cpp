/*
 * Drives an actor that acts by itself: it finds enemies, orders attacks, walks about and reacts to
 * noises, misses and possession. Update gathers frame time and hands it in larger portions to
 * Think, which looks for an enemy first and chooses a walk only if it ordered no attack.
 * TickTimers separately counts down miss memory, hologram pause, possession and heard noises. The
 * handlers share mode, idleTime and pause: they rewrite these to decide how long the next think
 * holds back. Actor's members at the end forward to the AI if there is one, and SetAi links the
 * two.
 */
#include "actors/ActorAi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "actors/Actor.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameFlowPort.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "scene/DefinitionFile.h"

namespace {

constexpr float kDefaultUpdateTime = 0.2f;
constexpr const char* kPossessionFx = "data\\fx_class\\hiTech\\poss\\poss_tech.fxstech";

// Gates only the random wandering of a walk area. Walking paths, heard noises and retreats do not
// consult it.
bool aiWalkingOn = true;

bool KeyIs(const ParconNode* node, const char* name)
{
    return node && node->IsList() && node->Name() && std::strcmp(node->Name(), name) == 0;
}

float FrameTime() { return static_cast<float>(actFrameTime); }

float Distance(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A think base of 0 or below (or not a number) would make the accumulator's remainder
// fmod(x, 0), a NaN that stops the AI for good: such a value keeps the default.
float SaneUpdateTime(float value) { return value > 0.0f ? value : kDefaultUpdateTime; }

} // namespace

std::uint32_t AiEnemyClassBit(const char* name)
{
    // The same rows as the game objects' type names; the hologram bit has no name.
    return GetTypeBit(name);
}

bool AiWalkingEnabled() { return aiWalkingOn; }
void SetAiWalkingEnabled(bool on) { aiWalkingOn = on; }

// ---------------------------------------------------------------- AiWalkArea

bool AiWalkArea::PickPoint(const Vector3& position, Location* location, std::uint32_t classBits, Vector3* out) const
{
    if (!location || !out) return false;
    // The lower bound is one grid cell, so a walkDistMax above the cell width never asks for a
    // step shorter than a cell.
    const float distance = RandomFloat(location->walkGrid.CellWidth(), walkDistMax);
    return location->walkGrid.RandomGroundPoint(out, position, position, distance, areaRadius,
                                                static_cast<std::int32_t>(classBits), nullptr);
}

bool AiWalkArea::Roll() const { return RandomFloat(0.0f, 1.0f) <= probability; }

// Keys that are absent keep their present values, so a second walkWherever list changes just what
// it names.
void AiWalkArea::Read(ParconCursor& cursor)
{
    while (cursor.HasNext()) {
        const ParconNode* node = cursor.NextNode();
        if (!node || !node->IsList() || !node->Name()) continue;
        ParconCursor sub(node, 0);
        const char* name = node->Name();
        if (std::strcmp(name, "areaRadius") == 0)
            areaRadius = sub.NextFloat();
        else if (std::strcmp(name, "walkDistMax") == 0)
            walkDistMax = sub.NextFloat();
        else if (std::strcmp(name, "breakTime") == 0)
            breakTime = sub.NextFloat();
        else if (std::strcmp(name, "probability") == 0)
            probability = sub.NextFloat();
    }
}

// ---------------------------------------------------------------- construction

ActorAi::ActorAi() { NewThinkInterval(); }

// The path editor holds a raw pointer to the path, so it must let go before the path dies with
// this AI.
ActorAi::~ActorAi()
{
    if (walkingPath && EditedWalkingPath() == walkingPath.get()) SetEditedWalkingPath(nullptr);
}

// The interval is one to five update times, drawn anew after each think so that actors do not
// think in step. With updateTime 0.2 it lies between 0.2 and 1.0 seconds.
void ActorAi::NewThinkInterval() { thinkInterval = RandomFloat(1.0f, 5.0f) * SaneUpdateTime(updateTime); }

bool ActorAi::OwnerFree() const { return owner && (owner->state == action::kIdle || owner->state == action::kBore); }

// ---------------------------------------------------------------- definition

bool ActorAi::Load(const char* file)
{
    const bool read = ReadDefinitionLists(file, true, "AI definition", [this](const ParconNode& list) {
        ParconCursor cursor(&list, 0);
        ReadKeyword(cursor);
    });
    Reset();
    return read;
}

bool ActorAi::ReadKeyword(ParconCursor& cursor)
{
    const ParconNode* list = cursor.List();
    const char* key = list ? list->Name() : nullptr;
    if (!key) return false;
    if (std::strcmp(key, "updateTime") == 0) {
        updateTime = SaneUpdateTime(cursor.NextFloat());
        // The interval in force was drawn from the old update time, so it has to be drawn again.
        NewThinkInterval();
    } else if (std::strcmp(key, "timeStopOutOfScreen") == 0) {
        timeStopOutOfScreen = cursor.NextFloat();
    } else if (std::strcmp(key, "updateOutOfScreen") == 0) {
        updateOutOfScreen = cursor.NextInt() != 0;
    } else if (std::strcmp(key, "timeLeaveTarget") == 0) {
        timeLeaveTarget = cursor.NextFloat();
    } else if (std::strcmp(key, "breakAfterAttack") == 0) {
        breakAfterAttack = cursor.NextFloat();
        pause = breakAfterAttack;
    } else if (std::strcmp(key, "breakAfterMiss") == 0) {
        breakAfterMiss = cursor.NextFloat();
    } else if (std::strcmp(key, "hearDist") == 0) {
        hearDist = cursor.NextFloat();
    } else if (std::strcmp(key, "enemy") == 0) {
        // Starting from zero makes the list replace the former mask instead of adding to it. An
        // empty list leaves 0, and Think then skips the search for enemies.
        enemyClasses = 0;
        while (cursor.HasNext()) {
            if (!cursor.NextIsLeaf()) {
                // A nested list is not a class name, but it still has to be consumed or the loop
                // would never advance.
                cursor.NextNode();
                continue;
            }
            enemyClasses |= AiEnemyClassBit(cursor.NextString());
        }
    } else if (std::strcmp(key, "walkWherever") == 0) {
        if (!walkArea) walkArea = std::make_unique<AiWalkArea>();
        walkArea->Read(cursor);
    } else {
        return false;
    }
    return true;
}

// Ends a possession through EndPossession rather than just dropping it, because the saved enemy
// mask must be restored and the layer and effect removed.
void ActorAi::Reset()
{
    if (possession) EndPossession();
    heardPoint.reset();
    accumulator = 0.0f;
    mode = kModeNormal;
}

// ---------------------------------------------------------------- per frame

void ActorAi::TickTimers(float frameTime)
{
    if (missedTargetId != 0) {
        missMemory -= frameTime;
        if (missMemory <= 0.0f) {
            missMemory = 0.0f;
            missedTargetId = 0;
        }
    }
    hologramPause = std::max(0.0f, hologramPause - frameTime);
    if (possession) {
        possession->timeLeft -= frameTime;
        if (possession->timeLeft <= 0.0f) EndPossession();
    }
    if (heardPoint) {
        heardPoint->delay -= frameTime;
        if (heardPoint->delay <= 0.0f) {
            // Copied out because the reset on the next line destroys the point it comes from.
            const Vector3 point = heardPoint->position;
            heardPoint.reset();
            WalkToward(point, std::nullopt);
            idleTime = 0.0f;
            pause = RandomFloat(0.7f, 2.0f);
        }
    }
}

void ActorAi::Update(float frameTime)
{
    // While a miss is remembered, AI time runs at double speed: thinks come sooner, and the idle
    // and cooldown times they advance grow twice as fast.
    if (missedTargetId != 0) frameTime *= 2.0f;
    accumulator += frameTime;
    if (!(accumulator >= thinkInterval)) return;
    const float t = accumulator;
    // Think receives whole multiples of the update time and the remainder stays for later. With
    // updateTime 0.2 and 0.5 gathered, Think gets 0.4 and 0.1 is kept, so no time is lost.
    accumulator = std::fmod(accumulator, SaneUpdateTime(updateTime));
    Think(t - accumulator);
    NewThinkInterval();
}

// Returns the nearest object whose type is in enemyClasses, or null if there is none or the owner
// has no location. The range is a cube, not a sphere: with hearDist 10, an object offset by 10 on
// all three axes is about 17.3 away and still counts.
GameObject* ActorAi::FindEnemy() const
{
    Location* location = owner ? owner->GetLocation() : nullptr;
    if (!location) return nullptr;
    const Vector3 centre = owner->Position();
    const Vector3 half(hearDist, hearDist, hearDist);
    const Vector3 low = centre - half, high = centre + half;
    const bool seesThrough = owner->resistHiTech;
    // An owner with resistHiTech ignores holograms altogether and also notices nearly invisible
    // objects. Others ignore holograms only while hologramPause runs, which CounterAttack starts.
    const bool skipHolograms = hologramPause > 0.0f || seesThrough;
    const std::uint32_t classes = enemyClasses;
    const GameObject* self = owner;
    // The sectors hold game objects only (they link themselves), so the casts below are static:
    // 200 AIs thinking in one frame ask about every object in their cubes.
    static std::vector<WorldObject*> found; // main thread only; kept to spare the allocations
    found.clear();
    location->QueryObjects(low, high, found, [=](WorldObject* w) {
        const auto* o = static_cast<const GameObject*>(w);
        if (o == self || (o->typeMask & classes) == 0) return false;
        const Vector3 p = o->Position();
        if (p.x < low.x || p.x > high.x || p.y < low.y || p.y > high.y || p.z < low.z || p.z > high.z) return false;
        if ((o->typeMask & kTypeHologram) && skipHolograms) return false;
        if (!seesThrough && (o->typeMask & kTypeObject3D) && static_cast<const Object3D*>(o)->IsNearlyInvisible())
            return false;
        return true;
    });
    GameObject* best = nullptr;
    float bestDistance = 0.0f;
    for (WorldObject* w : found) {
        auto* o = static_cast<GameObject*>(w);
        const float d = Distance(o->Position(), centre);
        // The strict comparison keeps the first of several equally distant objects.
        if (!best || d < bestDistance) {
            best = o;
            bestDistance = d;
        }
    }
    return best;
}

void ActorAi::OrderAttack(GameObject& target) { owner->AttackTarget(target, false); }

void ActorAi::Think(float elapsed)
{
    if (ports::GameFlow().CheatOn("ai off")) return;
    if (!owner || !owner->GetLocation() || owner->state == action::kDead) return;
    if (!(updateOutOfScreen || owner->hiddenTime <= timeStopOutOfScreen)) {
        // Reset sets the mode back to normal, so a hidden actor is sent idle once and not again at
        // every later think.
        if (mode != kModeNormal) {
            Reset();
            if (owner->state != action::kIdle) owner->GoIdle(0.2f, true);
        }
        return;
    }
    walkCooldown = std::max(0.0f, walkCooldown - elapsed);
    // During an attack no idle time builds up, so the pause set by AttackDone starts to count only
    // after the mode has changed, for example through Resume.
    if (mode == kModeAttack)
        idleTime = 0.0f;
    else
        idleTime += elapsed;
    // Thinking resumes at 70 percent of the pause, while IsReady demands all of it. With a pause
    // of 2 seconds, an enemy can be sought after 1.4, but IsReady stays false until idleTime
    // exceeds 2.
    if (!(OwnerFree() || (mode & kModeNormal)) || !(idleTime > 0.7f * pause)) return;

    bool attacked = false;
    if (enemyClasses != 0) {
        if (GameObject* enemy = FindEnemy()) {
            // The AI chose this target itself, so OnUnreachable must not treat it as a provoked
            // fight and retreat.
            provoked = false;
            OrderAttack(*enemy);
            attacked = true;
        }
    }
    if (attacked || walkCooldown > 0.0f || !OwnerFree()) return;
    const bool keep = (owner->state & action::kWalk) != 0;
    if (!walkingPath) {
        Vector3 point;
        if (walkArea && AiWalkingEnabled() &&
            walkArea->PickPoint(owner->Position(), owner->GetLocation(), owner->typeMask, &point)) {
            // The walking bit is added only if the walk began; OnOwnerIdle relies on it to tell an
            // arrival from other returns to idle.
            if (owner->WalkTo(point, 0.2f, keep)) mode |= kModeWalking;
        }
        return;
    }
    if (walkingPath->PointCount() == 0) {
        // The location editor may be building this very path: it is left to the editor.
        if (EditedWalkingPath() != walkingPath.get()) ClearWalkingPath();
        return;
    }
    if (WalkingPoint* next = walkingPath->NextPoint())
        if (owner->WalkTo(next->pos, 0.2f, keep)) mode |= kModeWalking;
}

// Closes a walk that Think started by setting the wait before the next one. The walking bit must
// be tested before mode is overwritten at the end.
void ActorAi::OnOwnerIdle()
{
    if ((mode & kModeWalking) && owner) {
        if (!walkingPath) {
            // With breakTime 4 the next stroll waits 2 to 6 seconds.
            if (walkArea && AiWalkingEnabled()) walkCooldown = RandomFloat(0.5f, 1.5f) * walkArea->breakTime;
        } else if (WalkingPoint* point = walkingPath->GetPoint(walkingPath->actPoint)) {
            // Turning, animation and waiting apply only within 3 units of the point. ReachPoint
            // below is called either way, so an owner stopped short goes on without a wait.
            if (Distance(owner->Position(), point->pos) <= 3.0f) {
                if (point->setDir) owner->SetTargetDirection(point->dir);
                if (point->anim && !point->anim->empty())
                    owner->PlayAnimation(point->anim->c_str(), 0.2f, -1.0f, 1.0f, 0, 0, -1, -1);
                walkCooldown = RandomFloat(point->waitMin, point->waitMax);
            }
            walkingPath->ReachPoint();
        }
    }
    heardPoint.reset();
    mode = kModeNormal;
}

// ---------------------------------------------------------------- pacing

float ActorAi::TakeAttackDelay()
{
    mode = kModeAttack;
    idleTime = 0.0f;
    pause = 0.0f;
    return RandomFloat(0.08f * breakAfterAttack, 0.2f * breakAfterAttack);
}

void ActorAi::AttackDone()
{
    mode = kModeAttack;
    idleTime = 0.0f;
    // With breakAfterAttack 2 the actor rests 1 to 1.8 seconds.
    pause = RandomFloat(0.5f * breakAfterAttack, 0.9f * breakAfterAttack);
}

bool ActorAi::IsReady(const GameObject* /*target*/) const { return idleTime > pause; }

void ActorAi::Resume()
{
    mode = kModeNormal;
    idleTime = 0.0f;
}

void ActorAi::OnMiss(std::int32_t objectId)
{
    missedTargetId = objectId;
    // The pause is cut to a fifth first because the memory below includes it. With a pause of 1
    // and breakAfterMiss 2, the pause becomes 0.2 and the miss is remembered for 2.2 to 3.2
    // seconds.
    pause *= 0.2f;
    missMemory = RandomFloat(0.75f * breakAfterMiss, 1.25f * breakAfterMiss) + pause + 0.5f;
}

void ActorAi::StartChase()
{
    mode = kModeChase;
    chaseTime = 0.0f;
}

// Adds the global frame time, so it must run once per frame of a chase. Only StartChase clears
// chaseTime; once timeLeaveTarget is passed, further steps send the owner idle again.
void ActorAi::ChaseStep()
{
    mode = kModeNormal;
    chaseTime += FrameTime();
    if (chaseTime > timeLeaveTarget) {
        if (owner) owner->GoIdle(0.2f, true);
        idleTime = 0.0f;
        pause = RandomFloat(0.0f, 0.4f * breakAfterAttack);
    }
}

void ActorAi::CounterAttack(GameObject* attacker)
{
    missedTargetId = 0;
    missMemory = 0.0f;
    if (!attacker || !owner) return;
    // Set before the order so that OnUnreachable already knows the fight was provoked if the
    // target cannot be reached.
    provoked = true;
    OrderAttack(*attacker);
    hologramPause = 5.0f;
}

void ActorAi::OnUnreachable(GameObject* target)
{
    if (!provoked || !owner || !target) return;
    const Vector3 from = owner->Position();
    Vector3 toward = target->Position() - from;
    const float length = std::sqrt(toward.x * toward.x + toward.y * toward.y + toward.z * toward.z);
    // Scales the offset to length one, skipping the division when both stand on the same spot.
    if (length > 0.000001f) toward = toward * (1.0f / length);
    WalkToward(from + toward, 100.0f);
    idleTime = 0.0f;
    pause = RandomFloat(1.5f, 2.5f);
    // Also holds back wandering and path walking, which Think would otherwise start once idle time
    // allows.
    walkCooldown = pause;
}

void ActorAi::OnOwnerDeath()
{
    if (owner) owner->StopStaticFx("poss");
}

// ---------------------------------------------------------------- noises, possession

void ActorAi::OnHeard(const Vector3& point, float slowness)
{
    // A dead owner stays down: going idle would stand the corpse up again.
    if (!owner || owner->IsDead() || !owner->IsLiving()) return;
    const float t = RandomFloat(0.2f, 1.0f) * slowness;
    owner->GoIdle(0.2f, true, true);
    idleTime = 0.0f;
    // The pause outlasts the reaction delay by at least half a second. With a delay of 1.0 and
    // breakAfterAttack 0.3, the second term is at most 1.2, so the pause is 1.5.
    pause = std::max(t + 0.5f, RandomFloat(2.4f, 4.0f) * breakAfterAttack);
    heardPoint = std::make_unique<AiHeardPoint>();
    heardPoint->position = point;
    heardPoint->delay = t;
}

// Looks for ground in the direction of the point, not for a way to the point itself. An explicit
// distance of 100 gives a search radius of 220; without one the walk area supplies both values,
// and lacking that the call fails.
bool ActorAi::WalkToward(const Vector3& point, std::optional<float> distance)
{
    if (!walkArea && !distance) return false;
    if (!owner || !owner->GetLocation() || !owner->IsLiving()) return false;
    const float radius = distance ? *distance * 2.2f : walkArea->areaRadius;
    const float walk = distance ? *distance : RandomFloat(0.85f, 1.15f) * walkArea->walkDistMax;
    const Vector3 from = owner->Position();
    Vector3 target;
    if (!owner->GetLocation()->walkGrid.RandomGroundPoint(&target, from, from, walk, radius,
                                                          static_cast<std::int32_t>(owner->typeMask), &point))
        return false;
    // The current action is interrupted only once a destination is found, so a failed search
    // leaves the owner undisturbed.
    owner->GoIdle(0.0f, true, true, true);
    if (!owner->WalkTo(target, 0.2f, false)) return false;
    mode = kModeRetreat;
    return true;
}

void ActorAi::Possess(float duration, std::uint32_t classes)
{
    // Ending the old possession first restores the real enemy mask. Otherwise the possessed mask
    // would be saved as the original and would outlive the effect.
    if (possession) EndPossession();
    possession = std::make_unique<AiPossession>();
    possession->savedEnemyClasses = enemyClasses;
    possession->timeLeft = duration;
    // With no classes given, the owner turns on its own class.
    enemyClasses = classes != 0 ? classes : (owner ? owner->GetClassBit() : 0);
    if (!owner) return;
    owner->GoIdle(0.2f, true);
    owner->AddLayer("poss", duration);
    owner->AddStaticFx(kPossessionFx, std::string("poss"), 0.0f, nullptr);
    owner->StartStaticFx(owner->GetBoxPoint(0.5f), owner->Position() + owner->direction);
}

void ActorAi::EndPossession()
{
    if (!possession) return;
    enemyClasses = possession->savedEnemyClasses;
    possession.reset();
    if (!owner) return;
    owner->RemoveLayer("poss");
    owner->StopStaticFx("poss");
}

// ---------------------------------------------------------------- walking path

WalkingPath* ActorAi::EditWalkingPath()
{
    if (!walkingPath) {
        walkingPath = std::make_unique<WalkingPath>();
        walkingPath->ai = this;
    }
    walkingPath->Reset();
    return walkingPath.get();
}

void ActorAi::ClearWalkingPath()
{
    if (!walkingPath) return;
    if (EditedWalkingPath() == walkingPath.get()) SetEditedWalkingPath(nullptr);
    walkingPath.reset();
}

Location* ActorAi::PathLocation() { return owner ? owner->GetLocation() : nullptr; }

std::int32_t ActorAi::ActorScriptId() { return owner ? owner->scriptId : 0; }

const char* ActorAi::WhyPathNotWalked()
{
    if (owner && owner->hasTalkTopics) return "it has something to say (a quest or a dialog) and stands still";
    return nullptr;
}

// ---------------------------------------------------------------- copies and state

void ActorAi::CopyFrom(const ActorAi& other)
{
    updateTime = SaneUpdateTime(other.updateTime);
    NewThinkInterval();
    breakAfterAttack = other.breakAfterAttack;
    pause = 0.0f;
    timeStopOutOfScreen = other.timeStopOutOfScreen;
    updateOutOfScreen = other.updateOutOfScreen;
    timeLeaveTarget = other.timeLeaveTarget;
    breakAfterMiss = other.breakAfterMiss;
    missMemory = 0.0f;
    hearDist = other.hearDist;
    enemyClasses = other.enemyClasses;
    walkArea.reset();
    if (other.walkArea) walkArea = std::make_unique<AiWalkArea>(*other.walkArea);
}

std::unique_ptr<ActorAi> ActorAi::Clone() const
{
    auto copy = std::make_unique<ActorAi>();
    copy->CopyFrom(*this);
    return copy;
}

void ActorAi::WriteState(std::string& out) const
{
    // Only the walking path is saved; without one no ai list is written at all.
    if (!walkingPath) return;
    out += " (ai\n";
    out += "  (walkingPath\n";
    walkingPath->Write(out, 3);
    out += "  )\n";
    out += " )\n";
}

void ActorAi::ReadState(ParconCursor& cursor)
{
    while (cursor.HasNext()) {
        const ParconNode* node = cursor.NextNode();
        if (!KeyIs(node, "walkingPath")) continue;
        if (!walkingPath) {
            walkingPath = std::make_unique<WalkingPath>();
            walkingPath->ai = this;
        }
        walkingPath->Read(ParconCursor(node, 0));
    }
}

// ---------------------------------------------------------------- Actor's AI members

void Actor::AiAttackDone()
{
    if (ai) ai->AttackDone();
}

// An actor without an AI attacks without delay, and IsAiReady below reports it as ready.
float Actor::GetAttackDelay() { return ai ? ai->TakeAttackDelay() : 0.0f; }

bool Actor::IsAiReady(const GameObject* target) const { return !ai || ai->IsReady(target); }

void Actor::AiResume()
{
    if (ai) ai->Resume();
}

void Actor::NotifyAiMiss(std::int32_t objectId)
{
    if (ai) ai->OnMiss(objectId);
}

// Takes ownership and sets the back pointer that the AI needs to act; passing null removes the AI.
void Actor::SetAi(std::unique_ptr<ActorAi> newAi)
{
    ai = std::move(newAi);
    if (ai) ai->owner = this;
}
