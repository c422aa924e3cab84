/*
 * Ties the player's character to the rules, the windows and the mouse. Rule values shape the
 * experience curve, the curve gives the level, and level and characteristics give life, energy,
 * stamina, skill and damage; AddExperience, CheckLevelUp and the Recompute methods carry a change
 * along that chain, and RefreshWindowLabels shows it. Restoring follows a fixed order: level and
 * thresholds, then the actor with its items, then the links to hi-tech items and holograms.
 * Running hi-tech items are ended on death, on leaving the location and in Free.
 */
#include "actors/Hero.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <strings.h>

#include "actors/HiTech.h"
#include "actors/HiTechAbility.h"
#include "actors/Item.h"
#include "actors/ItemLink.h"
#include "actors/ItemVocabulary.h"
#include "core/base/Mouse.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/GuiPort.h"
#include "core/script/MethodRegistry.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"
#include "location/ScriptCallbacks.h"
#include "models/AnimEvent.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "objects/StateKeys.h"
#include "sound/Snd.h"

namespace {

ScriptClassMethods* heroMethods = nullptr;
// One value shared by the hero and all enemies. At the starting level 2 neither side's damage is
// changed.
std::int32_t difficultyLevel = 2;

constexpr HeroRules kDefaultHeroRules{};
constexpr const char* kLevelUpSound = "data\\sounds\\gui\\waterphone.wav";
// The colour of the notices of items taken, bought, sold and left as rewards: the quest's glory
// line's.
constexpr std::uint32_t kNoticeColour = 0xFFF5E0AAu;

bool HeroKeyIs(const char* key, const char* name) { return key && std::strcmp(key, name) == 0; }

} // namespace

// ---------------------------------------------------------------- difficulty

std::int32_t GameDifficulty() { return difficultyLevel; }

void SetGameDifficulty(std::int32_t level) { difficultyLevel = level; }

// ---------------------------------------------------------------- HUD messages

void ShowHudMessage(const char* key, std::uint32_t colour, bool flag, const char* extra)
{
    // A key without a text is shown as it stands, so a message is not lost. ShowHudNotice differs:
    // without a format it shows nothing.
    const char* text = localStrings.Get(key, true);
    CallHudText(text ? text : key, -1.0, colour, flag, extra);
}

void ShowHudNotice(const char* key, std::initializer_list<TooltipArg> args)
{
    const char* format = localStrings.Get(key, true);
    if (!format) return;
    CallHudText(FormatTooltipOrKey(format, key, args).c_str(), -1.0, kNoticeColour, false, nullptr);
}

void ShowItemTakenNotice(const std::string& name, std::int32_t quantity)
{
    if (name.empty()) return;
    // A quantity of 1 or less takes the singular text, which is given the name alone.
    if (quantity > 1)
        ShowHudNotice("msg.takenMany", {name.c_str(), quantity});
    else
        ShowHudNotice("msg.taken", {name.c_str()});
}

// ---------------------------------------------------------------- level and experience curve

HeroRules CurrentHeroRules()
{
    // The rules are read again on each call, so a changed rule value takes effect at the next
    // computation without any cache to reset.
    GameFlowPort& flow = ports::GameFlow();
    HeroRules rules;
    const double expLevel1 = flow.RuleValue("expLevel1", static_cast<float>(kDefaultHeroRules.expLevel1));
    const double qExp = flow.RuleValue("qExp", static_cast<float>(kDefaultHeroRules.qExp));
    // A curve that does not grow (or is not a number) would never reach the next level, or make
    // every threshold 0 and level for ever: the defaults stay.
    if (std::isfinite(expLevel1) && std::isfinite(qExp) && expLevel1 > 0.0 && qExp > 1.0) {
        // The two curve values are accepted together or not at all, so a rule value is not mixed
        // with a default that was meant for another curve.
        rules.expLevel1 = expLevel1;
        rules.qExp = qExp;
    }
    const float points = flow.RuleValue("pointsOnNewLevel", static_cast<float>(kDefaultHeroRules.pointsOnNewLevel));
    // The range test stands before the cast because converting a float that is not a number or
    // does not fit an int32 is undefined. The cast drops the fraction: 5.9 points become 5.
    if (std::isfinite(points) && std::fabs(points) < 1.0e6f) rules.pointsOnNewLevel = static_cast<std::int32_t>(points);
    static const char* const kLevel1Names[characteristic::kCount] = {"pointsOnLevel1.0", "pointsOnLevel1.1",
                                                                     "pointsOnLevel1.2", "pointsOnLevel1.3"};
    for (int i = 0; i < characteristic::kCount; ++i) {
        const float v = flow.RuleValue(kLevel1Names[i], static_cast<float>(kDefaultHeroRules.pointsOnLevel1[i]));
        if (std::isfinite(v) && std::fabs(v) < 1.0e6f) rules.pointsOnLevel1[i] = static_cast<std::int32_t>(v);
    }
    return rules;
}

std::int64_t HeroExpForLevel(int level)
{
    const HeroRules rules = CurrentHeroRules();
    const long double q = rules.qExp;
    // Sum of a geometric series: the total experience at which the given level ends. With
    // expLevel1 1000 and qExp 2, level 0 gives 0, level 1 gives 1000, level 2 gives 3000 and level
    // 3 gives 7000.
    const long double value = static_cast<long double>(rules.expLevel1) * (std::pow(q, level) - 1.0L) / (q - 1.0L);
    constexpr long double kMax = std::numeric_limits<std::int32_t>::max();
    // Written as a negated comparison so that a value that is not a number also ends up as 0.
    if (!(value > 0.0L)) return 0;
    // Saturating at the int32 maximum lets callers cast the result to int32 without loss.
    if (value >= kMax) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(value);
}

double HeroLevelForExp(double experience)
{
    const HeroRules rules = CurrentHeroRules();
    // The inverse of the threshold formula, with a fractional part for progress within the level.
    // With expLevel1 1000 and qExp 2, an experience of 1000 gives 2.0 and 3000 gives 1 + log2(4) =
    // 3.0.
    return 1.0 + std::log(1.0 + experience * (rules.qExp - 1.0) / rules.expLevel1) / std::log(rules.qExp);
}

int HeroLevelOfExperience(std::int64_t experience)
{
    // Climbs one threshold at a time, and reaching a threshold exactly already counts. With
    // thresholds 1000 and 3000, an experience of 2999 gives level 2 and 3000 gives level 3.
    int level = 1;
    while (level < kMaxHeroLevel && experience >= HeroExpForLevel(level)) ++level;
    return level;
}

void HeroLevelPoints(double level, std::int32_t out[characteristic::kCount])
{
    const HeroRules rules = CurrentHeroRules();
    // The points earned since level 1, divided evenly among four characteristics. Level 4 with 5
    // points a level gives 15 / 4 = 3.75.
    const double x = (level - 1.0) * rules.pointsOnNewLevel / 4.0;
    const double low = std::floor(x), high = std::ceil(x);
    // Rounds to the nearest whole number, and a tie goes down: 3.75 becomes 4, but 2.5 becomes 2.
    const double k = (high - x < x - low) ? high : low;
    // The bound keeps the cast defined and the sum with the starting points, themselves below a
    // million, inside int32.
    const double bounded = std::clamp(k, -1.0e6, 1.0e6);
    for (int i = 0; i < characteristic::kCount; ++i)
        out[i] = rules.pointsOnLevel1[i] + static_cast<std::int32_t>(bounded);
}

// Endurance 10 at level 1 gives 1 + 40 + 9 = 50. Each further level adds 1 and each further point
// of endurance adds 4.
float HeroHpFormula(const std::int32_t c[characteristic::kCount], int level)
{
    // In double: a characteristic near its bound would overflow the products in int.
    return static_cast<float>(level + 4.0 * c[characteristic::kEndurance] + 9.0);
}

float HeroFightSkillFormula(const std::int32_t c[characteristic::kCount], int level, int family)
{
    // The level's share grows by a twentieth per level: 1.0 at level 1, 2.0 at level 21. With
    // strength and dexterity both 10 at level 1, kNone yields 150 * 0.02 = 3.0 and the default
    // family 150 * 0.03 = 4.5.
    const double g = (level - 1) * 0.05 + 1.0;
    const double str = c[characteristic::kStrength], dex = c[characteristic::kDexterity];
    const double know = c[characteristic::kKnowledge];
    switch (family) {
    case weaponfamily::kNone: return static_cast<float>((9 * str + 6 * dex) * g * 0.02);
    case weaponfamily::kEnergy: return static_cast<float>((9 * know + 6 * dex) * g * 0.03);
    case weaponfamily::kThrown: return static_cast<float>((13 * dex + 2 * str) * g * 0.03);
    default: return static_cast<float>((9 * str + 6 * dex) * g * 0.03);
    }
}

float HeroDamageFormula(const std::int32_t c[characteristic::kCount], int family)
{
    // The level plays no part here, and characteristics of 0 still give 1.0. With strength and
    // dexterity both 10, kNone yields 50 * 0.015 + 1 = 1.75 and the default family 40 * 0.06 + 1 =
    // 3.4.
    const double str = c[characteristic::kStrength], dex = c[characteristic::kDexterity];
    const double know = c[characteristic::kKnowledge];
    switch (family) {
    case weaponfamily::kNone: return static_cast<float>((3 * str + 2 * dex) * 0.015 + 1.0);
    case weaponfamily::kEnergy: return static_cast<float>((5 * know + 2 * dex) * 0.015 + 1.0);
    case weaponfamily::kThrown: return static_cast<float>((str + 4 * dex) * 0.015 + 1.0);
    default: return static_cast<float>((3 * str + dex) * 0.06 + 1.0);
    }
}

// ---------------------------------------------------------------- life cycle

bool Hero::noFatigue = false;

Hero::Hero()
{
    typeMask |= kClassBit;
    // The player sends the hero to any ground the camera shows: his path searches cover the
    // whole location, as the pointer's walk mark does (Location::HeroReaches).
    pathSearchRadius = kWholeLocation;
    // The threshold of level 0 is 0, so a new hero starts with no experience and has the end of
    // level 1 as his next goal.
    levelStartExperience = static_cast<std::int32_t>(HeroExpForLevel(0));
    experience = levelStartExperience;
    nextLevelExperience = static_cast<std::int32_t>(HeroExpForLevel(1));
}

Hero::~Hero() { DeleteWindows(); }

void Hero::DeleteWindows()
{
    GuiPort& gui = ports::Gui();
    // The loop walks the addresses of the members so that each can be set to null afterwards. That
    // makes a repeated call harmless, as when Free is followed by the destructor. A window is
    // detached before it is deleted.
    for (GuiWindow** window : {&inventoryWindow, &characteristicsWindow, &hiTechWindow}) {
        if (!*window) continue;
        gui.DetachHeroWindow(*window);
        gui.DeleteHeroWindow(*window);
        *window = nullptr;
    }
}

void Hero::Free()
{
    // Running and selected hi-tech items are plain pointers to items held elsewhere, so they are
    // dropped while those items still exist, ahead of Actor::Free.
    RemoveRunningHiTech(nullptr);
    DeselectHiTech(nullptr);
    DeleteWindows();
    quickPlaces.clear();
    mirrorPlaces.clear();
    Actor::Free();
}

std::unique_ptr<WorldObject> Hero::Clone() const
{
    auto copy = std::make_unique<Hero>();
    copy->CopyFrom(*this);
    return copy;
}

// Experience, free points, windows and hi-tech selection are not copied here. A clone that shared
// the window pointers would delete the source's windows along with its own.
void Hero::CopyFrom(const WorldObject& other) { Actor::CopyFrom(other); }

bool Hero::Load(const char* file, bool nameOnly)
{
    Free();
    return Actor::Load(file, nameOnly);
}

bool Hero::ReadKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    GuiWindow** window = nullptr;
    if (HeroKeyIs(key, "inventory"))
        window = &inventoryWindow;
    else if (HeroKeyIs(key, "characteristics"))
        window = &characteristicsWindow;
    else if (HeroKeyIs(key, "hiTech"))
        window = &hiTechWindow;
    if (window) {
        GuiPort& gui = ports::Gui();
        // A keyword given twice replaces the window made first, which would otherwise be left
        // without an owner.
        if (*window) {
            gui.DetachHeroWindow(*window);
            gui.DeleteHeroWindow(*window);
        }
        *window = gui.CreateHeroWindow(key, this, record.List());
        return true;
    }
    if (HeroKeyIs(key, "freePoints")) {
        freePoints = record.NextInt();
        return true;
    }
    return Actor::ReadKeyword(record);
}

ScriptMethod* Hero::FindScriptMethod(const char* name)
{
    if (heroMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(heroMethods, name)) return m;
    return Actor::FindScriptMethod(name);
}

void Hero::RegisterScriptMethods(ScriptMethodRegistry& registry)
{
    heroMethods = registry.BeginClass();
    heroMethods->className = "Hero";
    heroMethods->base = Actor::ScriptMethods();
}

void Hero::InstallScriptMethods() { ScriptMethodRegistry::SetRegistrar(ScriptClassId::Hero, RegisterScriptMethods); }

void Hero::Install()
{
    InstallScriptMethods();
    SetGameObjectMaker("hero", [] { return std::unique_ptr<GameObject>(std::make_unique<Hero>()); });
}

// ---------------------------------------------------------------- windows

GuiWindow* Hero::GetWindow(const char* name)
{
    if (!name) return nullptr;
    // These names ignore case and are not the definition's keywords: "inv" and "char" here stand
    // for "inventory" and "characteristics" in ReadKeyword.
    if (strcasecmp(name, "inv") == 0) return inventoryWindow;
    if (strcasecmp(name, "char") == 0) return characteristicsWindow;
    if (strcasecmp(name, "hiTech") == 0) return hiTechWindow;
    return nullptr;
}

void Hero::AttachWindows()
{
    for (GuiWindow* window : {inventoryWindow, characteristicsWindow, hiTechWindow})
        if (window) ports::Gui().AttachHeroWindow(window);
}

void Hero::DetachWindows()
{
    for (GuiWindow* window : {inventoryWindow, characteristicsWindow, hiTechWindow})
        if (window) ports::Gui().DetachHeroWindow(window);
}

void Hero::CloseWindows()
{
    for (GuiWindow* window : {inventoryWindow, characteristicsWindow, hiTechWindow})
        if (window) ports::Gui().CloseHeroWindow(window);
}

// ---------------------------------------------------------------- experience and levels

void Hero::AddExperience(std::int32_t n)
{
    // Added in 64 bits and clamped, so a large reward stops at the int32 limit instead of
    // wrapping. A negative n lowers the experience, but CheckLevelUp never takes a level back.
    const std::int64_t sum = static_cast<std::int64_t>(experience) + n;
    experience = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                                    std::numeric_limits<std::int32_t>::max()));
    CheckLevelUp();
    RefreshWindowLabels(GuiPort::kLabelsExperience);
}

void Hero::CheckLevelUp()
{
    // The level stops at kMaxHeroLevel: past it the saturated thresholds no longer grow, and an
    // experience at the int32 maximum would level for ever.
    while (level < kMaxHeroLevel && experience >= nextLevelExperience) {
        // One gain can cross several thresholds. With 1000, 3000 and 7000, a hero of level 1 who
        // reaches 3500 passes two rounds and stops at level 3, whose range is 3000 to 7000.
        levelStartExperience = nextLevelExperience;
        ++level;
        nextLevelExperience = static_cast<std::int32_t>(HeroExpForLevel(level));
        // Summed in 64 bits; the clamp keeps a negative rule value from taking the free points
        // below 0.
        const std::int64_t points = static_cast<std::int64_t>(freePoints) + CurrentHeroRules().pointsOnNewLevel;
        freePoints =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(points, 0, std::numeric_limits<std::int32_t>::max()));
        // Each maximum is recomputed before its refill, since the refill uses the new maximum.
        RecomputeHpMax();
        SetHeroHp(lifeMax);
        RecomputeEnergyMax();
        SetEnergy(energyMax);
        stamina = staminaMax;
        // Cleared by hand, with the switch called right after: UpdateStamina reacts only when its
        // finding differs from this flag and would otherwise see no change.
        exhausted = false;
        SwitchRunWalk();
        statsChanged = true;
        ShowHudMessage("msg.newLevel", 0xFFF5E0AAu, false, "newLevel");
        SndPlay2D(kLevelUpSound, false, 10, 0, 0, 0, 0);
    }
}

// ---------------------------------------------------------------- statistics

float Hero::ComputeEnergyMax(bool current) const
{
    // The parameter chooses between the characteristics in force and the base ones; the other
    // Compute methods that use characteristics do the same. Knowledge 10 at level 1 gives 1 + 40 -
    // 11 = 30.
    const std::int32_t* c = current ? characteristics : baseCharacteristics;
    return static_cast<float>(level + 4.0 * c[characteristic::kKnowledge] - 11.0);
}

float Hero::ComputeHpMax(bool current) const
{
    return HeroHpFormula(current ? characteristics : baseCharacteristics, level);
}

float Hero::ComputeFightSkill(bool current) const
{
    return HeroFightSkillFormula(current ? characteristics : baseCharacteristics, level,
                                 WeaponFamilyOf(weapon, standardWeapon.get()));
}

float Hero::ComputeStaminaMax(bool current) const
{
    const std::int32_t* c = current ? characteristics : baseCharacteristics;
    // Endurance 10 gives 900 * 0.08 = 72 at level 1 and, a hundredth more per level, 79.2 at level
    // 11.
    return static_cast<float>((10.0 * c[characteristic::kEndurance] + 800.0) * ((level - 1) * 0.01 + 1.0) * 0.08);
}

float Hero::ComputeDamageBonus(bool current) const
{
    return HeroDamageFormula(current ? characteristics : baseCharacteristics,
                             WeaponFamilyOf(weapon, standardWeapon.get()));
}

// The hero has no armour of his own, so both totals in RecomputeArmour come from equipment alone.
float Hero::ComputeArmour(bool /*current*/) const { return 0.0f; }

void Hero::RecomputeFightSkill()
{
    // The flat bonus is added before the factor applies: a skill of 4.5 with a bonus of 1.5 and a
    // factor of 0.5 gives 6 * 1.5 = 9. The result never falls below 1.
    fightSkill = (ComputeFightSkill(true) + equipmentBonus.fight) * (1.0f + equipmentBonus.fightFactor);
    if (fightSkill < 1.0f) fightSkill = 1.0f;
}

void Hero::RecomputeStaminaMax()
{
    const float m = ComputeStaminaMax(true);
    // Stamina keeps its share of the maximum: 36 of 72 becomes 40 of 80. With an old maximum of 0
    // there is no share, and the test avoids the division.
    if (staminaMax != 0.0f) stamina = stamina * m / staminaMax;
    // The upper bound is itself held at 0 or more, because std::clamp needs bounds in order.
    stamina = std::clamp(stamina, 0.0f, std::max(m, 0.0f));
    staminaMax = m;
}

void Hero::RecomputeDamageBonus()
{
    const float base = ComputeDamageBonus(false);
    if (std::fabs(base - baseDamageBonus) > 1.0e-6f) baseDamageBonus = base;
    damageBonus = ComputeDamageBonus(true) + equipmentBonus.damage;
}

void Hero::RecomputeArmour()
{
    const float a = GetEquippedArmour() + equipmentBonus.armour;
    armour = ComputeArmour(false) + a;
    displayArmour = ComputeArmour(true) + a;
}

void Hero::RecomputeStats()
{
    Actor::RecomputeStats();
    RefreshWindowLabels(GuiPort::kLabelsAll);
}

void Hero::SetEnergy(float value)
{
    const float before = energy;
    Actor::SetEnergy(value);
    // Compares the energy actually stored with the earlier one, so the alarm sounds on a loss that
    // leaves too little and not on a refill.
    if (energy < before && IsPlayerActor() && IsHiTechEnergyLow()) PlayEnergyAlarm();
    RefreshWindowLabels(GuiPort::kLabelsEnergy);
}

void Hero::SetHeroHp(float value)
{
    SetHp(value);
    RefreshWindowLabels(GuiPort::kLabelsLife);
}

void Hero::RefreshWindowLabels(int what)
{
    GuiPort& gui = ports::Gui();
    if (characteristicsWindow && gui.HeroWindowIsOpen(characteristicsWindow))
        gui.RefreshHeroWindow(characteristicsWindow, what);
}

// ---------------------------------------------------------------- behaviour

void Hero::Update()
{
    Actor::Update();
    // Asked after Actor::Update, so a hero who died during that call does not go on running
    // hi-tech items.
    if (!IsDead()) UpdateRunningHiTech(static_cast<float>(actFrameTime));
}

void Hero::UpdateBehaviour()
{
    // A fresh click during a strike queues the same target once more. A nextTargetId below 0 means
    // nothing is queued, so a target already chosen is not overwritten.
    if ((state & action::kAttack) && goTarget.type == ActorTarget::kAttack && nextTargetId < 0 &&
        mouse.WasPressed(Mouse::kLeft))
        nextTargetId = goTarget.objectId;
    // Done ahead of the actor's behaviour, so a switch between running and walking already applies
    // to this frame's movement.
    if (!IsDead()) UpdateStamina(static_cast<float>(actFrameTime));
    Actor::UpdateBehaviour();
}

void Hero::UpdateStamina(float dt)
{
    const bool tireless =
        animationKey == static_cast<int>(PackCode("vil")) || (IsPlayerActor() && ports::GameFlow().CheatOn("immortal"));
    // Lifts stamina a hair above a tenth of the maximum. The test for exhaustion below includes
    // exactly 0.1, so a plain 0.1 would still count as tired.
    if (tireless) stamina = std::max(stamina, staminaMax * 0.100001f);
    const float ratio = staminaMax > 0.0f ? stamina / staminaMax : 0.0f;
    const bool walking = (state & action::kWalk) != 0;
    // The key reverses the mode: with run mode off, holding it makes him run; with run mode on,
    // holding it makes him walk.
    const bool running = runMode != runKeyHeld;
    if (!tireless && !noFatigue && walking && running) {
        stamina = std::max(0.0f, stamina - staminaUse * dt);
    } else if (walking && !running && ratio <= 0.1f && !tireless) {
        // Walking on while exhausted wins nothing back.
    } else {
        // Recovery slows as stamina empties. At rest the rate is 1.0 at half full, 0.7 at a fifth
        // and 0.4 at a twentieth; when busy it is 0.2, 0.1 and 0.
        float rate;
        if (tireless || state == action::kIdle || state == action::kBore) {
            rate = ratio > 0.3f ? 1.0f : ratio > 0.1f ? 0.7f : 0.4f;
            // Life returns only in this branch, at rest or when tireless. A lifeMax of 200 and a
            // dt of 0.5 restore 0.5 points.
            if (hp < lifeMax) SetHeroHp(hp + lifeMax * dt * 0.005f);
        } else {
            rate = ratio > 0.3f ? 0.2f : ratio > 0.1f ? 0.1f : 0.0f;
        }
        stamina = std::min(staminaMax, stamina + staminaMax * staminaRecoveryRate * dt * rate);
    }
    // A maximum of 0 or less counts as tired, which also avoids the division. The run or walk
    // animation is switched only when the finding changes, not on every call.
    const bool tired = staminaMax > 0.0f ? stamina / staminaMax <= 0.1f : true;
    if (tired != exhausted) {
        exhausted = tired;
        SwitchRunWalk();
    }
}

void Hero::Die()
{
    if (IsDead()) return;
    Actor::Die();
    RemoveRunningHiTech(nullptr);
    RecomputeStats();
}

bool Hero::IsTalkable() const { return Actor::IsTalkable() || HasTalkHistory(); }

bool Hero::PickUp(GameObject& item)
{
    // The windows hold the icons: without an inventory window (or an icon for the item, which the
    // window answers) nothing is taken.
    if (!inventoryWindow || !itemlink::ItemOf(item)) return false;
    // The window decides what happens: refuse the item, show only its icon, place it as equipment,
    // or store it. Only the last two go on to transfer ownership.
    const int put = ports::Gui().PutInHeroInventory(inventoryWindow, &item, CanUse(item));
    if (put == GuiPort::kPutNowhere) return false;
    if (put == GuiPort::kPutIconOnly) return true;
    std::unique_ptr<GameObject> owned;
    // The registry gives up its ownership before EquipItem or AddItem takes it, so the item never
    // has two owners. The id of -1 then marks it as outside any registry, and the null location
    // takes it out of the world.
    if (item.registry) owned = item.registry->Remove(&item, false);
    if (!owned) return true; // not in a registry: whoever holds it keeps it
    owned->scriptId = -1;
    owned->SetLocation(nullptr);
    if (put == GuiPort::kPutInPlace)
        EquipItem(std::move(owned));
    else
        AddItem(std::move(owned));
    // The window's place only showed the item while the registry held it, so its own quest check
    // ran before the hero had it: an item brought for a quest counts from here.
    ports::GameFlow().RecheckQuests(0);
    return true;
}

float Hero::TakeDamage(float amount, const Vector3* from, GameObject* attacker, std::uint32_t energyKind,
                       float attackerSkill, bool noParry)
{
    if (!canGetDamage || IsDead()) return 0.0f;
    // The parry is rolled before the hi-tech filter, so a hit that rolls 2 goes to TryBlock and
    // reaches neither the shield nor Actor::TakeDamage.
    if (ParryRoll(attackerSkill) == 2) {
        parryResult = 0;
        TryBlock(from, attacker, energyKind, attackerSkill);
        return 0.0f;
    }
    if (amount != 0.0f) {
        // When the filter absorbs the whole hit, a shield layer for its energy kind is shown. The
        // actor is still called with 0, so its own reaction to a hit is not skipped here.
        amount = FilterDamageByHiTech(amount, energyKind);
        if (amount == 0.0f) {
            static const char* const kShieldLayers[3] = {"hit_shield_en1", "hit_shield_en2", "hit_shield_en3"};
            const int kind = EnergyKindIndex(energyKind);
            if (kind >= 0 && kind < 3) AddLayer(kShieldLayers[kind], 1.7f);
        }
    }
    const float taken = Actor::TakeDamage(amount, from, attacker, energyKind, attackerSkill, noParry);
    RefreshWindowLabels(GuiPort::kLabelsLife);
    // The result only says whether damage was taken, 1 or 0, and not how much.
    return taken != 0.0f ? 1.0f : 0.0f;
}

float Hero::ComputeDamage()
{
    const float damage = Actor::ComputeDamage();
    // A blow of 50 becomes 65 at level 1. Level 3 changes nothing here; there it is the enemy's
    // damage that rises.
    return GameDifficulty() == 1 ? damage * 1.3f : damage;
}

void Hero::OnVictimKilled(Actor* victim)
{
    if (!victim || IsDead()) return;
    const float value = victim->GetExpValue();
    // trunc, kept inside the int range (a value out of it or not a number pays nothing more).
    const double bounded = std::isfinite(value) ? std::clamp(static_cast<double>(value), 0.0, 2147483647.0) : 0.0;
    AddExperience(static_cast<std::int32_t>(bounded));
}

void Hero::OnRemovedFromLocation()
{
    Actor::OnRemovedFromLocation();
    RemoveRunningHiTech(nullptr);
}

// ---------------------------------------------------------------- saved state

std::unique_ptr<GameObjectState> Hero::CreateStateRecord() const { return std::make_unique<HeroState>(); }

void Hero::SaveState(GameObjectState& record) const
{
    Actor::SaveState(record);
    auto* r = dynamic_cast<HeroState*>(&record);
    // Without the hero flag the record gets the actor's part alone, and RestoreState skips the
    // hero's fields by the same test.
    if (!r || (r->flags & HeroState::kHeroFlag) == 0) return;
    r->experience = experience;
    r->freePoints = freePoints;
    // Pointers mean nothing after loading, so items are saved by key. A key of 0 stands for none,
    // which is why the loop below leaves such items out.
    r->selectedHiTech = StateKeyOf(selectedHiTech);
    r->runningHiTechs.clear();
    for (const HiTech* item : runningHiTechs)
        if (const std::int64_t key = StateKeyOf(item)) r->runningHiTechs.push_back(key);
}

void Hero::RestoreState(const GameObjectState& record)
{
    // Level and thresholds are set before Actor::RestoreState, so statistics computed during that
    // call already see the right level. The hi-tech links must wait until after it, when the items
    // exist again.
    const auto* r = dynamic_cast<const HeroState*>(&record);
    if (r && (r->flags & HeroState::kHeroFlag) != 0) {
        experience = std::max(r->experience, 0);
        // The level is found against the thresholds themselves: the logarithm of the curve lies
        // just below the whole level on a threshold (4400 gives 2.99999996) and would restore one
        // level too low.
        level = HeroLevelOfExperience(experience);
        // A level lies between the threshold before it and its own: with thresholds 1000, 3000 and
        // 7000, level 3 runs from 3000 to 7000.
        levelStartExperience = static_cast<std::int32_t>(HeroExpForLevel(level - 1));
        nextLevelExperience = static_cast<std::int32_t>(HeroExpForLevel(level));
        freePoints = r->freePoints;
    }
    Actor::RestoreState(record);
    ShowCarriedItems();
    if (!r || (r->flags & HeroState::kHeroFlag) == 0) return;
    // The hi-tech items are among the equipped items just made again, found by the keys they had.
    const auto findHiTech = [r](std::int64_t key) {
        return dynamic_cast<HiTech*>(r->FindRestoredItem(key, ItemParams::kHiTechBit, ActorState::kEquippedList));
    };
    if (r->selectedHiTech != 0) SelectHiTech(findHiTech(r->selectedHiTech));
    for (const std::int64_t key : r->runningHiTechs) {
        HiTech* item = findHiTech(key);
        // Passes over an item that was not found, has no ability or already runs, so no item
        // enters the running list twice.
        if (!item || !item->Ability() || IsRunningHiTech(item)) continue;
        AddRunningHiTech(*item);
        item->Ability()->ForceRunning();
    }
    // The holograms came back with their maker's key: a maker the hero carries is one of those
    // items; none when no restored item has the key.
    for (HologramBase* hologram : holograms) {
        if (!hologram || hologram->savedMakerKey == 0) continue;
        hologram->SetMaker(findHiTech(hologram->savedMakerKey));
        // Cleared once the link is made, so the key is resolved a single time.
        hologram->savedMakerKey = 0;
    }
}

void Hero::ShowCarriedItems()
{
    // A hero without an inventory window shows none of his items.
    if (!inventoryWindow) return;
    // Items without an icon are collected first and placed afterwards, because the window calls
    // may change carriedItems while it is being walked.
    std::vector<GameObject*> unseen;
    for (const auto& carried : carriedItems)
        if (const Item* item = carried ? itemlink::ItemOf(*carried) : nullptr; item && !item->icon)
            unseen.push_back(carried.get());
    GuiPort& gui = ports::Gui();
    for (GameObject* item : unseen)
        if (gui.PutInHeroInventory(inventoryWindow, item, false) == GuiPort::kPutNowhere) gui.PutInHand(item);
}

// ---------------------------------------------------------------- equipment, weapons, targets

bool Hero::UnequipItem(GameObject& item, std::unique_ptr<GameObject>* ownership)
{
    // A selected hi-tech item taken off is deselected first, so the selection never names an
    // item the hero does not wear.
    if (auto* hiTech = dynamic_cast<HiTech*>(&item)) DeselectHiTech(hiTech);
    const bool found = Actor::UnequipItem(item, ownership);
    // Armour is summed over what is equipped, so it is worked out only after the actor has taken
    // the item off.
    RecomputeArmour();
    RefreshWindowLabels(GuiPort::kLabelsArmour);
    return found;
}

void Hero::TakeWeapon(GameObject& newWeapon)
{
    Actor::TakeWeapon(newWeapon);
    // The damage formula depends on the weapon's family, so the bonus has to follow each change of
    // weapon, here and in PutAwayWeapon.
    RecomputeDamageBonus();
    RefreshWindowLabels(GuiPort::kLabelsDamage);
}

bool Hero::PutAwayWeapon(GameObject* which)
{
    if (!Actor::PutAwayWeapon(which)) return false;
    RecomputeDamageBonus();
    RefreshWindowLabels(GuiPort::kLabelsDamage);
    return true;
}

void Hero::SetTarget(const GameObject& object)
{
    Actor::SetTarget(object);
    // Runs after the actor has stored the new target, because the check reads goTarget.
    KeepAttackingWhileHeld();
}

void Hero::AiResume()
{
    Actor::AiResume();
    KeepAttackingWhileHeld();
}

void Hero::KeepAttackingWhileHeld()
{
    // Holding the left button queues the present target again each time a target is set or the
    // actor resumes, so the blows go on. Once the button is up nothing more is queued here.
    // UpdateBehaviour covers the single click instead.
    if (goTarget.type == ActorTarget::kAttack && nextTargetId < 0 && mouse.IsDown(Mouse::kLeft))
        nextTargetId = goTarget.objectId;
}
