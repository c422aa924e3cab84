// `Hero`: the player's character (type string "Hero", class bit 0x1000). An Actor that adds
// experience and levels on the rules' experience curve, free characteristic points, statistics
// computed from the characteristics by the hero formulas, stamina spent by running and won back by
// resting, the selected and the running hi-tech items, and the three windows of its definition
// (inventory, characteristics, hi-tech), which the GUI makes and the hero owns.
//
// Experience and levels: level L holds exactly while HeroExpForLevel(L - 1) <= experience <
// HeroExpForLevel(L). The curve is computed in 64 bits and saturates at the int32 maximum, and the
// level stops at kMaxHeroLevel, so a huge experience gain ends after a bounded number of levels.
//
// Rules ("expLevel1", "qExp", "pointsOnNewLevel", "pointsOnLevel1.0" to ".3") come from the game
// flow's rules with the engine's defaults; a curve that would not grow (qExp <= 1, expLevel1 <= 0,
// not a number) keeps the defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "actors/Actor.h"
#include "actors/ItemText.h"
#include "actors/Weapon.h"

class HiTech;
class Item;

// ------------------------------------------------------------------ quick slots
// A GUI place that can hold the quick icon of a hi-tech item: the hi-tech places of the hero's
// inventory window and the quick slots of its hi-tech bar (made by the game's GUI).
class QuickSlotPlace {
public:
    virtual ~QuickSlotPlace() = default;
    // Puts the item's quick icon into the place; false when it does not fit.
    virtual bool PutQuickIcon(Item& item) = 0;
    // Takes the item's quick icon out of the place (nothing when it is not there).
    virtual void TakeQuickIcon(Item& item) = 0;
    // The hi-tech item the place holds already, null when none.
    virtual HiTech* HeldHiTech() const = 0;
};

// ------------------------------------------------------------------ difficulty
// The difficulty level the hero and the enemies read (2 by default). Stored as given (a script may
// set any integer); a level outside 1..3 scales nothing.
std::int32_t GameDifficulty();
void SetGameDifficulty(std::int32_t level);

// ------------------------------------------------------------------ HUD messages
// Shows the localised text of a key ("msg.newLevel", "msg.cantTeleportHere") as a HUD line that
// stays (time -1) through the script callback HudText; a missing key shows the key itself.
void ShowHudMessage(const char* key, std::uint32_t colour, bool flag, const char* extra);
// What the player is told when the hero takes, buys or sells an item or a reward is left for him:
// the localised format of the key ("msg.bought": "Bought %s for %d batteries") with the
// arguments, as a HUD line through HudText. Nothing when the string table has no such key (a
// game that does not say it); the key itself when the format does not take the arguments.
void ShowHudNotice(const char* key, std::initializer_list<TooltipArg> args);
// The notice of an item taken from the ground by the hero: "msg.taken" with its name, or
// "msg.takenMany" with its name and the count for a stack.
void ShowItemTakenNotice(const std::string& name, std::int32_t quantity);

// ------------------------------------------------------------------ level and experience curve
inline constexpr int kMaxHeroLevel = 100;

// The rules' curve values, defaults kept for a missing or unusable value. The rules hold floats:
// the curve is computed from their single-precision values (1.2f lies just above 1.2, which puts
// the third threshold at 4400 rather than 4399).
struct HeroRules {
    double expLevel1 = 2000.0f;
    double qExp = 1.2f;
    std::int32_t pointsOnNewLevel = 5;
    std::int32_t pointsOnLevel1[characteristic::kCount] = {15, 15, 15, 20};
};
HeroRules CurrentHeroRules();

// trunc(expLevel1 x (qExp^L - 1) / (qExp - 1)), computed in long double, saturated to 0..INT32_MAX.
std::int64_t HeroExpForLevel(int level);
// The fractional level reached with n experience: 1 + ln(1 + n (qExp - 1) / expLevel1) / ln(qExp).
// Also the game's hero level factor of its enemy scaling.
double HeroLevelForExp(double experience);
// The whole level of an experience: the L with HeroExpForLevel(L - 1) <= n < HeroExpForLevel(L),
// 1..kMaxHeroLevel (compared with the thresholds, so an experience on a threshold is that level).
int HeroLevelOfExperience(std::int64_t experience);
// The base characteristics of a hero of that level: pointsOnLevel1 + the nearer whole number to
// (level - 1) x pointsOnNewLevel / 4 (an exact half goes down).
void HeroLevelPoints(double level, std::int32_t out[characteristic::kCount]);
float HeroHpFormula(const std::int32_t c[characteristic::kCount], int level);
float HeroFightSkillFormula(const std::int32_t c[characteristic::kCount], int level, int family);
float HeroDamageFormula(const std::int32_t c[characteristic::kCount], int family);

// The saved part of a hero beyond the actor's: experience and free points, and its selected and
// running hi-tech items by the identity keys of the items it carries (0: none).
struct HeroState : ActorState {
    static constexpr std::uint32_t kHeroFlag = 0x4000;
    HeroState() { flags |= kHeroFlag; }
    // After the actor's lines: "(exp E F)" always, "(actHiTech K)" with a selected item,
    // "(hiTechRun K ...)" with running items, the keys in base 36.
    void Write(std::string& out, int indent) const override;
    bool ReadKey(ParconCursor& key) override;

    std::int32_t experience = 0;
    std::int32_t freePoints = 0;
    std::int64_t selectedHiTech = 0;          // "actHiTech"
    std::vector<std::int64_t> runningHiTechs; // "hiTechRun", in start order
};

class Hero : public Actor {
public:
    static constexpr std::uint32_t kClassBit = 0x1000;

    Hero();
    ~Hero() override;

    // ---------------------------------------------------------------- life cycle
    void Free() override;
    std::unique_ptr<WorldObject> Clone() const override;
    void CopyFrom(const WorldObject& other) override;
    bool Load(const char* file, bool nameOnly) override;
    const char* GetClassName() const override { return "Hero"; }
    std::uint32_t GetClassBit() const override { return kClassBit; }
    // "inventory", "characteristics", "hiTech" (window definitions), "freePoints"; else the Actor's.
    bool ReadKeyword(ParconCursor& record) override;
    ScriptMethod* FindScriptMethod(const char* name) override;
    void OnRemovedFromLocation() override;
    std::unique_ptr<GameObjectState> CreateStateRecord() const override;
    void SaveState(GameObjectState& record) const override;
    // Experience and level first, then the actor's part (with the items), every carried item
    // shown (ShowCarriedItems); then the selected and running hi-tech items and the makers of the
    // hero's holograms are found again among the equipped items made again, by their keys (a key
    // no such item has gives none).
    void RestoreState(const GameObjectState& record) override;

    // ---------------------------------------------------------------- experience and levels
    void AddExperience(std::int32_t n);
    void CheckLevelUp();

    // ---------------------------------------------------------------- statistics
    float ComputeEnergyMax(bool current) const override;
    float ComputeHpMax(bool current) const override;
    float ComputeFightSkill(bool current) const override;
    float ComputeStaminaMax(bool current) const override;
    float ComputeDamageBonus(bool current) const override;
    float ComputeArmour(bool current) const override;
    void RecomputeFightSkill() override;
    void RecomputeStaminaMax() override;
    void RecomputeDamageBonus() override;
    void RecomputeArmour() override;
    void RecomputeStats() override;
    void SetEnergy(float value) override;
    void SetHeroHp(float value);

    // ---------------------------------------------------------------- behaviour
    void Update() override;
    void UpdateBehaviour() override;
    void UpdateStamina(float dt);
    void Die() override;
    bool PickUp(GameObject& item) override;
    // The hero's own parry roll (also for blows that ask for none), then the running hi-tech
    // items absorb what they can (a blow absorbed whole shows the shield layer of its energy
    // kind for 1.7 s), then the Actor's damage. 1 when life was taken, else 0.
    float TakeDamage(float amount, const Vector3* from = nullptr, GameObject* attacker = nullptr,
                     std::uint32_t energyKind = 0, float attackerSkill = 0.0f, bool noParry = false) override;
    // The Actor's damage, x1.3 at difficulty 1.
    float ComputeDamage() override;
    // A living hero gains trunc(the victim's experience value).
    void OnVictimKilled(Actor* victim) override;
    float GetAttackSpeed() override { return ComputeAttackSpeed(); }
    bool IsTalkable() const override;

    // ---------------------------------------------------------------- equipment, weapons, targets
    // The hero's statistics follow what it wears and wields: taking off an item deselects it when
    // it is the selected hi-tech item and recomputes the armour; taking or putting away a weapon
    // recomputes the damage bonus (the weapon family changes the formula). The characteristics
    // window's label is refreshed while it is open.
    bool UnequipItem(GameObject& item, std::unique_ptr<GameObject>* ownership) override;
    void TakeWeapon(GameObject& weapon) override;
    bool PutAwayWeapon(GameObject* weapon) override;
    // The Actor's; then, while the left mouse button is held and no next target is set, an
    // attack order goes on against the object it attacks.
    void SetTarget(const GameObject& object) override;
    void AiResume() override;

    // ---------------------------------------------------------------- windows
    // "inv", "char", "hiTech" (any case): the GUI's window object, or null.
    GuiWindow* GetWindow(const char* name) override;
    void AttachWindows() override;
    void DetachWindows() override;
    void CloseWindows() override;

    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    static void InstallScriptMethods();
    // The script methods' registrar and the factory's maker of "hero".
    static void Install();

    // ---------------------------------------------------------------- hi-tech items
    // (the hi-tech items' selection, start and the running list with its per-frame ticking)
    // (actors/HeroHiTech.cpp)
    // Deselects the selected item, then selects this one, first taking it when the hero does not
    // hold it; false without an item or when it cannot be taken.
    bool SelectHiTech(HiTech* item);
    // Deselects the selected item when it is the given one or none is given.
    void DeselectHiTech(HiTech* item);
    // When the item can start: stops with their stop effects the running items whose kind is in
    // its stop-on-start mask, then starts it. groundPicked: a ground point was picked; other: an
    // item the use is given (the callers give none).
    bool StartHiTech(HiTech& item, const Vector3& point, bool groundPicked, Object3D* target, Item* other = nullptr);
    // Lists an item whose ability started (tells it OnStarted); its index in the list.
    std::int32_t AddRunningHiTech(HiTech& item);
    // Unlists the item (or, with none, every item), stops it without stop effects and tells it
    // OnStopped. Safe from inside a stop.
    void RemoveRunningHiTech(HiTech* item);
    bool IsRunningHiTech(const HiTech* item) const;
    // Each running item pays its energy for the frame and ticks; an item that cannot pay or ends
    // is stopped with its stop effects (no pay sounds the energy alarm).
    void UpdateRunningHiTech(float dt);
    // The damage passed through the running items in list order until none is left.
    float FilterDamageByHiTech(float amount, std::uint32_t energyKind);
    // Whether any running item finds the hero's energy low.
    bool IsHiTechEnergyLow() const;
    // Starts the energy alarm unless it still plays.
    void PlayEnergyAlarm();
    HiTech* selectedHiTech = nullptr;
    std::vector<HiTech*> runningHiTechs; // in start order; not owned (the hero holds the items)
    std::int32_t energyAlarm = 0;        // the alarm's sound key while it plays

    // ---------------------------------------------------------------- fields
    GuiWindow* inventoryWindow = nullptr;       // owned through the GUI port
    GuiWindow* characteristicsWindow = nullptr; // owned through the GUI port
    GuiWindow* hiTechWindow = nullptr;          // owned through the GUI port
    std::int32_t level = 1;
    std::int32_t experience = 0;
    std::int32_t levelStartExperience = 0;
    std::int32_t nextLevelExperience = 2000;
    std::int32_t freePoints = 0;
    std::vector<void*> quickPlaces;
    std::vector<void*> mirrorPlaces;

    // ---------------------------------------------------------------- quick slots
    // (actors/HeroQuickSlots.cpp) The inventory window's hi-tech places (quickPlaces, inventory
    // side) and the hi-tech bar's quick slots (mirrorPlaces) in the order they were announced:
    // the bar's slot i mirrors the inventory's place i.
    void AddQuickSlot(QuickSlotPlace* place, bool inventorySide);
    // A place about to be destroyed leaves both lists (the slots after it keep their indices
    // shifted down by one, as in the window it leaves).
    void RemoveQuickSlot(QuickSlotPlace* place);
    // A hi-tech item was placed into, or taken out of, one of the inventory's hi-tech places: the
    // bar's slot of the same index gets, or gives up, the item's quick icon; a removed item also
    // leaves the running list (its ability stops without its stop effects).
    void OnQuickSlotDrop(QuickSlotPlace* place, Item& item);
    void OnQuickSlotRemove(QuickSlotPlace* place, Item& item);
    // The bar's slot that mirrors the inventory place, null when none.
    QuickSlotPlace* MirrorSlotOf(QuickSlotPlace* place) const;
    // The inventory's hi-tech place of that index, null when none.
    QuickSlotPlace* QuickPlaceAt(int index) const;
    // No-fatigue debug switch: running costs no stamina.
    static bool noFatigue;

private:
    void DeleteWindows();
    // Every carried item that no place of his windows shows (one the mouse held when the game was
    // saved, or whose place is gone) goes where an item he picks up goes, into the backpack; when
    // the backpack has no room, onto the mouse. None stays his unseen.
    void ShowCarriedItems();
    void RefreshWindowLabels(int what);
    // The next target becomes the attacked object while the left mouse button is held.
    void KeepAttackingWhileHeld();
};
