// Enemy: the scaling factors of the definition, the experience value weighed by the fight factor,
// copies that count as not scaled, the restored enemy that resists its own energy weapon's kind up
// to the rules' maximum, the life bar's opacity, the factory's enemies and the damage by difficulty.
#include <gtest/gtest.h>

#include "ActorTestUtil.h"

#include <map>
#include <memory>
#include <string>

#include "actors/ActorsSubsystem.h"
#include "actors/Enemy.h"
#include "actors/Hero.h"
#include "actors/ItemClasses.h"
#include "core/engine/GameFlowPort.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "tools/actors/ActorGenerator.h"

namespace {

// The tests write small definition files into a game directory, load an Enemy from each and
// compare its fields and computed values with tables of cases. The fixture's Load reuses one path,
// so the file holds only the rows of the latest call, while the enemies loaded earlier stay alive
// in the fixture. The rules port and the difficulty are shared by the whole program: a test that
// changes one puts it back at its end, so that the next test starts from the usual state.
class EnemyRulesPort : public GameFlowPort {
public:
    float RuleValue(const char* name, float fallback) override
    {
        // A negative maxResist stands for a rule that is not set, so the caller's fallback comes
        // back, as it does for every other rule name.
        return std::string(name) == "maxResist" && maxResist >= 0.0f ? maxResist : fallback;
    }
    float maxResist = -1.0f;
};

class EnemyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // directory that could not be written.
        ASSERT_TRUE(game.written) << game.error;
        InstallItemClasses();
    }
    // The returned reference outlives later calls: when the vector grows it moves the pointers,
    // not the enemies they own.
    Enemy& Load(const std::vector<std::string>& rows)
    {
        game.WriteActor("data\\actors\\e.actor", rows);
        enemies.push_back(std::make_unique<Enemy>());
        enemies.back()->Load("data\\actors\\e.actor", false);
        return *enemies.back();
    }

    // Declared before the enemies, so it is destroyed after them.
    actortest::ActorGameDir game;
    std::vector<std::unique_ptr<Enemy>> enemies;
};

} // namespace

TEST_F(EnemyTest, CharFactorsAndOnce)
{
    struct Case {
        const char* row;
        float fight, hp, damage;
        int once;
    };
    // The row gives fight, life and damage factor in that order. The fourth number is turned
    // round: 0 gives once = 1, while 1 and 5 both give 0. Without a row the factors are 1 and once
    // is 1.
    const Case cases[] = {{"", 1.0f, 1.0f, 1.0f, 1},
                          {"(charFactors 2 1 1 0)", 2.0f, 1.0f, 1.0f, 1},
                          {"(charFactors 1 1 1 5)", 1.0f, 1.0f, 1.0f, 0},
                          {"(charFactors 0.5 3 1.5 1)", 0.5f, 3.0f, 1.5f, 0}};
    for (const Case& c : cases) {
        Enemy& e = Load({c.row});
        EXPECT_FLOAT_EQ(e.fightFactor, c.fight) << c.row;
        EXPECT_FLOAT_EQ(e.hpFactor, c.hp) << c.row;
        EXPECT_FLOAT_EQ(e.damageFactor, c.damage) << c.row;
        EXPECT_EQ(e.once, c.once) << c.row;
        // Loading only stores the factors; it does not mark them as applied.
        EXPECT_FALSE(e.propertiesApplied);
    }
}

TEST_F(EnemyTest, ExperienceValueTimesTheFightFactor)
{
    const float factors[] = {1.0f, 2.0f, 0.25f};
    for (float f : factors) {
        Enemy& e = Load({"(charFactors " + std::to_string(f) + " 1 1 0)"});
        // The qualified call bypasses Enemy's own version and gives the unweighted value to
        // multiply by f.
        EXPECT_FLOAT_EQ(e.GetExpValue(), e.Actor::GetExpValue() * f) << f;
    }
    // An enemy of the plain actor's values: ((0 + 0) x 2 + 100 x 0.2) x 2.2 = 44, twice.
    Enemy plain;
    plain.fightFactor = 2.0f;
    EXPECT_FLOAT_EQ(plain.GetExpValue(), 88.0f);
}

TEST_F(EnemyTest, CopyTakesTheFactorsAndCountsAsNotScaled)
{
    Enemy& e = Load({"(charFactors 2 3 4 0)", "(walkSpeed 70)"});
    // Set on the source so that the false expected of the copy shows the flag is reset, not merely
    // left at its default.
    e.propertiesApplied = true;
    std::unique_ptr<WorldObject> copy = e.Clone();
    auto* c = dynamic_cast<Enemy*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->fightFactor, 2.0f);
    EXPECT_FLOAT_EQ(c->hpFactor, 3.0f);
    EXPECT_FLOAT_EQ(c->damageFactor, 4.0f);
    EXPECT_FLOAT_EQ(c->walkSpeed, 70.0f);
    EXPECT_FALSE(c->propertiesApplied);
    EXPECT_TRUE(c->typeMask & Enemy::kClassBit);
}

TEST_F(EnemyTest, RestoredEnemyResistsItsEnergyWeaponsKind)
{
    testutil::WriteFile(game.dir.path() / "data/weapons/gun.weapon", "(codeName gun)\n(energyType en2)\n");
    testutil::WriteFile(game.dir.path() / "data/weapons/club.weapon", "(codeName club)\n");
    struct Case {
        const char* weapon;
        float maxResist; // the rules' value, -1: none (75)
        float resist[3];
    };
    // The gun's kind en2 lands in the second resistance, index 1, and the other two stay 0. The
    // club names no energy kind, so it gives no resistance at all.
    const Case cases[] = {
        {"gun", -1.0f, {0.0f, 75.0f, 0.0f}}, {"gun", 60.0f, {0.0f, 60.0f, 0.0f}}, {"club", -1.0f, {0.0f, 0.0f, 0.0f}}};
    for (const Case& c : cases) {
        EnemyRulesPort rules;
        rules.maxResist = c.maxResist;
        ports::SetGameFlowPort(&rules);
        Enemy& e = Load({std::string("(standardWeapon \"data\\weapons\\") + c.weapon + ".weapon\")"});
        ASSERT_NE(e.weapon, nullptr) << c.weapon;
        auto record = e.CreateStateRecord();
        ASSERT_NE(record, nullptr);
        e.SaveState(*record);
        e.RestoreState(*record);
        EXPECT_TRUE(e.propertiesApplied);
        e.ComputeEquipmentBonuses();
        e.RecomputeStats();
        // Read only after the bonuses and statistics are recomputed, so the resistance must
        // survive both steps after the restore.
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(e.resistances[k], c.resist[k]) << c.weapon << " " << k;
        // The port points at this pass's local rules, so it is cleared before they go out of
        // scope.
        ports::SetGameFlowPort(nullptr);
    }
}

TEST(EnemyLifeBarTest, OpacityByAltCursorAndFight)
{
    struct Case {
        bool alive, alt, cursor, fight;
        float opacity;
    };
    // Any one of Alt, cursor or fight gives full opacity, and all three together give no more than
    // 1. A dead enemy stays at 0 even with all three.
    const Case cases[] = {{true, false, false, false, 0.0f}, {true, true, false, false, 1.0f},
                          {true, false, true, false, 1.0f},  {true, false, false, true, 1.0f},
                          {true, true, true, true, 1.0f},    {false, true, true, true, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Enemy::LifeBarOpacity(c.alive, c.alt, c.cursor, c.fight), c.opacity)
            << c.alive << c.alt << c.cursor << c.fight;
}

TEST(EnemyLifeBarTest, AnEnemyFightsTheHeroItStrikesOrThatStrikesIt)
{
    Enemy raider, other;
    Hero hero;
    // The ids are set by hand, all different, because targets name their object by id and these
    // actors are in no registry.
    raider.scriptId = 3;
    other.scriptId = 4;
    hero.scriptId = 1;
    EXPECT_FALSE(raider.FightsWith(hero));
    hero.goTarget.type = ActorTarget::kAttack;
    hero.goTarget.objectId = 3;
    EXPECT_TRUE(raider.FightsWith(hero));
    EXPECT_FALSE(other.FightsWith(hero));
    hero.goTarget.Clear();
    // The blow queued as next target counts as well, even with the current target cleared.
    hero.nextTargetId = 3;
    EXPECT_TRUE(raider.FightsWith(hero));
    // Clears the hero's side, so the checks below rest on the enemy's own target.
    hero.nextTargetId = -1;
    other.goTarget.type = ActorTarget::kAttack;
    other.goTarget.objectId = 1;
    EXPECT_TRUE(other.FightsWith(hero));
    other.goTarget.type = ActorTarget::kTake; // walking to take something is no fight
    EXPECT_FALSE(other.FightsWith(hero));
    // Actors without ids (no registry) fight no one, whatever their targets' ids hold.
    Enemy loose;
    Hero alone;
    // Both ids are -1, the value that also means no next target above, so comparing ids alone
    // could find a match.
    loose.scriptId = alone.scriptId = -1;
    EXPECT_FALSE(loose.FightsWith(alone));
}

TEST_F(EnemyTest, FactoryMakesEnemies)
{
    ActorsSubsystem actors;
    game.WriteActor("data\\actors\\e.enemy", {"(charFactors 2 1 1 0)"});
    ObjectRegistry registry;
    GameObject* made = CreateGameObject(registry, "data\\actors\\e.enemy", nullptr, true);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassName(), "Enemy");
    EXPECT_EQ(made->GetClassBit(), 0x400u);
    EXPECT_FLOAT_EQ(dynamic_cast<Enemy*>(made)->fightFactor, 2.0f);
}

TEST_F(EnemyTest, DamageByDifficulty)
{
    // Equal minimum and maximum leave a single possible damage, so the results can be compared
    // exactly.
    testutil::WriteFile(game.dir.path() / "data/weapons/blade.weapon",
                        "(codeName blade)\n(damageMin 10)\n(damageMax 10)\n");
    Enemy& e = Load({"(standardWeapon \"data\\weapons\\blade.weapon\")"});
    ASSERT_NE(e.weapon, nullptr);
    struct Case {
        int difficulty;
        float damage;
    };
    // A difficulty outside 1..3 (a script may store any) scales nothing.
    const Case cases[] = {{1, 8.0f}, {2, 10.0f}, {3, 14.0f}, {0, 10.0f}, {4, 10.0f}, {-3, 10.0f}};
    // Difficulty 1 gives 10 x 0.8 = 8 and difficulty 3 gives 10 x 1.4 = 14.
    for (const Case& c : cases) {
        SetGameDifficulty(c.difficulty);
        EXPECT_FLOAT_EQ(e.ComputeDamage(), c.damage) << c.difficulty;
    }
    // Back to 2, which scales nothing, for the tests that follow.
    SetGameDifficulty(2);
}

TEST_F(EnemyTest, GeneratedEnemyRowsReadBack)
{
    std::string error;
    ActorDefinition d{"data\\actors\\g.enemy", actortest::kActorModel, EnemyRows(150.0f, 10, 30.0f, "", "Died")};
    ASSERT_TRUE(WriteActorDefinition(d, game.dir.str(), &error)) << error;
    Enemy e;
    ASSERT_TRUE(e.Load("data\\actors\\g.enemy", false));
    EXPECT_FLOAT_EQ(e.maxHp, 150.0f);
    EXPECT_FLOAT_EQ(e.armour, 10.0f);
    EXPECT_FLOAT_EQ(e.fightFactor, 30.0f);
    EXPECT_EQ(e.once, 1);
    // No fight or armour share is added here: 150 x 0.2 = 30, times 2.2 is 66, times the fight
    // factor 30 is 1980.
    EXPECT_FLOAT_EQ(e.GetExpValue(), (0.0f + 150.0f * 0.2f) * 2.2f * 30.0f);
}
