// Mine: its keywords, detection over the ground of its detect classes only, the explosion's
// linear falloff, the fast explosion of a destroyed mine, the missiles launched from their bones
// once, and the level scaling of its damage range, which a restored range is exempt from.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actors/Mine.h"
#include "core/text/Parcon.h"
#include "fx/FxCache.h"
#include "models/Cal3DModel.h"
#include "objects/Missile.h"
#include "objects/Object3D.h"
#include "tests/actors/TrapTestUtil.h"

namespace {

using traptest::CellCentre;

constexpr const char* kMineFile = "data\\objects\\mine.mine";

// Spawns mines at one fixed point, steps them by hand and collects what they launch. The registry
// holds the mines, so a pointer to one is good only until a registry pass deletes it.
class MineTest : public traptest::TrapFixture {
protected:
    // A mine of the rows at the centre of the ground, with the trap model unless told otherwise.
    Mine* AddMine(const std::vector<DefinitionRow>& rows, const char* model = traptest::kTrapModel,
                  const char* file = kMineFile)
    {
        Define(file, model, rows);
        return Make<Mine>(file, Centre());
    }
    static Vector3 Centre() { return CellCentre(3, 3) - Vector3(25, 0, 25); }
    // Runs updates (the mine animates in its update once set off) for the seconds.
    static void RunFrames(Mine& mine, float seconds)
    {
        // Update takes no time, so the count of seconds holds only while the frame time the mine
        // sees is 0.05 too. The loop stops once remove is set and leaves the deleting to the
        // registry, so the reference stays valid.
        for (float t = 0.0f; t < seconds && !mine.remove; t += 0.05f) mine.Update();
    }
    // The missiles in the registry, by id from 1.
    std::vector<Missile*> Missiles() const
    {
        std::vector<Missile*> out;
        // Ids 200 and up are not looked at. The ascending order lets the launch test tell the
        // first missile from the second by index.
        for (std::int32_t id = 1; id < 200; ++id)
            if (auto* m = dynamic_cast<Missile*>(registry->Find(id, true, Missile::kClassBit))) out.push_back(m);
        return out;
    }
};

// No hearDist or attackRange row, so the defaults of 45 and 50 apply. The 10 hp are used up by
// blows of 4 and 6, and the damage of 20 to 40 gives the blast and missile numbers below.
std::vector<DefinitionRow> BlastRows(const char* detect, const char* target)
{
    return {{"hp", {"10"}},
            {"detectType", {detect}},
            {"targetType", {target}},
            {"damage", {"20", "40"}},
            {"fxExplode", {"data\\fx\\mine_explode.fxlight", "3"}},
            {"fxDamage", {"data\\fx\\mine_damage.fxlight"}}};
}

} // namespace

TEST_F(MineTest, DefinitionKeywords)
{
    struct Case {
        std::vector<DefinitionRow> rows;
        float hear, range, misRange, min, max;
        std::uint32_t detect, target;
        bool removeOnExplode;
    } cases[] = {
        {{}, 45, 50, 120, 0, 0, 0, 0, false},
        // "updateTime" no longer overwrites the missiles' range, before or after it.
        {{{"attackMisRange", {"90"}}, {"updateTime", {"0.25"}}, {"damage", {"7"}}}, 45, 50, 90, 7, 7, 0, 0, false},
        {{{"updateTime", {"3"}}, {"hearDist", {"30"}}, {"damage", {"5", "(1)"}}, {"removeOnExplode", {"2"}}},
         30,
         50,
         120,
         5,
         0,
         0,
         0,
         true},
        {{{"detectType", {"hero", "(x)", "ENEMY"}},
          {"targetType", {"ACTOR"}},
          {"targetType", {"TO_DESTROY"}},
          {"attackRange", {"70"}},
          {"damage", {"3", "9"}}},
         45,
         70,
         120,
         3,
         9,
         0x1000 | 0x400,
         0x20,
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = "data\\objects\\k" + std::to_string(n++) + ".mine";
        Define(file, "", c.rows);
        Mine mine;
        mine.Load(file.c_str(), false);
        EXPECT_EQ(mine.hearDist, c.hear) << file;
        EXPECT_EQ(mine.attackRange, c.range) << file;
        EXPECT_EQ(mine.attackMisRange, c.misRange) << file;
        // One number sets both ends (7 gives 7 and 7). In "5 (1)" the second value is a list and
        // is not taken, which leaves a maximum of 0 below the minimum of 5.
        EXPECT_EQ(mine.damageMin, c.min) << file;
        EXPECT_EQ(mine.damageMax, c.max) << file;
        // Names within a row are joined in either letter case: hero and ENEMY give 0x1000 | 0x400,
        // and the list between them is passed over. A second targetType row does not add to the
        // first, so one bit remains.
        EXPECT_EQ(mine.detectType, c.detect) << file;
        EXPECT_EQ(mine.targetType, c.target) << file;
        EXPECT_EQ(mine.removeOnExplode, c.removeOnExplode) << file;
        // The bounds hold even for the row "updateTime 3", so that keyword does not set the
        // period. The upper bound is why 0.65 seconds are enough for a detection step in the next
        // test.
        EXPECT_GE(mine.detectPeriod, 0.4f);
        EXPECT_LE(mine.detectPeriod, 0.6f);
        EXPECT_EQ(mine.state, Mine::kArmed);
    }
    // Effect entries: a height, a bone, nothing; a file of no effect leaves an empty entry.
    Define("data\\objects\\fx.mine", "",
           {{"fxExplode", {"data\\fx\\mine_explode.fxlight", "2.5"}},
            {"fxExplode", {"data\\fx\\mine_explode.fxlight", "trap_1"}},
            {"fxExplode", {"data\\fx\\missing.nokind", "1"}},
            {"fxDamage", {"data\\fx\\mine_damage.fxlight"}}});
    const std::string explode = traptest::EffectFile("mine_explode");
    {
        // The block ends the lives of the mine and its clone, so that the cache can be checked
        // afterwards for references they failed to give back.
        Mine mine;
        mine.Load("data\\objects\\fx.mine", false);
        ASSERT_EQ(mine.fxExplode.size(), 3u);
        EXPECT_EQ(mine.fxExplode[0]->height, 2.5f);
        EXPECT_FALSE(mine.fxExplode[0]->bone.has_value());
        EXPECT_EQ(mine.fxExplode[1]->bone, std::optional<std::string>("trap_1"));
        EXPECT_TRUE(mine.fxExplode[2]->file.empty());
        ASSERT_EQ(mine.fxDamage.size(), 1u);
        EXPECT_EQ(mine.fxDamage[0]->height, 0.0f);
        // Two fxExplode entries name this effect, hence 2 references. The clone takes 2 of its
        // own, which makes 4, and the cache drops the entry when the last one is returned.
        EXPECT_EQ(fxCache.Find(explode)->refCount, 2);
        auto copy = mine.Clone();
        EXPECT_EQ(fxCache.Find(explode)->refCount, 4);
    }
    EXPECT_EQ(fxCache.Find(explode), nullptr);
    // A missing required value is the reader's error; the mine keeps what it read before.
    Define("data\\objects\\bad.mine", "", {{"hearDist", {"10"}}, {"updateTime", {}}});
    Mine bad;
    EXPECT_ANY_THROW(bad.Load("data\\objects\\bad.mine", false));
    // 10 and not the default 45: rows take effect one by one as they are read, and the throw does
    // not undo them.
    EXPECT_EQ(bad.hearDist, 10.0f);
}

TEST_F(MineTest, DetectsOnlyItsClassesWithinHearingDistanceOverTheGround)
{
    struct Case {
        const char* detect;
        bool destroyable; // a ToDestroy (TO_DESTROY) or a plain Object3D (OBJECT3D)
        // With the default hearing distance, 44 sets the mine off and 45 no longer does. An
        // intruder 44 away and 80 up is about 91 away in space yet still counts, because height is
        // ignored.
        float distance, height;
        bool setOff;
    } cases[] = {
        {"TO_DESTROY", true, 44.0f, 0.0f, true},  {"TO_DESTROY", true, 44.0f, 80.0f, true},
        {"TO_DESTROY", true, 45.0f, 0.0f, false}, {"TO_DESTROY", false, 10.0f, 0.0f, false},
        {"OBJECT3D", false, 10.0f, 0.0f, true},   {"HERO", true, 5.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        Mine* mine = AddMine(BlastRows(c.detect, "HERO"));
        ASSERT_NE(mine, nullptr);
        // 0.6 and 0.8 are the sides of a right triangle with hypotenuse 1, so the distance over
        // the ground is exactly the case's: 44 becomes 26.4 and 35.2.
        const Vector3 at = Centre() + Vector3(c.distance * 0.6f, c.height, c.distance * 0.8f);
        GameObject* intruder = nullptr;
        if (c.destroyable) {
            intruder = Target(at);
        } else {
            auto owned = std::make_unique<Object3D>();
            Object3D* o = owned.get();
            registry->Add(std::move(owned));
            o->SetPosition(at);
            o->Update();
            intruder = o;
        }
        RunFrames(*mine, 0.65f); // at least one detection step
        EXPECT_EQ(mine->state != Mine::kArmed, c.setOff) << c.detect << " " << c.distance << " " << c.height;
        // Ids start at 1, so 0 can stand for no trigger.
        EXPECT_EQ(mine->triggerId, c.setOff ? intruder->id : 0);
        // The next case puts its mine on the same spot. A ToDestroy left at 44 would set off the
        // mine of the 45 case.
        registry->Remove(mine, true);
        registry->Remove(intruder, true);
        registry->UpdateAll(false);
    }
}

TEST_F(MineTest, TheBlastFallsOffLinearlyWithTheDistanceOverTheGround)
{
    struct Case {
        // The damage is 40 * (1 - distance / 50): 32 at 10, 20 at 25, 0.8 at 49 and nothing from
        // 50 on. It starts from the maximum and may fall below the minimum of 20.
        float distance, height, damage;
    } cases[] = {
        {0.0f, 0.0f, 40.0f}, {10.0f, 0.0f, 32.0f}, {25.0f, 0.0f, 20.0f}, {25.0f, 30.0f, 20.0f},
        {40.0f, 0.0f, 8.0f}, {49.0f, 0.0f, 0.8f},  {50.0f, 0.0f, 0.0f},  {60.0f, 0.0f, 0.0f},
    };
    std::vector<DefinitionRow> rows = BlastRows("HERO", "TO_DESTROY");
    rows.push_back({"fxExplode", {"data\\fx\\mine_fire.fxlight", "trap_1"}});
    Mine* mine = AddMine(rows);
    ASSERT_NE(mine, nullptr);
    const std::int32_t mineId = mine->id;
    std::vector<ToDestroy*> targets;
    int k = 0;
    for (const Case& c : cases) {
        // Spread round the mine so that no two stand together.
        const float a = 0.7f * static_cast<float>(k++);
        // Eight steps of 0.7 radians end at 4.9, short of a full turn, so no direction comes
        // twice. The order follows the cases, which the check by index below needs.
        targets.push_back(Target(Centre() + Vector3(c.distance * std::cos(a), c.height, c.distance * std::sin(a))));
    }
    EXPECT_TRUE(mine->Attack());
    EXPECT_EQ(mine->state, Mine::kAttacking);
    EXPECT_FALSE(mine->Attack());
    RunFrames(*mine, 0.9f);
    EXPECT_EQ(mine->state, Mine::kAttacking); // "attack" runs its second
    // The damage comes with the explosion and not with Attack, so even the target standing on the
    // mine is still whole.
    EXPECT_EQ(targets[0]->hp, 1000.0f);
    RunFrames(*mine, 0.3f);
    EXPECT_EQ(mine->state, 0x100);
    for (std::size_t i = 0; i < targets.size(); ++i)
        EXPECT_NEAR(1000.0f - targets[i]->hp, cases[i].damage, 1e-3f) << cases[i].distance;
    EXPECT_EQ(Started("mine_explode"), 1);
    EXPECT_EQ(Started("mine_damage"), 0);
    // The explosion effects: one raised by its height on every axis, one at its bone.
    Vector3 boneAt, boneAlong;
    // Read after the explosion, so the comparison needs a bone that has not moved since the effect
    // was placed.
    mine->model->GetBoneWorld(mine->model->FindBone("trap_1"), boneAt, boneAlong);
    for (std::size_t i = 0; i < effects->Count(); ++i) {
        const Vector3 at = effects->At(i)->GetPosition();
        const Vector3 want = effects->At(i)->fileName == traptest::EffectFile("mine_fire")
                                 ? boneAt
                                 : mine->position + Vector3(3.0f, 3.0f, 3.0f);
        EXPECT_NEAR(at.x, want.x, 1e-3f) << effects->At(i)->fileName;
        EXPECT_NEAR(at.y, want.y, 1e-3f) << effects->At(i)->fileName;
        EXPECT_NEAR(at.z, want.z, 1e-3f) << effects->At(i)->fileName;
    }
    EXPECT_EQ(Started("mine_fire"), 1);
    // A mine explodes once.
    mine->Die();
    EXPECT_EQ(mine->TakeDamage(50.0f), 0.0f);
    EXPECT_EQ(Started("mine_explode"), 1);
    EXPECT_NEAR(1000.0f - targets[0]->hp, 40.0f, 1e-3f);
    EXPECT_EQ(registry->Find(mineId, true, 0), mine); // no removeOnExplode
}

TEST_F(MineTest, ADestroyedMineExplodesFastOrAtOnce)
{
    struct Case {
        const char* model;
        bool setOffFirst;
        // The state straight after the destroying blow, before any update has run.
        std::int32_t stateAfterBlow;
        int damageFx;
    } cases[] = {
        {traptest::kTrapModel, false, Mine::kAttackingFast, 0}, // plays "attack_fast", then explodes
        {traptest::kQuickTrapModel, false, 0x100, 0},           // no "attack_fast": at once
        {traptest::kTrapModel, true, 0x100, 1},                 // already set off: damage effects
    };
    for (const Case& c : cases) {
        std::vector<DefinitionRow> rows = BlastRows("HERO", "TO_DESTROY");
        rows.push_back({"removeOnExplode", {"1"}});
        Mine* mine = AddMine(rows, c.model);
        ASSERT_NE(mine, nullptr);
        // Half the range away, so each of the three ways to explode must deal 40 * (1 - 25 / 50) =
        // 20.
        ToDestroy* target = Target(Centre() + Vector3(25, 0, 0));
        // The count runs on over the cases, so each one compares with what had been started before
        // it.
        const int damageFx = Started("mine_damage");
        if (c.setOffFirst) mine->Attack();
        // A blow that leaves life only plays "hit"; the attacker becomes the trigger.
        EXPECT_EQ(mine->TakeDamage(4.0f, nullptr, target), 4.0f);
        EXPECT_EQ(mine->triggerId, target->id);
        EXPECT_STREQ(mine->model->CurrentAnimation(0)->name.c_str(), "hit");
        // 10 hp less the 4 of the first blow leaves 6, so this blow just destroys the mine.
        mine->TakeDamage(6.0f);
        EXPECT_EQ(mine->state, c.stateAfterBlow) << c.model;
        EXPECT_EQ(Started("mine_damage") - damageFx, c.damageFx) << c.model;
        RunFrames(*mine, 1.2f);
        EXPECT_EQ(mine->state, 0x100);
        EXPECT_NEAR(1000.0f - target->hp, 20.0f, 1e-3f) << c.model;
        // removeOnExplode: gone at the registry's next pass, whatever timeRemoveAfterDie says.
        EXPECT_TRUE(mine->remove);
        // Kept before the pass that deletes the mine, as its pointer may not be read afterwards.
        const std::int32_t id = mine->id;
        registry->UpdateAll(false);
        EXPECT_EQ(registry->Find(id, true, 0), nullptr);
        registry->Remove(target, true);
        registry->UpdateAll(false);
    }
}

TEST_F(MineTest, MissilesLeaveFromTheirBonesOnceAndNeverHitTheMine)
{
    std::vector<DefinitionRow> rows = BlastRows("HERO", "ENEMY");
    rows.push_back({"missile", {traptest::kMissileFile, "trap_1"}});
    rows.push_back({"missile", {traptest::kMissileFile, "no_such_bone", "ignored"}});
    rows.push_back({"missile", {"data\\missiles\\missing.missile", "trap_1"}});
    rows.push_back({"attackMisRange", {"100"}});
    rows.push_back({"charge", {traptest::kQuickTrapModel, "trap_1", "quick_0"}});
    Mine* mine = AddMine(rows);
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(mine->missiles.size(), 2u); // the missing file makes none
    EXPECT_TRUE(mine->ChargeShown());
    // Nothing sets this mine off; the number is set by hand so that it can be found again as each
    // missile's fallback attacker.
    mine->triggerId = 77;
    Vector3 boneAt, boneAlong;
    // Read before Die, which launches within the call: no update runs between it and the checks.
    mine->model->GetBoneWorld(mine->model->FindBone("trap_1"), boneAt, boneAlong);
    mine->Die();
    EXPECT_TRUE(mine->missiles.empty());
    EXPECT_FALSE(mine->ChargeShown());
    const std::vector<Missile*> launched = Missiles();
    ASSERT_EQ(launched.size(), 2u);
    for (Missile* m : launched) {
        EXPECT_EQ(m->ownerId, mine->id);
        EXPECT_EQ(m->fallbackAttackerId, 77);
        // The mine is entered as already hit, which keeps a missile that starts inside it from
        // damaging it.
        EXPECT_TRUE(m->WasDamaged(mine->id));
        EXPECT_NE(m->targetType & 0x400u, 0u);
        // Missiles draw from the mine's range times 0.4, so from 8 to 16; the small margin allows
        // for float rounding.
        EXPECT_GE(m->damage, 20.0f * 0.4f - 1e-4f);
        EXPECT_LE(m->damage, 40.0f * 0.4f + 1e-4f);
        EXPECT_TRUE(m->IsFlying());
    }
    // The first leaves from its bone; the one whose bone the model lacks from the mine itself.
    const Vector3 first = launched[0]->flight ? launched[0]->flight->start : Vector3();
    const Vector3 second = launched[1]->flight ? launched[1]->flight->start : Vector3();
    EXPECT_NEAR(first.x, boneAt.x, 1e-3f);
    EXPECT_NEAR(first.y, boneAt.y, 1e-3f);
    EXPECT_NEAR(first.z, boneAt.z, 1e-3f);
    EXPECT_NEAR(second.x, mine->position.x, 1e-3f);
    EXPECT_NEAR(second.y, mine->position.y, 1e-3f);
    EXPECT_NEAR(second.z, mine->position.z, 1e-3f);
    EXPECT_EQ(Started("mine_fire"), 2);
    // Dying again launches nothing more.
    mine->Die();
    mine->Explode();
    EXPECT_EQ(Missiles().size(), 2u);
}

TEST_F(MineTest, LevelScalingSetsTheRangeUnlessItWasRestored)
{
    struct Case {
        float factor, level, min, max;
    } cases[] = {{1.0f, 4.0f, 6.5f, 13.5f}, {2.0f, 1.0f, 3.25f, 6.75f}, {0.5f, 0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        // The results fit 1.625 and 3.375 per unit of factor times level: 1 * 4 gives 6.5 and
        // 13.5, 2 * 1 gives 3.25 and 6.75, and level 0 gives nothing.
        const MineDamageRange r = ScaledMineDamage(c.factor, c.level);
        EXPECT_NEAR(r.min, c.min, 1e-5f) << c.factor << " " << c.level;
        EXPECT_NEAR(r.max, c.max, 1e-5f) << c.factor << " " << c.level;
    }
    std::vector<DefinitionRow> rows = BlastRows("HERO", "HERO");
    rows.push_back({"damageFactor", {"2"}});
    Mine* fresh = AddMine(rows);
    ASSERT_NE(fresh, nullptr);
    // Scaling replaces the range of the file and does not multiply it: 20 to 40 becomes 3.25 to
    // 6.75.
    EXPECT_TRUE(ports::Actors().ScaleMineDamage(*fresh, 1.0f));
    EXPECT_NEAR(fresh->damageMin, 3.25f, 1e-5f);
    EXPECT_NEAR(fresh->damageMax, 6.75f, 1e-5f);

    // Saved with its range and its charge hidden, restored into a new mine.
    fresh->damageMin = 11.0f;
    fresh->damageMax = 12.0f;
    auto record = fresh->CreateStateRecord();
    fresh->SaveState(*record);
    Mine* restored = AddMine(rows, traptest::kTrapModel, "data\\objects\\other.mine");
    restored->RestoreState(*record);
    EXPECT_TRUE(restored->damageRestored);
    // With its factor of 2, level 3 would have given 9.75 to 20.25. The false return tells the
    // caller that nothing was changed.
    EXPECT_FALSE(ports::Actors().ScaleMineDamage(*restored, 3.0f));
    EXPECT_EQ(restored->damageMin, 11.0f);
    EXPECT_EQ(restored->damageMax, 12.0f);
    // Not a mine: nothing.
    ToDestroy* other = Target(CellCentre(0, 0));
    EXPECT_FALSE(ports::Actors().ScaleMineDamage(*other, 3.0f));
}
