// `Actor`: the character class (type string "Actor", class bit 0x200): every creature or person in
// a location is an Actor or derives from one. It is a MovingObject that adds a definition-file
// keyword set (speeds, energy, damage, armour, fight skill, resistances, characteristic points,
// standard weapon, bore frequency, boss and hi-tech resistance flags), the items it carries and
// the equipment it wears with their models hung on its bones, its current and standard weapon, a
// go target, an action state kept in the ToDestroy state word, and statistics derived from its
// characteristics and equipment.
//
// Action state (`state`): 1 idle, 2 walk, 4 move, 8 running (with 2 or 4), 0x10 attack, 0x40
// engaged, 0x80 going to the go target (with 2), 0x100 dead, 0x200 guard, 0x400 hit, 0x800 bore.
// Code elsewhere compares exact values: 1 and 0x800 mean free, 0x100 dead.
//
// Ownership: the actor owns its carried items, its equipment entries (and the items in them), its
// standard weapon and its item chucks. The current weapon is one of those (never owned twice).
// Items are game objects of the item classes; the actor holds them by their GameObject part.
//
// Failures: a walk with no path or a speed of 0 answers false and keeps the state; a go target
// whose object disappeared, changed its kind or died makes the actor go idle; bones a definition
// names but the model lacks are none, and nothing is hung on them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actors/ActorAi.h"
#include "actors/ActorStateParts.h"
#include "actors/ActorTarget.h"
#include "actors/ItemRecords.h"
#include "core/engine/GameFlowPort.h"
#include "fx/FxHandle.h"
#include "objects/CommandQueue.h"
#include "objects/MovingObject.h"

class CalBone;
class CarriedItemState;
class GuiWindow;
class Item;
struct AttachedModel;

// Action states (the ToDestroy state word of an actor).
namespace action {
inline constexpr std::int32_t kIdle = 0x1;
inline constexpr std::int32_t kWalk = 0x2;
inline constexpr std::int32_t kMove = 0x4;
inline constexpr std::int32_t kRunning = 0x8;
inline constexpr std::int32_t kAttack = 0x10;
inline constexpr std::int32_t kEngaged = 0x40;
inline constexpr std::int32_t kGoTarget = 0x80;
inline constexpr std::int32_t kDead = 0x100;
inline constexpr std::int32_t kGuard = 0x200;
inline constexpr std::int32_t kHit = 0x400;
inline constexpr std::int32_t kBore = 0x800;
} // namespace action

// Characteristic indices, everywhere.
namespace characteristic {
inline constexpr int kStrength = 0;
inline constexpr int kDexterity = 1;
inline constexpr int kKnowledge = 2;
inline constexpr int kEndurance = 3;
inline constexpr int kCount = 4;
} // namespace characteristic

// The default (and lowest) base characteristics.
inline constexpr std::int32_t kDefaultCharacteristics[characteristic::kCount] = {15, 15, 15, 20};
// The largest base characteristic a game can reach: the rules give at most a million points a
// level and a hero stops at level 100. A definition asking for more gets this much; a save
// holding more (or less than its negative) is refused.
inline constexpr std::int32_t kMaxCharacteristic = 100000000;

// 0, 1 or 2 for the energy kind names "en1", "en2", "en3" (any letter case); 4 for every other
// name and for none (no resistance applies).
int EnergyKindIndexOfName(const char* name);
// The index of a characteristic name (STRENGTH, DEXTERITY, KNOWLEDGE, ENDURANCE, exact), -1 else.
int CharacteristicIndexOfName(const char* name);

// The base characteristics with the swaps and integer bonuses of a bonus record applied.
void ApplyCharacteristicBonuses(const std::int32_t base[4], std::int32_t out[4], const EquipmentBonus& bonus);
// Whether the characteristics meet the item's requirement (always without one; always for the
// player's actor while the "super items" switch is on).
bool ItemRequirementMet(const Item& item, const std::int32_t characteristics[4]);

// A range value of a definition keyword: a, or RandomInt(a x 1000, b x 1000) / 1000 when a second
// value is given. The bounds are clamped into the int range before the cut (NaN gives 0), so a
// huge value cannot overflow the conversion.
float ReadThousandthsRange(ParconCursor& record);
// Thousandths of a value as an int, clamped to the int range; NaN gives 0.
int ClampedThousandths(float value);

// How the models of the items of one item type are hung on the actor's model.
struct ItemChuckEntry {
    std::string name;        // an attached model of the item
    std::string boneName;    // the bone name as the definition gave it
    CalBone* bone = nullptr; // that bone of the actor's model, or none
};

struct ItemChuck {
    std::uint32_t itemType = 0;
    std::string mainBoneName;
    CalBone* mainBone = nullptr;
    std::vector<ItemChuckEntry> entries; // sorted by name, ignoring case

    // The entry of that model name (any case), or null.
    const ItemChuckEntry* Find(const char* name) const;
    // Inserts (replacing one of the same name in any case), keeping the order.
    void AddEntry(ItemChuckEntry entry);
    // A copy for another model: the bones looked up again by name; null without a model.
    std::unique_ptr<ItemChuck> Bind(const Cal3DModel* model) const;
};

// One equipped item with the models shown on the actor for it.
struct ItemAttachment {
    GameObject* item = nullptr;
    std::unique_ptr<GameObject> owned; // null for the standard weapon, which the actor owns
    // The item's models hung on the actor (records of the actor's attached models).
    std::vector<AttachedModel*> attachedModels;
};

// The saved part of an actor beyond the moving object's: the items it wears and carries, its
// weapon, go target, statistics and AI (actors/ActorStateParts.h). Objects it refers to (its
// next target, the object it waits to attack, the go target's object) are kept by identity key
// and found again by Actor::ResolveStateLinks once every object of the location is back; a key
// that matches no restored object gives none. Enemies keep the same record as an actor;
// characters add their shop's shelves (NpcState, actors/Npc.h).
//
// The items are kept as CarriedItemState parts (actors/ItemState.h) in two lists, the equipped
// items (list 1, "attItems") and the carried ones (list 2, "invItems"), each in the actor's
// order. Items the actor's definition made (their save flag clear) are not kept: the definition
// makes them again.
struct ActorState : MovingObjectState {
    static constexpr std::uint32_t kActorFlag = 0x800;
    static constexpr int kEquippedList = 1;
    static constexpr int kCarriedList = 2;

    ActorState();
    ~ActorState() override;

    // After the moving object's lines: attItems, invItems, weapon, battery, goTarget,
    // nextTarget, lastActAnim, run, points, en, fight, cond, bore, noGH, atAng, damCnt, dam, wfa
    // and ai, each as its key says. An item list is an entry "(attItems" with one "(obj TYPE"
    // entry per item.
    void Write(std::string& out, int indent) const override;
    bool ReadKey(ParconCursor& key) override;

    // A part for the item appended to the list (1 equipped, 2 carried); nothing for an item
    // whose save flag is clear or that has no definition file to be made again from.
    void AddItemState(const GameObject& carried, int list);
    // The lists taken anew from the actor's equipment and carried items, then the weapon part
    // from its current weapon (none without one).
    void StoreItems(const Actor& actor);
    // Each part of the list made again and handed to the actor (equipped, or carried), its icon
    // put back in its stored place. An equipped weapon becomes the actor's current weapon, as
    // equipping one does. The parts keep a link to the items made (FindRestoredItem).
    void RestoreItemList(Actor& actor, int list) const;
    // The items the actor holds whose save flag is set given up first (the record holds every
    // such item the actor had), then the equipped list, then the carried one; then the weapon
    // part applied to the current weapon.
    void RestoreItems(Actor& actor) const;
    // Lets go of and deletes every equipped and carried item of the actor whose save flag is
    // set; the items its definition made (flag clear, the standard weapon among them) stay.
    static void DropSavedItems(Actor& actor);
    // The item made again from the part of the list whose identity key is the key, when its
    // type bits share one with the mask (0: any); else none. Only meaningful after
    // RestoreItems.
    Item* FindRestoredItem(std::int64_t key, std::uint32_t typeMask, int list) const;

    std::vector<std::unique_ptr<CarriedItemState>> attItems;
    std::vector<std::unique_ptr<CarriedItemState>> invItems;

    // The actor's current weapon (damage range, energy kind), or none.
    std::unique_ptr<ActorWeaponState> weapon;
    std::int32_t battery = 0;
    // The go target while the actor walks to it (state word exactly 0x80); its objId is the
    // target object's identity key, its stId the scene object's id.
    std::unique_ptr<ActorTarget> goTarget;
    std::int64_t nextTarget = 0;
    std::optional<std::string> lastActAnim;
    bool run[2] = {false, false}; // the run mode and the held run key
    std::int32_t points[characteristic::kCount] = {0, 0, 0, 0};
    float resistances[3] = {0.0f, 0.0f, 0.0f}; // kept in memory only
    float energy = 0.0f;
    float baseEnergy = 0.0f;
    float fightSkill = 0.0f;
    float stamina = 0.0f, staminaMax = 0.0f, staminaRecovery = 0.0f;
    bool exhausted = false;
    float boreTimer = 0.0f;
    bool boreEnabled = false;
    float boreTime = 0.0f;
    std::int32_t noGetHit = 0;
    std::int32_t attackAngle = 0;
    std::int32_t blowCount = 0;
    float blowTimers[2] = {0.0f, 0.0f};
    float damageBonus = 0.0f, extraDamage = 0.0f;
    float waitTime = 0.0f;
    std::int64_t waitTarget = 0;
    std::unique_ptr<AiState> ai;
};

class Actor : public MovingObject, public ItemHolder, public CommandTarget {
public:
    static constexpr std::uint32_t kClassBit = 0x200;
    static constexpr int kMaxStepKind = 10; // step sounds exist for ground kinds 0..10

    // ---------------------------------------------------------------- per-frame block
    // What Update reads for every actor, declared first and starting a cache line of its own: a
    // frame of many walkers then touches one line of it (with the command queue's byte count)
    // instead of one in every corner of its 3.6 KB.
    alignas(64) std::unique_ptr<ActorAi> ai;
    GameObject* weapon = nullptr; // in the equipment (the standard weapon or another)
    // Drawn when the actor holds no weapon (Update asks it every frame: here, beside weapon).
    std::unique_ptr<GameObject> standardWeapon;
    FxHandle trail; // the weapon trail of a blow in the air (ActorTrails.cpp)
    float timeSinceShot = 0.0f;
    float boreTimer = 0.0f;
    float boreThreshold = 0.0f;
    bool boreEnabled = true;
    bool hasTalkTopics = false;
    bool equipmentChanged = false;
    bool statsChanged = false;
    CommandQueue commandQueue;

    Actor();
    ~Actor() override;

    // ---------------------------------------------------------------- life cycle
    void Free() override;
    std::unique_ptr<WorldObject> Clone() const override;
    void CopyFrom(const WorldObject& other) override;
    bool Load(const char* file, bool nameOnly) override;
    void AfterLoad() override;
    const char* GetClassName() const override { return "Actor"; }
    bool ReadKeyword(ParconCursor& record) override;
    ScriptMethod* FindScriptMethod(const char* name) override;
    std::uint32_t GetClassBit() const override { return kClassBit; }
    void WriteState(std::string& out) const override;
    bool ReadStateKeyword(ParconCursor& record) override;
    bool IsFlying() const override;
    void RefreshState(const char* locationName) override;
    void OnAddedToLocation() override;
    void OnRemovedFromLocation() override;
    void SetLocation(Location* location) override;
    float GetAnimSpeed() const override;
    bool OnAnimEvent(int kind, const AnimEvent& event) override;
    std::uint32_t GetAnimEventKey() const override;
    void SetMaxHp(float value) override;
    void Resurrect() override;

    // ---------------------------------------------------------------- saved state
    // (ActorState.cpp) An actor, an enemy and a character keep an ActorState. The restore takes
    // the statistics back, makes the kept items again (equipped and carried), re-makes the
    // weapon part, sets the battery total, re-applies the equipment's bonuses and then sets life
    // and energy within the new maxima; the references wait for ResolveStateLinks.
    std::unique_ptr<GameObjectState> CreateStateRecord() const override;
    void SaveState(GameObjectState& record) const override;
    void RestoreState(const GameObjectState& record) override;
    void ResolveStateLinks(GameObjectState& record,
                           const std::vector<std::unique_ptr<GameObjectState>>& records) override;
    // Set while a record is being applied: taking or putting away a weapon then keeps the
    // animation and the bore state the record gave back.
    bool restoringState = false;

    // ---------------------------------------------------------------- behaviour
    void Update() override;
    // The equipment and statistics step of Update alone (the location's camera target).
    void UpdateStatsIfDirty();
    virtual void UpdateBehaviour();
    virtual void GoIdle(float blend, bool clearQueue, bool force = false, bool noAnimation = false);
    virtual void PlayBore();
    virtual bool PlayAnim(const char* name, float blend, float playCount, float speed);
    // A dead actor's model keeps the last frame of its "die" animation once that has played.
    void HoldDeathPose();
    void ReplayAnim(float blend);
    // The animation set ("vil" or none): every animation is looked up with it as its variant key.
    void SetAnimSet(std::uint32_t key, float blend);
    void SetVilSet(bool on, float blend);
    // The variant key of the animations: the animation set's when one is set, else the aim key.
    std::uint32_t VariantKey() const;
    void PlayStepSound(int groundKind);
    void StartTrail();
    void StopTrail();
    void PlayMoveAnim() override;
    bool OnStopMoving() override;
    void OnStartMoving() override;
    bool WalkTo(const Vector3& position, float blend, bool keepAnimation);
    // The queued walk (always at walk speed, never running) and the straight move.
    bool StartWalkOrder(const Vector3& position, float blend, bool keepAnimation);
    bool StartMoveOrder(const Vector3& position, float blend, bool keepAnimation);
    void SetRunFlag(bool on);
    void SwitchRunWalk();
    bool IsRunningWanted() const;
    void WalkToObject(GameObject& object, bool doNotWalk);
    void ApproachAndTake(GameObject& item, bool doNotWalk);
    // False (nothing changes) without a name or with one the go target's text form cannot carry.
    bool WalkToAndCall(const Vector3& position, const char* function);
    void UseTeleport(std::int32_t devObjectId, const Vector3& position);
    void TakeItem(GameObject& item);
    virtual bool PickUp(GameObject& /*object*/) { return false; }
    // A character's reaction to the user (as a rule the hero); always true. With something new to
    // say (a quest to talk about, a new dialog) it talks about the first of it; else a talkable
    // actor opens the "actor_list" window, or, with auto talk and the flag, repeats its first
    // read dialog.
    virtual bool Interact(Actor& user, bool flag);
    // Gathers the quests and dialogs this character (by its name) offers in its location; true
    // when one of them is new (a quest to talk about, a dialog not read).
    bool RefreshTalkTopics() override;
    virtual bool IsTalkable() const { return hasTalkTopics; }
    // Something was said before: a dialog read or a quest under way, by the last refresh. The
    // hero and the characters with services stay talkable for it once the news is told.
    bool HasTalkHistory() const { return talkTopics.readDialogs > 0 || talkTopics.currentQuests > 0; }
    float DistanceTo(const GameObject& object) const;
    bool IsDead() const { return (state & action::kDead) != 0; }
    void ClearCommandQueue() { commandQueue.Clear(); }
    void RunCommandQueue() { commandQueue.Run(*this); }

    // ---------------------------------------------------------------- CommandTarget
    std::int32_t CommandTargetId() const override { return scriptId; }
    void StartWalk(const Vector3& point, float blend, bool keepAnimation) override
    {
        StartWalkOrder(point, blend, keepAnimation);
    }
    void StartMove(const Vector3& point, float blend, bool keepAnimation) override
    {
        StartMoveOrder(point, blend, keepAnimation);
    }
    bool IsPlayingAnimation() const override;
    bool IsMoving() const override { return IsInMotion(); }

    // ---------------------------------------------------------------- items and weapons
    // (ActorItems.cpp)
    ItemAttachment* EquipItem(std::unique_ptr<GameObject> item);
    // Takes the item out of the equipment (false when not equipped); its ownership goes to
    // *ownership (null for the standard weapon, which stays the actor's).
    virtual bool UnequipItem(GameObject& item, std::unique_ptr<GameObject>* ownership);
    void AddItem(std::unique_ptr<GameObject> item);
    std::unique_ptr<GameObject> RemoveCarriedItem(GameObject& item);
    // Releases the item from the actor (unequipped or taken from the carried items); the
    // ownership comes back, null when the actor does not hold it.
    std::unique_ptr<GameObject> ReleaseItem(GameObject& item);
    // Releases the item (a weapon in use is put away and the standard weapon drawn); its
    // ownership comes back, null when the actor does not hold it.
    std::unique_ptr<GameObject> LetGo(GameObject& item);
    // ItemHolder: the item leaves the actor into the actor's location (its registry takes it);
    // without a location the actor keeps it.
    void LetGoOfItem(Item& item) override;
    void OnHeldItemChanged(Item& item) override;
    GameObject* FindItemByName(const char* name) const;
    GameObject* FindEquippedByName(const char* name) const;
    GameObject* FindCarriedByName(const char* name) const;
    ItemAttachment* FindAttachment(const GameObject& item);
    bool RemoveItemByName(const char* name);
    ItemChuck* AddItemChuck(const char* itemTypeName);
    ItemChuck* FindItemChuck(std::uint32_t itemType) const;
    virtual void TakeWeapon(GameObject& weapon);
    virtual bool PutAwayWeapon(GameObject* weapon);
    void DrawStandardWeapon();
    void RefreshStandardWeapon(bool show);
    void ShowWeaponKind(GameObject* weapon, bool show);
    float GetWeaponAttackSpeed();
    virtual float GetAttackSpeed() { return attackSpeed; }
    float ComputeAttackSpeed();
    virtual float GetExpValue() const;
    bool IsHolding(const GameObject& item) const;
    // Whether an item is held by an actor (an item lying in a location has no holder).
    static bool HasHolder(const GameObject& item);
    // Clears the item's "save" flag: a standard weapon is never saved as an item.
    static void MarkUnsaved(GameObject& item);

    // ---------------------------------------------------------------- statistics
    // (ActorStats.cpp)
    void SetHp(float value);
    virtual void SetEnergy(float value);
    virtual bool AddCharacteristic(int index, int n);
    virtual std::int32_t GetCharacteristic(int index) const;
    virtual float ComputeEnergyMax(bool /*current*/) const { return baseEnergyMax; }
    virtual float ComputeHpMax(bool /*current*/) const { return maxHp; }
    virtual float ComputeFightSkill(bool /*current*/) const { return fightSkill; }
    virtual float ComputeStaminaMax(bool /*current*/) const { return staminaMax; }
    virtual float ComputeDamageBonus(bool /*current*/) const { return baseDamageBonus; }
    virtual float ComputeArmour(bool /*current*/) const { return armour; }
    virtual float GetResist(int kind) const;
    virtual void RecomputeEnergyMax();
    virtual void RecomputeHpMax();
    virtual void RecomputeFightSkill() {}
    virtual void RecomputeStaminaMax() {}
    virtual void RecomputeDamageBonus() {}
    virtual void RecomputeArmour() {}
    virtual void RecomputeResist(int kind);
    virtual void RecomputeStats();
    void ComputeEquipmentBonuses();
    // Whether this actor is the player's actor of its location (the camera's target).
    bool IsPlayerActor() const;
    virtual bool CanUse(const GameObject& item) const;
    virtual void DropUnusableEquipment();
    float GetEquippedArmour() const;
    // Items whose type flags share a bit with the mask: carried ones (where bit 2), then equipped
    // ones (bit 1); appended to out and their quantities added to quantity when given.
    std::int32_t FindItems(std::uint32_t typeMask, int where, std::vector<GameObject*>* out,
                           std::int32_t* quantity) const;
    // Heals the actor whole with one med kit it carries: the kit given when it is one of them
    // (a stack loses one), else any. False when the actor is dead, unhurt or has none.
    bool UseMedKit(const GameObject* kit = nullptr);
    bool UseBattery();
    std::int32_t GetBatteryCount() const;
    // Adds to the carried battery (a negative n never takes it below 0); the change applied.
    // Without a battery a positive n makes one.
    std::int32_t AddBatteries(std::int32_t n);
    void SetBatteryCount(std::int32_t n);

    // The script hooks called when the player's actor's life falls below a quarter (SetOnLowLife)
    // and when it lacks energy (SetOnLowEnergy); empty: none.
    static std::string onLowLifeFunction;
    static std::string onLowEnergyFunction;

    // ---------------------------------------------------------------- combat
    // (ActorCombat.cpp) Attack orders, the blow at the attack event (a direct hit or a missile
    // from the weapon), volleys, damage with parry, resistances and armour, the hit and guard
    // reactions, death and the wear of weapons and armour.
    //
    // The general "attack this" order: walks into range unless told not to, then strikes at once
    // or after the AI's delay (engaged). Nothing without a weapon or when either side is dead.
    void AttackTarget(GameObject& target, bool doNotWalk);
    // Attacks after the AI's delay without walking first.
    void EngageTarget(GameObject& target);
    // Plays the attack animation at the go target set before (state 0x10).
    void StartAttack(GameObject& target);
    // The blow (the attack event and the further shots of a volley); false when nothing was shot.
    bool DoAttack(float damageFactor);
    // The damage of one shot: the weapon's roll plus the damage bonus, shared among the shots of a
    // volley.
    virtual float ComputeDamage();
    float RollWeaponDamage();
    float GetMeanWeaponDamage() const;
    // attackRange, attackRangeMax and bestAttackDist of the weapon (the standard weapon drawn
    // first when there is none); 0 without a weapon.
    float GetWeaponRange();
    float GetWeaponReach();
    float GetWeaponBestDist();
    // False when the weapon needs energy and the actor has no more than that.
    bool HasEnergyForWeapon() const;
    // Where shots leave the weapon ("fire_0" of a hung weapon) and their direction; else a point
    // in the upper half of the actor's box and its heading.
    void GetWeaponFirePoint(Vector3& out, Vector3& along);
    // The vertical aim of a ranged weapon toward the point (none: level); replays the running
    // animation when the key changed. The key.
    std::uint32_t UpdateAimKey(const Vector3* point);
    // The object to attack when the current attack ends.
    virtual void SetTarget(const GameObject& object);
    float TakeDamage(float amount, const Vector3* from = nullptr, GameObject* attacker = nullptr,
                     std::uint32_t energyKind = 0, float attackerSkill = 0.0f, bool noParry = false) override;
    void TryBlock(const Vector3* from, GameObject* attacker, std::uint32_t energyKind, float attackerSkill) override;
    bool OnHit(float attackerSkill) override;
    // Passes the events of the "hit" animation to OnAnimEvent without playing it.
    void ApplyHitAnimEvents();
    void Die() override;
    // The actor killed the victim (the hero gains experience); nothing here.
    virtual void OnVictimKilled(Actor* /*victim*/) {}
    // 2 (parry) or 1 (none), rolled once per blow and kept in parryResult until TakeDamage resets it.
    int ParryRoll(float attackerSkill);
    // Whether a blow of that skill beats this actor's fight skill (s / (s + F)).
    bool AttackerPrevails(float attackerSkill) const;
    void WearWeapon(GameObject* target);
    void WearArmour(GameObject* attacker);
    // The nearest multiple of 25 degrees to an aim angle (a value exactly between two goes down).
    static int AimStep(double degrees);
    // The effects started at the weapon's fire point; they follow it while the attack lasts.
    std::vector<FxHandle> attackFx;
    std::int32_t energyAlarm = 0; // the low-energy alarm's sound key while it plays

private:
    // The combat steps of UpdateBehaviour: the engaged wait, the attack (fire effects, volley
    // shots, the AI resumed at the end) and the next target after an attack or a hit.
    void UpdateEngaged();
    void UpdateAttack();
    void UpdateNextTarget();
    bool IsRangedWeapon() const;
    // How far the target stands above or below for a blow (0 for a ranged weapon).
    float HeightGapTo(const GameObject& target) const;
    bool AiRemembersMiss() const;
    // The player lacks energy for the weapon: the low-energy script hook and the energy alarm.
    void OnLowEnergy();
    void LaunchMissile(const GameObject& prototype, ToDestroy& target, float skill, float damage);

public:
    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    static void InstallScriptMethods();
    static ScriptClassMethods* ScriptMethods();

    // ---------------------------------------------------------------- AI
    // (ActorAi.cpp) The actor's own AI is `ai` (none: the actor only obeys orders), its owner set.
    void SetAi(std::unique_ptr<ActorAi> newAi);
    // The AI's pause after an attack start.
    void AiAttackDone();
    // The delay before a strike; 0 without an AI.
    float GetAttackDelay();
    // Whether the AI lets the actor strike now; always without an AI.
    bool IsAiReady(const GameObject* target) const;
    virtual void AiResume();
    // Tells the AI that a blow or shot of the actor missed the object.
    void NotifyAiMiss(std::int32_t objectId);

    // ---------------------------------------------------------------- fields
    std::vector<std::unique_ptr<ItemChuck>> itemChucks; // sorted by item type
    std::vector<std::unique_ptr<ItemAttachment>> equipment;
    std::vector<std::unique_ptr<GameObject>> carriedItems;
    std::int32_t nextTargetId = -1;
    ActorTarget goTarget;
    std::uint32_t weaponAnimCode = 0;
    // The name of the last animation PlayAnim started, whole (a weapon or set change replays it).
    std::string lastActionAnim;
    float walkSpeed = 50.0f;
    float runSpeed = 0.0f;
    bool runMode = false;
    bool runKeyHeld = false;
    float lifeMax = 100.0f;
    float energy = 100.0f;
    float baseEnergyMax = 100.0f;
    float energyMax = 100.0f;
    float batteryScale = 100.0f;
    float damageMin = 1.0f, damageMax = 1.0f;
    float attackSpeed = 1.0f;
    float attackSpeedFraction = 0.5f;
    float armour = 0.0f;
    float displayArmour = 0.0f;
    float fightSkill = 0.0f;
    float resistances[3] = {0.0f, 0.0f, 0.0f};
    float baseResistances[3] = {0.0f, 0.0f, 0.0f};
    float stamina = 100.0f, staminaMax = 100.0f;
    float staminaRecoveryRate = 0.075f;
    float staminaUse = 5.0f;
    bool exhausted = false;
    float boreFrequency = 6.0f;
    std::int8_t hitsLeftBeforeStagger = 0;
    std::int8_t hitsWithoutStagger = 0;
    std::int32_t baseCharacteristics[characteristic::kCount] = {15, 15, 15, 20};
    std::int32_t characteristics[characteristic::kCount] = {15, 15, 15, 20};
    std::uint32_t aimKey = 0;
    std::int32_t shotsInVolley = 0;
    float lastDamageFactor = 1.0f;
    float baseDamageBonus = 0.0f;
    float damageBonus = 0.0f;
    bool autoTalk = false;
    std::int32_t hitProbability = 0;
    std::int32_t parryResult = 0;
    float engageTime = 0.0f;
    std::int32_t engageTargetId = -1;
    bool boss = false;
    bool resistHiTech = false;
    bool locked = false;
    std::int32_t lifeAlarm = 0; // the life alarm's sound key while it plays
    // The object list asked for this actor to be the location's traced object (" (trace)"): it
    // becomes the camera's target once it is in a location.
    bool traced = false;
    void TraceIfAsked();
    EquipmentBonus equipmentBonus;

    // ---------------------------------------------------------------- windows and talk marker
    // (ActorWindows.cpp) The GUI side of an actor: the base has no windows; the hero and the
    // characters with shops override these. Leaving a location detaches the windows, entering
    // (and a refresh) attaches them again.
    virtual GuiWindow* GetWindow(const char* /*name*/) { return nullptr; }
    virtual void AttachWindows() {}
    virtual void DetachWindows() {}
    virtual void CloseWindows() {}
    void OnLocationLeave() override;
    void OnLocationEnter() override;
    // The model, then, in the passes after the first and while the actor has something to say,
    // the talk marker: "quest" when a quest topic is among its topics, else "dialog".
    void DrawModel(int pass, std::uint32_t tint) override;
    // The marker's image name, null when no marker is drawn.
    const char* TalkMarkerImage() const;
    bool hasQuestTopic = false;          // set with the talk topics: one of them is a quest
    GameFlowPort::TalkTopics talkTopics; // the counts the last RefreshTalkTopics found

    // ---------------------------------------------------------------- weapon trail, missile models
    // (ActorTrails.cpp) A blow in the air leaves a trail between the two blade bones of the
    // current weapon; the trail belongs to the location's effect list, the actor keeps its handle.
    // Shows the "missile" model on the weapon (mask bit 2) and in the hand (bit 1).
    void ShowMissileModels(int mask);
    // The trail's segment of this frame, or its end when the weapon or its attachment is gone.
    void UpdateTrail();
    // The trail's handle is `trail`, among the fields every frame reads.
    Vector3 trailStart, trailStartDirection; // blade_0 in the world this frame
    Vector3 trailEnd, trailEndDirection;     // blade_1

protected:
    void CopyActorPart(const Actor& other);

private:
    void ResetBoreTimer();
    void UpdateGoTarget();
    void UpdateObjectTarget();
    void WalkTowardTarget(const Vector3& position);
    void OnWaterEvent(const AnimEvent& event);
    bool ReadItemChuck(ParconCursor& record);
    void ReadStandardWeapon(const char* file);
    void DeleteItem(std::unique_ptr<GameObject> item);
    // Takes every equipment entry's models off the actor and deletes the entries.
    void TakeDownEquipment();
    void StopLifeAlarm();
    Item* FirstBattery(bool create);
    std::int32_t stateBeforeWalk_ = 1;
    std::int32_t previousAnimSlotState_ = 0;
};
