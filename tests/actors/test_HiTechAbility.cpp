// Hi-tech abilities on a loaded location, held by a hero or another actor: the kind table, the
// definition's ranges and masks, the states with a starting time, SHIELD's damage into energy,
// BULLET_TIME's time scale, TELEPORT with and without a delay and to an unreachable point, HEAL,
// HOLOGRAM's decoys, the hero's running list (stop-on-start, energy, finishing, removal while it
// is walked) and an item that leaves its holder while its ability runs.
#include <gtest/gtest.h>

#include "ActorTestFixture.h"

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "actors/Actor.h"
#include "actors/ActorAi.h"
#include "actors/ActorsSubsystem.h"
#include "actors/Enemy.h"
#include "actors/Hero.h"
#include "actors/HiTech.h"
#include "actors/HiTechAbility.h"
#include "actors/HiTechAbilityKinds.h"
#include "actors/Hologram.h"
#include "actors/ItemVocabulary.h"
#include "core/base/Exception.h"
#include "core/engine/EffectsPort.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/GuiPort.h"
#include "core/text/Local.h"
#include "fx/EffectsSubsystem.h"
#include "fx/FxList.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "objects/ToDestroy.h"
#include "scene/ModelLayer.h"
#include "tests/actors/ItemTestUtil.h"
#include "tests/core/script/HostTestUtil.h"
#include "tests/objects/LocationTestUtil.h"

namespace {

// ---------------------------------------------------------------- without a world

TEST(HiTechAbilityKinds, NamesMakeTheirKindsAndBits)
{
    // Names match in any case. SCANER_ENEMY has a bit although no ability can be made from it, so
    // having a bit does not promise an object. Unknown and empty names give 0, which adds nothing
    // to a mask.
    const struct {
        const char* name;
        std::uint32_t bit;
        bool makes;
    } cases[] = {{"HOLOGRAM", 0x1, true},      {"shield", 0x2, true},
                 {"Invisible", 0x4, true},     {"TELEPORT", 0x8, true},
                 {"PORTAL", 0x10, true},       {"heal", 0x20, true},
                 {"FLASH", 0x40, true},        {"BULLET_TIME", 0x80, true},
                 {"POSSESSION", 0x100, true},  {"FREEZE", 0x200, true},
                 {"SCANER_ITEM", 0x400, true}, {"SCANER_ENEMY", 0x800, false},
                 {"NOTHING", 0, false},        {"", 0, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(HiTechAbility::BitForName(c.name), c.bit) << c.name;
        std::unique_ptr<HiTechAbility> a = HiTechAbility::CreateByName(c.name);
        EXPECT_EQ(a != nullptr, c.makes) << c.name;
        if (a) {
            EXPECT_EQ(a->kindBit, c.bit) << c.name;
            // HOLOGRAM is the exception because using it again while it runs sets up another decoy
            // instead of ending the ability.
            EXPECT_EQ(a->stopsOnReuse, c.bit != hitech::kHologram) << c.name;
        }
    }
    EXPECT_EQ(HiTechAbility::BitForName(nullptr), 0u);
}

// The ability read from one "hiTechObject" row.
std::unique_ptr<HiTech> ReadAbility(itemtest::GameDir& dir, const std::string& row)
{
    // Each call overwrites the same file. Load has run by the time the function returns, so the
    // next call can reuse the path.
    dir.Write("data\\items\\r.hiTech", row + "\n");
    auto item = std::make_unique<HiTech>();
    item->Load("data\\items\\r.hiTech", false);
    return item;
}

TEST(HiTechAbilityDefinition, RangesMasksAndEffectLists)
{
    itemtest::GameDir dir;
    // The row mixes good and odd input: a single number, a list where a number belongs, names in
    // mixed case, a list and an unknown word among the names, a second row with a differently
    // cased key, a repeated effect row and a bare word between the lists. Loading has to accept
    // all of it.
    auto item = ReadAbility(dir, "(hiTechObject SHIELD (requireEnergy 4) (chargeCost 4 (x)) (startingTime 0.5)"
                                 " (stopOnStart SHIELD invisible (BULLET_TIME) nothing) (StopOnStart HEAL)"
                                 " (fxRun \"data\\fx\\none.fx\" 10) (fxRun \"data\\fx\\none2.fx\" 5)"
                                 " notAList (wearEn 3 (y)))");
    HiTechAbility* a = item->Ability();
    ASSERT_NE(a, nullptr);
    // A single number fills both ends of the range, so the value is the same at any level.
    EXPECT_FLOAT_EQ(a->requireEnergyMin, 4.0f);
    EXPECT_FLOAT_EQ(a->requireEnergyMax, 4.0f);
    // A second value that is there but is not a number counts as 0; it does not fall back to the
    // first one. The range then runs downwards, from 4 to 0.
    EXPECT_FLOAT_EQ(a->chargeCostMin, 4.0f);
    EXPECT_FLOAT_EQ(a->chargeCostMax, 0.0f);
    EXPECT_FLOAT_EQ(a->startingTime, 0.5f);
    // SHIELD 0x2 | INVISIBLE 0x4 = 0x6. The nested (BULLET_TIME) and the unknown word add nothing,
    // and neither does HEAL (0x20) from the row spelled StopOnStart.
    EXPECT_EQ(a->stopOnStartMask, 0x6u);
    // A repeated fxRun row adds an entry instead of replacing the one before.
    ASSERT_EQ(a->fxRun.size(), 2u);
    EXPECT_FALSE(a->fxRun[0]->IsSet()); // the effect file does not load: the entry stays empty
    auto* shield = dynamic_cast<AbilityShield*>(a);
    ASSERT_NE(shield, nullptr);
    EXPECT_FLOAT_EQ(shield->wearEn.minimum, 3.0f);
    EXPECT_FLOAT_EQ(shield->wearEn.maximum, 0.0f);
    EXPECT_FLOAT_EQ(shield->wearEn.current, 3.0f); // level 1's, set when the item is made

    // An empty stopOnStart list is allowed and gives an empty mask, unlike the value rows, which
    // need at least one value.
    auto empty = ReadAbility(dir, "(hiTechObject HEAL (stopOnStart) (chargeCost 2 7))");
    ASSERT_NE(empty->Ability(), nullptr);
    EXPECT_EQ(empty->Ability()->stopOnStartMask, 0u);
    // A copy keeps the definition.
    auto copy = empty->Ability()->Clone();
    EXPECT_FLOAT_EQ(copy->chargeCostMax, 7.0f);
    EXPECT_EQ(copy->kindBit, hitech::kHeal);
}

TEST(HiTechAbilityDefinition, AMissingRequiredValueIsTheDefinitionError)
{
    itemtest::GameDir dir;
    // In turn: no kind name, a range without a number, a time without a number, an effect with a
    // path but no number after it, and a value that belongs to one kind. The last shows that the
    // kinds' own values are as strict as the common ones.
    for (const char* row :
         {"(hiTechObject)", "(hiTechObject HEAL (requireEnergy))", "(hiTechObject HEAL (startingTime))",
          "(hiTechObject HEAL (fxStart \"a.fx\"))", "(hiTechObject FREEZE (time))"}) {
        dir.Write("data\\items\\bad.hiTech", std::string(row) + "\n");
        // A new item for each row, so nothing half read from a failed load can affect the next
        // one.
        HiTech item;
        EXPECT_THROW(item.Load("data\\items\\bad.hiTech", false), Exception) << row;
    }
}

TEST(HiTechAbilityDefinition, KindsScaleTheirOwnValuesWithTheLevel)
{
    itemtest::GameDir dir;
    // The same scaling as for the cost, min + (max - min) x (level - 1) / 9: FREEZE 5 + 9 x 3 / 9
    // = 8, FLASH 100 + 90 x 1 / 9 = 110, SHIELD 1 + 3 x 6 / 9 = 3. Level 10 gives the maximum and
    // level 1 the minimum.
    const struct {
        const char* row;
        int level;
        float want;
    } cases[] = {{"(hiTechObject FREEZE (time 5 14))", 4, 8.0f},
                 {"(hiTechObject POSSESSION (time 10 20))", 10, 20.0f},
                 {"(hiTechObject FLASH (dist 100 190))", 2, 110.0f},
                 {"(hiTechObject HOLOGRAM (lifeTime 10 19))", 1, 10.0f},
                 {"(hiTechObject SHIELD (wearEn 1 4))", 7, 3.0f}};
    for (const auto& c : cases) {
        auto item = ReadAbility(dir, c.row);
        item->SetLevel(c.level);
        HiTechAbility* a = item->Ability();
        // No wanted value is negative, so if none of the casts below fits, the -1 makes the check
        // fail.
        float got = -1.0f;
        if (auto* k = dynamic_cast<AbilityFreeze*>(a)) got = k->time.current;
        if (auto* k = dynamic_cast<AbilityPossession*>(a)) got = k->time.current;
        if (auto* k = dynamic_cast<AbilityFlash*>(a)) got = k->dist.current;
        if (auto* k = dynamic_cast<AbilityHologram*>(a)) got = k->lifeTime.current;
        if (auto* k = dynamic_cast<AbilityShield*>(a)) got = k->wearEn.current;
        EXPECT_FLOAT_EQ(got, c.want) << c.row;
    }
}

// ---------------------------------------------------------------- on a loaded location

// The game flow of the tests: the test's location is the active one; the portal home is
// elsewhere when asked, and its uses are counted.
class TestGameFlow : public GameFlowPort {
public:
    SceneLocation* ActiveLocation() override { return active; }
    bool IsPortalElsewhere() override { return portalElsewhere; }
    void UsePortal(const Vector3& at) override
    {
        ++portalUses;
        portalAt = at;
    }
    // Null means that no location is active. SetUp points it at the fixture's location, and some
    // tests clear it to see what an ability does without one.
    SceneLocation* active = nullptr;
    bool portalElsewhere = false;
    int portalUses = 0;
    Vector3 portalAt;
};

// A GUI whose hero windows are opened in a cursor mode on request.
class CursorGui : public GuiPort {
public:
    GuiWindow* CreateHeroWindow(const char* /*kind*/, Object* /*owner*/, const ParconNode* /*definition*/) override
    {
        // Stand-ins: only their addresses are compared.
        return reinterpret_cast<GuiWindow*>(&windows[made++ % 3]);
    }
    void OpenHeroWindowInCursorMode(GuiWindow* window, std::uint32_t mode) override
    {
        opened = window;
        cursorMode = mode;
    }
    // Three slots are handed out in turn, so a fourth window gets the first one's address again
    // and could not be told apart from it.
    int windows[3] = {};
    int made = 0;
    GuiWindow* opened = nullptr;
    std::uint32_t cursorMode = 0;
};

class HiTechWorldTest : public actortest::ActorLocationFixture {
protected:
    // Set in the constructor, because SetUp begins with the base class's SetUp, which has to find
    // both already in place.
    HiTechWorldTest()
    {
        flowPort = &flow;
        withEffects = true;
    }
    void SetUp() override
    {
        ActorLocationFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the lines below would go on with a location that may not exist.
        if (HasFatalFailure()) return;
        flow.active = location.get();
        // The tests look for these layers on the actors by name, so they have to be registered
        // before an ability puts one on.
        for (const char* layer : {"shield", "invisible", "freeze"})
            ModelLayers().Add(std::string("data\\layers\\") + layer + ".lay");
        // The time scale and the strings are global; they are reset before and after each test so
        // that none sees what another left behind.
        timeScale = 1.0;
        localStrings.Clear();
        ASSERT_EQ(Run("hudTexts = 0\nfunction HudText(text) hudTexts = hudTexts + 1; lastHud = text end"), 0);
    }
    // The layers the objects wore are cleared once the objects are gone.
    void AfterLocationGone() override
    {
        ModelLayers().Clear();
        localStrings.Clear();
        timeScale = 1.0;
    }

    // Writes an actor definition with the given rows, loads it at the point and fills its energy
    // to 100, so that the energy sums in the tests stay easy to follow. The file is rewritten on
    // each call, so one actor's rows do not reach the next.
    template <class T>
    T& Spawn(const Vector3& at = Vector3(-63, 0, -37), std::vector<std::string> rows = {})
    {
        rows.push_back("(walkSpeed 50)");
        game->WriteActor("data\\actors\\h.actor", rows);
        T& actor = AddLoaded<T>("data\\actors\\h.actor", at);
        actor.energyMax = 100.0f;
        actor.energy = 100.0f;
        return actor;
    }
    // A hi-tech item of the ability row at the level, all usages left, carried by the actor.
    HiTech& Give(Actor& actor, const std::string& abilityRow, int level = 5)
    {
        // A running number gives every item its own file, so several items can be handed out in
        // one test.
        const std::string path = "data\\items\\i" + std::to_string(++items) + ".hiTech";
        game->WriteActor(path, {abilityRow}, false);
        auto item = std::make_unique<HiTech>();
        // Ownership moves to the actor below. The returned reference is good while the actor, or
        // whoever takes the item from it, keeps the item alive.
        HiTech* raw = item.get();
        item->Load(path.c_str(), false);
        // The level first: it sets the maximum that the usages are held to.
        item->SetLevel(level);
        item->SetUsagesLeft(level);
        actor.AddItem(std::move(item));
        return *raw;
    }
    double Number(const char* global)
    {
        lua_getglobal(L, global);
        // -1 stands for a global that is not a number, which no counter here can reach. The pop
        // keeps the Lua stack level across calls.
        const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1.0;
        lua_pop(L, 1);
        return v;
    }
    int Holograms(const Actor& a) { return static_cast<int>(a.Holograms().size()); }

    TestGameFlow flow;
    int items = 0;
};

TEST_F(HiTechWorldTest, AStartingTimeDelaysTheRunToTheFirstTickPastIt)
{
    Hero& hero = Spawn<Hero>();
    // The run begins on the first tick strictly past the time: with 0.5 the ticks reach 0.25, then
    // 0.5, still waiting, then 0.75, running. A negative time also waits, but its first tick is
    // already past it. Zero skips the waiting state.
    const struct {
        const char* time;
        std::vector<int> states; // after each tick of 0.25 s
    } cases[] = {{"0.5", {1, 1, 2, 2}}, {"-1", {2, 2}}, {"0", {2, 2}}};
    for (const auto& c : cases) {
        HiTech& item = Give(hero, std::string("(hiTechObject INVISIBLE (startingTime ") + c.time + "))");
        ASSERT_TRUE(hero.StartHiTech(item, hero.Position(), false, nullptr));
        const bool delayed = std::string(c.time) != "0";
        // The states as the tests use them: 0 idle, 1 waiting for the starting time, 2 running, 3
        // finished but not yet stopped.
        EXPECT_EQ(item.Ability()->state, delayed ? 1 : 2) << c.time;
        for (std::size_t i = 0; i < c.states.size(); ++i) {
            EXPECT_TRUE(item.TickAbility(0.25f)) << c.time << " tick " << i;
            EXPECT_EQ(item.Ability()->state, c.states[i]) << c.time << " tick " << i;
        }
        EXPECT_NE(hero.FindLayer("invisible"), nullptr) << c.time;
        // Stopping with true also takes the item off the hero's list, and the next case can then
        // start a new item of the same kind.
        item.StopAbility(true);
        EXPECT_EQ(item.Ability()->state, 0);
        EXPECT_FALSE(hero.IsRunningHiTech(&item));
    }
}

TEST_F(HiTechWorldTest, AnAbilityThatEndsAtOnceIsFinishedAndStoppedNextFrame)
{
    Hero& hero = Spawn<Hero>();
    // Hp and stamina are lowered first, because HEAL refuses to start at full hp.
    hero.SetHp(40.0f);
    hero.stamina = 3.0f;
    HiTech& heal = Give(hero, "(hiTechObject HEAL (requireEnergy 1))", 3);
    ASSERT_TRUE(hero.StartHiTech(heal, Vector3(), false, nullptr));
    // The start runs the ability to its end, so it returns true with the state already 3. The
    // usage is paid all the same, 3 down to 2.
    EXPECT_EQ(heal.Ability()->state, 3);
    EXPECT_FLOAT_EQ(hero.hp, hero.lifeMax);
    EXPECT_FLOAT_EQ(hero.stamina, hero.staminaMax);
    EXPECT_EQ(heal.usagesLeft, 2);
    EXPECT_EQ(heal.usageText, "2/3");
    EXPECT_TRUE(hero.IsRunningHiTech(&heal));
    EXPECT_TRUE(heal.running);
    // The clean-up belongs to the hero's pass: it finds the finished ability, stops it, which
    // brings the state back to 0, and unlists the item.
    hero.UpdateRunningHiTech(0.05f);
    EXPECT_FALSE(hero.IsRunningHiTech(&heal));
    EXPECT_FALSE(heal.running);
    EXPECT_EQ(heal.Ability()->state, 0);
    // At full hp it cannot start, even with low stamina, and costs nothing.
    hero.stamina = 1.0f;
    EXPECT_FALSE(hero.StartHiTech(heal, Vector3(), false, nullptr));
    EXPECT_EQ(heal.usagesLeft, 2);
}

TEST_F(HiTechWorldTest, StoppingAnIdleAbilityOrWithoutEffectsTellsNobody)
{
    Hero& hero = Spawn<Hero>();
    HiTech& item = Give(hero, "(hiTechObject INVISIBLE)");
    item.StopAbility(true);
    EXPECT_EQ(item.Ability()->state, 0);
    ASSERT_TRUE(hero.StartHiTech(item, Vector3(), false, nullptr));
    // Called on the ability itself with false, the stop resets the state but does not reach the
    // hero, unlike StopAbility(true). The list is then out of date for a moment, and the pass has
    // to cope with an idle entry.
    item.Ability()->Stop(false);
    EXPECT_EQ(item.Ability()->state, 0);
    EXPECT_TRUE(hero.IsRunningHiTech(&item)); // not told: still listed until the next tick ends it
    hero.UpdateRunningHiTech(0.05f);
    EXPECT_FALSE(hero.IsRunningHiTech(&item));
}

TEST_F(HiTechWorldTest, NoUsagesLeftStartsNothing)
{
    Hero& hero = Spawn<Hero>();
    // Level 1 means a single usage, so the first start already uses it up.
    HiTech& item = Give(hero, "(hiTechObject INVISIBLE)", 1);
    ASSERT_TRUE(hero.StartHiTech(item, Vector3(), false, nullptr));
    EXPECT_EQ(item.usagesLeft, 0);
    EXPECT_EQ(item.usageColour, HiTech::kUsedUpColour);
    // Stopped first, so that the refusal below comes from the empty usages and not from an ability
    // that is still running.
    item.StopAbility(true);
    EXPECT_FALSE(hero.StartHiTech(item, Vector3(), false, nullptr));
    EXPECT_EQ(item.usagesLeft, 0);
    EXPECT_EQ(item.Ability()->state, 0);
}

TEST_F(HiTechWorldTest, AnotherActorCountsItsUsageButKeepsNoList)
{
    // A plain actor has no running list, so the item is asked and started directly. The usage is
    // still counted, 4 down to 3, which means the counting must not move into the hero's code. The
    // running flag goes with the hero's list and stays false.
    Actor& actor = Spawn<Actor>();
    HiTech& item = Give(actor, "(hiTechObject INVISIBLE)", 4);
    ASSERT_TRUE(item.CanStartAbility(Vector3(), false, nullptr, nullptr));
    ASSERT_TRUE(item.StartAbility(Vector3(), false, nullptr, nullptr));
    EXPECT_EQ(item.usagesLeft, 3);
    EXPECT_FALSE(item.running);
    EXPECT_NE(actor.FindLayer("invisible"), nullptr);
}

TEST_F(HiTechWorldTest, ShieldPaysDamageWithEnergy)
{
    Hero& hero = Spawn<Hero>();
    HiTech& item = Give(hero, "(hiTechObject SHIELD (shieldType en1) (wearEn 2))");
    ASSERT_TRUE(hero.StartHiTech(item, Vector3(), false, nullptr));
    EXPECT_NE(hero.FindLayer("shield"), nullptr);
    const std::uint32_t en1 = EnergyKindOfIndex(0), en2 = EnergyKindOfIndex(1);
    // Each absorbed point costs wearEn = 2 energy. 10 damage takes 20, leaving 80. With 6 energy
    // only 3 points can be paid, so 7 pass through, the energy ends at 0 and the shield is
    // finished.
    const struct {
        float energy;
        std::uint32_t kind;
        float damage, left, energyAfter;
        int state;
    } cases[] = {{100.0f, en2, 10.0f, 10.0f, 100.0f, 2}, // not shielded: passes whole
                 {100.0f, en1, 10.0f, 0.0f, 80.0f, 2},
                 {100.0f, 0, 10.0f, 0.0f, 80.0f, 2}, // no energy kind: absorbed whatever the mask
                 {6.0f, en1, 10.0f, 7.0f, 0.0f, 3}};
    for (const auto& c : cases) {
        hero.SetEnergy(c.energy);
        // The state is set by hand so that every row starts with a running shield, whatever the
        // row before did to it.
        item.Ability()->state = 2;
        // Asked through the hero, so the damage goes by way of his running list to the shield, as
        // opposed to FilterDamage on one item.
        EXPECT_FLOAT_EQ(hero.FilterDamageByHiTech(c.damage, c.kind), c.left) << c.energy << " " << c.kind;
        EXPECT_FLOAT_EQ(hero.energy, c.energyAfter) << c.energy << " " << c.kind;
        EXPECT_EQ(item.Ability()->state, c.state) << c.energy << " " << c.kind;
    }
    // Finished when the energy ran out: the next tick stops it and takes its layer off.
    hero.UpdateRunningHiTech(0.05f);
    EXPECT_FALSE(hero.IsRunningHiTech(&item));
    EXPECT_EQ(item.Ability()->state, 0);
}

TEST_F(HiTechWorldTest, AShieldMaskOfAllAbsorbsEveryKindAndAFreeShieldAbsorbsNothing)
{
    Hero& hero = Spawn<Hero>();
    HiTech& all = Give(hero, "(hiTechObject SHIELD (shieldType all) (wearEn 1))");
    // With a wear of 0 no damage could be turned into energy, and the shield then lets the whole 5
    // through; it does not absorb for free.
    HiTech& free = Give(hero, "(hiTechObject SHIELD (shieldType all) (wearEn 0))");
    ASSERT_TRUE(all.StartAbility(Vector3(), false, nullptr, nullptr));
    EXPECT_FLOAT_EQ(all.FilterDamage(5.0f, EnergyKindOfIndex(2)), 0.0f);
    EXPECT_FLOAT_EQ(hero.energy, 95.0f);
    // The first shield is stopped before the second is started, so the result below belongs to the
    // free one alone.
    all.StopAbility(true);
    ASSERT_TRUE(free.StartAbility(Vector3(), false, nullptr, nullptr));
    const float left = free.FilterDamage(5.0f, EnergyKindOfIndex(0));
    EXPECT_FLOAT_EQ(left, 5.0f);
    EXPECT_FLOAT_EQ(hero.energy, 95.0f);
}

TEST_F(HiTechWorldTest, RunningItemsPayEnergyAndStopWhenTheyCannot)
{
    Hero& hero = Spawn<Hero>();
    HiTech& item = Give(hero, "(hiTechObject INVISIBLE (requireEnergy 10))", 1);
    ASSERT_TRUE(hero.StartHiTech(item, Vector3(), false, nullptr));
    // Lowered after the start, so the start itself still runs with 100 energy.
    hero.SetEnergy(1.0f);
    hero.UpdateRunningHiTech(0.05f); // 0.5 paid
    EXPECT_FLOAT_EQ(hero.energy, 0.5f);
    EXPECT_TRUE(hero.IsRunningHiTech(&item));
    hero.UpdateRunningHiTech(0.06f); // 0.6 > 0.5: stopped
    EXPECT_FALSE(hero.IsRunningHiTech(&item));
    EXPECT_EQ(item.Ability()->state, 0);
    // A pass that cannot be paid in full takes nothing: the 0.5 is still there after the stop.
    EXPECT_FLOAT_EQ(hero.energy, 0.5f);
}

TEST_F(HiTechWorldTest, StopOnStartStopsTheNamedRunningKinds)
{
    Hero& hero = Spawn<Hero>();
    HiTech& invisible = Give(hero, "(hiTechObject INVISIBLE)");
    HiTech& bullet = Give(hero, "(hiTechObject BULLET_TIME)");
    HiTech& shield = Give(hero, "(hiTechObject SHIELD (stopOnStart INVISIBLE BULLET_TIME))");
    ASSERT_TRUE(hero.StartHiTech(invisible, Vector3(), false, nullptr));
    ASSERT_TRUE(hero.StartHiTech(bullet, Vector3(), false, nullptr));
    EXPECT_DOUBLE_EQ(timeScale, 0.3);
    ASSERT_TRUE(hero.StartHiTech(shield, Vector3(), false, nullptr));
    // The list holds the shield alone, and the time scale is back at 1 as well: the named kinds
    // were really stopped, with their changes undone, not just dropped from the list.
    EXPECT_EQ(hero.runningHiTechs, std::vector<HiTech*>{&shield});
    EXPECT_DOUBLE_EQ(timeScale, 1.0);
    EXPECT_EQ(invisible.Ability()->state, 0);
}

TEST_F(HiTechWorldTest, ThePassSurvivesItemsThatStopEachOther)
{
    Hero& hero = Spawn<Hero>();
    hero.SetHp(10.0f);
    // Three items that all end in the same frame, and one that keeps running behind them.
    HiTech& a = Give(hero, "(hiTechObject INVISIBLE (requireEnergy 1))");
    // With 10 hp the heal finishes inside its own start, so it waits on the list as already done
    // when the pass comes.
    HiTech& b = Give(hero, "(hiTechObject HEAL)");
    HiTech& c = Give(hero, "(hiTechObject SHIELD (shieldType en1) (requireEnergy 5000))"); // 250 this frame: cannot pay
    HiTech& d = Give(hero, "(hiTechObject BULLET_TIME)");
    // The third item starts although the hero's 100 energy is far below its 5000 per second: the
    // start does not look at the running cost, the pass does.
    for (HiTech* h : {&a, &b, &c, &d}) ASSERT_TRUE(hero.StartHiTech(*h, Vector3(), false, nullptr));
    a.Ability()->state = 3;
    // Three neighbouring entries leave the list while it is walked, each for its own reason:
    // finished by hand, finished by itself, unable to pay. A walk that stepped on after a removal
    // would skip the entry that moved up.
    hero.UpdateRunningHiTech(0.05f);
    EXPECT_EQ(hero.runningHiTechs, std::vector<HiTech*>{&d});
    for (HiTech* h : {&a, &b, &c}) EXPECT_EQ(h->Ability()->state, 0);
    EXPECT_DOUBLE_EQ(timeScale, 0.3);
    // Null stands for all running items. They are stopped, not just forgotten, as the time scale
    // shows.
    hero.RemoveRunningHiTech(nullptr);
    EXPECT_TRUE(hero.runningHiTechs.empty());
    EXPECT_DOUBLE_EQ(timeScale, 1.0);
}

TEST_F(HiTechWorldTest, BulletTimeSlowsTheGameUntilStopped)
{
    Hero& hero = Spawn<Hero>();
    HiTech& item = Give(hero, "(hiTechObject BULLET_TIME (requireEnergy 20))", 1);
    ASSERT_TRUE(hero.StartHiTech(item, Vector3(), false, nullptr));
    EXPECT_DOUBLE_EQ(timeScale, 0.3);
    // The frame time every update sees is scaled.
    static double now = 0.0;
    // The lambda captures nothing, so that it can be passed as a plain function; that is why the
    // time it returns is a static variable.
    SetEngineClock([] { return now; });
    // The timer is reset after the clock is exchanged, so the first frame is not measured against
    // a time from the real clock.
    ResetFrameTimer();
    for (int i = 0; i < 3; ++i) {
        now += 0.1;
        MeasureFrameTime();
    }
    SetEngineClock(nullptr);
    // Frames of 0.1 s at scale 0.3 make 0.03 s of game time; the tolerance is a tenth of that.
    EXPECT_NEAR(actFrameTime, 0.1 * 0.3, 0.003);
    // Out of energy: stopped, normal time again.
    hero.SetEnergy(0.5f);
    // The pass asks for 20 x 0.05 = 1 energy, and only 0.5 is there.
    hero.UpdateRunningHiTech(0.05f);
    EXPECT_FALSE(hero.IsRunningHiTech(&item));
    EXPECT_DOUBLE_EQ(timeScale, 1.0);
    // A restored running bullet time slows the game again.
    item.Ability()->ForceRunning();
    EXPECT_DOUBLE_EQ(timeScale, 0.3);
    // Even a stop that does not tell the holder has to put the time scale back, since nothing else
    // would.
    item.StopAbility(false);
    EXPECT_DOUBLE_EQ(timeScale, 1.0);
}

TEST_F(HiTechWorldTest, AnItemThatLeavesItsHolderIsStoppedUnlistedAndDeselected)
{
    Hero& hero = Spawn<Hero>();
    HiTech& bullet = Give(hero, "(hiTechObject BULLET_TIME)");
    HiTech& shield = Give(hero, "(hiTechObject SHIELD)");
    ASSERT_TRUE(hero.SelectHiTech(&bullet));
    ASSERT_TRUE(hero.StartHiTech(bullet, Vector3(), false, nullptr));
    ASSERT_TRUE(hero.StartHiTech(shield, Vector3(), false, nullptr));
    ASSERT_NE(hero.FindLayer("shield"), nullptr);
    // The call hands the item over to gone, so bullet can still be looked at below. The hero's
    // selection and list must let go of it before it leaves, or they would hold a pointer to an
    // item he no longer owns.
    std::unique_ptr<GameObject> gone = hero.RemoveCarriedItem(bullet);
    ASSERT_NE(gone, nullptr);
    EXPECT_DOUBLE_EQ(timeScale, 1.0);
    EXPECT_EQ(hero.selectedHiTech, nullptr);
    // The other running item is left alone.
    EXPECT_EQ(hero.runningHiTechs, std::vector<HiTech*>{&shield});
    EXPECT_EQ(bullet.Ability()->state, 0);
    // Dropped into the location: the shield's layer goes with it.
    std::unique_ptr<GameObject> dropped = hero.RemoveCarriedItem(shield);
    EXPECT_TRUE(hero.runningHiTechs.empty());
    hero.Update();
    // The layer may fade out instead of vanishing: either it is gone or it has been given an end
    // time.
    EXPECT_TRUE(hero.FindLayer("shield") == nullptr || hero.FindLayer("shield")->end > 0.0f);
    // Without a holder its stop requests are ignored, and the hero ticks nothing of it.
    EXPECT_FALSE(shield.StartAbility(Vector3(), false, nullptr, nullptr));
}

TEST_F(HiTechWorldTest, TeleportFadesOutMovesAndFadesIn)
{
    Hero& hero = Spawn<Hero>();
    HiTech& item = Give(hero, "(hiTechObject TELEPORT (startingTime 0.5))");
    const Vector3 to(-3, 0, -37);
    // The true says that the point was picked on the ground, which TELEPORT insists on. With a
    // starting time the hero stays where he is for now and the state is 1.
    ASSERT_TRUE(hero.StartHiTech(item, to, true, nullptr));
    EXPECT_EQ(item.Ability()->state, 1);
    // Two clocks run side by side: UpdateAll moves the actors, the hero's pass ticks the ability.
    // At 0.05 s each, the 0.5 s wait is over well before the limit of 30 rounds, which is there to
    // end the loop if the teleport never finishes.
    for (int i = 0; i < 30 && hero.IsRunningHiTech(&item); ++i) {
        registry->UpdateAll(false);
        hero.UpdateRunningHiTech(0.05f);
    }
    EXPECT_FALSE(hero.IsRunningHiTech(&item));
    EXPECT_NEAR(hero.Position().x, -3.0f, 0.01f);
    EXPECT_NEAR(hero.Position().z, -37.0f, 0.01f);
    // Further frames give the hero time to become fully visible again after the move.
    for (int i = 0; i < 30; ++i) registry->UpdateAll(false);
    EXPECT_FLOAT_EQ(hero.alpha, 1.0f);
}

TEST_F(HiTechWorldTest, TeleportWithoutADelayLeavesTheHolderVisibleAtThePoint)
{
    Hero& hero = Spawn<Hero>();
    HiTech& item = Give(hero, "(hiTechObject TELEPORT)");
    ASSERT_TRUE(hero.StartHiTech(item, Vector3(-3, 0, -37), true, nullptr));
    // Checked before any update: without a starting time the move happens inside the start call.
    EXPECT_NEAR(hero.Position().x, -3.0f, 0.01f);
    // The frames that follow must not leave him partly faded.
    for (int i = 0; i < 10; ++i) registry->UpdateAll(false);
    EXPECT_FLOAT_EQ(hero.alpha, 1.0f);
}

TEST_F(HiTechWorldTest, StoppingAWaitingTeleportShowsTheHolderAtOnce)
{
    Hero& hero = Spawn<Hero>();
    HiTech& item = Give(hero, "(hiTechObject TELEPORT (startingTime 2))");
    ASSERT_TRUE(hero.StartHiTech(item, Vector3(-3, 0, -37), true, nullptr));
    // Only the actors are updated, not the ability, so the teleport is still waiting while the
    // hero is already fading.
    for (int i = 0; i < 10; ++i) registry->UpdateAll(false);
    EXPECT_LT(hero.alpha, 1.0f);
    item.StopAbility(true);
    // Visible again at once, without a frame in between, and still at the starting point: a
    // stopped wait must not carry out the move.
    EXPECT_FLOAT_EQ(hero.alpha, 1.0f);
    EXPECT_NEAR(hero.Position().x, -63.0f, 0.01f);
}

TEST_F(HiTechWorldTest, TeleportNeedsAReachablePickedPoint)
{
    Hero& hero = Spawn<Hero>();
    HiTech& item = Give(hero, "(hiTechObject TELEPORT)");
    // The refusal is shown through the Lua HudText function, and only while this key has a text.
    localStrings.Set("msg.cantTeleportHere", "Not there");
    // From the GUI (no ground point): nothing shown.
    EXPECT_FALSE(hero.StartHiTech(item, Vector3(-3, 0, -37), false, nullptr));
    EXPECT_EQ(Number("hudTexts"), 0.0);
    // Unreachable: the message once per attempt, and no usage spent.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // The reachability check comes before anything is paid, so a refused point can be tried
        // again without losing a usage.
        EXPECT_FALSE(hero.StartHiTech(item, Vector3(5000, 0, 5000), true, nullptr));
        EXPECT_EQ(Number("hudTexts"), attempt);
    }
    EXPECT_EQ(item.usagesLeft, 5);
    // Without the text nothing is shown.
    localStrings.Clear();
    EXPECT_FALSE(hero.StartHiTech(item, Vector3(5000, 0, 5000), true, nullptr));
    EXPECT_EQ(Number("hudTexts"), 2.0);
    // No active location: nothing starts.
    flow.active = nullptr;
    // Without an active location there is nothing to check the point against, so the start is
    // refused.
    EXPECT_FALSE(hero.StartHiTech(item, Vector3(-3, 0, -37), true, nullptr));
}

TEST_F(HiTechWorldTest, HologramsDecoyUntilTheLastIsGone)
{
    Hero& hero = Spawn<Hero>();
    HiTech& item = Give(hero, "(hiTechObject HOLOGRAM (lifeTime 30) (missilesCollide 0))");
    EXPECT_FALSE(hero.StartHiTech(item, Vector3(-30, 0, -37), false, nullptr)); // needs a ground point
    for (int i = 0; i < 3; ++i) {
        // The condition under which a running item may be started again. From the second round on
        // the ability is running, and the second half is what lets it through.
        ASSERT_TRUE(item.IsAbilityIdle() || !item.StopsOnReuse());
        ASSERT_TRUE(hero.StartHiTech(item, Vector3(-30.0f + 10.0f * i, 0, -37), true, nullptr));
    }
    EXPECT_EQ(Holograms(hero), 3);
    EXPECT_EQ(item.usagesLeft, 2);
    // Three starts, three decoys and three usages, but one entry: a second one would make the item
    // pay its energy twice per pass.
    EXPECT_EQ(hero.runningHiTechs, std::vector<HiTech*>{&item});
    for (HologramBase* h : hero.Holograms()) {
        EXPECT_FALSE(h->visibleForMissiles);
        EXPECT_FLOAT_EQ(h->lifeTime, 30.0f);
    }
    hero.UpdateRunningHiTech(0.05f);
    EXPECT_TRUE(hero.IsRunningHiTech(&item));
    // Two go by themselves; the ability runs on while one is left.
    for (int i = 0; i < 2; ++i) registry->Remove(hero.Holograms().front(), true);
    // A decoy taken out of the registry also leaves the hero's list, which is how the ability
    // learns that one is left.
    EXPECT_EQ(Holograms(hero), 1);
    hero.UpdateRunningHiTech(0.05f);
    EXPECT_TRUE(hero.IsRunningHiTech(&item));
    registry->Remove(hero.Holograms().front(), true);
    // Nothing ends the ability at the moment the last decoy goes; the next pass notices that none
    // is left.
    hero.UpdateRunningHiTech(0.05f);
    EXPECT_FALSE(hero.IsRunningHiTech(&item));
}

TEST_F(HiTechWorldTest, StoppingHologramsDissolvesThem)
{
    Hero& hero = Spawn<Hero>();
    HiTech& item = Give(hero, "(hiTechObject HOLOGRAM)");
    ASSERT_TRUE(hero.StartHiTech(item, Vector3(-30, 0, -37), true, nullptr));
    ASSERT_TRUE(hero.StartHiTech(item, Vector3(-20, 0, -37), true, nullptr));
    ASSERT_EQ(Holograms(hero), 2);
    item.StopAbility(true);
    EXPECT_FALSE(hero.IsRunningHiTech(&item));
    // The stop only begins the dissolving. The decoys stay in the registry until enough frames
    // have passed.
    for (int i = 0; i < 60; ++i) registry->UpdateAll(false);
    EXPECT_EQ(Holograms(hero), 0);
}

TEST_F(HiTechWorldTest, EachDecoyKnowsItsMakerAndForgetsItWhenTheItemGoes)
{
    Hero& hero = Spawn<Hero>();
    HiTech& first = Give(hero, "(hiTechObject HOLOGRAM)");
    HiTech& second = Give(hero, "(hiTechObject HOLOGRAM)");
    // The two items take turns, first, second, first, so the maker cannot be told from the order
    // of the list.
    ASSERT_TRUE(hero.StartHiTech(first, Vector3(-30, 0, -37), true, nullptr));
    ASSERT_TRUE(hero.StartHiTech(second, Vector3(-20, 0, -37), true, nullptr));
    ASSERT_TRUE(hero.StartHiTech(first, Vector3(-10, 0, -37), true, nullptr));
    ASSERT_EQ(Holograms(hero), 3);
    std::vector<Hologram*> byFirst, bySecond;
    for (HologramBase* h : hero.Holograms()) {
        auto* hologram = dynamic_cast<Hologram*>(h);
        ASSERT_NE(hologram, nullptr);
        (hologram->MadeBy() == &first ? byFirst : bySecond).push_back(hologram);
    }
    ASSERT_EQ(byFirst.size(), 2u);
    ASSERT_EQ(bySecond.size(), 1u);
    EXPECT_EQ(bySecond[0]->MadeBy(), &second);
    // Each ability stops only its own decoys.
    second.StopAbility(true);
    // A removeTime above 0 marks a decoy that is on its way out; 0 means it has not been told to
    // go.
    EXPECT_GT(bySecond[0]->removeTime, 0.0f);
    for (Hologram* h : byFirst) EXPECT_FLOAT_EQ(h->removeTime, 0.0f);
    EXPECT_TRUE(hero.IsRunningHiTech(&first));
    // The first item leaves the hero and is deleted: its ability stops, its decoys dissolve and
    // forget it; the second item's decoy still names the second item.
    std::unique_ptr<GameObject> gone = hero.ReleaseItem(first);
    ASSERT_EQ(gone.get(), &first);
    // From here on the reference first no longer names a live object, so the checks below look at
    // the decoys and do not touch the item.
    gone.reset();
    EXPECT_TRUE(hero.runningHiTechs.empty());
    for (Hologram* h : byFirst) {
        // The decoys outlive the item for some frames while they dissolve, so their pointer to it
        // has to be cleared, or it would dangle.
        EXPECT_EQ(h->MadeBy(), nullptr);
        EXPECT_GT(h->removeTime, 0.0f);
    }
    EXPECT_EQ(bySecond[0]->MadeBy(), &second);
    for (int i = 0; i < 30; ++i) registry->UpdateAll(false); // the dissolving decoys go
    EXPECT_EQ(Holograms(hero), 0);
}

TEST_F(HiTechWorldTest, WithoutALocationAHologramIsNotMade)
{
    Hero& hero = Spawn<Hero>();
    HiTech& item = Give(hero, "(hiTechObject HOLOGRAM)");
    // With false the registry gives the hero back instead of deleting him; away keeps him alive to
    // the end of the test.
    std::unique_ptr<GameObject> away = registry->Remove(&hero, false);
    hero.SetLocation(nullptr);
    // The start still reports success although no decoy was made. The first tick then finds none
    // and ends the ability.
    EXPECT_TRUE(item.StartAbility(Vector3(-30, 0, -37), true, nullptr, nullptr));
    EXPECT_EQ(Holograms(hero), 0);
    EXPECT_FALSE(item.TickAbility(0.05f));
}

} // namespace

namespace {

TEST_F(HiTechWorldTest, FreezeStopsALivingEnemyWithoutResistance)
{
    Hero& hero = Spawn<Hero>();
    Enemy& enemy = Spawn<Enemy>(Vector3(-30, 0, -37));
    Enemy& resisting = Spawn<Enemy>(Vector3(-20, 0, -37));
    resisting.resistHiTech = true;
    // Level 4 gives 6 + 9 x 3 / 9 = 9.
    HiTech& item = Give(hero, "(hiTechObject FREEZE (time 6 15))", 4); // 9 seconds
    EXPECT_FALSE(hero.StartHiTech(item, resisting.Position(), true, &resisting));
    EXPECT_FALSE(hero.StartHiTech(item, hero.Position(), true, &hero)); // not an enemy
    ASSERT_TRUE(hero.StartHiTech(item, enemy.Position(), true, &enemy));
    ModelLayerInstance* layer = enemy.FindLayer("freeze");
    ASSERT_NE(layer, nullptr);
    // The duration lives in the layer's end time on the enemy. The ability itself is finished at
    // once, so stopping it or losing the item does not have to be waited for.
    EXPECT_FLOAT_EQ(layer->end, 9.0f);
    EXPECT_EQ(item.Ability()->state, 3);
    enemy.Die();
    // Stopped first, so that the refusal below is due to the dead target and not to the earlier
    // use.
    item.StopAbility(true);
    EXPECT_FALSE(hero.StartHiTech(item, enemy.Position(), true, &enemy)); // dead
}

TEST_F(HiTechWorldTest, PossessionTurnsAnActorWithAnAiForItsTime)
{
    // The possession shows its own effect of the game's data.
    testutil::WriteFile(game->dir.path() / "data/fx_class/hiTech/poss/poss_tech.fxstech", "");
    Hero& hero = Spawn<Hero>();
    Enemy& enemy = Spawn<Enemy>(Vector3(-30, 0, -37));
    // Two targets that must be refused: a boss, even with an AI, and an enemy that has no AI to
    // turn.
    Enemy& boss = Spawn<Enemy>(Vector3(-20, 0, -37));
    Enemy& mindless = Spawn<Enemy>(Vector3(-10, 0, -37));
    enemy.SetAi(std::make_unique<ActorAi>());
    // Set to the hero's class beforehand, so that the change made by the possession can be seen.
    enemy.ai->enemyClasses = Hero::kClassBit;
    boss.SetAi(std::make_unique<ActorAi>());
    boss.boss = true;
    HiTech& item = Give(hero, "(hiTechObject POSSESSION (time 10 20) (startingTime 0.1))", 10);
    EXPECT_FALSE(hero.StartHiTech(item, boss.Position(), true, &boss));
    EXPECT_FALSE(hero.StartHiTech(item, mindless.Position(), true, &mindless));
    ASSERT_TRUE(hero.StartHiTech(item, enemy.Position(), true, &enemy));
    EXPECT_EQ(enemy.ai->possession, nullptr); // waiting for its starting time
    // 0.05 + 0.06 = 0.11 goes past the starting time of 0.1; two ticks of 0.05 would only reach
    // it, and the run needs a tick beyond it.
    hero.UpdateRunningHiTech(0.05f);
    hero.UpdateRunningHiTech(0.06f); // the delayed run finds the target again by its id
    ASSERT_NE(enemy.ai->possession, nullptr);
    EXPECT_FLOAT_EQ(enemy.ai->possession->timeLeft, 20.0f);
    // The hero has no AI: the possessed enemy fights its own class.
    EXPECT_EQ(enemy.ai->enemyClasses, Enemy::kClassBit);
    // The pass that ran the ability also took it off the list. The possession goes on without it,
    // counting its own time in the target's AI.
    EXPECT_FALSE(hero.IsRunningHiTech(&item));
}

TEST_F(HiTechWorldTest, FlashHurtsAndAlertsTheEnemiesAroundTheHolder)
{
    Actor& holder = Spawn<Actor>();
    // The holder stands at x = -63, so this enemy is 23 away and the other 60, on either side of
    // the flash distance of 50.
    Enemy& near = Spawn<Enemy>(Vector3(-40, 0, -37));
    Enemy& far = Spawn<Enemy>(Vector3(-3, 0, -37));
    near.SetAi(std::make_unique<ActorAi>());
    for (Enemy* e : {&near, &far}) {
        // Both maximums are raised along with the hp, so that 1000 is a valid value.
        e->lifeMax = e->maxHp = 1000.0f;
        e->hp = 1000.0f;
    }
    holder.baseDamageBonus = 7.0f;
    registry->UpdateAll(false); // the actors take their places in the location's sectors
    HiTech& item = Give(holder, "(hiTechObject FLASH (dist 50))");
    ASSERT_TRUE(item.StartAbility(Vector3(), false, nullptr, nullptr));
    EXPECT_LT(near.hp, 1000.0f);
    EXPECT_FLOAT_EQ(far.hp, 1000.0f);
    // The alert arrives as a heard point in the AI. The far enemy was given no AI, so only its hp
    // is checked.
    EXPECT_NE(near.ai->heardPoint, nullptr);
    EXPECT_EQ(item.Ability()->state, 3);
    // In no location it does nothing and finishes.
    item.StopAbility(true);
    std::unique_ptr<GameObject> away = registry->Remove(&holder, false);
    holder.SetLocation(nullptr);
    // Put back to full, so that any harm from the second flash would show.
    near.hp = 1000.0f;
    EXPECT_TRUE(item.StartAbility(Vector3(), false, nullptr, nullptr));
    EXPECT_FLOAT_EQ(near.hp, 1000.0f);
    EXPECT_EQ(item.Ability()->state, 3);
}

TEST_F(HiTechWorldTest, ThePortalOpensOnlyAwayFromHome)
{
    Hero& hero = Spawn<Hero>();
    HiTech& item = Give(hero, "(hiTechObject PORTAL)");
    // Refused while the flow says that the portal is not elsewhere; the counter checked below also
    // proves that this attempt did not use it.
    EXPECT_FALSE(hero.StartHiTech(item, Vector3(), false, nullptr));
    flow.portalElsewhere = true;
    ASSERT_TRUE(hero.StartHiTech(item, Vector3(), false, nullptr));
    EXPECT_EQ(flow.portalUses, 1);
    // The portal gets the holder's own position, not the zero point passed to the start.
    EXPECT_NEAR(flow.portalAt.x, -63.0f, 0.01f);
    EXPECT_EQ(hero.state, 1);
}

TEST_F(HiTechWorldTest, TheItemScannerOpensTheInventoryToIdentify)
{
    CursorGui gui;
    // Installed before the actors are loaded, because the inventory row makes the hero's window
    // through this port.
    ports::SetGuiPort(&gui);
    Hero& hero = Spawn<Hero>(Vector3(-63, 0, -37), {"(inventory (name inv))"});
    Hero& without = Spawn<Hero>(Vector3(-53, 0, -37));
    Actor& actor = Spawn<Actor>();
    ASSERT_NE(hero.GetWindow("inv"), nullptr);
    HiTech& scanner = Give(actor, "(hiTechObject SCANER_ITEM)");
    // A carrier that is not a hero is refused, and so is the hero below whose definition has no
    // inventory row.
    EXPECT_FALSE(scanner.StartAbility(Vector3(), false, nullptr, nullptr)); // not a hero
    HiTech& none = Give(without, "(hiTechObject SCANER_ITEM)");
    EXPECT_FALSE(without.StartHiTech(none, Vector3(), false, nullptr)); // no inventory window
    HiTech& item = Give(hero, "(hiTechObject SCANER_ITEM)");
    ASSERT_TRUE(hero.StartHiTech(item, Vector3(), false, nullptr));
    // Compared by address: the window opened must be this hero's own, and in the mode for
    // identifying.
    EXPECT_EQ(gui.opened, hero.GetWindow("inv"));
    EXPECT_EQ(gui.cursorMode, AbilityScanerItem::kIdentifyCursorMode);
    EXPECT_EQ(item.Ability()->state, 3);
    // The port points to a local object, so it is cleared before that object goes.
    ports::SetGuiPort(nullptr);
}

TEST_F(HiTechWorldTest, EffectsSpawnInTheActiveLocationAndFollowTheHolder)
{
    // The file has to be there before the item is loaded, because loading is what fills the effect
    // entries; one that does not load stays empty.
    testutil::WriteFile(game->dir.path() / "data/fx/glow.fxlight", "(color 1 1 1)\n(range 10)\n");
    Hero& hero = Spawn<Hero>();
    HiTech& item = Give(hero, "(hiTechObject INVISIBLE (fxStart \"data\\fx\\glow.fxlight\" 5)"
                              " (fxRunHero \"data\\fx\\glow.fxlight\" 10)"
                              " (fxStop \"data\\fx\\glow.fxlight\" 0))");
    FxList* list = FxList::OfLocation(location.get());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(item.Ability()->fxStart[0]->IsSet());
    const std::size_t before = list->Count();
    const std::size_t attached = hero.attachedFx.size();
    ASSERT_TRUE(hero.StartHiTech(item, Vector3(-30, 0, -37), true, nullptr));
    // The start effect and the running effect make two. Of these only the fxRunHero one is
    // attached to the hero.
    EXPECT_EQ(list->Count(), before + 2);
    EXPECT_EQ(hero.attachedFx.size(), attached + 1);
    item.StopAbility(true);
    // The stop adds its own effect, and the two from the start are still in the list.
    EXPECT_EQ(list->Count(), before + 3);
    // No active location: nothing is spawned, the ability still works.
    flow.active = nullptr;
    ASSERT_TRUE(hero.StartHiTech(item, Vector3(-30, 0, -37), true, nullptr));
    item.StopAbility(true);
    // No further effects after a second start and stop; the hero's one attached effect is still
    // the one from the first run.
    EXPECT_EQ(list->Count(), before + 3);
    EXPECT_EQ(hero.attachedFx.size(), attached + 1);
}

TEST_F(HiTechWorldTest, AHolderThatGoesTakesItsAbilitiesChangesWithIt)
{
    Actor& actor = Spawn<Actor>();
    // One item is carried and the other equipped, so the holder's end has to stop abilities in
    // both places.
    HiTech& carried = Give(actor, "(hiTechObject INVISIBLE)");
    ASSERT_TRUE(carried.StartAbility(Vector3(), false, nullptr, nullptr));
    game->WriteActor("data\\items\\bt.hiTech", {"(hiTechObject BULLET_TIME)"}, false);
    auto equipped = std::make_unique<HiTech>();
    equipped->Load("data\\items\\bt.hiTech", false);
    // Kept because EquipItem takes over the ownership; it must not be used after the actor is
    // removed.
    HiTech* bullet = equipped.get();
    actor.EquipItem(std::move(equipped));
    ASSERT_TRUE(bullet->StartAbility(Vector3(), false, nullptr, nullptr));
    EXPECT_DOUBLE_EQ(timeScale, 0.3);
    registry->Remove(&actor, true);
    // The time scale is global. If the holder's end did not stop the ability, the game would stay
    // slow with nobody left to restore it.
    EXPECT_DOUBLE_EQ(timeScale, 1.0);

    Hero& hero = Spawn<Hero>();
    HiTech& item = Give(hero, "(hiTechObject BULLET_TIME)");
    // The hero also has the item selected and on his running list, so his end has to clear both
    // without touching an item that is already deleted.
    ASSERT_TRUE(hero.SelectHiTech(&item));
    ASSERT_TRUE(hero.StartHiTech(item, Vector3(), false, nullptr));
    registry->Remove(&hero, true);
    EXPECT_DOUBLE_EQ(timeScale, 1.0);
}

} // namespace
