// Level scaling of a location's enemies: the bases against values worked out by hand from the
// hero's formulas (visited sums, progress, the rules' increase and experience curve), the records
// of a pass and the kept ones, and whole passes over a location's registry: enemies by their
// weapon's family and their definition's factors, two enemies of one definition alike, mines,
// enemies scaled already or hidden left alone, the registry's last slot, and a second pass.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actors/Enemy.h"
#include "actors/ItemVocabulary.h"
#include "actors/Mine.h"
#include "actors/TrapTestUtil.h"
#include "actors/Weapon.h"
#include "core/engine/GameFlowPort.h"
#include "game/LevelScaling.h"
#include "tools/actors/ActorGenerator.h"
#include "tools/models/ModelGenerator.h"

namespace {

// The rules the hero's formulas read, by name; the engine's defaults for the rest.
class ScalingRulesPort : public GameFlowPort {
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
        port_.values = std::move(values);
        ports::SetGameFlowPort(&port_);
    }
    ~ScopedRules() { ports::SetGameFlowPort(nullptr); }

private:
    ScalingRulesPort port_;
};

} // namespace

TEST(LevelScalingBases, AgainstTheHandComputedTable)
{
    // Level L = (1 + ln(1 + sum (q - 1) / e1) / ln q - 1) x (1 + A + (B - A) x progress) + 1; the
    // characteristics pointsOnLevel1 + round((L - 1) x pointsOnNewLevel / 4); with n the whole
    // level: hp (n + 4 end + 9) x 0.2, hit damage ((3 str + dex) x 0.06 + 1) x 2, energy damage
    // ((5 know + 2 dex) x 0.015 + 1) x 3.5, thrown damage ((str + 4 dex) x 0.015 + 1) x 3.5, the
    // fight skills (9 str + 6 dex), (9 know + 6 dex), (13 dex + 2 str) x (1 + (n - 1) 0.05) x 0.03.
    const std::map<std::string, float> defaults;
    const std::map<std::string, float> steep = {{"expLevel1", 1000.0f},      {"qExp", 1.5f},
                                                {"pointsOnNewLevel", 8.0f},  {"pointsOnLevel1.0", 10.0f},
                                                {"pointsOnLevel1.1", 20.0f}, {"pointsOnLevel1.2", 30.0f},
                                                {"pointsOnLevel1.3", 40.0f}};
    struct Case {
        const char* what;
        const std::map<std::string, float>* rules;
        EnemyScalingInput input; // sum, progress, A, B, energyDamIncr
        float level;
        std::int32_t characteristics[4];
        float hp, meleeDamage, meleeFight, energyDamage, energyFight, thrownDamage, thrownFight, energyFactor;
    };
    const Case cases[] = {
        // Nothing visited: level 1 whatever the progress and the increase.
        {"sum 0",
         &defaults,
         {0, 1.0f, 0.2f, 0.8f, 0.4f},
         1.0f,
         {15, 15, 15, 20},
         18.0f,
         9.2f,
         6.75f,
         9.0125f,
         6.75f,
         7.4375f,
         6.75f,
         1.4f},
        // Increase 0 at the start: the hero level reached with 3000 (2.439) itself; n = 2.
        {"sum 3000, start",
         &defaults,
         {3000, 0.0f, 0.0f, 0.5f, 0.4f},
         2.4390194f,
         {17, 17, 17, 22},
         19.8f,
         10.16f,
         8.0325f,
         9.7475f,
         8.0325f,
         7.9625f,
         8.0325f,
         1.0f},
        // The same sum at full progress: the increase 0.5 takes the level to 3.159; n = 3.
        {"sum 3000, full progress",
         &defaults,
         {3000, 1.0f, 0.0f, 0.5f, 0.4f},
         3.1585292f,
         {18, 18, 18, 23},
         20.8f,
         10.64f,
         8.91f,
         10.115f,
         8.91f,
         8.225f,
         8.91f,
         1.4f},
        // Two values: half way from 0.2 to 0.8 is the same 0.5.
        {"sum 3000, half way",
         &defaults,
         {3000, 0.5f, 0.2f, 0.8f, 0.4f},
         3.1585292f,
         {18, 18, 18, 23},
         20.8f,
         10.64f,
         8.91f,
         10.115f,
         8.91f,
         8.225f,
         8.91f,
         1.2f},
        // Another curve and other starting points: 1.550 reached, doubled by the increase 1.
        {"steep rules",
         &steep,
         {500, 0.25f, 1.0f, 1.0f, 2.0f},
         2.1006794f,
         {12, 22, 32, 42},
         35.8f,
         8.96f,
         7.56f,
         14.21f,
         13.23f,
         8.75f,
         9.765f,
         1.5f},
    };
    for (const Case& c : cases) {
        ScopedRules rules(*c.rules);
        const EnemyScalingBases b = ComputeEnemyScalingBases(c.input);
        EXPECT_NEAR(b.level, c.level, 1e-4f) << c.what;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(b.characteristics[i], c.characteristics[i]) << c.what << " " << i;
        EXPECT_NEAR(b.hp, c.hp, 1e-4f) << c.what;
        EXPECT_NEAR(b.meleeDamage, c.meleeDamage, 1e-4f) << c.what;
        EXPECT_NEAR(b.meleeFight, c.meleeFight, 1e-4f) << c.what;
        EXPECT_NEAR(b.energyDamage, c.energyDamage, 1e-4f) << c.what;
        EXPECT_NEAR(b.energyFight, c.energyFight, 1e-4f) << c.what;
        EXPECT_NEAR(b.thrownDamage, c.thrownDamage, 1e-4f) << c.what;
        EXPECT_NEAR(b.thrownFight, c.thrownFight, 1e-4f) << c.what;
        EXPECT_NEAR(b.energyFactor, c.energyFactor, 1e-6f) << c.what;
    }
}

namespace {

std::unique_ptr<EnemyProp> Prop(const char* file, bool once, float hp)
{
    auto p = std::make_unique<EnemyProp>();
    p->SetName(file);
    p->once = once;
    p->hp = hp;
    return p;
}

std::vector<std::string> KeptFiles(const EnemyScaling& s)
{
    std::vector<std::string> files;
    for (const auto& r : s.Kept()) files.push_back(r->file);
    return files;
}

} // namespace

TEST(EnemyPropLists, OnceRecordsAreKeptSortedAndTakenBackIntoLaterPasses)
{
    EnemyScaling s;
    s.AddPendingEnemyProp(Prop("data\\b.enemy", true, 10.0f));
    s.AddPendingEnemyProp(Prop("data\\A.enemy", true, 20.0f));
    s.AddPendingEnemyProp(Prop("data\\c.enemy", false, 30.0f));
    ASSERT_EQ(s.PendingCount(), 3);
    // A pending record is found whatever the case of the name.
    ASSERT_NE(s.FindEnemyProp("DATA\\C.ENEMY"), nullptr);
    EXPECT_FLOAT_EQ(s.FindEnemyProp("data\\c.enemy")->hp, 30.0f);
    // A record of a file already pending takes its place.
    s.AddPendingEnemyProp(Prop("data\\B.ENEMY", true, 11.0f));
    EXPECT_EQ(s.PendingCount(), 3);
    EXPECT_FLOAT_EQ(s.FindEnemyProp("data\\b.enemy")->hp, 11.0f);
    s.CommitEnemyProps();
    EXPECT_EQ(s.PendingCount(), 0);
    EXPECT_EQ(KeptFiles(s), (std::vector<std::string>{"data\\A.enemy", "data\\B.ENEMY"}));
    EXPECT_EQ(s.FindEnemyProp("data\\c.enemy"), nullptr); // not once: gone with its pass

    // The next pass takes the kept record back with a kind drawn again; a new record of the
    // same file does not replace the kept one, which stays kept with its values.
    EnemyProp* kept = s.FindEnemyProp("data\\a.enemy");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(s.PendingCount(), 1);
    EXPECT_GE(EnergyKindIndex(kept->energyType), 0);
    EXPECT_EQ(s.FindEnemyProp("data\\a.enemy"), kept); // once in the pass
    EXPECT_EQ(s.PendingCount(), 1);
    s.AddPendingEnemyProp(Prop("data\\a.enemy", true, 99.0f));
    s.CommitEnemyProps();
    ASSERT_EQ(s.Kept().size(), 2u);
    EXPECT_FLOAT_EQ(s.Kept()[0]->hp, 20.0f);
    // A pass dropped half way keeps what was kept.
    s.FindEnemyProp("data\\b.enemy");
    s.AddPendingEnemyProp(Prop("data\\d.enemy", true, 1.0f));
    s.ClearPendingEnemyProps();
    EXPECT_EQ(KeptFiles(s), (std::vector<std::string>{"data\\A.enemy", "data\\B.ENEMY"}));
    // A loaded game's record replaces the kept one, also while it is in a pass.
    s.FindEnemyProp("data\\b.enemy");
    s.Keep(Prop("data\\b.enemy", true, 5.0f));
    s.CommitEnemyProps();
    ASSERT_EQ(s.Kept().size(), 2u);
    EXPECT_FLOAT_EQ(s.Kept()[1]->hp, 5.0f);
    s.ClearEnemyProps();
    EXPECT_TRUE(s.Kept().empty());
    EXPECT_EQ(s.FindEnemyProp(nullptr), nullptr);
}

TEST(EnemyPropLists, CloneCopiesEveryField)
{
    EnemyProp p;
    p.SetName("data\\x.enemy");
    p.once = true;
    p.hp = 1.0f;
    p.damageMin = 2.0f;
    p.damageMax = 3.0f;
    p.fight = 4.0f;
    p.energyType = kEnergyEn3;
    p.energyDamageFactor = 1.5f;
    const std::unique_ptr<EnemyProp> c = p.Clone();
    EXPECT_EQ(c->file, "data\\x.enemy");
    EXPECT_TRUE(c->once);
    EXPECT_EQ(c->hp, 1.0f);
    EXPECT_EQ(c->damageMin, 2.0f);
    EXPECT_EQ(c->damageMax, 3.0f);
    EXPECT_EQ(c->fight, 4.0f);
    EXPECT_EQ(c->energyType, kEnergyEn3);
    EXPECT_EQ(c->energyDamageFactor, 1.5f);
    EnemyProp fresh;
    EXPECT_EQ(fresh.energyDamageFactor, 1.0f);
    EXPECT_EQ(fresh.energyType, 0u);
    fresh.SetName(nullptr);
    EXPECT_TRUE(fresh.file.empty());
}

namespace {

constexpr const char* kEnemyModel = "data\\models\\walker\\walker.mdf";

// A location of the trap fixture with enemy definitions: a walker model, a club (hit weapon), a
// gun (energy kind en2), a bow (fires the fixture's missile).
class ScalingPass : public traptest::TrapFixture {
protected:
    void SetUp() override
    {
        traptest::TrapFixture::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(WriteGeneratedModelBinary(ActorModel("walker", 0.25f, false), ".", kEnemyModel, &error)) << error;
        testutil::WriteFile(dir.path() / "data/weapons/club.weapon", "(codeName club)\n(damage 1 2)\n");
        testutil::WriteFile(dir.path() / "data/weapons/gun.weapon", "(codeName gun)\n(energyType en2)\n");
        testutil::WriteFile(dir.path() / "data/weapons/bow.weapon",
                            std::string("(codeName bow)\n(missile \"") + traptest::kMissileFile + "\")\n");
    }
    // An enemy definition of the rows after its model.
    void DefineEnemy(const std::string& file, const std::vector<std::string>& rows)
    {
        std::string text = std::string("(model \"") + kEnemyModel + "\")\n";
        for (const std::string& row : rows) text += row + "\n";
        std::string path = file;
        for (char& ch : path)
            if (ch == '\\') ch = '/';
        testutil::WriteFile(dir.path() / path, text);
    }
    Enemy* AddEnemy(const std::string& file)
    {
        Enemy* e = Make<Enemy>(file, traptest::CellCentre(1, 1));
        EXPECT_NE(e, nullptr) << file;
        return e;
    }
    // Equips the weapon file and fights with it (not the standard weapon).
    void Arm(Enemy& enemy, const char* weaponFile)
    {
        ObjectRegistry scratch(nullptr);
        std::unique_ptr<GameObject> made;
        CreateGameObject(scratch, weaponFile, "weapon", false, &made);
        ASSERT_NE(made, nullptr) << weaponFile;
        GameObject& w = *made;
        enemy.EquipItem(std::move(made));
        enemy.TakeWeapon(w);
    }
    static Weapon* WeaponOf(Enemy& e) { return dynamic_cast<Weapon*>(e.weapon); }
};

} // namespace

TEST_F(ScalingPass, EnemiesAndMinesGetTheValuesOfTheirFamilyAndFactors)
{
    // Sum 0: the level-1 bases of the table (hp 18; hit 9.2 / 6.75; energy 9.0125 / 6.75; thrown
    // 7.4375 / 6.75); progress 0.5 with energyDamIncr 0.4: the energy factor 1.2.
    DefineEnemy("data\\actors\\bare.enemy", {"(charFactors 2 3 0.5 0)"});
    DefineEnemy("data\\actors\\club.enemy",
                {"(charFactors 1 1 1 1)", "(standardWeapon \"data\\weapons\\club.weapon\")"});
    DefineEnemy("data\\actors\\gunner.enemy", {"(charFactors 1 2 2 1)"});
    DefineEnemy("data\\actors\\archer.enemy", {"(charFactors 0.5 1 4 1)"});
    Enemy* bare1 = AddEnemy("data\\actors\\bare.enemy");
    Enemy* bare2 = AddEnemy("data\\actors\\bare.enemy");
    Enemy* club = AddEnemy("data\\actors\\club.enemy");
    Enemy* gunner = AddEnemy("data\\actors\\gunner.enemy");
    Enemy* archer = AddEnemy("data\\actors\\archer.enemy");
    Enemy* scaled = AddEnemy("data\\actors\\club.enemy");
    Enemy* hidden = AddEnemy("data\\actors\\club.enemy");
    ASSERT_FALSE(HasFailure());
    Arm(*gunner, "data\\weapons\\gun.weapon");
    Arm(*archer, "data\\weapons\\bow.weapon");
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(club->weapon, club->standardWeapon.get());
    scaled->propertiesApplied = true;
    const float scaledHp = scaled->lifeMax;
    registry->Hide(hidden, nullptr);
    std::vector<DefinitionRow> mineRows = {{"hp", {"10"}}, {"damage", {"20", "40"}}, {"damageFactor", {"2"}}};
    Define("data\\objects\\m.mine", traptest::kTrapModel, mineRows);
    Mine* mine = Make<Mine>("data\\objects\\m.mine", traptest::CellCentre(4, 4));
    Mine* restoredMine = Make<Mine>("data\\objects\\m.mine", traptest::CellCentre(4, 1));
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(restoredMine, nullptr);
    restoredMine->damageRestored = true;

    EnemyScaling s;
    const std::int32_t value = s.ScaleLocationEnemies(location.get(), {0, 0.5f, 0.0f, 0.0f, 0.4f});

    struct Expect {
        Enemy* enemy;
        const char* what;
        float hp, fight, damageMin, damageMax;
    };
    const Expect expects[] = {
        // Unarmed: the middle of 9.2 x 0.5 x (0.75, 1.25) as its own damage; fight 6.75 x 2.
        {bare1, "bare", 54.0f, 13.5f, 4.6f, 4.6f},
        {bare2, "bare again", 54.0f, 13.5f, 4.6f, 4.6f},
        // The standard weapon counts as no family (hit bases) and keeps having no kind.
        {club, "club", 18.0f, 6.75f, 6.9f, 11.5f},
        // Energy bases times the factors, then the energy factor 1.2 on damage and fight.
        {gunner, "gunner", 36.0f, 8.1f, 9.0125f * 2 * 0.75f * 1.2f, 9.0125f * 2 * 1.25f * 1.2f},
        {archer, "archer", 18.0f, 3.375f, 7.4375f * 4 * 0.75f, 7.4375f * 4 * 1.25f},
    };
    std::int64_t expectedValue = 0;
    for (const Expect& e : expects) {
        EXPECT_TRUE(e.enemy->propertiesApplied) << e.what;
        EXPECT_NEAR(e.enemy->lifeMax, e.hp, 1e-4f) << e.what;
        EXPECT_NEAR(e.enemy->hp, e.hp, 1e-4f) << e.what; // a whole enemy stays whole
        EXPECT_NEAR(e.enemy->fightSkill, e.fight, 1e-4f) << e.what;
        if (Weapon* w = WeaponOf(*e.enemy)) {
            EXPECT_NEAR(w->damageMin, e.damageMin, 1e-4f) << e.what;
            EXPECT_NEAR(w->damageMax, e.damageMax, 1e-4f) << e.what;
        } else {
            EXPECT_NEAR(e.enemy->damageMin, e.damageMin, 1e-4f) << e.what;
            EXPECT_NEAR(e.enemy->damageMax, e.damageMax, 1e-4f) << e.what;
        }
        expectedValue += static_cast<std::int32_t>(e.enemy->GetExpValue());
    }
    EXPECT_EQ(value, expectedValue);
    EXPECT_GT(value, 0);
    EXPECT_EQ(WeaponOf(*club)->energyType, 0u);
    // The gun has a kind of the three and its enemy resists it at the rules' 75.
    Weapon* gun = WeaponOf(*gunner);
    const int kind = EnergyKindIndex(gun->energyType);
    ASSERT_GE(kind, 0);
    Item* gunItem = gun;
    EXPECT_EQ(gunItem->propertyIndex, itemprop::kResist1 + kind);
    EXPECT_FLOAT_EQ(gunItem->propertyValue, 75.0f);
    // Already scaled and hidden enemies are left alone.
    EXPECT_FLOAT_EQ(scaled->lifeMax, scaledHp);
    EXPECT_FALSE(hidden->propertiesApplied);
    // Mines: 9.2 x 2 x 2.5 = 46, times 0.65 and 1.35; a restored range stays.
    EXPECT_NEAR(mine->damageMin, 29.9f, 1e-4f);
    EXPECT_NEAR(mine->damageMax, 62.1f, 1e-4f);
    EXPECT_FLOAT_EQ(restoredMine->damageMin, 20.0f);
    EXPECT_FLOAT_EQ(restoredMine->damageMax, 40.0f);
    // Only the bare definition asked to be kept.
    ASSERT_EQ(s.Kept().size(), 1u);
    EXPECT_EQ(s.Kept()[0]->file, "data\\actors\\bare.enemy");
    EXPECT_EQ(s.PendingCount(), 0);
}

TEST_F(ScalingPass, ASecondPassScalesOnlyNewEnemiesAndKeptRecordsHoldTheirValues)
{
    DefineEnemy("data\\actors\\kept.enemy", {"(charFactors 1 1 1 0)"});
    DefineEnemy("data\\actors\\fresh.enemy", {"(charFactors 1 1 1 1)"});
    Enemy* kept1 = AddEnemy("data\\actors\\kept.enemy");
    Enemy* fresh1 = AddEnemy("data\\actors\\fresh.enemy");
    ASSERT_FALSE(HasFailure());
    EnemyScaling s;
    const std::int32_t first = s.ScaleLocationEnemies(location.get(), {0, 0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(first,
              static_cast<std::int32_t>(kept1->GetExpValue()) + static_cast<std::int32_t>(fresh1->GetExpValue()));
    EXPECT_NEAR(kept1->lifeMax, 18.0f, 1e-4f);

    // Again at a higher sum (3000 at full progress with the increase 0.5: hp base 20.8): the
    // enemies scaled before stay, and count nothing.
    EXPECT_EQ(s.ScaleLocationEnemies(location.get(), {3000, 1.0f, 0.0f, 0.5f, 0.0f}), 0);
    EXPECT_NEAR(kept1->lifeMax, 18.0f, 1e-4f);
    EXPECT_NEAR(fresh1->lifeMax, 18.0f, 1e-4f);
    // New enemies: the kept definition keeps the values of its first pass; the other one gets the
    // values of this level.
    Enemy* kept2 = AddEnemy("data\\actors\\kept.enemy");
    Enemy* fresh2 = AddEnemy("data\\actors\\fresh.enemy");
    ASSERT_FALSE(HasFailure());
    const std::int32_t third = s.ScaleLocationEnemies(location.get(), {3000, 1.0f, 0.0f, 0.5f, 0.0f});
    EXPECT_NEAR(kept2->lifeMax, 18.0f, 1e-4f);
    EXPECT_NEAR(kept2->fightSkill, 6.75f, 1e-4f);
    EXPECT_NEAR(fresh2->lifeMax, 20.8f, 1e-4f);
    EXPECT_NEAR(fresh2->fightSkill, 8.91f, 1e-4f);
    EXPECT_EQ(third,
              static_cast<std::int32_t>(kept2->GetExpValue()) + static_cast<std::int32_t>(fresh2->GetExpValue()));
    // A copy of a scaled enemy counts as not scaled and keeps its definition's once flag.
    std::unique_ptr<WorldObject> copy = kept1->Clone();
    auto* copied = dynamic_cast<Enemy*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_FALSE(copied->propertiesApplied);
    EXPECT_EQ(copied->once, kept1->once);
    // Nothing to scale in no location.
    EXPECT_EQ(s.ScaleLocationEnemies(nullptr, {0, 0.0f, 0.0f, 0.0f, 0.0f}), 0);
}

TEST_F(ScalingPass, AnEnemyInTheRegistrysLastSlotIsScaled)
{
    DefineEnemy("data\\actors\\last.enemy", {"(charFactors 1 1 1 1)"});
    // Every slot but the last filled: the enemy takes the last one.
    for (int i = 1; i < ObjectRegistry::kSlots; ++i) registry->Add(std::make_unique<ToDestroy>());
    Enemy* last = AddEnemy("data\\actors\\last.enemy");
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(registry->SlotObject(ObjectRegistry::kSlots - 1), last);
    EnemyScaling s;
    EXPECT_GT(s.ScaleLocationEnemies(location.get(), {0, 0.0f, 0.0f, 0.0f, 0.0f}), 0);
    EXPECT_TRUE(last->propertiesApplied);
    EXPECT_NEAR(last->lifeMax, 18.0f, 1e-4f);
}
