/*
 * Runs a character from definition file to per-frame behaviour. ReadKeyword fills the fields,
 * AfterLoad derives the maxima and fills life and energy from them, and CopyFrom makes further
 * actors from a loaded one. Update then refreshes dirty statistics, lets the AI and the command
 * queue give orders, and advances whatever the bits of the shared state word call for. An order
 * that needs walking first stores a go target and starts the walk; later frames compare the
 * distance to that target and attack, take, talk, teleport or call a script. GoIdle is the common
 * way back from a finished or failed action.
 */
#include "actors/Actor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <strings.h>

#include "actors/ItemLink.h"
#include "core/engine/Console.h"
#include "core/engine/FrameTiming.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "fx/FxCache.h"
#include "fx/FxList.h"
#include "location/AreaPosition.h"
#include "location/GroundType.h"
#include "location/Location.h"
#include "location/WalkArea.h"
#include "models/AnimEvent.h"
#include "models/Cal3DCoreModel.h"
#include "models/Cal3DModel.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "scene/BaseObject.h"
#include "scene/Teleport.h"

namespace {

float Dt() { return static_cast<float>(actFrameTime); }

// The visible object of that id in the actor's location (null when gone or without a location).
GameObject* FindInLocation(const Actor& actor, std::int32_t id)
{
    // Go targets keep ids instead of pointers, so an object that vanished between two frames comes
    // back as null here and is never followed through a stale pointer.
    Location* location = actor.GetLocation();
    auto* objects = location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
    return objects ? objects->Find(id, true, 0) : nullptr;
}

// Height is ignored: from (0, 0, 0) to (3, 50, 4) the answer is 5. Callers that care about
// different floors compare y themselves.
float HorizontalDistance(const Vector3& a, const Vector3& b)
{
    const float x = b.x - a.x, z = b.z - a.z;
    return std::sqrt(x * x + z * z);
}

bool KeyIs(const ParconCursor& record, const char* key)
{
    const char* name = record.List() ? record.List()->Name() : nullptr;
    return name && std::strcmp(name, key) == 0;
}

} // namespace

int EnergyKindIndexOfName(const char* name)
{
    // 4 lies outside the three resistance slots, so the "resist" keyword still reads its value but
    // stores nothing for an unknown kind.
    if (!name) return 4;
    if (strcasecmp(name, "en1") == 0) return 0;
    if (strcasecmp(name, "en2") == 0) return 1;
    if (strcasecmp(name, "en3") == 0) return 2;
    return 4;
}

int CharacteristicIndexOfName(const char* name)
{
    static const char* const kNames[characteristic::kCount] = {"STRENGTH", "DEXTERITY", "KNOWLEDGE", "ENDURANCE"};
    if (!name) return -1;
    for (int i = 0; i < characteristic::kCount; ++i)
        if (std::strcmp(name, kNames[i]) == 0) return i;
    return -1;
}

int ClampedThousandths(float value)
{
    // Multiplied in float: 0.9f times 1000 in double is 899.99997, which truncates to 899.
    const double v = static_cast<double>(value * 1000.0f);
    // NaN has to go first: both comparisons below are false for it, and converting it to int is
    // undefined.
    if (std::isnan(v)) return 0;
    // 3000000.0 becomes 3e9 thousandths, above the int maximum of 2147483647, and is held there.
    // Values within range are cut toward zero, so -1.2345 gives -1234.
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

float ReadThousandthsRange(ParconCursor& record)
{
    const float a = record.NextFloat();
    // A single value is returned exactly as read, without rounding to thousandths. A pair such as
    // 0.5 and 1.5 draws an integer between 500 and 1500, so the result moves in steps of 0.001.
    if (!record.HasNext()) return a;
    const float b = record.NextFloat();
    return static_cast<float>(RandomInt(ClampedThousandths(a), ClampedThousandths(b))) / 1000.0f;
}

// ---------------------------------------------------------------- item chucks

const ItemChuckEntry* ItemChuck::Find(const char* name) const
{
    if (!name) return nullptr;
    for (const ItemChuckEntry& e : entries)
        if (strcasecmp(e.name.c_str(), name) == 0) return &e;
    return nullptr;
}

void ItemChuck::AddEntry(ItemChuckEntry entry)
{
    // Removing the old entry before searching keeps names unique and means the insert position is
    // computed on the final contents; erasing afterwards would invalidate it.
    entries.erase(
        std::remove_if(entries.begin(), entries.end(),
                       [&](const ItemChuckEntry& e) { return strcasecmp(e.name.c_str(), entry.name.c_str()) == 0; }),
        entries.end());
    // The comparison must ignore case exactly as the removal above does, or the order and the
    // uniqueness rule would disagree.
    auto at =
        std::lower_bound(entries.begin(), entries.end(), entry, [](const ItemChuckEntry& a, const ItemChuckEntry& b) {
            return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
        });
    entries.insert(at, std::move(entry));
}

// Bone pointers belong to one model, so a copy cannot reuse them. The stored names are looked up
// again in the new model and kept in the copy, which can therefore be bound again itself.
std::unique_ptr<ItemChuck> ItemChuck::Bind(const Cal3DModel* model) const
{
    if (!model) return nullptr;
    auto copy = std::make_unique<ItemChuck>();
    copy->itemType = itemType;
    copy->mainBoneName = mainBoneName;
    copy->mainBone = mainBoneName.empty() ? nullptr : model->FindBone(mainBoneName.c_str());
    for (const ItemChuckEntry& e : entries) {
        ItemChuckEntry bound = e;
        bound.bone = model->FindBone(e.boneName.c_str());
        // Appending in source order keeps the entries sorted without another search.
        copy->entries.push_back(std::move(bound));
    }
    return copy;
}

// ---------------------------------------------------------------- life cycle

Actor::Actor()
{
    // The bit is added to those the base constructors set. Code such as WalkToObject tests it
    // before casting an object to Actor without a runtime check.
    typeMask |= kClassBit;
    state = action::kIdle;
    maxHolograms = 5;
    hp = 100.0f;
    maxHp = 100.0f;
}

Actor::~Actor()
{
    // The models hung for equipped items are borrowed from the items: they come off the actor
    // before any item goes.
    StopTrail();
    TakeDownEquipment();
    FinishFxList(attackFx);
}

void Actor::TakeDownEquipment()
{
    // The hung models come off while the entries that list them still exist. Clearing the entries
    // then deletes the items they own; a standard weapon survives because its entry owns nothing.
    // The weapon pointer is not reset here, so Free clears it before calling.
    for (auto& entry : equipment) itemlink::TakeDownModels(*this, entry->attachedModels);
    equipment.clear();
}

std::unique_ptr<WorldObject> Actor::Clone() const
{
    // This creates a plain Actor, so a derived class needs its own Clone to keep its type and its
    // extra fields.
    auto copy = std::make_unique<Actor>();
    copy->CopyFrom(*this);
    return copy;
}

void Actor::CopyFrom(const WorldObject& other)
{
    MovingObject::CopyFrom(other);
    // A source that is not an Actor contributes only its MovingObject part, and the actor fields
    // keep their values.
    if (const auto* o = dynamic_cast<const Actor*>(&other)) CopyActorPart(*o);
}

void Actor::CopyActorPart(const Actor& o)
{
    // The chucks are bound to this actor's own model, so the base part must be copied first. They
    // are appended in the source's sorted order, which FindItemChuck relies on; that order holds
    // when the list starts empty, as it does in Clone.
    if (model)
        for (const auto& chuck : o.itemChucks)
            if (auto bound = chuck->Bind(model.get())) itemChucks.push_back(std::move(bound));
    walkSpeed = o.walkSpeed;
    runSpeed = o.runSpeed;
    hp = o.hp;
    maxHp = o.maxHp;
    damageMin = o.damageMin;
    damageMax = o.damageMax;
    attackSpeed = o.attackSpeed;
    armour = o.armour;
    fightSkill = o.fightSkill;
    // The counter restarts from the full allowance, so a copy of an actor that has already used up
    // some of its hits begins with all of them.
    hitsWithoutStagger = hitsLeftBeforeStagger = o.hitsWithoutStagger;
    for (int i = 0; i < 3; ++i) {
        resistances[i] = o.resistances[i];
        baseResistances[i] = o.baseResistances[i];
    }
    boss = o.boss;
    resistHiTech = o.resistHiTech;
    if (o.standardWeapon) {
        std::unique_ptr<WorldObject> clone = o.standardWeapon->Clone();
        if (auto* w = dynamic_cast<GameObject*>(clone.get())) {
            // Ownership is released only once the cast has succeeded; otherwise the clone is
            // deleted at the end of the block.
            clone.release();
            standardWeapon.reset(w);
            DrawStandardWeapon();
        }
    }
    ClearCommandQueue();
    SetAi(o.ai ? o.ai->Clone() : nullptr);
    boreFrequency = o.boreFrequency;
    boreEnabled = o.boreEnabled;
    hitProbability = o.hitProbability;
    autoTalk = o.autoTalk;
    staminaRecoveryRate = o.staminaRecoveryRate;
    staminaUse = o.staminaUse;
    // This makes the next UpdateStatsIfDirty rebuild the equipment bonuses and then the
    // statistics. Worn and carried items are not copied by this method.
    equipmentChanged = true;
}

bool Actor::Load(const char* file, bool nameOnly)
{
    // Old data must go first: ReadStandardWeapon, for one, ignores the keyword while a standard
    // weapon exists, so a reload would otherwise keep the previous one.
    Free();
    const bool loaded = MovingObject::Load(file, nameOnly);
    return loaded;
}

void Actor::AfterLoad()
{
    MovingObject::AfterLoad();
    DrawStandardWeapon();
    GoIdle(0.0f, true);
    RecomputeHpMax();
    // Life is filled from the maximum just recomputed, and energy likewise below; swapping either
    // pair would fill from the old maximum.
    hp = lifeMax;
    RecomputeEnergyMax();
    energy = energyMax;
    RecomputeFightSkill();
    RecomputeStaminaMax();
    RecomputeDamageBonus();
    RecomputeArmour();
}

void Actor::Free()
{
    StopTrail();
    if (weapon && weapon != standardWeapon.get()) {
        GameObject* current = weapon;
        PutAwayWeapon(current);
    }
    // Cleared before the equipment and the standard weapon are deleted, so the pointer does not
    // outlive the item it refers to.
    weapon = nullptr;
    // The link back to this actor is removed before the items are destroyed by the clear below.
    for (auto& carried : carriedItems) itemlink::SetHolder(*carried, nullptr);
    carriedItems.clear();
    TakeDownEquipment();
    standardWeapon.reset();
    itemChucks.clear();
    ai.reset();
    hasTalkTopics = false;
    hasQuestTopic = false;
    talkTopics = {};
    // The base part goes last, because the steps above still take models off this actor.
    MovingObject::Free();
}

// Keys handled here answer true even when their value was ignored or clamped; names not matched
// here are left to the base class. A key that appears twice simply overwrites in most branches,
// while "standardWeapon" keeps the first.
bool Actor::ReadKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return MovingObject::ReadKeyword(record);
    if (std::strcmp(key, "itemChuck") == 0) return ReadItemChuck(record);
    if (std::strcmp(key, "walkSpeed") == 0) {
        walkSpeed = record.NextFloat();
    } else if (std::strcmp(key, "runSpeed") == 0) {
        runSpeed = record.NextFloat();
    } else if (std::strcmp(key, "energy") == 0) {
        const float a = record.NextFloat();
        // One number is a fixed maximum; two numbers give a random one between them, rolled once
        // per load, so actors read from the same definition can differ.
        baseEnergyMax = record.HasNext() ? RandomFloat(a, record.NextFloat()) : a;
        energy = baseEnergyMax;
    } else if (std::strcmp(key, "damage") == 0) {
        damageMin = record.NextFloat();
        // "damage 5 8" gives the range 5 to 8, and "damage 5" gives 5 to 5.
        damageMax = record.HasNext() ? record.NextFloat() : damageMin;
    } else if (std::strcmp(key, "attackSpeed") == 0) {
        attackSpeed = ReadThousandthsRange(record);
    } else if (std::strcmp(key, "armour") == 0) {
        armour = ReadThousandthsRange(record);
    } else if (std::strcmp(key, "fightSkill") == 0) {
        fightSkill = ReadThousandthsRange(record);
    } else if (std::strcmp(key, "resist") == 0) {
        const int kind = EnergyKindIndexOfName(record.NextString());
        const float value = record.NextFloat();
        if (kind >= 0 && kind < 3) resistances[kind] = baseResistances[kind] = value;
    } else if (std::strcmp(key, "standardWeapon") == 0) {
        ReadStandardWeapon(record.NextString());
    } else if (std::strcmp(key, "ai") == 0) {
        const char* file = record.NextString();
        // The previous AI is dropped even when no file name follows, which leaves the actor
        // obeying orders only.
        ai.reset();
        if (file) {
            auto made = std::make_unique<ActorAi>();
            made->Load(file);
            SetAi(std::move(made));
        }
    } else if (std::strcmp(key, "noGetHit") == 0) {
        const int n = record.NextInt();
        // The count is stored in eight bits, so it is clamped before the cast: 300 becomes 127
        // where a plain cast would wrap to 44.
        hitsWithoutStagger = hitsLeftBeforeStagger = static_cast<std::int8_t>(std::clamp(n, -128, 127));
    } else if (std::strcmp(key, "points") == 0) {
        const int index = CharacteristicIndexOfName(record.NextString());
        const int value = record.NextInt();
        if (index >= 0) {
            if (value > kMaxCharacteristic)
                console.Printf("%s: points %d lowered to %d", FilePath() ? FilePath() : "", value, kMaxCharacteristic);
            // Low values are raised without a message: STRENGTH 10 becomes 15 and ENDURANCE 10
            // becomes 20, their defaults. Base and current values start equal.
            const std::int32_t bounded = std::clamp(value, kDefaultCharacteristics[index], kMaxCharacteristic);
            baseCharacteristics[index] = characteristics[index] = bounded;
        }
    } else if (std::strcmp(key, "boreFreq") == 0) {
        boreFrequency = record.NextFloat();
    } else if (std::strcmp(key, "hitProbability") == 0) {
        hitProbability = std::clamp(record.NextInt(), 0, 100);
    } else if (std::strcmp(key, "boss") == 0) {
        boss = record.NextInt() != 0;
    } else if (std::strcmp(key, "resistHiTech") == 0) {
        resistHiTech = record.NextInt() != 0;
    } else if (std::strcmp(key, "autoTalk") == 0) {
        autoTalk = record.NextInt() != 0;
    } else {
        return MovingObject::ReadKeyword(record);
    }
    return true;
}

bool Actor::ReadItemChuck(ParconCursor& record)
{
    ItemChuck* chuck = AddItemChuck(record.NextString());
    while (record.HasNext()) {
        const ParconNode* node = record.NextNode();
        // Loose values and unnamed lists inside the record are skipped, so one odd element does
        // not end the reading of the chuck.
        if (!node || !node->IsList() || !node->Name()) continue;
        ParconCursor sub(node, 0);
        if (std::strcmp(node->Name(), "mainModel") == 0) {
            const char* bone = sub.NextString();
            chuck->mainBoneName = bone ? bone : "";
            chuck->mainBone = model && bone ? model->FindBone(bone) : nullptr;
        } else if (std::strcmp(node->Name(), "subModel") == 0) {
            ItemChuckEntry entry;
            const char* name = sub.NextString();
            const char* bone = sub.NextString();
            entry.name = name ? name : "";
            entry.boneName = bone ? bone : "";
            // The bone can be resolved only if the model is already there when this keyword is
            // read. The name is kept either way, so Bind can still find the bone for a copy.
            entry.bone = model && bone ? model->FindBone(bone) : nullptr;
            chuck->AddEntry(std::move(entry));
        }
    }
    return true;
}

// A later definition for the same item type replaces the earlier one. The returned pointer stays
// valid when the vector shifts, since the vector holds owning pointers, but it dies when that type
// is added again.
ItemChuck* Actor::AddItemChuck(const char* itemTypeName)
{
    auto chuck = std::make_unique<ItemChuck>();
    chuck->itemType = itemlink::TypeFromName(itemTypeName);
    itemChucks.erase(std::remove_if(itemChucks.begin(), itemChucks.end(),
                                    [&](const auto& c) { return c->itemType == chuck->itemType; }),
                     itemChucks.end());
    auto at = std::lower_bound(itemChucks.begin(), itemChucks.end(), chuck->itemType,
                               [](const auto& c, std::uint32_t type) { return c->itemType < type; });
    return itemChucks.insert(at, std::move(chuck))->get();
}

ItemChuck* Actor::FindItemChuck(std::uint32_t itemType) const
{
    auto at = std::lower_bound(itemChucks.begin(), itemChucks.end(), itemType,
                               [](const auto& c, std::uint32_t type) { return c->itemType < type; });
    // The search stops at the first type not below the one asked for, so equality must be checked:
    // with types 2 and 8, asking for 4 lands on 8 and gives null.
    return at != itemChucks.end() && (*at)->itemType == itemType ? at->get() : nullptr;
}

void Actor::ReadStandardWeapon(const char* file)
{
    // The first weapon read stays until Free or the destructor; a repeated keyword has no effect.
    if (standardWeapon || !file) return;
    auto* objectsOfLocation = GetLocation() ? dynamic_cast<ObjectRegistry*>(GetLocation()->objects.get()) : nullptr;
    // A definition may be read before the actor has a location. The factory needs a registry in
    // either case, so a temporary one is passed then.
    ObjectRegistry scratch(nullptr);
    std::unique_ptr<GameObject> made;
    CreateGameObject(objectsOfLocation ? *objectsOfLocation : scratch, file, "weapon", false, &made);
    if (!made) return;
    MarkUnsaved(*made);
    standardWeapon = std::move(made);
    DrawStandardWeapon();
}

void Actor::WriteState(std::string& out) const
{
    MovingObject::WriteState(out);
    // TraceIfAsked clears the flag once the camera has been pointed here, so the flag alone would
    // lose the trace on saving; the second test covers an actor already followed.
    if (traced || IsPlayerActor()) out += " (trace)\n";
    if (ai) ai->WriteState(out);
}

bool Actor::ReadStateKeyword(ParconCursor& record)
{
    if (KeyIs(record, "trace")) {
        traced = true;
        TraceIfAsked();
        return true;
    }
    if (KeyIs(record, "ai")) {
        if (ai) ai->ReadState(record);
        // The record counts as handled even without an AI, so the base class does not get to see
        // it.
        return true;
    }
    return MovingObject::ReadStateKeyword(record);
}

bool Actor::IsFlying() const
{
    // An attacking actor answers true whatever its movement is, and so does a dead one while
    // animation slot 0 still plays.
    if (state & action::kAttack) return true;
    if (IsDead() && model && model->IsAnimating(0)) return true;
    return MovingObject::IsFlying();
}

void Actor::RefreshState(const char* locationName)
{
    MovingObject::RefreshState(locationName);
    AttachWindows();
    GoIdle(0.2f, true);
}

void Actor::SetLocation(Location* location)
{
    MovingObject::SetLocation(location);
    if (standardWeapon) standardWeapon->SetLocation(location);
    // The current weapon is often the standard weapon itself, which has just been given the
    // location.
    if (weapon && weapon != standardWeapon.get()) weapon->SetLocation(location);
}

float Actor::GetAnimSpeed() const
{
    const float factor = MovingObject::GetAnimSpeed();
    const float timeFactor = static_cast<float>(timeScale);
    // Dividing by a slowed time scale speeds the attack animation up in proportion: factor 1 at
    // scale 0.25 gives 4. Scales of 1 and above change nothing, and the test against 0 prevents a
    // division by zero.
    if ((state & action::kAttack) && timeFactor < 1.0f && timeFactor > 0.0f) return factor / timeFactor;
    return factor;
}

void Actor::SetMaxHp(float value)
{
    const float oldHp = hp, oldBase = maxHp;
    maxHp = value;
    RecomputeHpMax();
    // Life is compared with the base maximum from before the change. An actor at 100 of 100 is
    // filled to the new maximum, while one at 80 of 100 keeps its 80.
    if (oldHp == oldBase) hp = lifeMax;
}

void Actor::Resurrect()
{
    if (!IsDead()) return;
    if (areaPosition) EnsureAreaPosition();
    SetHp(lifeMax);
    SetEnergy(energyMax);
    stamina = staminaMax;
    // GoIdle overwrites the whole state word, and that is what removes the dead bit.
    GoIdle(0.2f, true);
    ShowWeaponKind(weapon, true);
}

// ---------------------------------------------------------------- per frame

void Actor::Update()
{
    // Statistics come first so that the AI, the queue and the combat steps of this frame work with
    // values that match the equipment.
    UpdateStatsIfDirty();
    if (ai && animMotion > 0.05f) ai->TickTimers(Dt());
    if (!IsDead()) {
        timeSinceShot += animMotion * Dt();
        // An actor that has something to say stands still: it does not run its AI.
        if (ai && GetLocation() && !hasTalkTopics && !GetLocation()->EditorOn()) ai->Update(Dt());
        if (!weapon && standardWeapon) DrawStandardWeapon();
        RunCommandQueue();
        UpdateTrail();
        if (animMotion != 0.0f) UpdateBehaviour();
        // One-shot animations (bore, hit, guard, attack) end here when the model stops playing.
        // Idle, walking and moving keep their state: a model without those animations (or no
        // model) would otherwise be sent idle every frame and drop its walk and its queue.
        const std::int32_t loops = action::kIdle | action::kWalk | action::kMove | action::kRunning | action::kGoTarget;
        // The loop states together are 0x8F. A walk to a target, 0x82, leaves nothing after
        // masking and goes on; an attack, 0x10, leaves a bit and ends once slot 0 stops.
        if ((state & ~loops) != 0 && (!model || !model->IsAnimating(0))) GoIdle(0.2f, true);
    } else {
        HoldDeathPose();
    }
    MovingObject::Update();
}

void Actor::HoldDeathPose()
{
    // "die" plays for its time limit, after which the slot would stop and the model spring back to
    // its rest pose: the dead would stand up again. Its last frame is kept instead (also for an
    // actor restored dead from a save, whose slot may hold nothing).
    if (!model || model->IsAnimating(0) || !model->CoreModel()) return;
    // The lookup uses the same weapon code and variant key as PlayAnim, so the held pose belongs
    // to the animation that played as long as neither has changed since.
    Cal3DAnimation* die = model->CoreModel()->FindAnimation("die", static_cast<std::int32_t>(weaponAnimCode),
                                                            static_cast<std::int32_t>(VariantKey()), -1, -1);
    if (die) model->HoldLastFrame(0, die);
}

void Actor::UpdateStatsIfDirty()
{
    if (equipmentChanged) {
        ComputeEquipmentBonuses();
        equipmentChanged = false;
        // New bonuses feed the statistics, so an equipment change always forces the second step as
        // well. A change of statistics alone skips the bonuses.
        statsChanged = true;
    }
    if (statsChanged) RecomputeStats();
}

void Actor::UpdateBehaviour()
{
    // The state word is read again for each test below, so a step that changes it decides which
    // later steps still run in the same frame.
    if (state & action::kIdle) {
        boreTimer += Dt();
        if (boreEnabled && boreTimer > boreThreshold) PlayBore();
    }
    if (state & action::kGoTarget) UpdateGoTarget();
    if (state & action::kEngaged) UpdateEngaged();
    if (state & action::kAttack) UpdateAttack();
    if (state & (action::kAttack | action::kHit)) UpdateNextTarget();
}

void Actor::UpdateGoTarget()
{
    const Vector3 here = Position();
    // The kind of target is found by elimination: an object id first, then a scene object id, and
    // with neither a script function to call at a point.
    if (goTarget.objectId >= 0) {
        UpdateObjectTarget();
        return;
    }
    if (goTarget.locationObjectId >= 0) {
        if (goTarget.type != ActorTarget::kTeleport) {
            GoIdle(0.2f, true);
            return;
        }
        if (HorizontalDistance(here, goTarget.position) > 15.0f) return;
        GoIdle(0.2f, true);
        Location* location = GetLocation();
        auto* teleport =
            location ? dynamic_cast<TELEPORT*>(location->FindDevObject(goTarget.locationObjectId)) : nullptr;
        if (teleport) teleport->Start(this);
        return;
    }
    if (goTarget.type != ActorTarget::kCallScript || !goTarget.text) {
        GoIdle(0.2f, true);
        return;
    }
    if (HorizontalDistance(here, goTarget.position) > 15.0f) return;
    GoIdle(0.2f, true);
    // The name is copied because Clear drops the text. Clearing before the call lets the script
    // function set a new go target without having it wiped afterwards.
    const std::string function = *goTarget.text;
    goTarget.Clear();
    CallScriptFunction(function.c_str());
}

void Actor::UpdateObjectTarget()
{
    GameObject* target = FindInLocation(*this, goTarget.objectId);
    // The target is judged anew each frame, since it may have died, been picked up by someone else
    // or gone. A type not listed here never suits and ends in idle.
    bool suits = false;
    if (target) {
        switch (goTarget.type) {
        case ActorTarget::kAttack: suits = (target->typeMask & kTypeToDestroy) && target->IsLiving(); break;
        case ActorTarget::kTake: suits = (target->typeMask & kTypeItem) && !HasHolder(*target); break;
        case ActorTarget::kInteract: suits = (target->typeMask & kTypeActor) && target->IsLiving(); break;
        default: break;
        }
    }
    if (!suits) {
        GoIdle(0.2f, true);
        return;
    }
    const Vector3 at = target->Position();
    // A new path is searched only after the target has moved more than 5 units from the point last
    // aimed at, so small shifts do not cause a search each frame.
    if (HorizontalDistance(at, goTarget.position) > 5.0f) {
        if (!WalkTo(at, 0.15f, (state & action::kWalk) != 0)) {
            GoIdle(0.2f, true);
            return;
        }
        // WalkTo replaces the state word, so the go-target bit must be put back or the order would
        // be forgotten after this frame.
        state |= action::kGoTarget;
        goTarget.position = at;
    }
    const float gap = DistanceTo(*target);
    switch (goTarget.type) {
    case ActorTarget::kAttack:
        if (AiRemembersMiss() || gap <= GetWeaponBestDist())
            AttackTarget(*target, false);
        else if (ai)
            ai->ChaseStep();
        break;
    case ActorTarget::kTake:
        // The gap already has the bounding radii subtracted, so 0 or less means that the two
        // circles touch or overlap.
        if (gap <= 0.0f) TakeItem(*target);
        break;
    case ActorTarget::kInteract:
        if (gap <= 15.0f) {
            // The cast relies on the actor type bit tested in the switch above.
            static_cast<Actor*>(target)->Interact(*this, true);
            GoIdle(0.2f, true);
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- idle, bore, animations

void Actor::ResetBoreTimer()
{
    boreTimer = 0.0f;
    if (boreEnabled)
        boreThreshold = RandomFloat(0.75f * boreFrequency, 1.25f * boreFrequency) + RandomFloat(0.0f, 1.5f);
}

void Actor::GoIdle(float blend, bool clearQueue, bool /*force*/, bool noAnimation)
{
    // A locked actor ignores the call completely: its queue is not cleared and its AI is not told.
    if (locked) return;
    state = action::kIdle;
    StopTrail();
    ResetBoreTimer();
    if (clearQueue) ClearCommandQueue();
    if (movingState != kIdle) movingState = kIdle;
    if (!noAnimation) PlayAnim("idle", blend, -1.0f, 1.0f);
    // State is set before the calls above so that they see an idle actor, and again here so that
    // idle is what the AI finds when it is notified.
    state = action::kIdle;
    if (ai) ai->OnOwnerIdle();
}

void Actor::PlayBore()
{
    if (state != action::kIdle) return;
    // A model without a "bore" animation fails once and switches boredom off, so UpdateBehaviour
    // stops trying.
    boreEnabled = PlayAnim("bore", 0.2f, 1.0f, 1.0f);
    if (boreEnabled) state = action::kBore;
}

bool Actor::PlayAnim(const char* name, float blend, float playCount, float speed)
{
    if (!name) return false;
    // Effects, missile models and the trail belong to the animation being replaced, so they are
    // ended before the new one starts, even if it then cannot be played.
    FinishFxList(attackFx);
    ShowMissileModels(2);
    StopTrail();
    ResetBoreTimer();
    const bool ok = PlayAnimation(name, blend, playCount, speed, static_cast<std::int32_t>(weaponAnimCode),
                                  static_cast<std::int32_t>(VariantKey()), -1, -1);
    // Only a started animation is remembered, so ReplayAnim does not repeat a name that failed.
    if (ok) lastActionAnim = name;
    return ok;
}

std::uint32_t Actor::VariantKey() const
{
    return animationKey != 0 ? static_cast<std::uint32_t>(animationKey) : aimKey;
}

void Actor::ReplayAnim(float blend)
{
    if (locked) return;
    ResetBoreTimer();
    if (lastActionAnim.empty()) return;
    if (state == action::kBore) GoIdle(0.2f, true);
    // Copied after GoIdle, which records "idle" when that animation starts. An interrupted bore is
    // therefore resumed as idle and not as "bore".
    const std::string name = lastActionAnim;
    // The base call is used directly, so a change of weapon or animation set in mid-action does
    // not cut off the trail and effects as PlayAnim would.
    PlayAnimation(name.c_str(), blend, animTime, animSpeed, static_cast<std::int32_t>(weaponAnimCode),
                  static_cast<std::int32_t>(VariantKey()), -1, -1);
}

void Actor::SetAnimSet(std::uint32_t key, float blend)
{
    // The key is stored before the replay because the lookup reads it through VariantKey. A locked
    // actor keeps its present animation and uses the new key from the next one.
    animationKey = static_cast<int>(key);
    ReplayAnim(blend);
    StartAttachedModelAnims(blend);
}

void Actor::SetVilSet(bool on, float blend) { SetAnimSet(on ? PackCode("vil") : 0, blend); }

bool Actor::OnAnimEvent(int kind, const AnimEvent& event)
{
    switch (kind) {
    case kAnimEventAttack: {
        // Mask 0 hides both missile models at the moment of the shot; the later weapon and hand
        // events show one of them again with mask 2 or 1.
        ShowMissileModels(0);
        const auto* attack = dynamic_cast<const AnimEventAttack*>(event.payload.get());
        DoAttack(attack ? attack->value : 1.0f);
        return true;
    }
    case 5: return true;
    case kAnimEventMissileWeapon: ShowMissileModels(2); return true;
    case kAnimEventMissileHand: ShowMissileModels(1); return true;
    case kAnimEventShaftBegin: StartTrail(); return true;
    case kAnimEventShaftEnd: StopTrail(); return true;
    case kAnimEventStep: {
        const auto* step = dynamic_cast<const AnimEventStep*>(event.payload.get());
        PlayStepSound(step ? step->value : -1);
        return true;
    }
    case kAnimEventWater: OnWaterEvent(event); return true;
    default: return MovingObject::OnAnimEvent(kind, event);
    }
}

void Actor::OnWaterEvent(const AnimEvent& event)
{
    const auto* fx = dynamic_cast<const AnimEventFx*>(event.payload.get());
    // An effect file that did not load leaves the event without one: nothing is spawned.
    if (!fx || !fx->HasFile() || fx->Text().empty() || !model || !areaPosition) return;
    if (Location::GroundTypeUnder(*areaPosition) != kGroundWater) return;
    // The text of the event's payload serves as the name of the bone the effect hangs on.
    CalBone* bone = model->FindBone(fx->Text().c_str());
    Location* location = GetLocation();
    FxList* list = location ? FxList::OfLocation(location) : nullptr;
    if (!bone || !list) return;
    Vector3 at, along;
    model->GetBoneWorld(bone, at, along);
    // The effect starts above the actor's feet by 0.3 of the mean cell size: cells of 10 by 10
    // give 3 units.
    at.y = Position().y + 0.3f * 0.5f * (location->grid.CellSizeX() + location->grid.CellSizeZ());
    std::unique_ptr<Fx> made = fxCache.Spawn(fx->File());
    if (!made) return;
    const float raise = at.y - model->Position().y;
    // Started before it is handed over, because the move below gives the effect to the location's
    // list and empties this pointer.
    made->Start(at, along, location);
    AttachFx(list->Add(std::move(made)), bone, raise);
}

void Actor::PlayStepSound(int groundKind)
{
    Location* location = GetLocation();
    if (!location || !areaPosition) return;
    // A negative kind, as sent by PlayMoveAnim or by an event without a payload, means the ground
    // under the actor decides.
    if (groundKind < 0) groundKind = Location::GroundTypeUnder(*areaPosition);
    // Step series exist for the kinds 0..10 only; a model's event value outside them is a
    // plain step on the ground kind 0.
    if (groundKind > kMaxStepKind) groundKind = 0;
    location->PlayStepSound(*areaPosition, groundKind, (state & action::kRunning) != 0);
}

// ---------------------------------------------------------------- walking

bool Actor::IsRunningWanted() const { return runMode != runKeyHeld && runSpeed > 0.0f && !exhausted; }

void Actor::PlayMoveAnim()
{
    PlayStepSound(-1);
    PlayAnim((state & action::kRunning) ? "run" : "walk", 0.15f, -1.0f, 1.0f);
}

bool Actor::OnStopMoving()
{
    // The walk toward an item to take ends on the frame it arrives, before the go-target step
    // could see the gap closed; and it can end short of touching the item (its point off the walk
    // area, or another object in the way). Within reach, the item is taken on arrival.
    const std::int32_t takeId =
        (state & action::kGoTarget) && goTarget.type == ActorTarget::kTake ? goTarget.objectId : -1;
    const bool stop = MovingObject::OnStopMoving();
    // The queue is kept, so the next queued order can follow on arrival.
    if (stop) GoIdle(0.12f, false, true);
    if (stop && takeId >= 0) {
        GameObject* item = FindInLocation(*this, takeId);
        // Walking is forbidden here; otherwise an item out of reach would start a new walk on each
        // arrival, without end.
        if (item && (item->typeMask & kTypeItem)) ApproachAndTake(*item, true);
    }
    return stop;
}

void Actor::OnStartMoving() { MovingObject::OnStartMoving(); }

bool Actor::WalkTo(const Vector3& point, float blend, bool keepAnimation)
{
    const std::int32_t before = state;
    aimKey = 0;
    // State is set before the base starts the walk, because PlayMoveAnim picks "run" or "walk"
    // from the running bit. A failed walk puts the old word back.
    state = action::kWalk;
    float speed = walkSpeed;
    if (IsRunningWanted()) {
        state |= action::kRunning;
        speed = runSpeed;
    }
    if (speed > 0.0f && MovingObject::WalkTo(point, speed, blend, keepAnimation)) return true;
    state = before;
    return false;
}

bool Actor::StartWalkOrder(const Vector3& point, float blend, bool keepAnimation)
{
    const std::int32_t before = state;
    aimKey = 0;
    state = action::kWalk;
    if (walkSpeed > 0.0f && MovingObject::WalkTo(point, walkSpeed, blend, keepAnimation)) return true;
    state = before;
    return false;
}

bool Actor::StartMoveOrder(const Vector3& point, float blend, bool keepAnimation)
{
    const std::int32_t before = state;
    state = action::kMove;
    if (MovingObject::MoveTo(point, walkSpeed, blend, keepAnimation)) return true;
    state = before;
    return false;
}

void Actor::SetRunFlag(bool on)
{
    if (on == runMode) return;
    runMode = on;
    SwitchRunWalk();
}

void Actor::SwitchRunWalk()
{
    if (!(state & (action::kWalk | action::kMove))) return;
    const bool running = (state & action::kRunning) != 0;
    if (running && (runMode == runKeyHeld || exhausted)) {
        state &= ~action::kRunning;
        // Only speed and animation are exchanged; the path under way goes on without a new search.
        movingSpeed = walkSpeed;
        PlayAnim("walk", 0.1f, -1.0f, 1.0f);
    } else if (!running && IsRunningWanted()) {
        state |= action::kRunning;
        movingSpeed = runSpeed;
        PlayAnim("run", 0.1f, -1.0f, 1.0f);
    }
}

// The caller fills in the go target first. Its bit is added only after WalkTo succeeded, since
// WalkTo overwrites the state word.
void Actor::WalkTowardTarget(const Vector3& point)
{
    if (!WalkTo(point, 0.15f, (state & action::kWalk) != 0)) {
        GoIdle(0.2f, true);
        return;
    }
    state |= action::kGoTarget;
}

float Actor::DistanceTo(const GameObject& object) const
{
    // Radii of 10 and 8 with centres 30 apart give 12, and overlapping objects give a negative
    // number. An object without the Object3D bit counts as a point.
    float radius = GetBoundingRadius();
    if (object.typeMask & Object3D::kClassBit) radius += static_cast<const Object3D&>(object).GetBoundingRadius();
    return HorizontalDistance(Position(), object.Position()) - radius;
}

void Actor::WalkToObject(GameObject& object, bool doNotWalk)
{
    if (IsDead() || !object.IsLiving()) return;
    const Vector3 at = object.Position();
    TurnToPoint(at);
    // A height difference above 35 is replaced by a gap of 100, which is beyond the limit, so
    // nobody talks to someone on the floor above.
    const float gap = std::fabs(at.y - Position().y) <= 35.0f ? DistanceTo(object) : 100.0f;
    if (gap <= 15.0f && (object.typeMask & kClassBit)) {
        if (static_cast<Actor&>(object).Interact(*this, true)) GoIdle(0.2f, true);
        return;
    }
    if (doNotWalk) return;
    goTarget.Clear();
    goTarget.position = at;
    goTarget.objectId = object.scriptId;
    goTarget.type = ActorTarget::kInteract;
    WalkTowardTarget(at);
}

void Actor::ApproachAndTake(GameObject& item, bool doNotWalk)
{
    if (IsDead() || HasHolder(item)) return;
    const Vector3 at = item.Position();
    const float gap = std::fabs(at.y - Position().y) <= 35.0f ? DistanceTo(item) : 100.0f;
    // The reach of 20 is wider than the contact UpdateObjectTarget waits for, so an item the walk
    // could not quite touch can still be taken on arrival.
    if (gap <= 20.0f) {
        TakeItem(item);
        return;
    }
    if (doNotWalk) return;
    goTarget.Clear();
    goTarget.position = at;
    goTarget.objectId = item.scriptId;
    goTarget.type = ActorTarget::kTake;
    WalkTowardTarget(at);
}

bool Actor::WalkToAndCall(const Vector3& point, const char* function)
{
    if (IsDead() || !function || !ActorTarget::IsWritableText(function)) return false;
    TurnToPoint(point);
    const Vector3 here = Position();
    const float distance = std::fabs(point.y - here.y) <= 25.0f ? HorizontalDistance(here, point) : 100.0f;
    goTarget.Clear();
    if (distance <= 15.0f) {
        // Close enough already: the function runs at once, within this call, and no go target is
        // left behind.
        CallScriptFunction(function);
        return true;
    }
    goTarget.position = point;
    goTarget.SetText(function);
    goTarget.type = ActorTarget::kCallScript;
    WalkTowardTarget(point);
    // True means the order was accepted; a point without a path also gives true, with the actor
    // sent idle.
    return true;
}

void Actor::UseTeleport(std::int32_t devObjectId, const Vector3& point)
{
    if (IsDead()) return;
    TurnToPoint(point);
    const Vector3 here = Position();
    const float distance = std::fabs(point.y - here.y) <= 25.0f ? HorizontalDistance(here, point) : 100.0f;
    // Any earlier target is dropped even when the teleport starts immediately, so it cannot be
    // picked up again later.
    goTarget.Clear();
    if (distance <= 15.0f) {
        Location* location = GetLocation();
        auto* teleport = location ? dynamic_cast<TELEPORT*>(location->FindDevObject(devObjectId)) : nullptr;
        if (teleport) teleport->Start(this);
        return;
    }
    goTarget.position = point;
    goTarget.locationObjectId = devObjectId;
    goTarget.type = ActorTarget::kTeleport;
    WalkTowardTarget(point);
}

bool Actor::IsPlayerActor() const
{
    Location* location = GetLocation();
    return location && location->CameraTargetActor() == static_cast<const Object*>(this);
}

bool Actor::IsPlayingAnimation() const { return model && model->IsAnimating(0); }

void Actor::TraceIfAsked()
{
    Location* location = GetLocation();
    // Only a registered actor has its id for good (an object-list entry's own "id" line is not it).
    if (!traced || !location || !registry || id <= 0) return;
    location->camera.targetId = id;
    traced = false;
}
