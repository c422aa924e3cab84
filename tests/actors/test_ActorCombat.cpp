// Actor combat on a generated location: the damage of a blow through resistance and armour, the
// melee height reach and ranged weapons ignoring height, volleys sharing the damage with the skill
// falling per shot, parry and AttackerPrevails against a fixed random table, fight skill 0 and
// noGetHit, the energy a weapon needs (and the player's low-energy hook), a parried blow that does
// nothing and does not wear the armour, armour wear shared by weight (none without a piece of the
// three kinds), aim keys, a weapon that breaks (put away, the standard weapon drawn next frame), a
// missile that hits its target but never its shooter, death once, and the developer switches.
#include <gtest/gtest.h>

#include "ActorTestFixture.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "actors/Actor.h"
#include "actors/ActorAi.h"
#include "actors/ActorsSubsystem.h"
#include "actors/Armour.h"
#include "actors/Item.h"
#include "actors/ItemVocabulary.h"
#include "actors/Weapon.h"
#include "core/engine/EffectsPort.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameFlowPort.h"
#include "core/math/Random.h"
#include "fx/EffectsSubsystem.h"
#include "location/AreaPosition.h"
#include "location/Location.h"
#include "models/AnimEvent.h"
#include "objects/Missile.h"
#include "objects/Object3DPose.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "scene/ActorsPort.h"
#include "tests/core/script/HostTestUtil.h"
#include "tests/objects/LocationTestUtil.h"

namespace {

// One generated model serves the actors and the weapon items alike, since WriteWeapon names this
// same path in each weapon file.
constexpr const char* kFighterModel = "data\\models\\fighter\\fighter.mdf";
constexpr const char* kBolt = "data\\missiles\\bolt.missile";
// Differs from the bolt in its path and its zero speed, so a test that swaps one for the other
// changes nothing but whether the missile can fly.
constexpr const char* kDud = "data\\missiles\\dud.missile";

// A target that keeps the skill and amount of every blow it is offered.
class RecordingActor : public Actor {
public:
    // The blow is recorded before the base class decides on parry, resistance and armour, so
    // offered counts blows that arrived, not blows that hurt. The return value is that of the base
    // class, so callers see the normal result.
    float TakeDamage(float amount, const Vector3* from, GameObject* attacker, std::uint32_t energyKind,
                     float attackerSkill, bool noParry) override
    {
        offered.push_back(amount);
        skills.push_back(attackerSkill);
        return Actor::TakeDamage(amount, from, attacker, energyKind, attackerSkill, noParry);
    }
    // Records the kill and does not call the base class, unlike the other two overrides.
    void OnVictimKilled(Actor* victim) override { victims.push_back(victim); }
    // Keeps the kind of the event and then passes it on, so the actor still reacts as usual.
    bool OnAnimEvent(int kind, const AnimEvent& event) override
    {
        events.push_back(kind);
        return Actor::OnAnimEvent(kind, event);
    }
    std::vector<float> offered, skills;
    std::vector<Actor*> victims;
    std::vector<int> events;
};

// Stands in for the game flow: a switch is on while its name is in the set, and an empty set means
// all are off. Tests can change the set at any moment between two calls.
class CheatFlow final : public GameFlowPort {
public:
    bool CheatOn(const char* name) override { return on.count(name) != 0; }
    std::set<std::string> on;
};

// The random table holding the values given, in order, for the scope of a test.
class ScopedRandomTable {
public:
    // The floats are copied as raw bytes, four to a value, into the one global randomTable.
    // Instances must therefore not overlap: the one that ends first frees the table the other
    // still counts on, which is why the tests put each in a block or loop body of its own.
    explicit ScopedRandomTable(const std::vector<float>& values)
    {
        std::vector<unsigned char> bytes(values.size() * 4);
        std::memcpy(bytes.data(), values.data(), bytes.size());
        randomTable.LoadFromBytes(bytes.data(), bytes.size(), 0.0f);
    }
    ~ScopedRandomTable() { randomTable.Free(); }
};

class ActorCombatTest : public actortest::ActorLocationFixture {
protected:
    // Set in the constructor because gtest runs it before SetUp, so both values are in place when
    // the base fixture's SetUp runs.
    ActorCombatTest()
    {
        flowPort = &flow;
        withEffects = true;
    }
    void SetUp() override
    {
        ActorLocationFixture::SetUp();
        // A failed ASSERT in the base SetUp leaves that function but not this one, so without this
        // check the code would go on to write files into a game that may not exist.
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(WriteFighterModel(&error)) << error;
        // Minimum and maximum damage are equal, so a full blow of the fist is exactly 10 and the
        // tests can compare hit points without fixing the random table.
        WriteWeapon("fist", "(itemType WEAPON_HIT)\n(attackRange 30)\n(attackRangeMax 40)\n(bestAttackDist 20)\n"
                            "(damageMin 10)\n(damageMax 10)\n");
    }
    void TearDown() override
    {
        // The hook name is a static member shared by all actors, so a name left here would carry
        // over into the next test, whose Lua state does not define the function.
        Actor::onLowEnergyFunction.clear();
        ActorLocationFixture::TearDown();
    }

    // The walker with the reactions added ("hit", "guard", "die") and a bolt made of it.
    bool WriteFighterModel(std::string* error) const
    {
        GeneratedModel m = ActorModel("fighter", 0.25f, true);
        for (const char* name : {"hit", "guard", "die"}) {
            GeneratedAnimation a;
            a.name = name;
            a.duration = 0.5f;
            a.keys = {{0.0f, {0.0f, 0.0f}}, {0.25f, {-10.0f, 10.0f}}, {0.5f, {0.0f, 0.0f}}};
            // Gives "hit" one event, so a test can tell that the events of the reaction were run
            // even when the animation itself was not started.
            if (std::string(name) == "hit") a.events = {"(step 0.1)"};
            m.animations.push_back(a);
        }
        GeneratedMissile bolt;
        bolt.path = kBolt;
        bolt.speed = bolt.speedMax = 300.0f;
        bolt.lifeTime = 2.0f;
        bolt.targetTypes = {"ACTOR"};
        m.missiles.push_back(bolt);
        GeneratedMissile dud = bolt; // cannot fly
        dud.path = kDud;
        dud.speed = dud.speedMax = 0.0f;
        m.missiles.push_back(dud);
        return WriteGeneratedModelBinary(m, game->dir.str(), kFighterModel, error);
    }
    // Writes the file below the game's directory and returns the path in the backslash form the
    // game files use. The code name equals the given name, which is what lets a test look the item
    // up again, as with "sword".
    std::string WriteWeapon(const std::string& name, const std::string& keys) const
    {
        const std::string path = "data\\items\\" + name + ".weapon";
        testutil::WriteFile(game->dir.path() / ("data/items/" + name + ".weapon"),
                            "(model \"" + std::string(kFighterModel) + "\")\n(codeName " + name + ")\n" + keys);
        return path;
    }

    // Points off the cells' edges and diagonals, so the ground probes find one triangle.
    template <class T = Actor>
    T& Spawn(const std::vector<std::string>& rows, const Vector3& at = Vector3(-63, 0, -37))
    {
        // The fist unless the rows give another standard weapon (the first one given is kept).
        std::vector<std::string> all = {std::string("(model \"") + kFighterModel + "\")", "(hp 100)"};
        // The caller's rows go between the default hit points and the default weapon because
        // repeated keys resolve in opposite ways: a later hp replaces the first, so "(hp 30)" wins
        // over 100, while the first standardWeapon is kept, so the fist must come last.
        all.insert(all.end(), rows.begin(), rows.end());
        all.push_back("(standardWeapon \"data\\items\\fist.weapon\")");
        // The same file is overwritten for each actor, so it has to be loaded straight away,
        // before another Spawn replaces its rows.
        game->WriteActor("data\\actors\\f.actor", all, false);
        return AddLoaded<T>("data\\actors\\f.actor", at);
    }
    // The attacker's go target on the victim, as an attack order leaves it.
    static void Aim(Actor& attacker, const GameObject& victim)
    {
        // Lets a test call DoAttack directly, without AttackTarget and without waiting for frames.
        // The position is copied at this moment, so a victim that is to be moved must be moved
        // first. A refused attack may clear the target, so aim again before the next try.
        attacker.goTarget.Clear();
        attacker.goTarget.position = victim.Position();
        attacker.goTarget.objectId = victim.scriptId;
        attacker.goTarget.type = ActorTarget::kAttack;
    }
    // The caller owns the weapon until it moves it into EquipItem, which leaves time to set the
    // durability by hand.
    std::unique_ptr<Weapon> LoadWeapon(const std::string& name, const std::string& keys) const
    {
        auto w = std::make_unique<Weapon>();
        w->Load(WriteWeapon(name, keys).c_str(), false);
        return w;
    }
    // Puts a piece with a maximum durability of 10 on the actor. The reference is taken before the
    // move because the actor owns the piece afterwards; it is valid while the actor keeps the
    // piece.
    Item& Wear(Actor& a, const char* type, float durability)
    {
        auto piece = std::make_unique<Armour>();
        piece->itemType = ItemTypeFromName(type, false);
        piece->maxDurability = 10.0f;
        piece->durability = durability;
        Item& ref = *piece;
        a.EquipItem(std::move(piece));
        return ref;
    }
    // The ASSERT leaves this helper alone, not the calling test, so after a broken chunk the test
    // goes on and fails again at its counters.
    void Run(const char* chunk) { ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1); }
    // Returns -1 for a global that is missing or not a number, so a counter that was never defined
    // cannot pass for one that stands at 0. The value is popped to keep the Lua stack level.
    double Number(const char* global)
    {
        lua_getglobal(L, global);
        const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1.0;
        lua_pop(L, 1);
        return v;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) registry->UpdateAll(false);
    }

    CheatFlow flow;
};

} // namespace

// A blow of 10 against armour 20 leaves 8.4305, and a matching resistance of 50 halves that to
// 4.2153. Resistance counts for its own kind of energy alone, and 100 removes the whole blow. The
// attacker skill of 0 keeps parrying out of the numbers.
TEST_F(ActorCombatTest, ResistanceAndArmourReduceTheBlow)
{
    const struct {
        std::uint32_t kind;
        const char* resist;
        const char* armour;
        float taken;
    } cases[] = {
        {kEnergyEn1, "(resist en1 50)", "(armour 20)", 4.2153f},
        {kEnergyEn2, "(resist en1 50)", "(armour 20)", 8.4305f}, // another kind: no resistance
        {0, "(resist en1 50)", "(armour 20)", 8.4305f},
        {kEnergyEn3, "(resist en3 100)", "(armour 0)", 0.0f},
        {kEnergyEn1, "(resist en1 0)", "(armour 0)", 10.0f},
    };
    // Each case spawns a new victim, so the hit points start from 100 every time.
    for (const auto& c : cases) {
        Actor& victim = Spawn({c.resist, c.armour}, Vector3(-43, 0, -37));
        const float taken = victim.TakeDamage(10.0f, nullptr, nullptr, c.kind, 0.0f, false);
        EXPECT_NEAR(taken, c.taken, 0.001f) << c.resist << " " << c.armour;
        EXPECT_NEAR(victim.hp, 100.0f - c.taken, 0.001f);
    }
    // The short call, with the remaining arguments left to their defaults, must give the same
    // result as the full one.
    EXPECT_NEAR(Spawn({"(resist en1 50)", "(armour 20)"}).TakeDamage(10.0f, nullptr, nullptr, kEnergyEn1), 4.22f,
                0.005f);
}

// Attacker and victim stand 10 apart on the ground, well inside the range of 30, so the height
// difference alone decides. The fist strikes at 30 and misses at 40 either way; the sling strikes
// at 40 and even at 80 below.
TEST_F(ActorCombatTest, MeleeReachesOnlyNearItsHeightRangedIgnoresHeight)
{
    WriteWeapon("sling", "(itemType WEAPON_THROW)\n(attackRange 30)\n(attackRangeMax 40)\n(damageMin 10)\n"
                         "(damageMax 10)\n");
    const struct {
        const char* weapon;
        float dy;
        bool struck;
    } cases[] = {
        {"fist", 40.0f, false}, {"fist", -40.0f, false}, {"fist", 30.0f, true},
        {"sling", 40.0f, true}, {"sling", -80.0f, true},
    };
    for (const auto& c : cases) {
        RecordingActor& victim = Spawn<RecordingActor>({}, Vector3(-63, 0, -27));
        Actor& attacker = Spawn({"(standardWeapon \"data\\items\\" + std::string(c.weapon) + ".weapon\")"});
        // Height is set on the object directly, after both are spawned and before Aim, which
        // copies the position.
        victim.position.y = attacker.Position().y + c.dy;
        Aim(attacker, victim);
        EXPECT_EQ(attacker.DoAttack(1.0f), c.struck) << c.weapon << " " << c.dy;
        EXPECT_EQ(victim.offered.size(), c.struck ? 1u : 0u) << c.weapon << " " << c.dy;
    }
}

// In roundOfShots the 3 splits the damage of 9 into three blows of 3, and the 0.5 halves the skill
// after each shot: 15, then 7.5, then 3.75. The victim has no fight skill and so parries nothing,
// which leaves 100 - 9 = 91 hit points.
TEST_F(ActorCombatTest, AVolleySharesTheDamageAndTheSkillFallsPerShot)
{
    WriteWeapon("burst", "(itemType WEAPON_THROW)\n(attackRange 30)\n(attackRangeMax 40)\n(damageMin 9)\n"
                         "(damageMax 9)\n(roundOfShots 3 0.3 0.5)\n");
    RecordingActor& victim = Spawn<RecordingActor>({}, Vector3(-63, 0, -27));
    Actor& attacker = Spawn({"(standardWeapon \"data\\items\\burst.weapon\")", "(fightSkill 15)"});
    attacker.AttackTarget(victim, false);
    EXPECT_EQ(attacker.state, action::kAttack);
    // Long enough for the whole volley, yet the checks below expect exactly three blows, so a
    // second volley within these frames would also fail the test.
    Frames(40);
    ASSERT_EQ(victim.offered.size(), 3u);
    for (float amount : victim.offered) EXPECT_FLOAT_EQ(amount, 3.0f);
    // Fractional skills reach the defender whole.
    EXPECT_FLOAT_EQ(victim.skills[0], 15.0f);
    EXPECT_FLOAT_EQ(victim.skills[1], 7.5f);
    EXPECT_FLOAT_EQ(victim.skills[2], 3.75f);
    EXPECT_FLOAT_EQ(victim.hp, 91.0f);
    EXPECT_EQ(attacker.shotsInVolley, 3);
}

// ParryRoll yields 1 for a blow that gets through and 2 for a parried one; 0 in parryResult means
// not rolled yet. For F 20 and s 10 the limit is 10 / 13, about 0.769, so 0.76 gets through and
// 0.78 is parried.
TEST_F(ActorCombatTest, ParryAndAttackerPrevailsFollowTheRandomTable)
{
    Actor& a = Spawn({});
    // Parry chance 0.15 F / (0.15 F + s): F 20, s 10 parries when r > 10 / 13.
    const struct {
        float fight, skill, r;
        int result;
    } parries[] = {
        {20, 10, 0.5f, 1}, {20, 10, 0.76f, 1}, {20, 10, 0.78f, 2}, {20, 10, 0.99f, 2},
        {0, 10, 0.99f, 1}, {20, 0, 0.99f, 1},  {100, 1, 0.1f, 2},
    };
    for (const auto& c : parries) {
        ScopedRandomTable table({c.r});
        a.fightSkill = c.fight;
        // ParryRoll returns a result that is already there, so without this reset every case after
        // the first would repeat the answer of the one before.
        a.parryResult = 0;
        EXPECT_EQ(a.ParryRoll(c.skill), c.result) << c.fight << " " << c.skill << " " << c.r;
        // The roll is kept for the blow.
        EXPECT_EQ(a.ParryRoll(c.skill), c.result);
    }
    // s / (s + F): s 10 against F 30 prevails for r up to 0.25.
    const struct {
        float fight, skill, r;
        bool prevails;
    } blows[] = {
        {30, 10, 0.2f, true}, {30, 10, 0.25f, true}, {30, 10, 0.3f, false}, {0, 10, 0.99f, true}, {30, 0, 0.99f, true},
    };
    // The limit belongs to the attacker: 10 / (10 + 30) is 0.25, and a roll of exactly 0.25
    // prevails. A skill of 0 is a case of its own: the formula would give a limit of 0, but the
    // attacker prevails even at 0.99.
    for (const auto& c : blows) {
        ScopedRandomTable table({c.r});
        a.fightSkill = c.fight;
        EXPECT_EQ(a.AttackerPrevails(c.skill), c.prevails) << c.fight << " " << c.skill << " " << c.r;
    }
}

TEST_F(ActorCombatTest, FightSkillZeroNeverParriesAndNoGetHitSparesTheFirstBlows)
{
    RecordingActor& victim = Spawn<RecordingActor>({"(noGetHit 2)"}, Vector3(-43, 0, -37));
    ASSERT_EQ(victim.fightSkill, 0.0f);
    for (int i = 0; i < 20; ++i) {
        // Clears the kept result so that each pass really rolls again.
        victim.parryResult = 0;
        EXPECT_EQ(victim.ParryRoll(50.0f + static_cast<float>(i)), 1);
    }
    // The loop above left a result behind; cleared, the first blow makes its own roll.
    victim.parryResult = 0;
    victim.TakeDamage(1.0f, nullptr, nullptr, 0, 5.0f, false);
    EXPECT_EQ(victim.state, action::kIdle);
    victim.TakeDamage(1.0f, nullptr, nullptr, 0, 5.0f, false);
    EXPECT_EQ(victim.state, action::kIdle);
    // The blows without stagger still had the events of "hit" (its step).
    EXPECT_EQ(victim.events, (std::vector<int>{kAnimEventStep, kAnimEventStep}));
    // The two spared blows are used up, so the third staggers. All three still cost their hit
    // point, hence 97: noGetHit holds back the reaction, not the damage.
    victim.TakeDamage(1.0f, nullptr, nullptr, 0, 5.0f, false);
    EXPECT_EQ(victim.state, action::kHit);
    EXPECT_EQ(victim.animName, "hit");
    EXPECT_FLOAT_EQ(victim.hp, 97.0f);
    // While staggered a blow starts no new reaction.
    EXPECT_FALSE(victim.OnHit(5.0f));
}

// A copy of an actor is spared as many blows as its original.
TEST_F(ActorCombatTest, ACopyKeepsTheBlowsThatDoNotStaggerIt)
{
    RecordingActor& original = Spawn<RecordingActor>({"(noGetHit 3)"}, Vector3(-43, 0, -37));
    Actor copy;
    copy.CopyFrom(original);
    // The number read from the file and the count that runs down are separate fields, and both
    // have to reach the copy. With the second left at 0, a copy would have no spared blows to
    // start with.
    EXPECT_EQ(copy.hitsWithoutStagger, 3);
    EXPECT_EQ(copy.hitsLeftBeforeStagger, 3);
}

TEST_F(ActorCombatTest, AWeaponNeedsMoreEnergyThanItTakes)
{
    WriteWeapon("gun", "(itemType WEAPON_ENERGY)\n(attackRange 30)\n(attackRangeMax 40)\n(damageMin 10)\n"
                       "(damageMax 10)\n(requireEnergy 5)\n");
    Actor& victim = Spawn({}, Vector3(-63, 0, -27));
    Actor& a = Spawn({"(standardWeapon \"data\\items\\gun.weapon\")"});
    const struct {
        float energy;
        bool enough;
    } cases[] = {{5.0f, false}, {4.0f, false}, {5.01f, true}, {100.0f, true}};
    // The comparison is strict: a weapon that takes 5 does not fire at exactly 5 but does at 5.01,
    // so a shot always leaves some energy over.
    for (const auto& c : cases) {
        a.energy = c.energy;
        EXPECT_EQ(a.HasEnergyForWeapon(), c.enough) << c.energy;
    }
    // A refusal for lack of energy also drops the target and leaves the victim unhurt, which is
    // why Aim is called again once the energy is raised.
    a.energy = 5.0f;
    Aim(a, victim);
    EXPECT_FALSE(a.DoAttack(1.0f));
    EXPECT_EQ(a.goTarget.type, ActorTarget::kNone);
    EXPECT_FLOAT_EQ(victim.hp, 100.0f);
    a.energy = 20.0f;
    Aim(a, victim);
    EXPECT_TRUE(a.DoAttack(1.0f));
    // The shot takes exactly what the weapon requires: 20 - 5 = 15.
    EXPECT_FLOAT_EQ(a.energy, 15.0f);

    // The player's actor without energy calls the low-energy hook and goes idle instead.
    Run("lowCalls = 0\nfunction lowEnergy() lowCalls = lowCalls + 1 end\n");
    Actor::onLowEnergyFunction = "lowEnergy";
    // The actor the camera follows is the player's, so this is all it takes to switch the role.
    location->camera.targetId = a.id;
    ASSERT_TRUE(a.IsPlayerActor());
    a.energy = 5.0f;
    a.AttackTarget(victim, false);
    EXPECT_EQ(Number("lowCalls"), 1.0);
    EXPECT_EQ(a.state, action::kIdle);
    // With enough energy the same order starts the attack and the hook count stays at 1.
    a.energy = 50.0f;
    a.AttackTarget(victim, false);
    EXPECT_EQ(Number("lowCalls"), 1.0);
    EXPECT_EQ(a.state, action::kAttack);
}

TEST_F(ActorCombatTest, AParriedBlowDoesNothingAndArmourWearsByWeight)
{
    Actor& attacker = Spawn({"(fightSkill 10)"}, Vector3(-63, 0, -27));
    Actor& victim = Spawn({"(fightSkill 100)"}, Vector3(-43, 0, -37));
    Item& body = Wear(victim, "ARMOUR_ARMOUR", 5.0f);
    Item& helmet = Wear(victim, "ARMOUR_HELMET", 5.0f);
    {
        // s 1 against F 100: parried unless r <= 1 / 16; the guard roll follows.
        ScopedRandomTable table({0.5f, 0.99f});
        // Forces a new roll, so that the first table value is spent on the parry and the second on
        // the guard.
        victim.parryResult = 0;
        EXPECT_EQ(victim.TakeDamage(10.0f, nullptr, &attacker, 0, 1.0f, false), 0.0f);
        EXPECT_FLOAT_EQ(victim.hp, 100.0f);
        EXPECT_FLOAT_EQ(body.durability, 5.0f);
        EXPECT_FLOAT_EQ(helmet.durability, 5.0f);
        // The blow uses up the roll and sets it back to 0, so the next blow rolls for itself. The
        // block below relies on this and does no reset of its own.
        EXPECT_EQ(victim.parryResult, 0);
    }
    {
        // The roll of 0.01 is under 1 / 16, so this blow lands in full. The wear uses the
        // attacker's own fight skill of 10, not the skill of 1 passed with the blow: 0.1 x 0.005 +
        // 0.04 = 0.0405 in total, of which the body armour takes about 0.0286 and the helmet about
        // 0.0119.
        ScopedRandomTable table({0.01f, 0.99f});
        EXPECT_FLOAT_EQ(victim.TakeDamage(10.0f, nullptr, &attacker, 0, 1.0f, false), 10.0f);
        // ((10 / 100) x 0.005 + 0.04) / (0.6 + 0.25), shared 0.6 and 0.25.
        const float wear = (0.1f * 0.005f + 0.04f) / 0.85f;
        EXPECT_NEAR(body.durability, 5.0f - wear * 0.6f, 1e-5f);
        EXPECT_NEAR(helmet.durability, 5.0f - wear * 0.25f, 1e-5f);
    }
    // Without an attacker nothing wears; no parry requested counts as no attacker.
    victim.TakeDamage(1.0f, nullptr, &attacker, 0, 0.0f, true);
    // The same value as after the landed blow, so the last one added no wear.
    EXPECT_NEAR(body.durability, 5.0f - (0.1f * 0.005f + 0.04f) / 0.85f * 0.6f, 1e-5f);
}

TEST_F(ActorCombatTest, ArmourWithoutAPieceOfTheThreeKindsIsNotWorn)
{
    Actor& attacker = Spawn({"(fightSkill 10)"}, Vector3(-63, 0, -27));
    Actor& victim = Spawn({"(fightSkill 10)"}, Vector3(-43, 0, -37));
    // An armour of the family but none of its kinds: no weight to share the wear among.
    Item& plain = Wear(victim, "ARMOUR", 5.0f);
    // Called directly, so no parry or damage comes into it. The weights add up to 0 here, and
    // sharing by them would divide by zero, hence the check for a value that is not a number.
    victim.WearArmour(&attacker);
    EXPECT_FLOAT_EQ(plain.durability, 5.0f);
    EXPECT_FALSE(std::isnan(plain.durability));
    // A piece that cannot wear (no durability) spares the others.
    Item& body = Wear(victim, "ARMOUR_ARMOUR", 5.0f);
    Item& everlasting = Wear(victim, "ARMOUR_SHIELD", 0.0f);
    // Wear sets the maximum to 10, so it is zeroed afterwards to make a piece that cannot wear.
    // One such piece stops the wear of the whole set for this blow, even of the body armour that
    // could take it.
    everlasting.maxDurability = 0.0f;
    victim.WearArmour(&attacker);
    EXPECT_FLOAT_EQ(body.durability, 5.0f);
}

TEST_F(ActorCombatTest, AimKeysFollowTheAngleToTheTarget)
{
    WriteWeapon("sling", "(itemType WEAPON_THROW)\n(attackRange 30)\n(attackRangeMax 40)\n");
    Actor& a = Spawn({"(standardWeapon \"data\\items\\sling.weapon\")"});
    const Vector3 p = a.Position();
    const struct {
        float up, away;
        std::uint32_t key;
    } cases[] = {
        {30, 40, kAimUp25},    {50, 40, kAimUp50}, {200, 10, kAimUp50}, {-30, 40, kAimDown25},
        {-50, 40, kAimDown50}, {5, 40, 0},         {30, 0, 0}, // straight above: no horizontal distance, level
    };
    // The key is the nearest step of 25 degrees, capped at 50. A rise of 30 over 40 is about 36.9
    // degrees and gives 25; 50 over 40 is about 51.3 and gives 50; 200 over 10 is about 87 and
    // still gives 50; 5 over 40 is about 7.1 and gives none.
    for (const auto& c : cases) {
        const Vector3 point(p.x + c.away, p.y + c.up, p.z);
        EXPECT_EQ(a.UpdateAimKey(&point), c.key) << c.up << " " << c.away;
        EXPECT_EQ(a.aimKey, c.key);
    }
    EXPECT_EQ(a.UpdateAimKey(nullptr), 0u);
    // Ties go down.
    const struct {
        double degrees;
        int step;
    } steps[] = {{12.5, 0}, {-12.5, -25}, {37.5, 25}, {-37.5, -50}, {37.6, 50}, {62.5, 50}, {0.0, 0}};
    // Down means towards the lower angle, not towards level: 37.5 lies midway between 25 and 50
    // and gives 25, but -37.5 gives -50. Rounding by size and putting the sign back would fail the
    // negative cases.
    for (const auto& s : steps) EXPECT_EQ(Actor::AimStep(s.degrees), s.step) << s.degrees;
    // A melee weapon never aims.
    Actor& m = Spawn({});
    // The same angle at which the sling above aimed 50 up, so the weapon type alone makes the
    // difference.
    const Vector3 high(m.Position().x + 40, m.Position().y + 50, m.Position().z);
    EXPECT_EQ(m.UpdateAimKey(&high), 0u);
}

TEST_F(ActorCombatTest, ABreakingWeaponIsPutAwayAndTheStandardWeaponDrawn)
{
    Actor& victim = Spawn({"(fightSkill 10)"}, Vector3(-63, 0, -27));
    Actor& a = Spawn({"(fightSkill 10)", "(itemChuck WEAPON_HIT (mainModel fighter_1))"});
    auto sword = LoadWeapon("sword", "(itemType WEAPON_HIT)\n(animCode swd)\n(attackRange 30)\n(attackRangeMax 40)\n"
                                     "(damageMin 1)\n(damageMax 1)\n");
    sword->maxDurability = 10.0f;
    // Chosen to last one blow and not two: 0.05 - 0.043 leaves 0.007, and the next blow takes it
    // below zero.
    sword->durability = 0.05f;
    // Taken before the move, since the actor owns the sword from then on. After the second blow
    // the reference is not used again, because the sword is no longer among the actor's items.
    Weapon& ref = *sword;
    a.EquipItem(std::move(sword));
    a.TakeWeapon(ref);
    ASSERT_EQ(a.weapon, &ref);
    ASSERT_NE(a.FindAttachedModel("sword"), nullptr);
    ASSERT_NE(a.weaponAnimCode, 0u);
    // Each blow wears 10 / 10 x 0.003 + 0.04.
    Aim(a, victim);
    a.DoAttack(1.0f);
    EXPECT_NEAR(ref.durability, 0.007f, 1e-5f);
    EXPECT_EQ(a.weapon, &ref);
    Aim(a, victim);
    a.DoAttack(1.0f);
    // Right after the break the actor holds nothing at all; the standard weapon comes with the
    // next update, so code running in between must cope with a null weapon.
    EXPECT_EQ(a.weapon, nullptr);
    EXPECT_EQ(a.weaponAnimCode, 0u);
    EXPECT_EQ(a.FindAttachedModel("sword"), nullptr);
    // The broken sword must be gone altogether: neither still equipped, nor found by name, nor
    // moved among the carried items.
    for (const auto& entry : a.equipment) EXPECT_NE(entry->item->CodeName(), "sword");
    EXPECT_EQ(a.FindItemByName("sword"), nullptr);
    EXPECT_TRUE(a.carriedItems.empty());
    Frames(1);
    EXPECT_EQ(a.weapon, a.standardWeapon.get());
}

TEST_F(ActorCombatTest, TheStandardWeaponNeverWears)
{
    Actor& victim = Spawn({"(fightSkill 10)"}, Vector3(-63, 0, -27));
    Actor& a = Spawn({"(fightSkill 10)"});
    auto* fist = dynamic_cast<Item*>(a.standardWeapon.get());
    ASSERT_NE(fist, nullptr);
    fist->maxDurability = 10.0f;
    // Less than the wear of a single blow, 0.043 at equal skills, so if the standard weapon wore
    // at all it would break at once.
    fist->durability = 0.01f;
    Aim(a, victim);
    a.DoAttack(1.0f);
    EXPECT_FLOAT_EQ(fist->durability, 0.01f);
    EXPECT_EQ(a.weapon, fist);
}

TEST_F(ActorCombatTest, AMissileHitsItsTargetButNeverItsShooter)
{
    WriteWeapon("rifle", "(itemType WEAPON_ENERGY)\n(attackRange 200)\n(attackRangeMax 250)\n(damageMin 12)\n"
                         "(damageMax 12)\n(missile \"" +
                             std::string(kBolt) + "\")\n");
    RecordingActor& victim = Spawn<RecordingActor>({}, Vector3(17, 0, -37));
    Actor& shooter = Spawn({"(standardWeapon \"data\\items\\rifle.weapon\")", "(fightSkill 7.5)"});
    // Shots aim at the target's box as drawn: place it as a frame in view would.
    Vector3 boxMin, boxMax;
    // The box is in the model's own space; the model matrix carries its eight corners to where the
    // victim stands before they are stored.
    victim.GetBoundingBox(boxMin, boxMax);
    Matrix43 m;
    ASSERT_TRUE(victim.GetModelMatrix(m));
    Vector3 corners[8];
    object3d::BoxCorners(boxMin, boxMax, m, corners);
    victim.SetBoxCorners(corners);
    shooter.AttackTarget(victim, false);
    ASSERT_EQ(shooter.state, action::kAttack);
    // Counts sightings, not shots: the same missile is counted again in each frame it is still in
    // flight. The test therefore asks only that it is above zero.
    int missiles = 0;
    // Stops at the first loss of hit points, so a second shot cannot blur the numbers, and after
    // 60 frames if nothing lands.
    for (int i = 0; i < 60 && victim.hp == 100.0f; ++i) {
        registry->UpdateAll(false);
        for (int id = 1; id <= 64; ++id) {
            GameObject* o = registry->Find(id, false, Missile::kClassBit);
            if (auto* shot = dynamic_cast<Missile*>(o); shot && shot->ownerId == shooter.scriptId) {
                ++missiles;
                // The shooter is already marked as damaged whenever the missile is seen, which is
                // what spares it although the missile starts where it stands.
                EXPECT_TRUE(shot->WasDamaged(shooter.scriptId));
                EXPECT_EQ(shot->targetId, victim.scriptId);
            }
        }
    }
    EXPECT_GT(missiles, 0);
    EXPECT_FLOAT_EQ(victim.hp, 88.0f);
    EXPECT_FLOAT_EQ(shooter.hp, 100.0f);
    // The missile hands on the shooter's skill uncut.
    ASSERT_EQ(victim.skills.size(), 1u);
    EXPECT_FLOAT_EQ(victim.skills[0], 7.5f);
}

TEST_F(ActorCombatTest, AnActorDiesOnce)
{
    Run("deaths = 0\nfunction died() deaths = deaths + 1 end\n");
    RecordingActor& killer = Spawn<RecordingActor>({}, Vector3(-63, 0, -27));
    Actor& victim = Spawn({"(onDie died)"}, Vector3(-43, 0, -37));
    const Vector3 from = killer.Position();
    // One update makes the victim take its place in the path sectors. The ASSERT after it matters:
    // with no sectors to begin with, the later check for 0 would prove nothing.
    Frames(1);
    ASSERT_GT(victim.sectorCount, 0);
    // The full 150 is reported although 100 were left, while the hit points stop at 0.
    EXPECT_FLOAT_EQ(victim.TakeDamage(150.0f, &from, &killer, 0, 0.0f, false), 150.0f);
    EXPECT_EQ(victim.state, action::kDead);
    EXPECT_FLOAT_EQ(victim.hp, 0.0f);
    EXPECT_EQ(Number("deaths"), 1.0);
    ASSERT_EQ(killer.victims.size(), 1u);
    EXPECT_EQ(killer.victims[0], &victim);
    // The corpse no longer blocks paths.
    ASSERT_NE(victim.areaPosition, nullptr);
    EXPECT_EQ(victim.areaPosition->size, 0.0f);
    EXPECT_EQ(victim.sectorCount, 0);
    EXPECT_EQ(victim.walkRadius, 0.0f);
    EXPECT_EQ(victim.animName, "die");
    // Both ways to a second death are tried, another blow and a direct call of Die; neither may
    // run the script, credit the killer or, over the next frames, block the paths again.
    EXPECT_EQ(victim.TakeDamage(50.0f, &from, &killer, 0, 0.0f, false), 0.0f);
    victim.Die();
    Frames(3);
    EXPECT_EQ(victim.sectorCount, 0);
    EXPECT_EQ(Number("deaths"), 1.0);
    EXPECT_EQ(killer.victims.size(), 1u);
    EXPECT_EQ(victim.state, action::kDead);
    // A blow at the dead target cancels the attack.
    Aim(killer, victim);
    // The two are about 22 apart, within the range of 30, so it is the victim's death and not the
    // distance that ends the attack.
    EXPECT_FALSE(killer.DoAttack(1.0f));
    EXPECT_EQ(killer.goTarget.type, ActorTarget::kNone);
}

TEST_F(ActorCombatTest, DeveloperSwitchesServeOnlyThePlayer)
{
    Actor& other = Spawn({}, Vector3(-63, 0, -27));
    Actor& player = Spawn({});
    location->camera.targetId = player.id;
    ASSERT_TRUE(player.IsPlayerActor());
    flow.on = {"immortal", "super damage"};
    // The blow is reported at its full size, and only the loss of hit points is withheld; a caller
    // cannot tell from the result that the switch is on.
    EXPECT_FLOAT_EQ(player.TakeDamage(30.0f), 30.0f);
    EXPECT_FLOAT_EQ(player.hp, 100.0f);
    EXPECT_FLOAT_EQ(other.TakeDamage(30.0f), 30.0f);
    EXPECT_FLOAT_EQ(other.hp, 70.0f);
    EXPECT_FLOAT_EQ(player.ComputeDamage(), 1000.0f);
    EXPECT_FLOAT_EQ(other.ComputeDamage(), 10.0f);
    // The switches are asked at each call, so clearing them takes effect at once.
    flow.on.clear();
    EXPECT_FLOAT_EQ(player.ComputeDamage(), 10.0f);
}

TEST_F(ActorCombatTest, OutOfRangeTheAttackerWalksThenStrikes)
{
    RecordingActor& victim = Spawn<RecordingActor>({}, Vector3(17, 0, -37));
    Actor& a = Spawn({});
    // The distance is 80 against a maximum range of 40. The second argument forbids walking: the
    // target is still stored, but the actor stays idle.
    a.AttackTarget(victim, true);
    EXPECT_EQ(a.state, action::kIdle); // told not to walk
    EXPECT_EQ(a.goTarget.type, ActorTarget::kAttack);
    a.AttackTarget(victim, false);
    EXPECT_EQ(a.state, action::kWalk | action::kGoTarget);
    // Ends at the first blow, so exactly one is expected; the limit of 100 frames keeps an
    // attacker that gets stuck from hanging the test.
    for (int i = 0; i < 100 && victim.offered.empty(); ++i) Frames(1);
    ASSERT_EQ(victim.offered.size(), 1u);
    EXPECT_FLOAT_EQ(victim.offered[0], 10.0f);
}

TEST_F(ActorCombatTest, AParryTheDefenderWinsTurnsIntoAGuardAndACounterAttack)
{
    Actor& attacker = Spawn({"(fightSkill 1)"}, Vector3(-63, 0, -27));
    Actor& victim = Spawn({"(fightSkill 100)"}, Vector3(-43, 0, -37));
    {
        // Parried (r 0.5 > 1 / 16); the guard fails: the blow prevails only for r <= 1 / 101.
        ScopedRandomTable table({0.5f, 0.5f});
        EXPECT_EQ(victim.TakeDamage(10.0f, nullptr, &attacker, 0, 1.0f, false), 0.0f);
        EXPECT_EQ(victim.state, action::kIdle);
    }
    {
        // The first roll parries as before, and 0.001 is under 1 / 101, about 0.0099, so this time
        // the guard animation starts. No damage is done in either case, because the parry has
        // already settled that.
        ScopedRandomTable table({0.5f, 0.001f});
        const Vector3 from = attacker.Position();
        EXPECT_EQ(victim.TakeDamage(10.0f, &from, &attacker, 0, 1.0f, false), 0.0f);
        EXPECT_EQ(victim.state, action::kGuard);
        EXPECT_EQ(victim.animName, "guard");
        EXPECT_FLOAT_EQ(victim.hp, 100.0f);
    }
    // With an AI the defender turns on the attacker after a parry.
    Actor& guard = Spawn({"(fightSkill 100)"}, Vector3(-53, 0, -37));
    guard.SetAi(std::make_unique<ActorAi>());
    // The same rolls that left the victim above idle, so it is the AI that makes the defender
    // strike back. This table stays in force to the end of the test.
    ScopedRandomTable table({0.5f, 0.5f});
    EXPECT_EQ(guard.TakeDamage(10.0f, nullptr, &attacker, 0, 1.0f, false), 0.0f);
    EXPECT_TRUE(guard.ai->provoked);
    EXPECT_NE(guard.state, action::kIdle);
}

TEST_F(ActorCombatTest, AnAiDelayEngagesFirstThenStrikes)
{
    RecordingActor& victim = Spawn<RecordingActor>({}, Vector3(-63, 0, -27));
    Actor& a = Spawn({});
    a.SetAi(std::make_unique<ActorAi>());
    a.ai->breakAfterAttack = 1.0f; // a delay of 0.08 to 0.2 s
    a.AttackTarget(victim, false);
    EXPECT_EQ(a.state, action::kEngaged);
    EXPECT_EQ(a.engageTargetId, victim.scriptId);
    EXPECT_GT(a.engageTime, 0.0f);
    // Enough frames for the delay to run out. The target is expected to survive the wait, so the
    // strike needs no second order.
    Frames(5);
    EXPECT_EQ(a.state, action::kAttack);
    EXPECT_EQ(a.goTarget.objectId, victim.scriptId);
    for (int i = 0; i < 40 && victim.offered.empty(); ++i) Frames(1);
    EXPECT_EQ(victim.offered.size(), 1u);
}

TEST_F(ActorCombatTest, AnOrderDuringTheAttackWaitsForItsEnd)
{
    RecordingActor& first = Spawn<RecordingActor>({}, Vector3(-63, 0, -27));
    RecordingActor& second = Spawn<RecordingActor>({}, Vector3(-53, 0, -37));
    Actor& a = Spawn({});
    a.AttackTarget(first, false);
    ASSERT_EQ(a.state, action::kAttack);
    a.AttackTarget(second, false);
    // The second order is kept aside and leaves the current target untouched. Had it replaced the
    // target, the first victim would miss its blow; each gets exactly one below.
    EXPECT_EQ(a.nextTargetId, second.scriptId);
    EXPECT_EQ(a.goTarget.objectId, first.scriptId);
    for (int i = 0; i < 80 && second.offered.empty(); ++i) Frames(1);
    EXPECT_EQ(first.offered.size(), 1u);
    EXPECT_EQ(second.offered.size(), 1u);
}

TEST_F(ActorCombatTest, AShotThatFellShortTellsTheShootersAi)
{
    Actor& shooter = Spawn({});
    shooter.SetAi(std::make_unique<ActorAi>());
    // Calls the port directly, so no missile is needed; 77 belongs to no actor here, and the AI
    // simply remembers the id it is given.
    ports::Actors().AiAttacked(shooter, 77);
    EXPECT_EQ(shooter.ai->missedTargetId, 77);
    // A melee blow out of reach tells it too.
    Actor& far = Spawn({}, Vector3(17, 0, -37));
    // The target is 80 away, twice the maximum range of the fist, so the blow fails for distance.
    Aim(shooter, far);
    EXPECT_FALSE(shooter.DoAttack(1.0f));
    EXPECT_EQ(shooter.ai->missedTargetId, far.scriptId);
}

TEST_F(ActorCombatTest, TheLaunchedMissileCarriesTheShotAndAMissileThatCannotFlyIsDeleted)
{
    const std::string rows = "(itemType WEAPON_ENERGY)\n(attackRange 200)\n(attackRangeMax 250)\n(damageMin 12)\n"
                             "(damageMax 12)\n(requireEnergy 4)\n(energyType en2)\n";
    WriteWeapon("rifle", rows + "(missile \"" + std::string(kBolt) + "\")\n");
    WriteWeapon("dudrifle", rows + "(missile \"" + std::string(kDud) + "\")\n");
    Actor& victim = Spawn({}, Vector3(17, 0, -37));
    Actor& shooter = Spawn({"(standardWeapon \"data\\items\\rifle.weapon\")", "(fightSkill 7.5)"});
    shooter.SetAi(std::make_unique<ActorAi>());
    shooter.ai->enemyClasses = 0x40;
    // Looks through the low ids, which is enough for the few objects of a test, and returns the
    // missiles still in the registry.
    auto shots = [&] {
        std::vector<Missile*> found;
        for (int id = 1; id <= 64; ++id)
            if (auto* m = dynamic_cast<Missile*>(registry->Find(id, false, Missile::kClassBit))) found.push_back(m);
        return found;
    };
    Aim(shooter, victim);
    // The factor of 0.5 scales the damage, so the missile carries 12 x 0.5 = 6. No frame runs from
    // here on, so the missile stays in the registry for the checks.
    ASSERT_TRUE(shooter.DoAttack(0.5f));
    std::vector<Missile*> fired = shots();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0]->ownerId, shooter.scriptId);
    EXPECT_EQ(fired[0]->targetId, victim.scriptId);
    // The missile may hit actors in any case, and the enemy classes of the shooter's AI are added
    // to that.
    EXPECT_EQ(fired[0]->targetType, Actor::kClassBit | 0x40u);
    EXPECT_FLOAT_EQ(fired[0]->damage, 6.0f);
    EXPECT_FLOAT_EQ(fired[0]->fightSkill, 7.5f);
    EXPECT_EQ(fired[0]->energy, kEnergyEn2);
    EXPECT_TRUE(fired[0]->WasDamaged(shooter.scriptId));
    EXPECT_FLOAT_EQ(shooter.energy, 96.0f);

    // A missile that cannot fly is not left in the location; the shot still counts and costs.
    Actor& other = Spawn({"(standardWeapon \"data\\items\\dudrifle.weapon\")"});
    auto* dudRifle = dynamic_cast<Weapon*>(other.weapon);
    ASSERT_NE(dudRifle, nullptr);
    // Makes sure the weapon did get its missile, so that what follows tests a missile that cannot
    // fly and not a weapon without one.
    ASSERT_NE(dudRifle->Missile(), nullptr);
    Aim(other, victim);
    EXPECT_TRUE(other.DoAttack(1.0f));
    EXPECT_FLOAT_EQ(victim.hp, 100.0f);
    // The one left is the first rifle's bolt, still there because no frame has passed.
    EXPECT_EQ(shots().size(), 1u);
    EXPECT_EQ(other.shotsInVolley, 1);
    EXPECT_FLOAT_EQ(other.energy, 96.0f);
}

TEST_F(ActorCombatTest, AnActorWithAnAiFightsItsEnemyToTheEnd)
{
    RecordingActor& victim = Spawn<RecordingActor>({"(hp 30)"}, Vector3(-23, 0, -37));
    RecordingActor& hunter = Spawn<RecordingActor>({});
    hunter.SetAi(std::make_unique<ActorAi>());
    hunter.ai->enemyClasses = Actor::kClassBit;
    hunter.ai->breakAfterAttack = 0.5f;
    hunter.ai->updateOutOfScreen = true; // nothing is drawn here
    // AIs do not think while the location editor is on (it is, until the game turns it off).
    struct EditorOff {
        bool was = editorEnabled;
        EditorOff() { editorEnabled = false; }
        ~EditorOff() { editorEnabled = was; }
    } editorOff;
    int frames = 0;
    // The limit turns a hunter that never finishes into a failed check instead of an endless loop.
    while (victim.IsLiving() && frames < 600) {
        Frames(1);
        ++frames;
    }
    EXPECT_FALSE(victim.IsLiving());
    // Three blows of 10 use up the 30 hit points; the victim has no fight skill, so none is
    // parried.
    EXPECT_EQ(victim.offered.size(), 3u);
    ASSERT_EQ(hunter.victims.size(), 1u);
    EXPECT_EQ(hunter.victims[0], &victim);
    // The hunter does not strike the corpse.
    Frames(100);
    EXPECT_EQ(victim.offered.size(), 3u);
    EXPECT_TRUE(hunter.IsLiving());
}
