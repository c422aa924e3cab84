// Missile: the ".missile" keywords, clones and the effect-cache references, and flights on a
// loaded generated location through the registry's pass: a hit that damages a destroyable target,
// a wall that blocks, a missile passing through several targets, a launch that cannot fly, the end
// of the life time with and without the shooter's miss notice, a hit on an object that cannot take
// damage, and the saved state restored into a new missile that flies on to the same hit.
#include <gtest/gtest.h>

#include "ObjectsTestUtil.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/EffectsPort.h"
#include "core/engine/FrameTiming.h"
#include "core/text/Parcon.h"
#include "fx/EffectsSubsystem.h"
#include "fx/FxCache.h"
#include "fx/FxList.h"
#include "location/Location.h"
#include "objects/Missile.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "objects/StateKeys.h"
#include "objects/ToDestroy.h"
#include "scene/ActorsPort.h"
#include "scene/ModelLayer.h"
#include "tests/SkeletalTestUtil.h"
#include "tests/TestUtil.h"
#include "tests/core/script/HostTestUtil.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

namespace {

// Game paths relative to the temporary directory that SetUp makes current. The generators write
// the files there and the tests load them by the same names.
constexpr const char* kRange = "data\\locations\\range\\range.trn";
constexpr const char* kTargetFile = "data\\objects\\barrel.ToDestroy";
constexpr const char* kBoltFile = "data\\objects\\bolt.missile";
constexpr const char* kArcFile = "data\\objects\\arc.missile";
constexpr const char* kPierceFile = "data\\objects\\pierce.missile";
constexpr float kWallX = 0.0f;
// Level shots start and aim at this height, so the x distance alone decides when they hit.
constexpr float kFlightHeight = 4.0f;

// Each name is both a missile keyword and the base name of an effect file of its own. That lets
// the tests tell from a started effect's file which phase of the flight it belongs to.
const char* const kPhases[] = {"fxFire", "fxFly", "fxHit", "fxBlock", "fxMiss", "fxStop"};

// Must match the files SetUp writes and the names kept in the effects, because Started and
// PhasesFrom compare the whole string.
std::string PhaseFile(const std::string& phase) { return "data\\fx\\" + phase + ".fxlight"; }

// The actors' side: counts the miss notices.
class ShooterActors final : public ActorsPort {
public:
    // Kept as a pair of actor id and target id, in the order the notices come in.
    void AiAttacked(GameObject& actor, int target) override { notices.push_back({actor.id, target}); }
    std::vector<std::pair<int, int>> notices;
};

class MissileTest : public scripttest::ScriptFixture {
protected:
    // Builds a complete small location on disk and loads it. The ports are set before the location
    // is made, and the current directory is changed before anything is written, because the
    // generators write to ".".
    void SetUp() override
    {
        ScriptFixture::SetUp();
        ports::SetObjectsPort(&subsystem);
        ports::SetEffectsPort(&EffectsSubsystem());
        ports::SetActorsPort(&actors);
        cwd = std::make_unique<testutil::ScopedCwd>(dir.path());
        std::string error;
        // A failed ASSERT here skips the test's body, but TearDown still runs, so TearDown must
        // cope with members that were never filled.
        ASSERT_TRUE(WriteRange(&error)) << error;
        ASSERT_TRUE(WriteModels(&error)) << error;
        for (const char* phase : kPhases)
            testutil::WriteFile(dir.path() / ("data/fx/" + std::string(phase) + ".fxlight"),
                                "(color 1 1 1)\n(range 10)\n");
        subsystem.InitModelCache();
        location = std::make_unique<Location>();
        location->Load(kRange);
        // The tests need the registry and the effect list behind the location's general pointers.
        // A null cast ends the set-up here instead of crashing a test later.
        registry = dynamic_cast<ObjectRegistry*>(location->objects.get());
        ASSERT_NE(registry, nullptr);
        effects = dynamic_cast<FxList*>(location->effects.get());
        ASSERT_NE(effects, nullptr);
        // Seconds for each registry pass: a bolt with speed 200 moves 10 units in one. It is set
        // for every test, so a test may change it freely.
        actFrameTime = 0.05;
        shooter = AddShooter();
        ModelLayers().Add("data\\layers\\hit_en2.lay");
    }
    void TearDown() override
    {
        // Takes things down against the order of SetUp: the location goes first, while the model
        // cache and the ports its objects may use are still there, and the directory is left
        // before it is removed.
        ModelLayers().Clear();
        location.reset();
        subsystem.FreeModelCache();
        cwd.reset();
        ports::SetActorsPort(nullptr);
        ports::SetEffectsPort(nullptr);
        ports::SetObjectsPort(nullptr);
        ScriptFixture::TearDown();
    }

    // A 16 x 8 ground of 50-unit cells (x from -400 to 400) with a crate standing at x = 0, z = 150
    // as the wall; the lane at z = 0 is open.
    static bool WriteRange(std::string* error)
    {
        LocationDescription d;
        d.path = kRange;
        d.width = 16;
        d.height = 8;
        GeneratedTexture grass;
        grass.name = "data\\locations\\range\\grass";
        d.textures.push_back(grass);
        GeneratedObject crate;
        crate.model = "data\\locations\\range\\crate.mdl";
        crate.x = kWallX;
        crate.z = 150.0f;
        // Puts the crate's near side at x = -12 on the lane z = 150, where the wall test expects
        // the missile to stop.
        crate.scale = 12.0f;
        d.objects.push_back(crate);
        d.teleports.emplace_back(-350.0f, 0.0f, -150.0f);
        return WriteGeneratedLocation(d, ".", error);
    }

    // The barrel model with its destroyable target and three missiles made of it.
    static bool WriteModels(std::string* error)
    {
        GeneratedModel m = testutil::TwoBoneModel();
        m.scale = 6.0f;
        GeneratedTarget barrel;
        barrel.path = kTargetFile;
        barrel.hp = 100.0f;
        barrel.boundingRadius = 5.0f;
        m.targets.push_back(barrel);
        GeneratedMissile bolt;
        bolt.path = kBoltFile;
        // With both speeds equal the flight has one possible speed, so distances and pass counts
        // can be worked out in advance.
        bolt.speed = bolt.speedMax = 200.0f;
        bolt.lifeTime = 3.0f;
        bolt.radius = 1.0f;
        bolt.targetTypes = {"TO_DESTROY"};
        // Each phase gets its own file, the naming that the counting helpers rely on.
        for (const char* phase : kPhases) bolt.effects.emplace_back(phase, PhaseFile(phase));
        m.missiles.push_back(bolt);
        // Copied after the effects were added, so the arc and the pierce missile start the same
        // phase files as the bolt. They also share its life time of 3 s and its radius of 1.
        GeneratedMissile arc = bolt;
        arc.path = kArcFile;
        arc.skew = true;
        arc.speed = arc.speedMax = 1.0f;
        m.missiles.push_back(arc);
        GeneratedMissile pierce = bolt;
        pierce.path = kPierceFile;
        // The missile ends with its third hit; the bolt keeps the default of one.
        pierce.maxDamageCount = 3;
        pierce.targetTypes = {"TO_DESTROY", "OBJECT3D"};
        m.missiles.push_back(pierce);
        return WriteGeneratedModelBinary(m, ".", "data\\models\\barrel\\barrel.mdf", error);
    }

    // The registry owns the target, and the reference stays good while the target is registered.
    // Its health starts at 100, so the tests read the damage straight from hp.
    ToDestroy& AddTarget(float x, float z)
    {
        auto owned = std::make_unique<ToDestroy>();
        owned->SetLocation(location.get());
        owned->Load(kTargetFile, false);
        ToDestroy* target = owned.get();
        registry->Add(std::move(owned));
        target->SetPosition(Vector3(x, 0.0f, z));
        target->Update();
        return *target;
    }
    objtest::TestObject* AddShooter()
    {
        // Carries the actor bit in its type mask, so it stands for an actor without needing the
        // real class.
        auto owned = std::make_unique<objtest::TestObject>(Missile::kActorBit);
        objtest::TestObject* made = owned.get();
        registry->Add(std::move(owned));
        made->position = Vector3(-300.0f, 0.0f, 0.0f);
        return made;
    }
    // What a launcher does: clone the template, launch, register, fill in the shooter.
    Missile* Fire(const Missile& tmpl, const Vector3& from, const Vector3& aim, float damage, int targetId = 0)
    {
        std::unique_ptr<WorldObject> copy = tmpl.Clone();
        auto* missile = dynamic_cast<Missile*>(copy.get());
        if (!missile) return nullptr;
        // Released only after the cast worked; if the cast fails, the clone is still freed by its
        // first owner. The next line takes the object over at once.
        copy.release();
        std::unique_ptr<GameObject> owned(missile);
        missile->SetLocation(location.get());
        // Launch comes before registration, and a failed launch is registered too. The result is
        // kept so that a test can tell the two cases apart.
        launched = missile->Launch(from, aim, nullptr);
        registry->Add(std::move(owned));
        // A clone starts with no shooter, target or damage, so these are filled in for every shot.
        // Putting the shooter on the missile's list of damaged objects keeps it from being hit by
        // its own shot.
        missile->ownerId = shooter->id;
        missile->MarkDamaged(shooter->id);
        missile->damage = damage;
        missile->targetId = targetId;
        return missile;
    }
    // The template is never registered. It holds its own references to the cached effects, and
    // tests may change its fields before Fire clones it.
    std::unique_ptr<Missile> Template(const char* file)
    {
        auto missile = std::make_unique<Missile>();
        missile->SetLocation(location.get());
        missile->Load(file, false);
        return missile;
    }
    // Runs registry passes until the object has gone (at most frames): the passes run until it
    // marked itself to go, which takes it out of every lookup at once. lastAt keeps where it was
    // then (the next pass deletes it).
    int RunUntilGone(std::int32_t id, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            GameObject* o = registry->Find(id, true, 0);
            if (!o) return i;
            registry->UpdateAll(false);
            // o is still valid after the pass, because an object marked in one pass is deleted in
            // the next. A lookup by id would already fail here.
            o->GetPosition(lastAt);
        }
        return frames;
    }
    // The effects started from the phase's file, in list order.
    int Started(const char* phase) const
    {
        int n = 0;
        for (std::size_t i = 0; i < effects->Count(); ++i)
            if (effects->At(i)->fileName == PhaseFile(phase)) ++n;
        return n;
    }
    // The file phases of the effects started after the first `from` ones, in order.
    std::vector<std::string> PhasesFrom(std::size_t from) const
    {
        std::vector<std::string> out;
        for (std::size_t i = from; i < effects->Count(); ++i)
            for (const char* phase : kPhases)
                if (effects->At(i)->fileName == PhaseFile(phase)) out.push_back(phase);
        return out;
    }

    ObjectsSubsystem subsystem;
    ShooterActors actors;
    // Declared before cwd and location, so the directory outlives both.
    testutil::TempDir dir;
    std::unique_ptr<testutil::ScopedCwd> cwd;
    std::unique_ptr<Location> location;
    ObjectRegistry* registry = nullptr;
    FxList* effects = nullptr;
    objtest::TestObject* shooter = nullptr;
    bool launched = false;
    Vector3 lastAt;
};

// ---------------------------------------------------------------- definitions

TEST_F(MissileTest, DefinitionKeywords)
{
    struct Case {
        const char* text;
        float speed, speedMax, skewAngle, radius;
        bool skew;
        std::uint32_t targetType;
        int maxDamageCount;
        std::size_t hitEffects;
    };
    // clang-format off
    const Case cases[] = {
        {"(speed 50)", 50, 50, 25, 0, false, 0, 1, 0},
        {"(speed 50 80)", 50, 80, 25, 0, false, 0, 1, 0},
        {"(skew 1)", 100, 100, 25, 0, true, 0, 1, 0},
        {"(skew 1 40)", 100, 100, 40, 0, true, 0, 1, 0},
        {"(skew 0 (x))", 100, 100, 0, 0, false, 0, 1, 0},
        {"(targetType \"HERO\" \"enemy\")", 100, 100, 25, 0, false, 0x1400, 1, 0},
        {"(targetType \"NOBODY\" (HERO))", 100, 100, 25, 0, false, 0, 1, 0},
        {"(raduis 2.5)", 100, 100, 25, 2.5f, false, 0, 1, 0},
        {"(radius 2.5)", 100, 100, 25, 0, false, 0, 1, 0},
        {"(maxDamageCount 3)", 100, 100, 25, 0, false, 0, 3, 0},
        {"(fxHit \"data\\\\fx\\\\fxHit.fxlight\")\n(fxHit \"data\\\\fx\\\\missing.nokind\")\n"
         "(fxHit \"data\\\\fx\\\\fxHit.fxlight\")", 100, 100, 25, 0, false, 0, 1, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testutil::WriteFile(dir.path() / "data/objects/case.missile", c.text);
        // Lives for one round of the loop, so its effect references must be gone before the next
        // case and before the check after the loop.
        Missile m;
        ASSERT_TRUE(m.Load("data\\objects\\case.missile", false));
        EXPECT_EQ(m.speed, c.speed);
        EXPECT_EQ(m.speedMax, c.speedMax);
        EXPECT_EQ(m.skew, c.skew);
        EXPECT_EQ(m.skewAngle, c.skewAngle);
        EXPECT_EQ(m.radius, c.radius);
        EXPECT_EQ(m.targetType, c.targetType);
        EXPECT_EQ(m.maxDamageCount, c.maxDamageCount);
        EXPECT_EQ(m.fxHit.size(), c.hitEffects);
        // No case sets the life time, so the default of 10 must survive all of them.
        EXPECT_EQ(m.lifeTime, 10.0f);
    }
    // The last case holds the same file twice. The entry leaves the cache only if both references
    // were given back.
    EXPECT_EQ(fxCache.Find(PhaseFile("fxHit")), nullptr);
}

// Follows the reference count of one effect file: 1 for the template, 2 with a clone, 1 after the
// clone is gone, and no entry once the template has ended as well.
TEST_F(MissileTest, CloneCarriesTheDefinitionWithItsOwnReferences)
{
    const std::string hit = PhaseFile("fxHit");
    {
        std::unique_ptr<Missile> tmpl = Template(kBoltFile);
        ASSERT_NE(fxCache.Find(hit), nullptr);
        EXPECT_EQ(fxCache.Find(hit)->refCount, 1);
        // These belong to a single shot, not to the definition. They are given values here so that
        // the zeros in the clone show they were left behind.
        tmpl->ownerId = 7;
        tmpl->targetId = 8;
        tmpl->fightSkill = 3.0f;
        tmpl->energy = 0x00316E65u;
        tmpl->MarkDamaged(7);
        std::unique_ptr<WorldObject> copy = tmpl->Clone();
        auto* clone = dynamic_cast<Missile*>(copy.get());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(fxCache.Find(hit)->refCount, 2);
        EXPECT_EQ(clone->speed, 200.0f);
        EXPECT_EQ(clone->lifeTime, 3.0f);
        EXPECT_EQ(clone->radius, 1.0f);
        EXPECT_EQ(clone->targetType, tmpl->targetType);
        EXPECT_EQ(clone->fxStop, tmpl->fxStop);
        EXPECT_EQ(clone->ownerId, 0);
        EXPECT_EQ(clone->targetId, 0);
        EXPECT_EQ(clone->fightSkill, 0.0f);
        EXPECT_EQ(clone->energy, 0u);
        EXPECT_TRUE(clone->except.empty());
        EXPECT_EQ(clone->GetClassBit(), Missile::kClassBit);
        // A missile also carries the bit of its base class, so a check for OBJECT3D accepts it.
        EXPECT_NE(clone->typeMask & Object3D::kClassBit, 0u);
        // Destroys the clone, and with it the object that the clone pointer refers to.
        copy.reset();
        EXPECT_EQ(fxCache.Find(hit)->refCount, 1);
    }
    EXPECT_EQ(fxCache.Find(hit), nullptr);
}

TEST_F(MissileTest, ExceptListStaysSortedAndUnique)
{
    Missile m;
    // The repeated 2 and 5 must not be added again. MarkDamaged answers false for an id that is
    // already listed, as the 9 below shows.
    for (int id : {5, 2, 9, 2, 5}) m.MarkDamaged(id);
    EXPECT_EQ(m.except, (std::vector<std::int32_t>{2, 5, 9}));
    EXPECT_FALSE(m.MarkDamaged(9));
    EXPECT_TRUE(m.WasDamaged(5));
    EXPECT_FALSE(m.WasDamaged(6));
}

TEST_F(MissileTest, AMissileAnswersTheObject3DMethods)
{
    // This fixture does not register script methods in SetUp, so the test does it and clears them
    // again itself.
    scriptMethods.RegisterAll();
    Missile m;
    Object3D plain;
    // The very same method entry must come back, which shows that the missile uses the table of
    // Object3D and has no copy.
    EXPECT_EQ(m.FindScriptMethod("isType"), plain.FindScriptMethod("isType"));
    EXPECT_NE(m.FindScriptMethod("isType"), nullptr);
    scriptMethods.Clear();
}

// ---------------------------------------------------------------- flights

TEST_F(MissileTest, HitLeavesTheTargetDamagedAndEnds)
{
    ToDestroy& target = AddTarget(100.0f, 0.0f);
    std::unique_ptr<Missile> bolt = Template(kBoltFile);
    // Taken before the shot, so that PhasesFrom sees the effects of this flight alone.
    const std::size_t before = effects->Count();
    Missile* m = Fire(*bolt, Vector3(-200.0f, kFlightHeight, 0.0f), Vector3(100.0f, kFlightHeight, 0.0f), 25.0f);
    ASSERT_TRUE(launched);
    EXPECT_EQ(Started("fxFly"), 1);
    // Read now, because the missile will be deleted.
    const std::int32_t id = m->id;
    EXPECT_LT(RunUntilGone(id, 100), 100);
    EXPECT_EQ(target.hp, 75.0f);
    // It ends where it met the target's body: its collision radius and the missile's thickness.
    EXPECT_NEAR(lastAt.x, 100.0f - (5.0f * 0.7f + 1.0f), 0.01f);
    EXPECT_EQ(PhasesFrom(before), (std::vector<std::string>{"fxFly", "fxHit", "fxStop"}));
}

TEST_F(MissileTest, OfTwoTargetsCrossedInOneStepOnlyTheNearerIsHit)
{
    ToDestroy& nearer = AddTarget(50.0f, 0.0f);
    ToDestroy& farther = AddTarget(62.0f, 0.0f);
    std::unique_ptr<Missile> bolt = Template(kBoltFile);
    // Must be set before the first pass. With steps of 100 both contact points, 45.5 and 57.5, lie
    // in the step from 0 to 100, so the missile has to choose by distance and not by list order.
    actFrameTime = 0.5; // 100 units a step: the step from 0 to 100 crosses both
    Missile* m = Fire(*bolt, Vector3(-200.0f, kFlightHeight, 0.0f), Vector3(300.0f, kFlightHeight, 0.0f), 25.0f);
    EXPECT_LT(RunUntilGone(m->id, 20), 20);
    EXPECT_EQ(nearer.hp, 75.0f);
    EXPECT_EQ(farther.hp, 100.0f);
    EXPECT_NEAR(lastAt.x, 50.0f - 4.5f, 0.01f);
    EXPECT_EQ(Started("fxHit"), 1);
}

TEST_F(MissileTest, AHitThatDealsDamageLeavesTheLayerOfItsEnergyKind)
{
    constexpr std::uint32_t kEn2 = 0x00326E65u;
    // Two lanes 100 units apart: the first target can be hurt, the second refuses damage. The same
    // shot is fired down both.
    ToDestroy& hurt = AddTarget(100.0f, 0.0f);
    ToDestroy& shielded = AddTarget(100.0f, -100.0f);
    shielded.canGetDamage = false;
    std::unique_ptr<Missile> bolt = Template(kBoltFile);
    for (float z : {0.0f, -100.0f}) {
        Missile* m = Fire(*bolt, Vector3(-200.0f, kFlightHeight, z), Vector3(100.0f, kFlightHeight, z), 25.0f);
        // Set after the launch and before the first pass, in time for the hit. It is the kind for
        // which the layer registered in SetUp is expected.
        m->energy = kEn2;
        EXPECT_LT(RunUntilGone(m->id, 100), 100);
        // Checked right after the first flight: the second takes about 30 passes, and the layer
        // would be over after 12.
        if (z == 0.0f) {
            // The layer lasts 0.6 s from the hit: two passes have run since.
            const ModelLayerInstance* layer = hurt.FindLayer("hit_en2");
            ASSERT_NE(layer, nullptr);
            EXPECT_EQ(hurt.hp, 75.0f);
        }
    }
    // An object that takes nothing is still hit (its effects start) but gets no layer.
    EXPECT_EQ(shielded.FindLayer("hit_en2"), nullptr);
    EXPECT_EQ(shielded.hp, 100.0f);
    EXPECT_EQ(Started("fxHit"), 2);
}

// The crate stands on the straight line to the target, 188 units from the start, while the aim
// point is 300 away. The target must stay whole and no fxHit may start.
TEST_F(MissileTest, AWallInTheWayBlocksTheMissile)
{
    ToDestroy& target = AddTarget(100.0f, 150.0f);
    std::unique_ptr<Missile> bolt = Template(kBoltFile);
    const std::size_t before = effects->Count();
    Missile* m =
        Fire(*bolt, Vector3(-200.0f, kFlightHeight, 150.0f), Vector3(100.0f, kFlightHeight, 150.0f), 25.0f, target.id);
    ASSERT_TRUE(launched);
    EXPECT_LT(RunUntilGone(m->id, 100), 100);
    EXPECT_EQ(target.hp, 100.0f);
    // The crate's side facing the shot is 12 units short of its middle.
    EXPECT_NEAR(lastAt.x, kWallX - 12.0f, 0.5f);
    EXPECT_EQ(PhasesFrom(before), (std::vector<std::string>{"fxFly", "fxBlock", "fxStop"}));
    // The wall stood short of the aim point: the shooter's AI hears of it.
    EXPECT_EQ(actors.notices, (std::vector<std::pair<int, int>>{{shooter->id, target.id}}));
}

// The shot drops from y = 50 to -50 while x goes from -200 to -100, so it meets the ground
// halfway, at x = -150.
TEST_F(MissileTest, AShotIntoTheGroundIsBlockedThere)
{
    std::unique_ptr<Missile> bolt = Template(kBoltFile);
    const std::size_t before = effects->Count();
    Missile* m = Fire(*bolt, Vector3(-200.0f, 50.0f, -90.0f), Vector3(-100.0f, -50.0f, -90.0f), 10.0f);
    ASSERT_TRUE(launched);
    EXPECT_LT(RunUntilGone(m->id, 100), 100);
    EXPECT_NEAR(lastAt.y, 0.0f, 0.01f);
    EXPECT_NEAR(lastAt.x, -150.0f, 0.5f);
    EXPECT_EQ(PhasesFrom(before), (std::vector<std::string>{"fxFly", "fxBlock", "fxStop"}));
}

TEST_F(MissileTest, APiercingMissileHitsEachTargetOnceAndNeverItsShooter)
{
    ToDestroy& first = AddTarget(-100.0f, 0.0f);
    ToDestroy& second = AddTarget(0.0f, 0.0f);
    ToDestroy& third = AddTarget(100.0f, 0.0f);
    ToDestroy& fourth = AddTarget(200.0f, 0.0f);
    shooter->position = Vector3(-250.0f, kFlightHeight, 0.0f);
    std::unique_ptr<Missile> pierce = Template(kPierceFile);
    // The lane holds one target more than the missile's three hits. The first three lose 10 each,
    // which also shows that no target is struck twice while the missile passes through it, and the
    // fourth is not reached.
    Missile* m = Fire(*pierce, Vector3(-250.0f, kFlightHeight, 0.0f), Vector3(300.0f, kFlightHeight, 0.0f), 10.0f);
    ASSERT_TRUE(launched);
    EXPECT_LT(RunUntilGone(m->id, 100), 100);
    EXPECT_EQ(first.hp, 90.0f);
    EXPECT_EQ(second.hp, 90.0f);
    EXPECT_EQ(third.hp, 90.0f);
    EXPECT_EQ(fourth.hp, 100.0f);
    EXPECT_EQ(Started("fxHit"), 3);
    // Passing through a target does not end the flight, so the closing effect starts once and not
    // after each hit.
    EXPECT_EQ(Started("fxStop"), 1);
}

// A plain Object3D has no health to lose, yet it uses up one of the missile's two hits and starts
// its effect. The target behind it takes the second.
TEST_F(MissileTest, AnObjectThatCannotTakeDamageStillCountsAsHit)
{
    auto plain = std::make_unique<Object3D>();
    plain->SetLocation(location.get());
    // The same barrel file loaded into the base class gives a body of the same shape without the
    // destroyable part.
    plain->Load("data\\objects\\barrel.ToDestroy", false);
    Object3D* object = plain.get();
    registry->Add(std::move(plain));
    object->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
    object->Update();
    ToDestroy& behind = AddTarget(100.0f, 0.0f);
    std::unique_ptr<Missile> pierce = Template(kPierceFile);
    // Changed on the template, so the clone made by Fire carries it.
    pierce->maxDamageCount = 2;
    Missile* m = Fire(*pierce, Vector3(-200.0f, kFlightHeight, 0.0f), Vector3(300.0f, kFlightHeight, 0.0f), 10.0f);
    EXPECT_LT(RunUntilGone(m->id, 100), 100);
    EXPECT_EQ(behind.hp, 90.0f);
    EXPECT_EQ(Started("fxHit"), 2);
}

TEST_F(MissileTest, ALaunchThatCannotFlyEndsTheMissile)
{
    std::unique_ptr<Missile> arc = Template(kArcFile);
    const std::size_t before = effects->Count();
    // An arc toward a point straight above: no launch speed reaches it.
    Missile* m = Fire(*arc, Vector3(0.0f, kFlightHeight, 0.0f), Vector3(0.0f, 100.0f, 0.0f), 10.0f);
    EXPECT_FALSE(launched);
    // m may still be read, because no pass has run that would delete the marked missile.
    EXPECT_TRUE(m->remove);
    EXPECT_FALSE(m->IsFlying());
    EXPECT_EQ(PhasesFrom(before), (std::vector<std::string>{"fxStop"}));
    // The id is already out of the lookups although the object still exists, so the helper returns
    // before its first pass.
    EXPECT_EQ(RunUntilGone(m->id, 3), 0) << "gone at once";
}

TEST_F(MissileTest, AnArcedMissileLandsOnItsTarget)
{
    ToDestroy& target = AddTarget(100.0f, 0.0f);
    std::unique_ptr<Missile> arc = Template(kArcFile);
    Missile* m = Fire(*arc, Vector3(-100.0f, kFlightHeight, 0.0f), Vector3(100.0f, kFlightHeight, 0.0f), 30.0f);
    ASSERT_TRUE(launched);
    EXPECT_EQ(m->flight->kind, Trajectory::kBallistic);
    EXPECT_LT(RunUntilGone(m->id, 200), 200);
    // This is the check that counts: even a miss would end within the limit above, because the
    // life time runs out after about 60 passes.
    EXPECT_EQ(target.hp, 70.0f);
}

// In 0.5 s the bolt flies 100 units. The first aim point is 50 units away and has been passed by
// then, the second is 550 away and has not. Both end with fxMiss, but only the shot that fell
// short is reported to the shooter.
TEST_F(MissileTest, TheLifeTimeEndsAMissThatFliesPastItsAimPoint)
{
    struct Case {
        const char* name;
        Vector3 aim;
        float lifeTime;
        std::size_t notices;
    };
    const Case cases[] = {
        {"flies past the aim point: no notice", Vector3(-150.0f, kFlightHeight, -100.0f), 0.5f, 0},
        {"runs out short of the aim point: the shooter hears of it", Vector3(350.0f, kFlightHeight, -100.0f), 0.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through both cases, so the notices are emptied here and the effects
        // are counted from a new starting index.
        actors.notices.clear();
        std::unique_ptr<Missile> bolt = Template(kBoltFile);
        bolt->lifeTime = c.lifeTime;
        const std::size_t before = effects->Count();
        Missile* m = Fire(*bolt, Vector3(-200.0f, kFlightHeight, -100.0f), c.aim, 10.0f, 99);
        ASSERT_TRUE(launched);
        const std::int32_t id = m->id;
        // 0.5 s at 0.05 s a frame: about the tenth step reaches the life time and ends it.
        EXPECT_NEAR(RunUntilGone(id, 100), 10, 1);
        EXPECT_EQ(PhasesFrom(before), (std::vector<std::string>{"fxFly", "fxMiss", "fxStop"}));
        EXPECT_EQ(actors.notices.size(), c.notices);
    }
}

TEST_F(MissileTest, SavedStateFliesOnInANewMissile)
{
    ToDestroy& target = AddTarget(100.0f, 0.0f);
    std::unique_ptr<Missile> bolt = Template(kBoltFile);
    Missile* m =
        Fire(*bolt, Vector3(-200.0f, kFlightHeight, 0.0f), Vector3(100.0f, kFlightHeight, 0.0f), 25.0f, target.id);
    m->energy = 0x00336E65u;
    m->fightSkill = 4.0f;
    // Five passes bring the missile 50 units along, so the state is taken in mid-flight and not at
    // the launch.
    for (int i = 0; i < 5; ++i) registry->UpdateAll(false);
    ASSERT_NE(registry->Find(m->id, true, 0), nullptr);

    // Save the missile with the objects it links to; restore into new objects.
    std::vector<std::unique_ptr<GameObjectState>> records;
    // Not every class makes a record of its own, so a plain one stands in. The returned pointer
    // stays valid while the vector grows, because the vector moves the owners and not the records.
    auto saveOf = [&](GameObject& o) {
        std::unique_ptr<GameObjectState> r = o.CreateStateRecord();
        if (!r) r = std::make_unique<GameObjectState>();
        o.SaveState(*r);
        // The object's id names the record, and links between records are looked up by it.
        r->id = o.id;
        records.push_back(std::move(r));
        return records.back().get();
    };
    GameObjectState* missileRecord = saveOf(*m);
    saveOf(*shooter);
    saveOf(target);
    // Position and flight time are copied before the original is deleted below. Adding 0.5 rounds
    // the quotient to the nearest whole pass: 0.25 s gives 5.
    const Vector3 savedAt = m->position;
    const int flown = static_cast<int>(m->flight->elapsed / 0.05f + 0.5f);
    // The original has to be gone, otherwise it would hit the target as well and spoil the final
    // health check.
    m->remove = true;
    registry->UpdateAll(false);

    auto restored = std::make_unique<Missile>();
    Missile* again = restored.get();
    again->SetLocation(location.get());
    again->Load(kBoltFile, false);
    registry->Add(std::move(restored));
    missileRecord->object = again;
    // The shooter and the target are the same objects again, under their ids.
    records[1]->object = shooter;
    records[2]->object = &target;
    // The missile's own values are restored first; the links to other objects follow once all
    // records have their objects.
    again->RestoreState(*missileRecord);
    again->ResolveStateLinks(*missileRecord, records);
    EXPECT_EQ(again->position.x, savedAt.x);
    EXPECT_TRUE(again->IsFlying());
    EXPECT_EQ(again->damage, 25.0f);
    EXPECT_EQ(again->energy, 0x00336E65u);
    EXPECT_EQ(again->fightSkill, 4.0f);
    EXPECT_EQ(again->ownerId, shooter->id);
    EXPECT_EQ(again->targetId, target.id);
    EXPECT_TRUE(again->WasDamaged(shooter->id));
    // The flying effect is running again, once, although the new missile was never launched.
    EXPECT_EQ(again->flyingFx.size(), 1u);
    EXPECT_GT(flown, 0);
    EXPECT_LT(RunUntilGone(again->id, 100), 100);
    // 75 and not 50: the restored missile strikes once, with the damage it was saved with.
    EXPECT_EQ(target.hp, 75.0f);
}

TEST_F(MissileTest, WrittenStateRelinksByIdentityKeysAndDropsAGoneShooter)
{
    ToDestroy& target = AddTarget(100.0f, 0.0f);
    std::unique_ptr<Missile> bolt = Template(kBoltFile);
    Missile* m =
        Fire(*bolt, Vector3(-200.0f, kFlightHeight, 0.0f), Vector3(100.0f, kFlightHeight, 0.0f), 25.0f, target.id);
    // A value with a fraction, to show what the written form keeps: 35 comes back.
    m->fightSkill = 35.8f;
    for (int i = 0; i < 5; ++i) registry->UpdateAll(false);
    ASSERT_NE(registry->Find(m->id, true, 0), nullptr);

    // The state taken with serial keys, written and read back into fresh records; the shooter's
    // record is left out, as if the shooter had gone.
    std::vector<std::unique_ptr<GameObjectState>> records;
    {
        // The keys count up from 1 and hold inside this block, so saving and the checks on the
        // keys must both happen here.
        StateKeyScope keys;
        // The target is saved first, which gives it key 1 and fixes the positions in records: 0
        // for the target, 1 for the missile.
        for (GameObject* o : {static_cast<GameObject*>(&target), static_cast<GameObject*>(m)}) {
            std::unique_ptr<GameObjectState> taken = o->CreateStateRecord();
            o->SaveState(*taken);
            // Asked after SaveState, so the shooter named in the missile's record gets its key
            // before the missile does.
            taken->id = StateKeyOf(o);
            std::string lines;
            taken->Write(lines, 1);
            const std::string text = "(obj TAG\n" + lines + ")\n";
            Parcon parser;
            parser.ParseMemory(text.data(), text.size(), "state");
            std::unique_ptr<GameObjectState> read = o->CreateStateRecord();
            // The entry is the root's element 1, and the cursor begins at the entry's own element
            // 1, the tag, just behind "obj".
            read->Read(ParconCursor(parser.Root()->At(1), 1));
            records.push_back(std::move(read));
        }
        // Keys in the order asked: the target, then the shooter (asked by the missile's save),
        // then the missile itself.
        EXPECT_EQ(StateKeyOf(&target), 1);
        EXPECT_EQ(StateKeyOf(shooter), 2);
        EXPECT_EQ(StateKeyOf(m), 3);
    }
    // The link fields belong to the missile's own record type, so the cast also checks that
    // CreateStateRecord chose it.
    const auto* saved = dynamic_cast<MissileState*>(records[1].get());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->targetId, 1);
    EXPECT_EQ(saved->owner, 2);
    // The shooter was put on the list when the shot was fired, and is saved there by its key and
    // not by its id.
    EXPECT_EQ(saved->except, (std::vector<std::int64_t>{2}));
    EXPECT_FLOAT_EQ(saved->fightSkill, 35.0f);
    m->remove = true;
    registry->UpdateAll(false);

    auto restored = std::make_unique<Missile>();
    Missile* again = restored.get();
    again->SetLocation(location.get());
    again->Load(kBoltFile, false);
    registry->Add(std::move(restored));
    // No record carries key 2, so the links to the shooter find nothing: the owner becomes 0 and
    // the shooter drops off the list of damaged objects. The target is found through record 0 and
    // gets its live id back.
    records[0]->object = &target;
    records[1]->object = again;
    again->RestoreState(*records[1]);
    again->ResolveStateLinks(*records[1], records);
    EXPECT_EQ(again->targetId, target.id);
    EXPECT_EQ(again->ownerId, 0);
    EXPECT_FALSE(again->WasDamaged(shooter->id));
    EXPECT_FLOAT_EQ(again->fightSkill, 35.0f);
    ASSERT_EQ(again->flyingFx.size(), 1u);
    // The flying effect is held by the missile: it does not remove itself when it ends.
    ASSERT_NE(again->flyingFx[0].Get(), nullptr);
    EXPECT_FALSE(again->flyingFx[0].Get()->autoRemove);
}

} // namespace
