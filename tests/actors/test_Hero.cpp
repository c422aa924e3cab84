// Hero: the experience curve and its thresholds, the level of an experience, the level points,
// the rules and their unusable values, the statistics formulas with the fight skill floor, the
// level-up with its free points, full life and energy and its HUD line, a huge experience that
// ends, the level restored on a threshold, stamina spent by running, the factory's heroes, the
// blows by difficulty, the experience of a killed victim and the damage taken; what the hero's
// statistics do when it takes off an item or takes and puts away a weapon, and the attack that
// goes on while the left button is held.
#include <gtest/gtest.h>

#include "ActorTestUtil.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actors/ActorsSubsystem.h"
#include "actors/Armour.h"
#include "actors/Enemy.h"
#include "actors/Hero.h"
#include "actors/HiTech.h"
#include "actors/ItemClasses.h"
#include "actors/ItemVocabulary.h"
#include "actors/Weapon.h"
#include "core/base/Mouse.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/GuiPort.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "platform/Events.h"
#include "tests/core/script/HostTestUtil.h"

namespace {

// Rules of a game: the values set, the fallback for the others.
class HeroRulesPort : public GameFlowPort {
public:
    float RuleValue(const char* name, float fallback) override
    {
        auto it = values.find(name);
        return it == values.end() ? fallback : it->second;
    }
    std::map<std::string, float> values;
};

class ScopedRules {
public:
    explicit ScopedRules(std::map<std::string, float> values)
    {
        port.values = std::move(values);
        ports::SetGameFlowPort(&port);
    }
    ~ScopedRules() { ports::SetGameFlowPort(nullptr); }
    HeroRulesPort port;
};

// A hero from a definition file, in a script state whose HudText records its calls.
class HeroTest : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        game = std::make_unique<actortest::ActorGameDir>();
        ASSERT_TRUE(game->written) << game->error;
        ASSERT_EQ(Run("hud = {}\n"
                      "function HudText(text, time, colour, flag, extra)\n"
                      "  tinsert(hud, {text = text, time = time, extra = extra})\n"
                      "end\n"),
                  0);
    }
    void TearDown() override
    {
        heroes.clear();
        game.reset();
        ScriptFixture::TearDown();
    }
    Hero& Load(const std::vector<std::string>& rows = {})
    {
        game->WriteActor("data\\actors\\h.actor", rows);
        heroes.push_back(std::make_unique<Hero>());
        heroes.back()->Load("data\\actors\\h.actor", false);
        return *heroes.back();
    }
    int HudCount()
    {
        lua_getglobal(L, "hud");
        const int n = static_cast<int>(lua_objlen(L, -1));
        lua_pop(L, 1);
        return n;
    }
    std::string HudField(int i, const char* field)
    {
        lua_getglobal(L, "hud");
        lua_rawgeti(L, -1, i);
        lua_getfield(L, -1, field);
        const char* s = lua_tostring(L, -1);
        std::string v = s ? s : "<nil>";
        lua_pop(L, 3);
        return v;
    }

    std::unique_ptr<actortest::ActorGameDir> game;
    std::vector<std::unique_ptr<Hero>> heroes;
};

} // namespace

TEST(HeroCurveTest, ThresholdsOfTheDefaultRules)
{
    const std::int64_t expected[] = {0, 2000, 4400, 7280, 10736, 14883};
    for (int level = 0; level < 6; ++level) EXPECT_EQ(HeroExpForLevel(level), expected[level]) << level;
}

TEST(HeroCurveTest, CurveSaturatesInsteadOfWrapping)
{
    // In 32 bits the curve wrapped past about level 67 and turned negative.
    std::int64_t previous = 0;
    for (int level = 0; level <= 1000; level += 7) {
        const std::int64_t v = HeroExpForLevel(level);
        EXPECT_GE(v, previous) << level;
        EXPECT_LE(v, std::numeric_limits<std::int32_t>::max()) << level;
        previous = v;
    }
    EXPECT_EQ(HeroExpForLevel(200), std::numeric_limits<std::int32_t>::max());
}

TEST(HeroCurveTest, LevelOfAnExperienceComparesWithTheThresholds)
{
    struct Case {
        std::int64_t experience;
        int level;
    };
    const Case cases[] = {
        {0, 1},    {1999, 1},  {2000, 2},  {4399, 2},  {4400, 3},
        {7280, 4}, {10735, 4}, {10736, 5}, {14883, 6}, {std::numeric_limits<std::int32_t>::max(), kMaxHeroLevel}};
    for (const Case& c : cases) EXPECT_EQ(HeroLevelOfExperience(c.experience), c.level) << c.experience;
    // The logarithm lies just below the whole level on a threshold: the reason the level is
    // found against the thresholds.
    EXPECT_LT(std::trunc(HeroLevelForExp(4400.0)), 3.0);
    EXPECT_NEAR(HeroLevelForExp(4400.0), 3.0, 1e-6);
    EXPECT_DOUBLE_EQ(HeroLevelForExp(0.0), 1.0);
}

TEST(HeroCurveTest, LevelPointsRoundAnExactHalfDown)
{
    struct Case {
        double level;
        std::int32_t points[4];
    };
    const Case cases[] = {{1.0, {15, 15, 15, 20}},
                          {3.0, {17, 17, 17, 22}}, // 2.5 goes down
                          {4.0, {19, 19, 19, 24}}, // 3.75 goes up
                          {5.0, {20, 20, 20, 25}}};
    for (const Case& c : cases) {
        std::int32_t out[4] = {};
        HeroLevelPoints(c.level, out);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.points[i]) << c.level << " " << i;
    }
}

TEST(HeroCurveTest, RulesThatDoNotGrowKeepTheDefaults)
{
    const std::map<std::string, float> unusable[] = {{{"qExp", 1.0f}},
                                                     {{"qExp", 0.5f}},
                                                     {{"expLevel1", 0.0f}},
                                                     {{"expLevel1", -100.0f}},
                                                     {{"qExp", std::numeric_limits<float>::quiet_NaN()}}};
    for (const auto& values : unusable) {
        ScopedRules rules(values);
        EXPECT_EQ(HeroExpForLevel(1), 2000);
        EXPECT_EQ(HeroExpForLevel(2), 4400);
        EXPECT_EQ(HeroLevelOfExperience(4400), 3);
    }
    ScopedRules rules(
        {{"expLevel1", 1000.0f}, {"qExp", 2.0f}, {"pointsOnNewLevel", 8.0f}, {"pointsOnLevel1.3", 30.0f}});
    EXPECT_EQ(HeroExpForLevel(1), 1000);
    EXPECT_EQ(HeroExpForLevel(3), 7000);
    std::int32_t out[4] = {};
    HeroLevelPoints(2.0, out);
    EXPECT_EQ(out[0], 17);
    EXPECT_EQ(out[3], 32);
}

TEST(HeroCurveTest, FormulasByWeaponFamily)
{
    const std::int32_t c[4] = {20, 10, 30, 25};
    EXPECT_FLOAT_EQ(HeroHpFormula(c, 3), 3 + 100 + 9);
    EXPECT_NEAR(HeroFightSkillFormula(c, 1, weaponfamily::kNone), (180 + 60) * 0.02, 1e-4);
    EXPECT_NEAR(HeroFightSkillFormula(c, 3, weaponfamily::kHit), (180 + 60) * 1.1 * 0.03, 1e-4);
    EXPECT_NEAR(HeroFightSkillFormula(c, 1, weaponfamily::kThrown), (130 + 40) * 0.03, 1e-4);
    EXPECT_NEAR(HeroFightSkillFormula(c, 1, weaponfamily::kEnergy), (270 + 60) * 0.03, 1e-4);
    EXPECT_NEAR(HeroDamageFormula(c, weaponfamily::kNone), (60 + 20) * 0.015 + 1, 1e-5);
    EXPECT_NEAR(HeroDamageFormula(c, weaponfamily::kHit), (60 + 10) * 0.06 + 1, 1e-5);
    EXPECT_NEAR(HeroDamageFormula(c, weaponfamily::kThrown), (20 + 40) * 0.015 + 1, 1e-5);
    EXPECT_NEAR(HeroDamageFormula(c, weaponfamily::kEnergy), (150 + 20) * 0.015 + 1, 1e-5);
}

TEST_F(HeroTest, StatisticsOfANewHero)
{
    Hero& h = Load();
    EXPECT_EQ(h.level, 1);
    EXPECT_EQ(h.experience, 0);
    EXPECT_EQ(h.nextLevelExperience, 2000);
    EXPECT_STREQ(h.GetClassName(), "Hero");
    EXPECT_TRUE(h.typeMask & Hero::kClassBit);
    EXPECT_TRUE(h.typeMask & Actor::kClassBit);
    // Characteristics 15 15 15 20 at level 1.
    EXPECT_FLOAT_EQ(h.lifeMax, 1 + 80 + 9);
    EXPECT_FLOAT_EQ(h.hp, h.lifeMax);
    EXPECT_FLOAT_EQ(h.energyMax, 1 + 60 - 11);
    EXPECT_NEAR(h.fightSkill, (135 + 90) * 0.02, 1e-4);
    EXPECT_NEAR(h.staminaMax, (200 + 800) * 0.08, 1e-3);
    EXPECT_FLOAT_EQ(h.armour, 0.0f);
}

TEST_F(HeroTest, FightSkillHasAFloorOfOne)
{
    Hero& h = Load();
    struct Case {
        std::int32_t strength, dexterity;
        float skill;
    };
    const Case cases[] = {{0, 0, 1.0f}, {1, 1, 1.0f}, {3, 2, 1.0f}, {15, 15, 4.5f}};
    for (const Case& c : cases) {
        h.baseCharacteristics[0] = c.strength;
        h.baseCharacteristics[1] = c.dexterity;
        h.RecomputeStats();
        EXPECT_NEAR(h.fightSkill, c.skill, 1e-4) << c.strength << " " << c.dexterity;
    }
}

TEST_F(HeroTest, DefinitionReadsFreePoints)
{
    Hero& h = Load({"(freePoints 7)", "(points ENDURANCE 30)"});
    EXPECT_EQ(h.freePoints, 7);
    EXPECT_FLOAT_EQ(h.lifeMax, 1 + 120 + 9);
    // Without a GUI the window keywords make no window.
    Hero& w = Load({"(inventory (pMain))"});
    EXPECT_EQ(w.GetWindow("INV"), nullptr);
    EXPECT_EQ(w.GetWindow("other"), nullptr);
}

TEST_F(HeroTest, LevelUpGivesPointsFullLifeAndOneHudLine)
{
    Hero& h = Load();
    h.SetHp(10.0f);
    h.SetEnergy(5.0f);
    h.stamina = 1.0f;
    h.AddExperience(1999);
    EXPECT_EQ(h.level, 1);
    EXPECT_EQ(HudCount(), 0);
    h.AddExperience(1);
    EXPECT_EQ(h.level, 2);
    EXPECT_EQ(h.freePoints, 5);
    EXPECT_EQ(h.levelStartExperience, 2000);
    EXPECT_EQ(h.nextLevelExperience, 4400);
    EXPECT_FLOAT_EQ(h.lifeMax, 2 + 80 + 9); // level + 4 x endurance + 9
    EXPECT_FLOAT_EQ(h.hp, h.lifeMax);
    EXPECT_FLOAT_EQ(h.energyMax, 2 + 60 - 11); // level + 4 x knowledge - 11
    EXPECT_FLOAT_EQ(h.energy, h.energyMax);
    EXPECT_FLOAT_EQ(h.stamina, h.staminaMax);
    EXPECT_FALSE(h.exhausted);
    ASSERT_EQ(HudCount(), 1);
    EXPECT_EQ(HudField(1, "extra"), "newLevel");
    EXPECT_EQ(HudField(1, "time"), "-1");
}

TEST_F(HeroTest, OneGainCanRaiseSeveralLevels)
{
    struct Case {
        std::int32_t gain;
        int level;
        std::int32_t next;
        int lines;
    };
    const Case cases[] = {{12000, 5, 14883, 4}, {10000, 4, 10736, 3}, {4400, 3, 7280, 2}};
    for (const Case& c : cases) {
        ASSERT_EQ(Run("hud = {}"), 0);
        Hero& h = Load();
        h.AddExperience(c.gain);
        EXPECT_EQ(h.level, c.level) << c.gain;
        EXPECT_EQ(h.nextLevelExperience, c.next) << c.gain;
        EXPECT_EQ(h.freePoints, 5 * (c.level - 1)) << c.gain;
        EXPECT_EQ(HudCount(), c.lines) << c.gain;
    }
}

TEST_F(HeroTest, HugeExperienceEndsAtTheLastLevel)
{
    Hero& h = Load();
    h.AddExperience(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(h.level, kMaxHeroLevel);
    EXPECT_EQ(h.experience, std::numeric_limits<std::int32_t>::max());
    // More on top saturates and changes nothing.
    h.AddExperience(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(h.level, kMaxHeroLevel);
    EXPECT_EQ(h.experience, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(HudCount(), kMaxHeroLevel - 1);
}

TEST_F(HeroTest, RestoredLevelOnAThresholdIsThatLevel)
{
    struct Case {
        std::int32_t experience;
        int level;
        std::int32_t start, next;
    };
    const Case cases[] = {{4400, 3, 4400, 7280}, {4399, 2, 2000, 4400}, {0, 1, 0, 2000}, {-50, 1, 0, 2000}};
    for (const Case& c : cases) {
        Hero& h = Load();
        auto record = h.CreateStateRecord();
        h.SaveState(*record);
        auto* state = dynamic_cast<HeroState*>(record.get());
        ASSERT_NE(state, nullptr);
        state->experience = c.experience;
        state->freePoints = 3;
        h.RestoreState(*record);
        EXPECT_EQ(h.level, c.level) << c.experience;
        EXPECT_EQ(h.levelStartExperience, c.start) << c.experience;
        EXPECT_EQ(h.nextLevelExperience, c.next) << c.experience;
        EXPECT_EQ(h.freePoints, 3);
        // The next gain does not raise a level the restore already gave.
        h.AddExperience(0);
        EXPECT_EQ(h.level, c.level) << c.experience;
    }
}

TEST_F(HeroTest, SavedStateKeepsExperienceAndPoints)
{
    Hero& h = Load();
    h.AddExperience(5000);
    auto record = h.CreateStateRecord();
    h.SaveState(*record);
    Hero& back = Load();
    back.RestoreState(*record);
    EXPECT_EQ(back.experience, 5000);
    EXPECT_EQ(back.level, 3);
    EXPECT_EQ(back.freePoints, 10);
}

TEST_F(HeroTest, RunningDrainsStaminaToZeroAndExhausts)
{
    Hero& h = Load();
    h.state = action::kWalk | action::kRunning;
    h.runMode = true;
    h.staminaUse = 20.0f;
    const float start = h.stamina;
    h.UpdateStamina(1.0f);
    EXPECT_FLOAT_EQ(h.stamina, start - 20.0f);
    EXPECT_FALSE(h.exhausted);
    for (int i = 0; i < 10; ++i) h.UpdateStamina(1.0f);
    EXPECT_FLOAT_EQ(h.stamina, 0.0f);
    EXPECT_TRUE(h.exhausted);
    // Walking while exhausted wins nothing back; resting does.
    h.runMode = false;
    h.UpdateStamina(1.0f);
    EXPECT_FLOAT_EQ(h.stamina, 0.0f);
    h.state = action::kIdle;
    h.UpdateStamina(1.0f);
    EXPECT_NEAR(h.stamina, h.staminaMax * 0.075f * 0.4f, 1e-4);
}

TEST_F(HeroTest, RestingRegeneratesLife)
{
    Hero& h = Load();
    h.state = action::kIdle;
    h.SetHp(50.0f);
    h.UpdateStamina(2.0f);
    EXPECT_NEAR(h.hp, 50.0f + h.lifeMax * 2.0f * 0.005f, 1e-4);
    // Walking does not heal.
    h.state = action::kWalk;
    const float hp = h.hp;
    h.UpdateStamina(2.0f);
    EXPECT_FLOAT_EQ(h.hp, hp);
}

TEST_F(HeroTest, TalkableWhileADialogIsReadOrAQuestIsUnderWay)
{
    struct Topics : HeroRulesPort {
        TalkTopics topics;
        TalkTopics CollectTalkTopics(const char*, const char*) override { return topics; }
    } flow;
    ports::SetGameFlowPort(&flow);
    Hero& h = Load();
    EXPECT_FALSE(h.RefreshTalkTopics());
    EXPECT_FALSE(h.IsTalkable());
    flow.topics.readDialogs = 1;
    EXPECT_FALSE(h.RefreshTalkTopics());
    EXPECT_TRUE(h.IsTalkable());
    flow.topics = {};
    flow.topics.currentQuests = 2;
    h.RefreshTalkTopics();
    EXPECT_TRUE(h.IsTalkable());
    flow.topics = {};
    flow.topics.newDialogs = 1;
    EXPECT_TRUE(h.RefreshTalkTopics());
    EXPECT_TRUE(h.IsTalkable());
    ports::SetGameFlowPort(nullptr);
}

TEST_F(HeroTest, FactoryMakesHeroes)
{
    ActorsSubsystem actors;
    game->WriteActor("data\\actors\\h.hero", {"(freePoints 2)"});
    ObjectRegistry registry;
    GameObject* made = CreateGameObject(registry, "data\\actors\\h.hero", "HERO", true);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassName(), "Hero");
    EXPECT_EQ(dynamic_cast<Hero*>(made)->freePoints, 2);
}

TEST_F(HeroTest, HeroBlowsAreStrongerAtTheEasiestDifficulty)
{
    InstallItemClasses();
    testutil::WriteFile(game->dir.path() / "data/weapons/blade.weapon",
                        "(codeName blade)\n(damageMin 10)\n(damageMax 10)\n");
    Hero& h = Load({"(standardWeapon \"data\\weapons\\blade.weapon\")"});
    ASSERT_NE(h.weapon, nullptr);
    // The standard weapon is no weapon family: (3 x 15 + 2 x 15) x 0.015 + 1.
    const float bonus = 2.125f;
    EXPECT_NEAR(h.damageBonus, bonus, 1e-5);
    const int levels[] = {1, 2, 3, 9};
    for (int level : levels) {
        SetGameDifficulty(level);
        EXPECT_NEAR(h.ComputeDamage(), (10.0f + bonus) * (level == 1 ? 1.3f : 1.0f), 1e-4) << level;
    }
    SetGameDifficulty(2);
}

TEST_F(HeroTest, KilledVictimsPayTheirExperience)
{
    Hero& h = Load();
    Enemy victim;
    victim.fightFactor = 50.0f; // 44 x 50 = 2200: one level
    h.OnVictimKilled(&victim);
    EXPECT_EQ(h.experience, 2200);
    EXPECT_EQ(h.level, 2);
    EXPECT_EQ(h.freePoints, 5);
    h.OnVictimKilled(nullptr);
    EXPECT_EQ(h.experience, 2200);
    Actor plain; // 44.0 (trunc)
    h.OnVictimKilled(&plain);
    EXPECT_EQ(h.experience, 2244);
    victim.fightFactor = 1.0e30f; // a value beyond the int range pays the most there is
    h.OnVictimKilled(&victim);
    EXPECT_EQ(h.experience, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(h.level, kMaxHeroLevel);
    // A dead hero gains nothing.
    Hero& dead = Load();
    dead.Die();
    dead.OnVictimKilled(&plain);
    EXPECT_EQ(dead.experience, 0);
}

TEST_F(HeroTest, DamageTakesLifeAndAnswersOne)
{
    Hero& h = Load();
    const float hp = h.hp;
    // A blow without skill is never parried; the hero has no armour and no resistance.
    EXPECT_FLOAT_EQ(h.TakeDamage(7.0f, nullptr, nullptr, 0, 0.0f, false), 1.0f);
    EXPECT_FLOAT_EQ(h.hp, hp - 7.0f);
    EXPECT_FLOAT_EQ(h.TakeDamage(0.0f, nullptr, nullptr, 0, 0.0f, false), 0.0f);
    h.canGetDamage = false;
    EXPECT_FLOAT_EQ(h.TakeDamage(5.0f), 0.0f);
    EXPECT_FLOAT_EQ(h.hp, hp - 7.0f);
}

namespace {

// A GUI whose hero windows are stand-ins, open or closed as the test says, recording which labels
// of the characteristics window were refreshed.
class LabelGui : public GuiPort {
public:
    GuiWindow* CreateHeroWindow(const char* /*kind*/, Object* /*owner*/, const ParconNode* /*definition*/) override
    {
        return reinterpret_cast<GuiWindow*>(&standIn); // only the address is compared
    }
    bool HeroWindowIsOpen(GuiWindow* /*window*/) override { return open; }
    void RefreshHeroWindow(GuiWindow* /*window*/, int labels) override { refreshed.push_back(labels); }
    int standIn = 0;
    bool open = true;
    std::vector<int> refreshed;
};

// A hero with a characteristics window, and the items it wears and wields.
class HeroEquipmentTest : public HeroTest {
protected:
    void SetUp() override
    {
        HeroTest::SetUp();
        InstallItemClasses();
        ports::SetGuiPort(&gui);
    }
    void TearDown() override
    {
        heroes.clear();
        ports::SetGuiPort(nullptr);
        mouse.Reset();
        HeroTest::TearDown();
    }
    Hero& WindowedHero() { return Load({"(characteristics (label))"}); }
    // A hit weapon carried by the hero, ready to be taken.
    GameObject& Sword(Hero& h)
    {
        testutil::WriteFile(game->dir.path() / "data/weapons/sword.weapon",
                            "(codeName sword)\n(itemType WEAPON_HIT)\n(damageMin 10)\n(damageMax 10)\n");
        auto sword = std::make_unique<Weapon>();
        sword->Load("data\\weapons\\sword.weapon", false);
        GameObject& ref = *sword;
        h.EquipItem(std::move(sword));
        return ref;
    }
    bool Refreshed(int labels) const
    {
        return std::find(gui.refreshed.begin(), gui.refreshed.end(), labels) != gui.refreshed.end();
    }

    LabelGui gui;
};

TEST_F(HeroEquipmentTest, TakingAndPuttingAwayAWeaponRecomputesTheDamageBonus)
{
    Hero& h = WindowedHero();
    ASSERT_NE(h.GetWindow("char"), nullptr);
    // Characteristics 15 15 15 20: no weapon (3 x 15 + 2 x 15) x 0.015 + 1, a hit weapon
    // (3 x 15 + 15) x 0.06 + 1.
    constexpr float kNoWeapon = 2.125f;
    constexpr float kHitWeapon = 4.6f;
    EXPECT_NEAR(h.damageBonus, kNoWeapon, 1e-5);
    GameObject& sword = Sword(h);
    gui.refreshed.clear();
    h.TakeWeapon(sword);
    ASSERT_EQ(h.weapon, &sword);
    EXPECT_NEAR(h.damageBonus, kHitWeapon, 1e-5);
    EXPECT_TRUE(Refreshed(GuiPort::kLabelsDamage));
    // Putting away another weapon than the one in hand changes nothing.
    gui.refreshed.clear();
    GameObject notInHand;
    EXPECT_FALSE(h.PutAwayWeapon(&notInHand));
    EXPECT_NEAR(h.damageBonus, kHitWeapon, 1e-5);
    EXPECT_FALSE(Refreshed(GuiPort::kLabelsDamage));
    EXPECT_TRUE(h.PutAwayWeapon(&sword));
    EXPECT_EQ(h.weapon, nullptr);
    EXPECT_NEAR(h.damageBonus, kNoWeapon, 1e-5);
    EXPECT_TRUE(Refreshed(GuiPort::kLabelsDamage));
    // With the window closed the bonus still follows, no label is refreshed.
    gui.open = false;
    gui.refreshed.clear();
    h.TakeWeapon(sword);
    EXPECT_NEAR(h.damageBonus, kHitWeapon, 1e-5);
    EXPECT_TRUE(gui.refreshed.empty());
}

// The family goes by the energy kind first, then by range, whatever the type bits claim.
TEST_F(HeroEquipmentTest, WeaponFamilyTakesTheEnergyKindFirstThenTheRange)
{
    struct Case {
        const char* definition;
        int family;
    };
    // clang-format off
    const Case cases[] = {
        {"(itemType WEAPON_HIT)",                        weaponfamily::kHit},
        {"(itemType WEAPON_HIT)\n(energyType en2)",      weaponfamily::kEnergy},
        {"(itemType WEAPON_THROW)",                      weaponfamily::kThrown},
        {"(itemType WEAPON_THROW)\n(energyType en1)",    weaponfamily::kEnergy},
        {"(itemType WEAPON_ENERGY_PISTOL)",              weaponfamily::kThrown},
        {"(itemType WEAPON_ENERGY_PISTOL)\n(energyType en3)", weaponfamily::kEnergy},
        {"(itemType WEAPON_ENERGY)\n(energyType fire)",  weaponfamily::kThrown},
    };
    // clang-format on
    Hero& h = WindowedHero();
    EXPECT_EQ(WeaponFamilyOf(nullptr, nullptr), weaponfamily::kNone);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        testutil::WriteFile(game->dir.path() / "data/weapons/w.weapon",
                            std::string("(codeName w)\n") + c.definition + "\n(damageMin 1)\n(damageMax 2)\n");
        Weapon w;
        ASSERT_TRUE(w.Load("data\\weapons\\w.weapon", false));
        EXPECT_EQ(WeaponFamilyOf(&w, nullptr), c.family);
        EXPECT_EQ(WeaponFamilyOf(&w, &w), weaponfamily::kNone) << "the standard weapon has no family";
    }
    // An item that is not a weapon is held like a club.
    GameObject club;
    EXPECT_EQ(WeaponFamilyOf(&club, h.standardWeapon.get()), weaponfamily::kHit);
}

TEST_F(HeroEquipmentTest, AHitTypeWeaponWithAnEnergyKindTakesTheEnergyFormula)
{
    Hero& h = WindowedHero();
    testutil::WriteFile(game->dir.path() / "data/weapons/staff.weapon",
                        "(codeName staff)\n(itemType WEAPON_HIT)\n(energyType en1)\n(damageMin 1)\n(damageMax 2)\n");
    auto staff = std::make_unique<Weapon>();
    ASSERT_TRUE(staff->Load("data\\weapons\\staff.weapon", false));
    GameObject& ref = *staff;
    h.EquipItem(std::move(staff));
    h.TakeWeapon(ref);
    // Characteristics 15 15 15 20: the energy formula (5 x 15 + 2 x 15) x 0.015 + 1, not the hit
    // formula's 4.6.
    EXPECT_NEAR(h.damageBonus, 2.575f, 1e-5);
}

TEST_F(HeroEquipmentTest, TakingOffArmourLowersTheArmourAtOnce)
{
    Hero& h = WindowedHero();
    auto plate = std::make_unique<Armour>();
    plate->itemType = itemtype::kArmour;
    plate->armour = 7;
    GameObject& ref = *plate;
    h.EquipItem(std::move(plate));
    h.RecomputeStats();
    ASSERT_FLOAT_EQ(h.armour, 7.0f);
    ASSERT_FLOAT_EQ(h.displayArmour, 7.0f);
    gui.refreshed.clear();
    std::unique_ptr<GameObject> owned;
    ASSERT_TRUE(h.UnequipItem(ref, &owned));
    EXPECT_EQ(owned.get(), &ref); // nothing is lost: the ownership comes back
    EXPECT_FLOAT_EQ(h.armour, 0.0f);
    EXPECT_FLOAT_EQ(h.displayArmour, 0.0f);
    EXPECT_TRUE(Refreshed(GuiPort::kLabelsArmour));
    // An item the hero does not wear: not found, nothing changes.
    EXPECT_FALSE(h.UnequipItem(ref, &owned));
}

TEST_F(HeroEquipmentTest, TakingOffTheSelectedHiTechItemDeselectsIt)
{
    Hero& h = WindowedHero();
    auto Make = [&](const char* name) {
        game->WriteActor(std::string("data\\items\\") + name + ".hiTech", {"(hiTechObject HEAL)"}, false);
        auto item = std::make_unique<HiTech>();
        item->Load((std::string("data\\items\\") + name + ".hiTech").c_str(), false);
        HiTech& ref = *item;
        h.EquipItem(std::move(item));
        return &ref;
    };
    HiTech* selected = Make("heal");
    HiTech* other = Make("spare");
    ASSERT_TRUE(h.SelectHiTech(selected));
    ASSERT_EQ(h.selectedHiTech, selected);
    std::unique_ptr<GameObject> owned;
    // Another item leaves the selection alone.
    ASSERT_TRUE(h.UnequipItem(*other, &owned));
    EXPECT_EQ(h.selectedHiTech, selected);
    ASSERT_TRUE(h.UnequipItem(*selected, &owned));
    EXPECT_EQ(h.selectedHiTech, nullptr);
    EXPECT_EQ(owned.get(), selected);
}

TEST_F(HeroEquipmentTest, AHeldLeftButtonKeepsTheAttackGoing)
{
    constexpr std::int32_t kAttacked = 42;
    struct Case {
        const char* name;
        bool hero;
        bool held;
        std::int32_t targetType;
        std::int32_t next; // the next target after SetTarget and after AiResume
    };
    // clang-format off
    const Case cases[] = {
        {"hero, button held, attacking",      true,  true,  ActorTarget::kAttack, kAttacked},
        {"hero, button up",                   true,  false, ActorTarget::kAttack, -1},
        {"hero, button held, not attacking",  true,  true,  ActorTarget::kNone,   -1},
        {"another actor, button held",        false, true,  ActorTarget::kAttack, -1},
    };
    // clang-format on
    GameObject unlisted; // an object without an id: no next target of its own
    for (const Case& c : cases) {
        mouse.Reset();
        if (c.held) {
            mouse.HandleMessage(platform::Event::MouseButton(platform::EventType::MouseDown, 0, 0, platform::kMouseLeft,
                                                             platform::kMouseLeft));
            mouse.Update();
        }
        Actor plain;
        Actor& a = c.hero ? static_cast<Actor&>(Load()) : plain;
        a.goTarget.type = c.targetType;
        a.goTarget.objectId = kAttacked;
        a.SetTarget(unlisted);
        EXPECT_EQ(a.nextTargetId, c.next) << c.name << " (SetTarget)";
        a.nextTargetId = -1;
        a.AiResume();
        EXPECT_EQ(a.nextTargetId, c.next) << c.name << " (AiResume)";
    }
    // An object with an id stays the next target.
    Hero& h = Load();
    GameObject listed;
    listed.scriptId = 7;
    h.goTarget.type = ActorTarget::kAttack;
    h.goTarget.objectId = kAttacked;
    h.SetTarget(listed);
    EXPECT_EQ(h.nextTargetId, 7);
}

} // namespace
